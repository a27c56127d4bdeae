#include "battery_mesh.h"

#include <cmath>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <string>

namespace kt::model {
namespace {

constexpr double kPi = std::numbers::pi;

// A normal in the profile plane: along the axis and away from it.
struct ProfileNormal {
    double nx = 0;
    double nr = 0;
};

// One ring of a body of revolution. Its vertices lie at equal angles, the
// first on the +y side.
struct Ring {
    double x = 0;
    double r = 0;
    int count = 0;
    ProfileNormal in;  // used by the smooth band before the ring
    ProfileNormal out; // used by the smooth band after it; differs at a crease
    int texRow = -1;   // wrapper only: which row of texture coordinates
};

// What lies between two neighbouring rings (or a pole and a ring).
struct Band {
    bool flat = false; // one normal for the whole band: a flat face
    int face = -1;     // index of that face's normal
};

// A body of revolution: its rings in profile order, the bands between them
// and, for a closed body, a pole before the first and after the last ring.
struct Body {
    std::vector<Ring> rings;
    std::vector<Band> bands; // rings.size() - 1 bands, plus the two pole fans first/last
    bool closed = false;
    double poleStartX = 0;
    double poleEndX = 0;
    Band startFan;
    Band endFan;
};

struct TexRow {
    double s = 0;
    int count = 0;
};

ProfileNormal Normalized(double nx, double nr) {
    const double len = std::sqrt(nx * nx + nr * nr);
    return {nx / len, nr / len};
}

// Points of a quarter roll: centre (cx, cr), radius rho, from the end face
// (angle 0, normal along the axis by `side`) to the side wall (angle 90
// degrees, normal away from the axis).
Ring RollRing(double cx, double cr, double rho, double degrees, double side, int count) {
    const double a = degrees * kPi / 180.0;
    Ring ring;
    ring.x = cx + side * rho * std::cos(a);
    ring.r = cr + rho * std::sin(a);
    ring.count = count;
    ring.in = ring.out = Normalized(side * std::cos(a), std::sin(a));
    ring.texRow = -1;
    return ring;
}

Ring PlainRing(double x, double r, int count, ProfileNormal n) {
    Ring ring;
    ring.x = x;
    ring.r = r;
    ring.count = count;
    ring.in = ring.out = n;
    return ring;
}

Ring CreaseRing(double x, double r, int count, ProfileNormal in, ProfileNormal out) {
    Ring ring = PlainRing(x, r, count, in);
    ring.out = out;
    return ring;
}

bool SameNormal(ProfileNormal a, ProfileNormal b) {
    return std::abs(a.nx - b.nx) < 1e-12 && std::abs(a.nr - b.nr) < 1e-12;
}

Vec3 F3(double x, double y, double z) {
    return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
}

double Angle(int j, int count) {
    return 2.0 * kPi * j / count;
}

// The angle runs from +y towards -z, so that texture coordinates that grow
// with it show the label the right way round from outside.
Vec3 RingPoint(double x, double r, int j, int count) {
    const double a = Angle(j, count);
    return F3(x, r * std::cos(a), -r * std::sin(a));
}

Vec3 RingNormal(ProfileNormal n, int j, int count) {
    const double a = Angle(j, count);
    return F3(n.nx, n.nr * std::cos(a), -n.nr * std::sin(a));
}

Vec3 Sub(const Vec3& a, const Vec3& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double Dot(const Vec3& a, const Vec3& b) {
    return double(a[0]) * b[0] + double(a[1]) * b[1] + double(a[2]) * b[2];
}

std::uint16_t Index(std::size_t i) {
    if (i > 0xFFFF) {
        throw std::runtime_error("model index does not fit 16 bits");
    }
    return static_cast<std::uint16_t>(i);
}

// Builds the triangles of a set of bodies into flat tables. Corners carry a
// vertex, a normal and (for the wrapper) a texture coordinate.
class Builder {
public:
    struct Corner {
        std::size_t vertex;
        std::size_t normal;
        std::size_t tex;
    };

    std::vector<Vec3> vertices;
    std::vector<Vec3> normals;
    std::vector<Vec2> texCoords;
    std::vector<std::array<Corner, 3>> triangles;

    // Adds a face normal (one entry shared by every corner of a flat face).
    int AddFace(double nx) {
        normals.push_back(F3(nx, 0, 0));
        return static_cast<int>(normals.size() - 1);
    }

    void AddTexRows(const std::vector<TexRow>& rows) {
        for (const TexRow& row : rows) {
            texRowBase_.push_back(texCoords.size());
            for (int j = 0; j <= row.count; ++j) {
                texCoords.push_back({static_cast<float>(row.s),
                                     static_cast<float>(static_cast<double>(j) / row.count)});
            }
        }
        texRows_ = rows;
    }

    void AddBody(const Body& body) {
        const std::size_t n = body.rings.size();
        std::vector<std::size_t> vbase(n);
        for (std::size_t i = 0; i < n; ++i) {
            vbase[i] = vertices.size();
            for (int j = 0; j < body.rings[i].count; ++j) {
                vertices.push_back(
                    RingPoint(body.rings[i].x, body.rings[i].r, j, body.rings[i].count));
            }
        }
        // Normal rows: a ring gets its own row for each side on which a
        // smooth band lies; a crease with smooth bands on both sides gets two.
        std::vector<std::optional<std::size_t>> inRow(n), outRow(n);
        for (std::size_t i = 0; i < n; ++i) {
            const Ring& ring = body.rings[i];
            const bool smoothBefore =
                i > 0 ? !body.bands[i - 1].flat : (body.closed && !body.startFan.flat);
            const bool smoothAfter =
                i + 1 < n ? !body.bands[i].flat : (body.closed && !body.endFan.flat);
            if (smoothBefore) {
                inRow[i] = AddNormalRow(ring.in, ring.count);
            }
            if (smoothAfter) {
                if (smoothBefore && SameNormal(ring.in, ring.out)) {
                    outRow[i] = inRow[i];
                } else {
                    outRow[i] = AddNormalRow(ring.out, ring.count);
                }
            }
        }
        for (std::size_t i = 0; i + 1 < n; ++i) {
            Zip(body, i, vbase, inRow, outRow);
        }
        if (body.closed) {
            Fan(body, 0, body.poleStartX, body.startFan, vbase, outRow, inRow, true);
            Fan(body, n - 1, body.poleEndX, body.endFan, vbase, outRow, inRow, false);
        }
    }

private:
    std::vector<std::size_t> texRowBase_;
    std::vector<TexRow> texRows_;

    std::size_t AddNormalRow(ProfileNormal n, int count) {
        const std::size_t base = normals.size();
        for (int j = 0; j < count; ++j) {
            normals.push_back(RingNormal(n, j, count));
        }
        return base;
    }

    std::size_t Tex(const Ring& ring, int j) const {
        if (ring.texRow < 0) {
            return 0;
        }
        return texRowBase_.at(static_cast<std::size_t>(ring.texRow)) + static_cast<std::size_t>(j);
    }

    // Orients the triangle so that its winding agrees with its normals
    // (counter-clockwise seen from the side the normals point to).
    void Emit(std::array<Corner, 3> t) {
        const Vec3 e1 = Sub(vertices[t[1].vertex], vertices[t[0].vertex]);
        const Vec3 e2 = Sub(vertices[t[2].vertex], vertices[t[0].vertex]);
        const Vec3 g = Cross(e1, e2);
        const Vec3& nn = normals[t[0].normal];
        if (Dot(g, nn) < 0) {
            std::swap(t[1], t[2]);
        }
        triangles.push_back(t);
    }

    // Joins ring i to ring i + 1, whose counts may differ, by walking both
    // rings round in angle order: a band of a and b vertices has a + b
    // triangles.
    void Zip(const Body& body, std::size_t i, const std::vector<std::size_t>& vbase,
             const std::vector<std::optional<std::size_t>>& inRow,
             const std::vector<std::optional<std::size_t>>& outRow) {
        const Ring& A = body.rings[i];
        const Ring& B = body.rings[i + 1];
        const Band& band = body.bands[i];
        const int na = A.count;
        const int nb = B.count;
        auto corner = [&](const Ring& ring, std::size_t ri, int j, bool isA) {
            const int jw = j % ring.count;
            std::size_t normal;
            if (band.flat) {
                normal = static_cast<std::size_t>(band.face);
            } else {
                normal = (isA ? *outRow[ri] : *inRow[ri]) + static_cast<std::size_t>(jw);
            }
            return Corner{vbase[ri] + static_cast<std::size_t>(jw), normal, Tex(ring, j)};
        };
        int a = 0;
        int b = 0;
        while (a < na || b < nb) {
            const bool advanceA = b == nb || (a < na && (a + 1) * nb <= (b + 1) * na);
            if (advanceA) {
                Emit(
                    {corner(A, i, a, true), corner(A, i, a + 1, true), corner(B, i + 1, b, false)});
                ++a;
            } else {
                Emit({corner(A, i, a, true), corner(B, i + 1, b + 1, false),
                      corner(B, i + 1, b, false)});
                ++b;
            }
        }
    }

    void Fan(const Body& body, std::size_t ri, double poleX, const Band& fan,
             const std::vector<std::size_t>& vbase,
             const std::vector<std::optional<std::size_t>>& outRow,
             const std::vector<std::optional<std::size_t>>& inRow, bool start) {
        const Ring& ring = body.rings[ri];
        if (!fan.flat) {
            throw std::runtime_error("a pole needs a flat face");
        }
        (void)outRow;
        (void)inRow;
        (void)start;
        vertices.push_back(F3(poleX, 0, 0));
        const std::size_t pole = vertices.size() - 1;
        const auto face = static_cast<std::size_t>(fan.face);
        for (int j = 0; j < ring.count; ++j) {
            const std::size_t v0 = vbase[ri] + static_cast<std::size_t>(j);
            const std::size_t v1 = vbase[ri] + static_cast<std::size_t>((j + 1) % ring.count);
            Emit({Corner{pole, face, 0}, Corner{v0, face, 0}, Corner{v1, face, 0}});
        }
    }
};

// --- Dimensions (model units) ----------------------------------------------

constexpr double kRadius = 0.0072;  // outer radius of the sleeve
constexpr double kSleeve = 0.00025; // thickness of the sleeve
constexpr double kCanRadius = kRadius - kSleeve;
constexpr double kNegFace = -0.0245;            // outer face of the sleeve at the negative end
constexpr double kPosFace = 0.0236;             // outer face of the sleeve at the positive end
constexpr double kRoll = 0.0011;                // radius of the sleeve's roll over the can edge
constexpr double kRimRadius = 0.80 * kRadius;   // where the sleeve ends on each end face
constexpr double kGrooveAt = kPosFace - 0.0042; // the crimp groove below the positive cap
constexpr double kGrooveDepth = 0.00035;

// Segments round the cell: the sleeve's side is finer than its negative end
// and coarser than the positive one, where the roll over the cap is tighter.
constexpr int kNegEndSegments = 60;
constexpr int kSideSegments = 67;
constexpr int kGrooveSegments = 66;
constexpr int kPosEndSegments = 69;
constexpr int kMetalSegments = 50;

} // namespace

WrapperMesh BuildWrapper() {
    const ProfileNormal inward{0, -1};
    const ProfileNormal outward{0, 1};

    Builder builder;
    const int negFace = builder.AddFace(-1);
    const int posFace = builder.AddFace(1);

    Body sleeve;
    auto add = [&](Ring ring, Band before) {
        if (!sleeve.rings.empty()) {
            sleeve.bands.push_back(before);
        }
        sleeve.rings.push_back(ring);
    };
    const Band smooth{};
    const Band negFlat{true, negFace};
    const Band posFlat{true, posFace};

    // Negative end: the cut edge of the sleeve, then its flat part on the end
    // face, then the roll onto the side.
    add(PlainRing(kNegFace + kSleeve, kRimRadius, kNegEndSegments, inward), smooth);
    add(PlainRing(kNegFace, kRimRadius, kNegEndSegments, inward), smooth);
    const double negRollX = kNegFace + kRoll;
    const double rollR = kRadius - kRoll;
    for (double deg : {0.0, 30.0, 60.0, 90.0}) {
        add(RollRing(negRollX, rollR, kRoll, deg, -1, kSideSegments),
            deg == 0.0 ? negFlat : smooth);
    }
    // The side, with more rings where the highlight runs along it.
    const double sideStart = negRollX;
    const double grooveStart = kGrooveAt - 0.0007;
    for (int k = 1; k <= 8; ++k) {
        add(PlainRing(sideStart + (grooveStart - sideStart) * k / 9.0, kRadius, kSideSegments,
                      outward),
            smooth);
    }
    // The crimp groove: rounded shoulders on the side, a rounded bottom.
    add(PlainRing(grooveStart, kRadius, kSideSegments, Normalized(0.35, 1)), smooth);
    add(PlainRing(kGrooveAt - 0.00018, kRadius - kGrooveDepth, kGrooveSegments, Normalized(0.5, 1)),
        smooth);
    add(PlainRing(kGrooveAt + 0.00018, kRadius - kGrooveDepth, kGrooveSegments,
                  Normalized(-0.5, 1)),
        smooth);
    add(PlainRing(kGrooveAt + 0.0007, kRadius, kSideSegments, Normalized(-0.35, 1)), smooth);
    // Positive end: roll onto the end face, flat part, cut edge.
    const double posRollX = kPosFace - kRoll;
    for (double deg : {90.0, 60.0}) {
        add(RollRing(posRollX, rollR, kRoll, deg, 1, kSideSegments), smooth);
    }
    for (double deg : {30.0, 0.0}) {
        add(RollRing(posRollX, rollR, kRoll, deg, 1, kPosEndSegments), smooth);
    }
    add(PlainRing(kPosFace, kRimRadius, kPosEndSegments, inward), posFlat);
    add(PlainRing(kPosFace - kSleeve, kRimRadius, kPosEndSegments, inward), smooth);

    // Texture rows: the label runs from the negative rim to the start of the
    // positive end's tight roll; both ends repeat the label's edge column.
    std::vector<double> arc(sleeve.rings.size(), 0.0);
    for (std::size_t i = 1; i < sleeve.rings.size(); ++i) {
        const double dx = sleeve.rings[i].x - sleeve.rings[i - 1].x;
        const double dr = sleeve.rings[i].r - sleeve.rings[i - 1].r;
        arc[i] = arc[i - 1] + std::sqrt(dx * dx + dr * dr);
    }
    const std::size_t negRim = 1;
    std::size_t labelEnd = 0;
    for (std::size_t i = 0; i < sleeve.rings.size(); ++i) {
        if (sleeve.rings[i].count == kPosEndSegments) {
            labelEnd = i;
            break;
        }
    }
    std::vector<TexRow> rows;
    rows.push_back({0.0, kNegEndSegments});
    for (std::size_t i = 0; i < sleeve.rings.size(); ++i) {
        Ring& ring = sleeve.rings[i];
        if (ring.count == kNegEndSegments) {
            ring.texRow = 0;
        } else if (ring.count == kPosEndSegments) {
            ring.texRow = -2; // set below, after the side rows
        } else {
            const double s = (arc[i] - arc[negRim]) / (arc[labelEnd] - arc[negRim]);
            ring.texRow = static_cast<int>(rows.size());
            rows.push_back({s, ring.count});
        }
    }
    const int posRow = static_cast<int>(rows.size());
    rows.push_back({1.0, kPosEndSegments});
    for (Ring& ring : sleeve.rings) {
        if (ring.texRow == -2) {
            ring.texRow = posRow;
        }
    }
    builder.AddTexRows(rows);
    builder.AddBody(sleeve);

    WrapperMesh mesh;
    mesh.vertices = builder.vertices;
    mesh.normals = builder.normals;
    mesh.texCoords = builder.texCoords;
    for (const auto& t : builder.triangles) {
        mesh.triangles.push_back({Index(t[0].vertex), Index(t[1].vertex), Index(t[2].vertex),
                                  Index(t[0].normal), Index(t[1].normal), Index(t[2].normal),
                                  Index(t[0].tex), Index(t[1].tex), Index(t[2].tex)});
    }
    return mesh;
}

MetalMesh BuildMetal() {
    const ProfileNormal outward{0, 1};
    const int n = kMetalSegments;
    Builder builder;
    const Band smooth{};

    // The negative end: the bottom of the can with an embossed ring, its
    // rounded edge, and the inside face that closes the part.
    {
        Body body;
        body.closed = true;
        const double xb = kNegFace + kSleeve;
        const double emboss = 0.00012;
        const int bottom = builder.AddFace(-1);
        const int outerBottom = builder.AddFace(-1);
        const int inside = builder.AddFace(1);
        body.poleStartX = xb;
        body.startFan = {true, bottom};
        auto add = [&](Ring ring, Band before) {
            if (!body.rings.empty()) {
                body.bands.push_back(before);
            }
            body.rings.push_back(ring);
        };
        const ProfileNormal slopeUp = Normalized(-1, -0.6);
        const ProfileNormal slopeDown = Normalized(-1, 0.6);
        const ProfileNormal flatOut{-1, 0};
        add(PlainRing(xb, 0.28 * kRadius, n, flatOut), {});
        add(CreaseRing(xb, 0.46 * kRadius, n, flatOut, slopeUp), {true, bottom});
        add(CreaseRing(xb - emboss, 0.52 * kRadius, n, slopeUp, flatOut), smooth);
        add(CreaseRing(xb - emboss, 0.60 * kRadius, n, flatOut, slopeDown), smooth);
        add(CreaseRing(xb, 0.66 * kRadius, n, slopeDown, flatOut), smooth);
        const double rho = 0.0008;
        const double cx = xb + rho;
        const double cr = kCanRadius - rho;
        add(RollRing(cx, cr, rho, 0, -1, n), {true, outerBottom});
        for (double deg : {22.5, 45.0, 67.5, 90.0}) {
            add(RollRing(cx, cr, rho, deg, -1, n), smooth);
        }
        // The can's wall ends in a chamfer towards the inside face.
        const double back = xb + 0.0018;
        const double chamfer = 0.0003;
        const ProfileNormal chamferNormal = Normalized(1, 1);
        add(CreaseRing(back - chamfer, kCanRadius, n, outward, chamferNormal), smooth);
        add(CreaseRing(back, kCanRadius - chamfer, n, chamferNormal, {1, 0}), smooth);
        body.poleEndX = back;
        body.endFan = {true, inside};
        builder.AddBody(body);
    }
    // The positive end: the terminal button with a rounded top edge on a
    // stepped shoulder, the rolled edge of the cap and the inside face.
    {
        Body body;
        body.closed = true;
        const double top = 0.0250;
        const double shoulder = kPosFace - kSleeve;
        const double buttonR = 0.42 * kRadius;
        const double rb = 0.00045;
        const int buttonTop = builder.AddFace(1);
        const int innerShoulder = builder.AddFace(1);
        const int outerShoulder = builder.AddFace(1);
        const int insideRing = builder.AddFace(-1);
        const int insideCentre = builder.AddFace(-1);
        body.poleStartX = top;
        body.startFan = {true, buttonTop};
        auto add = [&](Ring ring, Band before) {
            if (!body.rings.empty()) {
                body.bands.push_back(before);
            }
            body.rings.push_back(ring);
        };
        add(PlainRing(top, 0.20 * kRadius, n, {1, 0}), {});
        for (double deg : {0.0, 15.0, 30.0, 45.0, 60.0, 75.0, 90.0}) {
            add(RollRing(top - rb, buttonR - rb, rb, deg, 1, n),
                deg == 0.0 ? Band{true, buttonTop} : smooth);
        }
        // The side of the button, down to a small fillet on the shoulder.
        add(PlainRing(shoulder + 0.0004, buttonR, n, outward), smooth);
        const double fr = 0.00015;
        {
            // A concave fillet: its centre lies outside the metal.
            const double a = 45.0 * kPi / 180.0;
            add(PlainRing(shoulder + fr - fr * std::cos(a), buttonR + fr - fr * std::sin(a), n,
                          Normalized(std::cos(a), std::sin(a))),
                smooth);
        }
        add(PlainRing(shoulder, buttonR + fr, n, {1, 0}), smooth);
        // A bead pressed into the shoulder round the vent holes.
        const double bead = 0.00012;
        const ProfileNormal beadUp = Normalized(1, -0.7);
        const ProfileNormal beadDown = Normalized(1, 0.7);
        add(CreaseRing(shoulder, 0.62 * kRadius, n, {1, 0}, beadUp), {true, innerShoulder});
        add(CreaseRing(shoulder + bead, 0.655 * kRadius, n, beadUp, beadDown), smooth);
        add(CreaseRing(shoulder, 0.69 * kRadius, n, beadDown, {1, 0}), smooth);
        const double rho = 0.0008;
        const double cx = shoulder - rho;
        const double cr = kCanRadius - rho;
        add(RollRing(cx, cr, rho, 0, 1, n), {true, outerShoulder});
        for (double deg : {30.0, 60.0, 90.0}) {
            add(RollRing(cx, cr, rho, deg, 1, n), smooth);
        }
        const double back = cx - 0.0012;
        add(CreaseRing(back, kCanRadius, n, outward, {-1, 0}), smooth);
        // The inside face, split where the cap's gasket ends.
        add(PlainRing(back, 0.55 * kCanRadius, n, {-1, 0}), {true, insideRing});
        body.poleEndX = back;
        body.endFan = {true, insideCentre};
        builder.AddBody(body);
    }

    MetalMesh mesh;
    mesh.vertices = builder.vertices;
    mesh.normals = builder.normals;
    for (const auto& t : builder.triangles) {
        mesh.triangles.push_back({Index(t[0].vertex), Index(t[1].vertex), Index(t[2].vertex),
                                  Index(t[0].normal), Index(t[1].normal), Index(t[2].normal)});
    }
    return mesh;
}

} // namespace kt::model
