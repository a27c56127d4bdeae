// KTupdate: fetches the signed update list from the update server and
// installs the listed files into the program folder.
#include <QApplication>

#include <cstdio>
#include <cstring>

#include "kt/desktop_identity.h"
#include "kt_version.h"
#include "paths.h"
#include "update_settings.h"
#include "update_window.h"

namespace {

constexpr const char* kUsage = R"(Usage: KTupdate [--help | --version]

Opens the updater's window. "Check" fetches the signed update list from the
update server named in ktupdate.ini ($XDG_CONFIG_HOME/KTPro/ktupdate.ini, else
Data/ktupdate.ini in the program folder) and shows it; "Update" installs the
listed files into the program folder. Only a portable program folder (one with
a file "portable" beside the program) is updated; an installed program is left
to its package manager.
)";

} // namespace

// The first recognised option ends the program with code 0; other arguments are passed over here
// and reach Qt. Without such an option the settings become the updater's configuration, and the
// window runs until the event loop ends.
int main(int argc, char** argv) {
    // Answered before Qt starts, so that they work without a display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("KTupdate %s\n", KT_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            (void)std::fputs(kUsage, stdout);
            return 0;
        }
    }
    QApplication app(argc, argv);
    kt::identity::ApplyDesktopIdentity();
    const std::string programFolder = kt::paths::AppDir();
    const kt::update::UpdaterSettings settings = kt::update::LoadSettings(programFolder);

    kt::update::UpdaterConfig config;
    config.programFolder = programFolder;
    config.portable = kt::paths::IsPortable();
    config.baseAddress = settings.baseAddress;
    config.publicKey = settings.publicKey;
    // A settings problem does not stop the start: the window still opens, and the text is there
    // for it to show.
    config.settingsProblem = settings.problem;

    // Declared after app and so destroyed before it, as Qt requires of widgets.
    kt::update::TKTupdateWindow window(std::move(config));
    window.show();
    const int rc = QApplication::exec();
    // A nonzero event loop code wins; otherwise a failed download turns a normal close into exit
    // code 1.
    return rc != 0 ? rc : window.ExitCode();
}
