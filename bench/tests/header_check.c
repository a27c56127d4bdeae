/* Compiled as C: the public header must stay a plain C header. */
#include "KTBench.h"

int ktbench_c_header_check(void);

int ktbench_c_header_check(void) {
    uint8_t name[KTBENCH_NAME_SIZE] = {0};
    uint16_t (*count)(void) = GetTestsNumber;
    void (*begin)(uint16_t) = BeginTest;
    int32_t (*score)(void) = GetKTmarksScore;
    double (*time_of)(uint16_t) = KTBench_GetTestTime;
    int32_t (*region)(uint16_t, uint64_t, double*) = KTBench_RunTestRegion;
    (void)begin;
    (void)score;
    (void)time_of;
    (void)region;
    if (GetTestString(2, name) != 2 || name[0] != 27) {
        return -1;
    }
    return count();
}
