// The discharge graph drawn into a picture, checked pixel by pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "bitmap24.h"
#include "graph_draw.h"

namespace kt::graph {
namespace {

const Rgb kBack = RgbOf(kBackgroundColour);
const Rgb kGrid = RgbOf(kGridColour);
const Rgb kYellow = RgbOf(kFirstBatteryColour);
const Rgb kRed = RgbOf(kSecondBatteryColour);
const Rgb kWhite = RgbOf(kLabelColour);

TBatterySample Sample(float minutes, std::int32_t charge) {
    return {minutes, charge, static_cast<std::uint32_t>(-12000)};
}

// True when the white pixels inside the text's cell at (x, y) are exactly the
// strokes of `text` there.
bool ShowsText(const Bitmap24& bmp, int x, int y, const std::string& text) {
    Bitmap24 ref(bmp.Width(), bmp.Height());
    ref.textColour = kWhite;
    ref.TextOut(x, y, text);
    for (int py = y; py < y + Bitmap24::TextHeight(); ++py) {
        for (int px = x; px < x + Bitmap24::TextWidth(text); ++px) {
            if ((ref.Pixel(px, py) == kWhite) != (bmp.Pixel(px, py) == kWhite)) {
                return false;
            }
        }
    }
    return true;
}

bool AnyWhiteIn(const Bitmap24& bmp, int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            if (bmp.Pixel(x, y) == kWhite) {
                return true;
            }
        }
    }
    return false;
}

std::string TimeLabel(const Bitmap24& bmp) {
    for (const std::string candidate : {"0min", "1min", "60min", "90min", "91min", "92min"}) {
        const int x = bmp.Width() - Bitmap24::TextWidth(candidate) - 5;
        if (ShowsText(bmp, x, 405, candidate) && !AnyWhiteIn(bmp, 400, 405, x, 418)) {
            return candidate;
        }
    }
    return AnyWhiteIn(bmp, 400, 405, bmp.Width(), 418) ? "?" : "";
}

TEST(GraphDraw, EmptyRecordShowsGridLabelsAndZeroMinutes) {
    Bitmap24 bmp(600, 420);
    Draw(bmp, {}, {}, 0);

    // Outline with the fresh canvas's black pen, then the blue fill.
    EXPECT_EQ(bmp.Pixel(0, 200), Rgb{});
    EXPECT_EQ(bmp.Pixel(599, 419), Rgb{});
    EXPECT_EQ(bmp.Pixel(300, 0), Rgb{});
    EXPECT_EQ(bmp.Pixel(300, 200), kBack);

    // Horizontal grid lines at y = 9, 29, ..., 409 from x = 10 to 589.
    for (int y = 0; y < 420; ++y) {
        const bool gridRow = y % 20 == 9 && y <= 409;
        EXPECT_EQ(bmp.Pixel(300, y) == kGrid, gridRow) << y;
    }
    EXPECT_EQ(bmp.Pixel(10, 29), kGrid);
    EXPECT_EQ(bmp.Pixel(589, 29), kGrid);
    EXPECT_EQ(bmp.Pixel(590, 29), kBack);

    // Thirty vertical lines at x = 9, 29, ..., 589, from y = 10 to 409.
    std::vector<int> columns;
    for (int x = 0; x < 600; ++x) {
        if (bmp.Pixel(x, 15) == kGrid) {
            columns.push_back(x);
        }
    }
    ASSERT_EQ(columns.size(), 30u);
    for (std::size_t b = 0; b < columns.size(); ++b) {
        EXPECT_EQ(columns[b], 20 * static_cast<int>(b) + 9);
    }
    EXPECT_EQ(bmp.Pixel(309, 10), kGrid);
    EXPECT_EQ(bmp.Pixel(309, 408), kGrid);
    EXPECT_EQ(bmp.Pixel(309, 410), kBack);

    for (int i = 0; i <= 20; ++i) {
        EXPECT_TRUE(ShowsText(bmp, 0, 20 * i, std::to_string(100 - 5 * i))) << i;
    }
    EXPECT_EQ(TimeLabel(bmp), "0min");
}

TEST(GraphDraw, SampleRowsAndTheRightEdgeOfThePlot) {
    struct Case {
        std::int32_t charge;
        int row;
    };
    for (const Case c : {Case{100, 10}, Case{0, 410}, Case{50, 210}, Case{33, 278}}) {
        SCOPED_TRACE(c.charge);
        Bitmap24 bmp(600, 420);
        const std::vector<TBatterySample> s1 = {Sample(20.0f, c.charge)};
        Draw(bmp, s1, {}, 20 * 60000);
        // A level line from x = 10 up to the plot's right edge at x = 590,
        // which is the end point and so stays unlit.
        for (int x = 10; x <= 550; ++x) {
            ASSERT_EQ(bmp.Pixel(x, c.row), kYellow) << x;
        }
        if (c.row < 400) { // clear of the time label
            EXPECT_EQ(bmp.Pixel(589, c.row), kYellow);
            EXPECT_NE(bmp.Pixel(590, c.row), kYellow);
        }
        EXPECT_NE(bmp.Pixel(9, c.row), kYellow);
        EXPECT_NE(bmp.Pixel(300, c.row - 1), kYellow);
        EXPECT_NE(bmp.Pixel(300, c.row + 1), kYellow);
    }
    EXPECT_EQ(ChargeRow(33, 420), 278); // 67 * 400 / 100 = 268, truncated
    EXPECT_EQ(ChargeRow(101, 420), 6);
    EXPECT_EQ(ChargeRow(-1, 420), 414);
}

TEST(GraphDraw, TimeLabelRoundsHalvesToEvenAndUsesWholeMinutesWithASecondBattery) {
    struct Case {
        std::uint32_t elapsed;
        bool second;
        const char* label;
    };
    const Case cases[] = {
        {90 * 60000 + 30000, false, "90min"}, // 90.5 rounds to the even 90
        {90 * 60000 + 30000, true, "90min"},  // whole minutes
        {91 * 60000 + 30000, false, "92min"}, // 91.5 rounds to the even 92
        {91 * 60000 + 30000, true, "91min"},  {60 * 60000 + 59999, true, "60min"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elapsed);
        Bitmap24 bmp(600, 420);
        const std::vector<TBatterySample> s = {Sample(1.0f, 90), Sample(2.0f, 80)};
        Draw(bmp, s,
             c.second ? std::span<const TBatterySample>(s) : std::span<const TBatterySample>(),
             c.elapsed);
        EXPECT_EQ(TimeLabel(bmp), c.label);
    }
}

TEST(GraphDraw, BothCurvesEndAtTheRightEdgeWhenGivenTheLastSampleTime) {
    std::vector<TBatterySample> s1;
    std::vector<TBatterySample> s2;
    for (int i = 0; i <= 60; ++i) {
        s1.push_back(Sample(static_cast<float>(i), 100 - i));
        s2.push_back(Sample(static_cast<float>(i), 60 - i / 2));
    }
    Bitmap24 bmp(600, 420);
    Draw(bmp, s1, s2, 60 * 60000);
    auto lastColumnOf = [&](Rgb colour) {
        int last = -1;
        for (int x = 0; x < 600; ++x) {
            for (int y = 10; y < 400; ++y) {
                if (bmp.Pixel(x, y) == colour) {
                    last = x;
                }
            }
        }
        return last;
    };
    EXPECT_EQ(lastColumnOf(kYellow), 589);
    EXPECT_EQ(lastColumnOf(kRed), 589);
    // Each curve starts at the left edge of the plot.
    EXPECT_EQ(bmp.Pixel(10, ChargeRow(100, 420)), kYellow);
    EXPECT_EQ(bmp.Pixel(10, ChargeRow(60, 420)), kRed);
    EXPECT_EQ(TimeLabel(bmp), "60min");
}

TEST(GraphDraw, TooShortElapsedTimeStopsTheDrawingEarly) {
    const std::vector<TBatterySample> s = {Sample(0.1f, 99), Sample(0.9f, 98)};

    // No time at all: the first curve is not drawn, nor the label.
    Bitmap24 none(600, 420);
    Draw(none, s, s, 0);
    Bitmap24 fresh(600, 420);
    DrawBackground(fresh);
    EXPECT_EQ(none.Pixels(), fresh.Pixels());

    // Under a minute with a second battery: the first curve is complete, the
    // second is not begun and the label is missing.
    Bitmap24 partial(600, 420);
    Draw(partial, s, s, 40000);
    EXPECT_EQ(partial.Pixel(10, ChargeRow(99, 420)), kYellow);
    bool anyRed = false;
    for (int y = 0; y < 420 && !anyRed; ++y) {
        for (int x = 0; x < 600; ++x) {
            anyRed = anyRed || partial.Pixel(x, y) == kRed;
        }
    }
    EXPECT_FALSE(anyRed);
    EXPECT_EQ(TimeLabel(partial), "");
}

TEST(GraphDraw, OutlineTakesThePenOfThePreviousDrawing) {
    const std::vector<TBatterySample> s = {Sample(1.0f, 90)};
    Bitmap24 bmp(600, 420);
    Draw(bmp, s, {}, 60000);
    EXPECT_EQ(bmp.Pixel(0, 0), Rgb{}); // black on the fresh picture
    Draw(bmp, s, {}, 60000);
    EXPECT_EQ(bmp.Pixel(0, 0), kYellow);
    Draw(bmp, s, s, 60000);
    Draw(bmp, {}, {}, 60000);
    EXPECT_EQ(bmp.Pixel(0, 0), kRed);
    Draw(bmp, {}, {}, 60000);
    EXPECT_EQ(bmp.Pixel(599, 419), kGrid);
}

TEST(GraphDraw, DamagedSamplesAndOddSizesDrawWithoutHarm) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<TBatterySample> s = {
        Sample(nan, INT32_MIN), Sample(inf, INT32_MAX), Sample(-inf, 100),
        Sample(3.0e38f, -5),    Sample(-1.0f, 1000000), Sample(1.0f, 50),
    };
    for (const auto& size :
         {std::pair{600, 420}, std::pair{21, 21}, std::pair{16384, 30}, std::pair{25, 4000}}) {
        SCOPED_TRACE(::testing::Message() << size.first << "x" << size.second);
        Bitmap24 bmp(size.first, size.second);
        Draw(bmp, s, s, 0xFFFFFFFFu);
        EXPECT_EQ(bmp.Width(), size.first);
    }
    // A not-a-number time keeps no low bits: the curve goes to x = 10.
    Bitmap24 bmp(600, 420);
    const std::vector<TBatterySample> one = {Sample(nan, 50)};
    Draw(bmp, one, {}, 60000);
    EXPECT_NE(bmp.Pixel(10, 210), kYellow);
    EXPECT_EQ(TimeLabel(bmp), "1min");
}

} // namespace
} // namespace kt::graph
