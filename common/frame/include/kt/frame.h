// The drawing that every window of the program shares: the white rounded
// frame along the edges of a paint box, the tiled blue background and the
// four-line stripe the background is tiled from. The updater uses them too.
//
// All coordinates are pixels of the box being painted. Rectangles follow the
// rule of the rest of the drawing: from the first corner up to but not
// including the second.
#pragma once

#include <QColor>
#include <QImage>

class QPainter;

namespace kt {

inline constexpr int kStripeWidth = 500;
inline constexpr int kStripeHeight = 4;

// The stripe's lines from top to bottom (red, green, blue).
inline const QColor kStripeColours[kStripeHeight] = {
    {0, 87, 217}, {0, 94, 236}, {0, 102, 255}, {20, 114, 255}};

// The window colour behind every painted surface.
inline const QColor kWindowColour{0, 102, 255};
// Gauges, progress bars and the ticked check box.
inline const QColor kBarColour{0, 153, 255};
inline const QColor kFrameColour{255, 255, 255};

// A new 500 x 4 stripe, 24 bits per pixel.
QImage MakeBackgroundStripe();

// The program's one stripe: made by the start-up, freed with the main
// window. Null before and after.
void CreateBackgroundStripe();
void FreeBackgroundStripe();
const QImage* BackgroundStripe();

// The white frame of a box of `width` x `height`: twelve one-pixel segments
// that leave the corners rounded. The painter's pen is white afterwards.
void DrawFrameBorder(QPainter& p, int width, int height);

// Covers a box of `height` pixels with the stripe, at (0, 4k) for k = 0 up
// to and including height / 4. Without a stripe nothing is drawn.
void TileBackground(QPainter& p, int height);
void TileBackground(QPainter& p, int height, const QImage* stripe);

// Fills from (x1, y1) up to but not including (x2, y2); nothing when the
// rectangle is empty.
void FillRectTo(QPainter& p, int x1, int y1, int x2, int y2, const QColor& colour);

// A rectangle from (x1, y1) up to but not including (x2, y2): its outermost
// pixels in `pen`, the inside in `brush`.
void RectangleTo(QPainter& p, int x1, int y1, int x2, int y2, const QColor& pen,
                 const QColor& brush);

// Draws `text` with its top edge (not its baseline) at y, in the painter's
// font and pen.
void DrawTextTop(QPainter& p, int x, int top, const QString& text);

} // namespace kt
