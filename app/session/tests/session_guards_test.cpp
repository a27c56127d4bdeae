// Without logind and without buses (as on CI) the program runs on, and says
// so once in the log of the run.
#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "kt/testing/environment.h"
#include "kt/testing/scratch_dir.h"
#include "log.h"
#include "run_guards.h"
#include "session_controller.h"

namespace {

TEST(RunGuards, MissingServicesAreReportedOnceAndHoldNothing) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    kt::testing::SetEnv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/kt-system-bus");
    kt::testing::SetEnv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kt-session-bus");
    kt::testing::ScratchDir dir;
    ASSERT_FALSE(kt::session::RunLog::Instance().Start(dir / "run.log"));

    kt::session::RunGuards guards;
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(guards.HoldSleepLock());
        EXPECT_FALSE(guards.InhibitScreenSaver());
    }
    guards.ReleaseScreenSaver();
    EXPECT_FALSE(guards.SleepLockHeld());
    EXPECT_FALSE(guards.ScreenSaverInhibited());

    const std::string log = kt::testing::ReadBytes(dir / "run.log");
    int lines = 0;
    for (char c : log) {
        lines += c == '\n' ? 1 : 0;
    }
    EXPECT_EQ(lines, 2) << log;
    EXPECT_NE(log.find("Suspend and shut-down cannot be held off"), std::string::npos);
    EXPECT_NE(log.find("The screen saver cannot be held off"), std::string::npos);
    (void)kt::session::RunLog::Instance().Start("");
}

// The program's hand-off runs the sampling thread's work on the interface
// thread and lets the sampling thread go on only afterwards.
TEST(RunGuards, BlockingUiCallRunsOnTheInterfaceThread) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    QObject window;
    const kt::session::UiCall ui = kt::session::BlockingUiCall(&window);
    std::thread::id ranOn;
    std::atomic<bool> back{false};
    std::thread sampler([&] {
        ui([&] { ranOn = std::this_thread::get_id(); });
        back = true;
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!back && std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    sampler.join();
    EXPECT_TRUE(back);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

// The program's ticks come from a timer of the interface thread: the first
// at once, then once a second, until the stand-in control is stopped or
// dropped or a tick asks for the end; an ended ticker leaves nothing behind.
TEST(RunGuards, InterfaceTicksRunUntilTheirControlOrATickEndsThem) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    const auto base = app.children().size();
    struct Ticker {
        int ticks = 0;
        std::thread::id ranOn;
        std::shared_ptr<kt::session::ThreadControl> control;
    };
    Ticker stopped, dropped, failing;
    for (Ticker* t : {&stopped, &dropped, &failing}) {
        t->control = kt::session::StartInterfaceTicks([t, &failing] {
            t->ranOn = std::this_thread::get_id();
            return ++t->ticks < 3 || t != &failing;
        });
    }
    EXPECT_EQ(kt::session::RunningSamplingThreads(), 0) << "no thread of its own";
    QCoreApplication::processEvents();
    for (const Ticker* t : {&stopped, &dropped, &failing}) {
        EXPECT_EQ(t->ticks, 1) << "the first tick at once";
        EXPECT_EQ(t->ranOn, std::this_thread::get_id());
    }
    const auto pump = [](const std::function<bool()>& until, std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!until() && std::chrono::steady_clock::now() < end) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    };
    pump([&] { return failing.ticks >= 3; }, std::chrono::seconds(10));
    ASSERT_EQ(failing.ticks, 3);
    stopped.control->Stop();
    dropped.control.reset();
    const int stoppedAt = stopped.ticks;
    const int droppedAt = dropped.ticks;
    pump([&] { return app.children().size() == base; }, std::chrono::seconds(5));
    pump([] { return false; }, std::chrono::milliseconds(1500));
    EXPECT_EQ(stopped.ticks, stoppedAt);
    EXPECT_EQ(dropped.ticks, droppedAt);
    EXPECT_EQ(failing.ticks, 3);
    EXPECT_EQ(stopped.control->RunCount.load(), 0);
    EXPECT_EQ(failing.control->RunCount.load(), 100) << "a tick's end is not a stop";
    EXPECT_EQ(app.children().size(), base);
}

} // namespace
