// The battery model of the Classic scene: a cylindrical cell whose label
// sleeve (the wrapper) rolls over both ends, with two metal parts showing
// inside the sleeve's rims: the flat negative end with an embossed ring and
// the positive end with its terminal button.
//
// The cell lies along the x axis, the negative end at -x. Coordinates are in
// model units; the scene scales them by 20, so the cell is about one scene
// unit long and fits the camera 1.5 units away at 45 degrees in any turn.
// Normals are of unit length: the scene multiplies them by 20 to undo the
// scale in the model-view matrix.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace kt::model {

// The counts that the scene's display lists are built for.
inline constexpr std::size_t kWrapperTriangles = 3071;
inline constexpr std::size_t kWrapperVertices = 1600;
inline constexpr std::size_t kWrapperNormals = 1602;
inline constexpr std::size_t kWrapperTexCoords = 1353;
inline constexpr std::size_t kMetalTriangles = 3200;
inline constexpr std::size_t kMetalVertices = 1604;
inline constexpr std::size_t kMetalNormals = 1658;

using Vec3 = std::array<float, 3>;
using Vec2 = std::array<float, 2>;

struct WrapperMesh {
    // vertex indices of corners 1 to 3, normal indices, texture-coordinate indices
    std::vector<std::array<std::uint16_t, 9>> triangles;
    std::vector<Vec3> vertices;
    std::vector<Vec3> normals;
    std::vector<Vec2> texCoords; // s along the cell (negative end 0), t once round
};

struct MetalMesh {
    // vertex indices of corners 1 to 3, normal indices
    std::vector<std::array<std::uint16_t, 6>> triangles;
    std::vector<Vec3> vertices;
    std::vector<Vec3> normals;
};

WrapperMesh BuildWrapper();
MetalMesh BuildMetal();

} // namespace kt::model
