/*
 * KTBench: memory throughput tests.
 *
 * Eleven tests, six that write and five that read a 25 MiB region
 * (26,214,400 bytes) fifty times, each timed with the monotonic raw clock;
 * the eleven times give one memory score in KTmarks.
 *
 * The library keeps the time of each test between calls and is meant to be
 * called from one thread at a time. The region is allocated when a test
 * begins and freed when it ends; nothing is allocated while the clock runs.
 *
 * Test numbers are 1 to 11:
 *    1 "RAM - 64bit block write"                   reference time 10.0 s
 *    2 "RAM - 64bit MMX block write"                              5.0 s
 *    3 "RAM - 64bit MMX block write w\o caching"                  5.0 s
 *    4 "RAM - 32bit block write"                                 15.0 s
 *    5 "RAM - 16bit block write"                                  7.0 s
 *    6 "RAM - 8bit block write"                                   4.0 s
 *    7 "RAM - 64bit block read"                                   5.0 s
 *    8 "RAM - 64bit MMX block read"                               2.5 s
 *    9 "RAM - 32bit block read"                                   7.5 s
 *   10 "RAM - 16bit block read"                                   3.5 s
 *   11 "RAM - 8bit block read"                                    2.0 s
 */
#ifndef KTBENCH_H
#define KTBENCH_H

#include <stdint.h>

#if defined(KTBENCH_BUILD)
#define KTBENCH_API __attribute__((visibility("default")))
#else
#define KTBENCH_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define KTBENCH_TEST_COUNT 11
/* Bytes of the name buffer of GetTestString: a length byte and up to 255
 * characters. */
#define KTBENCH_NAME_SIZE 256
/* Bytes of the region that BeginTest measures. */
#define KTBENCH_REGION_BYTES 26214400u
/* Passes over the region per test. */
#define KTBENCH_PASSES 50

/* Results of KTBench_RunTestRegion. */
enum {
    KTBENCH_OK = 0,
    KTBENCH_E_TEST = -1,      /* test number outside 1..11 */
    KTBENCH_E_SIZE = -2,      /* region smaller than 8 bytes */
    KTBENCH_E_NO_MEMORY = -3, /* the region could not be allocated */
    KTBENCH_E_ARGUMENT = -4   /* Seconds is NULL */
};

/* The number of tests: 11. */
KTBENCH_API uint16_t GetTestsNumber(void);

/* For a test of 1 to 11 writes its name into Name (KTBENCH_NAME_SIZE bytes):
 * one length byte followed by the characters, Windows-1251, no terminating
 * zero. For any other number, or a NULL Name, nothing is written. Returns
 * Test in every case. */
KTBENCH_API uint16_t GetTestString(uint16_t Test, uint8_t* Name);

/* Runs test 1 to 11 and stores its time, replacing the time of an earlier
 * run; blocks until the test is done (a fraction of a second to a few
 * seconds). When the region cannot be allocated the test's time becomes
 * "failed" (see KTBench_GetTestTime) and GetKTmarksScore gives 0 until the
 * test runs again successfully. Any other number does nothing. */
KTBENCH_API void BeginTest(uint16_t Test);

/* The memory score, 13,750 / sum(time / reference time), rounded to the
 * nearest integer with halves to even. A test that has not run adds nothing.
 * 0 when no test has run or a stored test failed; a score beyond the int32
 * range gives INT32_MAX. */
KTBENCH_API int32_t GetKTmarksScore(void);

/* The stored time of test 1 to 11 in seconds: 0 when the test has not run,
 * a NaN when its last run failed. 0 for any other number. */
KTBENCH_API double KTBench_GetTestTime(uint16_t Test);

/* Runs the kernel of test 1 to 11 over a region of its own of Bytes bytes
 * (rounded down to a multiple of 8), fifty passes as BeginTest does, and
 * gives its time in *Seconds. Stores nothing: the times of BeginTest and the
 * score stay as they are. Lets a caller measure a region larger than the
 * processor's caches. Returns KTBENCH_OK or a KTBENCH_E_* code; *Seconds is
 * written only on success. */
KTBENCH_API int32_t KTBench_RunTestRegion(uint16_t Test, uint64_t Bytes, double* Seconds);

#ifdef __cplusplus
}
#endif

#endif /* KTBENCH_H */
