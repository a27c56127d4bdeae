// Counting the pixels of a window's picture that pass a test, so that a
// screenshot test can tell a painted window from a blank or stale one.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

namespace kt::testing {

template <typename Test> int CountPixels(const QImage& image, const QRect& rect, Test test) {
    const QRect r = rect.intersected(image.rect());
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            n += test(image.pixel(x, y)) ? 1 : 0;
        }
    }
    return n;
}

// Exactly this colour (opacity aside).
inline auto Colour(const QColor& c) {
    return [rgb = c.rgb() & 0xFFFFFF](QRgb p) { return (p & 0xFFFFFF) == rgb; };
}

// White text and frames, antialiased edges included.
inline bool Light(QRgb p) {
    return qGray(p) > 200;
}

} // namespace kt::testing
