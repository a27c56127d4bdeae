#include "graph_draw.h"

#include <string>

#include "bitmap24.h"
#include "kt/rounding.h"

namespace kt::graph {

namespace {

// Coordinates reach the canvas as 32-bit integers: a value far outside the
// picture keeps only its low 32 bits, as a 64-bit result passed to a 32-bit
// coordinate does on the original canvas.
std::int32_t Coordinate(std::int64_t v) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}

// The column of a sample: its minutes scaled so that `full` minutes land on
// the right edge of the plot. The product is taken in extended precision and
// rounded halves to even; not-a-number (a damaged record) rounds to the
// integer indefinite, which keeps no low bits.
std::int64_t SampleColumn(float minutes, float full, int width) {
    const long double scaled = static_cast<long double>(width - 20) *
                               static_cast<long double>(minutes) / static_cast<long double>(full);
    return kt::RoundHalfEven(scaled) + 10;
}

} // namespace

std::int64_t ChargeRow(std::int32_t charge, int height) {
    return ((100 - std::int64_t{charge}) * (std::int64_t{height} - 20)) / 100 + 10;
}

void DrawBackground(Bitmap24& bmp) {
    const int w = bmp.Width();
    const int h = bmp.Height();

    // The outline takes whatever pen the canvas holds: black on a fresh
    // picture, the last curve's colour on a redrawn one.
    bmp.brush = RgbOf(kBackgroundColour);
    bmp.Rectangle(0, 0, w, h);

    bmp.pen = RgbOf(kGridColour);
    for (int i = 0; i <= 30; ++i) {
        bmp.Rectangle(10, 20 * i + 9, w - 10, 20 * i + 10);
    }
    for (int b = 0; b <= w / 10; ++b) {
        bmp.Rectangle(20 * b + 9, 10, 20 * b + 10, h - 10);
    }

    bmp.textColour = RgbOf(kLabelColour);
    for (int i = 0; i <= 20; ++i) {
        bmp.TextOut(0, 20 * i, std::to_string(100 - 5 * i));
    }
}

void Draw(Bitmap24& bmp, std::span<const TBatterySample> s1, std::span<const TBatterySample> s2,
          std::uint32_t elapsedMs) {
    DrawBackground(bmp);
    const int w = bmp.Width();
    const int h = bmp.Height();
    float full = 0.0f;

    if (!s1.empty()) {
        bmp.pen = RgbOf(kFirstBatteryColour);
        bmp.MoveTo(10, Coordinate(ChargeRow(s1[0].Charge, h)));
        for (const TBatterySample& s : s1) {
            full = static_cast<float>(static_cast<long double>(elapsedMs) / 60000.0L);
            if (full == 0.0f) {
                return; // no time scale: the picture stays without its label
            }
            bmp.LineTo(Coordinate(SampleColumn(s.Minutes, full, w)),
                       Coordinate(ChargeRow(s.Charge, h)));
        }
    }

    if (!s2.empty()) {
        bmp.pen = RgbOf(kSecondBatteryColour);
        bmp.MoveTo(10, Coordinate(ChargeRow(s2[0].Charge, h)));
        for (const TBatterySample& s : s2) {
            // The second curve is scaled to the whole minutes.
            const std::uint32_t wholeMinutes = (elapsedMs / 1000) / 60;
            full = static_cast<float>(wholeMinutes);
            if (full == 0.0f) {
                return;
            }
            bmp.LineTo(Coordinate(SampleColumn(s.Minutes, full, w)),
                       Coordinate(ChargeRow(s.Charge, h)));
        }
    }

    const std::string label = std::to_string(kt::RoundHalfEven(full)) + "min";
    bmp.TextOut(Coordinate(std::int64_t{w} - Bitmap24::TextWidth(label) - 5), 405, label);
}

} // namespace kt::graph
