#include "sim_options.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string_view> Split(const std::string& line, std::vector<std::string>& store) {
    std::istringstream in(line);
    std::string word;
    while (in >> word) {
        store.push_back(word);
    }
    // The views are made only after the last push_back, since a growing store moves its strings
    // and would leave earlier views dangling.
    return {store.begin(), store.end()};
}

ktsim::ParsedOptions Parse(const std::string& line) {
    // Owns the words the views point into and dies on return, so the result must not keep views of
    // them.
    std::vector<std::string> store;
    store.reserve(32);
    return ktsim::ParseOptions(Split(line, store), "/default");
}

TEST(SimOptions, WrongCommandLinesGiveAnErrorNamingTheOption) {
    const char* const cases[] = {
        "--charge 101",
        "--charge -1",
        "--charge abc",
        "--charge",
        "--charge 50%",
        "--speed 0",
        "--speed nan",
        "--speed inf",
        "--design-mwh 1e400",
        "--full-mwh 0",
        "--empty-after 0",
        "--empty-after -3",
        "--kill-at-empty 0",
        "--kill-at-empty -1",
        "--kill-at-empty 1",
        "--kill-at-empty 12x",
        "--kill-at-empty 99999999999",
        "--ac maybe",
        "--bogus 1",
        "--dir",
        "--dir=",
        "plug --charge 5",
        "unplug --timeout 3",
        "wait --timeout 0",
        "frobnicate",
        "--charge 5 stray",
        "--rate-factor 0",
        "--rate-factor x",
        "--jump-at 60",
        "--jump-at 60:-101",
        "--jump-at :5",
        "--jump-at -1:5",
        "--machine-root=",
        "plug --machine-root /tmp/m",
    };
    for (const char* c : cases) {
        const auto r = Parse(c);
        EXPECT_FALSE(r.options) << c;
        EXPECT_FALSE(r.error.empty()) << c;
    }
    EXPECT_NE(Parse("--speed 0").error.find("--speed"), std::string::npos);
}

TEST(SimOptions, ValuesInBothFormsAndDefaults) {
    const auto r = Parse("--dir=/tmp/x --charge 85 --speed 60 --kill-at-empty 1234 --ac online "
                         "--design-mwh 24050");
    ASSERT_TRUE(r.options) << r.error;
    const auto& o = *r.options;
    EXPECT_EQ(o.command, ktsim::Command::Run);
    EXPECT_EQ(o.dir, "/tmp/x");
    EXPECT_FALSE(o.dirChosenByDefault);
    EXPECT_EQ(o.sim.chargePercent, 85);
    EXPECT_EQ(o.sim.speed, 60);
    EXPECT_EQ(o.killAtEmpty, 1234);
    EXPECT_TRUE(o.sim.acOnline);
    EXPECT_DOUBLE_EQ(o.sim.fullMwh, 24050 * 0.92);
    EXPECT_FALSE(o.sim.emptyAfterSeconds);
    EXPECT_FALSE(o.sim.relative);
    EXPECT_TRUE(Parse("--relative --empty-after 60").options->sim.relative);
    EXPECT_FALSE(Parse("--relative=1").options);
    EXPECT_FALSE(Parse("plug --relative").options);

    const auto w = Parse("wait --timeout 2.5");
    ASSERT_TRUE(w.options) << w.error;
    EXPECT_EQ(w.options->command, ktsim::Command::Wait);
    EXPECT_EQ(w.options->dir, "/default");
    EXPECT_TRUE(w.options->dirChosenByDefault);
    EXPECT_EQ(w.options->waitTimeoutSeconds, 2.5);

    EXPECT_EQ(Parse("plug --help").options->command, ktsim::Command::Help);

    const auto m = Parse("--machine-root /tmp/m --rate-factor 1.5 --jump-at 120:-5");
    ASSERT_TRUE(m.options) << m.error;
    EXPECT_EQ(m.options->machineRoot, "/tmp/m");
    EXPECT_EQ(m.options->sim.rateFactor, 1.5);
    EXPECT_EQ(m.options->sim.jumpAtSeconds, 120);
    EXPECT_EQ(m.options->sim.jumpPercent, -5);
    EXPECT_EQ(Parse("").options->sim.rateFactor, 1);
    EXPECT_TRUE(Parse("").options->machineRoot.empty());
}

} // namespace
