// The reader's test window: a read-only text box that turns a page of 31
// lines every 15 seconds while the test runs, keeps itself in front, counts
// each page as processor work and shows the elapsed and estimated total time
// in its status bar. Closing it ends the test.
//
// The window knows the running session only through ReaderSession, and its
// page timer only through PageTimer, so that tests turn pages without
// waiting and without a session controller.
#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QLabel;
class QTextEdit;
class QTimer;

namespace kt::session {
class SessionController;
}

namespace kt::ui {

inline constexpr const char* kReaderCaption = "Kestrolt '05 - Readers' benchmark";
inline constexpr int kReaderWidth = 870; // outer size
inline constexpr int kReaderHeight = 600;
inline constexpr int kPageInterval = 15000; // ms
inline constexpr int kPageLines = 31;

// What the reader's window needs of the running session.
class ReaderSession {
public:
    virtual ~ReaderSession() = default;
    // The session clock, ms.
    virtual std::uint32_t SessionTime() const = 0;
    // The estimated total running time for `elapsedMs`, or -1 when the
    // battery library cannot estimate it.
    virtual std::int32_t EstimateTotalMs(std::uint32_t elapsedMs) = 0;
    // One page more of processor work.
    virtual void CountPage() = 0;
    // Ends the test by the abort path: the sampling thread stops, the
    // session ends and says so.
    virtual void Abort() = 0;
};

// The session controller's reader session: its SessionTime, the battery
// library's estimate, the session's work counter and AbortBenchmark.
class ControllerReaderSession final : public ReaderSession {
public:
    explicit ControllerReaderSession(kt::session::SessionController& controller)
        : controller_(controller) {}
    std::uint32_t SessionTime() const override;
    std::int32_t EstimateTotalMs(std::uint32_t elapsedMs) override;
    void CountPage() override;
    void Abort() override;

private:
    kt::session::SessionController& controller_;
};

// The page timer (Timer1 of the window).
class PageTimer {
public:
    virtual ~PageTimer() = default;
    virtual void SetEnabled(bool on) = 0;
    virtual bool Enabled() const = 0;
    // The handler that runs at every tick.
    virtual void SetHandler(std::function<void()> handler) = 0;
};

// A QTimer of kPageInterval ms.
std::unique_ptr<PageTimer> MakeQtPageTimer();

// The package member "Text.txt" (Windows-1251), or nothing when the package
// or the member cannot be read.
std::string ReadPackageText();

// The text of a text file for the box: a rich text file (by its content,
// "{\rtf" at the start) is read as formatted text, anything else as plain
// text, UTF-8 when it is valid UTF-8 with at least one multi-byte sequence,
// else Windows-1251.
enum class TextKind { Plain, Rich };
TextKind KindOf(std::string_view bytes);
std::u16string DecodePlainText(std::string_view bytes);
// `text` with CR LF and lone CR line ends turned into LF.
std::u16string OneLinePerParagraph(std::u16string_view text);

class TFReader : public QWidget {
public:
    // `text` is the initial text (the package's "Text.txt" in the program),
    // Windows-1251. `timer` defaults to a real 15 s timer.
    TFReader(ReaderSession& session, std::string_view text,
             std::unique_ptr<PageTimer> timer = nullptr, QWidget* parent = nullptr);
    ~TFReader() override;

    // The session controller's calls: show the window with its timer on at
    // the start of a reader's test, hide it and stop the timer at its end.
    void StartTest();
    void StopTest();

    // Replaces the text with a file's. Throws std::runtime_error (the text
    // stays as it was) when the file cannot be read.
    void LoadFile(const std::string& path);
    // Replaces the text with `bytes` as LoadFile reads them.
    void SetTextBytes(std::string_view bytes);

    // Timer1's handler: one page turn and the status bar.
    void Timer1Timer();

    QTextEdit* Memo() const { return memo_; }
    QString Panel(int index) const;
    PageTimer& Timer1() { return *timer_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate(std::string_view text);
    void FormClose();
    void ScrollLines(int lines);
    void CaretToStart();

    ReaderSession& session_;
    std::unique_ptr<PageTimer> timer_;
    QTextEdit* memo_ = nullptr;
    QLabel* panels_[3] = {};
    // The application is ending: its quit closes every window, and that
    // close is no user's end of the test.
    bool programEnding_ = false;
};

} // namespace kt::ui
