/*
 * Loads a mesh file front to back into a MeshState and stops at the first failure. LoadMesh opens
 * the file and LoadMeshFrom wraps it in a FileSource; these and LoadMeshFromSource meet in
 * LoadOpened, which picks the kind and runs a Loader over a FieldReader. The sections share one
 * offset, so they must be read in file order. The header's version and the kind decide which
 * fields later records have, and the geom table sizes the LODs that the nodes chunk and the geom
 * block then fill. The vertex and index blocks are skipped, streamed to a visitor or kept.
 */
#include "mesh/mesh_loader.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <memory>
#include <cmath>
#include <limits>

#include "mesh/field_reader.h"
#include "mesh/mesh_kind.h"
#include "mesh/mesh_layout.h"
#include "mesh/model_storage.h"
#include "util/path.h"
#include "util/text.h"

namespace vellmark {

// Single fields are put together byte by byte and would work in either byte order, but the two
// blocks are read straight into float and int16_t arrays.
static_assert(std::endian::native == std::endian::little,
              "the vertex and index blocks are copied as little-endian values");

namespace {

using namespace layout;
using storage::Renew;
using storage::SizeForRead;

// Must hold before a double is cast to int32_t, since casting a value out of range is undefined.
// Both limits are exact as doubles.
bool FitsInt32(double v) {
  return !std::isnan(v) && v >= std::numeric_limits<int32_t>::min() &&
         v <= std::numeric_limits<int32_t>::max();
}

// Reads one file's sections in file order into the model. Each Read step
// reads at the reader's offset, leaves it just after what it read, and
// returns false on the first failure, whose description the reader holds.
class Loader {
 public:
  Loader(FieldReader& r, MeshState& m, MeshKind kind, bool fast, BlockVisitor* blocks)
      : r_(r), m_(m), kind_(kind), fast_(fast), blocks_(blocks) {}

  bool Run();
  // Set as soon as the header is decoded, so it stays true when a later section fails.
  bool headerRead = false;

 private:
  bool ReadHeader();
  bool ReadU1();
  bool ReadGeomTable();
  bool ReadAttribBlock();
  bool ReadVertexBlock();
  bool ReadIndexBlock();
  bool ReadU2();
  bool ReadNodesChunk();
  bool ReadLod(Lod& lod);
  bool ReadRigs(Lod& lod);
  bool ReadNodes(Lod& lod);
  bool ReadGeomBlock();
  bool ReadLodMats(Lod& lod);
  bool ReadMat(Mat& mat);
  void TraceTail();

  // Call it after CheckCount has refused negative counts: a negative one would lower the reader's
  // running total.
  bool Claim(std::string_view field, int64_t count, size_t bytesEach) {
    return r_.Claim(field, count, bytesEach);
  }

  // A block kept whole in the model: within kKeptBlocksBudget with the
  // other one.
  bool Keep(std::string_view block, int64_t bytes) {
    // Added up over the whole load, so an index block is judged together with a vertex block kept
    // before it. Called before the block is sized, so a refused block allocates nothing.
    kept_ += bytes;
    if (kept_ > kKeptBlocksBudget) {
      return r_.Fail("the " + std::string(block) + " of " + Decimal(bytes) + " bytes is more than the " +
                     Decimal(kKeptBlocksBudget >> 20) + " MiB a load keeps in memory");
    }
    return true;
  }

  // Reads count values of T into chunks of at most kBlockChunkBytes and
  // hands each to visit(first, values).
  template <class T, class Visit>
  bool Stream(int64_t count, Visit visit) {
    // An empty block makes no visit at all.
    if (count == 0) return true;
    const int64_t perChunk = static_cast<int64_t>(kBlockChunkBytes / sizeof(T));
    const size_t bytes = static_cast<size_t>(std::min(count, perChunk)) * sizeof(T);
    // The chunk belongs to the model, so later loads into the same MeshState reuse it. Its
    // max_align_t elements make it aligned for any T streamed here.
    RawVector<std::max_align_t>& chunk = m_.streamChunk;
    // Rounds up to whole units: with 16-byte units, 20 bytes give (20 + 15) / 16 = 2.
    const size_t units = (bytes + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
    if (chunk.size() < units) SizeForRead(chunk, units);
    T* values = reinterpret_cast<T*>(chunk.data());
    // With perChunk 4 and count 10, first is 0, 4 and 8, and n is 4, 4 and 2.
    for (int64_t first = 0; first < count; first += perChunk) {
      const int64_t n = std::min(perChunk, count - first);
      // When a later chunk fails, the visitor has already been given the earlier ones, so what it
      // gathered may cover part of a block.
      if (!r_.Bytes(values, n * static_cast<int64_t>(sizeof(T)))) return false;
      // The span points into the shared chunk, which the next round overwrites; a visitor must
      // copy the values it wants to keep.
      visit(first, std::span<const T>(values, static_cast<size_t>(n)));
    }
    return true;
  }

  // Frees what a block kept by an earlier load holds.
  template <class T>
  static void Release(RawVector<T>& block) {
    // Clearing would leave the capacity allocated; the swap hands it to a temporary that frees it
    // at the end of the statement.
    if (block.capacity() > 0) RawVector<T>().swap(block);
  }

  FieldReader& r_;
  MeshState& m_;
  MeshKind kind_;
  bool fast_;
  // Null when the blocks are to be kept in the model.
  BlockVisitor* blocks_;
  int64_t kept_ = 0;
};

bool Loader::Run() {
  {
    // In Fast Mode nothing is read ahead until the two blocks are skipped.
    const FieldReader::ReadAheadHold hold(r_, fast_);
    if (!ReadHeader() || !ReadU1() || !ReadGeomTable() || !ReadAttribBlock() || !ReadVertexBlock() ||
        !ReadIndexBlock()) {
      return false;
    }
  }
  // The hold has ended with its scope, so the source may read ahead again for the many small
  // fields from here on.
  if (!ReadU2() || !ReadNodesChunk() || !ReadGeomBlock()) return false;
  TraceTail();
  return true;
}

// Five 32-bit values, read at once.
bool Loader::ReadHeader() {
  r_.Trace("head start at ", r_.Offset());
  uint8_t b[kHeaderBytes];
  if (!r_.Bytes(b, kHeaderBytes)) return false;
  // Decoded from a local buffer, so a failed read leaves m_.head as it was.
  m_.head = Head{FieldReader::DecodeI32(b), FieldReader::DecodeI32(b + kI32Bytes),
                 FieldReader::DecodeI32(b + 2 * kI32Bytes), FieldReader::DecodeI32(b + 3 * kI32Bytes),
                 FieldReader::DecodeI32(b + 4 * kI32Bytes)};
  headerRead = true;
  r_.Trace(" u1: ", m_.head.u1);
  r_.Trace(" version: ", m_.head.version);
  r_.Trace(" u3: ", m_.head.u3);
  r_.Trace(" u4: ", m_.head.u4);
  r_.Trace(" u5: ", m_.head.u5);
  r_.Trace("head end at ", r_.Offset());
  r_.Trace("");
  return true;
}

// After the 20 header bytes this one moves the offset to 21, so the 32-bit fields that follow are
// not aligned in the file.
bool Loader::ReadU1() {
  if (!r_.U8(m_.u1)) return false;
  r_.Trace("u1: ", int64_t{m_.u1});
  r_.Trace("");
  return true;
}

// geomnum, then the lodnum of each geom; sizes the geoms and their LODs.
bool Loader::ReadGeomTable() {
  r_.Trace("geom table start at ", r_.Offset());
  if (!r_.I32(m_.geomnum)) return false;
  r_.Trace(" geomnum: ", m_.geomnum);
  // Each geom has a 4-byte lodnum, so 40 bytes left admit at most 10 geoms.
  if (!r_.CheckCount("geomnum", m_.geomnum, kI32Bytes)) return false;
  if (!Claim("geomnum", m_.geomnum, sizeof(Geom))) return false;
  Renew(m_.geoms, static_cast<size_t>(m_.geomnum));
  // 44 bytes up to version 6 (three vectors and two counts), 32 above it. At version 7, 320 bytes
  // left admit 10 LODs.
  const int64_t minLodBytes = MinLodBytes(m_.head.version);
  int64_t totalLods = 0;
  for (Geom& g : m_.geoms) {
    if (!r_.I32(g.lodnum)) return false;
    // Summed in 64 bits, so adding up 32-bit counts does not overflow. A negative lodnum gets into
    // the sum, but the next check then ends the load.
    totalLods += g.lodnum;
    // Every LOD of every geom has a node record and a material record later
    // in the file, so the running total must fit in what is left.
    if (!r_.CheckCount("lodnum", g.lodnum, 0)) return false;
    if (totalLods > r_.Left() / minLodBytes) {
      return r_.Fail("lodnum " + Decimal(g.lodnum) + " (" + Decimal(totalLods) +
                     " LODs in all) does not fit in the " + Decimal(r_.Left()) + " bytes left");
    }
    if (!Claim("lodnum", g.lodnum, sizeof(Lod))) return false;
    Renew(g.lods, static_cast<size_t>(g.lodnum));
    r_.Trace("  lodnum: ", g.lodnum);
  }
  r_.Trace("geom table end at ", r_.Offset());
  r_.Trace("");
  return true;
}

// vertattribnum, then that many attributes of four 16-bit values, read at
// once.
bool Loader::ReadAttribBlock() {
  r_.Trace("attrib block at ", r_.Offset());
  if (!r_.I32(m_.vertattribnum)) return false;
  r_.Trace(" vertattribnum: ", m_.vertattribnum);
  if (!r_.CheckCount("vertattribnum", m_.vertattribnum, kVertAttribBytes)) return false;
  // Charges the decoded attributes and their raw bytes, since View may have to copy the latter
  // into the scratch buffer.
  if (!Claim("vertattribnum", m_.vertattribnum, sizeof(VertAttrib) + kVertAttribBytes)) return false;
  const size_t n = static_cast<size_t>(m_.vertattribnum);
  m_.vertattribs.assign(n, VertAttrib{});
  const uint8_t* raw = nullptr;
  // raw is valid until the reader's next read, so the loop below must only decode.
  if (!r_.View(m_.vertattribnum * kVertAttribBytes, raw)) return false;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* p = raw + i * kVertAttribBytes;
    m_.vertattribs[i] = VertAttrib{FieldReader::DecodeI16(p), FieldReader::DecodeI16(p + kI16Bytes),
                                   FieldReader::DecodeI16(p + 2 * kI16Bytes),
                                   FieldReader::DecodeI16(p + 3 * kI16Bytes)};
  }
  // Trace does nothing without a trace, but the test also saves walking the attributes.
  if (r_.Tracing()) {
    for (size_t i = 0; i < n; ++i) {
      const VertAttrib& a = m_.vertattribs[i];
      r_.Trace(" attrib[", static_cast<int64_t>(i), "]: ", a.attr1, " ", a.attr2, " ", a.attr3, " ",
               a.attr4);
    }
  }
  r_.Trace("attrib block end at ", r_.Offset());
  r_.Trace("");
  return true;
}

// vertformat, vertstride, vertnum, then the floats: skipped in Fast Mode as
// vertnum * vertstride bytes, else read at once, VertexFloatsRead of them.
bool Loader::ReadVertexBlock() {
  r_.Trace("vertex block start at ", r_.Offset());
  if (!r_.I32(m_.vertformat) || !r_.I32(m_.vertstride) || !r_.I32(m_.vertnum)) return false;
  // Recorded in every mode, also when the floats are then skipped or streamed.
  m_.vertdataOffset = r_.Offset();
  m_.streamed = StreamedBlocks{};
  r_.Trace(" vertformat: ", m_.vertformat);
  r_.Trace(" vertstride: ", m_.vertstride);
  r_.Trace(" vertnum: ", m_.vertnum);
  if (fast_) {
    // Widened before multiplying: 70,000,000 vertices of 40 bytes make 2,800,000,000, too much for
    // 32 bits. vertformat plays no part here, so a file with vertformat 0 passes this block in
    // Fast Mode but fails in a full load.
    if (!r_.Skip("vertex block", int64_t{m_.vertnum} * m_.vertstride)) return false;
  } else {
    // VertexFloatsRead would refuse 0 too; testing it first gives the failure its own description.
    if (m_.vertformat == 0) return r_.Fail("vertformat 0 gives no vertex float count");
    // vertformat 4, vertstride 32 and vertnum 100 give 800 floats, which are the same 3200 bytes
    // that Fast Mode skips.
    const std::optional<int64_t> n = VertexFloatsRead(m_.vertformat, m_.vertstride, m_.vertnum);
    if (!n) {
      return r_.Fail("vertex float count out of range (vertformat " + Decimal(m_.vertformat) +
                     ", vertstride " + Decimal(m_.vertstride) + ", vertnum " + Decimal(m_.vertnum) + ")");
    }
    if (!r_.CheckCount("vertex float count", *n, kFloatBytes)) return false;
    if (blocks_ != nullptr) {
      Release(m_.vertdata);
      // The visitor sees the vertex fields and the offset already set, and gets this call even
      // when no floats follow.
      blocks_->VertexBlockBegins(m_);
      if (!Stream<float>(*n, [&](int64_t first, std::span<const float> v) { blocks_->VertexFloats(first, v); })) {
        return false;
      }
    } else {
      if (!Keep("vertex block", *n * kFloatBytes)) return false;
      SizeForRead(m_.vertdata, static_cast<size_t>(*n));
      if (!r_.Bytes(m_.vertdata.data(), *n * kFloatBytes)) return false;
    }
  }
  r_.Trace("vertex block end at ", r_.Offset());
  r_.Trace("");
  return true;
}

// indexnum, then the 16-bit indices: skipped in Fast Mode, else read at once.
bool Loader::ReadIndexBlock() {
  r_.Trace("index block start at ", r_.Offset());
  if (!r_.I32(m_.indexnum)) return false;
  m_.indexdataOffset = r_.Offset();
  r_.Trace(" indexnum: ", m_.indexnum);
  if (fast_) {
    if (!r_.Skip("index block", int64_t{m_.indexnum} * kIndexBytes)) return false;
  } else {
    if (!r_.CheckCount("indexnum", m_.indexnum, kIndexBytes)) return false;
    // Asked after the vertex block has been streamed, so the visitor can decide by what it has
    // seen, and after indexnum has been checked.
    if (blocks_ != nullptr && blocks_->KeepIndexBlock(m_)) {
      SizeForRead(m_.indexdata, static_cast<size_t>(m_.indexnum));
      if (!r_.Bytes(m_.indexdata.data(), int64_t{m_.indexnum} * kIndexBytes)) return false;
    } else if (blocks_ != nullptr) {
      Release(m_.indexdata);
      if (!Stream<int16_t>(m_.indexnum, [&](int64_t first, std::span<const int16_t> v) { blocks_->Indices(first, v); })) {
        return false;
      }
    } else {
      if (!Keep("index block", int64_t{m_.indexnum} * kIndexBytes)) return false;
      SizeForRead(m_.indexdata, static_cast<size_t>(m_.indexnum));
      if (!r_.Bytes(m_.indexdata.data(), int64_t{m_.indexnum} * kIndexBytes)) return false;
    }
  }
  r_.Trace("index block end at ", r_.Offset());
  r_.Trace("");
  return true;
}

// Static and bundled meshes only.
bool Loader::ReadU2() {
  // A skinned mesh reads nothing here, and m_.u2 keeps the value it had.
  if (!HasU2(kind_)) return true;
  if (!r_.I32(m_.u2)) return false;
  r_.Trace(" u2: ", m_.u2);
  return true;
}

// One node record per LOD, geom after geom.
bool Loader::ReadNodesChunk() {
  r_.Trace("nodes chunk start at ", r_.Offset());
  for (size_t i = 0; i < m_.geoms.size(); ++i) {
    r_.Trace(" geom ", static_cast<int64_t>(i), " start");
    Geom& g = m_.geoms[i];
    for (size_t j = 0; j < g.lods.size(); ++j) {
      r_.Trace("  lod ", static_cast<int64_t>(j), " start");
      if (!ReadLod(g.lods[j])) return false;
      r_.Trace("  lod ", static_cast<int64_t>(j), "  end");
    }
    r_.Trace(" geom ", static_cast<int64_t>(i), "  end");
    r_.Trace("");
  }
  r_.Trace("nodes chunk end at ", r_.Offset());
  r_.Trace("");
  return true;
}

// A LOD node record: the vectors, then the rigs of a skinned mesh or the
// nodes of a static or bundled one.
bool Loader::ReadLod(Lod& lod) {
  lod.nodeRecordOffset = r_.Offset();
  if (!r_.Raw(lod.lodvec1) || !r_.Raw(lod.lodvec2)) return false;
  if (HasLodVec3(m_.head.version) && !r_.Raw(lod.lodvec3)) return false;
  if (!(HasRigs(kind_) ? ReadRigs(lod) : ReadNodes(lod))) return false;
  // Set only when the whole record was read. A static LOD of version 7 with nodenum 2 takes 24 + 4
  // + 128 = 156 bytes.
  lod.nodeRecordLength = r_.Offset() - lod.nodeRecordOffset;
  return true;
}

// rignum, then, when it is above 0, that many rigs: bonenum and, when that
// is above 0, its bones.
bool Loader::ReadRigs(Lod& lod) {
  if (!r_.I32(lod.rignum)) return false;
  r_.Trace("  rignum: ", lod.rignum);
  // A negative rignum counts as no rigs and is kept as read, unlike matnum or mapnum, where it
  // fails the load.
  if (lod.rignum <= 0) return true;
  if (!r_.CheckCount("rignum", lod.rignum, kI32Bytes)) return false;
  if (!Claim("rignum", lod.rignum, sizeof(Rig))) return false;
  lod.rigs.assign(static_cast<size_t>(lod.rignum), Rig{});
  for (size_t i = 0; i < lod.rigs.size(); ++i) {
    Rig& rig = lod.rigs[i];
    r_.Trace("  rig block ", static_cast<int64_t>(i), " start at ", r_.Offset());
    if (!r_.I32(rig.bonenum)) return false;
    r_.Trace("   bonenum: ", rig.bonenum);
    if (rig.bonenum > 0) {
      // A bone has a fixed 68 bytes, so once this passes the bones fit in the file and the loop
      // can fail only on a read error.
      if (!r_.CheckCount("bonenum", rig.bonenum, kBoneBytes)) return false;
      if (!Claim("bonenum", rig.bonenum, sizeof(Bone))) return false;
      rig.bones.assign(static_cast<size_t>(rig.bonenum), Bone{});
      for (size_t j = 0; j < rig.bones.size(); ++j) {
        Bone& b = rig.bones[j];
        if (!r_.I32(b.boneid) || !r_.Raw(b.matrix)) return false;
        r_.Trace("   boneid[", static_cast<int64_t>(j), "]: ", b.boneid);
      }
    }
    r_.Trace("  rig block ", static_cast<int64_t>(i), " end at ", r_.Offset());
  }
  return true;
}

// nodenum, then, in a static mesh and when it is above 0, that many
// matrices.
bool Loader::ReadNodes(Lod& lod) {
  if (!r_.I32(lod.nodenum)) return false;
  r_.Trace("   nodenum: ", lod.nodenum);
  // A bundled mesh keeps its nodenum, though no matrices follow it.
  if (!HasNodeMatrices(kind_)) return true;
  r_.Trace("   node data");
  if (lod.nodenum <= 0) return true;
  if (!r_.CheckCount("nodenum", lod.nodenum, kMatrixBytes)) return false;
  if (!Claim("nodenum", lod.nodenum, sizeof(Matrix))) return false;
  lod.nodes.assign(static_cast<size_t>(lod.nodenum), Matrix{});
  for (Matrix& node : lod.nodes) {
    if (!r_.Raw(node)) return false;
  }
  return true;
}

// One material record per LOD, in the order of the nodes chunk.
bool Loader::ReadGeomBlock() {
  r_.Trace("geom block start at ", r_.Offset());
  for (Geom& g : m_.geoms) {
    for (size_t j = 0; j < g.lods.size(); ++j) {
      r_.Trace(" mesh ", static_cast<int64_t>(j), " start at ", r_.Offset());
      if (!ReadLodMats(g.lods[j])) return false;
      r_.Trace(" mesh ", static_cast<int64_t>(j), " end at ", r_.Offset());
    }
  }
  r_.Trace("geom block end at ", r_.Offset());
  r_.Trace("");
  return true;
}

// A LOD material record: matnum, then its materials; polycount sums their
// inum / 3, rounded after each.
bool Loader::ReadLodMats(Lod& lod) {
  lod.matRecordOffset = r_.Offset();
  lod.polycount = 0;
  if (!r_.I32(lod.matnum)) return false;
  r_.Trace("  matnum: ", lod.matnum);
  // The least record is 36 bytes in a skinned mesh, 40 in a static or bundled one, and 64 in the
  // latter two at version 11.
  if (!r_.CheckCount("matnum", lod.matnum, MinMatBytes(kind_, m_.head.version))) return false;
  if (!Claim("matnum", lod.matnum, sizeof(Mat))) return false;
  Renew(lod.mats, static_cast<size_t>(lod.matnum));
  for (size_t i = 0; i < lod.mats.size(); ++i) {
    r_.Trace("  mat ", static_cast<int64_t>(i), " start at ", r_.Offset());
    if (!ReadMat(lod.mats[i])) return false;
    r_.Trace("  mat ", static_cast<int64_t>(i), " end at ", r_.Offset());
    // Rounding at each step can differ from rounding the sum: two materials with inum 10 give 3,
    // then nearest(6.33) = 6, while 20 / 3 would round to 7.
    const double p = RoundHalfEven(lod.mats[i].inum / double{kIndicesPerPolygon} + lod.polycount);
    if (!FitsInt32(p)) return r_.Fail("polycount out of range");
    lod.polycount = static_cast<int32_t>(p);
  }
  lod.matRecordLength = r_.Offset() - lod.matRecordOffset;
  return true;
}

// One material.
bool Loader::ReadMat(Mat& mat) {
  if (HasAlphamode(kind_)) {
    if (!r_.I32(mat.alphamode)) return false;
    r_.Trace("   alphamode: ", mat.alphamode);
  }
  if (!r_.String(mat.fxfile)) return false;
  r_.Trace("   fxfile: ", mat.fxfile);
  if (!r_.String(mat.matname)) return false;
  r_.Trace("   matname: ", mat.matname);

  if (!r_.I32(mat.mapnum)) return false;
  if (!r_.CheckCount("mapnum", mat.mapnum, kMinStringBytes)) return false;
  // Charges the string objects; String itself charges texts longer than kShortString.
  if (!Claim("mapnum", mat.mapnum, sizeof(std::string))) return false;
  mat.maps.resize(static_cast<size_t>(mat.mapnum));
  r_.Trace("   mapnum: ", mat.mapnum);
  for (std::string& map : mat.maps) {
    if (!r_.String(map)) return false;
    r_.Trace("    ", map);
  }

  if (!r_.I32(mat.vstart) || !r_.I32(mat.istart) || !r_.I32(mat.inum) || !r_.I32(mat.vnum)) {
    return false;
  }
  r_.Trace("   vstart: ", mat.vstart);
  r_.Trace("   istart: ", mat.istart);
  r_.Trace("   inum: ", mat.inum);
  r_.Trace("   vnum: ", mat.vnum);
  if (!r_.I32(mat.matu1) || !r_.I16(mat.matu2) || !r_.I16(mat.matu3)) return false;
  if (HasMatVecs(kind_, m_.head.version)) {
    if (!r_.Raw(mat.matvec1) || !r_.Raw(mat.matvec2)) return false;
  }
  return true;
}

// Nothing is read after the geom block.
void Loader::TraceTail() {
  // Bytes left after the geom block do not fail the load; they show as a difference between these
  // two lines.
  r_.Trace("done reading ", r_.Offset());
  r_.Trace("file size is ", r_.Size());
  r_.Trace("");
}

// The kind asked for, else the lower-cased extension's alone; an extension
// of no kind makes a static mesh.
MeshKind BeginLoad(std::string_view path, MeshState& mesh, std::optional<MeshKind> kind) {
  mesh.kind = kind ? *kind : KindOfExtension(LowerAscii(GetExtension(path))).value_or(MeshKind::Static);
  // Cleared before anything is read, so a failed load leaves it false even though the model may be
  // partly filled.
  mesh.MeshLoaded = false;
  return mesh.kind;
}

LoadResult LoadOpened(ByteSource& source, std::string_view path, bool nativePath,
                      MeshState& mesh, const LoadOptions& options) {
  const MeshKind kind = BeginLoad(path, mesh, options.kind);
  FieldReader reader(source, path, nativePath, options.trace, options.recordBudget);
  Loader loader(reader, mesh, kind, options.fastMode, options.blocks);
  LoadResult result;
  if (loader.Run()) {
    mesh.MeshLoaded = true;
    result.ok = true;
  } else {
    reader.Trace(">>> error at ", reader.Offset());
    reader.Trace(">>> filesize ", reader.Size());
    result.description = reader.Description();
    // A failed read does not move the offset, so this is the start of the field that could not be
    // read; for a count refused by CheckCount it is just past that count.
    result.failOffset = reader.Offset();
  }
  result.headerRead = loader.headerRead;
  return result;
}

}  // namespace

// Opens nothing: path picks the kind when the options give none, and names the source in failures,
// in the form given.
LoadResult LoadMeshFromSource(ByteSource& source, std::string_view path, MeshState& mesh,
                              const LoadOptions& options) {
  return LoadOpened(source, path, false, mesh, options);
}

LoadResult LoadMesh(const FileSystem& fs, std::string_view path, MeshState& mesh,
                    const LoadOptions& options) {
  std::string reason;
  std::unique_ptr<InputFile> file = fs.OpenRead(path, reason);
  return LoadMeshFrom(std::move(file), reason, path, mesh, options);
}

LoadResult LoadMeshFrom(std::unique_ptr<InputFile> file, std::string_view reason, std::string_view path,
                        MeshState& mesh, const LoadOptions& options) {
  // Returns before BeginLoad, so mesh is left untouched, MeshLoaded included.
  if (!file) {
    LoadResult result;
    result.description = "cannot open file (" + std::string(reason) + "): " + ToNativePath(path);
    return result;
  }
  // Borrows both the file and the mesh's buffer. As a local it is destroyed before the file
  // parameter, so its reference stays valid.
  FileSource source(*file, mesh.readBuffer);
  return LoadOpened(source, path, true, mesh, options);
}

// One shared instance, made on the first call and alive until the program exits, so its address
// can be stored in the load options. A non-null visitor makes a full load stream the vertex block
// instead of keeping it.
BlockVisitor& DiscardBlocks() {
  static BlockVisitor discard;
  return discard;
}

// The lists, blocks and other fields keep their contents and memory, so after a reset MeshLoaded
// is what tells that they are not to be used.
void ResetMesh(MeshState& mesh) {
  mesh.MeshLoaded = false;
  mesh.u1 = 0;
  mesh.u2 = 0;
}

}  // namespace vellmark
