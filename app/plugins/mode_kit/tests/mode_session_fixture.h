// What the tests of the mode plug-ins share: the real plug-in loaded by the
// program's loader from a program folder, the options window's mode list,
// and a session run by the real session controller whose render window is
// the program's own (TFDraw), on a virtual X display.
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "drawwin.h"
#include "language.h"
#include "log.h"
#include "paths.h"
#include "plugin_host.h"
#include "plugin_modes_adapter.h"
#include "program_state.h"
#include "render_host.h"
#include "run_conditions.h"
#include "session_controller.h"
#include "session_fixture.h"
#include "kt/counted_string.h"

namespace kt::modekit::testing {

// The session tests' recording host, with the program's real render window.
class RenderWindowHost final : public kt::session::testing::FakeHost,
                               public kt::render::RenderSessionHost {
public:
    bool ShowRenderWindow(const std::string& caption, bool withRenderThread,
                          std::u16string* error) override {
        std::string why;
        if (!draw) {
            draw = kt::render::TFDraw::Create(*this, &why);
        } else {
            draw->show();
        }
        if (!draw) {
            *error = u"no render window";
            return false;
        }
        draw->setTitle(QString::fromUtf8(caption.c_str()));
        return FakeHost::ShowRenderWindow(caption, withRenderThread, error);
    }
    void CloseRenderWindow() override {
        if (draw) {
            draw->close();
        }
        FakeHost::CloseRenderWindow();
    }

    // RenderSessionHost
    bool Benchmarking() const override { return session != nullptr && session->Benchmarking; }
    void AbortBenchmark() override {
        if (session != nullptr) {
            session->AbortBenchmark();
        }
    }
    std::uint32_t SessionTime() const override { return 0; }
    void SaveRecordNow() override {}
    std::optional<float> BatteryCharge(int) const override { return std::nullopt; }
    void ShowMessage(std::string_view, std::string_view) override {}
    using FakeHost::ShowMessage;

    kt::session::SessionController* session = nullptr;
    std::unique_ptr<kt::render::TFDraw> draw;
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the event loop until `done` holds or `ms` pass; gives `done`.
inline bool WaitUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) {
            return false;
        }
        QTest::qWait(50);
    }
    return true;
}

class ModeSessionTest : public kt::session::testing::SessionTest {
protected:
    // `pluginFolder`: the plug-in's folder in the build's program folder,
    // copied below this test's plugins/ and loaded by the program's loader.
    void SetUpFolder(const std::string& pluginFolder) {
        const std::string name = std::filesystem::path(pluginFolder).filename().string();
        // Copied, not linked: the loader refuses links that lead out of the
        // program's plugins folder.
        std::filesystem::create_directories(app + "/plugins/" + name);
        std::filesystem::copy(pluginFolder, app + "/plugins/" + name,
                              std::filesystem::copy_options::recursive);
        kt::plugins::LoadPlugins();
    }

    void TearDown() override {
        kt::plugins::SetBeginBenchmarkHandler(nullptr);
        kt::plugins::SetSessionConditionHandler(nullptr);
        modeSession.reset();
        renderHost.draw.reset();
        kt::plugins::UnloadPlugins();
        SessionTest::TearDown();
    }

    // The session controller over the loaded plug-ins with the real render
    // window; its sampling thread is only recorded.
    kt::session::SessionController& MakeSession() {
        kt::session::SessionOptions o;
        o.ticks = &clock;
        o.modes = &pluginModes;
        o.startSampling = [](std::function<bool()>) {
            return std::make_shared<kt::session::ThreadControl>();
        };
        o.readPowerStatus = [this] { return power; };
        o.programPath = app + "/KTPro";
        o.resultsFolderName = "22_12_2026_1";
        modeSession = std::make_unique<kt::session::SessionController>(renderHost, std::move(o));
        renderHost.session = modeSession.get();
        // The plug-in's lines reach the run conditions as in the program.
        kt::plugins::SetSessionConditionHandler(
            [this](std::string_view label, std::string_view value) {
                return modeSession->AddPluginCondition(label, value);
            });
        renderHost.onRenderClose = [this] {
            if (modeSession->Benchmarking) {
                modeSession->AbortBenchmark();
            }
        };
        return *modeSession;
    }

    // Chooses the mode as the options window does; false when the list has
    // no entry of that name.
    bool Choose(const std::string& modeName, const std::string& resolution) {
        const auto& list = kt::plugins::PlugIns();
        for (std::size_t entry = 3; entry < 3 + list.size(); ++entry) {
            const auto choice = kt::plugins::ChooseMode(list, entry);
            if (choice && choice->PluginModeName == modeName) {
                ProgramState.TestMode = choice->TestMode;
                ProgramState.PluginIndex = choice->PluginIndex;
                kt::StoreCounted(ProgramState.PluginModeName, choice->PluginModeName);
                kt::StoreCounted(ProgramState.RenderMode, resolution);
                ProgramState.FullScreen = 0;
                return true;
            }
        }
        return false;
    }

    std::string SessionLog() const { return ReadFile(Results() + "/Log.txt"); }

    // What the plug-in said in the run conditions so far: each label with
    // its values.
    std::map<std::string, std::vector<std::string>> PluginConditions() const {
        std::map<std::string, std::vector<std::string>> out;
        if (const auto rc = kt::conditions::LoadRunConditions(Results())) {
            for (const auto& c : rc->plugin) {
                for (const auto& v : c.values) {
                    out[c.label].push_back(v.value);
                }
            }
        }
        return out;
    }

    // The report's row of that label in the "Run conditions" section, or "".
    std::string ConditionsRow(const std::string& label) const {
        const auto section = kt::conditions::ConditionsSection(kt::conditions::LoadRunConditions(Results()));
        for (const auto& [l, v] : section.rows) {
            if (l == label) {
                return v;
            }
        }
        return {};
    }

    // What the screen shows of the render window.
    QImage Screenshot() const {
        QWindow* w = renderHost.draw.get();
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, w->x(), w->y(), w->width(), w->height())
            .toImage();
    }

    // The plug-in's native window inside the render window, or null.
    QWindow* ModeContent() const {
        return renderHost.draw ? renderHost.draw->findChild<QWindow*>() : nullptr;
    }

    // Escape pressed in the plug-in's picture, as a user does; false when
    // there is no picture to press it in.
    bool PressEscapeInTheMode() const {
        QWindow* content = ModeContent();
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (content != nullptr && w->windowHandle() == content) {
                // The press ends the session and takes the picture away, so
                // the release has nowhere to go.
                const QPointer<QWidget> target(w);
                QTest::keyPress(w, Qt::Key_Escape);
                if (target) {
                    QTest::keyRelease(w, Qt::Key_Escape);
                }
                return true;
            }
        }
        return false;
    }

    RenderWindowHost renderHost;
    kt::plugins::HostPluginModes pluginModes;
    std::unique_ptr<kt::session::SessionController> modeSession;
};

} // namespace kt::modekit::testing
