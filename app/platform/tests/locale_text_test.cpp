/*
 * Checks how dates, times and decimal numbers are turned into text by locale formats. Most tests
 * fix the formats with SetOverride, so the expected strings do not depend on the machine; the last
 * one reads the environment and therefore only asks for non-empty results.
 */
#include "locale_text.h"

#include <gtest/gtest.h>

namespace {

namespace loc = kt::locale;

// std::tm counts years from 1900 and months from 0, so March 2026 is stored as 126 and 2. The
// weekday and day of the year stay 0.
std::tm At(int year, int mon, int day, int h, int m, int s) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = mon - 1;
    t.tm_mday = day;
    t.tm_hour = h;
    t.tm_min = m;
    t.tm_sec = s;
    return t;
}

class LocaleTextTest : public ::testing::Test {
protected:
    // The override outlives a test, so it is cleared here; otherwise the environment test could
    // see a previous test's formats.
    void TearDown() override { loc::SetOverride(std::nullopt); }
};

TEST_F(LocaleTextTest, DateAndTimeFollowTheLocaleFormats) {
    loc::SetOverride(loc::Formats{"%d.%m.%Y", "%H:%M:%S", ","});
    EXPECT_EQ(loc::ShortDate(At(2026, 3, 7, 9, 5, 4)), "07.03.2026");
    EXPECT_EQ(loc::LongTime(At(2026, 3, 7, 9, 5, 4)), "09:05:04");
    EXPECT_EQ(loc::DateTime(At(2026, 3, 7, 9, 5, 4)), "07.03.2026 09:05:04");
}

TEST_F(LocaleTextTest, DateTimeLeavesOutTheTimeOnlyAtExactMidnight) {
    loc::SetOverride(loc::Formats{"%m/%d/%y", "%H:%M:%S", "."});
    EXPECT_EQ(loc::DateTime(At(2026, 12, 31, 0, 0, 0)), "12/31/26");
    // One second past midnight is enough to bring the time back.
    EXPECT_EQ(loc::DateTime(At(2026, 12, 31, 0, 0, 1)), "12/31/26 00:00:01");
    EXPECT_EQ(loc::DateTime(At(2026, 12, 31, 12, 0, 0)), "12/31/26 12:00:00");
}

TEST_F(LocaleTextTest, DecimalSeparatorReplacesThePointOfMachineNumbers) {
    loc::SetOverride(loc::Formats{"%x", "%X", ","});
    EXPECT_EQ(loc::DecimalSeparator(), ",");
    EXPECT_EQ(loc::LocalizeDecimal("   12.50"), "   12,50");
    EXPECT_EQ(loc::LocalizeDecimal("-3"), "-3");
}

TEST_F(LocaleTextTest, TheEnvironmentAlwaysGivesUsableFormats) {
    const loc::Formats f = loc::Current();
    EXPECT_FALSE(f.shortDate.empty());
    EXPECT_FALSE(f.longTime.empty());
    EXPECT_FALSE(f.decimal.empty());
    EXPECT_FALSE(loc::LongTime(At(2026, 1, 2, 3, 4, 5)).empty());
}

} // namespace
