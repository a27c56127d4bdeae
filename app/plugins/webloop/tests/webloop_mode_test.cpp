// The "Web browsing" mode as a user meets it: the real plug-in loaded by the
// program's loader, listed in the options window, browsing its own pages in
// the program's render window during a session, and ended by Escape.
#include <QApplication>
#include <QComboBox>
#include <QOpenGLContext>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "kt/testing/environment.h"
#include "mode_session_fixture.h"
#include "options_list.h"

namespace {

using kt::modekit::testing::ModeSessionTest;
using kt::modekit::testing::OptionsList;
using kt::modekit::testing::WaitUntil;

// Whether the web engine's library is mapped into this process.
bool WebEngineLoaded() {
    std::ifstream maps("/proc/self/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str().find("libQt6WebEngineCore") != std::string::npos;
}

class WebloopMode : public ModeSessionTest {
protected:
    void SetUp() override {
        ModeSessionTest::SetUp();
        // Four seconds a page, so that the whole loop passes in a sample.
        kt::testing::SetEnv("KTPRO_WEBLOOP_SECONDS", "4");
        SetUpFolder(WEBLOOP_FOLDER);
    }
    void TearDown() override {
        ModeSessionTest::TearDown();
        kt::testing::UnsetEnv("KTPRO_WEBLOOP_SECONDS");
    }
};

TEST_F(WebloopMode, IsListedWithTheRenderSettings) {
    OptionsList options(program, dir.path() + "/ktPro.ini");
    const int entry = options.Find("Web browsing");
    ASSERT_GE(entry, 3) << "the mode list lacks the plug-in's mode";
    options.window->ComboBox3Change(entry);
    EXPECT_EQ(std::string(kt::ReadCounted(program.state.PluginModeName)), "Web browsing");
    EXPECT_FALSE(options.window->ComboBox2()->isHidden()) << "the resolution box belongs to the mode";
}

// Before any session that loads the engine: a plug-in folder without its
// engine library (a damaged install) gives a session without this load and
// a line that says why, never a crash.
TEST_F(WebloopMode, AMissingEngineLeavesTheSessionWithoutThisLoad) {
    std::filesystem::remove(app + "/plugins/webloop/webloop.engine");
    ASSERT_TRUE(Choose("Web browsing", "800x600x32"));
    kt::session::SessionController& session = MakeSession();
    session.BeginBenchmark();
    ASSERT_TRUE(session.Benchmarking);
    const std::string why = "webloop " WEBLOOP_VERSION ": the web engine cannot be loaded (";
    EXPECT_TRUE(WaitUntil([&] { return SessionLog().find(why) != std::string::npos; }, 5000))
        << SessionLog();
    EXPECT_TRUE(session.Benchmarking);
    EXPECT_EQ(ModeContent(), nullptr);
    EXPECT_FALSE(WebEngineLoaded());
    session.AbortBenchmark();
}

TEST_F(WebloopMode, BrowsesItsOwnPagesOfflineUntilEscape) {
    // The plug-in is loaded, listed and chosen, and still neither the web
    // engine nor a shared OpenGL context (whose driver threads would stay in
    // every mode) is there: both come with the first web browsing session.
    ASSERT_TRUE(Choose("Web browsing", "800x600x32"));
    EXPECT_FALSE(WebEngineLoaded());
    EXPECT_EQ(QOpenGLContext::globalShareContext(), nullptr);
    // The render window has drawn with a context of its own before, as after
    // a Classic session in the same run, and is only hidden between them.
    std::u16string error;
    ASSERT_TRUE(renderHost.ShowRenderWindow(kt::render::kRenderCaption, false, &error));
    ASSERT_TRUE(WaitUntil([&] { return renderHost.draw->context() != nullptr; }, 10000));
    const QOpenGLContext* own = renderHost.draw->context();
    renderHost.draw->hide();
    kt::session::SessionController& session = MakeSession();
    session.BeginBenchmark();
    ASSERT_TRUE(session.Benchmarking);

    ASSERT_TRUE(WaitUntil([&] { return SessionLog().find("sample 1: ") != std::string::npos; }, 20000))
        << SessionLog();
    EXPECT_TRUE(WebEngineLoaded());
    ASSERT_NE(QOpenGLContext::globalShareContext(), nullptr);
    EXPECT_EQ(renderHost.draw->context(), own) << "the render window's context was made anew";
    auto* view = ModeContent();
    ASSERT_NE(view, nullptr) << "nothing was laid over the render window";
    EXPECT_EQ(view->size(), QSize(800, 600));

    // Animation, scrolling and the next page: a second later the window
    // shows something else.
    const QImage first = Screenshot();
    QTest::qWait(1000);
    const QImage second = Screenshot();
    std::filesystem::create_directories(WEBLOOP_SHOTS);
    first.save(WEBLOOP_SHOTS "/web-browsing-1.png");
    second.save(WEBLOOP_SHOTS "/web-browsing-2.png");
    EXPECT_NE(first, second) << "the page stood still for a second";

    // Ten seconds of four-second pages: the first pages loaded, scroll steps
    // taken, and not one request left the plug-in's files.
    const std::string log = SessionLog();
    std::smatch m;
    const std::regex sample(
        "webloop " WEBLOOP_VERSION ": sample 1: page [a-z]+\\.html, page loads ([0-9]+), scroll "
        "steps ([0-9]+); in total page loads [0-9]+ \\(failed 0\\), scroll steps [0-9]+, refused "
        "requests 0");
    ASSERT_TRUE(std::regex_search(log, m, sample)) << log;
    EXPECT_GE(std::stoi(m[1]), 2);
    EXPECT_GE(std::stoi(m[2]), 2);

    // The same counts, and the page shown, in the run conditions.
    const auto conditions = PluginConditions();
    ASSERT_EQ(conditions.count("page loads"), 1u) << SessionLog();
    EXPECT_EQ(conditions.at("page loads").front(), m[1].str());
    EXPECT_EQ(conditions.at("scroll steps").front(), m[2].str());
    EXPECT_THAT(conditions.at("page shown").front(), ::testing::MatchesRegex("[a-z]+\\.html"));
    ASSERT_EQ(conditions.count("pages"), 1u);
    EXPECT_THAT(conditions.at("pages").front(), ::testing::HasSubstr("every request outside them is refused"));
    EXPECT_EQ(ConditionsRow("Page loads"), m[1].str());

    ASSERT_TRUE(PressEscapeInTheMode());
    EXPECT_FALSE(session.Benchmarking);
    QTest::qWait(100);
    EXPECT_EQ(ModeContent(), nullptr) << "the plug-in left its window behind";
}

} // namespace
