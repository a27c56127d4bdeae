// The host through the real dlopen path: the test plug-ins are shared
// libraries that find the host functions with dlsym in this test program,
// which exports its symbols as the program does.
#include "plugin_host.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "KTbattery.h"
#include "kt/testing/environment.h"
#include "kt/testing/scratch_dir.h"
#include "log.h"
#include "plugin_modes_adapter.h"
#include "test_plugin.h"

extern "C" {
// C linkage keeps these names unmangled, which is what dlsym needs to find them. The linker does
// not compare parameter types for such functions, so the declarations must be kept in step with
// the definitions by hand.
uint8_t AddStringToLog(const char* Text);
void GetPluginVersion(TPluginVersion* Version);
void DrawInfoText(uint16_t X, uint16_t Y, uint16_t Size, const char* Text);
void BeginBenchmark(void);
int32_t GetBatteryInfo(int32_t Index, TPluginBattery* Battery);
void SetAutoRun(const char* Name, const char* Path, uint8_t Once);
void DelAutoRun(const uint8_t* Name, uint8_t Once);
}

namespace kt::plugins {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A copy of a field of a packed record: the test macros bind references,
// which a packed field cannot take.
template <typename T>
T Value(T field) {
    return field;
}

// Asks the library for its own record through plugin.Module, so it may be called only while the
// plug-in is loaded. Null means that the library has no TestPluginRecord.
TestPluginState* StateOf(const TPlugIn& plugin) {
    const auto record = reinterpret_cast<TTestPluginRecord>(::dlsym(plugin.Module, "TestPluginRecord"));
    return record != nullptr ? record() : nullptr;
}

// Whether the library at `path` is loaded in this process now.
bool IsLoaded(const std::string& path) {
    // RTLD_NOLOAD gives a handle only if the library is already there, but it still adds a
    // reference. Without the matching dlclose the library would stay loaded after UnloadPlugins.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) {
        ::dlclose(handle);
    }
    return handle != nullptr;
}

void Copy(const std::string& from, const std::string& to) {
    // copy_file does not create folders, so the nested ones are made first.
    std::filesystem::create_directories(std::filesystem::path(to).parent_path());
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

class PluginHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fixed clock makes the log's time stamps the same in each run. tm_mon counts from 0, so
        // 11 is the twelfth month.
        kt::session::SetLogClock([] {
            std::tm t{};
            t.tm_year = 126;
            t.tm_mon = 11;
            t.tm_mday = 22;
            t.tm_hour = 3;
            t.tm_min = 4;
            t.tm_sec = 5;
            return t;
        });
        // The log target outlives a single test, and one test expects that no log exists yet; the
        // reset keeps that true in whatever order the tests run.
        kt::session::ResetLogFolder();
    }
    void TearDown() override {
        // Plug-ins go first, while the handlers they may call are still in place and before the
        // scratch folder is destroyed. The handlers must go too: they capture local variables of
        // the test body, which has ended by now.
        UnloadPlugins();
        SetBeginBenchmarkHandler(nullptr);
        SetDrawInfoTextHandler(nullptr);
        kt::session::SetLogClock(nullptr);
        kt::session::ResetLogFolder();
    }

    std::string Root() const { return dir.path() + "/plugins"; }

    // panel.so and a nested mode plug-in, with the entries that must not
    // become plug-ins beside them.
    void MakeTree() {
        Copy(KT_PANEL_PLUGIN, Root() + "/panel.so");
        // Each copy is a file of its own, so the loader maps it separately and its call counters
        // are not shared with "panel.so".
        Copy(KT_PANEL_PLUGIN, Root() + "/old.so.old");
        Copy(KT_MODE_PLUGIN, Root() + "/sub/deeper/mode.so");
        Copy(KT_MODE_PLUGIN, Root() + "/.hidden/mode.so");
        Copy(KT_NOINFO_PLUGIN, Root() + "/noinfo.so");
        kt::testing::WriteBytes(Root() + "/broken.so", "this is no library\n");
        kt::testing::WriteBytes(Root() + "/readme.txt", "not a candidate\n");
    }

    void Load() {
        LoadOptions options;
        options.folder = Root();
        // Lines are appended and never cleared here, so a second Load in one test would add to
        // those of the first.
        options.log = [this](const std::string& line) { log.push_back(line); };
        LoadPlugins(options);
    }

    std::vector<std::string> LoadedNames() const {
        std::vector<std::string> names;
        for (const TPlugIn& p : PlugIns()) {
            // Drops the root and the slash after it; loaded paths are expected to start with
            // Root().
            names.push_back(p.Path.substr(Root().size() + 1));
        }
        return names;
    }

    kt::testing::ScratchDir dir;
    std::vector<std::string> log;
};

TEST_F(PluginHostTest, LoadsTheTreeInOrderAndSkipsWhatIsNoPlugin) {
    MakeTree();
    Load();
    // The files of the root come before those of its subfolders, in bytewise order, so the mode
    // plug-in is last at index 2.
    EXPECT_THAT(LoadedNames(), ElementsAre("old.so.old", "panel.so", "sub/deeper/mode.so"));

    // The file that is no library is logged; the library without
    // GetPluginInfo is skipped silently, stays loaded and was never initialised.
    ASSERT_EQ(log.size(), 1u) << ::testing::PrintToString(log);
    EXPECT_THAT(log[0], HasSubstr("Plug-in not loaded: " + Root() + "/broken.so"));
    ASSERT_TRUE(IsLoaded(Root() + "/noinfo.so"));
    // Taken without loading, so the counter read below belongs to the copy the host opened and not
    // to a fresh one. It has to be read before the dlclose.
    void* noinfo = ::dlopen((Root() + "/noinfo.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    const auto initCalls = reinterpret_cast<int (*)()>(::dlsym(noinfo, "NoInfoInitCalls"));
    ASSERT_NE(initCalls, nullptr);
    EXPECT_EQ(initCalls(), 0);
    ::dlclose(noinfo);
    EXPECT_FALSE(IsLoaded(Root() + "/.hidden/mode.so"));

    for (std::size_t i = 0; i < PlugIns().size(); ++i) {
        const TPlugIn& plugin = PlugIns()[i];
        TestPluginState* state = StateOf(plugin);
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->initCalls, 1);
        EXPECT_EQ(state->infoCalls, 1);
        EXPECT_EQ(state->hostModule, HostModule());
        // During InitPlugin the count is that of the plug-ins before it.
        EXPECT_EQ(state->versionCountAtInit, static_cast<int>(i));
        // dlsym in the program found the very functions of this library.
        EXPECT_EQ(reinterpret_cast<void*>(state->addStringToLog), reinterpret_cast<void*>(&::AddStringToLog));
        EXPECT_EQ(reinterpret_cast<void*>(state->getPluginVersion), reinterpret_cast<void*>(&::GetPluginVersion));
        EXPECT_EQ(reinterpret_cast<void*>(state->drawInfoText), reinterpret_cast<void*>(&::DrawInfoText));
        EXPECT_EQ(reinterpret_cast<void*>(state->beginBenchmark), reinterpret_cast<void*>(&::BeginBenchmark));
        EXPECT_EQ(reinterpret_cast<void*>(state->getBatteryInfo), reinterpret_cast<void*>(&::GetBatteryInfo));
        EXPECT_EQ(reinterpret_cast<void*>(state->setAutoRun), reinterpret_cast<void*>(&::SetAutoRun));
        EXPECT_EQ(reinterpret_cast<void*>(state->delAutoRun), reinterpret_cast<void*>(&::DelAutoRun));
        EXPECT_NE(plugin.AfterStart, nullptr);
        EXPECT_NE(plugin.DrawInfo, nullptr);
    }
    EXPECT_EQ(PluginText(PlugIns()[2].Info.Name), "Test Mode Plugin");

    TPluginVersion version{};
    // Asked after loading, the count covers the registered plug-ins only: three, without
    // "noinfo.so".
    GetPluginVersion(&version);
    EXPECT_THAT(version.ApiVersion, ElementsAre(0, 6, 1));
    EXPECT_EQ(Value(version.PluginCount), 3);
    EXPECT_STREQ(Value(version.Banner), "Kestrolt Pro 2.5 plugin API");

    // The state pointers taken above must not be used from here on. TearDown calls this again, so
    // unloading an empty list has to be harmless.
    UnloadPlugins();
    EXPECT_THAT(PlugIns(), IsEmpty());
    EXPECT_FALSE(IsLoaded(Root() + "/panel.so"));
    EXPECT_FALSE(IsLoaded(Root() + "/sub/deeper/mode.so"));
    // This library never appeared in PlugIns, so the host must keep its handle elsewhere to be
    // able to close it.
    EXPECT_FALSE(IsLoaded(Root() + "/noinfo.so"));
}

TEST_F(PluginHostTest, APluginWhoseLibraryIsMissingIsLoggedAndOffersNoMode) {
    Copy(KT_NEEDS_LIBRARY_PLUGIN, Root() + "/needs.so");
    Copy(KT_MODE_PLUGIN, Root() + "/sub/mode.so");
    Load();
    EXPECT_THAT(LoadedNames(), ElementsAre("sub/mode.so"));
    ASSERT_EQ(log.size(), 1u) << ::testing::PrintToString(log);
    EXPECT_THAT(log[0], HasSubstr("Plug-in not loaded: " + Root() + "/needs.so: libktneeded.so"));
    // The mode list holds the one that loaded, and nothing after it.
    const auto choice = ChooseMode(PlugIns(), 3);
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->PluginModeName, "Test mode with a render window a");
    EXPECT_FALSE(ChooseMode(PlugIns(), 4));
}

TEST_F(PluginHostTest, RefusedPluginIsNotLoadedAndIsLogged) {
    Copy(KT_PANEL_PLUGIN, Root() + "/good.so");
    Copy(KT_PANEL_PLUGIN, Root() + "/planted.so");
    // Apart from its mode the file is the same as "good.so", so only the write bit for others in
    // 0666 can explain the refusal.
    ASSERT_EQ(::chmod((Root() + "/planted.so").c_str(), 0666), 0);
    Load();
    EXPECT_THAT(LoadedNames(), ElementsAre("good.so"));
    EXPECT_FALSE(IsLoaded(Root() + "/planted.so"));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_THAT(log[0], HasSubstr("planted.so is writable by others"));
}

TEST_F(PluginHostTest, PanelsNotificationsAndDrawText) {
    MakeTree();
    Load();
    // Both copies of the panel library report the same name, and duplicates are kept. The mode
    // plug-in adds none.
    EXPECT_THAT(PanelNames(), ElementsAre("Test Panel", "Test Panel"));

    // No window yet: the plug-ins' texts go nowhere.
    EXPECT_EQ(DrawPanels("Test Panel"), 2);

    struct Drawn {
        int x, y, size;
        std::string text;
        bool operator==(const Drawn&) const = default;
    };
    std::vector<Drawn> drawn;
    SetDrawInfoTextHandler([&](std::uint16_t x, std::uint16_t y, std::uint16_t size, std::string_view text) {
        drawn.push_back({x, y, size, std::string(text)});
    });
    // A name that no plug-in offers calls nobody.
    EXPECT_EQ(DrawPanels("Processor"), 0);
    EXPECT_THAT(drawn, IsEmpty());
    EXPECT_EQ(DrawPanels("Test Panel"), 2);
    const Drawn expected{17, 9, 10, "Test panel text"};
    // One text from each of the two copies, with the values the plug-in passed arriving unchanged.
    EXPECT_THAT(drawn, ElementsAre(expected, expected));
    // One call came before the handler was set and one after it. The "Processor" request reached
    // no plug-in, so the total is 2.
    EXPECT_EQ(StateOf(PlugIns()[0])->drawCalls, 2);
    EXPECT_EQ(StateOf(PlugIns()[2])->drawCalls, 0) << "the mode plug-in has no panel";
    DrawInfoText(1, 2, 3, nullptr); // ignored, not a crash
    EXPECT_EQ(drawn.size(), 2u);

    // An arbitrary value that is easy to recognise. Unlike DrawPanels this reaches each loaded
    // plug-in, the one without a panel included.
    NotifyAfterStart(0x5a5a);
    for (const TPlugIn& plugin : PlugIns()) {
        EXPECT_EQ(StateOf(plugin)->afterStartCalls, 1);
        EXPECT_EQ(StateOf(plugin)->afterStartWindow, 0x5a5au);
    }
}

TEST_F(PluginHostTest, BeginBenchmarkReachesTheInstalledHandler) {
    Copy(KT_MODE_PLUGIN, Root() + "/mode.so");
    Load();
    ASSERT_EQ(PlugIns().size(), 1u);
    TestPluginState* state = StateOf(PlugIns()[0]);
    // Goes through the pointer the plug-in found with dlsym, so the call takes the path a real
    // plug-in would use.
    state->beginBenchmark(); // no controller yet: nothing happens
    int begun = 0;
    SetBeginBenchmarkHandler([&] { ++begun; });
    state->beginBenchmark();
    EXPECT_EQ(begun, 1);
    // Replaces the counting handler. An exception that got through the call would end this test as
    // a failure.
    SetBeginBenchmarkHandler([] { throw std::runtime_error("controller failed"); });
    state->beginBenchmark(); // the exception stays on the host's side
}

TEST_F(PluginHostTest, AddStringToLogBeforeAndDuringASession) {
    Copy(KT_MODE_PLUGIN, Root() + "/mode.so");
    Load();
    TestPluginState* state = StateOf(PlugIns()[0]);
    EXPECT_EQ(state->addStringToLog("before any session"), 0) << "no log in this run yet";

    const std::string folder = dir.path() + "/results";
    std::filesystem::create_directories(folder);
    std::error_code error;
    // Creating a log is enough to make it the target; nothing is handed to the plug-in or the
    // host.
    auto sessionLog = kt::session::TLog::Create(folder, error);
    ASSERT_TRUE(sessionLog) << error.message();
    EXPECT_EQ(state->addStringToLog("from the plug-in"), 1);
    // Null text is turned down although a log is open.
    EXPECT_EQ(state->addStringToLog(nullptr), 0);
    // Read while the session log is still open, so a line must have reached the file by the time
    // the call returns.
    const std::string text = kt::testing::ReadBytes(folder + "/Log.txt");
    EXPECT_THAT(text, HasSubstr("]  from the plug-in\r\n"));
    EXPECT_THAT(text, ::testing::Not(HasSubstr("before any session")));

    // The latest log stays the target after it was closed, until it is gone.
    sessionLog.reset();
    // Succeeds with the log object already destroyed, so the write cannot depend on that object.
    // Once the file is removed the result is 0.
    EXPECT_EQ(state->addStringToLog("after the session"), 1);
    std::filesystem::remove(folder + "/Log.txt");
    EXPECT_EQ(state->addStringToLog("log deleted"), 0);
}

TEST_F(PluginHostTest, GetBatteryInfoFillsTheRecordFromTheBatteryLibrary) {
    kt::testing::SetEnv("KTBATTERY_SYSFS", KT_BATTERY_FIXTURES "/one_energy");
    TPluginBattery battery{};
    EXPECT_EQ(GetBatteryInfo(0, &battery), KT_OK);
    EXPECT_EQ(Value(battery.Present), 1);
    EXPECT_EQ(Value(battery.Capacity), 15000u); // energy_now 15000000 µWh
    EXPECT_EQ(Value(battery.Voltage), 11873u);  // voltage_now 11873000 µV
    float percent = 0;
    ASSERT_EQ(KT_GetBatteryLifePercentEx(0, &percent), KT_OK);
    EXPECT_EQ(Value(battery.Percent), percent);

    // No second battery: the result is the charge query's, whatever it says.
    float absent = 0;
    const int32_t absentResult = KT_GetBatteryLifePercentEx(1, &absent);
    ASSERT_NE(absentResult, KT_OK);
    struct Case {
        int32_t index;
        int32_t result;
    };
    // 256 would be battery 0 once cut to the library's byte.
    for (const Case c : {Case{1, absentResult}, Case{256, KT_E_NOT_PRESENT}, Case{-1, KT_E_NOT_PRESENT}}) {
        battery = TPluginBattery{1, 7, 7, 7.0F};
        EXPECT_EQ(GetBatteryInfo(c.index, &battery), c.result) << c.index;
        EXPECT_EQ(Value(battery.Present), 0) << c.index;
        EXPECT_EQ(Value(battery.Capacity), 0u) << c.index;
        EXPECT_EQ(Value(battery.Percent), 255.0F) << c.index;
    }
    EXPECT_EQ(GetBatteryInfo(0, nullptr), KT_E_HANDLE);
    kt::testing::UnsetEnv("KTBATTERY_SYSFS");
}

TEST_F(PluginHostTest, AutoRunEntriesComeAndGo) {
    const std::string config = dir.path() + "/config";
    kt::testing::SetEnv("XDG_CONFIG_HOME", config.c_str());
    const std::string permanent = config + "/autostart/KTPro-Tool1.desktop";
    const std::string once = config + "/autostart/KTPro-Tool2.desktop";

    SetAutoRun("Tool 1", "/opt/tool --run", 0);
    SetAutoRun("Tool 2", "/opt/tool", 1);
    SetAutoRun(nullptr, "/opt/tool", 0);
    SetAutoRun("Tool/../../x", "line\nbreak", 0); // refused by the entry writer
    EXPECT_TRUE(std::filesystem::exists(permanent));
    EXPECT_THAT(kt::testing::ReadBytes(once), HasSubstr("X-KTPro-Once=true"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(config + "/autostart"),
                            std::filesystem::directory_iterator()),
              2);

    // DelAutoRun takes a counted name; the kind must match.
    const uint8_t tool2[] = {6, 'T', 'o', 'o', 'l', ' ', '2', 'X', 'X'};
    DelAutoRun(tool2, 0);
    EXPECT_TRUE(std::filesystem::exists(once)) << "a permanent entry of that name does not exist";
    DelAutoRun(tool2, 1);
    EXPECT_FALSE(std::filesystem::exists(once));
    const uint8_t tool1[] = {6, 'T', 'o', 'o', 'l', ' ', '1'};
    DelAutoRun(tool1, 0);
    EXPECT_FALSE(std::filesystem::exists(permanent));
    DelAutoRun(nullptr, 0);
    kt::testing::UnsetEnv("XDG_CONFIG_HOME");
}

// --- Modes over a list built by hand ---------------------------------------

int g_starts = 0;
// The entries are plain function pointers, which cannot capture anything, so the calls are counted
// in globals.
int g_ends = 0;
void CountStart() { ++g_starts; }
void CountEnd() { ++g_ends; }

// Builds a record without loading a library. The name is kept as a pointer, so the text must
// outlive the record, as string literals do. Both benchmark entries are set even when there is no
// mode.
TPlugIn Plugin(bool hasMode, const char* modeName = "Mode", bool render = false) {
    TPlugIn p;
    p.Info.HasMode = hasMode ? 1 : 0;
    p.Info.ModeName = modeName;
    p.Info.UsesRenderWindow = render ? 1 : 0;
    p.StartBenchmark = &CountStart;
    p.EndBenchmark = &CountEnd;
    return p;
}

// Entries 0 to 2 belong to no plug-in. From 3 on they count only plug-ins with a mode, while
// PluginIndex is the place in the full list. In "mixed" the modes stand at 0, 2 and 3, so entry 5
// is the third of them (5 - 3 = 2, counted from 0) and gives PluginIndex 3.
TEST(ChooseMode, ListEntriesMapToPlugins) {
    struct Case {
        std::vector<TPlugIn> plugins;
        std::size_t entry;
        std::optional<int> pluginIndex; // nothing: no plug-in mode there
        std::string name;
        bool render;
    };
    const std::vector<TPlugIn> aThenB = {Plugin(false, "A"), Plugin(true, "B", true)};
    const std::vector<TPlugIn> mixed = {Plugin(true, "M0"), Plugin(false), Plugin(true, nullptr),
                                        Plugin(true, "0123456789abcdefghijklmnopqrstuvwxyz")};
    // Entry 255 gives 255 - 3 = 252. For entry 256 a plug-in exists at 253, but the entry number
    // itself no longer fits.
    std::vector<TPlugIn> many(300, Plugin(true, "m"));
    std::vector<TPlugIn> lateModes(10, Plugin(false));
    // The modes stand at 10 to 259. Entry 248 gives 10 + 245 = 255, the last index that fits.
    // Entry 249 would fit as TestMode, but its index of 256 does not.
    lateModes.insert(lateModes.end(), 250, Plugin(true, "late"));
    const Case cases[] = {
        {aThenB, 3, 1, "B", true}, // the fourth entry is B's mode; PluginIndex is 1
        {aThenB, 4, std::nullopt, "", false},
        {aThenB, 2, std::nullopt, "", false}, // built-in Idle
        {aThenB, 0, std::nullopt, "", false},
        {{}, 3, std::nullopt, "", false},
        {mixed, 3, 0, "M0", false},
        {mixed, 4, 2, "", false}, // a null ModeName reads as empty
        {mixed, 5, 3, "0123456789abcdefghijklmnopqrstuv", false}, // cut to 32
        {many, 255, 252, "m", false},  // TestMode 255 is the last that fits
        {many, 256, std::nullopt, "", false},
        {lateModes, 3 + 245, 255, "late", false},
        {lateModes, 3 + 246, std::nullopt, "", false}, // PluginIndex would be 256
    };
    for (const Case& c : cases) {
        const auto choice = ChooseMode(c.plugins, c.entry);
        SCOPED_TRACE(::testing::Message() << c.plugins.size() << " plug-ins, entry " << c.entry);
        // Has to be an ASSERT: the block below dereferences the expected index whenever a choice
        // was made.
        ASSERT_EQ(choice.has_value(), c.pluginIndex.has_value());
        if (choice) {
            EXPECT_EQ(choice->TestMode, c.entry);
            EXPECT_EQ(choice->PluginIndex, *c.pluginIndex);
            EXPECT_EQ(choice->PluginModeName, c.name);
            EXPECT_EQ(choice->UsesRenderWindow, c.render);
        }
    }
}

TEST(HostPluginModes, IndicesArePluginIndices) {
    const std::vector<TPlugIn> list = {Plugin(false, "A", true), Plugin(true, "B", true),
                                       Plugin(true, "C", false)};
    HostPluginModes modes(&list);
    EXPECT_EQ(modes.Count(), 3u);
    EXPECT_EQ(modes.Name(0), "") << "A offers no mode";
    EXPECT_EQ(modes.Name(1), "B");
    // A's record asks for a render window, but without a mode that wish does not count.
    EXPECT_FALSE(modes.UsesRenderWindow(0));
    EXPECT_TRUE(modes.UsesRenderWindow(1));
    EXPECT_FALSE(modes.UsesRenderWindow(2));
    EXPECT_FALSE(modes.UsesRenderWindow(3));
    EXPECT_EQ(modes.Name(3), "");

    // The counters are globals, so they are set to zero to keep the counts right when the test is
    // repeated in one process.
    g_starts = g_ends = 0;
    modes.StartBenchmark(1);
    modes.EndBenchmark(1);
    modes.StartBenchmark(7); // past the list: nothing
    modes.EndBenchmark(7);
    EXPECT_EQ(g_starts, 1);
    EXPECT_EQ(g_ends, 1);

    // The plug-in does have a mode, so only the null entries can keep the calls from being made.
    std::vector<TPlugIn> without = {Plugin(true)};
    without[0].StartBenchmark = nullptr;
    without[0].EndBenchmark = nullptr;
    HostPluginModes bare(&without);
    bare.StartBenchmark(0); // a plug-in without the entries is not called
    bare.EndBenchmark(0);
}

} // namespace
} // namespace kt::plugins
