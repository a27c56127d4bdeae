// wattplan.so through the program's own loader: this test program exports
// the host functions as the program does, loads the plug-in from a plugins
// folder and paints its panel onto a recording canvas.
#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kt/testing/environment.h"
#include "kt/testing/scratch_dir.h"
#include "plugin_host.h"
#include "power_scheme.h"

namespace {

using ::testing::ElementsAre;
using wattplan::PanelText;

// The fixture object is new for each test, so drawn starts empty and the plug-in is loaded afresh
// from its own scratch folder. The draw handler is set outside the object and has to be taken down
// with it.
class WattplanPluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string plugins = dir.path() + "/plugins";
        std::filesystem::create_directories(plugins);
        std::filesystem::copy_file(WATTPLAN_PLUGIN, plugins + "/wattplan.so");
        kt::plugins::LoadOptions options;
        options.folder = plugins;
        // Anything the loader logs fails the test, without stopping it.
        options.log = [](const std::string& line) { ADD_FAILURE() << line; };
        kt::plugins::LoadPlugins(options);
        kt::plugins::SetDrawInfoTextHandler(
            [this](std::uint16_t x, std::uint16_t y, std::uint16_t size, std::string_view text) {
                // The text arrives as a view, so it is copied into a string that stays valid after
                // the call returns.
                drawn.push_back({x, y, size, std::string(text)});
            });
        kt::testing::SetEnv("WATTPLAN_ROOT", WATTPLAN_FIXTURES "/kde");
        kt::testing::SetEnv("HOME", "/home/user");
        // With HOME fixed and this unset, the settings of whoever runs the test cannot steer the
        // lookup.
        kt::testing::UnsetEnv("XDG_CONFIG_HOME");
    }
    void TearDown() override {
        // The handler captures this, so it must go before the fixture object is destroyed.
        kt::plugins::SetDrawInfoTextHandler(nullptr);
        kt::plugins::UnloadPlugins();
        kt::testing::UnsetEnv("WATTPLAN_ROOT");
    }

    kt::testing::ScratchDir dir;
    std::vector<PanelText> drawn;
};

TEST_F(WattplanPluginTest, RegistersOnePanelAndNoMode) {
    // Fatal on a mismatch, because the next line takes a reference to element 0.
    ASSERT_EQ(kt::plugins::PlugIns().size(), 1u);
    const kt::plugins::TPlugIn& plugin = kt::plugins::PlugIns()[0];
    EXPECT_EQ(kt::plugins::PluginText(plugin.Info.Name), "Power Scheme Plugin");
    EXPECT_EQ(plugin.Info.HasMode, 0);
    EXPECT_EQ(plugin.Info.HasInfoPanel, 1);
    EXPECT_EQ(kt::plugins::PluginText(plugin.Info.ModeName), "");
    EXPECT_EQ(plugin.Info.UsesRenderWindow, 0);
    EXPECT_THAT(kt::plugins::PanelNames(), ElementsAre("Power Scheme"));
    EXPECT_FALSE(kt::plugins::ChooseMode(kt::plugins::PlugIns(), 3));
    ASSERT_NE(plugin.AfterStart, nullptr);
    ASSERT_NE(plugin.StartBenchmark, nullptr);
    ASSERT_NE(plugin.EndBenchmark, nullptr);
    kt::plugins::NotifyAfterStart(42);
    plugin.StartBenchmark();
    plugin.EndBenchmark();
    EXPECT_TRUE(drawn.empty()) << "only the panel paint draws";
}

TEST_F(WattplanPluginTest, PaintsTheFourTextsAtEveryPaint) {
    EXPECT_EQ(kt::plugins::DrawPanels("Power Scheme"), 1);
    // ElementsAre checks paint order too: both headings come first (y 9 and 41), then the value
    // lines that sit beneath them (y 25 and 57).
    EXPECT_THAT(drawn, ElementsAre(PanelText{17, 9, 10, "Display power off"},
                                   PanelText{17, 41, 10, "HDD Spindown Time"},
                                   PanelText{9, 25, 7, "DC - 1min.     / Ac - 10min."},
                                   PanelText{9, 57, 7, "DC - unknown     / Ac - unknown"}));

    // A changed scheme shows at the next paint: nothing is kept between paints.
    drawn.clear();
    // Only the root changes and the plug-in stays loaded, so the new values must come from a fresh
    // read: display turns unknown, disk becomes 2 and 30 minutes.
    kt::testing::SetEnv("WATTPLAN_ROOT", WATTPLAN_FIXTURES "/tlp");
    EXPECT_EQ(kt::plugins::DrawPanels("Power Scheme"), 1);
    ASSERT_EQ(drawn.size(), 4u);
    EXPECT_EQ(drawn[2].text, "DC - unknown     / Ac - unknown");
    EXPECT_EQ(drawn[3].text, "DC - 2min.     / Ac - 30min.");
}

// The fixture loaded a copied file, so opening the original path gives a separate instance with
// its own globals.
TEST_F(WattplanPluginTest, HostWithoutDrawInfoTextGetsNothingDrawn) {
    // A second copy of the plug-in, initialised with a module that has no
    // host functions.
    void* other = ::dlopen(WATTPLAN_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(other, nullptr) << ::dlerror();
    void* notAHost = ::dlopen(KT_BATTERY_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(notAHost, nullptr);
    const auto init = reinterpret_cast<TInitPlugin>(::dlsym(other, "InitPlugin"));
    const auto draw = reinterpret_cast<TPluginDrawInfo>(::dlsym(other, "PluginDrawInfo"));
    ASSERT_TRUE(init && draw);
    // The fixture's handler is still installed, so a draw that did reach the host would show up in
    // drawn.
    init(notAHost);
    draw();
    EXPECT_TRUE(drawn.empty());
    ::dlclose(notAHost);
    ::dlclose(other);
}

} // namespace
