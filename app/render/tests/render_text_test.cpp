// The pure parts of the render window and the scene: the resolution setting,
// the overlay texts and the throughput test's arithmetic.
#include "language.h"
#include "locale_text.h"
#include "overlay_text.h"
#include "render_mode.h"
#include "throughput.h"

#include <gtest/gtest.h>

#include <string>

namespace kt::render {
namespace {

TEST(RenderMode, ReadsWidthHeightAndBits) {
    struct Case {
        const char* text;
        int width, height, bits;
    };
    const Case cases[] = {
        {"800x600x32", 800, 600, 32},
        {"800x600x16", 800, 600, 16},
        {"1920x1080x32", 1920, 1080, 32},
        // The bits come after the last separator.
        {"1024x768x8x24", 1024, 768, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto mode = ParseRenderMode(c.text);
        ASSERT_TRUE(mode);
        EXPECT_EQ(mode->Width, c.width);
        EXPECT_EQ(mode->Height, c.height);
        EXPECT_EQ(mode->Bits, c.bits);
    }
}

TEST(RenderMode, RefusesTextsWithoutASeparatorOrANumber) {
    for (const char* text : {"", "800", "800x600", "x600x32", "800xx32", "800x600x", "800 x600x32",
                             "800x600x32 ", "eightxsixx32", "0x600x32", "-800x600x32", "800x0x32",
                             "800x600x0", "99999999999x600x32", "800x600x33"}) {
        SCOPED_TRACE(text);
        std::string error;
        EXPECT_FALSE(ParseRenderMode(text, &error));
        EXPECT_NE(error.find(text), std::string::npos);
        EXPECT_NE(error.find("800x600x32"), std::string::npos);
    }
}

TEST(OverlayText, ElapsedAndTotalTimeLines) {
    const TLanguage lang = kt::lang::Defaults();
    // 1 h 2 min 5 s: no blank after the label, no leading zero on the hours.
    EXPECT_EQ(ElapsedLine(lang, 3725000), "Elapsed:1:02:05");
    EXPECT_EQ(ElapsedLine(lang, 0), "Elapsed:0:00:00");
    EXPECT_EQ(TotalTimeLine(lang, -1), "Total:Unknown");
    EXPECT_EQ(TotalTimeLine(lang, -7), "Total:Unknown");
    EXPECT_EQ(TotalTimeLine(lang, 3 * 3600000 + 59 * 60000 + 59999), "Total:3:59:59");
    // A Cyrillic label stays Windows-1251 bytes (the font then skips them).
    TLanguage ru = lang;
    ru.ElapsedTime = u"Прошло:";
    EXPECT_EQ(ElapsedLine(ru, 1000), "\xCF\xF0\xEE\xF8\xEB\xEE:0:00:01");
}

TEST(OverlayText, NumberFormats) {
    kt::locale::SetOverride(kt::locale::Formats{"%d.%m.%Y", "%H:%M:%S", ","});
    EXPECT_EQ(PercentText(55.0f), "55,0%");
    EXPECT_EQ(PercentText(99.96f), "100,0%");
    EXPECT_EQ(PercentText(0.25f), "0,2%"); // halves to even
    EXPECT_EQ(OptionalDecimalText(12.34), "12,3");
    kt::locale::SetOverride(std::nullopt);
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {{50.0, "50"}, {49.96, "50"}, {0.5, ".5"},
                          {0.04, ""},   {0.0, ""},     {7.25, "7.2"}};
    kt::locale::SetOverride(kt::locale::Formats{"", "", "."});
    for (const Case& c : cases) {
        EXPECT_EQ(OptionalDecimalText(c.value), c.text) << c.value;
    }
    EXPECT_EQ(OptionalIntegerText(0), "");
    EXPECT_EQ(OptionalIntegerText(3135500), "3135500");
    kt::locale::SetOverride(std::nullopt);
}

TEST(Throughput, WindowOf1200msWith60Frames) {
    TThroughputState s;
    // 60 frames in 944 ms, then a slow one that brings the window to 1200 ms.
    CountTestFrame(s, 0);
    for (int i = 0; i < 59; ++i) {
        CountTestFrame(s, 16);
    }
    EXPECT_EQ(s.TestFrameCount, 60);
    EXPECT_FLOAT_EQ(s.TestFPS, 0.0f);
    CountTestFrame(s, 256);
    EXPECT_FLOAT_EQ(s.TestFPS, 50.0f);
    EXPECT_EQ(s.TestPolyPerSec, 3135500);
    EXPECT_FLOAT_EQ(s.TestFPSSum, 50.0f);
    EXPECT_EQ(s.TestWindowMs, 0u);
    EXPECT_EQ(s.TestTotalMs, 1200u);
    // The frame that closed the window counts towards the next one.
    EXPECT_EQ(s.TestFrameCount, 1);
}

TEST(Throughput, ThirtyWindowsOf50FpsScore4950) {
    TThroughputState s;
    s.TestFrameCount = 50;
    for (int w = 0; w < 30; ++w) {
        // One frame that closes a window of 50 frames in 1000 ms, with the
        // window's other frames counted by hand.
        CountTestFrame(s, 1000);
        s.TestFrameCount = 50;
    }
    EXPECT_EQ(s.TestTotalMs, 30000u);
    EXPECT_FLOAT_EQ(s.TestFPSSum, 1500.0f);
    EXPECT_EQ(GpuMarks(s), 4950u);
}

TEST(Throughput, SlowFramesCloseAWindowEachAndRateBelowOne) {
    TThroughputState s;
    CountTestFrame(s, 0);
    CountTestFrame(s, 2500);
    EXPECT_FLOAT_EQ(s.TestFPS, 0.4f);
    EXPECT_EQ(s.TestPolyPerSec, 25084);
    CountTestFrame(s, 4000);
    EXPECT_FLOAT_EQ(s.TestFPS, 0.25f);
    EXPECT_EQ(s.TestFrameCount, 1);
    // 0.65 / 6500 * 99000 = 9.9
    EXPECT_EQ(GpuMarks(s), 10u);
}

TEST(Throughput, NoTimeGivesNoScore) {
    TThroughputState s;
    s.TestFPSSum = 10;
    EXPECT_EQ(GpuMarks(s), 0u);
}

} // namespace
} // namespace kt::render
