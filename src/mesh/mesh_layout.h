#pragma once
// The mesh file's layout as numbers: the sizes of its fixed parts, the rules
// that decide which optional fields a file of a given kind and version has,
// the least bytes each variable record takes, and the vertex float count.
// Sizes are in bytes. The loader reads by these; the checks count NaNs over
// the same vertex floats.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>

#include "mesh/mesh_kind.h"

namespace vellmark::layout {

// Field widths. All integers are little-endian two's complement.
inline constexpr int64_t kI32Bytes = 4;
inline constexpr int64_t kI16Bytes = 2;
inline constexpr int64_t kU8Bytes = 1;
inline constexpr int64_t kFloatBytes = 4;   // one vertex float
inline constexpr int64_t kVec3Bytes = 12;   // three 32-bit values
inline constexpr int64_t kMatrixBytes = 64;  // sixteen 32-bit values

// The header: u1, version, u3, u4, u5, five 32-bit values; the byte u1
// follows it, so geomnum sits at offset 21.
inline constexpr int64_t kHeaderFields = 5;
inline constexpr int64_t kHeaderBytes = kHeaderFields * kI32Bytes;  // 20

// One vertex attribute: four 16-bit values.
inline constexpr int64_t kVertAttribBytes = 4 * kI16Bytes;  // 8
// One index of the index block.
inline constexpr int64_t kIndexBytes = kI16Bytes;
// One bone of a rig: boneid, then its matrix.
inline constexpr int64_t kBoneBytes = kI32Bytes + kMatrixBytes;  // 68
// A string: its 32-bit length, then that many bytes (at least none).
inline constexpr int64_t kMinStringBytes = kI32Bytes;
// A material's inum counts three indices a polygon: polycount adds inum / 3.
inline constexpr int32_t kIndicesPerPolygon = 3;

// A LOD node record holds a third vector in files of this version or any
// lower one (the comparison is signed).
inline constexpr int32_t kLastVersionWithLodVec3 = 6;
// The static and bundled materials of files of exactly this version end in
// two vectors, matvec1 and matvec2.
inline constexpr int32_t kVersionWithMatVecs = 11;

constexpr bool HasLodVec3(int32_t version) { return version <= kLastVersionWithLodVec3; }
constexpr bool HasMatVecs(MeshKind kind, int32_t version) {
  return kind != MeshKind::Skinned && version == kVersionWithMatVecs;
}
// u2 after the index block, and alphamode at the head of each material:
// static and bundled meshes only.
constexpr bool HasU2(MeshKind kind) { return kind != MeshKind::Skinned; }
constexpr bool HasAlphamode(MeshKind kind) { return kind != MeshKind::Skinned; }
// A LOD node record ends with nodenum in static and bundled meshes, with
// rignum and the rigs in skinned ones; only a static mesh's record holds
// the nodenum matrices.
constexpr bool HasRigs(MeshKind kind) { return kind == MeshKind::Skinned; }
constexpr bool HasNodeMatrices(MeshKind kind) { return kind == MeshKind::Static; }

// The vectors at the head of a LOD node record: lodvec1, lodvec2 and, in
// old versions, lodvec3.
constexpr int64_t LodVectorBytes(int32_t version) {
  return (HasLodVec3(version) ? 3 : 2) * kVec3Bytes;
}

// The least bytes one material record takes: alphamode (static and
// bundled), the lengths of fxfile and matname with no text, mapnum 0,
// vstart, istart, inum, vnum, matu1, matu2, matu3, and the two vectors
// where the version has them.
constexpr int64_t MinMatBytes(MeshKind kind, int32_t version) {
  return (HasAlphamode(kind) ? kI32Bytes : 0) + 2 * kMinStringBytes + kI32Bytes + 4 * kI32Bytes +
         kI32Bytes + 2 * kI16Bytes + (HasMatVecs(kind, version) ? 2 * kVec3Bytes : 0);
}

// The least bytes one LOD takes in the file: its node record (the vectors
// and nodenum or rignum) and its material record (matnum).
constexpr int64_t MinLodBytes(int32_t version) {
  return LodVectorBytes(version) + kI32Bytes + kI32Bytes;
}

// The vertex float count.
//
// The format gives the vertex block's size as vertnum * vertstride bytes;
// as floats that is VertexFloatProduct, (vertstride / vertformat) * vertnum,
// computed in double precision in exactly that order. Two roundings of it
// are in use, and they differ on exact halves, so each reader of the block
// keeps its own:
//
// - the loader (VertexFloatsRead) sizes vertdata to N = r + 1 floats with
//   r = nearest(product - 1), an exact half going to the even neighbour:
//   3.5 gives r = nearest(2.5) = 2, N = 3; 4.5 gives r = nearest(3.5) = 4,
//   N = 5;
// - the NaN count (VertexFloatsChecked) looks at nearest(product) floats,
//   again an exact half to the even neighbour, but never more than vertdata
//   holds: 3.5 gives 4, capped at the 3 held; 4.5 gives 4 of the 5 held.
//
// Both agree whenever the product is a whole number, as it is for every
// vertformat of 4 and vertstride a multiple of 4.

// (vertstride / vertformat) * vertnum. Not a number, or infinite, when
// vertformat is 0.
inline double VertexFloatProduct(int32_t vertformat, int32_t vertstride, int32_t vertnum) {
  return static_cast<double>(vertstride) / vertformat * vertnum;
}

// Nearest integer, an exact half to the even neighbour (the default
// rounding mode of the floating-point unit).
inline double RoundHalfEven(double v) { return std::nearbyint(v); }

// The number of floats the loader reads into vertdata: r + 1 with
// r = nearest(product - 1). nullopt when r is not a number, outside the
// signed 32-bit range or below -1 (vertformat 0 among these); r = -1 gives 0.
inline std::optional<int64_t> VertexFloatsRead(int32_t vertformat, int32_t vertstride, int32_t vertnum) {
  const double r = RoundHalfEven(VertexFloatProduct(vertformat, vertstride, vertnum) - 1);
  if (std::isnan(r) || r < -1 || r > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return static_cast<int64_t>(r) + 1;
}

// The number of floats the NaN count looks at: nearest(product), 0 when
// that is not above 0 or vertformat is 0, and at most held, the floats
// vertdata holds.
inline size_t VertexFloatsChecked(int32_t vertformat, int32_t vertstride, int32_t vertnum, size_t held) {
  if (vertformat == 0) return 0;
  const double n = RoundHalfEven(VertexFloatProduct(vertformat, vertstride, vertnum));
  if (!(n > 0)) return 0;
  return n >= static_cast<double>(held) ? held : static_cast<size_t>(n);
}

}  // namespace vellmark::layout
