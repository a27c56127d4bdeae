#include "reader_window.h"

#include <QDir>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QTextFrame>
#include <QTextTable>
#include <QAbstractTextDocumentLayout>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "kt/testing/scratch_dir.h"
#include "language.h"
#include "load_threads.h"
#include "null_session_host.h"
#include "pixel_count.h"
#include "program_state.h"
#include "session_controller.h"
#include "session_host.h"

namespace kt::ui {
namespace {

// Answers the window from plain fields a test sets, and records what the window asked or reported.
// A total of -1 is the "no estimate" answer, which the window shows as Unknown.
class FakeSession final : public ReaderSession {
public:
    std::uint32_t SessionTime() const override { return time; }
    std::int32_t EstimateTotalMs(std::uint32_t elapsed) override {
        // Kept so that a test can tell whether the estimate was requested for the same elapsed
        // time the window displays.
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

// Ticks only when a test says so, which keeps page counts exact and avoids waiting for real time.
class ManualTimer final : public PageTimer {
public:
    void SetEnabled(bool on) override { enabled = on; }
    bool Enabled() const override { return enabled; }
    void SetHandler(std::function<void()> h) override { handler = std::move(h); }
    void Fire() {
        // A disabled timer stays silent here too, so a test that fires after StopTest would see no
        // page counted.
        if (enabled && handler) {
            handler();
        }
    }
    bool enabled = false;
    std::function<void()> handler;
};

// Every line is closed by CR LF, the last one included, so the text box holds one empty block more
// than `count`.
std::string NumberedLines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "Line " + std::to_string(i) + "\r\n";
    }
    return text;
}

// Gives only body paragraphs; the caller supplies the {\rtf1 header before them and the closing
// brace after them.
std::string RichLines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "Line " + std::to_string(i) + "\\par\r\n";
    }
    return text;
}

class ReaderWindow : public ::testing::Test {
protected:
    void SetUp() override { lang_ = kt::lang::Defaults(); }

    // A shown window over `text`; the timer stays reachable through timer_.
    void Make(const std::string& text) {
        auto timer = std::make_unique<ManualTimer>();
        timer_ = timer.get();
        window_ = std::make_unique<TFReader>(session_, lang_, text, std::move(timer));
        window_->StartTest();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }

    // The number of the block at the top of the text box.
    int TopLine() const {
        return window_->Memo()->cursorForPosition(QPoint(4, 4)).blockNumber();
    }

    std::string TempFile(const std::string& name, const std::string& bytes) {
        const std::string path = dir_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    FakeSession session_;
    TLanguage lang_;
    ManualTimer* timer_ = nullptr;
    std::unique_ptr<TFReader> window_;
    kt::testing::ScratchDir dir_;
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
    // Three ticks to reach the end and four more there: the count goes on although nothing moves.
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

    // 3615000 ms is 1:00:15, and 3909000 ms is one hour, five minutes and nine seconds, which
    // shows that minutes and seconds are padded to two digits.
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
    // StopTest hides the window without going through the close path, so the count stays at the
    // one abort from close().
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
    // The six high bytes are one Cyrillic letter each in Windows-1251, and each CR LF becomes a
    // single paragraph break.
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
    // A UTF-8 byte order mark selects UTF-8 and is not shown; without it the bytes are read as
    // Windows-1251. CR LF, a lone CR and a lone LF each end a line.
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
    // Made before the load and read after it, so this relies on LoadFile refilling the same
    // document. charFormat describes the character before the cursor: position 1 is the "B" of
    // "Bold", position 7 the "e" of "text".
    QTextCursor bold(window_->Memo()->document());
    window_->LoadFile(TempFile("b.rtf", "{\\rtf1 {\\b Bold} text}"));
    bold.setPosition(1);
    EXPECT_EQ(bold.charFormat().fontWeight(), QFont::Bold);
    bold.setPosition(7);
    EXPECT_NE(bold.charFormat().fontWeight(), QFont::Bold);
}

TEST_F(ReaderWindow, AFileThatCannotBeReadKeepsTheText) {
    Make("kept text");
    EXPECT_THROW(window_->LoadFile(dir_ / "missing.txt"),
                 std::runtime_error);
    EXPECT_THROW(window_->LoadFile(dir_.path()), std::runtime_error);
    EXPECT_EQ(window_->Memo()->toPlainText(), QStringLiteral("kept text"));
}

TEST_F(ReaderWindow, Screenshot) {
    Make("");
    window_->SetTextBytes(
        "{\\rtf1\\ansi\\ansicpg1251{\\colortbl;\\red200\\green0\\blue0;}"
        "{\\b\\fs32 \\'d7\\'f2\\'e5\\'ed\\'e8\\'e5 / Reading}\\par "
        "A {\\i page} of {\\ul text} turns every {\\cf1 15 s}.\\par " +
        RichLines(200) + "}");
    QDir().mkpath(QStringLiteral(KT_UIWIN_SHOTS));
    const QImage first = window_->grab().toImage();
    EXPECT_TRUE(first.save(QStringLiteral(KT_UIWIN_SHOTS "/reader.png")));
    session_.time = 15000;
    session_.total = 3909000;
    timer_->Fire();
    const QImage second = window_->grab().toImage();
    EXPECT_TRUE(second.save(QStringLiteral(KT_UIWIN_SHOTS "/reader-page2.png")));

    // The text as drawn: dark lines down the page, the red words near the
    // top of the first page only, then a page further on, and the times in
    // the status line once they are known.
    using kt::testing::CountPixels;
    const auto dark = [](QRgb p) { return qGray(p) < 128; };
    const auto red = [](QRgb p) { return qRed(p) > 150 && qGreen(p) < 80 && qBlue(p) < 80; };
    const QRect text(4, 4, 300, 560);
    const QRect top(0, 0, 400, 60);
    const QRect status(0, first.height() - 18, 300, 18);
    EXPECT_GT(CountPixels(first, text, dark), 1500);
    EXPECT_GT(CountPixels(second, text, dark), 1500);
    EXPECT_GT(CountPixels(first, top, red), 10) << "the coloured words";
    EXPECT_EQ(CountPixels(second, top, red), 0) << "still on the first page";
    EXPECT_TRUE(first.copy(text) != second.copy(text));
    EXPECT_EQ(CountPixels(first, status, dark), 0) << "no times before the first tick";
    EXPECT_GT(CountPixels(second, status, dark), 30) << "the elapsed and total times";
}

TEST_F(ReaderWindow, APageOfATableIs31OfItsRows) {
    std::string rtf = "{\\rtf1 ";
    for (int i = 0; i < 100; ++i) {
        rtf += "\\trowd\\cellx2000\\cellx4000\\intbl Row " + std::to_string(i) +
               "\\cell second\\cell\\row ";
    }
    Make("");
    window_->SetTextBytes(rtf + "}");
    const QList<QTextFrame*> frames = window_->Memo()->document()->rootFrame()->childFrames();
    ASSERT_EQ(frames.size(), 1);
    auto* table = qobject_cast<QTextTable*>(frames.front());
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rows(), 100);
    // The document's first line is the empty one Qt keeps before a table.
    timer_->Fire();
    EXPECT_EQ(TopLine(), table->cellAt(30, 0).firstCursorPosition().blockNumber());
    timer_->Fire();
    EXPECT_EQ(TopLine(), table->cellAt(61, 0).firstCursorPosition().blockNumber());
}

// A user's file as the window draws it: the table's lines, the text after
// the table below it, the list text lined up at its indent. Run on a real X
// server too, where fonts and painting are the desktop's.
TEST_F(ReaderWindow, ScreenshotOfARichTextFile) {
    Make("");
    window_->LoadFile(KT_RTF_FIXTURES "/libreoffice-story.rtf");
    QTextEdit* memo = window_->Memo();
    QTextDocument* doc = memo->document();
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    QDir().mkpath(QStringLiteral(KT_UIWIN_SHOTS));
    const QImage shot = memo->viewport()->grab().toImage();
    ASSERT_TRUE(shot.save(QStringLiteral(KT_UIWIN_SHOTS "/reader-rtf.png")));
    ASSERT_EQ(memo->verticalScrollBar()->value(), 0);

    auto dark = [&shot](int x, int y) {
        return shot.valid(x, y) && qGray(shot.pixel(x, y)) < 128;
    };
    auto darkInRow = [&](int y, int from, int to) {
        int n = 0;
        for (int x = from; x <= to; ++x) {
            n += dark(x, y) ? 1 : 0;
        }
        return n;
    };

    auto blockAt = [doc](const QString& text) {
        QTextBlock b = doc->begin();
        while (b.isValid() && b.text() != text) {
            b = b.next();
        }
        return b;
    };
    // The table stands between the paragraph before it and the one after.
    const QTextBlock before =
        blockAt(QStringLiteral("Второй абзац — «кавычки», dash – and non‑breaking\u00a0space."));
    const QTextBlock after = blockAt(QStringLiteral("After the table."));
    ASSERT_TRUE(before.isValid());
    ASSERT_TRUE(after.isValid());
    const QRect beforeBox = layout->blockBoundingRect(before).toAlignedRect();
    const QRect afterBox = layout->blockBoundingRect(after).toAlignedRect();
    // Its lines: one across the top, one between the rows, one at the
    // bottom, each the table's width ...
    std::vector<int> lines;
    for (int y = beforeBox.bottom(); y < afterBox.top(); ++y) {
        if (darkInRow(y, 0, shot.width() - 1) > 100) {
            lines.push_back(y);
        }
    }
    ASSERT_GE(lines.size(), 3u);
    const int top = lines.front();
    const int bottom = lines.back();
    EXPECT_GT(bottom - top, 30); // two rows of text
    // ... and down the left, between the two columns, and the right.
    int columnLines = 0;
    for (int x = 0; x < shot.width(); ++x) {
        int n = 0;
        for (int y = top; y <= bottom; ++y) {
            n += dark(x, y) ? 1 : 0;
        }
        columnLines += n >= bottom - top - 1 ? 1 : 0;
    }
    EXPECT_GE(columnLines, 3);
    // The next paragraph's text is drawn below the table, in a line of its own.
    int afterInk = 0;
    for (int y = bottom + 1; y <= afterBox.bottom(); ++y) {
        afterInk += darkInRow(y, 0, 200);
    }
    EXPECT_GT(afterInk, 50);
    EXPECT_GE(afterBox.top(), bottom - 1);

    // The list item: the bullet hangs at the first line's indent, its text
    // starts at the paragraph's indent (709 twips), not at a far tab stop.
    QTextBlock item = after;
    while (item.isValid() && !item.text().startsWith(QStringLiteral("•\t"))) {
        item = item.next();
    }
    ASSERT_TRUE(item.isValid());
    const QRect itemBox = layout->blockBoundingRect(item).toAlignedRect();
    std::vector<bool> inked(static_cast<std::size_t>(shot.width()), false);
    for (int y = itemBox.top(); y <= itemBox.bottom(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            inked[static_cast<std::size_t>(x)] = inked[static_cast<std::size_t>(x)] || dark(x, y);
        }
    }
    const int origin = itemBox.left() + static_cast<int>(item.blockFormat().leftMargin());
    const auto first = std::find(inked.begin(), inked.end(), true) - inked.begin();
    const int bulletIndent = 283 / 15;            // twips in whole pixels
    EXPECT_NEAR(first, origin - bulletIndent, 4); // the bullet
    const auto gapEnd = std::find(inked.begin() + first + 8, inked.end(), true) - inked.begin();
    EXPECT_NEAR(gapEnd, origin, 4); // the text after the tab
}

TEST(ControllerReaderSession, PagesCountWhereTheSessionsSnapshotReadsThem) {
    kt::session::NullSessionHost host;
    kt::session::SessionOptions options;
    options.resultsFolderName = "reader-test";
    kt::ProgramContext program;
    kt::session::SessionController controller(host, program, options);
    ControllerReaderSession session(controller);

    kt::session::SessionCounters().Reset();
    program.state.CPUWork = 0;
    session.CountPage();
    session.CountPage();
    EXPECT_EQ(kt::session::SessionCounters().cpuWork.load(), 2u);
    EXPECT_EQ(+program.state.CPUWork, 2u);

    controller.SessionTime = 45000;
    EXPECT_EQ(session.SessionTime(), 45000u);

    // Closing the window outside a session ends nothing and says nothing.
    session.Abort();
    EXPECT_EQ(host.messages, 0);
    EXPECT_EQ(host.readerHides, 0);
}

} // namespace
} // namespace kt::ui
