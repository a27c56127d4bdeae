/*
 * Lays out text as line segments and tells whether a point lies on the ink. BuildFont describes
 * the letters as polylines through a chained builder, Font keeps the finished table, and the
 * TextShape constructor turns a string into segments in pixels while a pen moves along the line.
 * Painting then goes through AsInside, which compares the distance from a sample to the segments
 * with the stroke radius, and Bounds limits the pixels to visit. Arcs become short lines while the
 * table is built, so the later steps handle nothing but segments.
 */
#include "glyphs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>

namespace kt::assets {
namespace {

struct Glyph {
    // Tells an unused table slot from the space, which is a real glyph with a width but no
    // strokes.
    bool defined = false;
    double width = 0; // centre-line extent; the ink adds the stroke radius
    // Extra space beside straight stems, which look closer than round sides.
    double left = 0;
    double right = 0;
    std::vector<std::vector<Pt>> strokes;
};

// Builder for one glyph: the drawing calls return the object itself, so a letter is written as a
// single chained expression. Done moves the glyph out, so the builder is spent after it.
class G {
public:
    explicit G(double width) {
        g_.defined = true;
        g_.width = width;
    }
    // Polyline through the points.
    G& L(std::initializer_list<Pt> pts) {
        g_.strokes.emplace_back(pts);
        return *this;
    }
    // Elliptic arc from angle a0 to a1 in degrees (anticlockwise when
    // a1 > a0), centre (cx, cy).
    G& A(double cx, double cy, double rx, double ry, double a0, double a1) {
        const double span = a1 - a0;
        // A segment spans at most 4 degrees, and there are at least two. An arc from 45 to 315
        // spans 270, and 270 / 4 = 67.5 rounds up to 68 segments. The absolute value lets
        // clockwise arcs, with a negative span, work the same way.
        const int steps = std::max(2, static_cast<int>(std::ceil(std::fabs(span) / 4.0)));
        std::vector<Pt> pts;
        for (int i = 0; i <= steps; ++i) {
            const double a = a0 + span * i / steps;
            // The drawing's own sine and cosine are used instead of the maths library's, so the
            // points do not vary between platforms.
            pts.push_back({cx + rx * CosDeg(a), cy + ry * SinDeg(a)});
        }
        g_.strokes.push_back(std::move(pts));
        return *this;
    }
    G& O(double cx, double cy, double rx, double ry) { return A(cx, cy, rx, ry, 0, 360); }
    // The point is given twice because the layout makes segments from neighbouring pairs; a single
    // point would yield none. The zero-length segment is drawn as a disc as wide as the stroke.
    G& Dot(double x, double y) { return L({{x, y}, {x, y}}); }
    G& Sb(double left, double right) {
        g_.left = left;
        g_.right = right;
        return *this;
    }
    Glyph Done() { return std::move(g_); }

private:
    Glyph g_;
};

std::array<Glyph, 128> BuildFont() {
    std::array<Glyph, 128> f;
    // Takes the builder by value, since the chained calls hand back a reference to a temporary;
    // the copy is then emptied by Done.
    auto set = [&f](char c, G g) { f[static_cast<unsigned char>(c)] = g.Done(); };

    set(' ', G(2.6));

    // Capitals, cap height 10.
    set('A', G(7.2).L({{0, 0}, {3.6, 10}, {7.2, 0}}).L({{1.35, 3.6}, {5.85, 3.6}}));
    set('B', G(6.2)
                 .L({{3.2, 5.3}, {0, 5.3}, {0, 10}, {3.0, 10}})
                 .A(3.0, 7.65, 2.35, 2.35, 90, -90)
                 .L({{0, 5.3}, {0, 0}, {3.3, 0}})
                 .A(3.3, 2.65, 2.65, 2.65, -90, 90)
                 .Sb(0.6, 0));
    set('C', G(7.6).A(5.0, 5.0, 5.0, 5.0, 45, 315));
    set('D',
        G(7.2).L({{2.2, 10}, {0, 10}, {0, 0}, {2.2, 0}}).A(2.2, 5.0, 5.0, 5.0, -90, 90).Sb(0.6, 0));
    set('E', G(5.4).L({{5.4, 10}, {0, 10}, {0, 0}, {5.4, 0}}).L({{0, 5.2}, {4.6, 5.2}}).Sb(0.6, 0));
    set('F', G(5.2).L({{5.2, 10}, {0, 10}, {0, 0}}).L({{0, 5.2}, {4.4, 5.2}}).Sb(0.6, 0));
    set('G', G(9.6).A(5.0, 5.0, 5.0, 5.0, 45, 360).L({{10.0, 5.0}, {5.8, 5.0}}));
    set('H', G(6.6)
                 .L({{0, 0}, {0, 10}})
                 .L({{6.6, 0}, {6.6, 10}})
                 .L({{0, 5.2}, {6.6, 5.2}})
                 .Sb(0.6, 0.6));
    set('I', G(0).L({{0, 0}, {0, 10}}).Sb(0.6, 0.6));
    set('J', G(4.2).L({{4.2, 10}, {4.2, 3.0}}).A(2.1, 3.0, 2.1, 3.0, 0, -180).Sb(0, 0.5));
    set('K',
        G(6.2).L({{0, 0}, {0, 10}}).L({{6.0, 10}, {0, 3.4}}).L({{2.15, 5.8}, {6.2, 0}}).Sb(0.6, 0));
    set('L', G(5.2).L({{0, 10}, {0, 0}, {5.2, 0}}).Sb(0.6, 0));
    set('M', G(8.4).L({{0, 0}, {0, 10}, {4.2, 1.6}, {8.4, 10}, {8.4, 0}}).Sb(0.6, 0.6));
    set('N', G(6.8).L({{0, 0}, {0, 10}, {6.8, 0}, {6.8, 10}}).Sb(0.6, 0.6));
    set('O', G(10.0).O(5.0, 5.0, 5.0, 5.0));
    set('P', G(6.0)
                 .L({{0, 0}, {0, 10}, {3.3, 10}})
                 .A(3.3, 7.35, 2.65, 2.65, 90, -90)
                 .L({{3.3, 4.7}, {0, 4.7}})
                 .Sb(0.6, 0));
    set('Q', G(10.0).O(5.0, 5.0, 5.0, 5.0).L({{6.4, 3.0}, {10.0, -0.4}}));
    set('R', G(6.2)
                 .L({{0, 0}, {0, 10}, {3.3, 10}})
                 .A(3.3, 7.35, 2.65, 2.65, 90, -90)
                 .L({{3.3, 4.7}, {0, 4.7}})
                 .L({{3.2, 4.7}, {6.2, 0}})
                 .Sb(0.6, 0));
    set('S', G(6.2).A(3.1, 7.55, 2.9, 2.45, 10, 270).A(3.1, 2.55, 3.1, 2.55, 90, -190));
    set('T', G(6.6).L({{0, 10}, {6.6, 10}}).L({{3.3, 10}, {3.3, 0}}));
    set('U', G(6.6)
                 .L({{0, 10}, {0, 3.3}})
                 .A(3.3, 3.3, 3.3, 3.3, 180, 360)
                 .L({{6.6, 3.3}, {6.6, 10}})
                 .Sb(0.5, 0.5));
    set('V', G(7.2).L({{0, 10}, {3.6, 0}, {7.2, 10}}));
    set('W', G(10.4).L({{0, 10}, {2.6, 0}, {5.2, 10}, {7.8, 0}, {10.4, 10}}));
    set('X', G(6.6).L({{0, 0}, {6.6, 10}}).L({{0, 10}, {6.6, 0}}));
    set('Y', G(7.0).L({{0, 10}, {3.5, 5.0}, {7.0, 10}}).L({{3.5, 5.0}, {3.5, 0}}));
    set('Z', G(6.4).L({{0.2, 10}, {6.2, 10}, {0, 0}, {6.4, 0}}));

    // Small letters, x-height 7, ascenders 10.4, descenders -3.
    set('a', G(6.8).O(3.4, 3.5, 3.4, 3.5).L({{6.8, 7}, {6.8, 0}}).Sb(0, 0.5));
    set('b', G(6.8).L({{0, 10.4}, {0, 0}}).O(3.4, 3.5, 3.4, 3.5).Sb(0.5, 0));
    set('c', G(6.0).A(3.5, 3.5, 3.5, 3.5, 45, 315));
    set('d', G(6.8).O(3.4, 3.5, 3.4, 3.5).L({{6.8, 10.4}, {6.8, 0}}).Sb(0, 0.5));
    set('e', G(6.9).A(3.5, 3.5, 3.5, 3.5, 0, 318).L({{0, 3.5}, {7.0, 3.5}}));
    set('f', G(4.2).L({{1.3, 0}, {1.3, 8.4}}).A(3.3, 8.4, 2.0, 2.0, 180, 55).L({{0, 7}, {4.0, 7}}));
    set('g',
        G(6.8).O(3.4, 3.5, 3.4, 3.5).L({{6.8, 7}, {6.8, -0.4}}).A(3.4, -0.4, 3.4, 2.6, 0, -150));
    set('h', G(6.2)
                 .L({{0, 10.4}, {0, 0}})
                 .A(3.1, 3.9, 3.1, 3.1, 180, 0)
                 .L({{6.2, 3.9}, {6.2, 0}})
                 .Sb(0.5, 0.5));
    set('i', G(0).L({{0, 0}, {0, 7}}).Dot(0, 9.6).Sb(0.5, 0.5));
    set('j', G(1.4)
                 .L({{1.4, 7}, {1.4, -1.2}})
                 .A(-0.4, -1.2, 1.8, 1.8, 0, -130)
                 .Dot(1.4, 9.6)
                 .Sb(0, 0.5));
    set('k',
        G(5.6).L({{0, 10.4}, {0, 0}}).L({{5.3, 7}, {0, 2.5}}).L({{2.0, 4.2}, {5.6, 0}}).Sb(0.5, 0));
    set('l', G(0).L({{0, 10.4}, {0, 0}}).Sb(0.5, 0.5));
    set('m', G(10.2)
                 .L({{0, 7}, {0, 0}})
                 .A(2.55, 4.45, 2.55, 2.55, 180, 0)
                 .L({{5.1, 4.45}, {5.1, 0}})
                 .A(7.65, 4.45, 2.55, 2.55, 180, 0)
                 .L({{10.2, 4.45}, {10.2, 0}})
                 .Sb(0.5, 0.5));
    set('n', G(6.2)
                 .L({{0, 7}, {0, 0}})
                 .A(3.1, 3.9, 3.1, 3.1, 180, 0)
                 .L({{6.2, 3.9}, {6.2, 0}})
                 .Sb(0.5, 0.5));
    set('o', G(7.0).O(3.5, 3.5, 3.5, 3.5));
    set('p', G(6.8).L({{0, 7}, {0, -3}}).O(3.4, 3.5, 3.4, 3.5).Sb(0.5, 0));
    set('q', G(6.8).O(3.4, 3.5, 3.4, 3.5).L({{6.8, 7}, {6.8, -3}}).Sb(0, 0.5));
    set('r', G(4.0).L({{0, 7}, {0, 0}}).A(3.4, 3.6, 3.4, 3.4, 180, 75).Sb(0.5, 0));
    set('s', G(5.2).A(2.6, 5.3, 2.4, 1.7, 15, 270).A(2.6, 1.8, 2.6, 1.8, 90, -195));
    set('t',
        G(4.0).L({{1.4, 9.6}, {1.4, 1.8}}).A(3.2, 1.8, 1.8, 1.8, 180, 290).L({{0, 7}, {3.8, 7}}));
    set('u', G(6.2)
                 .L({{0, 7}, {0, 3.1}})
                 .A(3.1, 3.1, 3.1, 3.1, 180, 360)
                 .L({{6.2, 7}, {6.2, 0}})
                 .Sb(0.5, 0.5));
    set('v', G(6.2).L({{0, 7}, {3.1, 0}, {6.2, 7}}));
    set('w', G(9.4).L({{0, 7}, {2.35, 0}, {4.7, 7}, {7.05, 0}, {9.4, 7}}));
    set('x', G(5.8).L({{0, 0}, {5.8, 7}}).L({{0, 7}, {5.8, 0}}));
    set('y', G(6.2).L({{0, 7}, {3.1, 0}}).L({{6.2, 7}, {2.0, -3}}));
    set('z', G(5.6).L({{0.2, 7}, {5.4, 7}}).L({{5.4, 7}, {0, 0}, {5.6, 0}}));

    // Figures, as tall as capitals.
    set('0', G(6.6).O(3.3, 5.0, 3.3, 5.0));
    set('1', G(3.4).L({{0, 7.8}, {3.4, 10}, {3.4, 0}}).Sb(0.3, 0.3));
    set('2', G(6.4).A(3.2, 6.9, 3.1, 3.1, 160, -35).L({{5.74, 5.12}, {0, 0}, {6.4, 0}}));
    set('3', G(6.2).A(3.0, 7.55, 2.8, 2.45, 150, -90).A(3.1, 2.7, 3.1, 2.6, 90, -155));
    set('4', G(6.8).L({{5.0, 0}, {5.0, 10}, {0, 3.0}, {6.8, 3.0}}));
    set('5', G(6.3).L({{5.8, 10}, {1.0, 10}, {0.5, 5.4}}).A(3.1, 3.3, 3.2, 3.3, 140, -150));
    set('6', G(6.6).O(3.3, 3.3, 3.3, 3.3).L({{0.35, 4.8}, {4.3, 10}}));
    set('7', G(6.2).L({{0, 10}, {6.2, 10}, {2.0, 0}}));
    set('8', G(6.4).O(3.2, 7.6, 2.7, 2.4).O(3.2, 2.7, 3.2, 2.7));
    set('9', G(6.6).O(3.3, 6.7, 3.3, 3.3).L({{6.25, 5.2}, {2.3, 0}}));

    // Punctuation and signs.
    set('.', G(0).Dot(0, 0));
    set(',', G(0.4).L({{0.4, 0}, {-0.4, -2.0}}));
    set(':', G(0).Dot(0, 0).Dot(0, 6.2));
    set('\'', G(0.8).L({{0.8, 10.4}, {0, 7.2}}));
    set('-', G(3.4).L({{0, 4.0}, {3.4, 4.0}}));
    set('/', G(4.6).L({{0, -1}, {4.6, 10.6}}));
    set('+', G(6.0).L({{0, 4.5}, {6.0, 4.5}}).L({{3.0, 1.5}, {3.0, 7.5}}));
    set('%', G(8.0).O(1.7, 8.0, 1.7, 2.0).O(6.3, 2.0, 1.7, 2.0).L({{0.4, 0}, {7.6, 10}}));
    set('?', G(5.8)
                 .A(2.9, 7.3, 2.9, 2.7, 160, -50)
                 .L({{4.76, 5.23}, {2.9, 3.6}, {2.9, 2.6}})
                 .Dot(2.9, 0));
    set('(', G(2.4).A(5.6, 4.0, 5.6, 7.6, 128, 232));
    set(')', G(2.4).A(-3.2, 4.0, 5.6, 7.6, 52, -52));
    return f;
}

// Built on the first call and kept until the program ends, so pointers handed out by Find stay
// valid.
const std::array<Glyph, 128>& Font() {
    static const std::array<Glyph, 128> font = BuildFont();
    return font;
}

const Glyph* Find(char c) {
    // Where char is signed, bytes from 128 up would be negative indexes; as unsigned values they
    // are turned away by the range check below.
    const auto u = static_cast<unsigned char>(c);
    if (u >= 128 || !Font()[u].defined) {
        return nullptr;
    }
    return &Font()[u];
}

// Squared distance from p to the segment a-b, which spares a square root per test. For a = (0, 0),
// b = (10, 0) and p = (12, 1), t is 1.2, clamped to 1, so the nearest point is b and the result is
// 4 + 1 = 5.
double DistSq(Pt p, Pt a, Pt b) {
    const double vx = b.x - a.x;
    const double vy = b.y - a.y;
    const double len2 = vx * vx + vy * vy;
    // Coinciding ends, as made by Dot, would divide by zero; t = 0 measures the distance to a.
    double t = len2 > 0 ? ((p.x - a.x) * vx + (p.y - a.y) * vy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const double dx = p.x - (a.x + t * vx);
    const double dy = p.y - (a.y + t * vy);
    return dx * dx + dy * dy;
}

} // namespace

bool HasGlyph(char c) {
    return Find(c) != nullptr;
}

// Runs the full layout at the origin and reads its advance, so the measured width cannot drift
// from the one used for drawing. The position has no effect on the result.
double MeasureText(std::string_view text, const TextStyle& style) {
    return TextShape(text, 0, 0, style).Advance();
}

TextShape::TextShape(std::string_view text, double x, double baseline, const TextStyle& style) {
    // Pixels per font unit. A cap height of 34 gives 3.4, and a weight of 1.85 then makes a radius
    // of 1.85 * 3.4 / 2 = 3.145 pixels.
    const double unit = style.cap_height / 10.0;
    radius_ = style.weight * unit / 2;
    double pen = 0; // font units from x
    bool first = true;
    for (char c : text) {
        const Glyph* g = Find(c);
        if (g == nullptr) {
            // BuildFont defines the question mark, so g is not null from here on. Text is read
            // byte by byte, so a character of several bytes outside ASCII shows as several
            // question marks.
            g = Find('?') != nullptr ? Find('?') : Find(' ');
        }
        if (!first) {
            // Added before each glyph but the first, so the advance carries no spare tracking at
            // the end and centred text stays centred.
            pen += style.tracking;
        }
        first = false;
        pen += g->left;
        // Glyph coordinates describe the centre of the stroke. Shifting by half the weight puts
        // the left edge of the ink at the pen, not its centre line.
        const double ox = pen + style.weight / 2;
        // The bounds start inside out, so the first segment replaces them whatever its position.
        Placed placed{1e300, 1e300, -1e300, -1e300, {}};
        for (const auto& stroke : g->strokes) {
            for (std::size_t i = 0; i + 1 < stroke.size(); ++i) {
                auto map = [&](Pt p) {
                    // Font y points up and pixel y down, hence the subtraction: with unit 2 and
                    // baseline 34, height 10 lands at 14 and a descender at -3 lands at 40. The
                    // slant moves points sideways in proportion to their height, so the baseline
                    // stays put.
                    return Pt{x + (ox + p.x + style.slant * p.y) * unit, baseline - p.y * unit};
                };
                const Pt a = map(stroke[i]);
                const Pt b = map(stroke[i + 1]);
                placed.segs.push_back({a, b});
                placed.x0 = std::min({placed.x0, a.x, b.x});
                placed.y0 = std::min({placed.y0, a.y, b.y});
                placed.x1 = std::max({placed.x1, a.x, b.x});
                placed.y1 = std::max({placed.y1, a.y, b.y});
            }
        }
        // A space has no segments and is not stored, yet the pen still moves past it below. Stored
        // glyphs therefore have real bounds.
        if (!placed.segs.empty()) {
            glyphs_.push_back(std::move(placed));
        }
        // One full weight covers the half stroke on either side of the centre lines. With weight
        // 1.8, tracking 0.8 and unit 1, "AI" takes 7.2 + 1.8 = 9 for the A, 0.8 between, and 0.6 +
        // 0 + 1.8 + 0.6 = 3 for the I: 12.8 pixels.
        pen += g->width + style.weight + g->right;
    }
    advance_ = pen * unit;
}

bool TextShape::InsideGrown(double x, double y, double grow) const {
    const double r = radius_ + grow;
    const double r2 = r * r;
    for (const Placed& g : glyphs_) {
        // Cheap rejection of whole glyphs. The box must be widened by the same r as the distance
        // test, or round caps and grown halos would be cut off at its edges.
        if (x < g.x0 - r || x > g.x1 + r || y < g.y0 - r || y > g.y1 + r) {
            continue;
        }
        for (const Seg& s : g.segs) {
            if (DistSq({x, y}, s.a, s.b) <= r2) {
                // One hit settles it, so crossing strokes and overlapping letters count once and
                // translucent text does not darken where they meet.
                return true;
            }
        }
    }
    return false;
}

bool TextShape::Contains(double x, double y) const {
    return InsideGrown(x, y, 0);
}

Box TextShape::Bounds(double margin) const {
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (const Placed& g : glyphs_) {
        x0 = std::min(x0, g.x0);
        y0 = std::min(y0, g.y0);
        x1 = std::max(x1, g.x1);
        y1 = std::max(y1, g.y1);
    }
    // Without ink, as for an empty string or one of spaces, the bounds are still at 1e300, which
    // does not fit an int. The empty box returned here makes Fill paint nothing.
    if (glyphs_.empty()) {
        return {};
    }
    // The stroke radius is added because the glyph bounds follow centre lines, and one more pixel
    // leaves room for edges. With x0 = 80 and radius 1.9, the left side is floor(80 - 2.9) = 77.
    const double m = radius_ + margin + 1;
    return {static_cast<int>(std::floor(x0 - m)), static_cast<int>(std::floor(y0 - m)),
            static_cast<int>(std::ceil(x1 + m)), static_cast<int>(std::ceil(y1 + m))};
}

Inside TextShape::AsInside(double grow) const {
    // Captures the object by pointer, not by copy: the TextShape must stay alive and in place for
    // as long as the returned function is used.
    return [this, grow](double x, double y) { return InsideGrown(x, y, grow); };
}

} // namespace kt::assets
