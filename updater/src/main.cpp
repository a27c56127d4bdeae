// KTupdate: fetches the signed update list from the update server and
// installs the listed files into the program folder.
#include <QApplication>

#include "paths.h"
#include "update_settings.h"
#include "update_window.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const std::string programFolder = kt::paths::AppDir();
    const kt::update::UpdaterSettings settings = kt::update::LoadSettings(programFolder);

    kt::update::UpdaterConfig config;
    config.programFolder = programFolder;
    config.portable = kt::paths::IsPortable();
    config.baseAddress = settings.baseAddress;
    config.publicKey = settings.publicKey;
    config.settingsProblem = settings.problem;

    kt::update::TKTupdateWindow window(std::move(config));
    window.show();
    const int rc = QApplication::exec();
    return rc != 0 ? rc : window.ExitCode();
}
