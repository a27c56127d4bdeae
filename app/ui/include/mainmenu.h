// The main window: AC and battery state, the session's elapsed and total
// time, two charge gauges, the check box of the automatic start and the
// strip of four buttons. It is the session controller's home: it owns the
// controller, its two timers and the render window, and shows what the
// controller asks for (SessionHost).
#pragma once

#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kt/dl_buttons.h"
#include "main_painting.h"
#include "paint_box.h"
#include "plugin_modes_adapter.h"
#include "render_host.h"
#include "session_controller.h"
#include "session_host.h"

class QLabel;

namespace kt::render {
class TFDraw;
}
namespace kt::settings {
class SettingsFile;
}
namespace kt::session {
class RunGuards;
class PowerEvents;
} // namespace kt::session

namespace kt::ui {

class SessionConditions;

// The other windows as the main window reaches them; main.cpp wires them up
// once they exist. A missing entry does nothing.
struct MenuWindows {
    std::function<void()> showInfo;    // modal
    std::function<void()> showOptions; // modal
    std::function<void()> showReader;  // with its page timer on
    std::function<void()> hideReader;
    // The language chosen in the options window; the settings file's when empty.
    std::function<std::u16string()> chosenLanguage;
    // The program's settings file; a fresh read of it when null.
    kt::settings::SettingsFile* settings = nullptr;
};

class TFMenu : public QWidget, public kt::session::SessionHost {
public:
    // `program` is the state and texts of the run; it outlives the window.
    // `guards` (may be null) is released when the window goes. `options`
    // are the controller's; the window fills in its own hand-off, plug-in
    // modes and power events where they are empty.
    TFMenu(kt::ProgramContext& program, kt::session::RunGuards* guards,
           kt::session::SessionOptions options = {}, QWidget* parent = nullptr);
    ~TFMenu() override;

    void SetWindows(MenuWindows windows) { windows_ = std::move(windows); }

    // The rest of the creation: the recovery of an interrupted session, or
    // the plug-ins' after-start calls and the command line.
    void RunRecovery(const std::vector<std::string>& arguments);

    // Whether the results processing asked for the program to end.
    bool EndRequested() const { return endRequested_; }
    // The splash has created every window: a requested end takes effect now,
    // and later requests at once.
    void StartUpFinished();

    void SetHeaderPicture(QImage picture);
    const QImage& HeaderPicture() const;

    void UpdatePowerLabels();
    void ShowHelp();
    // The banner's click: the web site, or the help while none is set.
    void Image1Click();

    kt::session::SessionController& Controller() { return *controller_; }
    // The render window for the throughput test, made when there is none.
    kt::render::TFDraw* RenderWindow(std::string* error);
    kt::render::RenderSessionHost& RenderHost() { return *renderHost_; }
    bool RenderWindowVisible() const;

    // Controls, for tests and the other windows.
    TPaintBox* PaintBox9 = nullptr;
    TImage* Image1 = nullptr;
    TPaintBox* PaintBox2 = nullptr;
    TPaintBox* PaintBox3 = nullptr;
    TPaintBox* PaintBox7 = nullptr;
    TPaintBox* PaintBox8 = nullptr;
    // The elapsed time, repainted every second of a session: drawn by the
    // window (ElapsedText) over the stripes it paints itself, so that no
    // widget below it is painted again, from the first character that
    // changed, and at once rather than in a further pass of the event loop.
    TPaintBox* Label1 = nullptr;
    QString ElapsedText;
    QLabel* Label2 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* Label11 = nullptr;
    QLabel* Label12 = nullptr;
    QLabel* Label13 = nullptr;
    QTimer Timer1;
    QTimer Timer2;
    kt::TDLButtons Buttons;
    int StripRepaints = 0; // PaintBox9 paints so far, for tests

    // --- SessionHost ------------------------------------------------------
    bool ShowRenderWindow(const std::string& caption, bool withRenderThread,
                          std::u16string* error) override;
    void CloseRenderWindow() override;
    bool HasRenderWindow() const override;
    void StopRenderThread() override;
    void ShowReaderWindow() override;
    void HideReaderWindow() override;
    void SetElapsedLabel(const std::u16string& text) override;
    void SetTotalLabel(const std::u16string& text) override;
    void RepaintGauges() override;
    void ShowPowerState() override;
    void SetTimer1(bool on) override;
    void SetTimer2Interval(int ms) override;
    void ShowMessage(const std::u16string& caption, const std::u16string& text) override;
    void OpenWithShell(const std::string& path) override;
    void EndProgram() override;

    // Where message boxes and the shell go; the real ones when empty (tests
    // record them instead).
    std::function<void(const std::u16string&, const std::u16string&)> MessageSink;
    std::function<void(const std::string&)> ShellSink;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void PaintBox9MouseMove(int x, int y);
    void PaintBox9MouseDown(int x, int y);
    void PaintBox9MouseUp(int x, int y);
    void PaintBox8Click();
    void PaintGauge(QPainter& p, TPaintBox* box, int battery);
    QLabel* MakeLabel(int x, int y);
    void PaintElapsed(QPainter& p);
    void OpenPath(const std::string& pathOrUrl, bool url);

    kt::ProgramContext& program_;
    kt::session::RunGuards* guards_;
    MenuWindows windows_;
    kt::plugins::HostPluginModes pluginModes_;
    std::unique_ptr<SessionConditions> conditions_; // outlives the controller
    std::unique_ptr<kt::session::SessionController> controller_;
    std::unique_ptr<kt::render::RenderSessionHost> renderHost_;
    std::unique_ptr<kt::render::TFDraw> draw_;
    std::shared_ptr<kt::session::ThreadControl> renderThread_;
    // What each gauge's last refresh read, and the look it gave: a refresh
    // whose reading draws the same pixels (the charge moves by less than a
    // tenth of a percent and a bar pixel) leaves them alone.
    struct ShownGauge {
        float percent = 0;
        GaugeLook look;
    };
    std::optional<ShownGauge> shownGauges_[2];
    kt::session::PowerEvents* powerEvents_ = nullptr;
    bool endRequested_ = false;
    bool startUpFinished_ = false;
    // The power readings whose texts the AC and battery labels show, so that
    // a reading that leaves a label as it was keeps it in the current
    // language; empty until a reading gives a label a text.
    std::optional<std::uint8_t> shownAcLine_;
    std::optional<std::uint8_t> shownBatteryFlag_;
    // The start of the elapsed text that the last change left as it was, and
    // where its first changed character begins: the same for nine seconds
    // out of ten, so the text is measured about every ten seconds.
    QString elapsedKept_;
    int elapsedKeptWidth_ = 0;
};

} // namespace kt::ui
