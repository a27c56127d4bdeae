#include "estimate.h"

#include <algorithm>
#include <cmath>

#include "session_samples.h"

namespace kt::estimate {
namespace {

// The start left out: a minute, or a tenth of a shorter run.
constexpr double kStartSeconds = 60;
constexpr double kStartShare = 0.1;
constexpr std::size_t kMinSamples = 5;
// A relative-capacity battery reads whole percents: below this much used the
// line is a handful of steps.
constexpr double kMinRelativeUsedPercent = 3;
constexpr double kSteadyTolerance = 0.15;
// Half a session needs this many readings for a slope of its own.
constexpr std::size_t kMinHalfSamples = 3;
constexpr double kStreamStepMwh = 1;
constexpr double kJumpShareOfFull = 0.01;
constexpr double kJumpTimesFall = 3;

void AddPoint(std::vector<Point>& points, double t, double value) {
    // Saved records repeat their newest sample at the end (compaction keeps
    // the count); a reading is only new when its time is.
    if (!std::isfinite(t) || !std::isfinite(value) || (!points.empty() && t <= points.back().t)) {
        return;
    }
    points.push_back({t, value});
}

struct Battery {
    bool relative = false;
    double fullMwh = 0;
};

Battery BatteryOf(const TProgramState& state, int index) {
    // Copies: the state record is packed.
    const std::uint8_t relative =
        index == 0 ? state.Battery1.RelativeCapacity : state.Battery2.RelativeCapacity;
    const std::uint32_t full =
        index == 0 ? state.Battery1.FullChargedCapacity : state.Battery2.FullChargedCapacity;
    return {relative != 0, static_cast<double>(full)};
}

// A slope's steadiness: the halves' slopes against each other, and the whole
// line's against them (a jump leaves both halves alike but steepens the
// whole). Rounding alone can tilt a short half, so the difference counts
// only beyond what rounding could explain.
bool Steady(std::span<const Point> points, const LineFit& whole, double step) {
    const double mid = (points.front().t + points.back().t) / 2;
    const auto split = std::partition_point(points.begin(), points.end(),
                                            [mid](const Point& p) { return p.t < mid; });
    const std::span<const Point> first(points.begin(), split);
    const std::span<const Point> second(split, points.end());
    if (first.size() < kMinHalfSamples || second.size() < kMinHalfSamples) {
        return true;
    }
    const auto a = FitLine(first);
    const auto b = FitLine(second);
    if (!a || !b) {
        return true;
    }
    const double fall = std::fabs(whole.slope);
    const double ra = RoundingSlopeBound(*a, step);
    const double rb = RoundingSlopeBound(*b, step);
    const double halves = std::fabs(a->slope - b->slope) - (ra + rb);
    const double jump = std::fabs(whole.slope - (a->slope + b->slope) / 2) -
                        (RoundingSlopeBound(whole, step) + (ra + rb) / 2);
    return halves <= kSteadyTolerance * fall && jump <= kSteadyTolerance * fall;
}

// A reading that moved at once by more than a percent of the capacity (and
// more than the readings' coarseness allows) and by several times the line's
// fall over that interval: a gauge that recalibrated, not a discharge.
bool Jumped(std::span<const Point> points, const LineFit& fit, double step, double full) {
    const double least = std::max(kJumpShareOfFull * full, 2 * step);
    for (std::size_t i = 1; i < points.size(); ++i) {
        const double expected = fit.slope * (points[i].t - points[i - 1].t);
        const double off = std::fabs(points[i].value - points[i - 1].value - expected);
        if (off > least && off > kJumpTimesFall * std::fabs(expected)) {
            return true;
        }
    }
    return false;
}

} // namespace

BatteryEstimate EstimateSeries(const Series& series, double windowS) {
    BatteryEstimate e;
    e.battery = series.battery;
    e.relative = series.relative;
    e.source = series.source;
    e.rounded = series.wholePercent;

    // The points rise in time, so the window is their beginning and the
    // points after the start are its end: views, not copies, of a series
    // that a long run makes megabytes long.
    const std::span<const Point> all(series.points);
    const std::span<const Point> window(
        all.begin(), std::partition_point(all.begin(), all.end(),
                                          [windowS](const Point& p) { return p.t <= windowS; }));
    if (!window.empty()) {
        const double used = window.front().value - window.back().value;
        if (series.full > 0) {
            e.usedPercent = used / series.full * 100;
        }
        if (!series.relative) {
            e.usedMwh = used;
        }
    }
    const double start = std::min(kStartSeconds, kStartShare * windowS);
    const std::span<const Point> points(
        std::partition_point(window.begin(), window.end(),
                             [start](const Point& p) { return p.t < start; }),
        window.end());
    e.samplesUsed = points.size();
    if (series.wholePercent) {
        e.warnings.emplace_back(kRoundedReadings);
    }

    if (points.size() < kMinSamples) {
        e.refused =
            "fewer than five samples after the start (" + std::to_string(points.size()) + ")";
        return e;
    }
    if (series.relative && e.usedPercent.value_or(0) < kMinRelativeUsedPercent) {
        e.refused = "the battery reports only percentages and used less than 3 %";
        return e;
    }
    const auto fit = FitLine(points);
    if (!fit || !(fit->slope < 0)) {
        e.refused = "the charge did not fall";
        return e;
    }
    const double t = StudentT95(fit->n - 2);
    const double fall = -fit->slope; // per second
    const double fallMargin = t * fit->seSlope + RoundingSlopeBound(*fit, series.step);
    if (!(fall - fallMargin > 0)) {
        e.refused = "the fall of the charge is within its own uncertainty";
        return e;
    }
    const double level = fit->meanValue;
    const double levelMargin = t * fit->seMean + series.step / 2;
    const double fastest = fall + fallMargin;
    const double slowest = fall - fallMargin;

    if (series.relative) {
        e.fallPercentPerHour = fall * 3600;
    } else {
        e.powerMw = fall * 3600;
        e.powerMwCi = Interval{slowest * 3600, fastest * 3600};
        if (series.full > 0) {
            e.fallPercentPerHour = fall * 3600 / series.full * 100;
        }
    }
    e.runtimeFromBeginS = fit->meanT + level / fall;
    e.runtimeFromBeginSCi = Interval{fit->meanT + std::max(0.0, level - levelMargin) / fastest,
                                     fit->meanT + (level + levelMargin) / slowest};
    if (series.full > 0) {
        e.runtimeFromFullS = series.full / fall;
        e.runtimeFromFullSCi = Interval{series.full / fastest, series.full / slowest};
    }
    if (Jumped(points, *fit, series.step, series.full)) {
        e.warnings.insert(e.warnings.begin(), std::string(kJumped));
    }
    if (!Steady(points, *fit, series.step)) {
        e.warnings.insert(e.warnings.begin(), std::string(kNotSteady));
    }
    return e;
}

std::vector<Series> RecordSeries(const kt::LoadedRecord& rec) {
    const auto stream = LoadStreamSamples(rec.File.parent_path());
    const std::vector<TBatterySample>* recorded[2] = {&rec.Graph.Samples1, &rec.Graph.Samples2};
    const std::size_t counts[2] = {rec.Graph.Count1, rec.Graph.Count2};
    std::vector<Series> out;
    for (int i = 0; i < 2; ++i) {
        const Battery battery = BatteryOf(rec.State, i);
        const bool inPercent = battery.relative || !(battery.fullMwh > 0);
        Series s;
        s.battery = i + 1;
        s.relative = inPercent;
        s.full = inPercent ? 100 : battery.fullMwh;
        const double perPercent = s.full / 100;

        if (stream && !(*stream)[i].empty()) {
            s.source = Source::Stream;
            const bool exact =
                !inPercent && std::all_of((*stream)[i].begin(), (*stream)[i].end(),
                                          [](const StreamSample& x) { return x.remainingMwh; });
            // The stream may hold whole mWh: a step that small widens
            // nothing but keeps an exact-looking line from a zero interval.
            s.step = exact ? kStreamStepMwh : perPercent;
            s.wholePercent = !exact;
            for (const StreamSample& x : (*stream)[i]) {
                if (exact) {
                    AddPoint(s.points, x.t, *x.remainingMwh);
                } else if (x.percent) {
                    AddPoint(s.points, x.t, *x.percent * perPercent);
                }
            }
        } else {
            s.source = Source::Record;
            s.step = perPercent;
            s.wholePercent = true;
            const std::size_t n = std::min(counts[i], recorded[i]->size());
            s.points.reserve(n);
            for (std::size_t k = 0; k < n; ++k) {
                const TBatterySample& x = (*recorded[i])[k];
                // 255 is the library's "unknown".
                if (x.Charge >= 0 && x.Charge < 255) {
                    AddPoint(s.points, static_cast<double>(x.Minutes) * 60,
                             static_cast<double>(x.Charge) * perPercent);
                }
            }
        }
        if (!s.points.empty()) {
            out.push_back(std::move(s));
        }
    }
    return out;
}

namespace {

Estimate FromSeries(const std::vector<Series>& series, std::optional<std::uint32_t> firstSeconds) {
    Estimate e;
    double last = 0;
    for (const Series& s : series) {
        last = std::max(last, s.points.back().t);
    }
    e.windowS = firstSeconds ? std::min<double>(*firstSeconds, last) : last;
    for (const Series& s : series) {
        e.batteries.push_back(EstimateSeries(s, e.windowS));
    }
    return e;
}

} // namespace

Estimate EstimateFromRecord(const kt::LoadedRecord& rec,
                            std::optional<std::uint32_t> firstSeconds) {
    return FromSeries(RecordSeries(rec), firstSeconds);
}

Estimate ResultsEstimate(const kt::LoadedRecord& rec, const std::optional<SessionLength>& length) {
    const auto roughIfShort = [](Estimate& e) {
        if (e.windowS < kRoughBelowMinutes * 60.0) {
            for (BatteryEstimate& b : e.batteries) {
                b.warnings.emplace_back(kRoughRun);
            }
        }
    };
    const std::vector<Series> series = RecordSeries(rec);
    Estimate e = FromSeries(series, std::nullopt);
    e.quick = length && length->quick;
    if (e.quick) {
        roughIfShort(e);
        return e;
    }
    e.predictionMinutes = length ? length->minutes : kDefaultQuickMinutes;
    const std::uint32_t seconds = e.predictionMinutes * 60;
    if (e.windowS > seconds) {
        Estimate first = FromSeries(series, seconds);
        first.quick = true;
        roughIfShort(first);
        e.firstMinutesPrediction = std::make_shared<const Estimate>(std::move(first));
    }
    return e;
}

} // namespace kt::estimate
