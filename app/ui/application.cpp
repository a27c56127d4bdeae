#include "application.h"

#include <QMessageBox>

#include <exception>

#include "log.h"

namespace kt::ui {

TKTApplication::TKTApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Kestrolt Pro v2.70"));
    // The splash stays the hidden main window and closing the main window
    // ends the program itself, so a closed message box must not end it.
    setQuitOnLastWindowClosed(false);
}

bool TKTApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowError(e.what());
    } catch (...) {
        ShowError("Unknown error");
    }
    return false;
}

void TKTApplication::ShowError(const std::string& text) {
    ++ErrorsShown;
    (void)kt::session::RunLog::Instance().Add("Error: " + text);
    if (ErrorSink) {
        ErrorSink(text);
        return;
    }
    QMessageBox::critical(nullptr, QStringLiteral("Error"), QString::fromStdString(text));
}

} // namespace kt::ui
