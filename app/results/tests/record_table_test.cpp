/*
 * Compares the semicolon-separated table of TKTgraph with text written out in full, line ends
 * included. Samples go in through AddSample1 and AddSample2, one call per battery, and TableText
 * renders them with the decimal separator it is given. SaveTable takes the separator from the
 * locale instead, so the last case sets a locale override before saving.
 */
#include "kt/testing/scratch_dir.h"
#include "ktgraph.h"
#include "locale_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

TEST(Table, BothBatteriesWithSignedRates) {
    TKTgraph g;
    // The first argument is in milliseconds: 90000 / 60000 gives the 1.50 minutes of the first
    // row.
    g.AddSample1(90000, 99, 15000);
    // The rate is passed as unsigned, so -12000 wraps to 4294955296; the table has to turn it back
    // into a signed number.
    g.AddSample1(740740200, 3, static_cast<std::uint32_t>(-12000)); // 12345.67 minutes
    g.AddSample2(0, 100, 0);
    EXPECT_EQ(g.TableText("."), "Kestrolt '05 Pro version 2.70\r\n"
                                "First Battery\r\n"
                                "Minute;Charge;Rate\r\n"
                                "    1.50;99;15000\r\n"
                                "12345.67;3;-12000\r\n"
                                "\r\n"
                                "Second Battery\r\n"
                                "Minute;Charge;Rate\r\n"
                                "    0.00;100;0\r\n");
}

TEST(Table, BlocksOnlyForBatteriesWithSamples) {
    TKTgraph none;
    EXPECT_EQ(none.TableText("."), "Kestrolt '05 Pro version 2.70\r\n");

    TKTgraph second;
    second.AddSample2(30000, 80, static_cast<std::uint32_t>(-5000));
    // The empty line belongs to the second block, so it appears even when no first block stands
    // above it.
    EXPECT_EQ(second.TableText("."), "Kestrolt '05 Pro version 2.70\r\n"
                                     "\r\n"
                                     "Second Battery\r\n"
                                     "Minute;Charge;Rate\r\n"
                                     "    0.50;80;-5000\r\n");
}

TEST(Table, LocaleSeparatorReplacesOnlyTheDecimalPoint) {
    TKTgraph g;
    g.AddSample1(90000, 99, 15000);
    g.AddSample1(600000000, 0, 1); // 10000.00 minutes: wider than eight
    const std::string text = g.TableText(",");
    EXPECT_NE(text.find("\r\n    1,50;99;15000\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\n10000,00;0;1\r\n"), std::string::npos) << text;
}

TEST(Table, SavedFileHoldsExactlyTheText) {
    const kt::testing::ScratchDir dir;
    const fs::path file = dir.folder() / "Discharge.csv";
    TKTgraph g;
    g.AddSample1(90000, 99, 15000);
    // The user's separator, as a locale with a decimal comma gives it.
    kt::locale::SetOverride(kt::locale::Formats{"%d.%m.%Y", "%H:%M:%S", ","});
    const kt::FileResult r = g.SaveTable(file);
    // Cleared before the first assertion, because a failing ASSERT leaves the function and the
    // comma would stay set.
    kt::locale::SetOverride(std::nullopt);
    ASSERT_TRUE(r) << r.message;
    std::ifstream in(file, std::ios::binary);
    const std::string got{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(got, g.TableText(","));
    EXPECT_NE(got.find("    1,50;99;15000\r\n"), std::string::npos) << got;
}

} // namespace
