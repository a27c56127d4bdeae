// KTPro: the battery benchmark's main program. Only the splash window is
// made here; it runs the start-up and creates every other window.
#include <QComboBox>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "application.h"
#include "dialog.h"
#include "drawwin.h"
#include "info_window.h"
#include "kt/cp1251.h"
#include "kt/desktop_identity.h"
#include "kt_version.h"
#include "log.h"
#include "main_painting.h"
#include "mainmenu.h"
#include "options_window.h"
#include "reader_window.h"
#include "render_threads.h"
#include "run_guards.h"
#include "settings.h"
#include "splash.h"

namespace {

// The windows that the splash creates after the main window, and what they
// reach of each other. They refer to the main window's session controller,
// so they go before it.
struct OtherWindows {
    kt::settings::SettingsFile settings;
    std::unique_ptr<kt::ui::ControllerReaderSession> readerSession;
    std::unique_ptr<kt::ui::TFReader> reader;
    std::unique_ptr<kt::ui::TFOptions> options;
    std::unique_ptr<kt::info::TFInfo> info;

    void Reset() {
        info.reset();
        options.reset();
        reader.reset();
        readerSession.reset();
    }

    void Create(kt::ui::TFMenu& menu, kt::ui::TFDialog& dialog) {
        // The options window passes loaded texts to the reader, so the reader
        // is made first; none of them is shown yet.
        readerSession = std::make_unique<kt::ui::ControllerReaderSession>(menu.Controller());
        reader = std::make_unique<kt::ui::TFReader>(*readerSession, kt::ui::ReadPackageText());

        kt::info::InfoWindowHost host;
        host.banner = menu.HeaderPicture();
        host.website = [] {
            return QString::fromStdString(
                kt::ui::WebsiteAddress(kt::settings::SettingsFile().Website()).value_or(""));
        };
        host.refreshMainWindow = [&menu] { menu.update(); };
        host.busy = [&menu] {
            return menu.Controller().Benchmarking || menu.RenderWindowVisible();
        };
        host.performanceEnvironment = [&menu, &dialog] {
            kt::sysinfo::PerformanceEnvironment env;
            env.showDialog = [&dialog] {
                dialog.show();
                dialog.repaint();
            };
            env.setProgress = [&dialog](int progress, const std::string& caption) {
                dialog.Progress = static_cast<std::uint8_t>(progress);
                dialog.StatusText = kt::cp1251::FromUtf8(caption);
                dialog.RepaintProgress();
            };
            env.closeDialog = [&dialog] { dialog.close(); };
            env.graphicsTest = [&menu, &dialog] {
                std::string why;
                kt::render::TFDraw* window = menu.RenderWindow(&why);
                if (window == nullptr) {
                    dialog.Progress = 0;
                    dialog.StatusText.clear();
                    dialog.close();
                    menu.ShowMessage(u"Error", kt::cp1251::ToUtf16(kt::cp1251::FromUtf8(why)));
                    return;
                }
                kt::render::StartThroughputTest(*window);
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
        options = std::make_unique<kt::ui::TFOptions>(std::move(deps));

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
        windows.throughputFinished = [&dialog] {
            dialog.Progress = 0;
            dialog.StatusText.clear();
            dialog.close();
        };
        menu.SetWindows(std::move(windows));
    }
};

} // namespace

namespace {

constexpr const char* kUsage = R"(Usage: KTPro [FIRST_RECORD [SECOND_RECORD]]

A battery benchmark for notebooks. Without arguments it starts its windows:
choose a test mode in Options and press Shift+F3 to begin a session; the
next start after the battery has run empty turns the session's record into
a report, a graph and a table.

With record files ("Discharge.ktg", "_Discharge.ktg") it makes their results
and opens the report.

Options:
  --help       show this text and exit
  --version    show the version and exit

Environment:
  KTBATTERY_SYSFS   a folder used in place of /sys/class/power_supply
)";

// Answers --help and --version before any window or display is needed.
bool AnswerInfoOptions(int argc, char** argv, int* exitCode) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            *exitCode = std::fflush(stdout) == 0 ? 0 : 1;
            return true;
        }
        if (arg == "--version") {
            std::printf("KTPro %s\n", KT_VERSION);
            *exitCode = std::fflush(stdout) == 0 ? 0 : 1;
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (int code = 0; AnswerInfoOptions(argc, argv, &code)) {
        return code;
    }
    // A plug-in that shows web pages (Qt WebEngine) can only start its
    // engine when the application shares its OpenGL contexts from the start.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    kt::ui::TKTApplication app(argc, argv);
    kt::identity::ApplyDesktopIdentity();
    (void)kt::session::RunLog::StartDefault();
    kt::session::RefuseSessionEnd(app);

    OtherWindows windows;
    kt::ui::SplashOptions options;
    const QStringList args = QCoreApplication::arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        options.arguments.push_back(args[i].toStdString());
    }
    options.createOtherWindows = [&windows](kt::ui::TFMenu& menu, kt::ui::TFDialog& dialog) {
        windows.Create(menu, dialog);
    };
    kt::ui::TFSplash splash(std::move(options));
    const int code = app.exec();
    windows.Reset();
    return code;
}
