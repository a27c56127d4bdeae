#include "ktgraph.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace {

struct Point {
    std::uint32_t ms;
    std::int32_t charge;
};

TKTgraph FirstBattery(const std::vector<Point>& points) {
    TKTgraph g;
    for (const Point& p : points) {
        g.AddSample1(p.ms, p.charge, 0);
    }
    return g;
}

std::vector<std::int32_t> Charges(const std::vector<TBatterySample>& s) {
    std::vector<std::int32_t> out;
    for (const auto& x : s) {
        out.push_back(x.Charge);
    }
    return out;
}

std::vector<float> Minutes(const std::vector<TBatterySample>& s) {
    std::vector<float> out;
    for (const auto& x : s) {
        out.push_back(x.Minutes);
    }
    return out;
}

TEST(Samples, AppendStoresSinglePrecisionMinutes) {
    TKTgraph g;
    g.AddSample1(90000, 99, 15000);
    // The cast turns -1 into 0xFFFFFFFF, so this shows that the rate field keeps the full 32-bit
    // pattern.
    g.AddSample2(10000, 50, static_cast<std::uint32_t>(-1));
    ASSERT_EQ(g.Count1, 1);
    ASSERT_EQ(g.Samples1.size(), 1u);
    EXPECT_EQ(g.Samples1[0].Minutes, 1.5f);
    EXPECT_EQ(g.Samples1[0].Charge, 99);
    EXPECT_EQ(g.Samples1[0].Rate, 15000u);
    EXPECT_EQ(g.Count2, 1);
    EXPECT_EQ(g.Samples2[0].Minutes, static_cast<float>(1.0L / 6.0L));
    EXPECT_EQ(g.Samples2[0].Rate, 0xFFFFFFFFu);
}

TEST(Samples, CompactMovesRepeatsOutOfTheWayKeepingTheCount) {
    struct Case {
        std::vector<Point> in;
        std::vector<std::int32_t> charges;
        std::vector<float> minutes; // ms / 60000 of the samples left
    };
    // Divides in long double and rounds once to float, which lets the vectors below be compared
    // exactly.
    auto m = [](std::uint32_t ms) { return static_cast<float>(ms / 60000.0L); };
    // In the first case the sample at 2 ms disappears, but the one at 3 ms stays although its
    // charge is also 100. In the third case the repeat is the last sample, so nothing can move
    // over it.
    const Case cases[] = {
        // The element after a repeat moves down over it; the tail keeps the
        // newest sample twice.
        {{{1, 100}, {2, 100}, {3, 100}, {4, 99}}, {100, 100, 99, 99}, {m(1), m(3), m(4), m(4)}},
        {{{1, 100}, {2, 99}, {3, 98}}, {100, 99, 98}, {m(1), m(2), m(3)}},
        {{{1, 7}, {2, 7}}, {7, 7}, {m(1), m(2)}},
        {{{1, 5}}, {5}, {m(1)}},
        {{}, {}, {}},
    };
    for (const Case& c : cases) {
        TKTgraph g = FirstBattery(c.in);
        g.Compact();
        EXPECT_EQ(g.Count1, c.in.size());
        EXPECT_EQ(Charges(g.Samples1), c.charges);
        EXPECT_EQ(Minutes(g.Samples1), c.minutes);
    }

    // The second battery is compacted on its own.
    TKTgraph g;
    // One sample leaves the first battery nothing to compact, while 80, 80, 79 in the second
    // becomes 80, 79, 79.
    g.AddSample1(1, 50, 0);
    g.AddSample2(1, 80, 0);
    g.AddSample2(2, 80, 0);
    g.AddSample2(3, 79, 0);
    g.Compact();
    EXPECT_EQ(Charges(g.Samples1), std::vector<std::int32_t>{50});
    EXPECT_EQ(Charges(g.Samples2), (std::vector<std::int32_t>{80, 79, 79}));
}

// Compaction as it was first written: for each repeat, the rest of the
// samples moved down by one. The record files of a session must keep these
// bytes.
void CompactByMoving(std::vector<TBatterySample>& s) {
    const std::size_t n = s.size();
    for (std::size_t i = 1; i < n; ++i) {
        if (s[i - 1].Charge == s[i].Charge && i + 1 < n) {
            std::memmove(&s[i], &s[i + 1], (n - i - 1) * sizeof(TBatterySample));
        }
    }
}

TEST(Samples, CompactingASessionKeepsTheBytesOfMovingTheRestDown) {
    // Charges of sample i, as sessions see them: steady, falling slowly or
    // fast, flickering between two values, and at random.
    std::mt19937 random(7);
    const std::function<std::int32_t(std::uint32_t)> charges[] = {
        [](std::uint32_t) { return 100; },
        [](std::uint32_t i) { return static_cast<std::int32_t>(100 - i / 36); },
        [](std::uint32_t i) { return static_cast<std::int32_t>(100 - i); },
        [](std::uint32_t i) { return static_cast<std::int32_t>(50 + (i / 2) % 2); },
        [&random](std::uint32_t) { return static_cast<std::int32_t>(random() % 3); },
    };
    for (const auto& charge : charges) {
        TKTgraph g;
        std::vector<TBatterySample> expected;
        for (std::uint32_t i = 0; i < 400; ++i) {
            g.AddSample1(i * 10000, charge(i), i);
            expected.push_back(g.Samples1.back());
            // Every third sample, as the 30-s save compacts; sometimes twice
            // in a row, as a save from the render frame may come between.
            if (i % 3 == 2 || i % 17 == 0) {
                g.Compact();
                CompactByMoving(expected);
                ASSERT_EQ(g.Samples1.size(), expected.size());
                ASSERT_EQ(std::memcmp(g.Samples1.data(), expected.data(),
                                      expected.size() * sizeof(TBatterySample)),
                          0)
                    << "after sample " << i;
            }
        }
    }
}

TEST(Samples, RunningTimePrefersTheFirstBattery) {
    TKTgraph none;
    EXPECT_EQ(none.RunningTime(), 0u);

    TKTgraph g;
    g.AddSample1(60000, 100, 0);
    g.AddSample1(3600000, 50, 0);
    g.AddSample2(7200000, 40, 0); // later, but the first battery decides
    EXPECT_EQ(g.RunningTime(), 3600000u);

    TKTgraph second;
    // Floats near 2 lie about 0.00000024 apart, or 0.014 ms, so the conversion back must round to
    // the nearest millisecond, not cut off.
    second.AddSample2(123456, 40, 0);
    // Single-precision minutes: 2.0576 min comes back as the nearest float.
    EXPECT_EQ(second.RunningTime(), 123456u);
}

TEST(Samples, RatesAreSignedStatistics) {
    struct Case {
        std::vector<std::int32_t> rates;
        std::int32_t min, max, avg;
    };
    // For the first row 70 / 3 gives 23. In the last row the sum is -4294967296, which needs more
    // than 32 bits.
    const Case cases[] = {
        {{10, 20, 40}, 10, 40, 23},
        {{-12000, -15000, -9000}, -15000, -9000, -12000},
        {{-1, -2}, -2, -1, -1}, // -3 / 2 truncates toward zero
        {{-1, 2}, -1, 2, 0},
        {{INT32_MIN, INT32_MIN}, INT32_MIN, INT32_MIN, INT32_MIN}, // no overflow of the sum
    };
    for (const Case& c : cases) {
        TKTgraph g;
        for (std::size_t i = 0; i < c.rates.size(); ++i) {
            g.AddSample1(static_cast<std::uint32_t>(i * 10000), 90,
                         static_cast<std::uint32_t>(c.rates[i]));
        }
        // Counted by mistake, 999999 would become the maximum in each case.
        g.AddSample2(0, 1, 999999); // the second battery takes no part
        g.ComputeRates();
        EXPECT_EQ(MinRate, c.min);
        EXPECT_EQ(MaxRate, c.max);
        EXPECT_EQ(AvgRate, c.avg);
    }

    // Known values replace the loop's leftovers, to show that ComputeRates leaves the globals
    // alone when the first battery is empty.
    MinRate = 1;
    MaxRate = 2;
    AvgRate = 3;
    TKTgraph onlySecond;
    onlySecond.AddSample2(0, 1, 5);
    onlySecond.ComputeRates();
    EXPECT_EQ(MinRate, 1);
    EXPECT_EQ(MaxRate, 2);
    EXPECT_EQ(AvgRate, 3);
}

TEST(Samples, FullBatteryThinsOlderHalfAndKeepsBothEnds) {
    TKTgraph g;
    for (std::uint32_t i = 0; i < kt::kMaxSamples; ++i) {
        g.AddSample1(i * 10000, static_cast<std::int32_t>(i % 100), 0);
    }
    ASSERT_EQ(g.Count1, 65535);
    // A copy is needed because the next AddSample1 rewrites the vector.
    const std::vector<TBatterySample> before = g.Samples1;

    g.AddSample1(65535u * 10000, -7, 0);
    // The older half (32,767 samples) keeps every second one: 16,384 of them.
    EXPECT_EQ(g.Count1, 16384 + 32768 + 1);
    EXPECT_EQ(g.Samples1.size(), g.Count1);
    EXPECT_EQ(g.Samples1.front().Minutes, 0.0f);
    // Old index 1 was dropped, so old index 2 now follows the first sample.
    EXPECT_EQ(g.Samples1[1].Minutes, before[2].Minutes);
    EXPECT_EQ(g.Samples1[16384].Minutes, before[32767].Minutes); // newer half untouched
    EXPECT_EQ(g.Samples1.back().Charge, -7);

    // Hours more of samples never wrap the count and keep the curve ordered
    // from its first to its newest sample.
    for (std::uint32_t i = 65536; i < 200000; ++i) {
        g.AddSample1(i * 10000, 1, 0);
    }
    EXPECT_LE(g.Count1, kt::kMaxSamples);
    EXPECT_GT(g.Count1, kt::kMaxSamples / 2);
    EXPECT_EQ(g.Samples1.size(), g.Count1);
    EXPECT_EQ(g.Samples1.front().Minutes, 0.0f);
    EXPECT_EQ(g.Samples1.back().Minutes, static_cast<float>(199999 * 10000 / 60000.0L));
    for (std::size_t i = 1; i < g.Samples1.size(); ++i) {
        // Even near 33,333 minutes floats are about 0.004 apart, far less than the 10-second step
        // of 0.167, so neighbours stay distinct.
        ASSERT_LT(g.Samples1[i - 1].Minutes, g.Samples1[i].Minutes) << i;
    }
}

} // namespace
