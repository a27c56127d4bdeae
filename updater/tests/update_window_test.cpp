// The window under a virtual display: buttons driven by real mouse events,
// the picture read back from the widget.
#include "update_window.h"

#include <QApplication>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include "signed_tree.h"

namespace kt::update::testing {
namespace {

// Click points, each 37 right of and 12 below its button's top left corner; "Check" starts at (15,
// 235), which gives (52, 247).
const QPoint kCheck(15 + 37, 235 + 12);
const QPoint kUpdate(100 + 37, 235 + 12);
const QPoint kExit(300 + 37, 235 + 12);

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Fields are split by tabs: file, title and an optional folder. The folder given to File()
        // must match the list's, because it is part of what is signed.
        tree_.List("KTPro\tMain program\r\nlanguage.ini\tLanguage file\tData\r\n");
        tree_.File("KTPro", "", "program");
        tree_.File("language.ini", "Data", "[Languages]");
    }
    std::unique_ptr<TKTupdateWindow> Open(UpdaterConfig config) {
        auto w = std::make_unique<TKTupdateWindow>(std::move(config));
        w->show();
        // EXPECT, since ASSERT cannot be used in a function that returns a value. The wait lets
        // the window reach the screen before events are sent to it.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        return w;
    }
    TempRoot root_;
    SignedServer tree_;
};

int CountColour(const QImage& img, const QRect& area, const QColor& colour) {
    int n = 0;
    // QRect's bottom() and right() are the last row and column inside it, hence <=: a top of 70
    // and a height of 25 cover rows 70 to 94.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            n += img.pixelColor(x, y) == colour;
        }
    }
    return n;
}

// Every status the window can show without an entry's title in it ends
// inside the window, measured with the font it is drawn in; an entry state
// fits between its column and the edge.
TEST(WindowText, EveryFixedStatusFitsTheWindow) {
    const QFont font = FontWithCellHeight({"Arial", "Liberation Sans", "DejaVu Sans"}, 14, true);
    const QFontMetrics metrics(font);
    for (const char* status :
         {text::kConnecting, text::kReceivingList, text::kDownloadError, text::kDisconnecting,
          text::kAvailable, text::kNoNewUpdates, text::kAllUpdated, text::kInstalled,
          text::kListNotSigned, text::kListBadSignature, text::kListOlder, text::kListExpired}) {
        // Text starts at x = 10 and must end 4 pixels before the edge: in a window 400 wide that
        // leaves 386 for a status, and 96 for an entry state starting at 300.
        EXPECT_LE(10 + metrics.horizontalAdvance(QString::fromLatin1(status)),
                  TKTupdateWindow::W - 4)
            << status;
    }
    for (const char* state : {text::kStateRefused, text::kStateFailed, "99999 Kb", "Done"}) {
        EXPECT_LE(300 + metrics.horizontalAdvance(QString::fromLatin1(state)),
                  TKTupdateWindow::W - 4)
            << state;
    }
}

TEST_F(WindowTest, CheckShowsTheListInTheWindowsColours) {
    auto w = Open(tree_.Config(root_.Program()));
    EXPECT_EQ(w->size(), QSize(400, 300));
    QTest::mouseClick(w.get(), Qt::LeftButton, {}, kCheck);
    // Read with no wait in between, so the whole check has to run inside the click.
    ASSERT_EQ(w->Updater().Status(), text::kAvailable);
    ASSERT_EQ(w->Updater().UpdateList().size(), 3u);
    EXPECT_TRUE(w->isVisible());

    const QImage img = w->grab().toImage();
    ASSERT_TRUE(img.save(QStringLiteral(KT_SCREENSHOT)));
    EXPECT_EQ(img.pixelColor(395, 20), QColor(0, 102, 255));   // title band
    EXPECT_EQ(img.pixelColor(395, 50), QColor(20, 114, 255));  // separator
    EXPECT_EQ(img.pixelColor(395, 150), QColor(0, 87, 217));   // body
    EXPECT_EQ(img.pixelColor(395, 290), QColor(0, 102, 255));  // bottom band
    EXPECT_EQ(img.pixelColor(395, 225), QColor(20, 114, 255)); // separator at H - 75
    // The pointer rests on "Check"; "Exit" shows its normal face.
    EXPECT_EQ(img.pixelColor(18, 238), kButtonFaceHover);
    EXPECT_EQ(img.pixelColor(303, 238), kButtonFace);
    // One pixel in from the left edge at 300 is the frame; three pixels in, as tested above, is
    // already the face.
    EXPECT_EQ(img.pixelColor(301, 242), kButtonFrame);
    // Titles painted in white in the list's rows.
    EXPECT_GT(CountColour(img, QRect(15, 70, 200, 25), Qt::white), 20);
}

TEST_F(WindowTest, UpdateInstallsAndEmptiesTheList) {
    auto w = Open(tree_.Config(root_.Program()));
    // No check comes first: "Update" has to fetch the list by itself. The Data folder does not
    // exist yet either, so the install has to make it.
    QTest::mouseClick(w.get(), Qt::LeftButton, {}, kUpdate);
    EXPECT_EQ(w->Updater().Status(), text::kAllUpdated);
    EXPECT_TRUE(w->Updater().UpdateList().empty());
    EXPECT_EQ(ReadText(root_.Program() / "Data" / "language.ini"), "[Languages]");
    EXPECT_TRUE(w->isVisible());
}

TEST_F(WindowTest, PressOnAButtonReleasedElsewhereRunsNothing) {
    auto w = Open(tree_.Config(root_.Program()));
    QTest::mousePress(w.get(), Qt::LeftButton, {}, kCheck);
    QTest::mouseRelease(w.get(), Qt::LeftButton, {}, QPoint(200, 150));
    EXPECT_TRUE(w->Updater().Status().empty());
    // The server logs each path it is asked for, so an empty log shows that nothing was fetched.
    EXPECT_TRUE(tree_.Server().Requests().empty());
}

TEST_F(WindowTest, EscAndExitEndTheProgram) {
    auto w = Open(tree_.Config(root_.Program()));
    QTest::keyClick(w.get(), Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());

    auto w2 = Open(tree_.Config(root_.Program()));
    QTest::mouseClick(w2.get(), Qt::LeftButton, {}, kExit);
    EXPECT_FALSE(w2->isVisible());
    EXPECT_EQ(w2->ExitCode(), 0);
}

TEST_F(WindowTest, DownloadFailureEndsTheProgram) {
    UpdaterConfig config = tree_.Config(root_.Program());
    // Nothing listens on this port, so the connection is refused and the download fails without
    // waiting for a time limit.
    config.baseAddress = "http://127.0.0.1:" + std::to_string(LoopbackServer::UnusedPort());
    auto w = Open(std::move(config));
    QTest::mouseClick(w.get(), Qt::LeftButton, {}, kCheck);
    EXPECT_EQ(w->Updater().Status(), text::kDownloadError);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->ExitCode(), 1);
}

} // namespace
} // namespace kt::update::testing

int main(int argc, char** argv) {
    // Qt needs the application object before any widget is made, so it comes before the tests run.
    QApplication app(argc, argv);
    // Closing a test's window must not end the test program.
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
