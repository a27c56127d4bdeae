// The begin as a transaction: a begin that fails after its load started
// stops just that load, in every mode, and leaves no folder it made.
#include <filesystem>

#include "results_folder_guard.h"
#include "session_fixture.h"

namespace kt::session::testing {
namespace {

// Each case lists the calls expected from the host and the plug-in, the start followed by its
// undoing. In Classic mode the render thread has to stop before its window closes.
TEST_F(SessionTest, AFailedMarkerUndoesTheLoadOfEveryMode) {
    struct Case {
        const char* name;
        std::uint8_t mode;
        bool pluginRender;
        std::vector<std::string> calls;
        std::vector<std::string> pluginCalls;
    };
    const std::string caption = kRenderCaption;
    const Case cases[] = {
        {"Classic",
         kClassic,
         false,
         {"render with thread " + caption, "stop render thread", "close render"},
         {}},
        {"Reader", kReader, false, {"show reader", "hide reader"}, {}},
        {"Idle", kIdle, false, {}, {}},
        {"plug-in with a render window",
         kFirstPluginMode,
         true,
         {"render " + caption, "close render"},
         {"start Spin", "end Spin"}},
        {"plug-in without one", kFirstPluginMode, false, {}, {"start Spin", "end Spin"}},
    };
    // A non-empty folder stands where the marker file should go, so the marker cannot be written.
    // It is made once and makes the begin fail in every round.
    std::filesystem::create_directories(Marker() + "/blocked");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old controller goes first, so that none is left working with the host and modes
        // replaced below.
        controller.reset();
        host = FakeHost{};
        modes.modes = {{"Spin", c.pluginRender}};
        modes.calls.clear();
        load.clear();
        program.state.TestMode = c.mode;
        // Index 0 is the single entry, Spin, set up above; the modes that are not plug-ins make no
        // plug-in calls.
        program.state.PluginIndex = 0;
        SessionController& s = Make();
        s.BeginBenchmark();
        ASSERT_FALSE(s.Benchmarking);
        EXPECT_EQ(host.calls, c.calls);
        EXPECT_EQ(modes.calls, c.pluginCalls);
        // Classic is the one mode here that starts load threads, so the list must be filled there
        // and empty elsewhere.
        EXPECT_EQ(load.empty(), c.mode != kClassic);
        for (const auto& t : load) {
            EXPECT_EQ(t->RunCount.load(), 0) << "a load thread was left running";
        }
        // The log of the failed begin stays to say why.
        EXPECT_TRUE(FileExists(Results() + "/Log.txt"));
        // An abort afterwards has no session to end and stops nothing twice.
        s.AbortBenchmark();
        // The lists are the same as before the abort, so nothing was stopped a second time.
        EXPECT_EQ(host.calls, c.calls);
        EXPECT_EQ(modes.calls, c.pluginCalls);
        // Clears the log that was kept, so the next round cannot find it and pass by mistake.
        std::filesystem::remove_all(Results());
    }
}

class FolderGuard : public ::testing::Test {
protected:
    void SetUp() override {
        kt::testing::WriteBytes(dir.path() + "/portable", "");
        // The override holds for the whole process, so TearDown has to take it back before other
        // tests run.
        kt::paths::SetAppDirOverride(dir.path());
    }
    void TearDown() override { kt::paths::SetAppDirOverride(std::nullopt); }

    kt::testing::ScratchDir dir;
};

// The guard makes the folder when constructed and decides in its destructor whether to remove it.
// It stays if it was committed, holds something or existed before.
TEST_F(FolderGuard, RemovesOnlyAnEmptyFolderItMadeAndNotCommitted) {
    struct Case {
        const char* name;
        bool existedBefore;
        bool filled; // something was written into it meanwhile
        bool commit;
        bool stays;
    };
    const Case cases[] = {
        {"made, then the begin failed", false, false, false, false},
        {"made and committed", false, false, true, true},
        {"made and filled before the begin failed", false, true, false, true},
        {"an earlier session's folder of this run", true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = dir.path() + "/results";
        // Three of the four cases leave the folder behind, so each round has to start by removing
        // it.
        std::filesystem::remove_all(folder);
        if (c.existedBefore) {
            std::filesystem::create_directory(folder);
        }
        {
            // Lives in a block of its own, because the removal can be checked only after the
            // destructor has run.
            ResultsFolderGuard guard(folder);
            ASSERT_FALSE(guard.Error()) << guard.Error().message();
            EXPECT_TRUE(std::filesystem::is_directory(folder));
            // The file alone must keep the folder, even without a commit; it may be the log that
            // explains the failure.
            if (c.filled) {
                kt::testing::WriteBytes(folder + "/Log.txt", "why");
            }
            if (c.commit) {
                guard.Commit();
            }
        }
        EXPECT_EQ(std::filesystem::is_directory(folder), c.stays);
    }
}

TEST_F(FolderGuard, SaysWhyThereIsNoFolder) {
    kt::testing::WriteBytes(dir.path() + "/taken", "a file");
    struct Case {
        const char* name;
        std::string folder;
        std::errc error;
    };
    const Case cases[] = {
        {"no path", "", std::errc::invalid_argument},
        {"a file in the way", dir.path() + "/taken", std::errc::not_a_directory},
        {"no parent", dir.path() + "/missing/results", std::errc::no_such_file_or_directory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            ResultsFolderGuard guard(c.folder);
            // Comparing two error codes also compares their categories, so the guard has to report
            // a generic one, as make_error_code does.
            EXPECT_EQ(guard.Error(), std::make_error_code(c.error));
        }
        // Checked after the guard is gone: a guard that failed must not remove what was in its
        // way.
        EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() + "/taken"));
    }
}

} // namespace
} // namespace kt::session::testing
