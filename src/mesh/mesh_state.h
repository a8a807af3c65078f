#pragma once
// The in-memory model of one mesh file. Fields keep the names the format's
// trace lines use. Vectors and matrices are kept as the raw bytes read.
// Every record starts zero-filled (counts 0, texts and lists empty, vectors
// all zero bytes), so a field the file's kind or version leaves out reads as
// zero. Offsets and lengths are in bytes from the start of the file, 0 until
// the part has been read (only the header starts at offset 0).
// mesh/mesh_layout.h gives the layout these fields are read from, and the
// vertex float counts that size and scan vertdata.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "mesh/mesh_kind.h"
#include "mesh/mesh_layout.h"
#include "platform/block_memory.h"

namespace vellmark {

// A vector whose resize() leaves new elements uninitialised: the loader
// sizes the vertex and index blocks and then fills them with one read, so
// zero-filling them first would only cost time. Its storage comes from
// AllocateBlock, which gives large blocks huge pages where it can.
template <class T>
struct DefaultInitAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = DefaultInitAllocator<U>;
  };
  using std::allocator<T>::allocator;
  T* allocate(size_t n) {
    if (n > std::allocator_traits<std::allocator<T>>::max_size(*this)) throw std::bad_array_new_length();
    return static_cast<T*>(AllocateBlock(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) noexcept { FreeBlock(p, n * sizeof(T)); }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    if constexpr (sizeof...(Args) == 0) {
      ::new (static_cast<void*>(p)) U;
    } else {
      ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
  }
};
template <class T>
using RawVector = std::vector<T, DefaultInitAllocator<T>>;

using Vec3 = std::array<uint8_t, 12>;
using Matrix = std::array<uint8_t, 64>;

struct Head {
  int32_t u1 = 0;
  int32_t version = 0;
  int32_t u3 = 0;
  int32_t u4 = 0;
  int32_t u5 = 0;
  bool operator==(const Head&) const = default;
};

struct VertAttrib {
  int16_t attr1 = 0, attr2 = 0, attr3 = 0, attr4 = 0;
  bool operator==(const VertAttrib&) const = default;
};

struct Bone {
  int32_t boneid = 0;
  Matrix matrix{};
  bool operator==(const Bone&) const = default;
};

struct Rig {
  int32_t bonenum = 0;
  std::vector<Bone> bones;
  bool operator==(const Rig&) const = default;
};

struct Mat {
  int32_t alphamode = 0;
  std::string fxfile;   // UTF-8
  std::string matname;  // UTF-8
  int32_t mapnum = 0;
  std::vector<std::string> maps;  // texture paths relative to the mod root, UTF-8
  int32_t vstart = 0, istart = 0, inum = 0, vnum = 0;
  int32_t matu1 = 0;
  int16_t matu2 = 0, matu3 = 0;
  Vec3 matvec1{}, matvec2{};
  bool operator==(const Mat&) const = default;
};

struct Lod {
  Vec3 lodvec1{}, lodvec2{}, lodvec3{};
  int32_t rignum = 0;
  std::vector<Rig> rigs;
  int32_t nodenum = 0;
  std::vector<Matrix> nodes;
  int32_t matnum = 0;
  std::vector<Mat> mats;
  int32_t polycount = 0;  // sum over materials of inum / 3, nearest integer
  // Where the LOD's two records lie in the file: its node record in the
  // nodes chunk (the vectors, then nodenum and the nodes, or rignum and the
  // rigs) and its material record in the geom block (matnum and the
  // materials). An offset is set when reading the record begins, its length
  // only once the whole record has been read (0 until then).
  int64_t nodeRecordOffset = 0;
  int64_t nodeRecordLength = 0;
  int64_t matRecordOffset = 0;
  int64_t matRecordLength = 0;
  bool operator==(const Lod&) const = default;
};

struct Geom {
  int32_t lodnum = 0;
  std::vector<Lod> lods;
  bool operator==(const Geom&) const = default;
};

// What the checks keep of the blocks the loader streamed to a BlockVisitor
// (LoadOptions::blocks) instead of holding them; filled by the visitor.
struct StreamedBlocks {
  bool vertexBlock = false;  // the vertex block was streamed: the fields below stand for vertdata
  int32_t nanCount = 0;      // as CountNaNs counts them
  int64_t firstNaN = -1;     // index of the first NaN float in the block; -1 when none
  // As CountNonFinite counts them, and the index of the first; -1 when none.
  int64_t nonfiniteCount = 0;
  int64_t firstNonfinite = -1;
  // The index block was small enough to keep for the index check, which
  // needs the materials that follow it in the file: indexdata holds it.
  bool indexBlockKept = false;
  bool operator==(const StreamedBlocks&) const = default;
};

struct MeshState {
  Head head;
  uint8_t u1 = 0;
  int32_t geomnum = 0;
  std::vector<Geom> geoms;
  int32_t vertattribnum = 0;
  std::vector<VertAttrib> vertattribs;
  int32_t vertformat = 0;
  int32_t vertstride = 0;  // bytes per vertex
  int32_t vertnum = 0;
  // Where the vertex floats start: just after vertnum. Set once the three
  // counts are read, in Fast Mode too, where the floats are skipped; like
  // the counts, it keeps an earlier file's value when a failed load stops
  // before them.
  int64_t vertdataOffset = 0;
  // layout::VertexFloatsRead floats, filled only when Fast Mode is off.
  RawVector<float> vertdata;
  int32_t indexnum = 0;
  // Where the indices start: just after indexnum (set in Fast Mode too).
  int64_t indexdataOffset = 0;
  RawVector<int16_t> indexdata;  // filled only when Fast Mode is off
  // The loader's buffer for the chunks of a streamed block (at most
  // kBlockChunkBytes), kept from load to load so that a scan does not
  // allocate and free it for every file.
  RawVector<std::max_align_t> streamChunk;
  // The file reader's buffer (at most 64 KiB), kept the same way.
  RawVector<uint8_t> readBuffer;
  StreamedBlocks streamed;        // reset by each load that reaches the vertex block
  int32_t u2 = 0;
  MeshKind kind = MeshKind::Static;  // what the last load read the file as, by its extension
  bool MeshLoaded = false;
};

}  // namespace vellmark
