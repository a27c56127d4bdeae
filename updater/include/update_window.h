// The updater's one window: drawn entirely by its paint routine, with the
// updater's button strip. It only hosts TUpdater, which does the work.
#pragma once

#include <QFont>
#include <QWidget>

#include <memory>

#include "kt/dl_buttons.h"
#include "updater.h"

namespace kt::update {

class TKTupdateWindow : public QWidget, private UpdateObserver {
public:
    static constexpr int W = 400;
    static constexpr int H = 300;

    explicit TKTupdateWindow(UpdaterConfig config, QWidget* parent = nullptr);

    TUpdater& Updater() { return *updater_; }
    TDLButtonsDC& Buttons() { return *buttons_; }

    // The program's exit code: 1 after a download failure, else 0.
    int ExitCode() const { return exitCode_; }

    void CheckClick();
    void UpdateClick();
    void ExitClick();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Changed() override;
    void AfterWork(Outcome outcome);

    QFont titleFont_;
    QFont textFont_;
    QFont buttonFont_;
    std::unique_ptr<TDLButtonsDC> buttons_;
    std::unique_ptr<TUpdater> updater_;
    int exitCode_ = 0;
};

// A font of the first family in `families` that the system has (else the
// default sans face), sized so that its cell height is at most `cellHeight`
// pixels: the window's font heights are cell heights (ascent + descent).
QFont FontWithCellHeight(std::initializer_list<const char*> families, int cellHeight, bool bold);

} // namespace kt::update
