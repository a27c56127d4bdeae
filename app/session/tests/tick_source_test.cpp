/*
 * Checks duration texts from zero to the largest 32-bit value, and clock differences across the
 * wrap.
 */
#include "tick_source.h"

#include <gtest/gtest.h>

namespace {

TEST(Duration, ShowsHoursWithoutAndMinutesAndSecondsWithLeadingZeros) {
    const std::pair<std::uint32_t, const char*> cases[] = {
        {0, "0:00:00"},
        {999, "0:00:00"},
        {3909000, "1:05:09"},
        {360000000, "100:00:00"},
        {4294967295u, "1193:02:47"},
    };
    for (const auto& [ms, text] : cases) {
        EXPECT_EQ(kt::session::FormatDuration(ms), text) << ms;
    }
}

TEST(TickSource, DifferencesSurviveTheWrap) {
    kt::session::ManualTickSource clock(0xFFFFFF00u);
    const std::uint32_t before = clock.NowMs();
    // The clock wraps to 0x100; unsigned, 0x100 - 0xFFFFFF00 is 0x200 again.
    clock.Advance(0x200);
    EXPECT_EQ(clock.NowMs() - before, 0x200u);
}

} // namespace
