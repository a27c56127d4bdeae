// The battery model of the Classic scene as static tables (made at build time
// by tools/gen-model): the label wrapper, drawn with the battery texture and
// its own texture coordinates, and the metal parts, drawn with the metal
// texture and sphere-mapped coordinates. Indices count from 0 into the table
// that they name; normals are of unit length.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kt::render {

inline constexpr std::size_t kWrapperTriangleCount = 3071;
inline constexpr std::size_t kWrapperVertexCount = 1600;
inline constexpr std::size_t kWrapperNormalCount = 1602;
inline constexpr std::size_t kWrapperTexCoordCount = 1353;
inline constexpr std::size_t kMetalTriangleCount = 3200;
inline constexpr std::size_t kMetalVertexCount = 1604;
inline constexpr std::size_t kMetalNormalCount = 1658;

// Per triangle: vertex indices of corners 1 to 3, normal indices of corners
// 1 to 3, texture-coordinate indices of corners 1 to 3.
extern const std::uint16_t WrapperTriangles[kWrapperTriangleCount][9];
extern const float WrapperVertices[kWrapperVertexCount][3];
extern const float WrapperNormals[kWrapperNormalCount][3];
extern const float WrapperTexCoords[kWrapperTexCoordCount][2]; // s, t

// Per triangle: vertex indices of corners 1 to 3, normal indices of corners
// 1 to 3.
extern const std::uint16_t MetalTriangles[kMetalTriangleCount][6];
extern const float MetalVertices[kMetalVertexCount][3];
extern const float MetalNormals[kMetalNormalCount][3];

} // namespace kt::render
