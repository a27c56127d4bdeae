// The battery model's tables: counts, index ranges, unit normals, windings
// that agree with the normals, and a size that the camera shows whole.
#include "model_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace kt::render {
namespace {

static_assert(std::size(WrapperTriangles) == 3071);
static_assert(std::size(WrapperVertices) == 1600);
static_assert(std::size(WrapperNormals) == 1602);
static_assert(std::size(WrapperTexCoords) == 1353);
static_assert(std::size(MetalTriangles) == 3200);
static_assert(std::size(MetalVertices) == 1604);
static_assert(std::size(MetalNormals) == 1658);

using V3 = std::array<double, 3>;

V3 Load(const float* p) {
    return {p[0], p[1], p[2]};
}
V3 Sub(V3 a, V3 b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
V3 Cross(V3 a, V3 b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double Dot(V3 a, V3 b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
double Length(V3 a) {
    return std::sqrt(Dot(a, a));
}

// One table set seen the same way for both parts.
struct Part {
    const char* name;
    std::size_t triangles;
    const std::uint16_t* (*triangle)(std::size_t);
    const float (*vertices)[3];
    std::size_t vertexCount;
    const float (*normals)[3];
    std::size_t normalCount;
};

const Part kParts[] = {
    {"wrapper", kWrapperTriangleCount, [](std::size_t i) { return &WrapperTriangles[i][0]; },
     WrapperVertices, kWrapperVertexCount, WrapperNormals, kWrapperNormalCount},
    {"metal", kMetalTriangleCount, [](std::size_t i) { return &MetalTriangles[i][0]; },
     MetalVertices, kMetalVertexCount, MetalNormals, kMetalNormalCount},
};

TEST(ModelTables, IndicesInRangeAndEveryEntryUsed) {
    for (const Part& part : kParts) {
        SCOPED_TRACE(part.name);
        std::vector<bool> usedV(part.vertexCount), usedN(part.normalCount);
        for (std::size_t i = 0; i < part.triangles; ++i) {
            const std::uint16_t* t = part.triangle(i);
            for (int c = 0; c < 3; ++c) {
                ASSERT_LT(t[c], part.vertexCount) << "triangle " << i;
                ASSERT_LT(t[3 + c], part.normalCount) << "triangle " << i;
                usedV[t[c]] = true;
                usedN[t[3 + c]] = true;
            }
        }
        EXPECT_EQ(std::count(usedV.begin(), usedV.end(), false), 0);
        EXPECT_EQ(std::count(usedN.begin(), usedN.end(), false), 0);
    }
    std::vector<bool> usedT(kWrapperTexCoordCount);
    for (const auto& t : WrapperTriangles) {
        for (int c = 6; c < 9; ++c) {
            ASSERT_LT(t[c], kWrapperTexCoordCount);
            usedT[t[c]] = true;
        }
    }
    EXPECT_EQ(std::count(usedT.begin(), usedT.end(), false), 0);
    for (const auto& st : WrapperTexCoords) {
        EXPECT_TRUE(st[0] >= 0 && st[0] <= 1 && st[1] >= 0 && st[1] <= 1);
    }
}

TEST(ModelTables, NormalsAreUnitAndFaceTheWayTheTrianglesWind) {
    for (const Part& part : kParts) {
        SCOPED_TRACE(part.name);
        for (std::size_t i = 0; i < part.normalCount; ++i) {
            EXPECT_NEAR(Length(Load(part.normals[i])), 1.0, 1e-6) << "normal " << i;
        }
        int degenerate = 0;
        for (std::size_t i = 0; i < part.triangles; ++i) {
            const std::uint16_t* t = part.triangle(i);
            const V3 a = Load(part.vertices[t[0]]);
            const V3 g =
                Cross(Sub(Load(part.vertices[t[1]]), a), Sub(Load(part.vertices[t[2]]), a));
            if (Length(g) < 1e-14) {
                ++degenerate;
                continue;
            }
            for (int c = 0; c < 3; ++c) {
                // A flipped normal would light the surface from behind.
                EXPECT_GT(Dot(g, Load(part.normals[t[3 + c]])), 0)
                    << "triangle " << i << " corner " << c;
            }
        }
        EXPECT_EQ(degenerate, 0);
    }
}

TEST(ModelTables, WholeModelStaysInViewInEveryTurn) {
    // The scene scales by 20 and turns the model about its origin 1.5 units
    // in front of a 45-degree camera: a sphere of radius 1.5 * sin(22.5 deg)
    // just touches the view's top and bottom, and the near plane is at 0.1.
    const double limit = 1.5 * std::sin(22.5 * 3.14159265358979 / 180);
    double reach = 0;
    double minX = 1;
    double maxX = -1;
    for (const auto& v : WrapperVertices) {
        reach = std::max(reach, 20 * Length(Load(v)));
        minX = std::min<double>(minX, v[0]);
        maxX = std::max<double>(maxX, v[0]);
    }
    for (const auto& v : MetalVertices) {
        reach = std::max(reach, 20 * Length(Load(v)));
        minX = std::min<double>(minX, v[0]);
        maxX = std::max<double>(maxX, v[0]);
    }
    EXPECT_LT(reach, limit);
    // Large enough to fill a good part of the window.
    EXPECT_GT(20 * (maxX - minX), 0.8);
}

} // namespace
} // namespace kt::render
