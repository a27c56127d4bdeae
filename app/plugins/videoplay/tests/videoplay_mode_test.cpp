// The "Video playback" mode as a user meets it: the real plug-in loaded by
// the program's loader, listed in the options window, played in the
// program's render window during a session, and ended by Escape.
#include <QComboBox>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fake_hardware_decoder.h"
#include "mode_session_fixture.h"
#include "options_list.h"

namespace {

using kt::modekit::testing::ModeSessionTest;
using kt::modekit::testing::OptionsList;
using kt::modekit::testing::WaitUntil;

class VideoplayMode : public ModeSessionTest {
protected:
    void SetUp() override {
        ModeSessionTest::SetUp();
        SetUpFolder(VIDEOPLAY_FOLDER);
    }
};

TEST_F(VideoplayMode, IsListedWithTheRenderSettings) {
    OptionsList options(dir.path() + "/ktPro.ini");
    const int entry = options.Find("Video playback");
    ASSERT_GE(entry, 3) << "the mode list lacks the plug-in's mode";
    options.window->ComboBox3Change(entry);
    EXPECT_GE(ProgramState.TestMode, 3);
    EXPECT_EQ(std::string(kt::ReadCounted(ProgramState.PluginModeName)), "Video playback");
    EXPECT_FALSE(options.window->ComboBox2()->isHidden()) << "the resolution box belongs to the mode";
}

TEST_F(VideoplayMode, PlaysInTheRenderWindowAndSaysWhichDecoderUntilEscape) {
    ASSERT_TRUE(Choose("Video playback", "640x360x32"));
    kt::session::SessionController& session = MakeSession();
    session.BeginBenchmark();
    ASSERT_TRUE(session.Benchmarking);
    ASSERT_TRUE(renderHost.draw);

    // The decoder and the clip, once playback has begun. This machine has
    // no VA-API decoder: the software one plays, and the log says why.
    ASSERT_TRUE(WaitUntil([&] { return SessionLog().find("clip: ") != std::string::npos; }, 20000))
        << SessionLog();
    const std::string log = SessionLog();
    EXPECT_NE(log.find("videoplay " VIDEOPLAY_VERSION ": video decoder: software H.264 (avdec_h264); "
                       "no VA-API H.264 decoder on this machine"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("clip: H.264 (High Profile), 1920x1080, 30 frames/s, "), std::string::npos)
        << log;

    // The surface fills the render window, and the frames move on.
    auto* surface = ModeContent();
    ASSERT_NE(surface, nullptr) << "nothing was laid over the render window";
    EXPECT_EQ(surface->size(), QSize(640, 360));
    QTest::qWait(500);
    const QImage first = Screenshot();
    QTest::qWait(1000);
    const QImage second = Screenshot();
    ASSERT_FALSE(first.isNull());
    // Kept for a person to look at.
    std::filesystem::create_directories(VIDEOPLAY_SHOTS);
    first.save(VIDEOPLAY_SHOTS "/video-playback-1.png");
    second.save(VIDEOPLAY_SHOTS "/video-playback-2.png");
    EXPECT_NE(first, second) << "the picture stood still for a second";

    // A sample every ten seconds, with frames shown.
    ASSERT_TRUE(WaitUntil([&] { return SessionLog().find("sample 1: frames shown ") != std::string::npos; },
                          15000))
        << SessionLog();
    const std::string sample = SessionLog().substr(SessionLog().find("sample 1: frames shown "));
    EXPECT_EQ(sample.find("frames shown 0,"), std::string::npos) << sample;

    // The decoder and the counts of the sample in the run conditions, and
    // the report's row says "software".
    const auto conditions = PluginConditions();
    ASSERT_EQ(conditions.count("video decoder"), 1u) << SessionLog();
    ASSERT_EQ(conditions.at("video decoder").size(), 1u);
    EXPECT_THAT(conditions.at("video decoder").front(),
                ::testing::StartsWith("software H.264 (avdec_h264); no VA-API H.264 decoder on this machine"));
    EXPECT_THAT(conditions.at("clip").front(), ::testing::StartsWith("H.264 (High Profile), 1920x1080"));
    ASSERT_EQ(conditions.count("frames shown"), 1u);
    EXPECT_GT(std::stoi(conditions.at("frames shown").front()), 0);
    ASSERT_EQ(conditions.count("frames dropped"), 1u);
    EXPECT_GE(std::stoi(conditions.at("frames dropped").front()), 0);
    EXPECT_THAT(ConditionsRow("Video decoder"), ::testing::StartsWith("software H.264"));


    // Escape in the picture reaches the render window, which aborts.
    ASSERT_TRUE(PressEscapeInTheMode());
    EXPECT_FALSE(session.Benchmarking);
    QTest::qWait(100);
    EXPECT_EQ(ModeContent(), nullptr) << "the plug-in left its window behind";
}

TEST_F(VideoplayMode, AHardwareDecoderThatFailsGivesWayToTheSoftwareOneAndSaysSo) {
    // This machine has no VA-API; a hardware decoder that refuses the
    // stream stands in for a broken driver.
    const videoplay::testing::FakeHardwareDecoder hardware("vah264dec");
    ASSERT_TRUE(Choose("Video playback", "320x240x32"));
    kt::session::SessionController& session = MakeSession();
    session.BeginBenchmark();
    ASSERT_TRUE(WaitUntil([&] { return SessionLog().find("clip: ") != std::string::npos; }, 20000))
        << SessionLog();
    const std::string log = SessionLog();
    EXPECT_NE(log.find("videoplay " VIDEOPLAY_VERSION ": the hardware decoder vah264dec failed ("),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("; falling back to software decoding"), std::string::npos) << log;

    const auto conditions = PluginConditions();
    ASSERT_EQ(conditions.count("video decoder"), 1u) << SessionLog();
    EXPECT_THAT(conditions.at("video decoder").back(),
                ::testing::StartsWith("software H.264 (avdec_h264); the hardware decoder vah264dec failed"));
    EXPECT_THAT(ConditionsRow("Video decoder"), ::testing::HasSubstr("software H.264 (avdec_h264)"));
    EXPECT_THAT(ConditionsRow("Video decoder"), ::testing::Not(::testing::HasSubstr("hardware VA-API")));

    // The software decoder plays on.
    ASSERT_TRUE(WaitUntil([&] { return ModeContent() != nullptr; }, 5000));
    const QImage first = Screenshot();
    QTest::qWait(1000);
    EXPECT_NE(first, Screenshot()) << "the picture stood still after the fall-back";
    session.AbortBenchmark();
}

TEST_F(VideoplayMode, TheProgramClosingDuringPlaybackTakesThePictureAway) {
    // The main window closed mid-session: the program deletes its render
    // window with the mode still playing in it, and no abort comes.
    ASSERT_TRUE(Choose("Video playback", "320x240x32"));
    kt::session::SessionController& session = MakeSession();
    session.BeginBenchmark();
    ASSERT_TRUE(WaitUntil([&] { return SessionLog().find("clip: ") != std::string::npos; }, 20000))
        << SessionLog();
    renderHost.draw.reset();
    QTest::qWait(300); // frames still on their way find no window
    modeSession.reset();
    // The next session of the run plays again.
    kt::session::SessionController& next = MakeSession();
    next.BeginBenchmark();
    ASSERT_TRUE(next.Benchmarking);
    EXPECT_TRUE(WaitUntil([&] { return ModeContent() != nullptr; }, 5000));
}

} // namespace
