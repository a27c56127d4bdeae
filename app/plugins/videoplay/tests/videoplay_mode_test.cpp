// The "Video playback" modes as a user meets them, each of its codecs: the
// real plug-in loaded by the program's loader, listed in the options window,
// played in the program's render window during a session, and ended by
// Escape.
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

// One plug-in of the mode, as this machine plays it: it has no VA-API, so
// the software decoder plays.
struct Variant {
    const char* plugin;   // its folder, and the name its log lines carry
    const char* mode;     // its entry in the mode list
    const char* codec;    // as the decoder choice names it
    const char* software; // the decoder that plays here
    const char* hardware; // the VA-API decoder that a broken machine would offer
    const char* caps;     // what that decoder takes
    const char* clip;     // the codec as GStreamer describes the clip
};

const Variant kVariants[] = {
    {"videoplay", "Video playback", "H.264", "avdec_h264", "vah264dec", "video/x-h264",
     "H.264 (High Profile)"},
    {"videoplay_vp9", "Video playback (VP9)", "VP9", "vp9dec", "vavp9dec", "video/x-vp9", "VP9"},
};

class VideoplayMode : public ModeSessionTest, public ::testing::WithParamInterface<Variant> {
protected:
    void SetUp() override {
        ModeSessionTest::SetUp();
        SetUpFolder(std::string(VIDEOPLAY_PLUGINS "/") + GetParam().plugin);
    }

    // "software H.264 (avdec_h264)"
    static std::string Software() {
        return std::string("software ") + GetParam().codec + " (" + GetParam().software + ")";
    }
    // "no VA-API H.264 decoder on this machine"
    static std::string NoHardware() {
        return std::string("no VA-API ") + GetParam().codec + " decoder on this machine";
    }
    // The start of the plug-in's lines in the session log.
    static std::string Who() { return std::string(GetParam().plugin) + " " VIDEOPLAY_VERSION ": "; }
};

INSTANTIATE_TEST_SUITE_P(Codecs, VideoplayMode, ::testing::ValuesIn(kVariants),
                         [](const ::testing::TestParamInfo<Variant>& info) {
                             return std::string(info.param.plugin);
                         });

TEST_P(VideoplayMode, IsListedWithTheRenderSettings) {
    OptionsList options(program, dir.path() + "/ktPro.ini");
    const int entry = options.Find(GetParam().mode);
    ASSERT_GE(entry, 3) << "the mode list lacks the plug-in's mode";
    options.window->ComboBox3Change(entry);
    EXPECT_GE(program.state.TestMode, 3);
    EXPECT_EQ(std::string(kt::ReadCounted(program.state.PluginModeName)), GetParam().mode);
    EXPECT_FALSE(options.window->ComboBox2()->isHidden()) << "the resolution box belongs to the mode";
}

TEST_P(VideoplayMode, PlaysInTheRenderWindowAndSaysWhichDecoderUntilEscape) {
    ASSERT_TRUE(Choose(GetParam().mode, "640x360x32"));
    kt::session::SessionController& session = MakeSession();
    session.BeginBenchmark();
    ASSERT_TRUE(session.Benchmarking);
    ASSERT_TRUE(renderHost.draw);

    // The decoder and the clip, once playback has begun. This machine has
    // no VA-API decoder: the software one plays, and the log says why.
    ASSERT_TRUE(WaitUntil([&] { return SessionLog().find("clip: ") != std::string::npos; }, 20000))
        << SessionLog();
    const std::string log = SessionLog();
    EXPECT_NE(log.find(Who() + "video decoder: " + Software() + "; " + NoHardware()),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(std::string("clip: ") + GetParam().clip + ", 1920x1080, 30 frames/s, "),
              std::string::npos)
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
    const std::string shots = std::string(VIDEOPLAY_SHOTS "/") + GetParam().plugin;
    first.save(QString::fromStdString(shots + "-1.png"));
    second.save(QString::fromStdString(shots + "-2.png"));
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
                ::testing::StartsWith(Software() + "; " + NoHardware()));
    EXPECT_THAT(conditions.at("clip").front(),
                ::testing::StartsWith(std::string(GetParam().clip) + ", 1920x1080"));
    ASSERT_EQ(conditions.count("frames shown"), 1u);
    EXPECT_GT(std::stoi(conditions.at("frames shown").front()), 0);
    ASSERT_EQ(conditions.count("frames dropped"), 1u);
    EXPECT_GE(std::stoi(conditions.at("frames dropped").front()), 0);
    EXPECT_THAT(ConditionsRow("Video decoder"),
                ::testing::StartsWith(std::string("software ") + GetParam().codec));


    // Escape in the picture reaches the render window, which aborts.
    ASSERT_TRUE(PressEscapeInTheMode());
    EXPECT_FALSE(session.Benchmarking);
    QTest::qWait(100);
    EXPECT_EQ(ModeContent(), nullptr) << "the plug-in left its window behind";
}

TEST_P(VideoplayMode, AHardwareDecoderThatFailsGivesWayToTheSoftwareOneAndSaysSo) {
    // This machine has no VA-API; a hardware decoder that refuses the
    // stream stands in for a broken driver.
    const videoplay::testing::FakeHardwareDecoder hardware(GetParam().hardware, GetParam().caps);
    const std::string failed = std::string("the hardware decoder ") + GetParam().hardware + " failed";
    ASSERT_TRUE(Choose(GetParam().mode, "320x240x32"));
    kt::session::SessionController& session = MakeSession();
    session.BeginBenchmark();
    ASSERT_TRUE(WaitUntil([&] { return SessionLog().find("clip: ") != std::string::npos; }, 20000))
        << SessionLog();
    const std::string log = SessionLog();
    EXPECT_NE(log.find(Who() + failed + " ("), std::string::npos) << log;
    EXPECT_NE(log.find("; falling back to software decoding"), std::string::npos) << log;

    const auto conditions = PluginConditions();
    ASSERT_EQ(conditions.count("video decoder"), 1u) << SessionLog();
    EXPECT_THAT(conditions.at("video decoder").back(),
                ::testing::StartsWith(Software() + "; " + failed));
    EXPECT_THAT(ConditionsRow("Video decoder"), ::testing::HasSubstr(Software()));
    EXPECT_THAT(ConditionsRow("Video decoder"), ::testing::Not(::testing::HasSubstr("hardware VA-API")));

    // The software decoder plays on.
    ASSERT_TRUE(WaitUntil([&] { return ModeContent() != nullptr; }, 5000));
    const QImage first = Screenshot();
    QTest::qWait(1000);
    EXPECT_NE(first, Screenshot()) << "the picture stood still after the fall-back";
    session.AbortBenchmark();
}

TEST_P(VideoplayMode, TheProgramClosingDuringPlaybackTakesThePictureAway) {
    // The main window closed mid-session: the program deletes its render
    // window with the mode still playing in it, and no abort comes.
    ASSERT_TRUE(Choose(GetParam().mode, "320x240x32"));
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
