#include "analysis/mesh_checks.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "analysis/check_table.h"
#include "util/text.h"

namespace vellmark {

namespace {

void AppendDecimal(std::string& text, int16_t value) {
  char digits[8];
  const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, value);
  text.append(digits, r.ptr);
}

}  // namespace

std::string NotListedMessage(int64_t notListed) { return Decimal(notListed) + " more findings not listed"; }

void FindingSink::push_back(Finding f) {
  if (!full_ && out_.size() - start_ < MeshFindings::kMaxFindings &&
      textBytes_ + f.texture.size() <= MeshFindings::kMaxTextBytes) {
    textBytes_ += f.texture.size();
    out_.push_back(std::move(f));
    return;
  }
  // Once one is left out, so are all after it: the kept ones are the first.
  full_ = true;
  ++notKept_;
}

void AddError(std::string& issues, std::string_view message) {
  if (!issues.empty()) issues += '/';
  issues += message;
}

int32_t CountNaNs(const MeshState& mesh) {
  const size_t count =
      layout::VertexFloatsChecked(mesh.vertformat, mesh.vertstride, mesh.vertnum, mesh.vertdata.size());
  // IsNaN compares bit patterns as integers: the loop vectorises and no
  // float comparison can reinterpret the NaN.
  const float* data = mesh.vertdata.data();
  int32_t nans = 0;
  for (size_t i = 0; i < count; ++i) {
    nans += IsNaN(data[i]);
  }
  return nans;
}

int64_t FirstNaNIndex(const MeshState& mesh) {
  const auto it = std::find_if(mesh.vertdata.begin(), mesh.vertdata.end(), [](float v) { return IsNaN(v); });
  return it == mesh.vertdata.end() ? -1 : static_cast<int64_t>(it - mesh.vertdata.begin());
}

VertexFloatSlots::VertexFloatSlots(const MeshState& mesh) {
  constexpr int16_t kEndStream = 255, kEndType = 17, kLastFloatType = 3;
  if (mesh.vertstride <= 0 || mesh.vertstride % 4 != 0) return;
  const int64_t stride = mesh.vertstride;
  bool any = false;
  for (size_t a = 0; a < mesh.vertattribs.size(); ++a) {
    const VertAttrib& r = mesh.vertattribs[a];
    if (r.attr1 == kEndStream || r.attr3 == kEndType) break;
    if (r.attr3 < 0 || r.attr3 > kLastFloatType) continue;
    const int64_t offset = r.attr2, floats = r.attr3 + 1;
    if (offset < 0 || offset % 4 != 0 || offset + 4 * floats > stride) {
      attributes.clear();
      return;
    }
    const auto end = static_cast<size_t>(offset / 4 + floats);
    if (attributes.size() < end) attributes.resize(end, -1);
    for (int64_t k = 0; k < floats; ++k) attributes[static_cast<size_t>(offset / 4 + k)] = static_cast<int32_t>(a);
    any = true;
  }
  if (any) perVertex = stride / 4;
  else attributes.clear();
}

void TallyNonFinite(std::span<const float> floats, int64_t first, int64_t counted, const VertexFloatSlots& slots,
                    NonFiniteTally& tally) {
  if (!slots.Described() || counted <= 0) return;
  // Nearly every block holds no such float at all: a pass that vectorises
  // looks first, and only a block with one walks the vertices' slots.
  int64_t candidates = 0;
  for (int64_t i = 0; i < counted; ++i) candidates += IsOtherNonFinite(floats[static_cast<size_t>(i)]);
  if (candidates == 0) return;
  const int64_t perVertex = slots.perVertex;
  int64_t slot = first % perVertex;
  for (int64_t i = 0; i < counted; ++i) {
    if (slots.AttributeAt(slot) >= 0 && IsOtherNonFinite(floats[static_cast<size_t>(i)])) {
      if (tally.first < 0) tally.first = first + i;
      ++tally.count;
    }
    if (++slot == perVertex) slot = 0;
  }
}

NonFiniteTally CountNonFinite(const MeshState& mesh, const VertexFloatSlots& slots) {
  const size_t count =
      layout::VertexFloatsChecked(mesh.vertformat, mesh.vertstride, mesh.vertnum, mesh.vertdata.size());
  NonFiniteTally tally;
  TallyNonFinite(std::span(mesh.vertdata).first(count), 0, static_cast<int64_t>(count), slots, tally);
  return tally;
}

namespace {

// Points a finding at a LOD's material record, where its polycount and
// materials were read, when the loader noted where that is (a record read
// in full is never empty: it holds matnum at least).
void PointAt(Finding& finding, const Lod& lod) {
  if (lod.matRecordOffset < 0 || lod.matRecordLength <= 0) return;
  finding.regionOffset = lod.matRecordOffset;
  finding.regionLength = lod.matRecordLength;
}

// A finding of the check about LOD j of geom i.
Finding AtLod(Check check, size_t i, size_t j, const Lod& lod) {
  Finding f;
  f.check = check;
  f.geom = static_cast<int32_t>(i);
  f.lod = static_cast<int32_t>(j);
  f.polycount = lod.polycount;
  PointAt(f, lod);
  return f;
}

// A finding of the check about material k of LOD j of geom i.
Finding AtMat(Check check, size_t i, size_t j, size_t k, const MeshState& mesh) {
  const Mat& mat = mesh.geoms[i].lods[j].mats[k];
  Finding f;
  f.check = check;
  f.geom = static_cast<int32_t>(i);
  f.lod = static_cast<int32_t>(j);
  f.mat = static_cast<int32_t>(k);
  f.istart = mat.istart;
  f.inum = mat.inum;
  f.vstart = mat.vstart;
  f.vnum = mat.vnum;
  f.indexnum = mesh.indexnum;
  f.vertnum = mesh.vertnum;
  PointAt(f, mesh.geoms[i].lods[j]);
  return f;
}

// Calls visit(i, j, k, mat) for every material of the mesh, in file order.
template <class Visit>
void EachMat(const MeshState& mesh, Visit visit) {
  for (size_t i = 0; i < mesh.geoms.size(); ++i) {
    const std::vector<Lod>& lods = mesh.geoms[i].lods;
    for (size_t j = 0; j < lods.size(); ++j) {
      for (size_t k = 0; k < lods[j].mats.size(); ++k) visit(i, j, k, lods[j].mats[k]);
    }
  }
}

// Whether start and count, both possibly negative, lie inside a block of size items.
constexpr bool Inside(int64_t start, int64_t count, int64_t size) {
  return start >= 0 && count >= 0 && start + count <= size;
}

// A finding of a texture check about a texture first named at its place.
Finding AtTexture(Check check, const NamedTexture& t, const MeshState& mesh) {
  Finding f;
  PointAt(f, mesh.geoms[static_cast<size_t>(t.geom)].lods[static_cast<size_t>(t.lod)]);
  f.check = check;
  f.geom = t.geom;
  f.lod = t.lod;
  f.mat = t.mat;
  f.texture = std::string(t.map);
  if (t.file) f.textureLength = t.file->length;
  return f;
}

// Calls visit(i, j, lod, previous) for every LOD after a geom's first, with
// the polycount of the LOD before it.
template <class Visit>
void EachLaterLod(const MeshState& mesh, Visit visit) {
  for (size_t i = 0; i < mesh.geoms.size(); ++i) {
    const std::vector<Lod>& lods = mesh.geoms[i].lods;
    for (size_t j = 1; j < lods.size(); ++j) visit(i, j, lods[j], lods[j - 1].polycount);
  }
}

}  // namespace

void CheckNaNs(const CheckInput& in, FindingSink& out) {
  const MeshState& mesh = in.mesh;
  // A block the loader streamed left its count behind, not its floats.
  const bool streamed = mesh.streamed.vertexBlock;
  const int32_t nans = streamed ? mesh.streamed.nanCount : CountNaNs(mesh);
  if (nans == 0) return;
  Finding f;
  f.check = Check::NaN;
  f.nanCount = nans;
  // The counted floats lie within those held, so the first one held is
  // the first one counted. An offset of 0 is the header's: not known.
  const int64_t first = streamed ? mesh.streamed.firstNaN : FirstNaNIndex(mesh);
  if (mesh.vertdataOffset > 0 && first >= 0) {
    f.firstNanOffset = mesh.vertdataOffset + 4 * first;
    f.regionOffset = f.firstNanOffset;
    f.regionLength = 4;
  }
  out.push_back(f);
}

void CheckNonFinite(const CheckInput& in, FindingSink& out) {
  const MeshState& mesh = in.mesh;
  // Records that do not describe the stride are not guessed at.
  const VertexFloatSlots slots(mesh);
  if (!slots.Described()) return;
  const NonFiniteTally tally = mesh.streamed.vertexBlock
                                   ? NonFiniteTally{mesh.streamed.nonfiniteCount, mesh.streamed.firstNonfinite}
                                   : CountNonFinite(mesh, slots);
  if (tally.count == 0) return;
  Finding f;
  f.check = Check::NonFinite;
  f.nonfiniteCount = tally.count;
  if (tally.first >= 0) {
    f.firstNonfiniteVertex = tally.first / slots.perVertex;
    f.firstNonfiniteAttribute = slots.AttributeAt(tally.first % slots.perVertex);
    if (mesh.vertdataOffset > 0) {
      f.firstNonfiniteOffset = mesh.vertdataOffset + 4 * tally.first;
      f.regionOffset = f.firstNonfiniteOffset;
      f.regionLength = 4;
    }
  }
  out.push_back(f);
}

void CheckDuplicates(const CheckInput& in, FindingSink& out) {
  const MeshState& mesh = in.mesh;
  EachLaterLod(mesh, [&](size_t i, size_t j, const Lod& lod, int32_t previous) {
    if (lod.polycount != previous) return;
    Finding f = AtLod(Check::Duplicate, i, j, lod);
    f.previousPolycount = previous;
    out.push_back(f);
  });
}

void CheckMixups(const CheckInput& in, FindingSink& out) {
  const MeshState& mesh = in.mesh;
  EachLaterLod(mesh, [&](size_t i, size_t j, const Lod& lod, int32_t previous) {
    if (lod.polycount <= previous) return;
    Finding f = AtLod(Check::Mixup, i, j, lod);
    f.previousPolycount = previous;
    out.push_back(f);
  });
}

void CheckDrawCalls(const CheckInput& in, FindingSink& out) {
  const MeshState& mesh = in.mesh;
  for (size_t i = 0; i < mesh.geoms.size(); ++i) {
    const std::vector<Lod>& lods = mesh.geoms[i].lods;
    for (size_t j = 0; j < lods.size(); ++j) {
      const int64_t materials = static_cast<int64_t>(lods[j].mats.size());
      const int64_t allowed = in.thresholds.MaterialsAllowed(lods[j].polycount);
      if (materials <= allowed) continue;
      Finding f = AtLod(Check::DrawCalls, i, j, lods[j]);
      f.materials = materials;
      f.materialsAllowed = allowed;
      f.allowedBelow = in.thresholds.AllowedBelow(lods[j].polycount);
      out.push_back(f);
    }
  }
}

void CheckReduction(const CheckInput& in, FindingSink& out) {
  const MeshState& mesh = in.mesh;
  // The last LOD may keep at most LOD 0's polycount divided by the number
  // of LODs: first / lodnum < last, compared as first < last * lodnum.
  for (size_t i = 0; i < mesh.geoms.size(); ++i) {
    const std::vector<Lod>& lods = mesh.geoms[i].lods;
    const int64_t lodnum = static_cast<int64_t>(lods.size());
    if (lodnum < 2) continue;
    const int64_t first = lods.front().polycount;
    const int64_t last = lods.back().polycount;
    if (first < in.thresholds.reductionFrom || first >= last * lodnum) continue;
    Finding f = AtLod(Check::Polycount, i, lods.size() - 1, lods.back());
    f.firstPolycount = first;
    f.lodCount = lodnum;
    out.push_back(f);
  }
}

void CheckRanges(const CheckInput& in, FindingSink& out) {
  EachMat(in.mesh, [&](size_t i, size_t j, size_t k, const Mat& mat) {
    if (Inside(mat.istart, mat.inum, in.mesh.indexnum) && Inside(mat.vstart, mat.vnum, in.mesh.vertnum)) return;
    out.push_back(AtMat(Check::Range, i, j, k, in.mesh));
  });
}

void CheckTriangles(const CheckInput& in, FindingSink& out) {
  // A negative inum is the range check's to report.
  EachMat(in.mesh, [&](size_t i, size_t j, size_t k, const Mat& mat) {
    if (mat.inum < 0 || mat.inum % layout::kIndicesPerPolygon == 0) return;
    out.push_back(AtMat(Check::Triangles, i, j, k, in.mesh));
  });
}

namespace {

// The largest of the indices, read as unsigned: 32 running maxima side by
// side, which the compiler turns into a few independent vector maxima per
// 32 indices instead of one chain of them.
uint16_t LargestIndex(std::span<const int16_t> indices) {
  constexpr size_t kLanes = 32;
  std::array<uint16_t, kLanes> lanes{};
  size_t i = 0;
  for (; i + kLanes <= indices.size(); i += kLanes) {
    for (size_t j = 0; j < kLanes; ++j) lanes[j] = std::max(lanes[j], static_cast<uint16_t>(indices[i + j]));
  }
  uint16_t largest = 0;
  for (const uint16_t lane : lanes) largest = std::max(largest, lane);
  for (; i < indices.size(); ++i) largest = std::max(largest, static_cast<uint16_t>(indices[i]));
  return largest;
}

}  // namespace

void TallyIndices(std::span<const int16_t> chunk, int64_t chunkStart, const Mat& mat, IndexTally& tally) {
  // The part of the chunk inside the material's range.
  const int64_t from = std::max<int64_t>(mat.istart, chunkStart);
  const int64_t to = std::min<int64_t>(int64_t{mat.istart} + std::max(0, mat.inum),
                                       chunkStart + static_cast<int64_t>(chunk.size()));
  if (from >= to || mat.vnum >= rules::kIndexableVertices) return;  // then every index is below vnum
  const std::span<const int16_t> part = chunk.subspan(static_cast<size_t>(from - chunkStart),
                                                      static_cast<size_t>(to - from));
  const int32_t vnum = mat.vnum;
  // vnum is below 65536 here, so the indices compare as 16-bit numbers.
  // Sound materials are the rule: their largest index settles them.
  // Otherwise one branch-free pass, like the NaN count, counts them in
  // 32-bit lanes a block at a time (a few vector instructions per 16
  // indices), and the first one is looked for after.
  const auto limit = static_cast<uint16_t>(vnum);
  if (LargestIndex(part) < limit) return;
  int64_t count = 0;
  for (size_t at = 0; at < part.size();) {
    const size_t n = std::min<size_t>(part.size() - at, size_t{1} << 16);
    uint32_t blockCount = 0;
    for (size_t i = 0; i < n; ++i) blockCount += static_cast<uint16_t>(part[at + i]) >= limit;
    count += blockCount;
    at += n;
  }
  if (count == 0) return;
  if (tally.count == 0) {
    const auto it = std::find_if(part.begin(), part.end(),
                                 [vnum](int16_t index) { return static_cast<uint16_t>(index) >= vnum; });
    tally.firstValue = static_cast<uint16_t>(*it);
    tally.firstPosition = from + (it - part.begin());
  }
  tally.count += count;
}

namespace {

// The tallies of every material (in EachMat's order) over an index block
// read again from its file in chunks of kIndexChunk. False when the file
// no longer holds the block.
bool TallyIndexBlockAgain(InputFile& file, const MeshState& mesh, std::vector<IndexTally>& tallies) {
  if (mesh.indexdataOffset <= 0 || mesh.indexnum <= 0) return false;
  std::vector<int16_t> chunk(static_cast<size_t>(std::min<int64_t>(kIndexChunk, mesh.indexnum)));
  for (int64_t first = 0; first < mesh.indexnum; first += kIndexChunk) {
    const int64_t n = std::min<int64_t>(kIndexChunk, mesh.indexnum - first);
    const int64_t bytes = n * layout::kIndexBytes;
    if (file.ReadAt(mesh.indexdataOffset + first * layout::kIndexBytes, chunk.data(), bytes) != bytes) return false;
    const std::span<const int16_t> part(chunk.data(), static_cast<size_t>(n));
    size_t m = 0;
    EachMat(mesh, [&](size_t, size_t, size_t, const Mat& mat) {
      IndexTally& tally = tallies[m++];
      if (mat.vnum >= 0) TallyIndices(part, first, mat, tally);
    });
  }
  return true;
}

}  // namespace

void CheckIndices(const CheckInput& in, FindingSink& out) {
  const MeshState& mesh = in.mesh;
  // A negative vnum is the range check's to report.
  const auto report = [&](size_t i, size_t j, size_t k, const IndexTally& tally) {
    if (tally.count == 0) return;
    Finding f = AtMat(Check::Index, i, j, k, mesh);
    f.badIndices = tally.count;
    f.firstBadIndex = tally.firstValue;
    // An offset of 0 is the header's: not known.
    if (mesh.indexdataOffset > 0) {
      f.firstBadIndexOffset = mesh.indexdataOffset + layout::kIndexBytes * tally.firstPosition;
      f.regionOffset = f.firstBadIndexOffset;
      f.regionLength = layout::kIndexBytes;
    }
    out.push_back(f);
  };
  if (mesh.streamed.vertexBlock && !mesh.streamed.indexBlockKept) {
    // A streamed block too large to keep went by before the materials that
    // say what to look for: it is read again, now that they are known, and
    // every material's tally is taken chunk by chunk.
    size_t materials = 0;
    EachMat(mesh, [&](size_t, size_t, size_t, const Mat&) { ++materials; });
    std::vector<IndexTally> tallies(materials);
    if (in.file == nullptr || !TallyIndexBlockAgain(*in.file, mesh, tallies)) return;
    size_t m = 0;
    EachMat(mesh, [&](size_t i, size_t j, size_t k, const Mat&) { report(i, j, k, tallies[m++]); });
    return;
  }
  const std::span<const int16_t> indices(mesh.indexdata.data(), mesh.indexdata.size());
  EachMat(mesh, [&](size_t i, size_t j, size_t k, const Mat& mat) {
    if (mat.vnum < 0) return;
    IndexTally tally;
    TallyIndices(indices, 0, mat, tally);
    report(i, j, k, tally);
  });
}

void CheckTextureFiles(const CheckInput& in, FindingSink& out) {
  for (const NamedTexture& t : in.textures) {
    if (!t.file || !t.file->header) continue;  // not found, or not readable: nothing to say
    const DdsHeader& h = *t.file->header;
    TextureFault fault = TextureFault::None;
    int64_t needed = -1;
    switch (h.status) {
      case DdsHeader::Status::NotDds: fault = TextureFault::NotDds; break;
      case DdsHeader::Status::CutShort:
        fault = TextureFault::HeaderCutShort;
        needed = h.headerBytes;
        break;
      case DdsHeader::Status::Ok:
        if (h.NeededLength() < 0 || t.file->length >= h.NeededLength()) continue;  // the rule
        fault = TextureFault::DataCutShort;
        needed = h.NeededLength();
        break;
    }
    Finding f = AtTexture(Check::TextureFile, t, in.mesh);
    f.textureFault = fault;
    f.neededLength = needed;
    f.width = h.width;
    f.height = h.height;
    f.mipCount = h.mipCount;
    f.textureFormat = h.format;
    out.push_back(std::move(f));
  }
}

void CheckTextureSizes(const CheckInput& in, FindingSink& out) {
  for (const NamedTexture& t : in.textures) {
    if (!t.file || !t.file->header || t.file->header->status != DdsHeader::Status::Ok) continue;
    const DdsHeader& h = *t.file->header;
    if (IsPowerOfTwo(h.width) && IsPowerOfTwo(h.height)) continue;
    Finding f = AtTexture(Check::TextureSize, t, in.mesh);
    f.width = h.width;
    f.height = h.height;
    f.mipCount = h.mipCount;
    f.textureFormat = h.format;
    out.push_back(std::move(f));
  }
}

void CheckMissingTextures(const CheckInput& in, FindingSink& out) {
  if (!in.texturesSeenWhole) return;
  for (const NamedTexture& t : in.textures) {
    // An empty path is a material slot without a texture, not a reference.
    if (t.file || t.map.empty()) continue;
    out.push_back(AtTexture(Check::TextureMissing, t, in.mesh));
  }
}

MeshFindings CheckMesh(const MeshState& mesh, bool fastMode, std::span<const NamedTexture> textures) {
  return CheckMesh(CheckInput{mesh, textures}, fastMode);
}

MeshFindings CheckMesh(const CheckInput& in, bool fastMode) {
  const MeshState& mesh = in.mesh;
  MeshFindings out;
  for (const CheckRow& row : kCheckTable) {
    if (row.run == nullptr || (fastMode && !row.fastMode)) continue;
    FindingSink sink(out.findings);
    row.run(in, sink);
    out.notListed += sink.NotKept();
  }
  // Group by group, part by part, and by the table's order at the same
  // part; a finding of no part (geom -1) first.
  std::stable_sort(out.findings.begin(), out.findings.end(), [](const Finding& a, const Finding& b) {
    const uint8_t ga = RowOf(a.check).group, gb = RowOf(b.check).group;
    if (ga != gb) return ga < gb;
    if (a.geom != b.geom) return a.geom < b.geom;
    if (a.lod != b.lod) return a.lod < b.lod;
    if (a.mat != b.mat) return a.mat < b.mat;
    return a.check < b.check;
  });
  // Each check kept its first ones, so the first of them all are among
  // those kept: the same limits cut the sorted list.
  size_t kept = 0, textBytes = 0;
  while (kept < out.findings.size() && kept < MeshFindings::kMaxFindings &&
         textBytes + out.findings[kept].texture.size() <= MeshFindings::kMaxTextBytes) {
    textBytes += out.findings[kept++].texture.size();
  }
  out.notListed += static_cast<int64_t>(out.findings.size() - kept);
  out.findings.resize(kept);
  for (const Finding& f : out.findings) AddError(out.error, FindingMessage(f));
  if (out.notListed > 0) AddError(out.error, NotListedMessage(out.notListed));
  for (const Geom& geom : mesh.geoms) {
    for (const Lod& lod : geom.lods) {
      for (const Mat& mat : lod.mats) {
        out.u2 += '[';
        AppendDecimal(out.u2, mat.matu2);
        out.u2 += ',';
        AppendDecimal(out.u2, mat.matu3);
        out.u2 += ']';
      }
    }
  }
  return out;
}

void AddFindings(std::vector<Finding> more, std::string& error, std::vector<Finding>& findings, int64_t& notListed,
                 int64_t moreNotListed) {
  if (more.empty() && moreNotListed == 0) return;
  if (notListed > 0) {
    // The count comes last: take it off, and put it back after.
    const std::string count = NotListedMessage(notListed);
    error.resize(error.size() > count.size() ? error.size() - count.size() - 1 : 0);
  }
  size_t textBytes = 0;
  for (const Finding& f : findings) textBytes += f.texture.size();
  for (Finding& f : more) {
    if (notListed == 0 && findings.size() < MeshFindings::kMaxFindings &&
        textBytes + f.texture.size() <= MeshFindings::kMaxTextBytes) {
      textBytes += f.texture.size();
      AddError(error, FindingMessage(f));
      findings.push_back(std::move(f));
    } else {
      ++notListed;
    }
  }
  notListed += moreNotListed;
  if (notListed > 0) AddError(error, NotListedMessage(notListed));
}

}  // namespace vellmark
