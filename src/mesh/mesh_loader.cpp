#include "mesh/mesh_loader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "util/path.h"
#include "util/text.h"
#include "util/text_encoding.h"

namespace vellmark {

static_assert(std::endian::native == std::endian::little,
              "the vertex and index blocks are copied as little-endian values");

namespace {

std::string ToText(int64_t v) { return Decimal(v); }
std::string ToText(const std::string& v) { return v; }
std::string ToText(const char* v) { return v; }

// Reads fields front to back. Every read checks the bytes left first; a
// failed step records one description and the load stops there.
class Reader {
 public:
  // path names the file in failure descriptions, in the native form when
  // nativePath is set.
  Reader(ByteSource& src, std::string_view path, bool nativePath, const LogLine* trace)
      : src_(src), size_(src.Size()), path_(path), nativePath_(nativePath), trace_(trace) {
    NewWindow();
  }

  void SetReadAhead(bool on) { src_.SetReadAhead(on); }

  int64_t Offset() const { return pos_; }
  int64_t Size() const { return size_; }
  int64_t Left() const { return size_ - pos_; }
  const std::string& Description() const { return description_; }

  template <class... Args>
  void Trace(const Args&... parts) {
    if (trace_ == nullptr) return;
    std::string line;
    (line += ... += ToText(parts));
    (*trace_)(line);
  }

  bool Fail(std::string_view what) {
    description_ = std::string(what) + " at offset " + Decimal(pos_) + " (file size " +
                   Decimal(size_) + "): " + (nativePath_ ? ToNativePath(path_) : std::string(path_));
    return false;
  }

  bool Bytes(void* dst, int64_t n) {
    if (n < 0 || n > Left()) [[unlikely]] return Fail("unexpected end of file");
    if (n == 0) return true;
    if (pos_ >= windowStart_ && pos_ + n <= windowEnd_) [[likely]] {
      std::memcpy(dst, window_ + (pos_ - windowStart_), static_cast<size_t>(n));
      pos_ += n;
      return true;
    }
    if (!src_.ReadAt(pos_, dst, static_cast<size_t>(n))) [[unlikely]] return Fail("read error");
    pos_ += n;
    NewWindow();
    return true;
  }

  static int32_t DecodeI32(const uint8_t* b) {
    return static_cast<int32_t>(uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 |
                                uint32_t{b[3]} << 24);
  }
  bool I32(int32_t& out) {
    uint8_t b[4];
    if (!Bytes(b, 4)) return false;
    out = DecodeI32(b);
    return true;
  }
  bool I16(int16_t& out) {
    uint8_t b[2];
    if (!Bytes(b, 2)) return false;
    out = static_cast<int16_t>(uint16_t{b[0]} | uint16_t(b[1] << 8));
    return true;
  }
  bool U8(uint8_t& out) { return Bytes(&out, 1); }
  template <size_t N>
  bool Raw(std::array<uint8_t, N>& out) {
    return Bytes(out.data(), N);
  }

  // A count from the file, before anything is sized by it: negative counts
  // fail, and so do counts whose entries (each at least minBytes long)
  // cannot fit in the bytes left.
  bool CheckCount(std::string_view field, int64_t count, int64_t minBytes) {
    if (count < 0 || (minBytes > 0 && count > Left() / minBytes)) [[unlikely]] {
      return FailCount(field, count);
    }
    return true;
  }
  bool FailCount(std::string_view field, int64_t count) {
    if (count < 0) return Fail("negative " + std::string(field) + " " + Decimal(count));
    return Fail(std::string(field) + " " + Decimal(count) + " does not fit in the " + Decimal(Left()) +
                " bytes left");
  }

  // Moves the offset by delta bytes without reading them.
  bool Skip(std::string_view block, int64_t delta) {
    const int64_t to = pos_ + delta;
    if (to < 0) return Fail("skip of the " + std::string(block) + " ends before the start of the file");
    if (to > size_) return Fail("skip of the " + std::string(block) + " ends past the end of the file");
    pos_ = to;
    return true;
  }

  bool String(std::string& out) {
    int32_t len = 0;
    if (!I32(len)) return false;
    if (len == 0) {
      out.clear();
      return true;
    }
    if (!CheckCount("string length", len, 1)) return false;
    if (pos_ >= windowStart_ && pos_ + len <= windowEnd_) {
      AnsiToStr(window_ + (pos_ - windowStart_), static_cast<size_t>(len), out);
      pos_ += len;
      return true;
    }
    buf_.resize(static_cast<size_t>(len));
    if (!Bytes(buf_.data(), len)) return false;
    AnsiToStr(buf_.data(), buf_.size(), out);
    return true;
  }

  bool Tracing() const { return trace_ != nullptr; }

 private:
  // What the source holds in memory from the current offset on; small
  // fields are copied from there without a call to the source.
  void NewWindow() {
    const std::span<const uint8_t> w = src_.Buffered(pos_);
    window_ = w.data();
    windowStart_ = pos_;
    windowEnd_ = pos_ + static_cast<int64_t>(w.size());
  }

  ByteSource& src_;
  int64_t size_;
  int64_t pos_ = 0;
  std::string_view path_;
  bool nativePath_;
  const LogLine* trace_;
  std::string description_;
  std::vector<uint8_t> buf_;
  const uint8_t* window_ = nullptr;
  int64_t windowStart_ = 0;
  int64_t windowEnd_ = 0;
};

// Nearest integer, an exact half to the even neighbour (the default
// rounding mode of the floating-point unit).
double RoundHalfEven(double v) { return std::nearbyint(v); }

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

// The scan loads file after file into one MeshState. Its lists are sized
// for each file's counts with Renew, which empties the elements it keeps in
// place instead of building new ones: their strings and nested lists keep
// the storage an earlier file gave them. A list an element holds is not
// emptied with it when the loader sizes it again before reading it (a LOD's
// materials, a material's maps); after a failed load such lists may still
// hold parts of an earlier file, and nothing but the header is used then.
void Empty(Geom& geom) { geom.lodnum = 0; }
void Empty(Lod& lod) {
  lod.lodvec1 = lod.lodvec2 = lod.lodvec3 = Vec3{};
  lod.rignum = lod.nodenum = lod.matnum = lod.polycount = 0;
  lod.rigs.clear();
  lod.nodes.clear();
}
void Empty(Mat& mat) {
  mat.alphamode = 0;
  mat.fxfile.clear();
  mat.matname.clear();
  mat.mapnum = 0;
  mat.vstart = mat.istart = mat.inum = mat.vnum = 0;
  mat.matu1 = 0;
  mat.matu2 = mat.matu3 = 0;
  mat.matvec1 = mat.matvec2 = Vec3{};  // a field added to Mat is reset here too
}
template <class T>
void Renew(std::vector<T>& list, size_t n) {
  if (list.size() > n) list.resize(n);
  for (T& e : list) Empty(e);
  list.resize(n);
}

bool FitsInt32(double v) {
  return !std::isnan(v) && v >= std::numeric_limits<int32_t>::min() &&
         v <= std::numeric_limits<int32_t>::max();
}

class Loader {
 public:
  Loader(Reader& r, MeshState& m, bool fast, int64_t recordBudget)
      : r_(r), m_(m), fast_(fast), budget_(recordBudget) {}

  bool Run();
  bool headerRead = false;

 private:
  bool ReadLod(Lod& lod);
  bool ReadLodMats(Lod& lod);
  bool ReadMat(Mat& mat);
  int64_t MinMatBytes() const {
    return (m_.IsSkinnedMesh ? 0 : 4) + 4 + 4 + 4 + 16 + 8 +
           (!m_.IsSkinnedMesh && m_.head.version == 11 ? 24 : 0);
  }
  int64_t MinLodBytes() const { return 24 + (m_.head.version <= 6 ? 12 : 0) + 4 + 4; }

  // Charges count records of bytesEach bytes to the budget before a
  // list is sized for them.
  bool Claim(std::string_view field, int64_t count, size_t bytesEach) {
    claimed_ += count * static_cast<int64_t>(bytesEach);
    if (claimed_ > budget_) {
      return r_.Fail(std::string(field) + " " + Decimal(count) + " takes the mesh past the " +
                     Decimal(budget_ >> 20) + " MiB its records may hold");
    }
    return true;
  }

  Reader& r_;
  MeshState& m_;
  bool fast_;
  int64_t budget_;
  int64_t claimed_ = 0;
};

bool Loader::Run() {
  // In Fast Mode nothing is read ahead until the two blocks are skipped.
  r_.SetReadAhead(!fast_);
  r_.Trace("head start at ", r_.Offset());
  {
    uint8_t b[20];
    if (!r_.Bytes(b, 20)) return false;
    m_.head = Head{Reader::DecodeI32(b), Reader::DecodeI32(b + 4), Reader::DecodeI32(b + 8),
                   Reader::DecodeI32(b + 12), Reader::DecodeI32(b + 16)};
  }
  headerRead = true;
  r_.Trace(" u1: ", m_.head.u1);
  r_.Trace(" version: ", m_.head.version);
  r_.Trace(" u3: ", m_.head.u3);
  r_.Trace(" u4: ", m_.head.u4);
  r_.Trace(" u5: ", m_.head.u5);
  r_.Trace("head end at ", r_.Offset());
  r_.Trace("");

  if (!r_.U8(m_.u1)) return false;
  r_.Trace("u1: ", int64_t{m_.u1});
  r_.Trace("");

  r_.Trace("geom table start at ", r_.Offset());
  if (!r_.I32(m_.geomnum)) return false;
  r_.Trace(" geomnum: ", m_.geomnum);
  if (!r_.CheckCount("geomnum", m_.geomnum, 4)) return false;
  if (!Claim("geomnum", m_.geomnum, sizeof(Geom))) return false;
  Renew(m_.geoms, static_cast<size_t>(m_.geomnum));
  int64_t totalLods = 0;
  for (Geom& g : m_.geoms) {
    if (!r_.I32(g.lodnum)) return false;
    totalLods += g.lodnum;
    // Every LOD of every geom has a node record and a material record later
    // in the file, so the running total must fit in what is left.
    if (!r_.CheckCount("lodnum", g.lodnum, 0)) return false;
    if (totalLods > r_.Left() / MinLodBytes()) {
      return r_.Fail("lodnum " + Decimal(g.lodnum) + " (" + Decimal(totalLods) +
                     " LODs in all) does not fit in the " + Decimal(r_.Left()) + " bytes left");
    }
    if (!Claim("lodnum", g.lodnum, sizeof(Lod))) return false;
    Renew(g.lods, static_cast<size_t>(g.lodnum));
    r_.Trace("  lodnum: ", g.lodnum);
  }
  r_.Trace("geom table end at ", r_.Offset());
  r_.Trace("");

  r_.Trace("attrib block at ", r_.Offset());
  if (!r_.I32(m_.vertattribnum)) return false;
  r_.Trace(" vertattribnum: ", m_.vertattribnum);
  if (!r_.CheckCount("vertattribnum", m_.vertattribnum, 8)) return false;
  if (!Claim("vertattribnum", m_.vertattribnum, sizeof(VertAttrib) + 8)) return false;
  {
    const size_t n = static_cast<size_t>(m_.vertattribnum);
    std::vector<uint8_t> raw(n * 8);
    m_.vertattribs.assign(n, VertAttrib{});
    if (!r_.Bytes(raw.data(), static_cast<int64_t>(raw.size()))) return false;
    for (size_t i = 0; i < n; ++i) {
      const uint8_t* p = raw.data() + i * 8;
      auto at = [p](int k) { return static_cast<int16_t>(uint16_t(p[2 * k] | p[2 * k + 1] << 8)); };
      m_.vertattribs[i] = VertAttrib{at(0), at(1), at(2), at(3)};
    }
    if (r_.Tracing()) {
      for (size_t i = 0; i < n; ++i) {
        const VertAttrib& a = m_.vertattribs[i];
        r_.Trace(" attrib[", static_cast<int64_t>(i), "]: ", a.attr1, " ", a.attr2, " ", a.attr3,
                 " ", a.attr4);
      }
    }
  }
  r_.Trace("attrib block end at ", r_.Offset());
  r_.Trace("");

  r_.Trace("vertex block start at ", r_.Offset());
  if (!r_.I32(m_.vertformat) || !r_.I32(m_.vertstride) || !r_.I32(m_.vertnum)) return false;
  r_.Trace(" vertformat: ", m_.vertformat);
  r_.Trace(" vertstride: ", m_.vertstride);
  r_.Trace(" vertnum: ", m_.vertnum);
  if (fast_) {
    if (!r_.Skip("vertex block", int64_t{m_.vertnum} * m_.vertstride)) return false;
  } else {
    if (m_.vertformat == 0) return r_.Fail("vertformat 0 gives no vertex float count");
    const double r = RoundHalfEven(static_cast<double>(m_.vertstride) / m_.vertformat * m_.vertnum - 1);
    if (!FitsInt32(r) || r < -1) {
      return r_.Fail("vertex float count out of range (vertformat " + Decimal(m_.vertformat) +
                     ", vertstride " + Decimal(m_.vertstride) + ", vertnum " + Decimal(m_.vertnum) + ")");
    }
    const int64_t n = static_cast<int64_t>(r) + 1;
    if (!r_.CheckCount("vertex float count", n, 4)) return false;
    SizeForRead(m_.vertdata, static_cast<size_t>(n));
    if (!r_.Bytes(m_.vertdata.data(), n * 4)) return false;
  }
  r_.Trace("vertex block end at ", r_.Offset());
  r_.Trace("");

  r_.Trace("index block start at ", r_.Offset());
  if (!r_.I32(m_.indexnum)) return false;
  r_.Trace(" indexnum: ", m_.indexnum);
  if (fast_) {
    if (!r_.Skip("index block", int64_t{m_.indexnum} * 2)) return false;
  } else {
    if (!r_.CheckCount("indexnum", m_.indexnum, 2)) return false;
    SizeForRead(m_.indexdata, static_cast<size_t>(m_.indexnum));
    if (!r_.Bytes(m_.indexdata.data(), int64_t{m_.indexnum} * 2)) return false;
  }
  r_.Trace("index block end at ", r_.Offset());
  r_.Trace("");
  r_.SetReadAhead(true);

  if (!m_.IsSkinnedMesh) {
    if (!r_.I32(m_.u2)) return false;
    r_.Trace(" u2: ", m_.u2);
  }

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

  r_.Trace("done reading ", r_.Offset());
  r_.Trace("file size is ", r_.Size());
  r_.Trace("");
  return true;
}

bool Loader::ReadLod(Lod& lod) {
  if (!r_.Raw(lod.lodvec1) || !r_.Raw(lod.lodvec2)) return false;
  if (m_.head.version <= 6 && !r_.Raw(lod.lodvec3)) return false;

  if (m_.IsSkinnedMesh) {
    if (!r_.I32(lod.rignum)) return false;
    r_.Trace("  rignum: ", lod.rignum);
    if (lod.rignum <= 0) return true;
    if (!r_.CheckCount("rignum", lod.rignum, 4)) return false;
    if (!Claim("rignum", lod.rignum, sizeof(Rig))) return false;
    lod.rigs.assign(static_cast<size_t>(lod.rignum), Rig{});
    for (size_t i = 0; i < lod.rigs.size(); ++i) {
      Rig& rig = lod.rigs[i];
      r_.Trace("  rig block ", static_cast<int64_t>(i), " start at ", r_.Offset());
      if (!r_.I32(rig.bonenum)) return false;
      r_.Trace("   bonenum: ", rig.bonenum);
      if (rig.bonenum > 0) {
        if (!r_.CheckCount("bonenum", rig.bonenum, 68)) return false;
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

  if (!r_.I32(lod.nodenum)) return false;
  r_.Trace("   nodenum: ", lod.nodenum);
  if (m_.IsBundledMesh) return true;
  r_.Trace("   node data");
  if (lod.nodenum <= 0) return true;
  if (!r_.CheckCount("nodenum", lod.nodenum, 64)) return false;
  if (!Claim("nodenum", lod.nodenum, sizeof(Matrix))) return false;
  lod.nodes.assign(static_cast<size_t>(lod.nodenum), Matrix{});
  for (Matrix& node : lod.nodes) {
    if (!r_.Raw(node)) return false;
  }
  return true;
}

bool Loader::ReadLodMats(Lod& lod) {
  lod.polycount = 0;
  if (!r_.I32(lod.matnum)) return false;
  r_.Trace("  matnum: ", lod.matnum);
  if (!r_.CheckCount("matnum", lod.matnum, MinMatBytes())) return false;
  if (!Claim("matnum", lod.matnum, sizeof(Mat))) return false;
  Renew(lod.mats, static_cast<size_t>(lod.matnum));
  for (size_t i = 0; i < lod.mats.size(); ++i) {
    r_.Trace("  mat ", static_cast<int64_t>(i), " start at ", r_.Offset());
    if (!ReadMat(lod.mats[i])) return false;
    r_.Trace("  mat ", static_cast<int64_t>(i), " end at ", r_.Offset());
    const double p = RoundHalfEven(lod.mats[i].inum / 3.0 + lod.polycount);
    if (!FitsInt32(p)) return r_.Fail("polycount out of range");
    lod.polycount = static_cast<int32_t>(p);
  }
  return true;
}

bool Loader::ReadMat(Mat& mat) {
  if (!m_.IsSkinnedMesh) {
    if (!r_.I32(mat.alphamode)) return false;
    r_.Trace("   alphamode: ", mat.alphamode);
  }
  if (!r_.String(mat.fxfile)) return false;
  r_.Trace("   fxfile: ", mat.fxfile);
  if (!r_.String(mat.matname)) return false;
  r_.Trace("   matname: ", mat.matname);

  if (!r_.I32(mat.mapnum)) return false;
  if (!r_.CheckCount("mapnum", mat.mapnum, 4)) return false;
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
  if (!m_.IsSkinnedMesh && m_.head.version == 11) {
    if (!r_.Raw(mat.matvec1) || !r_.Raw(mat.matvec2)) return false;
  }
  return true;
}

void BeginLoad(std::string_view path, MeshState& mesh) {
  mesh.path.assign(path);
  mesh.ext = LowerAscii(GetExtension(path));
  mesh.IsBundledMesh = mesh.ext == "bundledmesh";
  mesh.IsSkinnedMesh = mesh.ext == "skinnedmesh";
  mesh.MeshLoaded = false;
}

LoadResult LoadOpened(ByteSource& source, std::string_view path, bool nativePath,
                      MeshState& mesh, const LoadOptions& options) {
  BeginLoad(path, mesh);
  Reader reader(source, path, nativePath, options.trace);
  Loader loader(reader, mesh, options.fastMode, options.recordBudget);
  LoadResult result;
  if (loader.Run()) {
    mesh.MeshLoaded = true;
    result.ok = true;
  } else {
    reader.Trace(">>> error at ", reader.Offset());
    reader.Trace(">>> filesize ", reader.Size());
    result.description = reader.Description();
  }
  result.headerRead = loader.headerRead;
  return result;
}

}  // namespace

LoadResult LoadMeshFromSource(ByteSource& source, std::string_view path, MeshState& mesh,
                              const LoadOptions& options) {
  return LoadOpened(source, path, false, mesh, options);
}

LoadResult LoadMesh(const FileSystem& fs, std::string_view path, MeshState& mesh,
                    const LoadOptions& options) {
  std::string reason;
  std::unique_ptr<InputFile> file = fs.OpenRead(path, reason);
  if (!file) {
    LoadResult result;
    result.description = "cannot open file (" + reason + "): " + ToNativePath(path);
    return result;
  }
  FileSource source(*file);
  return LoadOpened(source, path, true, mesh, options);
}

void ResetMesh(MeshState& mesh) {
  mesh.MeshLoaded = false;
  mesh.u1 = 0;
  mesh.u2 = 0;
}

}  // namespace vellmark
