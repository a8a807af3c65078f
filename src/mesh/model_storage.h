#pragma once
// How the loader sizes the model's lists. The scan loads file after file
// into one MeshState, and the storage its lists hold stays with it from one
// file to the next: most files need no allocation at all.

#include <algorithm>
#include <cstddef>
#include <vector>

#include "mesh/mesh_state.h"

namespace vellmark::storage {

// Sizes a block's storage for n values that one read then fills. What it
// held is not kept, so growing past its capacity copies nothing; it grows by
// half again at least, as each new allocation is paid for in page faults
// when the read first touches it.
template <class T>
void SizeForRead(RawVector<T>& block, size_t n) {
  if (n > block.capacity()) {
    const size_t grown = block.capacity() + block.capacity() / 2;
    block.clear();
    block.reserve(std::max(n, std::min(grown, block.max_size())));
  }
  block.resize(n);
}

// Renew sizes a list for a file's count and empties the elements it keeps
// in place instead of building new ones: their strings and nested lists
// keep the storage an earlier file gave them. A list an element holds is not
// emptied with it when the loader sizes it again before reading it (a LOD's
// materials, a material's maps); after a failed load such lists may still
// hold parts of an earlier file, and nothing but the header is used then.
// A field added to Geom, Lod or Mat is reset in its Empty too, or a reused
// element would compare unequal to a fresh one.
inline void Empty(Geom& geom) { geom.lodnum = 0; }
inline void Empty(Lod& lod) {
  lod.lodvec1 = lod.lodvec2 = lod.lodvec3 = Vec3{};
  lod.rignum = lod.nodenum = lod.matnum = lod.polycount = 0;
  lod.rigs.clear();
  lod.nodes.clear();
  lod.nodeRecordOffset = lod.nodeRecordLength = 0;
  lod.matRecordOffset = lod.matRecordLength = 0;
}
inline void Empty(Mat& mat) {
  mat.alphamode = 0;
  mat.fxfile.clear();
  mat.matname.clear();
  mat.mapnum = 0;
  mat.vstart = mat.istart = mat.inum = mat.vnum = 0;
  mat.matu1 = 0;
  mat.matu2 = mat.matu3 = 0;
  mat.matvec1 = mat.matvec2 = Vec3{};
}
template <class T>
void Renew(std::vector<T>& list, size_t n) {
  if (list.size() > n) list.resize(n);
  for (T& e : list) Empty(e);
  list.resize(n);
}

}  // namespace vellmark::storage
