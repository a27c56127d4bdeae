// A discharge record at its largest: 65,535 samples for each battery, the
// first battery's rate varying so that the statistics have work to do.
#pragma once

#include "ktgraph.h"

inline void FillFullRecord(TKTgraph& g) {
    for (std::uint32_t i = 0; i < kt::kMaxSamples; ++i) {
        const auto charge = static_cast<std::int32_t>(100 - i * 100 / kt::kMaxSamples);
        g.AddSample1(i * 10000, charge,
                     static_cast<std::uint32_t>(-12000 - static_cast<int>(i % 500)));
        g.AddSample2(i * 10000, charge, static_cast<std::uint32_t>(-8000));
    }
}
