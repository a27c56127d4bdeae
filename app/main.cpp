// KTPro: the battery benchmark's main program. Only the splash window is
// made here; it runs the start-up and creates every other window.
#include <QComboBox>
#include <QGuiApplication>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "application.h"
#include "begin_session.h"
#include "command_line.h"
#include "dialog.h"
#include "drawwin.h"
#include "gl_info.h"
#include "info_window.h"
#include "inhibit.h"
#include "kt/cp1251.h"
#include "kt/desktop_identity.h"
#include "kt_version.h"
#include "log.h"
#include "main_painting.h"
#include "mainmenu.h"
#include "options_window.h"
#include "paths.h"
#include "program_context.h"
#include "reader_window.h"
#include "render_threads.h"
#include "run_guards.h"
#include "settings.h"
#include "shared_gl_choice.h"
#include "splash.h"

namespace {

// The windows that the splash creates after the main window, and what they
// reach of each other. They refer to the main window's session controller,
// so they go before it.
struct OtherWindows {
    // The options window gets a pointer to this member, so an OtherWindows object must stay at one
    // address and outlive that window.
    kt::settings::SettingsFile settings;
    std::unique_ptr<kt::ui::ControllerReaderSession> readerSession;
    std::unique_ptr<kt::ui::TFReader> reader;
    std::unique_ptr<kt::ui::TFOptions> options;
    std::unique_ptr<kt::info::TFInfo> info;

    // Users go before what they use: options holds a plain pointer to the reader, and the reader
    // was made from the session. Resetting an empty pointer does nothing, so this also works when
    // Create never ran.
    void Reset() {
        info.reset();
        options.reset();
        reader.reset();
        readerSession.reset();
    }

    void Create(kt::ProgramContext& program, kt::ui::TFMenu& menu, kt::ui::TFDialog& dialog) {
        // The options window passes loaded texts to the reader, so the reader
        // is made first; none of them is shown yet.
        readerSession = std::make_unique<kt::ui::ControllerReaderSession>(menu.Controller());
        reader = std::make_unique<kt::ui::TFReader>(*readerSession, program.lang,
                                                    kt::ui::ReadPackageText());

        kt::info::InfoWindowHost host;
        host.state = &program.state;
        host.lang = &program.lang;
        host.totalMemoryBytes = [&program]() -> std::optional<std::uint64_t> {
            if (program.totalMemoryBytes == 0) {
                return std::nullopt; // not read: the state's TotalMemory stands
            }
            return program.totalMemoryBytes;
        };
        host.banner = menu.HeaderPicture();
        host.website = [this] {
            return QString::fromStdString(kt::ui::WebsiteAddress(settings.Website()).value_or(""));
        };
        host.refreshMainWindow = [&menu] { menu.update(); };
        host.busy = [&menu] {
            return menu.Controller().Benchmarking || menu.RenderWindowVisible();
        };
        host.performanceEnvironment = [&menu, &dialog] {
            kt::sysinfo::PerformanceEnvironment env;
            env.showDialog = [&dialog] { dialog.ShowAndPaint(); };
            env.setProgress = [&dialog](int progress, const std::string& caption) {
                dialog.Progress = static_cast<std::uint8_t>(progress);
                dialog.StatusText = kt::cp1251::FromUtf8(caption);
                dialog.RepaintProgress();
            };
            env.closeDialog = [&dialog] { dialog.close(); };
            env.graphicsTest = [&menu](const std::function<void()>& finished) {
                std::string why;
                kt::render::TFDraw* window = menu.RenderWindow(&why);
                if (window == nullptr) {
                    finished();
                    menu.ShowMessage(u"Error", kt::cp1251::ToUtf16(kt::cp1251::FromUtf8(why)));
                    return;
                }
                kt::render::StartThroughputTest(*window, kt::render::kTestDurationMs, finished);
            };
            return env;
        };
        info = std::make_unique<kt::info::TFInfo>(std::move(host));

        kt::ui::OptionsDeps deps;
        deps.settings = &settings;
        deps.topPicture = menu.HeaderPicture();
        deps.reader = reader.get();
        deps.repaintMainWindow = [&menu] { menu.update(); };
        deps.openWebSite = [&menu] { menu.Image1Click(); };
        deps.sessionLengthChanged = [&menu](const kt::estimate::SessionLength& length) {
            menu.Controller().Length = length;
        };
        menu.Controller().Length = settings.SessionLength();
        options = std::make_unique<kt::ui::TFOptions>(program, std::move(deps));

        kt::ui::MenuWindows windows;
        windows.showInfo = [this] {
            info->setWindowModality(Qt::ApplicationModal);
            info->show();
            info->raise();
            info->activateWindow();
        };
        windows.showOptions = [this] { options->exec(); };
        windows.showReader = [this] { reader->StartTest(); };
        windows.hideReader = [this] { reader->StopTest(); };
        windows.chosenLanguage = [this] {
            return options->ComboBox1()->currentText().toStdU16String();
        };
        windows.settings = &settings;
        menu.SetWindows(std::move(windows));
    }
};

} // namespace

namespace {

// Answers --help, --version and a refused command line before any window or
// display is needed; true when the program ends here.
bool AnswerWithoutWindows(const kt::app::CommandLine& line, int* exitCode) {
    switch (line.action) {
    case kt::app::CommandLine::Action::Run:
        return false;
    case kt::app::CommandLine::Action::Help:
        (void)std::fputs(kt::app::Usage(), stdout);
        *exitCode = std::fflush(stdout) == 0 ? 0 : 1;
        return true;
    case kt::app::CommandLine::Action::Version:
        std::printf("KTPro %s\n", KT_VERSION);
        *exitCode = std::fflush(stdout) == 0 ? 0 : 1;
        return true;
    case kt::app::CommandLine::Action::UsageError:
        (void)std::fprintf(stderr, "KTPro: %s\n\n%s", line.error.c_str(), kt::app::Usage());
        *exitCode = kt::app::kUsageExit;
        return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == kt::sysinfo::kGlFactsOption) {
        // The start-up's helper: the OpenGL strings, then the process and the
        // driver's threads go.
        QGuiApplication helper(argc, argv);
        return kt::sysinfo::PrintOpenGlFacts();
    }
    const kt::app::CommandLine line =
        kt::app::ParseCommandLine(std::vector<std::string_view>(argv + 1, argv + argc));
    if (int code = 0; AnswerWithoutWindows(line, &code)) {
        return code;
    }
    (void)kt::session::RunLog::StartDefault();
    for (const std::string& skipped : kt::platform::SkipSilentBuses()) {
        (void)kt::session::RunLog::Instance().Add(skipped);
    }
    // A repaint through a shared-memory image waits for the X server to
    // report it done: a round trip and two thread wake-ups for every second
    // of a session's clock. The plain image request needs no answer.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) {
        qputenv("QT_XCB_NO_MITSHM", "1");
    }
    // A plug-in that links a web engine (Qt WebEngine) itself can only start
    // it when the application shares its OpenGL contexts from the start; the
    // shared context would keep the driver's threads in every mode, so it is
    // made only when such a plug-in is there. The program's own web browsing
    // plug-in loads its engine, and makes the shared context, only when its
    // session begins.
    if (kt::program::PluginsNeedSharedOpenGl(kt::paths::PluginsFolder())) {
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    }
    kt::ui::TKTApplication app(argc, argv);
    kt::identity::ApplyDesktopIdentity();
    kt::session::RefuseSessionEnd(app);

    // The one state record and language table of the run, reached by every
    // window and the session controller through the references they get.
    kt::ProgramContext program;
    OtherWindows windows;
    kt::ui::SplashOptions options;
    options.arguments = line.records;
    options.settings = &windows.settings;
    options.glFactsProgram = QCoreApplication::applicationFilePath().toStdString();
    options.createOtherWindows = [&program, &windows, &line](kt::ui::TFMenu& menu,
                                                             kt::ui::TFDialog& dialog) {
        windows.Create(program, menu, dialog);
        if (line.begin) {
            kt::program::StartRequestedSession(*line.begin, menu, *windows.options);
        }
    };
    kt::ui::TFSplash splash(program, std::move(options));
    const int code = app.exec();
    windows.Reset();
    return code;
}
