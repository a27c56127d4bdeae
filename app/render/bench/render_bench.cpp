// Frames per second of the Classic scene and of the throughput test's frame,
// each through its thread (the hand-off to the user-interface thread, the
// counters and the overlay) and as a bare loop of the same display lists in
// the same context. Run under a display: xvfb-run -a render_bench.
#include "drawwin.h"
#include "language.h"
#include "load_threads.h"
#include "paths.h"
#include "program_state.h"
#include "render_host.h"
#include "render_state.h"
#include "render_threads.h"
#include "scene.h"

#include "kt/counted_string.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOpenGLContext>

#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace kt::render;

// Plays the session controller for the window. TFDraw keeps a reference to it, so each benchmark
// declares the host before the window and thereby destroys it after the window.
class BenchHost final : public RenderSessionHost {
public:
    // Set only by BM_ClassicThroughThread. It stays empty in the other benchmarks, which is why
    // AbortBenchmark tests it before use.
    std::shared_ptr<kt::session::ThreadControl> thread;
    bool Benchmarking() const override { return true; }
    void AbortBenchmark() override {
        if (thread) {
            thread->RunCount = 0;
        }
    }
    // A fixed 3725 seconds, which is 1:02:05 as H:MM:SS, so the elapsed time does not vary between
    // frames or runs.
    std::uint32_t SessionTime() const override { return 3725000; }
    void SaveRecordNow() override {}
    // Battery 1 is present at 87.5 percent and any other number counts as absent.
    std::optional<float> BatteryCharge(int battery) const override {
        return battery == 1 ? std::optional<float>(87.5f) : std::nullopt;
    }
    void ShowMessage(std::string_view title, std::string_view text) override {
        (void)std::fprintf(stderr, "%.*s: %.*s\n", int(title.size()), title.data(),
                           int(text.size()), text.data());
    }
    TProgramState& State() override { return state; }
    const TLanguage& Texts() const override { return lang; }

    TProgramState state{};
    TLanguage lang = kt::lang::Defaults();
};

// Create parses RenderMode from the host's state, so the mode must be stored before the call. A
// null result means that the error is already on stderr, and the caller skips its benchmark.
std::unique_ptr<TFDraw> OpenWindow(BenchHost& host, const char* mode) {
    kt::StoreCounted(host.state.RenderMode, mode);
    host.state.FullScreen = 0;
    std::string error;
    auto window = TFDraw::Create(host, &error);
    if (!window) {
        (void)std::fprintf(stderr, "%s\n", error.c_str());
        return nullptr;
    }
    // BeginFrame refuses to draw until the window is exposed, so timing must not start earlier.
    // Exposure arrives as an event, hence the polling.
    while (!window->isExposed()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return window;
}

// Keeps processing events while it waits: a thread may still be waiting for this thread to run its
// frame, and would not end if this thread simply blocked.
void WaitUntilThreadsEnd() {
    while (RunningRenderThreads() != 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

void BM_ClassicThroughThread(benchmark::State& state) {
    BenchHost host;
    auto window = OpenWindow(host, "640x480x32");
    if (!window) {
        state.SkipWithError("no window");
        return;
    }
    auto& frames = kt::session::SessionCounters().framesRendered;
    host.thread = StartRenderThread(*window);
    for (auto _ : state) {
        // One iteration lasts until the rendered-frame counter moves on from n. The frames run
        // inside processEvents on this thread, which sleeps there while no event is pending.
        const auto n = frames.load();
        while (frames.load() == n) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }
    // The window is destroyed at the end of the function, before the host and its thread control,
    // so the thread has to be stopped and gone by then.
    host.thread->RunCount = 0;
    WaitUntilThreadsEnd();
    state.SetItemsProcessed(state.iterations());
}

// The whole frame with its counters and overlay, called directly: the
// difference to the threaded figure is the hand-off alone.
void BM_ClassicFrameDirect(benchmark::State& state) {
    BenchHost host;
    auto window = OpenWindow(host, "640x480x32");
    if (!window) {
        state.SkipWithError("no window");
        return;
    }
    for (auto _ : state) {
        window->DrawFrame();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ClassicBareLoop(benchmark::State& state) {
    BenchHost host;
    auto window = OpenWindow(host, "640x480x32");
    if (!window) {
        state.SkipWithError("no window");
        return;
    }
    for (auto _ : state) {
        // DrawFrame also makes the context current for each frame, so that cost is in both
        // figures.
        window->makeCurrent();
        DrawModel();
        // Scene is shared by the whole process, so the angle carries on from the benchmark before.
        // At half a degree a pass, a full turn takes 720 passes.
        Scene.SpinAngle += 0.5f;
        window->context()->swapBuffers(window.get());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ThroughputThroughThread(benchmark::State& state) {
    BenchHost host;
    auto window = OpenWindow(host, "800x600x32");
    if (!window) {
        state.SkipWithError("no window");
        return;
    }
    // The longest duration the parameter can hold, 4294967295 ms or about 49 days, so the test
    // cannot run out during the measurement.
    StartThroughputTest(*window, 0xFFFFFFFFu);
    for (auto _ : state) {
        // This counter moves when a frame is requested, not when it is finished. The thread waits
        // for each frame before asking for the next, so in steady running one request still stands
        // for one frame.
        const auto n = RequestedFrames();
        while (RequestedFrames() == n) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }
    // The test ends when its window goes away.
    window.reset();
    WaitUntilThreadsEnd();
    state.SetItemsProcessed(state.iterations());
}

void BM_ThroughputBareLoop(benchmark::State& state) {
    BenchHost host;
    auto window = OpenWindow(host, "800x600x32");
    if (!window) {
        state.SkipWithError("no window");
        return;
    }
    for (auto _ : state) {
        window->makeCurrent();
        DrawTestModels();
        Scene.SpinAngle += 0.5f;
        window->context()->swapBuffers(window.get());
    }
    state.SetItemsProcessed(state.iterations());
}

// Wall-clock time is needed because this thread sleeps while it waits for events, and its
// processor time would leave that out. Items per second then read as frames per second.
BENCHMARK(BM_ClassicThroughThread)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_ClassicFrameDirect)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_ClassicBareLoop)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_ThroughputThroughThread)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_ThroughputBareLoop)->UseRealTime()->MinTime(3.0);

} // namespace

int main(int argc, char** argv) {
    // An explicit choice of platform is kept. The default has to be in the environment before
    // QGuiApplication is constructed, which reads it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    // The process id in the name keeps runs at the same time from sharing, or removing, each
    // other's directory.
    const fs::path work =
        fs::temp_directory_path() / ("kt_render_bench_" + std::to_string(::getpid()));
    std::error_code ec;
    fs::create_directories(work / "Data", ec);
    fs::copy_file(KT_TEST_PACKAGE, work / "Data" / "ktPro.kt3",
                  fs::copy_options::overwrite_existing, ec);
    kt::paths::SetAppDirOverride(work.string());
    // Qt takes its own options out of argc and argv first, and the benchmark library then parses
    // what is left.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(work, ec);
    return 0;
}
