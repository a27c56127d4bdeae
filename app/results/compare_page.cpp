/*
 * Renders a finished Comparison as one HTML page with inline styles and SVG: the charge curves,
 * the table of runs, the battery health and the list of files. ComparePage calls the parts in page
 * order, and each appends its markup to the same string. Both charts set up a Plot, which turns
 * values into pixels, and let Axes draw the frame and grid before their own lines. A run is known
 * throughout by its index in `c.runs`, which selects its colour, its ratio and its differences;
 * the number shown to the reader is one higher.
 */
#include "compare_page.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>

#include "report.h"

namespace kt::results {
namespace {

// Colours that stay apart on white and for the common colour blindnesses.
constexpr std::string_view kColors[] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#ff7f0e",
                                        "#8c564b", "#e377c2", "#17becf", "#7f7f7f", "#bcbd22"};

// Text that comes from the runs passes through here on its way into the page. Strings that already
// hold markup must not, or their tags would show as text.
std::string Esc(std::string_view text) {
    return kt::report::EscapeHtml(text);
}

// Fixed decimals, for what the page shows.
std::string Fixed(double v, int decimals) {
    char text[64];
    (void)std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

// The shortest text that reads back as the same value, for data attributes
// that scripts compare with the JSON.
std::string Exact(double v) {
    // The shortest form of a double takes at most 24 characters, so the buffer is large enough and
    // the error code needs no check. No terminator is written; `r.ptr` marks the end.
    char text[32];
    const auto r = std::to_chars(text, text + sizeof text, v);
    return {text, r.ptr};
}

// A step of 1, 2 or 5 times a power of ten that splits `range` into about
// `parts` intervals.
double NiceStep(double range, int parts) {
    // Written as a negation so that NaN is caught along with zero and negative ranges; the
    // logarithm below needs a positive number. The result is above zero, which the loops in Axes
    // rely on.
    if (!(range > 0)) {
        return 1;
    }
    const double raw = range / parts;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    // The first candidate not below the raw step wins, so there are never more than about `parts`
    // intervals. A range of 3.2 in 8 parts gives raw 0.4 and power 0.1; 0.1 and 0.2 are too small,
    // so the step is 0.5.
    for (const double m : {1.0, 2.0, 5.0}) {
        if (m * power >= raw) {
            return m * power;
        }
    }
    // Reached when the raw step lies above 5 times the power: a range of 7 in 8 parts gives 0.875,
    // and the step becomes 1.
    return 10 * power;
}

// Maps the value window x0 .. x1, y0 .. y1 onto a rectangle in SVG pixels. The defaults suit a
// percentage on the vertical axis. Neither span may be zero, since X and Y divide by them; values
// outside the window land outside the rectangle.
struct Plot {
    double left = 64, top = 16, width = 730, height = 340;
    double x0 = 0, x1 = 1, y0 = 0, y1 = 100;

    double X(double v) const { return left + (v - x0) / (x1 - x0) * width; }
    // SVG counts y downwards, so the value is measured up from the bottom edge: with the defaults
    // 0 lies at 356, 50 at 186 and 100 at 16.
    double Y(double v) const { return top + height - (v - y0) / (y1 - y0) * height; }
};

// Draws the frame, the grid lines with their labels, and the axis titles. Both steps must be above
// zero, or the loops would not end. Labels and titles are escaped here, while `ySuffix` goes in as
// it is.
void Axes(std::string& out, const Plot& p, double xStep, double yStep,
          const std::function<std::string(double)>& xLabel, std::string_view xTitle,
          std::string_view yTitle, std::string_view ySuffix) {
    out += "<rect x=\"" + Fixed(p.left, 1) + "\" y=\"" + Fixed(p.top, 1) + "\" width=\"" +
           Fixed(p.width, 1) + "\" height=\"" + Fixed(p.height, 1) +
           "\" fill=\"#ffffff\" stroke=\"#444444\"/>\n";
    // Adding the step again and again gathers rounding errors; the small allowance keeps the last
    // grid line from being lost when the sum ends just above the limit.
    for (double y = p.y0; y <= p.y1 + 1e-9; y += yStep) {
        const std::string sy = Fixed(p.Y(y), 1);
        out += "<line class=\"grid\" x1=\"" + Fixed(p.left, 1) + "\" x2=\"" +
               Fixed(p.left + p.width, 1) + "\" y1=\"" + sy + "\" y2=\"" + sy + "\"/>";
        out += "<text x=\"" + Fixed(p.left - 6, 1) + "\" y=\"" + Fixed(p.Y(y) + 4, 1) +
               "\" text-anchor=\"end\">" + Fixed(y, 0) + std::string(ySuffix) + "</text>\n";
    }
    for (double x = p.x0; x <= p.x1 + 1e-9; x += xStep) {
        const std::string sx = Fixed(p.X(x), 1);
        out += "<line class=\"grid\" x1=\"" + sx + "\" x2=\"" + sx + "\" y1=\"" + Fixed(p.top, 1) +
               "\" y2=\"" + Fixed(p.top + p.height, 1) + "\"/>";
        out += "<text x=\"" + sx + "\" y=\"" + Fixed(p.top + p.height + 16, 1) +
               "\" text-anchor=\"middle\">" + Esc(xLabel(x)) + "</text>\n";
    }
    out += "<text x=\"" + Fixed(p.left + p.width / 2, 1) + "\" y=\"" +
           Fixed(p.top + p.height + 34, 1) + "\" text-anchor=\"middle\">" + Esc(xTitle) +
           "</text>\n";
    // The origin is moved to the middle of the left side first and the text turned about it
    // afterwards, so that the title reads upwards beside the axis.
    out += "<text transform=\"translate(14 " + Fixed(p.top + p.height / 2, 1) +
           ") rotate(-90)\" text-anchor=\"middle\">" + Esc(yTitle) + "</text>\n";
}

// The legend text of a run, as plain text: the caller has to escape it. The mode's id stands in
// when it has no text.
std::string RunName(const Comparison& c, std::size_t i) {
    const RunResult& run = c.runs[i];
    std::string name = "#" + std::to_string(i + 1) + " ";
    name += run.beginUtc ? DateTimeText(*run.beginUtc) : std::string("date unknown");
    name += " · " + (run.modeText.empty() ? run.modeId : run.modeText);
    if (i == c.baseline) {
        name += " (baseline)";
    }
    // `comparable` has three states, and an empty optional also differs from true. Inside, a
    // stored value can therefore only be false, and an empty one means that the conditions were
    // not recorded.
    if (run.comparable != true) {
        name += run.comparable ? " (not comparable)" : " (conditions not recorded)";
    }
    return name;
}

// One polyline for each battery of each run, all on a common time axis, with a legend row for each
// run beneath. The longest curve sets the axis, so it has to be found before anything is drawn.
void CurveChart(std::string& out, const Comparison& c) {
    double maxHours = 0;
    for (const RunResult& run : c.runs) {
        for (const RunBattery& b : run.batteries) {
            for (const CurvePoint& pt : b.curve) {
                maxHours = std::max(maxHours, pt.hours);
            }
        }
    }
    Plot p;
    // Without any curve points the axis spans one hour, so that the scale still has a width.
    const double xStep = NiceStep(maxHours > 0 ? maxHours : 1, 8);
    // The axis ends on a whole step: 3.2 hours with a step of 0.5 are 6.4 steps, rounded up to 7,
    // so it ends at 3.5. The small subtraction keeps an exact multiple from gaining an extra step
    // through rounding error.
    p.x1 = std::max(xStep, std::ceil((maxHours > 0 ? maxHours : 1) / xStep - 1e-9) * xStep);
    const double legendTop = p.top + p.height + 52;
    // Each legend row takes 20 pixels, the same figure as in the legend loop below; the two must
    // change together or rows are cut off. Three runs give 408 + 60 + 8 = 476.
    const double svgHeight = legendTop + 20.0 * static_cast<double>(c.runs.size()) + 8;
    out += "<svg id=\"curves\" xmlns=\"http://www.w3.org/2000/svg\" width=\"840\" height=\"" +
           Fixed(svgHeight, 0) + "\" viewBox=\"0 0 840 " + Fixed(svgHeight, 0) +
           "\" role=\"img\" aria-label=\"Charge in percent over hours\">\n";
    // The labels get as many decimals as the step calls for: none from 1 hour up, one from 0.1,
    // and two below that.
    Axes(out, p, xStep, 10,
         [&](double h) { return xStep < 1 ? Fixed(h, xStep < 0.1 ? 2 : 1) : Fixed(h, 0); },
         "hours", "charge", " %");
    for (std::size_t i = 0; i < c.runs.size(); ++i) {
        const RunResult& run = c.runs[i];
        // A run whose comparability is unknown is dashed as well; only a definite true gives a
        // solid line.
        const std::string dash = run.comparable == true ? "" : " stroke-dasharray=\"8 5\"";
        for (const RunBattery& b : run.batteries) {
            std::string points;
            for (const CurvePoint& pt : b.curve) {
                // A reading outside 0 .. 100 is drawn on the edge of the frame instead of beyond
                // it.
                points += (points.empty() ? "" : " ") + Fixed(p.X(pt.hours), 1) + "," +
                          Fixed(p.Y(std::clamp(pt.percent, 0.0, 100.0)), 1);
            }
            // The batteries of a run share its colour and differ by line width. `data-run` holds
            // the index from zero, not the number shown in the legend.
            out += "<polyline class=\"curve\" data-run=\"" + std::to_string(i) +
                   "\" data-battery=\"" + std::to_string(b.battery) + "\" fill=\"none\" stroke=\"" +
                   std::string(RunColor(i)) + "\" stroke-width=\"" +
                   (b.battery == 1 ? "3" : "2") + "\"" + dash + " points=\"" + points + "\"/>\n";
        }
    }
    for (std::size_t i = 0; i < c.runs.size(); ++i) {
        const double y = legendTop + 20.0 * static_cast<double>(i);
        const std::string dash = c.runs[i].comparable == true ? "" : " stroke-dasharray=\"8 5\"";
        out += "<g class=\"legend\" data-run=\"" + std::to_string(i) + "\"><line x1=\"" +
               Fixed(p.left, 1) + "\" x2=\"" + Fixed(p.left + 36, 1) + "\" y1=\"" + Fixed(y, 1) +
               "\" y2=\"" + Fixed(y, 1) + "\" stroke=\"" + std::string(RunColor(i)) +
               "\" stroke-width=\"3\"" + dash + "/><text x=\"" + Fixed(p.left + 44, 1) +
               "\" y=\"" + Fixed(y + 4, 1) + "\">" + Esc(RunName(c, i)) + "</text></g>\n";
    }
    out += "</svg>\n";
}

// The result is markup in both cases and must not be escaped again. Callers pass an empty optional
// to get just the "not known" mark.
std::string OrDash(const std::optional<std::string>& v) {
    return v ? Esc(*v) : std::string("<span class=\"unknown\">not known</span>");
}

// One row for each run, with the fixed columns first and the recorded conditions after them. The
// head and the rows are written separately, so a new column has to be added to both at the same
// place.
void RunTable(std::string& out, const Comparison& c) {
    out += "<table id=\"runs\">\n<thead><tr><th>Run</th><th>Date</th><th>Mode</th>"
           "<th>Running time</th><th>Energy used</th><th>Average power</th>"
           "<th>Ratio to baseline</th><th>Comparable</th>";
    for (std::string_view name : kConditionNames) {
        out += "<th>" + Esc(name) + "</th>";
    }
    out += "</tr></thead>\n<tbody>\n";
    for (std::size_t i = 0; i < c.runs.size(); ++i) {
        const RunResult& run = c.runs[i];
        // A baseline can itself be not comparable; it then carries both class names, separated by
        // a space.
        std::string cls = i == c.baseline ? "baseline" : "";
        if (run.comparable != true) {
            cls += cls.empty() ? "not-comparable" : " not-comparable";
        }
        const std::optional<double> ratio = c.ratio[i];
        // The attributes hold values for scripts: the ratio in full precision where the cell shows
        // two decimals, and the word null for what is unknown.
        out += "<tr data-run=\"" + std::to_string(i) + "\" data-ratio=\"" +
               (ratio ? Exact(*ratio) : std::string("null")) + "\" data-comparable=\"" +
               (run.comparable ? (*run.comparable ? "true" : "false") : "null") + "\"" +
               (cls.empty() ? "" : " class=\"" + cls + "\"") + ">";
        out += "<td><span class=\"swatch\" style=\"background:" + std::string(RunColor(i)) +
               "\"></span>#" + std::to_string(i + 1) + "</td>";
        out += "<td>" + (run.beginUtc ? Esc(DateTimeText(*run.beginUtc)) : OrDash(std::nullopt)) +
               "</td>";
        out += "<td>" + Esc(run.modeText.empty() ? run.modeId : run.modeText) + "</td>";
        out += "<td>" + Esc(DurationText(run.durationS)) + "</td>";
        const std::optional<double> energy = run.EnergyUsedMWh();
        const std::optional<double> power = run.AveragePowerMW();
        // Stored in mWh and shown in Wh, so 45,600 appears as "45.60 Wh"; the power below goes
        // from mW to W in the same way.
        out += "<td>" + (energy ? Fixed(*energy / 1000.0, 2) + " Wh" : OrDash(std::nullopt)) +
               "</td>";
        out += "<td>" + (power ? Fixed(*power / 1000.0, 2) + " W" : OrDash(std::nullopt)) +
               "</td>";
        // The baseline's cell shows the word in place of a number, even when a ratio is present
        // for it.
        out += "<td>" + (i == c.baseline ? std::string("baseline")
                         : ratio         ? Fixed(*ratio, 2) + " ×"
                                         : OrDash(std::nullopt)) +
               "</td>";
        std::string verdict;
        if (run.comparable == true) {
            // The reasons are listed only for a definite no. An empty optional compares unequal to
            // false and so falls through to "not recorded".
            verdict = "yes";
        } else if (run.comparable == false) {
            verdict = "<strong>no</strong>";
            for (const std::string& reason : run.reasons) {
                verdict += "<br>" + Esc(reason);
            }
        } else {
            verdict = "<strong>not recorded</strong>";
        }
        out += "<td class=\"verdict\">" + verdict + "</td>";
        for (std::size_t k = 0; k < kConditionCount; ++k) {
            // The differences are indexed by run and then by condition, in the order of
            // `run.conditions`; the column heads must follow that order too.
            const bool differs = c.differs[i][k];
            out += std::string(differs ? "<td class=\"differs\">" : "<td>") +
                   OrDash(run.conditions[k]) + "</td>";
        }
        out += "</tr>\n";
    }
    out += "</tbody>\n</table>\n";
}

// Draws the full capacity of each battery as a share of its design over the date, then repeats the
// points as a table with the run each one came from.
void HealthChart(std::string& out, const Comparison& c) {
    out += "<h2>Battery health across runs</h2>\n";
    if (c.health.empty()) {
        out += "<p class=\"note\">No battery with a serial number appears in more than one of "
               "these runs.</p>\n";
        return;
    }
    // Relies on the first series having at least one point; the test above only rules out an empty
    // list of series.
    std::int64_t first = c.health.front().points.front().beginUtc;
    std::int64_t last = first;
    // Both limits start at 100, so the design capacity is on the scale even when all points lie
    // below or above it.
    double lo = 100;
    double hi = 100;
    for (const HealthSeries& s : c.health) {
        for (const HealthPoint& pt : s.points) {
            first = std::min(first, pt.beginUtc);
            last = std::max(last, pt.beginUtc);
            lo = std::min(lo, pt.percentOfDesign);
            hi = std::max(hi, pt.percentOfDesign);
        }
    }
    Plot p;
    p.height = 260;
    // At least one day, so that runs which began at the same moment do not leave the axis without
    // a width.
    const double days = std::max(1.0, static_cast<double>(last - first) / 86400.0);
    const double xStep = NiceStep(days, 6);
    p.x1 = std::ceil(days / xStep - 1e-9) * xStep;
    // The added 10 stands for the margin of 5 on either side used below. With points from 80 to
    // 100 the range is 30, the step 5, and the axis runs from 75 to 105.
    const double yStep = NiceStep(hi - lo + 10, 6);
    p.y0 = std::floor((lo - 5) / yStep) * yStep;
    p.y1 = std::ceil((hi + 5) / yStep) * yStep;
    const double legendTop = p.top + p.height + 52;
    const double svgHeight = legendTop + 20.0 * static_cast<double>(c.health.size()) + 8;
    out += "<svg id=\"health\" xmlns=\"http://www.w3.org/2000/svg\" width=\"840\" height=\"" +
           Fixed(svgHeight, 0) + "\" viewBox=\"0 0 840 " + Fixed(svgHeight, 0) +
           "\" role=\"img\" aria-label=\"Full capacity as a share of design over date\">\n";
    // Positions on this axis are days since the first run; the label turns them back into seconds
    // and adds them to that run's begin.
    Axes(out, p, xStep, yStep,
         [&](double d) { return DateText(first + static_cast<std::int64_t>(d * 86400.0)); },
         "date (numbers at the points: charge cycles)", "full capacity / design", " %");
    for (std::size_t i = 0; i < c.health.size(); ++i) {
        const HealthSeries& s = c.health[i];
        // Starting five places into the list gives the first batteries other colours than the
        // first runs have in the chart above.
        const std::string color(kColors[(i + 5) % std::size(kColors)]);
        std::string points;
        // The circles and cycle numbers are collected apart and written after the line, because
        // SVG paints later elements on top.
        std::string marks;
        // The line joins the points in the order they are stored; nothing is sorted here.
        for (const HealthPoint& pt : s.points) {
            const double x = p.X(static_cast<double>(pt.beginUtc - first) / 86400.0);
            const double y = p.Y(pt.percentOfDesign);
            points += (points.empty() ? "" : " ") + Fixed(x, 1) + "," + Fixed(y, 1);
            marks += "<circle cx=\"" + Fixed(x, 1) + "\" cy=\"" + Fixed(y, 1) +
                     "\" r=\"4\" fill=\"" + color + "\"/>";
            // The number is set slightly right of and above the point, and is left out when the
            // cycle count is not known.
            if (pt.cycles) {
                marks += "<text x=\"" + Fixed(x + 6, 1) + "\" y=\"" + Fixed(y - 6, 1) + "\">" +
                         std::to_string(*pt.cycles) + "</text>";
            }
        }
        out += "<g class=\"health\" data-battery=\"" + Esc(s.key) + "\"><polyline fill=\"none\" "
               "stroke=\"" + color + "\" stroke-width=\"2\" points=\"" + points + "\"/>" + marks +
               "</g>\n";
        const double y = legendTop + 20.0 * static_cast<double>(i);
        out += "<g class=\"legend\"><line x1=\"" + Fixed(p.left, 1) + "\" x2=\"" +
               Fixed(p.left + 36, 1) + "\" y1=\"" + Fixed(y, 1) + "\" y2=\"" + Fixed(y, 1) +
               "\" stroke=\"" + color + "\" stroke-width=\"3\"/><text x=\"" +
               Fixed(p.left + 44, 1) + "\" y=\"" + Fixed(y + 4, 1) + "\">" + Esc(s.label) +
               "</text></g>\n";
    }
    out += "</svg>\n<table id=\"health-points\">\n<thead><tr><th>Battery</th><th>Date</th>"
           "<th>Run</th><th>Full capacity</th><th>Share of design</th><th>Cycles</th></tr>"
           "</thead>\n<tbody>\n";
    for (const HealthSeries& s : c.health) {
        for (const HealthPoint& pt : s.points) {
            out += "<tr><td>" + Esc(s.label) + "</td><td>" + Esc(DateText(pt.beginUtc)) +
                   "</td><td>#" + std::to_string(pt.run + 1) + "</td><td>" +
                   Fixed(pt.fullMWh / 1000.0, 1) + " Wh</td><td>" + Fixed(pt.percentOfDesign, 1) +
                   " %</td><td>" + (pt.cycles ? std::to_string(*pt.cycles) : OrDash(std::nullopt)) +
                   "</td></tr>\n";
        }
    }
    out += "</tbody>\n</table>\n";
}

} // namespace

// The colours repeat after the tenth run: index 10 gets the colour of index 0. The curves, the
// legend and the table all ask here, so a run looks the same in each.
std::string_view RunColor(std::size_t i) {
    return kColors[i % std::size(kColors)];
}

std::string ComparePage(const Comparison& c) {
    std::string out;
    // Only saves repeated growth of the string; a longer page still fits.
    out.reserve(16384);
    out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<title>KTPro: comparison of " +
           std::to_string(c.runs.size()) +
           " runs</title>\n<style>\n"
           "body{font-family:Verdana,Arial,Helvetica,sans-serif;font-size:13px;color:#111;"
           "background:#f4f6fb;margin:16px}\n"
           "h1{font-size:20px;color:#0033cc}h2{font-size:16px;color:#0033cc;margin-top:24px}\n"
           "svg{background:#fff;border:1px solid #ccd}svg text{font-size:12px;fill:#222}\n"
           ".grid{stroke:#e2e4ea;stroke-width:1}\n"
           "table{border-collapse:collapse;margin-top:12px;background:#fff}\n"
           "th,td{border:1px solid #ccd;padding:4px 8px;text-align:left;vertical-align:top}\n"
           "th{background:#0033cc;color:#fff}\n"
           "tr.baseline td{font-weight:bold}\n"
           "tr.not-comparable td{background:repeating-linear-gradient(135deg,#fff,#fff 6px,"
           "#f6e7e7 6px,#f6e7e7 12px)}\n"
           "td.differs{background:#ffe066 !important;font-weight:bold}\n"
           ".swatch{display:inline-block;width:12px;height:12px;margin-right:6px;"
           "vertical-align:middle}\n"
           ".unknown{color:#888}.note{color:#555}\n"
           "</style>\n</head>\n<body>\n";
    out += "<h1>Comparison of " + std::to_string(c.runs.size()) + " runs</h1>\n";
    out += "<p class=\"note\">Charge over time of every run; the baseline is #" +
           std::to_string(c.baseline + 1) +
           ". Dashed curves and striped rows are runs that are not comparable. Highlighted "
           "conditions differ from the baseline's.</p>\n";
    CurveChart(out, c);
    RunTable(out, c);
    HealthChart(out, c);
    out += "<p class=\"note\">Files:</p>\n<ol>\n";
    // Written in the order of the runs, so that the numbers of the ordered list agree with the run
    // numbers used above.
    for (const RunResult& run : c.runs) {
        out += "<li>" + Esc(run.file.string()) + "</li>\n";
    }
    out += "</ol>\n</body>\n</html>\n";
    return out;
}

} // namespace kt::results
