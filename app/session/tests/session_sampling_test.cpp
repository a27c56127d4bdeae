// The sampling thread's body on a real thread: its ticks run on the
// user-interface thread (here the test's own loop), and it ends after a
// stop request without anybody waiting for it.
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>

#include "session_fixture.h"

namespace kt::session::testing {
namespace {

using namespace std::chrono_literals;

// The user-interface thread's queue: other threads hand work in and wait
// for it; the test thread runs it.
class UiLoop {
public:
    UiCall Call() {
        return [this](const std::function<void()>& work) {
            std::promise<void> done;
            auto finished = done.get_future();
            {
                std::lock_guard lock(mutex_);
                queue_.push_back({&work, &done});
            }
            cv_.notify_all();
            finished.wait();
        };
    }
    // Runs queued work until `until` holds or the time is up.
    bool Pump(const std::function<bool()>& until, std::chrono::milliseconds limit = 5s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!until()) {
            if (std::chrono::steady_clock::now() >= end) {
                return false;
            }
            std::unique_lock lock(mutex_);
            if (!cv_.wait_for(lock, 2ms, [&] { return !queue_.empty(); })) {
                continue;
            }
            Item item = queue_.front();
            queue_.pop_front();
            lock.unlock();
            (*item.work)();
            item.done->set_value();
        }
        return true;
    }
    std::size_t Waiting() {
        std::lock_guard lock(mutex_);
        return queue_.size();
    }

private:
    struct Item {
        const std::function<void()>* work;
        std::promise<void>* done;
    };
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Item> queue_;
};

TEST(SamplingThread, TicksRunOnTheInterfaceThreadUntilStopped) {
    UiLoop ui;
    int ticks = 0;
    std::thread::id where;
    auto control = StartSamplingThread(
        ui.Call(),
        [&] {
            ++ticks;
            where = std::this_thread::get_id();
            return true;
        },
        2ms);
    ASSERT_TRUE(ui.Pump([&] { return ticks >= 3; }));
    EXPECT_EQ(where, std::this_thread::get_id());

    // A stop while a tick waits for the interface thread lets it finish.
    for (int i = 0; i < 1000 && ui.Waiting() == 0; ++i) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(ui.Waiting(), 1u);
    control->RunCount = 0;
    const int before = ticks;
    ASSERT_TRUE(ui.Pump([&] { return ticks == before + 1; }));
    EXPECT_TRUE(ui.Pump([] { return RunningSamplingThreads() == 0; }));
    EXPECT_EQ(ticks, before + 1);
}

TEST(SamplingThread, AFailingTickEndsTheThread) {
    UiLoop ui;
    int ticks = 0;
    auto control = StartSamplingThread(
        ui.Call(), [&] { return ++ticks < 2; }, 1ms);
    EXPECT_TRUE(ui.Pump([] { return RunningSamplingThreads() == 0; }));
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(control->RunCount.load(), 100);
}

// The controller's own thread on the interface loop: the session clock moves
// with each tick, and the stop of the abort (or of the controller's end)
// ends it.
TEST_F(SessionTest, ControllerThreadDrivesTheClock) {
    UiLoop ui;
    SessionOptions o;
    o.ui = ui.Call();
    o.startSampling = nullptr;
    o.ticks = &clock;
    o.modes = &modes;
    o.readPowerStatus = [this] { return power; };
    o.resultsFolderName = "22_12_2026_1";
    controller = std::make_unique<SessionController>(host, program, std::move(o));
    program.state.TestMode = kIdle;
    controller->BeginBenchmark();
    clock.Advance(5000);
    ASSERT_TRUE(ui.Pump([&] { return controller->SessionTime == 5000; }));
    EXPECT_EQ(host.elapsed, "Elapsed:0:00:05");
    controller->AbortBenchmark();
    EXPECT_TRUE(ui.Pump([] { return RunningSamplingThreads() == 0; }));

    // A plug-in session leaves its thread idling; the controller's end stops it.
    modes.modes = {{"Spin", false}};
    program.state.TestMode = 3;
    controller->BeginBenchmark();
    controller->AbortBenchmark();
    EXPECT_EQ(controller->LiveSamplingThreads(), 1);
    const std::uint32_t idle = controller->SessionTime;
    clock.Advance(5000);
    ui.Pump([] { return false; }, 1200ms);
    EXPECT_EQ(controller->SessionTime, idle) << "an idle thread changes nothing";
    controller.reset();
    EXPECT_TRUE(ui.Pump([] { return RunningSamplingThreads() == 0; }));
}

} // namespace
} // namespace kt::session::testing
