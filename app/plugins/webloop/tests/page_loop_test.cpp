/*
 * Tests the loop's timetable by writing each tick as one letter, so that a whole page reads as a
 * short string.
 */
#include "page_loop.h"

#include <gtest/gtest.h>

#include <string>

namespace webloop {
namespace {

std::string Steps(const PageLoop& loop, long from, long count) {
    std::string s;
    for (long t = from; t < from + count; ++t) {
        switch (loop.StepAt(t)) {
        case Step::Load: s += 'L'; break;
        case Step::Read: s += 'r'; break;
        case Step::Scroll: s += 's'; break;
        case Step::Pause: s += '.'; break;
        }
    }
    return s;
}

TEST(PageLoop, EveryPageIsLoadedReadScrolledAndLeftToStand) {
    const PageLoop loop({"a", "b", "c"}, 60, 2);
    // With 30 ticks, reading ends before tick 30 / 10 = 3 and scrolling before 30 * 3 / 4 = 22:
    // ticks 3 to 21 are 19 steps.
    ASSERT_EQ(loop.TicksPerPage(), 30);
    // 6 s at the top, 38 s of scroll steps, 16 s of pause: then the next page.
    EXPECT_EQ(Steps(loop, 0, 31), "Lrr" + std::string(19, 's') + std::string(8, '.') + "L");
    EXPECT_EQ(loop.PageAt(0), "a");
    EXPECT_EQ(loop.PageAt(29), "a");
    EXPECT_EQ(loop.PageAt(30), "b");
    // 89 / 30 = 2 is the third page; 90 / 30 = 3 wraps round to the first.
    EXPECT_EQ(loop.PageAt(89), "c");
    EXPECT_EQ(loop.PageAt(90), "a") << "the loop starts over";
}

TEST(PageLoop, ShortPagesStillLoadAndScroll) {
    // Two ticks leave room for one scroll step and no pause.
    EXPECT_EQ(Steps(PageLoop({"a"}, 4, 2), 0, 4), "LsLs");
    EXPECT_EQ(Steps(PageLoop({"a"}, 6, 2), 0, 3), "Ls.");
    EXPECT_EQ(Steps(PageLoop({"a"}, 1, 2), 0, 2), "LL") << "at least a tick per page";
    EXPECT_EQ(Steps(PageLoop({"a"}, 10, 0), 0, 2), "LL") << "no tick length";
    // An empty list is held as one page with an empty name, so PageAt has something to return.
    EXPECT_EQ(PageLoop({}, 60, 2).PageAt(5), "");
}

} // namespace
} // namespace webloop
