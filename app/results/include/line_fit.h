// A least-squares straight line through (time, value) points, with what an
// honest interval around it needs: the standard errors of the fit, the
// Student's t factor for its degrees of freedom, and the largest error that
// rounding the readings to a step can put into the slope.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

namespace kt::estimate {

struct Point {
    double t = 0;     // seconds
    double value = 0; // mWh or percent
};

struct LineFit {
    std::size_t n = 0;
    double meanT = 0; // the line passes through (meanT, meanValue)
    double meanValue = 0;
    double slope = 0;    // value per second
    double seSlope = 0;  // standard error of the slope
    double seMean = 0;   // standard error of the line at meanT
    double sumAbsDt = 0; // sum of |t - meanT|
    double sxx = 0;      // sum of (t - meanT)^2

    double At(double t) const { return meanValue + slope * (t - meanT); }
};

// The fit, or nothing for fewer than three points or points that all share
// one time (the slope is undefined and a standard error needs n - 2 > 0).
std::optional<LineFit> FitLine(std::span<const Point> points);

// The two-sided 95 % quantile of Student's t for `df` degrees of freedom
// (df >= 1); 1.96 in the limit.
double StudentT95(std::size_t df);

// The largest change of the slope that rounding every reading by up to half
// of `step` can cause: each value is off by at most step / 2, and the slope
// weighs value i by (t_i - meanT) / sxx. 0 for exact readings.
double RoundingSlopeBound(const LineFit& fit, double step);

} // namespace kt::estimate
