// Values the driver does not report, worked out from a fresh battery record:
// cell count, nominal voltage, design capacity in mAh, charge in percent,
// and the total running-time estimate. The arithmetic is done in extended
// precision (long double, the x87 80-bit format), rounding halves to even.
#include "KTbattery.h"

#include "call_reads.h"
#include "kt/counted_string.h"
#include "kt/rounding.h"
#include "out_arg.h"

#include <cstdint>
#include <limits>
#include <string_view>

using namespace ktb;

namespace {

// Groups the chemistries that share a cell voltage. Other means that no cell estimate is possible.
enum class Family { Lithium, Nickel, Other };

// The texts must match those of the chemistry table in the exports letter for letter; a changed
// wording there would silently move a battery to Other. Lead acid and alkaline batteries end up
// there too.
Family FamilyOf(const TBatteryInfo& info) {
    const std::string_view chem = kt::ReadCounted(info.Chemistry);
    if (chem == "Lithium Ion") {
        return Family::Lithium;
    }
    if (chem == "Nickel Cadmium" || chem == "Nickel Metal Hydride" || chem == "Nickel Zinc") {
        return Family::Nickel;
    }
    return Family::Other;
}

// Capacity over full-charge capacity in percent, in extended precision.
long double ChargePercent(const TBatteryInfo& info) {
    // Callers must first check that the full capacity is not zero. 30,000 of 40,000 mWh gives 75;
    // the result passes 100 when the present capacity exceeds the full one.
    return static_cast<long double>(info.Status.Capacity) /
           static_cast<long double>(info.FullChargedCapacity) * 100.0L;
}

// Runs the full device access on each call, so two calls within one export may see different
// readings. Pass nullptr when the result code is not wanted.
TBatteryInfo FreshInfo(uint8_t index, int32_t* result) {
    TBatteryInfo info{};
    const int32_t r = KT_GetBatteryInfo(index, &info);
    if (result != nullptr) {
        *result = r;
    }
    return info;
}

// The cell count and the result of KT_GetBatteryCellCount for one record.
int32_t CellCount(uint8_t index, uint8_t* cells) {
    *cells = 255;
    int32_t result = KT_OK;
    const TBatteryInfo info = FreshInfo(index, nullptr);
    // A zero voltage is recorded but does not end the function. With a known chemistry and full
    // capacity the count then becomes 0, not the 255 that means unknown.
    if (info.Status.Voltage == 0) {
        result = KT_E_VOLTAGE;
    }
    if (info.FullChargedCapacity == 0) {
        return result;
    }
    const long double charge = static_cast<long double>(kt::RoundHalfEven(ChargePercent(info)));
    float cellVolts = 0.0f;
    switch (FamilyOf(info)) {
    case Family::Lithium:
        // The assumed cell voltage rises with charge, from 3.6 V when empty to 4.15 V when full.
        // At 80 percent it is 4.04 V, so 12,000 mV gives 2.97, rounded to 3 cells.
        cellVolts = static_cast<float>(3.6L + 0.0055L * charge);
        break;
    case Family::Nickel:
        // The same line for nickel cells, from 1.2 V to 1.45 V.
        cellVolts = static_cast<float>(1.2L + 0.0025L * charge);
        break;
    case Family::Other:
        return result;
    }
    const long double count = static_cast<long double>(info.Status.Voltage) /
                              (static_cast<long double>(cellVolts) * 1000.0L);
    *cells = static_cast<uint8_t>(kt::RoundHalfEven(count));
    return result;
}

} // namespace

extern "C" {

KT_API int32_t KT_GetBatteryCellCount(uint8_t Index, uint8_t* Cells) {
    const CallScope scope; // every record it takes is of one reading
    uint8_t cells;
    const int32_t result = CellCount(Index, &cells);
    *Cells = cells;
    return result;
}

KT_API int32_t KT_GetBatteryDesVoltage(uint8_t Index, int32_t* Millivolts) {
    const CallScope scope; // every record it takes is of one reading
    StoreOut(Millivolts, int32_t{-1});
    int32_t result;
    const TBatteryInfo info = FreshInfo(Index, &result);
    long double nominal = 0.0L;
    switch (FamilyOf(info)) {
    case Family::Lithium:
        nominal = 3.6L;
        break;
    case Family::Nickel:
        nominal = 1.2L;
        break;
    case Family::Other:
        return result;
    }
    uint8_t cells;
    result = CellCount(Index, &cells);
    if (cells != 255) {
        StoreOut(Millivolts, static_cast<int32_t>(kt::RoundHalfEven(cells * nominal * 1000.0L)));
    }
    return result;
}

KT_API int32_t KT_GetBatteryDesCapacity(uint8_t Index, uint16_t* Capacity) {
    const CallScope scope; // every record it takes is of one reading
    StoreOut(Capacity, uint16_t{0});
    const TBatteryInfo info = FreshInfo(Index, nullptr);
    uint8_t cells;
    const int32_t result = CellCount(Index, &cells);
    if (cells == 255 || cells == 0) {
        return result;
    }
    const float nominal = FamilyOf(info) == Family::Lithium ? 3.6f : 1.2f;
    const long double mah = static_cast<long double>(info.DesignedCapacity) /
                            (static_cast<long double>(cells) * static_cast<long double>(nominal));
    StoreOut(Capacity, static_cast<uint16_t>(kt::RoundHalfEven(mah)));
    return result;
}

KT_API int32_t KT_GetBatteryLifePercent(uint8_t Index, uint8_t* Percent) {
    *Percent = 255;
    int32_t result;
    const TBatteryInfo info = FreshInfo(Index, &result);
    // The full capacity is the divisor, so without this check an empty record would divide by
    // zero. 255 then stays as the unknown mark.
    if (info.Present != 0 && info.FullChargedCapacity != 0) {
        *Percent = static_cast<uint8_t>(kt::RoundHalfEven(ChargePercent(info)));
    }
    return result;
}

KT_API int32_t KT_GetBatteryLifePercentEx(uint8_t Index, float* Percent) {
    StoreOut(Percent, 255.0f);
    int32_t result;
    const TBatteryInfo info = FreshInfo(Index, &result);
    if (info.Present != 0 && info.FullChargedCapacity != 0) {
        // Same value as in KT_GetBatteryLifePercent, but not rounded to a whole percent.
        StoreOut(Percent, static_cast<float>(ChargePercent(info)));
    }
    return result;
}

KT_API int32_t KT_CalculateResultTime(uint32_t ElapsedMs, int32_t* TotalMs) {
    const CallScope scope; // every record it takes is of one reading
    StoreOut(TotalMs, int32_t{-1});
    uint8_t present0 = 0;
    uint8_t present1 = 0;
    uint8_t charge0 = 255;
    uint8_t charge1 = 255;
    KT_GetBatteryPresence(0, &present0);
    KT_GetBatteryPresence(1, &present1);
    KT_GetBatteryLifePercent(0, &charge0);
    KT_GetBatteryLifePercent(1, &charge1);
    if (present0 == 0 && present1 == 0) {
        return KT_E_TOTAL_TIME;
    }
    int charge;
    if (present0 != 0 && present1 != 0) {
        charge = (charge0 + charge1) / 2;
    } else {
        charge = present0 != 0 ? charge0 : charge1;
    }
    // Nothing used yet, or a charge that cannot be known (255): no estimate,
    // rather than a division by zero or a negative time.
    if (charge >= 100) {
        return KT_E_TOTAL_TIME;
    }
    const std::int64_t perPercent = kt::RoundHalfEven(static_cast<long double>(ElapsedMs) /
                                                      static_cast<long double>(100 - charge));
    const std::int64_t total = perPercent * 100;
    if (total > std::numeric_limits<int32_t>::max()) {
        return KT_E_TOTAL_TIME; // longer than the 32-bit estimate can hold
    }
    StoreOut(TotalMs, static_cast<int32_t>(total));
    return KT_OK;
}

} // extern "C"
