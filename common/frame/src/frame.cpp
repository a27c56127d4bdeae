/*
 * Paints the shared look through a caller's QPainter and holds the background stripe in one
 * file-level pointer. Creating fills that pointer and freeing empties it, and the short form of
 * the tiling looks it up on each call. A pointer handed out for the stripe is good only until the
 * stripe is freed or created again.
 */
#include "kt/frame.h"

#include <QFontMetrics>
#include <QPainter>

#include <memory>

#include "kt/dl_buttons.h"

namespace kt {
namespace {

std::unique_ptr<QImage> g_stripe;

} // namespace

QImage MakeBackgroundStripe() {
    QImage stripe(kStripeWidth, kStripeHeight, QImage::Format_RGB888);
    for (int y = 0; y < kStripeHeight; ++y) {
        for (int x = 0; x < kStripeWidth; ++x) {
            stripe.setPixelColor(x, y, kStripeColours[y]);
        }
    }
    return stripe;
}

void CreateBackgroundStripe() {
    g_stripe = std::make_unique<QImage>(MakeBackgroundStripe());
}

void FreeBackgroundStripe() {
    g_stripe.reset();
}

const QImage* BackgroundStripe() {
    return g_stripe.get();
}

void DrawFrameBorder(QPainter& p, int w, int h) {
    p.setPen(kFrameColour);
    LineToExclusive(p, 5, 1, w - 5, 1);
    LineToExclusive(p, w - 5, 2, w - 3, 2);
    LineToExclusive(p, w - 3, 3, w - 3, 5);
    // With h = 25 this paints rows 5 to 20, as the end point is left out.
    LineToExclusive(p, w - 2, 5, w - 2, h - 4);
    LineToExclusive(p, 5, h - 1, w - 5, h - 1);
    LineToExclusive(p, 3, 2, 5, 2);
    LineToExclusive(p, 2, 3, 2, 5);
    LineToExclusive(p, 1, 5, 1, h - 4);
    LineToExclusive(p, 3, h - 2, 5, h - 2);
    // Runs upwards, so the excluded end is the upper one: for h = 25 rows 22 and 21 are painted.
    LineToExclusive(p, 2, h - 3, 2, h - 5);
    LineToExclusive(p, w - 5, h - 2, w - 3, h - 2);
    LineToExclusive(p, w - 3, h - 3, w - 3, h - 5);
}

void TileBackground(QPainter& p, int height) {
    TileBackground(p, height, g_stripe.get());
}

void TileBackground(QPainter& p, int height, const QImage* stripe) {
    if (stripe == nullptr || stripe->isNull()) {
        return;
    }
    // The inclusive bound covers a remainder: height 25 gives k up to 6, whose tile starts at row
    // 24.
    for (int k = 0; k <= height / kStripeHeight; ++k) {
        p.drawImage(0, kStripeHeight * k, *stripe);
    }
}

void FillRectTo(QPainter& p, int x1, int y1, int x2, int y2, const QColor& colour) {
    if (x2 > x1 && y2 > y1) {
        p.fillRect(x1, y1, x2 - x1, y2 - y1, colour);
    }
}

void RectangleTo(QPainter& p, int x1, int y1, int x2, int y2, const QColor& pen,
                 const QColor& brush) {
    if (x2 <= x1 || y2 <= y1) {
        return;
    }
    p.fillRect(x1, y1, x2 - x1, y2 - y1, pen);
    // A box one or two pixels wide or high has no inside and stays entirely in the pen colour.
    FillRectTo(p, x1 + 1, y1 + 1, x2 - 1, y2 - 1, brush);
}

void DrawTextTop(QPainter& p, int x, int top, const QString& text) {
    p.drawText(x, top + QFontMetrics(p.font()).ascent(), text);
}

} // namespace kt
