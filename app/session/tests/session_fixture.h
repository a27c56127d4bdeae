// What the session tests share: a host that records what the controller
// asks of the windows, a plug-in mode list, and a fixture with a portable
// program folder, a battery tree, a fixed log clock and a clock that moves
// only when told.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kt/cp1251.h"
#include "kt/testing/environment.h"
#include "kt/testing/scratch_dir.h"
#include "language.h"
#include "log.h"
#include "paths.h"
#include "program_state.h"
#include "session_controller.h"
#include "sysfs_tree.h"

namespace kt::session::testing {

// Texts are squeezed through cp1251, so an expected string can only hold characters of that code
// page.
inline std::string Utf8(const std::u16string& s) {
    return kt::cp1251::ToUtf8(kt::cp1251::FromUtf16(s));
}

// `calls` takes window and render-thread events in the order they happen, so a test can compare
// the whole list at once. Labels keep only their last text, while repaints, power displays and
// timers stay out of `calls` and do not disturb such a comparison.
class FakeHost : public SessionHost {
public:
    bool ShowRenderWindow(const std::string& caption, bool withRenderThread,
                          std::u16string* error) override {
        // A refusal leaves `hasRenderWindow` and `renderThread` as they were, and `error` must
        // point to a string because it is written unchecked.
        if (!renderError.empty()) {
            *error = renderError;
            calls.push_back("render refused");
            return false;
        }
        hasRenderWindow = true;
        renderThread = withRenderThread;
        // Gives "render with thread X" or "render X" for a caption X.
        calls.push_back(std::string("render ") + (withRenderThread ? "with thread " : "") +
                        caption);
        return true;
    }
    void CloseRenderWindow() override {
        calls.push_back("close render");
        renderThread = false;
        // The callback runs last, when `renderThread` is already false; an abort started from it
        // that calls StopRenderThread therefore adds no second entry.
        if (onRenderClose) {
            onRenderClose();
        }
    }
    bool HasRenderWindow() const override { return hasRenderWindow; }
    void StopRenderThread() override {
        // Logged only when a thread was running, so a session that stops a thread it never had
        // leaves `calls` empty.
        if (renderThread) {
            calls.push_back("stop render thread");
        }
        renderThread = false;
    }
    void ShowReaderWindow() override {
        readerShown = true;
        calls.push_back("show reader");
    }
    void HideReaderWindow() override {
        // Hiding a reader that is not shown leaves no entry, which lets the idle mode expect an
        // empty list.
        if (readerShown) {
            calls.push_back("hide reader");
        }
        readerShown = false;
    }
    void SetElapsedLabel(const std::u16string& text) override { elapsed = Utf8(text); }
    void SetTotalLabel(const std::u16string& text) override { total = Utf8(text); }
    void RepaintGauges() override { ++gaugeRepaints; }
    void ShowPowerState() override { ++powerShown; }
    void SetTimer1(bool on) override { timer1 = on; }
    void SetTimer2Interval(int ms) override { timer2 = ms; }
    void ShowMessage(const std::u16string& caption, const std::u16string& text) override {
        messages.push_back(Utf8(caption) + ": " + Utf8(text));
    }
    void OpenWithShell(const std::string& path) override { opened.push_back(path); }
    void EndProgram() override { ++ended; }

    std::u16string renderError;
    std::function<void()> onRenderClose;
    bool hasRenderWindow = false;
    bool renderThread = false;
    bool readerShown = false;
    std::vector<std::string> calls;
    std::vector<std::string> messages;
    std::vector<std::string> opened;
    std::string elapsed;
    std::string total;
    int gaugeRepaints = 0;
    int powerShown = 0;
    bool timer1 = false;
    int timer2 = 0;
    int ended = 0;
};

// A test fills `modes` with its plug-in list, and `calls` then shows by name which mode was
// started and ended, and in which order.
class FakeModes : public PluginModes {
public:
    struct Mode {
        std::string name;
        bool render;
    };
    std::vector<Mode> modes;
    std::vector<std::string> calls;

    std::size_t Count() const override { return modes.size(); }
    // at() throws std::out_of_range for an index past the list, so a wrong mode index fails the
    // test instead of reading beyond the vector.
    std::string Name(std::size_t i) const override { return modes.at(i).name; }
    bool UsesRenderWindow(std::size_t i) const override { return modes.at(i).render; }
    void StartBenchmark(std::size_t i) override { calls.push_back("start " + modes.at(i).name); }
    void EndBenchmark(std::size_t i) override { calls.push_back("end " + modes.at(i).name); }
};

// Waits until no thread started by a test is left, so that none outlives it.
inline bool WaitForThreads(std::chrono::seconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // The counts are asked before the deadline, so even a limit of zero returns true when no
    // thread is left.
    while (RunningLoadThreads() > 0 || RunningSamplingThreads() > 0) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The results folder a session made in `appDir`; empty when none.
inline std::string ResultsFolderIn(const std::string& appDir) {
    // The order of a directory_iterator is unspecified, so the result is only predictable while
    // `appDir` holds a single folder. Plain files are passed over, and a missing `appDir` throws.
    for (const auto& e : std::filesystem::directory_iterator(appDir)) {
        if (e.is_directory()) {
            return e.path().string();
        }
    }
    return {};
}

// Folders count as well, and a failure of stat for whatever reason reads as "not there".
inline bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Sample lines of a table (those with a semicolon, apart from the headers).
inline int TableRows(const std::string& csv) {
    int rows = 0;
    std::size_t start = 0;
    while (start < csv.size()) {
        std::size_t end = csv.find("\r\n", start);
        // A last line without CRLF still counts: `end` becomes the size, and the step of 2 then
        // carries `start` past it and ends the loop.
        end = end == std::string::npos ? csv.size() : end;
        const std::string line = csv.substr(start, end - start);
        // rfind with position 0 is a prefix test. "Minute;x\r\n1;2\r\n" gives 1: the first line
        // starts with "Minute", the second has a semicolon.
        rows += line.find(';') != std::string::npos && line.rfind("Minute", 0) != 0 ? 1 : 0;
        start = end + 2;
    }
    return rows;
}

// SetUp changes state of the whole process (program folder, XDG_CONFIG_HOME, log clock, run log),
// and TearDown has to undo it or the next test in the same process inherits it.
class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        app = dir.path() + "/app";
        std::filesystem::create_directories(app);
        kt::testing::WriteBytes(app + "/portable", "");
        kt::paths::SetAppDirOverride(app);
        kt::testing::SetEnv("XDG_CONFIG_HOME", (dir.path() + "/config").c_str());
        kt::session::SetLogClock([] {
            std::tm t{};
            // tm_year counts from 1900 and tm_mon from 0, so these values mean 22 December 2026,
            // 03:04:05, the same day as in the default results folder name.
            t.tm_year = 126;
            t.tm_mon = 11;
            t.tm_mday = 22;
            t.tm_hour = 3;
            t.tm_min = 4;
            t.tm_sec = 5;
            return t;
        });
        kt::session::ResetLogFolder();
        (void)kt::session::RunLog::Instance().Start(dir.path() + "/run.log");
        program.state = TProgramState{};
        program.state.GraphWidth = 600;
        program.state.GraphHeight = 420;
        program.lang = kt::lang::Defaults();
    }

    void TearDown() override {
        // The controller must go before the wait: its end is what stops a sampling thread left
        // idling by a plug-in session, and waiting first would run into the time limit.
        controller.reset();
        EXPECT_TRUE(WaitForThreads()) << "a thread outlived its test";
        kt::session::SetLogClock(nullptr);
        kt::session::SetLogFileOps(nullptr);
        (void)kt::session::RunLog::Instance().Start("");
        kt::paths::SetAppDirOverride(std::nullopt);
        kt::testing::UnsetEnv("XDG_CONFIG_HOME");
    }

    // A controller whose sampling thread and load threads are only recorded
    // (tests call Tick themselves), on the manual clock.
    SessionController& Make(SessionOptions extra = {}) {
        // Options set by the test are kept and only the empty ones are filled in; `ticks` is the
        // exception and is replaced by the manual clock in every case.
        SessionOptions o = std::move(extra);
        o.ticks = &clock;
        if (!o.modes) {
            o.modes = &modes;
        }
        if (!o.startSampling) {
            // Nothing runs here: the tick is stored and a bare control handed back. `ticks` and
            // `samplers` grow together, so equal indexes belong to the same start.
            o.startSampling = [this](std::function<bool()> tick) {
                ticks.push_back(std::move(tick));
                samplers.push_back(std::make_shared<ThreadControl>());
                return samplers.back();
            };
        }
        // With `realLoad` set the option stays empty, which leaves the starting of the load to the
        // controller.
        if (!o.startLoad && !realLoad) {
            o.startLoad = [this] {
                std::vector<std::shared_ptr<ThreadControl>> v;
                for (int i = 0; i < 6; ++i) {
                    v.push_back(std::make_shared<ThreadControl>());
                    // The fixture shares ownership of the controls, so a test can still read their
                    // RunCount after the session has let them go.
                    load.push_back(v.back());
                }
                return v;
            };
        }
        if (!o.readPowerStatus) {
            // `power` is read at each call, so a test may change it while a session runs.
            o.readPowerStatus = [this] { return power; };
        }
        if (o.programPath.empty()) {
            o.programPath = app + "/KTPro";
        }
        if (o.resultsFolderName.empty()) {
            o.resultsFolderName = "22_12_2026_1";
        }
        // The new controller is built before the assignment destroys the old one; reset
        // `controller` first when the two must not overlap.
        controller = std::make_unique<SessionController>(host, program, std::move(o));
        // Closing the render window during a benchmark aborts it, but a close after the benchmark
        // has ended does nothing more. The callback lives in `host`, so a test that replaces
        // `host` must call Make again afterwards.
        host.onRenderClose = [this] {
            if (controller->Benchmarking) {
                controller->AbortBenchmark();
            }
        };
        return *controller;
    }

    // Runs the session clock forward in 900 ms ticks, as the thread would.
    void RunFor(std::uint32_t ms) {
        // Time is rounded up to whole ticks: RunFor(1000) makes two ticks and moves the clock by
        // 1800 ms.
        for (std::uint32_t done = 0; done < ms; done += 900) {
            clock.Advance(900);
            controller->Tick();
        }
    }

    std::string Marker() const { return kt::paths::SessionMarker(); }
    // Must match the default folder name in Make; it does not follow a name that a test passes in
    // its options.
    std::string Results() const { return app + "/22_12_2026_1"; }

    // Declared first and so destroyed last, after the members that may still use paths inside it.
    kt::testing::ScratchDir dir;
    SysfsTree battery{"one_energy"};
    std::string app;
    ManualTickSource clock{1000};
    FakeHost host;
    FakeModes modes;
    kt::platform::SystemPowerStatus power{};
    std::vector<std::function<bool()>> ticks;
    std::vector<std::shared_ptr<ThreadControl>> samplers;
    std::vector<std::shared_ptr<ThreadControl>> load;
    // The test's own program state and texts; the controllers go first.
    kt::ProgramContext program;
    std::unique_ptr<SessionController> controller;
    // Make reads this flag, so set it before the call.
    bool realLoad = false; // the Classic mode starts the real load threads
};

} // namespace kt::session::testing
