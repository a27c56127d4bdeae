/*
 * Checks that kt::RoundHalfEven sends exact halves to the even neighbour and gives INT64_MIN for
 * long doubles that no 64-bit integer can hold.
 */
#include "kt/rounding.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
    struct Case {
        long double x;
        std::int64_t expected;
    };
    // The halves are exact in binary and so real ties; 2.4999 and 2.5001 lie just beside one and
    // must go to the nearer integer.
    const Case cases[] = {
        {0.5L, 0},  {1.5L, 2},  {2.5L, 2},   {-0.5L, 0},  {-1.5L, -2},
        {50.5L, 50}, {51.5L, 52}, {2.4999L, 2}, {2.5001L, 3}, {-2.6L, -3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kt::RoundHalfEven(c.x), c.expected) << static_cast<double>(c.x);
    }
}

TEST(RoundHalfEven, ValuesWithoutAnIntegerGiveTheIndefiniteValue) {
    EXPECT_EQ(kt::RoundHalfEven(std::numeric_limits<long double>::quiet_NaN()), INT64_MIN);
    EXPECT_EQ(kt::RoundHalfEven(std::numeric_limits<long double>::infinity()), INT64_MIN);
    EXPECT_EQ(kt::RoundHalfEven(1e30L), INT64_MIN);
}

} // namespace
