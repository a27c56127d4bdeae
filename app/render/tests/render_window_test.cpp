// The render window under a real display (Xvfb with Mesa's software
// renderer): set-up, frames and their counters, the overlay, Escape and
// close, the render thread and the throughput test.
#include "drawwin.h"
#include "gl_font.h"
#include "ini_file.h"
#include "kt/cp1251.h"
#include "fake_host.h"
#include "language.h"
#include "load_threads.h"
#include "paths.h"
#include "program_state.h"
#include "render_state.h"
#include "render_threads.h"
#include "scene.h"
#include "tick_source.h"

#include "kt/counted_string.h"
#include "kt/testing/environment.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QScreen>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace kt::render {
namespace {

namespace fs = std::filesystem;

template <typename Pred> bool PumpUntil(Pred pred, int timeoutMs = 20000) {
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// A clock that moves a fixed step each time it is read.
class SteppingTicks final : public session::TickSource {
public:
    explicit SteppingTicks(std::uint32_t step) : step_(step) {}
    std::uint32_t NowMs() override { return now_ += step_; }
    void Pass(std::uint32_t ms) { now_ += ms; }

private:
    std::uint32_t step_;
    std::uint32_t now_ = 1000;
};

struct Pixel {
    int r, g, b;
};

Pixel At(const QImage& image, int x, int y) {
    const QRgb p = image.pixel(x, y);
    return {qRed(p), qGreen(p), qBlue(p)};
}

// Counts pixels in a rectangle (top-left origin) that pass `test`.
template <typename Test> int Count(const QImage& image, QRect rect, Test test) {
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            n += test(At(image, x, y)) ? 1 : 0;
        }
    }
    return n;
}

bool White(Pixel p) {
    return p.r == 255 && p.g == 255 && p.b == 255;
}

class RenderWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        StoreCounted(host.state.RenderMode, "640x480x32");
        host.state.FullScreen = 0;
        host.lang = kt::lang::Defaults();
        session::SessionCounters().Reset();
        SetTickSource(&ticks);
    }

    void TearDown() override {
        if (host.thread) {
            host.thread->RunCount = 0;
        }
        ASSERT_TRUE(PumpUntil([] { return RunningRenderThreads() == 0; }));
        window.reset();
        SetTickSource(nullptr);
    }

    void Open() {
        std::string error;
        window = TFDraw::Create(host, &error);
        ASSERT_TRUE(window) << error;
        ASSERT_TRUE(window->HasRenderContext());
        ASSERT_TRUE(PumpUntil([&] { return window->isExposed(); }));
    }

    QImage GrabFrame() {
        window->GrabNextFrame();
        window->DrawFrame();
        return window->TakeGrab();
    }

    static void Save(const QImage& image, const char* name) {
        image.save(QString::fromUtf8((fs::path(KT_SCREENSHOT_DIR) / name).string().c_str()));
    }

    session::ManualTickSource ticks{5000};
    FakeHost host;
    std::unique_ptr<TFDraw> window;
};

TEST_F(RenderWindowTest, DrawsTheTexturedBatteryWithWhiteOverlay) {
    host.charge1 = 87.5f;
    host.charge2 = 100.0f;
    Open();
    EXPECT_TRUE(host.messages.empty());
    EXPECT_NE(Scene.BatteryTexture, 0u);
    EXPECT_NE(Scene.MetalTexture, 0u);
    EXPECT_EQ(window->title(), QString::fromLatin1("Kestrolt '05 - OpenGL Render"));
    EXPECT_EQ(window->size(), QSize(640, 480));

    Scene.SpinAngle = 40;
    const QImage frame = GrabFrame();
    ASSERT_EQ(frame.size(), QSize(640, 480));
    Save(frame, "render_classic.png");
    EXPECT_EQ(window->TakeGlError(), static_cast<unsigned>(GL_NO_ERROR));

    // The clear colour 0.1 in a corner the model never reaches.
    const Pixel corner = At(frame, 630, 240);
    EXPECT_NEAR(corner.r, 26, 1);
    EXPECT_NEAR(corner.b, 26, 1);
    // The label's blue covers a good part of the middle.
    const int blue = Count(frame, QRect(160, 120, 320, 240),
                           [](Pixel p) { return p.b > p.r + 60 && p.b > p.g + 20; });
    EXPECT_GT(blue, 4000);
    // Grey metal at the ends, lit and sphere-mapped.
    const int grey = Count(frame, QRect(0, 0, 640, 480), [](Pixel p) {
        return std::abs(p.r - p.b) < 30 && std::abs(p.r - p.g) < 30 && p.r > 60 && p.r < 250;
    });
    EXPECT_GT(grey, 300);
    // White text: the elapsed line at the top, the work counters at the
    // bottom left and the battery's charge at the bottom right.
    EXPECT_GT(Count(frame, QRect(0, 0, 200, 20), White), 40);
    EXPECT_GT(Count(frame, QRect(0, 400, 150, 80), White), 150);
    // Both charges whole inside the window, side by side.
    int rightmost = 0;
    int leftmost = 640;
    for (int y = 455; y < 480; ++y) {
        for (int x = 400; x < 640; ++x) {
            if (White(At(frame, x, y))) {
                rightmost = std::max(rightmost, x);
                leftmost = std::min(leftmost, x);
            }
        }
    }
    EXPECT_GT(rightmost, 600);
    EXPECT_LT(rightmost, 638);
    EXPECT_LT(leftmost, 560);
    EXPECT_GT(Count(frame, QRect(400, 455, 240, 25), White), 80);
    EXPECT_EQ(session::SessionCounters().framesRendered.load(), 1u);
}

TEST_F(RenderWindowTest, SpinClockAndTenSecondEstimate) {
    Open();
    Scene.EstimateTick = ticks.NowMs();
    Scene.TotalTimeText.clear();
    ticks.Advance(50);
    window->DrawFrame(); // measures the 50 ms
    const float before = Scene.SpinAngle;
    ticks.Advance(50);
    window->DrawFrame(); // turns by them: 50 / 25 degrees
    EXPECT_NEAR(Scene.SpinAngle - before, 2.0f, 1e-3f);
    EXPECT_EQ(Scene.FrameTime, 50u);

    // Exactly 10 s since the last estimate is not yet more than 10 s.
    ticks.Advance(10000 - 100);
    window->DrawFrame();
    EXPECT_TRUE(Scene.TotalTimeText.empty());
    EXPECT_EQ(host.saves, 0);
    ticks.Advance(1);
    window->DrawFrame();
    // No battery in the test's power-supply tree: no estimate.
    EXPECT_EQ(Scene.TotalTimeText, "Total:Unknown");
    EXPECT_EQ(host.saves, 1);
    ticks.Advance(5000);
    window->DrawFrame();
    EXPECT_EQ(host.saves, 1);
    EXPECT_EQ(session::SessionCounters().framesRendered.load(), 5u);
    EXPECT_EQ(window->TakeGlError(), static_cast<unsigned>(GL_NO_ERROR));
}

TEST_F(RenderWindowTest, RenderThreadCountsFramesUntilEscapeAborts) {
    Open();
    host.thread = StartRenderThread(*window);
    ASSERT_TRUE(PumpUntil([] { return session::SessionCounters().framesRendered.load() >= 20; }));
    EXPECT_EQ(window->TakeGlError(), static_cast<unsigned>(GL_NO_ERROR));

    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &other);
    EXPECT_EQ(host.aborts, 0);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &escape);
    EXPECT_EQ(host.aborts, 1);
    EXPECT_FALSE(window->isVisible());
    ASSERT_TRUE(PumpUntil([] { return RunningRenderThreads() == 0; }));
    const auto frames = session::SessionCounters().framesRendered.load();
    QCoreApplication::processEvents();
    EXPECT_EQ(session::SessionCounters().framesRendered.load(), frames);
}

TEST_F(RenderWindowTest, CloseAbortsOnlyWhileBenchmarking) {
    Open();
    host.benchmarking = false;
    window->close();
    EXPECT_EQ(host.aborts, 0);
    window.reset();

    host.benchmarking = true;
    Open();
    window->close();
    EXPECT_EQ(host.aborts, 1);
}

TEST_F(RenderWindowTest, FrameQueuedWhenTheSessionIsAbortedSavesNoRecord) {
    Open();
    // Read before the thread starts: its first request may come at once, and
    // then waits unanswered, so a count read after it would never move.
    const auto asked = RequestedFrames();
    host.thread = StartRenderThread(*window);
    // The next frame would be due for the estimate and its extra save.
    ticks.Advance(20000);
    // The user-interface thread is busy: the render thread's frame waits.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (RequestedFrames() == asked && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GT(RequestedFrames(), asked);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    host.AbortBenchmark();
    ASSERT_TRUE(PumpUntil([] { return RunningRenderThreads() == 0; }));
    EXPECT_EQ(host.saves, 0);
    EXPECT_EQ(session::SessionCounters().framesRendered.load(), 0u);
}

TEST_F(RenderWindowTest, ViewportKeepsTheConfiguredSize) {
    Open();
    window->makeCurrent();
    QResizeEvent resize(QSize(1000, 700), window->size());
    QCoreApplication::sendEvent(window.get(), &resize);
    window->makeCurrent();
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 640);
    EXPECT_EQ(viewport[3], 480);

    ResizeScene(640, 0);
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[3], 1);
    GLfloat projection[16] = {};
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    for (float v : projection) {
        EXPECT_TRUE(std::isfinite(v));
    }
    EXPECT_EQ(window->TakeGlError(), static_cast<unsigned>(GL_NO_ERROR));
}

TEST_F(RenderWindowTest, FullScreenKeepsTheDesktopModeAndTheConfiguredViewport) {
    host.state.FullScreen = 1;
    Open();
    ASSERT_TRUE(PumpUntil([&] { return window->size() == window->screen()->size(); }));
    EXPECT_TRUE(window->flags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(window->cursor().shape(), Qt::BlankCursor);
    window->DrawFrame();
    window->makeCurrent();
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 640);
    EXPECT_EQ(viewport[3], 480);
    EXPECT_EQ(window->TakeGlError(), static_cast<unsigned>(GL_NO_ERROR));
}

TEST_F(RenderWindowTest, RenderThreadEndsWhenItsWindowIsGone) {
    Open();
    auto control = StartRenderThread(*window);
    ASSERT_TRUE(PumpUntil([] { return session::SessionCounters().framesRendered.load() >= 3; }));
    window.reset();
    EXPECT_TRUE(PumpUntil([] { return RunningRenderThreads() == 0; }));
    EXPECT_EQ(control->RunCount.load(), 100);
}

TEST_F(RenderWindowTest, WithoutAPixelFormatTheWindowStaysAndFramesStillCount) {
    QSurfaceFormat impossible;
    impossible.setRedBufferSize(64);
    impossible.setDepthBufferSize(128);
    impossible.setVersion(99, 0);
    impossible.setProfile(QSurfaceFormat::CoreProfile);
    impossible.setRenderableType(QSurfaceFormat::OpenVG);
    std::string error;
    window = TFDraw::Create(host, &error, &impossible);
    ASSERT_TRUE(window);
    EXPECT_FALSE(window->HasRenderContext());
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].first, "Error");
    EXPECT_EQ(host.messages[0].second, "Unable to find suitable pixel format");
    Scene.EstimateTick = ticks.NowMs();
    ticks.Advance(10001);
    window->DrawFrame();
    EXPECT_EQ(session::SessionCounters().framesRendered.load(), 1u);
    EXPECT_EQ(host.saves, 1);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(RenderWindowTest, ResolutionTextWithoutSeparatorGivesNoWindow) {
    StoreCounted(host.state.RenderMode, "800x600");
    std::string error;
    EXPECT_FALSE(TFDraw::Create(host, &error));
    EXPECT_NE(error.find("800x600"), std::string::npos);
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(RenderWindowTest, ThroughputTestScoresAndClosesTheWindow) {
    StoreCounted(host.state.RenderMode, "800x600x32");
    // Every frame takes 25 ms: windows of 40 frames, 40 frames per second.
    SteppingTicks stepping(25);
    SetTickSource(&stepping);
    host.benchmarking = false;
    Open();
    host.state.GPUMarks = 0;
    // The first test frame turns by the interval of the scene's last frame,
    // whichever window drew it; start from a still scene.
    Scene.FrameTime = 0;
    std::uint32_t marksWhenFinished = 0;
    StartThroughputTest(*window, 3000, [&] {
        ++host.testsFinished;
        marksWhenFinished = host.state.GPUMarks;
        EXPECT_FALSE(window->isVisible()) << "the window closes first";
    });
    ASSERT_TRUE(PumpUntil([] { return Throughput.TestTotalMs >= 1500; }));
    window->GrabNextFrame();
    ASSERT_TRUE(PumpUntil([&] { return host.testsFinished == 1; }));
    ASSERT_TRUE(PumpUntil([] { return RunningRenderThreads() == 0; }));
    const QImage frame = window->TakeGrab();
    ASSERT_FALSE(frame.isNull());
    Save(frame, "render_throughput.png");
    // 39 + 40 + 40 frames per second over 3000 ms: 119 / 3000 * 99000.
    EXPECT_EQ(Throughput.TestTotalMs, 3000u);
    const std::uint32_t marks = host.state.GPUMarks; // a packed field
    EXPECT_EQ(marks, 3927u);
    EXPECT_EQ(marksWhenFinished, 3927u) << "the score is stored when `finished` runs";
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(host.aborts, 0);
    // Each frame turns by the previous one's 25 ms / 50; the first had none.
    EXPECT_EQ(Scene.SpinAngle, 59.5f);
    // Eleven models in a row: their colours fill the whole width.
    const int lit =
        Count(frame, QRect(0, 200, 800, 200), [](Pixel p) { return p.r + p.g + p.b > 120; });
    EXPECT_GT(lit, 10000);
    EXPECT_GT(Count(frame, QRect(0, 0, 200, 40), White), 40);
}

// Every character of every shipped language's texts has a glyph, and a
// Russian elapsed line is drawn whole: "Прошло:" before the time.
TEST_F(RenderWindowTest, TheOverlayShowsEveryLanguagesCharacters) {
    Open();
    const kt::IniFile file = kt::IniFile::Load(KT_LANGUAGE_FILE);
    const std::vector<std::string> languages = file.Sections();
    ASSERT_GE(languages.size(), 3u);
    std::string missing;
    for (const std::string& language : languages) {
        const TLanguage texts = kt::lang::Read(file, language);
        for (std::size_t i = 0; i < TLanguage::kCount; ++i) {
            for (const char ch : kt::cp1251::FromUtf16(texts.At(i))) {
                const std::string one(1, ch);
                if (ch != ' ' && OverlayTextWidth(one) <= 0 &&
                    missing.find(one) == std::string::npos) {
                    missing += one;
                }
            }
        }
    }
    EXPECT_EQ(kt::cp1251::ToUtf8(missing), "") << "characters without a glyph";

    host.lang.ElapsedTime = kt::cp1251::ToUtf16(kt::cp1251::FromUtf8("Прошло:"));
    const std::string line = kt::cp1251::FromUtf8("Прошло:");
    const QImage frame = GrabFrame();
    Save(frame, "render_russian.png");
    // Left of where the time begins, the word's white strokes.
    const int wordWidth = OverlayTextWidth(line.substr(0, line.size() - 1));
    EXPECT_GT(wordWidth, 40);
    EXPECT_GT(Count(frame, QRect(5, 0, wordWidth, 20), White), 60);
    host.lang = kt::lang::Defaults();
}

// On a scaled desktop (QT_SCALE_FACTOR, as CTest runs this test at 1.25,
// 1.5 and 2) the window keeps the configured size as the user sees it, and
// the scene and its overlay fill all of its device pixels.
TEST_F(RenderWindowTest, SceneAndOverlayFillTheWindowAtItsScale) {
    const QByteArray env = qgetenv("QT_SCALE_FACTOR");
    const double scale = env.isEmpty() ? 1.0 : env.toDouble();
    Open();
    EXPECT_EQ(window->size(), QSize(640, 480)) << "the configured size, in logical pixels";
    EXPECT_DOUBLE_EQ(window->devicePixelRatio(), scale);
    Scene.SpinAngle = 40;
    const QImage frame = GrabFrame();
    Save(frame, "render_scaled.png");
    const QSize device(static_cast<int>(std::lround(640 * scale)),
                       static_cast<int>(std::lround(480 * scale)));
    ASSERT_EQ(frame.size(), device);
    // The model turns about the middle of the window.
    double sumX = 0;
    double sumY = 0;
    int blue = 0;
    for (int y = 0; y < device.height(); ++y) {
        for (int x = 0; x < device.width(); ++x) {
            const Pixel p = At(frame, x, y);
            if (p.b > p.r + 60 && p.b > p.g + 20) {
                sumX += x;
                sumY += y;
                ++blue;
            }
        }
    }
    ASSERT_GT(blue, static_cast<int>(4000 * scale * scale));
    EXPECT_NEAR(sumX / blue, device.width() / 2.0, device.width() / 10.0);
    EXPECT_NEAR(sumY / blue, device.height() / 2.0, device.height() / 8.0);
    // The elapsed line at the top left, its glyphs as tall as the scale.
    int lowest = -1;
    int white = 0;
    for (int y = 0; y < device.height() / 4; ++y) {
        for (int x = 0; x < device.width() / 3; ++x) {
            if (White(At(frame, x, y))) {
                lowest = std::max(lowest, y);
                ++white;
            }
        }
    }
    EXPECT_GT(white, static_cast<int>(40 * scale * scale));
    // One or two lines of 15 logical pixels.
    EXPECT_LT(lowest, static_cast<int>(std::lround(34 * scale)));
    EXPECT_GT(lowest, static_cast<int>(std::lround(12 * scale)));
}

// Bench after Bench in one run: each test shows the window that the one
// before closed, without its set-up, and the pause between them is no
// frame's time. The same machine gives the same score every time.
TEST_F(RenderWindowTest, ThroughputTestsInARowScoreTheSame) {
    StoreCounted(host.state.RenderMode, "800x600x32");
    SteppingTicks stepping(25);
    SetTickSource(&stepping);
    host.benchmarking = false;
    Open();
    std::vector<std::uint32_t> scores;
    for (int run = 0; run < 3; ++run) {
        stepping.Pass(45000); // the user reads the panel, then presses Bench
        window->show();
        ASSERT_TRUE(PumpUntil([&] { return window->isExposed(); }));
        StartThroughputTest(*window, 3000, [&] { ++host.testsFinished; });
        ASSERT_TRUE(PumpUntil([&] { return host.testsFinished == run + 1; }));
        ASSERT_TRUE(PumpUntil([] { return RunningRenderThreads() == 0; }));
        EXPECT_EQ(Throughput.TestTotalMs, 3000u) << "run " << run;
        scores.push_back(std::uint32_t{host.state.GPUMarks}); // a copy: the field is packed
    }
    // 39 + 40 + 40 frames per second over 3000 ms each time, as in a single test.
    EXPECT_EQ(scores, (std::vector<std::uint32_t>{3927, 3927, 3927}));
}

} // namespace
} // namespace kt::render

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    ::testing::InitGoogleTest(&argc, argv);
    // A real X display, never Qt's offscreen stand-in: without Xvfb the
    // tests fail instead of passing on nothing.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    // Each run works on its own copy of the data package (the package is
    // held exclusively while open) and on an empty power-supply tree.
    const fs::path work =
        fs::temp_directory_path() / ("kt_render_gui_" + std::to_string(::getpid()));
    fs::create_directories(work / "Data");
    fs::create_directories(work / "power_supply");
    std::error_code ec;
    fs::copy_file(KT_TEST_PACKAGE, work / "Data" / "ktPro.kt3",
                  fs::copy_options::overwrite_existing, ec);
    if (ec) {
        (void)std::fprintf(stderr, "cannot copy the data package %s: %s\n", KT_TEST_PACKAGE,
                           ec.message().c_str());
        return 1;
    }
    kt::testing::SetEnv("KTBATTERY_SYSFS", (work / "power_supply").c_str());
    kt::paths::SetAppDirOverride(work.string());
    QGuiApplication app(argc, argv);
    const int result = RUN_ALL_TESTS();
    fs::remove_all(work, ec);
    return result;
}
