// The processor score's loop against a plain reference of the same
// arithmetic: the in-place update order (from k = 512 on the mirrored value
// is already new) and the NaNs of negative square roots must match.
#include "processor_series.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kt::sysinfo {
namespace {

void Reference(std::uint32_t lastRound, float* a) {
    for (std::uint32_t j = 0; j <= lastRound; ++j) {
        for (int k = 0; k < 1024; ++k) {
            a[k] = static_cast<float>(k * static_cast<int>(j));
        }
        for (int k = 0; k < 1024; ++k) {
            const long double x = static_cast<long double>(a[1023 - k]) / 20.0L * a[k];
            a[k] = static_cast<float>(std::sqrt(std::sin(x) + j * std::cos(x)));
        }
    }
}

TEST(ProcessorSeries, MatchesTheReferenceArithmetic) {
    for (const std::uint32_t lastRound : {0u, 1u, 7u}) {
        SCOPED_TRACE(lastRound);
        float got[1024];
        float want[1024];
        RunProcessorSeries(lastRound, got);
        Reference(lastRound, want);
        int nans = 0;
        for (int k = 0; k < 1024; ++k) {
            ASSERT_EQ(std::isnan(got[k]), std::isnan(want[k])) << "k = " << k;
            if (std::isnan(want[k])) {
                ++nans;
                continue;
            }
            EXPECT_NEAR(got[k], want[k], 1e-5f * std::max(1.0f, std::fabs(want[k]))) << k;
        }
        if (lastRound == 0) {
            EXPECT_EQ(nans, 0);
            EXPECT_EQ(got[1023], 0.0f);
        } else {
            EXPECT_GT(nans, 0) << "negative arguments give NaNs and the loop runs on";
        }
    }
}

TEST(ProcessorSeries, SecondHalfUsesTheNewMirrorValues) {
    // Round 1, k = 1023: x = a[0] / 20 * a[1023], where a[0] is already the
    // new value sqrt(sin 0 + cos 0) = 1, not the old 0.
    float a[1024];
    RunProcessorSeries(1, a);
    const long double x = 1.0L / 20.0L * 1023.0L;
    EXPECT_NEAR(a[1023], static_cast<float>(std::sqrt(std::sin(x) + std::cos(x))), 1e-6f);
}

} // namespace
} // namespace kt::sysinfo
