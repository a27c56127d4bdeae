#include "reader_window.h"

#include <QAbstractTextDocumentLayout>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "KTbattery.h"
#include "kt/cp1251.h"
#include "kt/package/files_package.h"
#include "language.h"
#include "load_threads.h"
#include "paths.h"
#include "program_state.h"
#include "rtf_reader.h"
#include "session_controller.h"
#include "tick_source.h"

namespace kt::ui {

// --- The controller's session ------------------------------------------------

std::uint32_t ControllerReaderSession::SessionTime() const {
    return controller_.SessionTime;
}

std::int32_t ControllerReaderSession::EstimateTotalMs(std::uint32_t elapsedMs) {
    // Starting at -1 means that a call which reports success without writing a total still reads
    // as "no estimate".
    std::int32_t total = -1;
    if (KT_CalculateResultTime(elapsedMs, &total) != 0) {
        return -1;
    }
    return total;
}

void ControllerReaderSession::CountPage() {
    // The session's snapshot copies the shared counter into the state, so
    // the page counts there; the record shows it at once as well.
    kt::session::WorkCounters& counters = kt::session::SessionCounters();
    ++counters.cpuWork;
    controller_.Program().state.CPUWork = counters.cpuWork.load();
}

void ControllerReaderSession::Abort() {
    // AbortBenchmark also tells the sampling thread to stop.
    controller_.AbortBenchmark();
}

// --- Timer -------------------------------------------------------------------

namespace {

class QtPageTimer final : public PageTimer {
public:
    QtPageTimer() {
        timer_.setInterval(kPageInterval);
        // The lambda captures this object, which owns the QTimer, so the connection cannot outlast
        // what it points to. A tick before SetHandler finds an empty handler_ and does nothing,
        // where calling it would throw.
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (handler_) {
                handler_();
            }
        });
    }
    void SetEnabled(bool on) override {
        if (on) {
            timer_.start();
        } else {
            timer_.stop();
        }
    }
    bool Enabled() const override { return timer_.isActive(); }
    void SetHandler(std::function<void()> handler) override { handler_ = std::move(handler); }

private:
    QTimer timer_;
    std::function<void()> handler_;
};

QString ToQString(const std::u16string& text) {
    // The length is passed explicitly, so a zero code unit inside the text does not cut it short.
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

QString DurationText(std::uint32_t ms) {
    return QString::fromStdString(kt::session::FormatDuration(ms));
}

} // namespace

std::unique_ptr<PageTimer> MakeQtPageTimer() {
    return std::make_unique<QtPageTimer>();
}

// --- Texts -------------------------------------------------------------------

std::string ReadPackageText() {
    // Failure to open or read the package is logged and becomes an empty string, so the caller
    // needs no handler for std::exception and the window opens with an empty box.
    try {
        kt::package::TFilesPackage package(kt::paths::DataPackage(), 1);
        std::vector<std::uint8_t> stream;
        std::string extra;
        // A missing member leaves the stream empty: the box shows nothing.
        package.Extract("Text.txt", stream, extra);
        return std::string(stream.begin(), stream.end());
    } catch (const std::exception& e) {
        qWarning("reader: data package not readable: %s", e.what());
        return {};
    }
}

TextKind KindOf(std::string_view bytes) {
    return LooksLikeRtf(bytes) ? TextKind::Rich : TextKind::Plain;
}

// Tries UTF-8 when a byte of 0x80 or above occurs, and falls back to Windows-1251 if decoding
// fails. Windows-1251 letters seldom form valid UTF-8: 0xCF 0xF0 fails because 0xF0 is no
// continuation byte. Pure ASCII skips the decoder, since both encodings read it alike.
std::u16string DecodePlainText(std::string_view bytes) {
    const bool bom = bytes.substr(0, 3) == "\xEF\xBB\xBF";
    const bool high = std::any_of(bytes.begin(), bytes.end(),
                                  [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    std::u16string text;
    if (high) {
        // Stateless makes a sequence cut off at the end count as an error; otherwise the decoder
        // would hold it back for a next call that does not come.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = utf8(QByteArrayView(bytes.data(),
                                                    static_cast<qsizetype>(bytes.size())));
        if (!utf8.hasError()) {
            text = decoded.toStdU16String();
            if (bom && !text.empty() && text.front() == 0xFEFF) {
                text.erase(text.begin());
            }
        }
    }
    if (text.empty()) {
        text = kt::cp1251::ToUtf16(bytes);
    }
    return OneLinePerParagraph(text);
}

std::u16string OneLinePerParagraph(std::u16string_view text) {
    std::u16string lines;
    lines.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r') {
            lines.push_back(u'\n');
            // The LF of a CR LF pair is stepped over because its CR has already produced the line
            // end: "a\r\nb\rc" becomes "a\nb\nc". The bounds test covers a CR that is the last
            // character.
            if (i + 1 < text.size() && text[i + 1] == u'\n') {
                ++i;
            }
        } else {
            lines.push_back(text[i]);
        }
    }
    return lines;
}

// --- Window ------------------------------------------------------------------

TFReader::TFReader(ReaderSession& session, const TLanguage& lang, std::string_view text,
                   std::unique_ptr<PageTimer> timer, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      session_(session), lang_(lang), timer_(timer ? std::move(timer) : MakeQtPageTimer()) {
    timer_->SetHandler([this] { Timer1Timer(); });
    timer_->SetEnabled(false);

    memo_ = new QTextEdit(this);
    memo_->setReadOnly(true);
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(13);
    memo_->setFont(font);
    memo_->document()->setDefaultFont(font);
    // Keep the caret visible as the rich edit box of a reader does.
    memo_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    auto* status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    // The panels keep their fixed widths; a status-bar sized font lets
    // "Elapsed:" and a time of many hours fit into 100 pixels.
    QFont small(QStringLiteral("Arial"));
    small.setStyleHint(QFont::SansSerif);
    small.setPixelSize(11);
    status->setFont(small);
    const int widths[3] = {100, 100, 50};
    for (int i = 0; i < 3; ++i) {
        panels_[i] = new QLabel(this);
        panels_[i]->setFixedWidth(widths[i]);
        panels_[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        status->addWidget(panels_[i]);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(memo_, 1);
    layout->addWidget(status);

    FormCreate(text);
    // The application's quit (the Exit button, closing the main window)
    // closes every shown window before the event loop ends; the filter sees
    // it coming.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->installEventFilter(this);
    }
}

TFReader::~TFReader() = default;

void TFReader::FormCreate(std::string_view text) {
    setWindowTitle(QString::fromLatin1(kReaderCaption));
    resize(kReaderWidth, kReaderHeight);
    // The package's text is Windows-1251 (or rich text), never UTF-8.
    if (KindOf(text) == TextKind::Rich) {
        LoadRtf(text, *memo_->document());
    } else {
        memo_->setPlainText(ToQString(OneLinePerParagraph(kt::cp1251::ToUtf16(text))));
    }
    CaretToStart();
}

void TFReader::CaretToStart() {
    memo_->moveCursor(QTextCursor::Start);
    memo_->ensureCursorVisible();
    // ScrollLines counts from the scroll bar's position, so zero here makes the first page turn
    // start from the first line.
    memo_->verticalScrollBar()->setValue(0);
}

// Clears the panels so that times from an earlier run do not show until the first tick. That tick
// comes one full interval after the timer starts, which leaves the opening page its reading time.
void TFReader::StartTest() {
    for (QLabel* panel : panels_) {
        panel->clear();
    }
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    show();
    raise();
    activateWindow();
    timer_->SetEnabled(true);
}

// Hiding sends no close event, so this path does not reach FormClose and does not abort the
// session.
void TFReader::StopTest() {
    timer_->SetEnabled(false);
    hide();
}

void TFReader::SetTextBytes(std::string_view bytes) {
    if (KindOf(bytes) == TextKind::Rich) {
        // The result of LoadRtf is not used: a damaged rich text file shows whatever could be read
        // from it.
        LoadRtf(bytes, *memo_->document());
    } else {
        memo_->setPlainText(ToQString(DecodePlainText(bytes)));
    }
    CaretToStart();
}

void TFReader::LoadFile(const std::string& path) {
    // Binary mode keeps the bytes as stored; text mode could translate line ends on some platforms
    // and upset the byte counts that \bin relies on.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("Cannot open file " + path);
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        throw std::runtime_error("Cannot read file " + path);
    }
    SetTextBytes(bytes);
}

void TFReader::ScrollLines(int lines) {
    // Line by line as the text is laid out, so that a page is 31 lines of
    // whatever height the text's fonts give them.
    QTextDocument* doc = memo_->document();
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    std::vector<qreal> tops;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const QRectF box = layout->blockBoundingRect(block);
        const QTextLayout* text = block.layout();
        for (int i = 0; i < text->lineCount(); ++i) {
            tops.push_back(box.top() + text->lineAt(i).y());
        }
    }
    // The cells of a table row stand side by side: their lines are one line
    // of the page.
    std::sort(tops.begin(), tops.end());
    tops.erase(std::unique(tops.begin(), tops.end(),
                           [](qreal a, qreal b) { return b - a < 0.5; }),
               tops.end());
    QScrollBar* bar = memo_->verticalScrollBar();
    const qreal value = bar->value();
    const auto first =
        std::lower_bound(tops.begin(), tops.end(), value - 0.5) - tops.begin();
    const std::size_t target = static_cast<std::size_t>(first) + static_cast<std::size_t>(lines);
    if (target >= tops.size()) {
        bar->setValue(bar->maximum());
        return;
    }
    bar->setValue(std::min(static_cast<int>(tops[target]), bar->maximum()));
}

void TFReader::Timer1Timer() {
    raise();
    activateWindow();
    memo_->setFocus();
    ScrollLines(kPageLines);
    session_.CountPage();
    const std::uint32_t elapsed = session_.SessionTime();
    panels_[0]->setText(ToQString(lang_.ElapsedTime) + DurationText(elapsed));
    const std::int32_t total = session_.EstimateTotalMs(elapsed);
    panels_[1]->setText(
        ToQString(lang_.TotalTime) +
        (total < 0 ? ToQString(lang_.Unknown) : DurationText(static_cast<std::uint32_t>(total))));
}

// An index outside 0 to 2 gives an empty string instead of reading past the array.
QString TFReader::Panel(int index) const {
    return index >= 0 && index < 3 ? panels_[index]->text() : QString();
}

// The timer stops before the abort, so no page is turned or counted while the session is ending.
void TFReader::FormClose() {
    timer_->SetEnabled(false);
    session_.Abort();
}

void TFReader::closeEvent(QCloseEvent* event) {
    // Only the user's close of this window ends the test; when the program
    // ends the session stays, with its marker, for the next start.
    if (!programEnding_) {
        FormClose();
    }
    event->accept();
}

bool TFReader::eventFilter(QObject* watched, QEvent* event) {
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
        programEnding_ = true;
        // A quit that a window refuses leaves the program running: a close
        // after it is the user's again.
        QTimer::singleShot(0, this, [this] { programEnding_ = false; });
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace kt::ui
