/*
 * Fits a straight line through timed values by least squares and supplies two figures for judging
 * its slope: the Student factor for a 95 % interval and the largest slope that rounding of the
 * readings alone could produce. The fit's sums of squared and absolute time distances are kept
 * because the rounding bound is worked out from them.
 */
#include "line_fit.h"

#include <array>
#include <cmath>

namespace kt::estimate {

std::optional<LineFit> FitLine(std::span<const Point> points) {
    const std::size_t n = points.size();
    // The variance below divides by n - 2, so two points would leave nothing to estimate the
    // scatter from.
    if (n < 3) {
        return std::nullopt;
    }
    LineFit fit;
    fit.n = n;
    for (const Point& p : points) {
        fit.meanT += p.t;
        fit.meanValue += p.value;
    }
    fit.meanT /= static_cast<double>(n);
    fit.meanValue /= static_cast<double>(n);
    double sxy = 0;
    for (const Point& p : points) {
        const double dt = p.t - fit.meanT;
        fit.sxx += dt * dt;
        fit.sumAbsDt += std::fabs(dt);
        sxy += dt * (p.value - fit.meanValue);
    }
    // With all times equal there is no slope to find; the negated test also turns away a NaN sum.
    if (!(fit.sxx > 0)) {
        return std::nullopt;
    }
    fit.slope = sxy / fit.sxx;
    double sse = 0;
    for (const Point& p : points) {
        const double r = p.value - fit.At(p.t);
        sse += r * r;
    }
    const double variance = sse / static_cast<double>(n - 2);
    fit.seSlope = std::sqrt(variance / fit.sxx);
    fit.seMean = std::sqrt(variance / static_cast<double>(n));
    return fit;
}

double StudentT95(std::size_t df) {
    // Exact to three decimals up to 30 degrees of freedom; beyond, the
    // quantile is interpolated in 1/df towards the normal's 1.960, which is
    // within 0.002 of the true value.
    static constexpr std::array<double, 31> kTable = {
        0,     12.706, 4.303, 3.182, 2.776, 2.571, 2.447, 2.365, 2.306, 2.262, 2.228,
        2.201, 2.179,  2.160, 2.145, 2.131, 2.120, 2.110, 2.101, 2.093, 2.086, 2.080,
        2.074, 2.069,  2.064, 2.060, 2.056, 2.052, 2.048, 2.045, 2.042};
    if (df == 0) {
        return INFINITY;
    }
    if (df < kTable.size()) {
        return kTable[df];
    }
    struct Knot {
        double df;
        double t;
    };
    static constexpr std::array<Knot, 4> kTail = {
        {{30, 2.042}, {60, 2.000}, {120, 1.980}, {INFINITY, 1.960}}};
    const double inv = 1.0 / static_cast<double>(df);
    // For df = 40, inv is 0.025 between 1/30 and 1/60, so share is 0.5 and the result 2.021. The
    // last knot's infinity gives b = 0, which closes the range.
    for (std::size_t i = 0; i + 1 < kTail.size(); ++i) {
        const double a = 1.0 / kTail[i].df;
        const double b = 1.0 / kTail[i + 1].df;
        if (inv <= a && inv >= b) {
            const double share = (a - inv) / (a - b);
            return kTail[i].t + share * (kTail[i + 1].t - kTail[i].t);
        }
    }
    return 1.960;
}

double RoundingSlopeBound(const LineFit& fit, double step) {
    if (!(step > 0) || !(fit.sxx > 0)) {
        return 0;
    }
    // The worst case has each value off by half a step, with the sign of its distance from the
    // mean time. Times 0, 1, 2 and step 1 give 0.5 * 2 / 2 = 0.5.
    return step / 2 * fit.sumAbsDt / fit.sxx;
}

} // namespace kt::estimate
