/*
 * Folds the AC line state and the readings of the batteries into one SystemPowerStatus. A loop
 * over battery indexes sums charge, full capacity, drain and per-pack percentages; the code after
 * it turns those sums into a percentage, flag bits and two times. An early return leaves the
 * fields it has not set at the struct's unknown defaults.
 */
#include "power_status.h"

#include "KTbattery.h"
#include "kt/rounding.h"
#include "kt/sysfs.h"

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace kt::platform {
namespace {

// Turns energy over power into seconds: 30000 mWh at 15000 mW gives 7200. With no drain, or a
// result that does not fit below 0xFFFFFFFF, it returns 0xFFFFFFFF, the value for unknown.
std::uint32_t Seconds(long double mwh, long double mw) {
    if (mw <= 0) {
        return 0xFFFFFFFF;
    }
    const std::int64_t s = kt::RoundHalfEven(mwh / mw * 3600.0L);
    return s < 0 || s >= 0xFFFFFFFF ? 0xFFFFFFFF : static_cast<std::uint32_t>(s);
}

} // namespace

SystemPowerStatus ReadSystemPowerStatus() {
    SystemPowerStatus st;
    const std::string root = sysfs::PowerSupplyRoot();
    const int rootfd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    st.ACLineStatus = sysfs::AcLineStatus(rootfd);
    if (rootfd >= 0) {
        ::close(rootfd);
    }

    int present = 0;
    bool relative = false;
    bool charging = false;
    long double now = 0, full = 0, drain = 0, percentSum = 0;
    int withPercent = 0;
    // Every battery the library finds, until its lookup fails.
    for (int index = 0; index < 256; ++index) {
        std::uint8_t isPresent = 0;
        if (KT_GetBatteryPresence(static_cast<std::uint8_t>(index), &isPresent) == KT_E_HANDLE) {
            break;
        }
        if (isPresent == 0) {
            continue;
        }
        TBatteryInfo info;
        KT_GetBatteryInfo(static_cast<std::uint8_t>(index), &info);
        if (info.Present == 0) {
            continue; // gone between the two reads
        }
        ++present;
        const std::uint32_t cap = info.Status.Capacity;
        const std::uint32_t fullCap = info.FullChargedCapacity;
        const std::int32_t rate = info.Status.Rate;
        if (info.Status.PowerState & KT_POWER_CHARGING) {
            charging = true;
        }
        // Such a pack still counts as present but stays out of the sums, which avoids a division
        // by zero. If no pack gets further, the flag becomes unknown, not "no battery".
        if (fullCap == 0) {
            continue;
        }
        relative = relative || info.RelativeCapacity != 0;
        now += cap;
        full += fullCap;
        percentSum += static_cast<long double>(cap) / fullCap * 100.0L;
        ++withPercent;
        // Only a discharging pack with a negative rate adds to the drain, so a charging one cannot
        // lower it.
        if ((info.Status.PowerState & KT_POWER_DISCHARGING) && rate < 0) {
            drain += -static_cast<long double>(rate);
        }
    }

    if (present == 0) {
        st.BatteryFlag = kFlagNoBattery;
        return st;
    }
    if (withPercent == 0) {
        st.BatteryFlag = kFlagUnknown;
        return st;
    }
    // Energies add up across packs; relative readings can only be averaged.
    const long double percent = relative ? percentSum / withPercent : now / full * 100.0L;
    std::int64_t p = kt::RoundHalfEven(percent);
    p = p < 0 ? 0 : (p > 100 ? 100 : p);
    st.BatteryLifePercent = static_cast<std::uint8_t>(p);
    std::uint8_t flag = 0;
    if (p > 66) {
        flag |= kFlagHigh;
    }
    // The flags test the rounded percentage and can combine: 4 sets low and critical, 50 sets
    // neither high nor low.
    if (p < 33) {
        flag |= kFlagLow;
    }
    if (p < 5) {
        flag |= kFlagCritical;
    }
    if (charging) {
        flag |= kFlagCharging;
    }
    st.BatteryFlag = flag;
    // Relative capacities are not energies, so dividing them by a rate would give no time.
    if (st.ACLineStatus != 1 && !relative) {
        st.BatteryLifeTime = Seconds(now, drain);
        st.BatteryFullLifeTime = Seconds(full, drain);
    }
    return st;
}

} // namespace kt::platform
