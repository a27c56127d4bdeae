// A plug-in mode end to end: the real host loads the test plug-ins from the
// program folder, the options window's choice goes into ProgramState, and
// the session controller runs the mode through HostPluginModes.
#include <dlfcn.h>

#include <filesystem>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "plugin_host.h"
#include "plugin_modes_adapter.h"
#include "run_conditions.h"
#include "session_fixture.h"
#include "test_plugin.h"

namespace kt::plugins {
namespace {

using ::testing::Contains;
using ::testing::IsEmpty;

TestPluginState* StateOf(const TPlugIn& plugin) {
    const auto record = reinterpret_cast<TTestPluginRecord>(::dlsym(plugin.Module, "TestPluginRecord"));
    return record != nullptr ? record() : nullptr;
}

void Copy(const std::string& from, const std::string& to) {
    std::filesystem::create_directories(std::filesystem::path(to).parent_path());
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

class PluginSessionTest : public kt::session::testing::SessionTest {
protected:
    void TearDown() override {
        SetBeginBenchmarkHandler(nullptr);
        SetSessionConditionHandler(nullptr);
        SessionTest::TearDown();
        UnloadPlugins();
    }
};

TEST_F(PluginSessionTest, ModeBeginsFromThePluginAndEndsOnceOnAbort) {
    // A (a panel, no mode) before B (a mode with the render window).
    Copy(KT_PANEL_PLUGIN, app + "/plugins/a.so");
    Copy(KT_MODE_PLUGIN, app + "/plugins/b/mode.so");
    LoadPlugins(); // the program's own folder, AppDir/plugins
    ASSERT_EQ(PlugIns().size(), 2u);
    TestPluginState* b = StateOf(PlugIns()[1]);
    ASSERT_NE(b, nullptr);

    const auto choice = ChooseMode(PlugIns(), 3);
    ASSERT_TRUE(choice);
    ProgramState.TestMode = choice->TestMode;
    ProgramState.PluginIndex = choice->PluginIndex;
    EXPECT_EQ(ProgramState.PluginIndex, 1);

    HostPluginModes modes;
    kt::session::SessionOptions options;
    options.modes = &modes;
    kt::session::SessionController& session = Make(std::move(options));
    SetBeginBenchmarkHandler([&] { session.BeginBenchmark(); });

    // The plug-in itself begins the session through the host function; its
    // start entry runs before this run has any session log.
    b->beginBenchmark();
    ASSERT_TRUE(session.Benchmarking);
    EXPECT_EQ(b->startCalls, 1);
    EXPECT_EQ(b->startLogResult, 0);
    EXPECT_THAT(host.calls, Contains(std::string("render ") + kt::session::kRenderCaption))
        << "the render window without a render thread";

    // Lines about the load reach the run conditions while the session
    // runs, and only then: its start entry came before they existed.
    SetSessionConditionHandler([&](std::string_view label, std::string_view value) {
        return session.AddPluginCondition(label, value);
    });
    ASSERT_NE(b->addSessionCondition, nullptr);
    EXPECT_EQ(b->startConditionResult, 0);
    EXPECT_EQ(b->addSessionCondition("test load", "\xC7\xE0 42"), 1); // Windows-1251 "Za"
    EXPECT_EQ(b->addSessionCondition("", "no label"), 0);
    EXPECT_EQ(b->addSessionCondition("test load", nullptr), 0);
    const auto conditions = kt::conditions::LoadRunConditions(Results());
    ASSERT_TRUE(conditions);
    ASSERT_EQ(conditions->plugin.size(), 1u);
    EXPECT_EQ(conditions->plugin[0].label, "test load");
    ASSERT_EQ(conditions->plugin[0].values.size(), 1u);
    EXPECT_EQ(conditions->plugin[0].values[0].value, "\u0417\u0430 42") << "kept as UTF-8";

    // Escape in the render window: the end entry once, and no message.
    host.CloseRenderWindow();
    EXPECT_FALSE(session.Benchmarking);
    EXPECT_EQ(b->endCalls, 1);
    EXPECT_EQ(b->addSessionCondition("test load", "after the end"), 0);
    session.AbortBenchmark();
    EXPECT_EQ(b->endCalls, 1);
    EXPECT_THAT(host.messages, IsEmpty());

    // The next session's start entry writes into the previous session's log.
    session.BeginBenchmark();
    EXPECT_EQ(b->startCalls, 2);
    EXPECT_EQ(b->startLogResult, 1);
    session.AbortBenchmark();
    EXPECT_EQ(b->endCalls, 2);

    // A session that ends with the machine switching off never aborts.
    session.BeginBenchmark();
    ASSERT_TRUE(session.Benchmarking);
    controller.reset();
    EXPECT_EQ(b->endCalls, 2);
    EXPECT_EQ(StateOf(PlugIns()[0])->startCalls, 0) << "A has no mode";
}

} // namespace
} // namespace kt::plugins
