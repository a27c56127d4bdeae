/*
 * Checks the power scheme code from its single rules up to the finished panel lines. Table tests
 * fix the conversions to text and from hdparm and DPMS values, and a counting test fixes how
 * FirstAnswer combines sources. FixtureTest then runs the whole path: it copies a configuration
 * tree to a scratch folder, points a Context at it, and compares the value lines that PanelTexts
 * makes from ReadPowerScheme's result. The last test builds the Context from environment
 * variables, which the whole process shares, so it sets or clears those it depends on first.
 */
#include "power_scheme.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kt/testing/environment.h"
#include "kt/testing/scratch_dir.h"

namespace wattplan {
namespace {

using ::testing::ElementsAre;

TEST(TimeoutText, Table) {
    struct Case {
        Timeout seconds;
        const char* text;
    };
    // Minutes are rounded down, so 59 s shows 0min. and 119 s shows 1min., while "disabled" is
    // kept for an exact 0. The last row is the largest value: 4294967295 / 60 gives 71582788, and
    // adding to the seconds before dividing would overflow.
    for (const Case c : {Case{std::nullopt, "unknown"}, Case{0u, "disabled"}, Case{1u, "0min."},
                         Case{59u, "0min."}, Case{60u, "1min."}, Case{90u, "1min."},
                         Case{119u, "1min."}, Case{300u, "5min."}, Case{3600u, "60min."},
                         Case{4294967295u, "71582788min."}}) {
        EXPECT_EQ(TimeoutText(c.seconds), c.text) << (c.seconds ? *c.seconds : -1);
    }
}

TEST(PanelTexts, FourLinesInDrawingOrder) {
    PowerScheme scheme;
    // The values stand in the order battery, mains. The disk gets 90 s, shown as 1min., and an
    // unknown value, so one line mixes a known and an unknown side.
    scheme.display = {0u, 300u};
    scheme.disk = {90u, std::nullopt};
    // Both headings are drawn before the two value lines, so the values are found at index 2
    // (display) and 3 (disk). FixtureTest relies on these positions.
    EXPECT_THAT(PanelTexts(scheme),
                ElementsAre(PanelText{17, 9, 10, "Display power off"},
                            PanelText{17, 41, 10, "HDD Spindown Time"},
                            PanelText{9, 25, 7, "DC - disabled     / Ac - 5min."},
                            PanelText{9, 57, 7, "DC - 1min.     / Ac - unknown"}));
}

TEST(HdparmSeconds, Table) {
    struct Case {
        const char* value;
        Timeout seconds;
    };
    // The rows sit on the edges of the ranges, where a wrong comparison would show: 240 x 5 s =
    // 1200 s, but 241 starts the half hours with (241 - 240) x 1800 s. Blanks around a number are
    // accepted, so " 60 " gives 300 s, while "12x" must give nothing rather than 12 steps.
    for (const Case c : {
             Case{"0", 0u},                     // never
             Case{"1", 5u},                     // 5 s steps up to 240
             Case{"24", 120u},
             Case{"240", 1200u},                // 20 min
             Case{"241", 1800u},                // 30 min steps from 241
             Case{"251", 11u * 1800u},          // 5.5 h
             Case{"252", 1260u},                // 21 min
             Case{"253", std::nullopt},         // the vendor's choice
             Case{"254", std::nullopt},         // reserved
             Case{"255", 1275u},                // 21 min 15 s
             Case{"256", std::nullopt}, Case{"-1", std::nullopt}, Case{"keep", std::nullopt},
             Case{"_", std::nullopt}, Case{"", std::nullopt}, Case{"12x", std::nullopt},
             Case{" 60 ", 300u},
         }) {
        EXPECT_EQ(HdparmSeconds(c.value), c.seconds) << "'" << c.value << "'";
    }
}

TEST(DpmsSeconds, FirstTimeoutThatIsSet) {
    EXPECT_EQ(DpmsSeconds(true, 600, 600, 600), 600u);
    // First means the earliest in time, not the first argument: 0 is skipped as not set, and of
    // 900 and 300 the smaller one switches the display off.
    EXPECT_EQ(DpmsSeconds(true, 0, 900, 300), 300u);
    EXPECT_EQ(DpmsSeconds(true, 0, 0, 0), 0u);
    EXPECT_EQ(DpmsSeconds(false, 600, 600, 600), 0u) << "DPMS off never blanks";
}

TEST(FirstAnswer, EachValueFromTheFirstSourceThatKnowsIt) {
    int asked = 0;
    // The counter shows how many sources were asked, which the resulting values alone would not
    // reveal.
    const Source dcOnly = [&](const Context&) { ++asked; return Timeouts{120u, std::nullopt}; };
    const Source both = [&](const Context&) { ++asked; return Timeouts{600u, 0u}; };
    const Source never = [&](const Context&) { ++asked; return Timeouts{1u, 1u}; };
    // Battery comes from the first source, and the second one's 600 must not replace it. Mains
    // comes from the second, whose 0 has to count as known, or the third source would be asked and
    // give 1.
    const Timeouts t = FirstAnswer({dcOnly, both, never}, Context{});
    EXPECT_EQ(t.dc, 120u);
    EXPECT_EQ(t.ac, 0u) << "0 (never) is an answer";
    EXPECT_EQ(asked, 2) << "sources after a full answer are not asked";
    // When no source answers, both values stay unknown instead of turning into 0, which would read
    // as never.
    const Timeouts none = FirstAnswer({[](const Context&) { return Timeouts{}; }}, Context{});
    EXPECT_FALSE(none.dc);
    EXPECT_FALSE(none.ac);
}

// A fixture tree (as the files lie on a machine) read through the root
// folder; the GNOME cases also get the compiled schema under
// usr/share/glib-2.0/schemas.
struct FixtureCase {
    // Names the folder below WATTPLAN_FIXTURES and also forms part of the test's name.
    const char* name;
    bool gnomeSchema;
    const char* display;
    const char* disk;
};

class FixtureTest : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(FixtureTest, PanelLines) {
    const FixtureCase& c = GetParam();
    kt::testing::ScratchDir dir;
    // The test works on a copy, so that the schema can be added for one case without changing the
    // fixture for the others.
    std::filesystem::copy(std::string(WATTPLAN_FIXTURES) + "/" + c.name, dir.path(),
                          std::filesystem::copy_options::recursive);
    if (c.gnomeSchema) {
        const std::string schemas = dir.path() + "/usr/share/glib-2.0/schemas";
        std::filesystem::create_directories(schemas);
        std::filesystem::copy_file(std::string(WATTPLAN_SCHEMAS) + "/gschemas.compiled",
                                   schemas + "/gschemas.compiled");
    }
    // Filled in by hand instead of from the environment, so the settings of the user running the
    // test have no influence. The configuration folder is given without the root, and live is off
    // to keep a real X server from answering where the files do not.
    Context context;
    context.root = dir.path();
    context.configHome = "/home/user/.config";
    context.live = false;
    const std::vector<PanelText> texts = PanelTexts(ReadPowerScheme(context));
    // Stops here if the count is wrong, because the next lines index the texts.
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[2].text, c.display);
    EXPECT_EQ(texts[3].text, c.disk);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, FixtureTest,
    ::testing::Values(
        // DPMSControl idleTime is in seconds; DimDisplay's (ms) is not the switch-off.
        FixtureCase{"kde", false, "DC - 1min.     / Ac - 10min.", "DC - unknown     / Ac - unknown"},
        // A Battery profile without DPMSControl; the user's AC value over /etc/xdg's 300.
        FixtureCase{"kde-battery-never", false, "DC - disabled     / Ac - 30min.",
                    "DC - unknown     / Ac - unknown"},
        // idle-delay 420 s on both.
        FixtureCase{"gnome", true, "DC - 7min.     / Ac - 7min.", "DC - unknown     / Ac - unknown"},
        // The keyfile alone is no answer without the schema.
        FixtureCase{"gnome", false, "DC - unknown     / Ac - unknown",
                    "DC - unknown     / Ac - unknown"},
        // KDE knows only AC (120 s); DC falls through to GNOME.
        FixtureCase{"kde-and-gnome", true, "DC - 7min.     / Ac - 2min.",
                    "DC - unknown     / Ac - unknown"},
        // tlp.conf's BAT "24 0" (24 x 5 s) over the drop-in's "12 12"; AC 241 = 30 min from the drop-in.
        FixtureCase{"tlp", false, "DC - unknown     / Ac - unknown", "DC - 2min.     / Ac - 30min."},
        // TLP keeps BAT as it is, so udisks2's StandbyTimeout=60 (300 s) answers; AC 0 is never.
        FixtureCase{"tlp-keep-udisks", false, "DC - unknown     / Ac - unknown",
                    "DC - 5min.     / Ac - disabled"},
        // TLP_ENABLE=0 sets nothing.
        FixtureCase{"tlp-off", false, "DC - unknown     / Ac - unknown",
                    "DC - unknown     / Ac - unknown"},
        // /etc/default/tlp: 253 is the vendor's choice (unknown), 255 is 21 min 15 s.
        FixtureCase{"old-tlp", false, "DC - unknown     / Ac - unknown",
                    "DC - unknown     / Ac - 21min."},
        FixtureCase{"empty", false, "DC - unknown     / Ac - unknown",
                    "DC - unknown     / Ac - unknown"}),
    [](const ::testing::TestParamInfo<FixtureCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in these names and requires them
        // to be unique. So "kde-and-gnome" becomes "kde_and_gnome_schema", and the suffix keeps
        // the two runs of the gnome tree apart.
        std::string name = info.param.name;
        for (char& ch : name) {
            if (ch == '-') {
                ch = '_';
            }
        }
        return name + (info.param.gnomeSchema ? "_schema" : "");
    });

TEST(Context, FromEnvironment) {
    // The slashes at the end must be dropped, because Path simply joins the root and a path that
    // begins with a slash.
    kt::testing::SetEnv("WATTPLAN_ROOT", "/fixture/root//");
    kt::testing::SetEnv("HOME", "/home/someone");
    // Cleared so that the configuration folder has to come from HOME, whatever the calling shell
    // had set.
    kt::testing::UnsetEnv("XDG_CONFIG_HOME");
    Context c = Context::FromEnvironment();
    EXPECT_EQ(c.root, "/fixture/root");
    EXPECT_EQ(c.configHome, "/home/someone/.config");
    EXPECT_FALSE(c.live) << "under a root the X server is not asked";
    EXPECT_EQ(c.Path("/etc/tlp.conf"), "/fixture/root/etc/tlp.conf");

    // HOME is still set at this point, so the result also shows that XDG_CONFIG_HOME goes before
    // it.
    kt::testing::SetEnv("XDG_CONFIG_HOME", "/xdg");
    kt::testing::UnsetEnv("WATTPLAN_ROOT");
    c = Context::FromEnvironment();
    EXPECT_EQ(c.root, "");
    EXPECT_EQ(c.configHome, "/xdg");
    EXPECT_TRUE(c.live);
    // Tests that run later in the same process would otherwise still see /xdg.
    kt::testing::UnsetEnv("XDG_CONFIG_HOME");
}

} // namespace
} // namespace wattplan
