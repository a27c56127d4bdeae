#include "begin_session.h"

#include <QComboBox>
#include <QTimer>

#include "log.h"
#include "mainmenu.h"
#include "options_window.h"

namespace kt::program {

void StartRequestedSession(const BeginRequest& request, kt::ui::TFMenu& menu,
                           kt::ui::TFOptions& options) {
    if (menu.EndRequested()) {
        return; // the start made the results of an interrupted session and ends
    }
    // The mode box lists the three built-in modes, then the plug-ins' modes.
    const int index =
        request.testMode < 3 ? request.testMode : 2 + static_cast<int>(request.pluginMode);
    if (index >= options.ComboBox3()->count()) {
        const std::string why = "--begin plugin:" + std::to_string(request.pluginMode) +
                                ": no plug-in mode of that number is loaded";
        (void)kt::session::RunLog::Instance().Add(why);
        menu.ShowMessage(u"Error", std::u16string(why.begin(), why.end()));
        return;
    }
    options.ComboBox3()->setCurrentIndex(index);
    options.ComboBox3Change(index);
    kt::session::SessionController& controller = menu.Controller();
    if (request.stopAfterMinutes) {
        controller.Length = {true, *request.stopAfterMinutes};
    }
    if (controller.PowerStatus.ACLineStatus == 1) {
        controller.AutoStartOnUnplug = true; // as the main window's check box does
        menu.update();
        // One session was asked for: once it has begun the box is cleared,
        // or a later change of the battery flag on battery would begin
        // another when this one has ended.
        auto* watch = new QTimer(&menu);
        watch->setInterval(250);
        QObject::connect(watch, &QTimer::timeout, &menu, [watch, &controller, &menu] {
            if (controller.Benchmarking) {
                controller.AutoStartOnUnplug = false;
                menu.update();
                watch->deleteLater();
            }
        });
        watch->start();
        return;
    }
    // After the start-up has finished, as a key press would come.
    QTimer::singleShot(0, &menu, [&controller] { controller.BeginBenchmark(); });
}

} // namespace kt::program
