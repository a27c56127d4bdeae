#include "kt/frame.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

const QColor kPaper{255, 0, 0};

QImage Paper(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(kPaper);
    return img;
}

QImage Framed(int w, int h) {
    QImage img = Paper(w, h);
    QPainter p(&img);
    kt::DrawFrameBorder(p, w, h);
    EXPECT_EQ(p.pen().color(), QColor(255, 255, 255)) << "the pen stays white";
    return img;
}

bool White(const QImage& img, int x, int y) {
    return img.pixelColor(x, y) == QColor(255, 255, 255);
}

// Probes of a 401 x 25 gauge frame: edges, rounded corners and the pixels
// the corners leave out. The bottom edge sits on the last row while the top
// edge is one row in, so the frame is not symmetric top to bottom.
TEST(FrameBorder, ProbesOfAGaugeFrame) {
    const int w = 401, h = 25;
    const QImage img = Framed(w, h);
    struct Probe {
        int x, y;
        bool white;
    };
    const Probe probes[] = {// top edge: x 5 .. w-6 on row 1, nothing on row 0
                            {5, 1, true},
                            {w - 6, 1, true},
                            {4, 1, false},
                            {w - 5, 1, false},
                            {200, 0, false},
                            // top corners
                            {3, 2, true},
                            {4, 2, true},
                            {w - 5, 2, true},
                            {w - 4, 2, true},
                            {2, 3, true},
                            {2, 4, true},
                            {w - 3, 3, true},
                            {w - 3, 4, true},
                            {2, 2, false},
                            {w - 3, 2, false},
                            {1, 4, false},
                            {0, 0, false},
                            {w - 1, 0, false},
                            // side edges: rows 5 .. h-5 in columns 1 and w-2
                            {1, 5, true},
                            {1, h - 5, true},
                            {1, h - 4, false},
                            {w - 2, 5, true},
                            {w - 2, h - 5, true},
                            {w - 2, h - 4, false},
                            {0, 12, false},
                            {w - 1, 12, false},
                            // bottom edge on the last row, bottom corners above it
                            {5, h - 1, true},
                            {w - 6, h - 1, true},
                            {4, h - 1, false},
                            {w - 5, h - 1, false},
                            {3, h - 2, true},
                            {4, h - 2, true},
                            {w - 5, h - 2, true},
                            {w - 4, h - 2, true},
                            {2, h - 3, true},
                            {2, h - 4, true},
                            {2, h - 5, false},
                            {w - 3, h - 3, true},
                            {w - 3, h - 4, true},
                            {w - 3, h - 5, false},
                            // the inside stays as it was
                            {3, 3, false},
                            {200, 12, false},
                            {w - 4, h - 3, false}};
    for (const Probe& pr : probes) {
        EXPECT_EQ(White(img, pr.x, pr.y), pr.white) << "(" << pr.x << ", " << pr.y << ")";
    }
}

TEST(FrameBorder, MirrorsLeftToRightAtEverySize) {
    for (const auto& [w, h] : {std::pair{401, 25}, {400, 57}, {20, 20}, {401, 33}, {11, 10}}) {
        const QImage img = Framed(w, h);
        int whites = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                EXPECT_EQ(White(img, x, y), White(img, w - 1 - x, y))
                    << w << "x" << h << " at (" << x << ", " << y << ")";
                whites += White(img, x, y) ? 1 : 0;
            }
        }
        // Two edges of w-10, two of h-9 and eight corner pixels of two each.
        EXPECT_EQ(whites, 2 * (w - 10) + 2 * (h - 9) + 16) << w << "x" << h;
    }
}

TEST(BackgroundStripe, FourLinesOfTheWindowBlues) {
    const QImage s = kt::MakeBackgroundStripe();
    ASSERT_EQ(s.size(), QSize(500, 4));
    EXPECT_EQ(s.depth(), 24);
    const QColor rows[] = {{0, 87, 217}, {0, 94, 236}, {0, 102, 255}, {20, 114, 255}};
    for (int y = 0; y < 4; ++y) {
        EXPECT_EQ(s.pixelColor(0, y), rows[y]);
        EXPECT_EQ(s.pixelColor(499, y), rows[y]);
    }
}

TEST(BackgroundStripe, LivesFromCreationToRelease) {
    EXPECT_EQ(kt::BackgroundStripe(), nullptr);
    kt::CreateBackgroundStripe();
    ASSERT_NE(kt::BackgroundStripe(), nullptr);
    EXPECT_EQ(kt::BackgroundStripe()->size(), QSize(500, 4));
    kt::FreeBackgroundStripe();
    EXPECT_EQ(kt::BackgroundStripe(), nullptr);
}

// The tiles cover every row, the last one too when the height is not a
// multiple of four, and only the stripe's 500 columns.
TEST(TileBackground, CoversEveryRowOfTheStripesWidth) {
    const QImage stripe = kt::MakeBackgroundStripe();
    for (int h : {252, 138, 25, 3, 1}) {
        QImage img = Paper(520, h);
        {
            QPainter p(&img);
            kt::TileBackground(p, h, &stripe);
        }
        for (int y = 0; y < h; ++y) {
            EXPECT_EQ(img.pixelColor(0, y), stripe.pixelColor(0, y % 4)) << h << " row " << y;
            EXPECT_EQ(img.pixelColor(499, y), stripe.pixelColor(0, y % 4)) << h << " row " << y;
            EXPECT_EQ(img.pixelColor(500, y), kPaper) << h << " row " << y;
        }
    }
}

TEST(TileBackground, WithoutAStripeDrawsNothing) {
    QImage img = Paper(40, 40);
    QPainter p(&img);
    kt::TileBackground(p, 40, nullptr);
    kt::TileBackground(p, 40); // the program's stripe is not made yet
    p.end();
    EXPECT_EQ(img, Paper(40, 40));
}

TEST(Rectangles, EndBeforeTheSecondCornerAndSkipEmptyOnes) {
    QImage img = Paper(12, 12);
    {
        QPainter p(&img);
        kt::RectangleTo(p, 2, 2, 8, 7, Qt::white, Qt::blue);
        kt::FillRectTo(p, 9, 9, 9, 11, Qt::green); // empty: no column
        kt::RectangleTo(p, 10, 10, 4, 4, Qt::green, Qt::green);
    }
    EXPECT_EQ(img.pixelColor(2, 2), QColor(Qt::white));
    EXPECT_EQ(img.pixelColor(7, 6), QColor(Qt::white));
    EXPECT_EQ(img.pixelColor(8, 6), kPaper);
    EXPECT_EQ(img.pixelColor(7, 7), kPaper);
    EXPECT_EQ(img.pixelColor(3, 3), QColor(Qt::blue));
    EXPECT_EQ(img.pixelColor(6, 5), QColor(Qt::blue));
    EXPECT_EQ(img.pixelColor(9, 9), kPaper);
}

} // namespace
