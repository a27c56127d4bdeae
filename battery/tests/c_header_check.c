/* Compiled as C so that the public header stays usable from C. */
#include "KTbattery.h"

int kt_header_check(void) {
    TBatteryInfo info;
    return KT_GetBatteryInfo(0, &info);
}
