// The program's application object. Errors that no caller catches reach the
// event loop here: each is shown in an "Error" box and written to the log of
// the run, and the program goes on.
#pragma once

#include <QApplication>

#include <functional>
#include <string>

namespace kt::ui {

class TKTApplication : public QApplication {
public:
    TKTApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // Where the error texts go; an "Error" box when empty (tests).
    std::function<void(const std::string& utf8)> ErrorSink;
    int ErrorsShown = 0;

private:
    void ShowError(const std::string& text);
};

} // namespace kt::ui
