#include "line_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using kt::estimate::FitLine;
using kt::estimate::Point;

namespace {

std::vector<Point> Line(double a, double b, int n, double dt = 10) {
    std::vector<Point> p;
    for (int i = 0; i < n; ++i) {
        p.push_back({i * dt, a + b * i * dt});
    }
    return p;
}

} // namespace

TEST(LineFit, ExactLinesComeBackExactlyWithNoError) {
    struct Case {
        double a, b;
        int n;
    } cases[] = {{46000, -19.1666, 20}, {100, -0.0416, 5}, {0, 3, 3}, {-5, 0, 8}};
    for (const Case& c : cases) {
        const auto fit = FitLine(Line(c.a, c.b, c.n));
        ASSERT_TRUE(fit);
        EXPECT_NEAR(fit->slope, c.b, 1e-9 * (1 + std::fabs(c.b)));
        EXPECT_NEAR(fit->At(0), c.a, 1e-6 * (1 + std::fabs(c.a)));
        EXPECT_NEAR(fit->seSlope, 0, 1e-9);
        EXPECT_EQ(fit->n, static_cast<std::size_t>(c.n));
    }
}

TEST(LineFit, TooFewOrCoincidentPointsGiveNoLine) {
    EXPECT_FALSE(FitLine(Line(1, 1, 2)));
    EXPECT_FALSE(FitLine(std::vector<Point>{}));
    EXPECT_FALSE(FitLine(std::vector<Point>{{5, 1}, {5, 2}, {5, 3}}));
}

TEST(LineFit, StandardErrorMatchesTheNoiseAndTheIntervalCoversTheTruth) {
    // Fixed seed: 400 noisy lines of 12 points with sigma 3; the 95 %
    // interval from Student's t must hold the true slope about 95 % of the
    // time, and the mean standard error must match the theory's
    // sigma / sqrt(Sxx).
    std::mt19937 rng(18);
    std::normal_distribution<double> noise(0, 3);
    const double trueSlope = -0.5;
    int covered = 0;
    double seSum = 0;
    const int runs = 400;
    for (int r = 0; r < runs; ++r) {
        std::vector<Point> p = Line(1000, trueSlope, 12);
        for (Point& x : p) {
            x.value += noise(rng);
        }
        const auto fit = FitLine(p);
        ASSERT_TRUE(fit);
        const double h = kt::estimate::StudentT95(fit->n - 2) * fit->seSlope;
        covered += std::fabs(fit->slope - trueSlope) <= h ? 1 : 0;
        seSum += fit->seSlope;
    }
    const double sxx = 14300; // sum of (10 i - 55)^2 for i = 0..11
    EXPECT_NEAR(seSum / runs, 3 / std::sqrt(sxx), 0.1 * 3 / std::sqrt(sxx));
    EXPECT_GE(covered, runs * 0.91);
    EXPECT_LE(covered, runs * 0.99);
}

TEST(LineFit, StudentQuantiles) {
    struct Case {
        std::size_t df;
        double t;
    } cases[] = {{1, 12.706}, {3, 3.182},  {10, 2.228},  {30, 2.042},
                 {40, 2.021}, {60, 2.000}, {120, 1.980}, {100000, 1.960}};
    for (const Case& c : cases) {
        EXPECT_NEAR(kt::estimate::StudentT95(c.df), c.t, 0.003) << c.df;
    }
    EXPECT_TRUE(std::isinf(kt::estimate::StudentT95(0)));
}

TEST(LineFit, RoundingBoundHoldsForEveryPhaseOfAStaircase) {
    // Readings rounded to whole steps: whatever the phase of the steps, the
    // slope stays within the bound of the exact slope.
    const double slope = -1.0 / 24; // one step per 24 s, sampled every 10.8 s
    for (int phase = 0; phase < 24; ++phase) {
        std::vector<Point> p;
        for (int i = 2; i < 18; ++i) {
            const double t = i * 10.8;
            p.push_back({t, std::nearbyint(100 + slope * (t + phase))});
        }
        const auto fit = FitLine(p);
        ASSERT_TRUE(fit);
        EXPECT_LE(std::fabs(fit->slope - slope), kt::estimate::RoundingSlopeBound(*fit, 1.0))
            << phase;
    }
    const auto exact = FitLine(Line(0, 1, 5));
    EXPECT_EQ(kt::estimate::RoundingSlopeBound(*exact, 0), 0);
}
