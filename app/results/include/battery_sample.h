// One sample of a battery's discharge curve. The layout is also the layout of
// a sample in the record file.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct TBatterySample {
    float Minutes;      // time since the benchmark began: elapsed ms / 60000.0
    std::int32_t Charge; // charge in percent, as KT_GetBatteryLifePercent gives it
    std::uint32_t Rate;  // the 32 bits of TBatteryStatus.Rate (mW, negative while discharging)
};
#pragma pack(pop)

static_assert(sizeof(TBatterySample) == 12);
static_assert(offsetof(TBatterySample, Charge) == 4);
static_assert(offsetof(TBatterySample, Rate) == 8);
