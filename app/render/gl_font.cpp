/*
 * Rasterises a bold sans font into one display list per code-page byte and draws overlay text by
 * calling those lists. BuildFont must run first, and again when the scale changes, since it sets
 * the list base, the advances, the scale and the overlay extent that the other functions read.
 * Advances are held in device pixels, while callers measure and place text in logical pixels.
 * Measuring and drawing skip the same bytes, so a measured width matches what is drawn.
 */
#include "gl_font.h"

#include "render_state.h"

#include "kt/cp1251.h"

#include <GL/gl.h>

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace kt::render {
namespace {

// Advance of each glyph in device pixels, bytes kFirstGlyph to 255.
int glyphAdvance[kGlyphCount] = {};
// The scale the present glyphs were built for; OverlayTextWidth divides by it to get back to
// logical pixels.
double fontScale = 1.0;

bool HasGlyph(unsigned char b) {
    return b >= kFirstGlyph;
}

} // namespace

void BuildFont(std::int32_t width, std::int32_t height, double scale) {
    // Zero means that no lists have been built yet.
    if (FontBase != 0) {
        glDeleteLists(FontBase, kGlyphCount);
    }
    FontBase = glGenLists(kGlyphCount);
    fontScale = scale > 0 ? scale : 1.0;

    QFont font(QStringLiteral("Sans"));
    font.setStyleHint(QFont::SansSerif);
    // Glyph bitmaps are drawn in device pixels: as many as the user's
    // 16 logical pixels take.
    font.setPixelSize(static_cast<int>(std::lround(16 * fontScale)));
    font.setWeight(QFont::Bold);
    // Glyph lists are one bit deep; hinted monochrome outlines keep the
    // strokes whole where a threshold of smoothed ones would break them.
    font.setStyleStrategy(QFont::NoAntialias);
    const QFontMetrics metrics(font);
    const int cellHeight = metrics.height();
    const int descent = metrics.descent();

    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    // The rows below are packed to whole bytes without padding, and a larger alignment would make
    // glBitmap skip data between them. The former value is put back after the loop.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int c = kFirstGlyph; c < 256; ++c) {
        // The byte's character in the code page of the language texts.
        const QString glyph =
            QString::fromUcs4(std::array<char32_t, 1>{cp1251::ToUnicode(static_cast<std::uint8_t>(c))}.data(), 1);
        const int advance = metrics.horizontalAdvance(glyph);
        glyphAdvance[c - kFirstGlyph] = advance;
        const int w = advance + 2; // room for a bold overhang
        QImage image(w, cellHeight, QImage::Format_Grayscale8);
        image.fill(0);
        {
            QPainter p(&image);
            p.setFont(font);
            p.setPen(Qt::white);
            p.drawText(0, metrics.ascent(), glyph);
        }
        // Rounded up to whole bytes: a width of 11 takes 2 bytes.
        const int rowBytes = (w + 7) / 8;
        std::vector<GLubyte> bits(static_cast<std::size_t>(rowBytes * cellHeight), 0);
        for (int y = 0; y < cellHeight; ++y) {
            // glBitmap wants the bottom row first.
            const uchar* line = image.constScanLine(cellHeight - 1 - y);
            for (int x = 0; x < w; ++x) {
                // The leftmost pixel is the highest bit of its byte: x = 10 sets 0x20 in byte 1 of
                // the row.
                if (line[x] >= 128) {
                    bits[static_cast<std::size_t>(y) * static_cast<std::size_t>(rowBytes) +
                         static_cast<std::size_t>(x / 8)] |= static_cast<GLubyte>(0x80u >> (x % 8));
                }
            }
        }
        glNewList(FontBase + static_cast<GLuint>(c - kFirstGlyph), GL_COMPILE);
        // The origin lies `descent` rows above the bitmap's bottom, which puts the baseline on the
        // raster position. The position then moves on by the advance, not by the wider bitmap.
        glBitmap(w, cellHeight, 0, static_cast<GLfloat>(descent), static_cast<GLfloat>(advance), 0,
                 bits.data());
        glEndList();
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);

    TextWidth = width;
    TextHeight = height;
}

std::int32_t OverlayTextWidth(std::string_view text) {
    std::int32_t width = 0;
    for (char ch : text) {
        // Where char is signed, bytes from 128 up would be negative and index before the table.
        const auto b = static_cast<unsigned char>(ch);
        if (HasGlyph(b)) {
            width += glyphAdvance[b - kFirstGlyph];
        }
    }
    // Rounded once, on the sum: three advances of 17 at scale 1.5 give 34, where rounding each
    // would give 33.
    return static_cast<std::int32_t>(std::lround(width / fontScale));
}

void PrintGLText(std::string_view text) {
    if (text.empty()) {
        return;
    }
    std::string drawable;
    drawable.reserve(text.size());
    for (char ch : text) {
        if (HasGlyph(static_cast<unsigned char>(ch))) {
            drawable.push_back(ch);
        }
    }
    if (drawable.empty()) {
        return;
    }
    glPushAttrib(GL_LIST_BIT);
    // Each byte is added to this base, so 32 calls the first list and 65 the one 33 further on.
    glListBase(FontBase - kFirstGlyph);
    glCallLists(static_cast<GLsizei>(drawable.size()), GL_UNSIGNED_BYTE, drawable.data());
    glPopAttrib();
}

void DrawOverlayText(std::int32_t x, std::int32_t y, std::string_view text) {
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Coordinates are logical pixels; the viewport, set in device pixels, does the scaling.
    glOrtho(0, TextWidth, 0, TextHeight, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // The colour must be set before glRasterPos2i, which captures the current colour for the
    // bitmaps that follow.
    glColor3f(1, 1, 1);
    glRasterPos2i(x, y);
    PrintGLText(text);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    glColor3f(1, 1, 1);
}

} // namespace kt::render
