// A discharge record at its largest: 65,535 samples for each battery, the
// first battery's rate varying so that the statistics have work to do; and
// the record of an Idle session as it runs.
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

// An Idle session's record after `samples` samples of one battery, built as
// the session builds it: a sample every 10 s, the charge falling by 1 % in
// six minutes (a ten-hour run), and the record compacted at every third
// sample, as the 30-s save does.
inline void FillIdleSession(TKTgraph& g, std::uint32_t samples) {
    for (std::uint32_t i = 0; i < samples; ++i) {
        g.AddSample1(i * 10000, static_cast<std::int32_t>(100 - i / 36),
                     static_cast<std::uint32_t>(-9000 - static_cast<int>(i % 7)));
        if (i % 3 == 2) {
            g.Compact();
        }
    }
}
