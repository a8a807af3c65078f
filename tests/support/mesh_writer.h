#pragma once
// Writes mesh files for tests, benchmarks and the demo mod. The program
// itself never writes a mesh; this is how fixtures are made.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "mesh/mesh_kind.h"
#include "mesh/mesh_state.h"

namespace vellmark::testing {

// Little-endian byte writer for hand-made fixtures.
class ByteWriter {
 public:
  ByteWriter& I32(int32_t v) { return Put(static_cast<uint32_t>(v), 4); }
  ByteWriter& I16(int16_t v) { return Put(static_cast<uint16_t>(v), 2); }
  ByteWriter& U8(uint8_t v) { return Put(v, 1); }
  ByteWriter& F32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return Put(bits, 4);
  }
  ByteWriter& Bits(uint32_t v) { return Put(v, 4); }
  ByteWriter& Zeros(size_t n) {
    bytes.insert(bytes.end(), n, 0);
    return *this;
  }
  ByteWriter& Raw(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
    return *this;
  }
  // A string field: 32-bit length, then the bytes as they are.
  ByteWriter& Str(std::string_view s) {
    I32(static_cast<int32_t>(s.size()));
    return Raw(s.data(), s.size());
  }
  size_t Size() const { return bytes.size(); }

  std::vector<uint8_t> bytes;

 private:
  ByteWriter& Put(uint32_t v, int n) {
    for (int i = 0; i < n; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
};

using vellmark::MeshKind;
using vellmark::ExtensionOf;

// Serialises a model in the file layout of its kind and head.version.
// Counts come from the lists (geoms, lods, mats, maps, vertattribs). The
// vertex block is vertnum * vertstride bytes taken from vertdata (zeros where
// it runs short), the index block indexnum values from indexdata. nodenum,
// rignum and bonenum are written from the lists when those are not empty,
// else from the count fields, so values of 0 or below can be written too.
std::vector<uint8_t> WriteMesh(const MeshState& mesh, MeshKind kind);

// Building blocks for fixtures.
struct MatDesc {
  int32_t inum = 0;
  int16_t matu2 = 0;
  int16_t matu3 = 0;
  std::vector<std::string> maps;
};
using LodDesc = std::vector<MatDesc>;
using GeomDesc = std::vector<LodDesc>;

// A mesh of the given version with geoms of LODs of materials, vertnum
// vertices of vertstride bytes (vertformat 4), all floats 0 unless set later.
// Each material's ranges lie inside the blocks: it draws its inum indices
// from index 0 among all the vertices (vnum = vertnum); the index block
// holds the largest inum (3 at least), all 0.
MeshState MakeMesh(int32_t version, const std::vector<GeomDesc>& geoms, int32_t vertnum = 3,
                   int32_t vertstride = 32);

// A LOD with `polycount` polygons in `mats` materials (the first material
// holds them all).
LodDesc LodOf(int32_t polycount, int mats = 1);

// A DDS texture's header: "DDS ", the 124-byte header and, for a DXGI
// format, the 20-byte extension. The pixels are not written: append them.
struct DdsDesc {
  uint32_t width = 4;
  uint32_t height = 4;
  uint32_t mips = 1;       // the header's mip count (0 writes 0)
  std::string fourCC = "DXT1";  // empty: uncompressed, rgbBits per pixel
  uint32_t rgbBits = 32;
  uint32_t dxgiFormat = 0;  // with fourCC "DX10"
};
std::vector<uint8_t> DdsHeaderBytes(const DdsDesc& dds);

// The header, then filler bytes up to length in all.
std::vector<uint8_t> DdsFile(const DdsDesc& dds, size_t length);

// Writes bytes to a file, creating its folders.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace vellmark::testing
