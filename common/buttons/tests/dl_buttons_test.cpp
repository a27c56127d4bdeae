// Drawing is checked in an offscreen image, pixel by pixel; hit rules are
// driven through MouseX / MouseY as a host window would.
#include "kt/dl_buttons.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Black is none of the strip's own colours, so a pixel that is still black after a paint shows
// that nothing was drawn there.
const QColor kBlack(0, 0, 0);

// The fill is needed because a new QImage holds uninitialised pixels, which would make the
// comparisons random.
QImage Blank(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(kBlack);
    return img;
}

// Fonts without antialiasing, so that caption pixels are exactly the pen colour.
QFont TestFont(int pixelSize) {
    QFont f(QStringLiteral("DejaVu Sans"));
    // A size in pixels keeps text widths independent of the screen's resolution, which a point
    // size would not.
    f.setPixelSize(pixelSize);
    f.setStyleStrategy(QFont::NoAntialias);
    return f;
}

// The strip is taken by non-const reference because painting may widen a button. Each call makes
// its own painter, so the bold caption font that TDLButtons::Paint leaves selected cannot change
// how the next call measures captions. The white pen is the caption colour for the updater's
// strip, which draws with its own font and not the one set here.
template <class Strip> QImage Render(Strip& strip, int w, int h) {
    QImage img = Blank(w, h);
    QPainter p(&img);
    p.setFont(TestFont(12));
    p.setPen(QColor(255, 255, 255));
    strip.Paint(p);
    return img;
}

// '#' frame white, 'o' face, '.' untouched background.
std::vector<std::string> Picture(const QImage& img, const QColor& face) {
    std::vector<std::string> rows;
    for (int y = 0; y < img.height(); ++y) {
        std::string row;
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // White is tested first, then the face colour passed in. Any other colour becomes '?',
            // which occurs in no expected picture, so a wrong face or a stray shadow pixel fails
            // the comparison.
            row += c == QColor(255, 255, 255) ? '#' : c == face ? 'o' : c == kBlack ? '.' : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

// A 14 x 12 button: cut corners, edges one pixel in from the box, every
// segment stopping one pixel short of its end point.
const std::vector<std::string> kSmallButton = {
    "..............", ".....####.....", "...##....##...", "..#oooooooo#..",
    "..#oooooooo#..", ".#.oooooooo.#.", ".#.oooooooo.#.", ".#.oooooooo.#.",
    "..#oooooooo#..", "..#oooooooo#..", "...##....##...", ".....####.....",
};

TEST(ButtonDrawing, FrameAndFaceArePixelExactInBothVariants) {
    kt::TDLButtons program;
    // An empty caption leaves the face free of text pixels and, being narrower than 14, does not
    // widen the button. The pointer is still at (-1, -1), so the normal face is drawn.
    program.AddButton(0, 0, 14, 12, QString());
    EXPECT_EQ(Picture(Render(program, 14, 12), kt::kButtonFace), kSmallButton);

    kt::TDLButtonsDC updater(TestFont(12));
    updater.AddButton(0, 0, 14, 12, "");
    EXPECT_EQ(Picture(Render(updater, 14, 12), kt::kButtonFace), kSmallButton);
}

TEST(ButtonDrawing, ButtonIsDrawnAtItsPosition) {
    kt::TDLButtons strip;
    strip.AddButton(3, 2, 14, 12, QString());
    const QImage img = Render(strip, 20, 16);
    // The copy takes columns 3 to 16 and rows 2 to 13, the button's box. Columns 2 and 17, probed
    // next, are its direct neighbours on either side.
    EXPECT_EQ(Picture(img.copy(3, 2, 14, 12), kt::kButtonFace), kSmallButton);
    EXPECT_EQ(img.pixelColor(2, 7), kBlack);
    EXPECT_EQ(img.pixelColor(17, 7), kBlack);
}

// Covers which state wins. Down gives the pressed face wherever the pointer is, even at (200,
// 200); otherwise the hover face needs the pointer strictly inside, so x = 84 hovers and x = 85,
// which is 10 + 75, does not.
TEST(ButtonDrawing, FaceColourFollowsPointerAndPress) {
    struct Case {
        int mouseX, mouseY;
        bool down;
        QColor face;
    };
    // Button box (10, 10) to (85, 35); its border pixels are not inside.
    const Case cases[] = {
        {-1, -1, false, kt::kButtonFace},         {40, 20, false, kt::kButtonFaceHover},
        {11, 11, false, kt::kButtonFaceHover},    {84, 34, false, kt::kButtonFaceHover},
        {10, 20, false, kt::kButtonFace},         {85, 20, false, kt::kButtonFace},
        {40, 35, false, kt::kButtonFace},         {40, 20, true, kt::kButtonFacePressed},
        {200, 200, true, kt::kButtonFacePressed},
    };
    for (const Case& c : cases) {
        kt::TDLButtons strip;
        strip.AddButton(10, 10, 75, 25, QString());
        // Down is set directly because MouseDown could not press the button with the pointer
        // outside it, as the last case needs.
        strip.Buttons[0].Down = c.down;
        strip.MouseX = c.mouseX;
        strip.MouseY = c.mouseY;
        const QImage img = Render(strip, 100, 50);
        // Pixel (14, 14) is (4, 4) within the button: past the cut corner and on the face.
        EXPECT_EQ(img.pixelColor(14, 14), c.face) << c.mouseX << "," << c.mouseY;
    }
}

// Each row is one press and release with its own strip. A press on a border starts nothing, so the
// release returns at once and Down stays false. A press inside with the release at x = 90 ends the
// press without a click and leaves Down true.
TEST(ButtonHits, PressAndReleaseTable) {
    struct Case {
        const char* what;
        int downX, downY, upX, upY;
        int clicks;
        bool downAfter;
    };
    // Button box (10, 10), 75 x 25.
    const Case cases[] = {
        {"inside", 40, 20, 40, 20, 1, false},
        {"first inner pixel", 11, 11, 11, 11, 1, false},
        {"last inner pixel", 84, 34, 84, 34, 1, false},
        {"left border", 10, 20, 10, 20, 0, false},
        {"top border", 40, 10, 40, 10, 0, false},
        {"right border", 85, 20, 85, 20, 0, false},
        {"bottom border", 40, 35, 40, 35, 0, false},
        {"moved off before release", 40, 20, 90, 20, 0, true},
        {"released on the border", 40, 20, 85, 20, 0, true},
        {"moved within", 12, 12, 80, 30, 1, false},
    };
    for (const Case& c : cases) {
        kt::TDLButtons strip;
        strip.AddButton(10, 10, 75, 25, QStringLiteral("Go"));
        int clicks = 0;
        strip.Buttons[0].OnClick = [&] { ++clicks; };
        strip.MouseX = c.downX;
        strip.MouseY = c.downY;
        strip.MouseDown();
        strip.MouseX = c.upX;
        strip.MouseY = c.upY;
        strip.MouseUp();
        EXPECT_EQ(clicks, c.clicks) << c.what;
        EXPECT_EQ(strip.Buttons[0].Down, c.downAfter) << c.what;
        // However the press ended, no press may remain in progress, or a later release could act
        // on an old index.
        EXPECT_FALSE(strip.Pressing) << c.what;
        EXPECT_EQ(strip.Pressed, -1) << c.what;
    }
}

TEST(ButtonHits, ButtonLeftPressedIsReleasedByTheNextClick) {
    kt::TDLButtonsDC strip(TestFont(12));
    strip.AddButton(10, 10, 75, 25, "Go");
    int clicks = 0;
    strip.Buttons[0].OnClick = [&] { ++clicks; };
    strip.MouseX = 40;
    strip.MouseY = 20;
    strip.MouseDown();
    // Only x changes, so the release happens at (300, 20), to the right of the button's edge at
    // 85.
    strip.MouseX = 300;
    strip.MouseUp();
    EXPECT_TRUE(strip.Buttons[0].Down);
    // A second release without a press does nothing.
    strip.MouseX = 40;
    strip.MouseUp();
    EXPECT_EQ(clicks, 0);
    // MouseDown does not look at Down, so a button left looking pressed can be pressed again; the
    // release inside it then clears Down and runs the handler.
    strip.MouseDown();
    strip.MouseUp();
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(strip.Buttons[0].Down);
}

// MouseUp clears Down only when the release is inside and a handler is set. With an empty OnClick
// the press still ends, but the button keeps its pressed look.
TEST(ButtonHits, ButtonWithoutHandlerStaysDown) {
    kt::TDLButtons strip;
    strip.AddButton(0, 0, 20, 20, QString());
    strip.MouseX = 5;
    strip.MouseY = 5;
    strip.MouseDown();
    strip.MouseUp();
    EXPECT_TRUE(strip.Buttons[0].Down);
    EXPECT_FALSE(strip.Pressing);
}

TEST(ButtonHits, OverlappingButtonsGoToTheFirstAdded) {
    kt::TDLButtons strip;
    strip.AddButton(0, 0, 50, 20, QString());
    strip.AddButton(25, 0, 50, 20, QString());
    std::string order;
    strip.Buttons[0].OnClick = [&] { order += 'a'; };
    strip.Buttons[1].OnClick = [&] { order += 'b'; };
    // The boxes span x 0 to 50 and 25 to 75. At 30 both contain the pointer and the search stops
    // at the first, giving 'a'; at 60 only the second does, giving 'b'.
    for (int x : {30, 60}) {
        strip.MouseX = x;
        strip.MouseY = 10;
        strip.MouseDown();
        strip.MouseUp();
    }
    EXPECT_EQ(order, "ab");
    // With the first disabled, the overlap goes to the second.
    strip.Buttons[0].Enabled = false;
    strip.MouseX = 30;
    strip.MouseDown();
    strip.MouseUp();
    EXPECT_EQ(order, "abb");
}

TEST(ButtonHits, HandlerMayAddButtons) {
    kt::TDLButtons strip;
    strip.AddButton(0, 0, 20, 20, QString());
    int clicks = 0;
    // Growing from 1 to 65 records can move the vector's storage while the handler runs. MouseUp
    // therefore clears Down, resets Pressed and calls a copy of the handler, and touches the
    // record no more after the call.
    strip.Buttons[0].OnClick = [&] {
        ++clicks;
        for (int i = 0; i < 64; ++i) {
            strip.AddButton(100 + i, 0, 10, 10, QString());
        }
    };
    strip.MouseX = 5;
    strip.MouseY = 5;
    strip.MouseDown();
    strip.MouseUp();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(strip.Count(), 65);
    EXPECT_FALSE(strip.Buttons[0].Down);
}

TEST(ButtonStates, DisabledButtonIsNeitherDrawnNorHit) {
    kt::TDLButtons strip;
    strip.AddButton(0, 0, 14, 12, QStringLiteral("x"));
    strip.Buttons[0].Enabled = false;
    int clicks = 0;
    strip.Buttons[0].OnClick = [&] { ++clicks; };
    // The whole image is compared, so a frame, face or caption pixel from the disabled button
    // would show.
    EXPECT_EQ(Render(strip, 14, 12), Blank(14, 12));
    strip.MouseX = 6;
    strip.MouseY = 6;
    strip.MouseDown();
    strip.MouseUp();
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(strip.Buttons[0].Down);

    strip.Buttons[0].Enabled = true;
    // The caption is emptied and the pointer moved out so that the picture has neither text nor
    // the hover face and can match the expected one.
    strip.Buttons[0].Caption.clear();
    strip.MouseX = -1;
    EXPECT_EQ(Picture(Render(strip, 14, 12), kt::kButtonFace), kSmallButton);
}

// The first and last column of `img` that hold `colour` in the rows
// [top, bottom), leaving out the three columns at either side where the
// frame runs.
std::pair<int, int> ColumnsWith(const QImage& img, const QColor& colour, int top, int bottom) {
    // Both stay -1 when the colour is not found, which the callers test for.
    int first = -1;
    int last = -1;
    for (int x = 3; x < img.width() - 3; ++x) {
        for (int y = top; y < bottom; ++y) {
            if (img.pixelColor(x, y) == colour) {
                if (first < 0) {
                    first = x;
                }
                last = x;
                // One matching pixel is enough for a column, so the scan goes on to the next.
                break;
            }
        }
    }
    return {first, last};
}

TEST(ButtonCaption, ShadowThenWhiteWhenUpOnlyWhiteWhenDown) {
    kt::TDLButtons strip;
    strip.AddButton(0, 0, 75, 25, QStringLiteral("Check"));
    const QImage up = Render(strip, 75, 25);
    // Rows 4 to 20 leave out the top and bottom edges of the 25-pixel frame, whose white would
    // otherwise count as caption.
    const auto [shadowFirst, shadowLast] = ColumnsWith(up, kt::kButtonShadow, 4, 21);
    const auto [whiteFirst, whiteLast] = ColumnsWith(up, QColor(255, 255, 255), 4, 21);
    ASSERT_GE(shadowFirst, 0);
    // The white caption lies one pixel up and left of its shadow, so only
    // the shadow's right side shows beside it.
    EXPECT_GT(shadowFirst, whiteFirst);
    EXPECT_EQ(whiteLast + 1, shadowLast);

    strip.Buttons[0].Down = true;
    const QImage down = Render(strip, 75, 25);
    EXPECT_EQ(ColumnsWith(down, kt::kButtonShadow, 0, 30).first, -1);
    // Pressed, the white caption takes the shadow's place.
    const auto [downFirst, downLast] = ColumnsWith(down, QColor(255, 255, 255), 4, 21);
    EXPECT_EQ(downFirst, whiteFirst + 1);
    EXPECT_EQ(downLast, shadowLast);
}

TEST(ButtonCaption, CaptionIsCentredOnTheButton) {
    kt::TDLButtons strip;
    strip.AddButton(20, 0, 75, 25, QStringLiteral("Update"));
    strip.Buttons[0].Down = true;
    const QImage img = Render(strip, 120, 30);
    const auto [first, last] = ColumnsWith(img, QColor(255, 255, 255), 5, 22);
    ASSERT_GE(first, 0);
    const int middle = (first + last) / 2;
    const int centre = 20 + 75 / 2; // in whole pixels
    EXPECT_NEAR(middle, centre, 3);
}

TEST(ButtonCaption, WideCaptionWidensTheProgramButtonForGood) {
    kt::TDLButtons strip;
    const QString wide = QStringLiteral("A much longer caption than fits");
    strip.AddButton(0, 0, 30, 25, wide);
    QImage img = Blank(400, 30);
    {
        // The inner block ends the painter before the image's pixels are read.
        QPainter p(&img);
        const QFont f = TestFont(12);
        p.setFont(f);
        strip.Paint(p);
        // The expected width uses the 12-pixel font the painter had when Paint was called, not the
        // bold size 10 font the caption is then drawn in.
        EXPECT_EQ(strip.Buttons[0].Width, QFontMetrics(f).horizontalAdvance(wide) + 10);
    }
    const int widened = strip.Buttons[0].Width;
    // The right edge is drawn at the new width.
    EXPECT_EQ(img.pixelColor(widened - 2, 10), QColor(255, 255, 255));
    // A short caption would fit the original 30 pixels, but painting only ever widens, so the
    // width must stay.
    strip.Buttons[0].Caption = QStringLiteral("Ok");
    Render(strip, 400, 30);
    EXPECT_EQ(strip.Buttons[0].Width, widened);
}

TEST(ButtonCaption, UpdaterButtonNeverWidensAndRefersToItsCaption) {
    char caption[] = "A much longer caption than fits";
    const QFont f = TestFont(16);
    kt::TDLButtonsDC strip(f);
    strip.AddButton(0, 0, 30, 25, caption);
    // The width comes from the 16-pixel font given to the constructor and is already set before
    // the first paint. Decoding as Latin-1 is enough here because the caption is plain ASCII.
    EXPECT_EQ(strip.Buttons[0].CaptionWidth,
              QFontMetrics(f).horizontalAdvance(QString::fromLatin1(caption)));
    EXPECT_EQ(strip.Buttons[0].CaptionHeight, QFontMetrics(f).height());
    Render(strip, 400, 30);
    EXPECT_EQ(strip.Buttons[0].Width, 30);
    // The strip keeps a reference: a changed text shows at the next paint,
    // still centred by the width measured when the button was added.
    std::strcpy(caption, "i");
    // This compares addresses, not characters: the record must still point at the test's own array
    // rather than at a copy.
    EXPECT_EQ(strip.Buttons[0].Caption, caption);
}

TEST(ButtonCaption, UpdaterCaptionUsesTheContextTextColour) {
    kt::TDLButtonsDC strip(TestFont(16));
    strip.AddButton(0, 0, 75, 25, "Exit");
    QImage img = Blank(80, 30);
    {
        QPainter p(&img);
        // Render is not used here because it sets a white pen, and a white caption could not be
        // told from the frame. Red can come only from the caption.
        p.setPen(QColor(255, 0, 0));
        strip.Paint(p);
        // The context's pen and font are left as they were.
        EXPECT_EQ(p.pen().color(), QColor(255, 0, 0));
    }
    EXPECT_GE(ColumnsWith(img, QColor(255, 0, 0), 3, 23).first, 0);
    // Unlike the program's strip, the updater's draws no shadow under a raised button's caption.
    EXPECT_EQ(ColumnsWith(img, kt::kButtonShadow, 0, 30).first, -1);
}

TEST(ButtonCaption, UpdaterCaptionIsWindows1251) {
    // "Выход" in Windows-1251.
    static const char kCaption[] = "\xC2\xFB\xF5\xEE\xE4";
    // The expected width is measured from the same word as Unicode text. Bytes decoded as Latin-1
    // would become accented Latin letters, whose widths generally differ.
    const QFont f = TestFont(16);
    kt::TDLButtonsDC strip(f);
    strip.AddButton(0, 0, 75, 25, kCaption);
    EXPECT_EQ(strip.Buttons[0].CaptionWidth,
              QFontMetrics(f).horizontalAdvance(QString::fromUtf8("Выход")));
}

} // namespace

int main(int argc, char** argv) {
    // Qt chooses its platform plugin while QGuiApplication is constructed, so the variable must be
    // set before that. A value already in the environment is kept; otherwise the tests run without
    // a display.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    // Fonts and their metrics need a live application object, so it is created before the tests
    // run and lasts until they end.
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
