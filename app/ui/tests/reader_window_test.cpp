#include "reader_window.h"

#include <QDir>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "language.h"
#include "load_threads.h"
#include "program_state.h"
#include "session_controller.h"
#include "session_host.h"

namespace kt::ui {
namespace {

class FakeSession final : public ReaderSession {
public:
    std::uint32_t SessionTime() const override { return time; }
    std::int32_t EstimateTotalMs(std::uint32_t elapsed) override {
        askedFor = elapsed;
        return total;
    }
    void CountPage() override { ++pages; }
    void Abort() override { ++aborts; }

    std::uint32_t time = 0;
    std::int32_t total = -1;
    std::uint32_t askedFor = 0;
    int pages = 0;
    int aborts = 0;
};

class ManualTimer final : public PageTimer {
public:
    void SetEnabled(bool on) override { enabled = on; }
    bool Enabled() const override { return enabled; }
    void SetHandler(std::function<void()> h) override { handler = std::move(h); }
    void Fire() {
        if (enabled && handler) {
            handler();
        }
    }
    bool enabled = false;
    std::function<void()> handler;
};

std::string NumberedLines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "Line " + std::to_string(i) + "\r\n";
    }
    return text;
}

std::string RichLines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "Line " + std::to_string(i) + "\\par\r\n";
    }
    return text;
}

class ReaderWindow : public testing::Test {
protected:
    void SetUp() override { Lang = kt::lang::Defaults(); }

    // A shown window over `text`; the timer stays reachable through timer_.
    void Make(const std::string& text) {
        auto timer = std::make_unique<ManualTimer>();
        timer_ = timer.get();
        window_ = std::make_unique<TFReader>(session_, text, std::move(timer));
        window_->StartTest();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }

    // The number of the block at the top of the text box.
    int TopLine() const {
        return window_->Memo()->cursorForPosition(QPoint(4, 4)).blockNumber();
    }

    std::string TempFile(const std::string& name, const std::string& bytes) {
        const std::string path = dir_.path().toStdString() + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    FakeSession session_;
    ManualTimer* timer_ = nullptr;
    std::unique_ptr<TFReader> window_;
    QTemporaryDir dir_;
};

TEST_F(ReaderWindow, TurnsAPageOf31LinesAtEveryTick) {
    Make(NumberedLines(300));
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("Kestrolt '05 - Readers' benchmark"));
    EXPECT_TRUE(timer_->Enabled());
    EXPECT_EQ(TopLine(), 0);
    for (int page = 1; page <= 3; ++page) {
        timer_->Fire();
        EXPECT_EQ(TopLine(), 31 * page) << "page " << page;
    }
    EXPECT_EQ(session_.pages, 3);
}

TEST_F(ReaderWindow, AtTheEndPagesStillCountButTheTextStays) {
    Make(NumberedLines(80));
    QScrollBar* bar = window_->Memo()->verticalScrollBar();
    for (int i = 0; i < 3; ++i) {
        timer_->Fire();
    }
    const int end = bar->value();
    EXPECT_EQ(end, bar->maximum());
    for (int i = 0; i < 4; ++i) {
        timer_->Fire();
        EXPECT_EQ(bar->value(), end);
    }
    EXPECT_EQ(session_.pages, 7);
}

TEST_F(ReaderWindow, StatusBarShowsTimesOnlyFromTheFirstTick) {
    Make(NumberedLines(10));
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(window_->Panel(i).isEmpty());
    }
    session_.time = 15000;
    session_.total = -1;
    timer_->Fire();
    EXPECT_EQ(window_->Panel(0), QStringLiteral("Elapsed:0:00:15"));
    EXPECT_EQ(session_.askedFor, 15000u);
    EXPECT_EQ(window_->Panel(1), QStringLiteral("Total:Unknown"));
    EXPECT_TRUE(window_->Panel(2).isEmpty());

    session_.time = 3600000 + 15000;
    session_.total = 3909000;
    timer_->Fire();
    EXPECT_EQ(window_->Panel(0), QStringLiteral("Elapsed:1:00:15"));
    EXPECT_EQ(window_->Panel(1), QStringLiteral("Total:1:05:09"));

    // The next test starts with an empty status bar again.
    window_->StopTest();
    EXPECT_FALSE(timer_->Enabled());
    EXPECT_FALSE(window_->isVisible());
    window_->StartTest();
    EXPECT_TRUE(window_->Panel(0).isEmpty());
    EXPECT_TRUE(window_->Panel(1).isEmpty());
}

TEST_F(ReaderWindow, ClosingEndsTheTestByTheAbortPath) {
    Make(NumberedLines(10));
    window_->close();
    EXPECT_FALSE(timer_->Enabled());
    EXPECT_EQ(session_.aborts, 1);
    // Hidden by the session's end, it aborts nothing.
    window_->StartTest();
    window_->StopTest();
    EXPECT_EQ(session_.aborts, 1);
}

// The program's end (Exit, closing the main window) quits the application,
// which closes every shown window: that is no user's end of the test.
TEST_F(ReaderWindow, TheProgramsEndLeavesTheTestRunning) {
    Make(NumberedLines(10));
    QTimer::singleShot(0, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    EXPECT_EQ(session_.aborts, 0);
    // Had the quit been refused, the next close would be the user's again.
    window_->StartTest();
    QTest::qWait(10);
    window_->close();
    EXPECT_EQ(session_.aborts, 1);
}

TEST_F(ReaderWindow, PackageTextIsWindows1251AndStartsAtTheTop) {
    Make("\xCF\xF0\xE8\xE2\xE5\xF2\r\nsecond\r\n");
    EXPECT_EQ(window_->Memo()->toPlainText(), QStringLiteral("Привет\nsecond\n"));
    EXPECT_EQ(window_->Memo()->textCursor().position(), 0);
}

TEST_F(ReaderWindow, EmptyPackageTextShowsNothing) {
    Make("");
    EXPECT_TRUE(window_->Memo()->toPlainText().isEmpty());
    timer_->Fire();
    EXPECT_EQ(session_.pages, 1);
}

TEST_F(ReaderWindow, LoadsTextAndRichTextFiles) {
    Make("old");
    struct FileCase {
        const char* name;
        std::string bytes;
        QString text;
    };
    const FileCase cases[] = {
        {"cp1251.txt", "\xE4\xE0\r\n\xED\xE5\xF2", QStringLiteral("да\nнет")},
        {"utf8.txt", "\xEF\xBB\xBF\xD0\xB4\xD0\xB0\rnext", QStringLiteral("да\nnext")},
        {"ascii.txt", "plain\nlines", QStringLiteral("plain\nlines")},
        // Rich text is told by its content, as the box reads it.
        {"story.rtf", "{\\rtf1 {\\b Bold} text\\par more}", QStringLiteral("Bold text\nmore")},
        {"not-rich.rtf", "no header", QStringLiteral("no header")},
    };
    for (const FileCase& c : cases) {
        window_->LoadFile(TempFile(c.name, c.bytes));
        EXPECT_EQ(window_->Memo()->toPlainText(), c.text) << c.name;
        EXPECT_EQ(window_->Memo()->verticalScrollBar()->value(), 0) << c.name;
    }
    QTextCursor bold(window_->Memo()->document());
    window_->LoadFile(TempFile("b.rtf", "{\\rtf1 {\\b Bold} text}"));
    bold.setPosition(1);
    EXPECT_EQ(bold.charFormat().fontWeight(), QFont::Bold);
    bold.setPosition(7);
    EXPECT_NE(bold.charFormat().fontWeight(), QFont::Bold);
}

TEST_F(ReaderWindow, AFileThatCannotBeReadKeepsTheText) {
    Make("kept text");
    EXPECT_THROW(window_->LoadFile(dir_.path().toStdString() + "/missing.txt"),
                 std::runtime_error);
    EXPECT_THROW(window_->LoadFile(dir_.path().toStdString()), std::runtime_error);
    EXPECT_EQ(window_->Memo()->toPlainText(), QStringLiteral("kept text"));
}

TEST_F(ReaderWindow, Screenshot) {
    Make("");
    window_->SetTextBytes(
        "{\\rtf1\\ansi{\\colortbl;\\red200\\green0\\blue0;}"
        "{\\b\\fs32 \\'d7\\'f2\\'e5\\'ed\\'e8\\'e5 / Reading}\\par "
        "A {\\i page} of {\\ul text} turns every {\\cf1 15 s}.\\par " +
        RichLines(200) + "}");
    QDir().mkpath(QStringLiteral(KT_UIWIN_SHOTS));
    EXPECT_TRUE(window_->grab().save(QStringLiteral(KT_UIWIN_SHOTS "/reader.png")));
    session_.time = 15000;
    session_.total = 3909000;
    timer_->Fire();
    EXPECT_TRUE(window_->grab().save(QStringLiteral(KT_UIWIN_SHOTS "/reader-page2.png")));
}

class QuietHost final : public kt::session::SessionHost {
public:
    bool ShowRenderWindow(const std::string&, bool, std::u16string*) override { return true; }
    void CloseRenderWindow() override {}
    bool HasRenderWindow() const override { return false; }
    void StopRenderThread() override {}
    void ShowReaderWindow() override {}
    void HideReaderWindow() override { ++hides; }
    void SetElapsedLabel(const std::u16string&) override {}
    void SetTotalLabel(const std::u16string&) override {}
    void RepaintGauges() override {}
    void ShowPowerState() override {}
    void SetTimer1(bool) override {}
    void SetTimer2Interval(int) override {}
    void ShowMessage(const std::u16string&, const std::u16string&) override { ++messages; }
    void OpenWithShell(const std::string&) override {}
    void EndProgram() override {}
    int hides = 0;
    int messages = 0;
};

TEST(ControllerReaderSession, PagesCountWhereTheSessionsSnapshotReadsThem) {
    QuietHost host;
    kt::session::SessionOptions options;
    options.resultsFolderName = "reader-test";
    kt::session::SessionController controller(host, options);
    ControllerReaderSession session(controller);

    kt::session::SessionCounters().Reset();
    ProgramState.CPUWork = 0;
    session.CountPage();
    session.CountPage();
    EXPECT_EQ(kt::session::SessionCounters().cpuWork.load(), 2u);
    EXPECT_EQ(+ProgramState.CPUWork, 2u);

    controller.SessionTime = 45000;
    EXPECT_EQ(session.SessionTime(), 45000u);

    // Closing the window outside a session ends nothing and says nothing.
    session.Abort();
    EXPECT_EQ(host.messages, 0);
    EXPECT_EQ(host.hides, 0);
}

} // namespace
} // namespace kt::ui
