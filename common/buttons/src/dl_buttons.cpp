/*
 * Draws both strips from shared pieces in the order frame, face, caption, with lines filled as
 * one-pixel rectangles. The face colour follows from the button's Down flag and the pointer
 * position kept in the strip, so MouseX and MouseY must be current before a paint. TDLButtons
 * measures captions while painting and may widen a button, which also widens its hit area.
 * TDLButtonsDC decodes Windows-1251 bytes at each paint but centres them by the width stored in
 * AddButton.
 */
#include "kt/dl_buttons.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "kt/cp1251.h"

namespace kt {
namespace {

// The white frame: twelve segments that leave the corners cut.
void DrawFrame(QPainter& p, int l, int t, int w, int h) {
    // Lines take the pen colour, so the caller sets the pen first. End points are exclusive: for l
    // = 0 and w = 14 this edge covers columns 5 to 8.
    LineToExclusive(p, l + 5, t + 1, l + w - 5, t + 1);
    LineToExclusive(p, l + w - 5, t + 2, l + w - 3, t + 2);
    LineToExclusive(p, l + w - 3, t + 3, l + w - 3, t + 5);
    LineToExclusive(p, l + w - 2, t + 5, l + w - 2, t + h - 4);
    LineToExclusive(p, l + 5, t + h - 1, l + w - 5, t + h - 1);
    LineToExclusive(p, l + 3, t + 2, l + 5, t + 2);
    LineToExclusive(p, l + 2, t + 3, l + 2, t + 5);
    LineToExclusive(p, l + 1, t + 5, l + 1, t + h - 4);
    LineToExclusive(p, l + 3, t + h - 2, l + 5, t + h - 2);
    // Runs upwards: for t = 0 and h = 12 it goes from row 9 towards row 7 and covers rows 9 and 8.
    LineToExclusive(p, l + 2, t + h - 3, l + 2, t + h - 5);
    LineToExclusive(p, l + w - 5, t + h - 2, l + w - 3, t + h - 2);
    LineToExclusive(p, l + w - 3, t + h - 3, l + w - 3, t + h - 5);
}

// Down wins over hover, so a button left pressed keeps its pressed colour wherever the pointer is.
template <class Button, class Strip> const QColor& FaceColour(const Strip& strip, const Button& b) {
    if (b.Down) {
        return kButtonFacePressed;
    }
    return strip.Inside(b) ? kButtonFaceHover : kButtonFace;
}

// Button coordinates give a caption's top edge; Qt places text by its baseline.
void TextAtTop(QPainter& p, int x, int top, const QString& text) {
    p.drawText(x, top + QFontMetrics(p.font()).ascent(), text);
}

// Qt measures in int while the record holds 16 bits. Without the clamp a width of 65546 would wrap
// to 10.
std::uint16_t ClampU16(int v) {
    return static_cast<std::uint16_t>(std::clamp(v, 0, 0xFFFF));
}

} // namespace

void LineToExclusive(QPainter& p, int x1, int y1, int x2, int y2) {
    // Filled one pixel wide, so the covered pixels do not depend on the
    // paint engine's end-point and cap rules.
    const QColor colour = p.pen().color();
    // Equal end points match neither branch and draw nothing.
    if (y1 == y2 && x1 != x2) {
        // The start pixel is covered in both directions. From 5 to 9 the rectangle starts at 5
        // with length 4; from 9 to 7 it starts at 8 with length 2.
        const int from = std::min(x1, x2 > x1 ? x2 - 1 : x2 + 1);
        p.fillRect(from, y1, std::abs(x2 - x1), 1, colour);
    } else if (x1 == x2 && y1 != y2) {
        const int from = std::min(y1, y2 > y1 ? y2 - 1 : y2 + 1);
        p.fillRect(x1, from, 1, std::abs(y2 - y1), colour);
    }
}

void DrawButtonBody(QPainter& p, int left, int top, int width, int height, const QColor& face) {
    // DrawFrame reads this pen. It stays set on return, so callers choose their own pen again
    // before drawing text.
    p.setPen(QPen(kButtonFrame, 0));
    DrawFrame(p, left, top, width, height);
    // A filled rectangle whose right and bottom edges are exclusive.
    const int w = width - 6;
    // A 14 x 12 button gets a face of 8 x 7, in columns 3 to 10 and rows 3 to 9. At a width of 6
    // or a height of 5 no face is left to fill.
    const int h = height - 5;
    if (w > 0 && h > 0) {
        p.fillRect(left + 3, top + 3, w, h, face);
    }
}

void TDLButtons::AddButton(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                           const QString& caption) {
    TDLButton b;
    b.X = x;
    b.Y = y;
    b.Width = width;
    b.Height = height;
    b.Caption = caption;
    Buttons.push_back(std::move(b));
}

// The painter is not saved here, so its render hint, background mode and pen also stay changed for
// the caller.
void TDLButtons::Paint(QPainter& canvas) {
    canvas.setRenderHint(QPainter::Antialiasing, false);
    canvas.setBackgroundMode(Qt::TransparentMode);
    for (TDLButton& b : Buttons) {
        if (!b.Enabled) {
            continue;
        }
        // Measured in whatever font the canvas holds now: the host's before
        // the first caption, the caption font after it.
        const int measured = QFontMetrics(canvas.font()).horizontalAdvance(b.Caption);
        // Must come before the body is drawn, because frame, hover test and centring use the new
        // width. A caption of 200 in a button of 30 makes it 210.
        if (measured > b.Width) {
            b.Width = measured + 10;
        }
        const int l = b.X;
        const int t = b.Y;
        const int w = b.Width;
        const int h = b.Height;
        DrawButtonBody(canvas, l, t, w, h, FaceColour(*this, b));

        QFont font = canvas.font();
        font.setPointSize(10);
        font.setBold(true);
        canvas.setFont(font);
        // Measured again because the caption font differs from the one used for the width check.
        // With w = 75 and a caption of 40, d is 37 - 20 = 17.
        const int captionWidth = QFontMetrics(font).horizontalAdvance(b.Caption);
        const int d = w / 2 - captionWidth / 2;
        if (b.Down) {
            canvas.setPen(kButtonFrame);
            TextAtTop(canvas, l + d + 1, t + 5, b.Caption);
        } else {
            // The shadow goes first so that the white text covers it where the two overlap.
            canvas.setPen(kButtonShadow);
            TextAtTop(canvas, l + d + 1, t + 5, b.Caption);
            canvas.setPen(kButtonFrame);
            TextAtTop(canvas, l + d, t + 4, b.Caption);
        }
    }
}

void TDLButtonsDC::AddButton(std::int32_t x, std::int32_t y, std::int32_t width,
                             std::int32_t height, const char* caption) {
    TDLButtonDC b;
    b.X = x;
    b.Y = y;
    b.Width = width;
    b.Height = height;
    b.Caption = caption;
    // A string_view must not be built from a null pointer, so a null caption counts as empty.
    const QString text =
        QString::fromStdString(cp1251::ToUtf8(caption != nullptr ? std::string_view(caption) : ""));
    const QFontMetrics fm(font_);
    b.CaptionWidth = ClampU16(fm.horizontalAdvance(text));
    b.CaptionHeight = ClampU16(fm.height());
    Buttons.push_back(std::move(b));
}

void TDLButtonsDC::Paint(QPainter& dc) {
    dc.save();
    // Read before the loop because DrawButtonBody replaces the pen; it is set again for each
    // caption.
    const QColor text = dc.pen().color();
    dc.setRenderHint(QPainter::Antialiasing, false);
    dc.setBackgroundMode(Qt::TransparentMode);
    dc.setFont(font_);
    for (const TDLButtonDC& b : Buttons) {
        if (!b.Enabled) {
            continue;
        }
        DrawButtonBody(dc, b.X, b.Y, b.Width, b.Height, FaceColour(*this, b));
        // Decoded anew because the record holds just a pointer: a text changed since AddButton
        // appears, still centred by the old CaptionWidth.
        const QString caption = QString::fromStdString(
            cp1251::ToUtf8(b.Caption != nullptr ? std::string_view(b.Caption) : ""));
        const int d = b.Width / 2 - b.CaptionWidth / 2;
        dc.setPen(text);
        TextAtTop(dc, b.X + d + 1, b.Y + 5, caption);
        // A released button draws its caption twice in one colour, a pixel apart, so it looks
        // heavier than a pressed one.
        if (!b.Down) {
            TextAtTop(dc, b.X + d, b.Y + 4, caption);
        }
    }
    dc.restore();
}

} // namespace kt
