/*
 * Builds the meshes, textures and links of a test mod in memory and, in separate calls, writes
 * them to disk. File content follows from an index alone, so equal counts give equal mods. Good
 * models are serialized with WriteMesh; most hostile files start as such bytes, have their fields
 * located by a trial load, and are then cut or patched in place. Each entry carries the load
 * outcome a test can expect. WriteModFile and MakeLinks are the two functions that touch the disk,
 * and they take the entries the others return.
 */
#include "hostile_mod.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

#include "mesh/mesh_loader.h"
#include "support/mesh_writer.h"

namespace vellmark::testing {

namespace {

constexpr int kFolders = 20;
constexpr int32_t kVersions[] = {4, 6, 7, 9, 10, 11, 12};

MeshKind KindOf(int i) { return static_cast<MeshKind>(i % 3); }

// The format ends in the dot before the extension, so index 5003 with role "hostile" gives
// "d03/5003-hostile." plus the extension. The remainder by kFolders spreads the files over d00 to
// d19.
std::string Name(int i, const char* role, MeshKind kind) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "d%02d/%04d-%s.", i % kFolders, i, role);
  return buf + std::string(ExtensionOf(kind));
}

MeshState GoodModel(int i) {
  const MeshKind kind = KindOf(i);
  // Dividing by 3 first keeps the version still while the kind steps through its three values, so
  // indices 0 to 20 give each pairing of kind and version exactly once.
  const int32_t version = kVersions[(i / 3) % 7];
  std::vector<GeomDesc> geoms;
  for (int g = 0; g < 1 + i % 2; ++g) {
    GeomDesc geom;
    const int lods = 1 + (i / 2) % 3;
    for (int l = 0; l < lods; ++l) geom.push_back(LodOf(900 / (l + 1) + i % 7, 1 + (i + l) % 3));
    geoms.push_back(geom);
  }
  MeshState m = MakeMesh(version, geoms, 3 + i % 5, 36);
  for (Geom& g : m.geoms) {
    for (Lod& lod : g.lods) {
      for (size_t k = 0; k < lod.mats.size(); ++k) {
        Mat& mat = lod.mats[k];
        mat.matu2 = static_cast<int16_t>(i % 4);
        mat.matu3 = static_cast<int16_t>(k);
        mat.maps = {"textures\\t" + std::to_string((i + k) % 10) + ".dds"};
        // Names one of the files from Textures() in another case and with the other slash, so it
        // matches only if lookups ignore both. For i = 13 the second material has t4.dds in the
        // first spelling and T3.DDS in this one.
        if (k == 1) mat.maps.push_back("Textures/T" + std::to_string(i % 10) + ".DDS");
      }
      if (kind == MeshKind::Skinned) {
        lod.rigs.assign(1 + i % 2, Rig{});
        // Only the first rig gets bones. When i is odd the second rig stays empty, which covers a
        // rig with a bone count of zero.
        lod.rigs[0].bones.assign(1 + i % 3, Bone{i, Matrix{}});
      } else if (kind == MeshKind::Static) {
        lod.nodes.assign(static_cast<size_t>(i % 4), Matrix{});
        if (lod.nodes.empty()) lod.nodenum = -(i % 3);  // no node data follows
      } else {
        lod.nodenum = i % 5;  // a bundled mesh has no node data whatever the count
      }
    }
  }
  for (size_t f = 0; f < m.vertdata.size(); ++f) m.vertdata[f] = static_cast<float>(f) * 0.5f;
  // One model in 13 holds a single NaN while its structure stays valid. It is the same bit pattern
  // the hostile files use.
  if (i % 13 == 0) m.vertdata[1] = std::bit_cast<float>(0xFFC00000u);
  return m;
}

// Offsets of the fields a hostile change patches, read from the loader's
// own trace of the good file.
struct Layout {
  std::map<std::string, int64_t> at;
};

// Loads the unpatched bytes once and turns the trace into offsets from the start of the file. The
// keys must match the trace text exactly, leading spaces included; if the wording changes, at()
// throws here instead of letting a patch land on the wrong bytes.
Layout LayoutOf(const std::vector<uint8_t>& bytes, MeshKind kind, int32_t version, const MeshState& m) {
  const std::string path = "x." + std::string(ExtensionOf(kind));
  Layout layout;
  std::map<std::string, int64_t> firsts;
  const LogLine sink = [&](std::string_view line) {
    // Searching from the right splits at the last " at ", the one before the number. Lines without
    // it are ignored.
    const size_t at = line.rfind(" at ");
    if (at == std::string_view::npos) return;
    const std::string key(line.substr(0, at));
    const int64_t value = std::stoll(std::string(line.substr(at + 4)));
    // emplace keeps the first value for a key, so names that recur across geoms and LODs resolve
    // to their first occurrence.
    firsts.emplace(key, value);
  };
  MeshState loaded;
  MemorySource source(bytes);
  if (!LoadMeshFromSource(source, path, loaded, LoadOptions{false, &sink}).ok) {
    throw std::logic_error("a good mesh does not load");
  }
  auto& a = layout.at;
  // The header is five 32-bit values, 20 bytes, and one more byte follows it, so geomnum sits at
  // 21. The first geom's lodnum comes straight after, which relies on GoodModel making at least
  // one geom.
  a["geomnum"] = 21;
  a["lodnum"] = 25;
  a["vertattribnum"] = firsts.at("attrib block");
  a["vertformat"] = firsts.at("vertex block start");
  a["vertstride"] = a["vertformat"] + 4;
  a["vertnum"] = a["vertformat"] + 8;
  a["indexnum"] = firsts.at("index block start");
  a["nodes chunk"] = firsts.at("nodes chunk start");
  // The count lies 24 bytes into the chunk, or 36 in versions 4 and 6, which store 12 bytes more
  // ahead of it.
  a["nodenum"] = a["nodes chunk"] + 24 + (version <= 6 ? 12 : 0);
  // The key is absent for the other kinds, so a caller must test for it before using at().
  if (kind == MeshKind::Skinned) a["bonenum"] = firsts.at("  rig block 0 start");
  a["matnum"] = firsts.at(" mesh 0 start");
  const int64_t mat = firsts.at("  mat 0 start");
  const Mat& first = m.geoms[0].lods[0].mats[0];
  // Materials of the other two kinds have a 4-byte field before this length. Strings are a 4-byte
  // length and then the characters without a terminator, so a 12-character fxfile with its length
  // at 100 puts the matname length at 116.
  a["fxfile length"] = mat + (kind == MeshKind::Skinned ? 0 : 4);
  a["matname length"] = a["fxfile length"] + 4 + static_cast<int64_t>(first.fxfile.size());
  a["mapnum"] = a["matname length"] + 4 + static_cast<int64_t>(first.matname.size());
  a["map length"] = a["mapnum"] + 4;
  return layout;
}

// Writes the value lowest byte first, so 0xFFC00000 becomes 00 00 C0 FF. There is no bounds check:
// all four bytes from the offset must already exist.
void Patch(std::vector<uint8_t>& bytes, int64_t at, uint32_t value) {
  for (int k = 0; k < 4; ++k) bytes[static_cast<size_t>(at + k)] = static_cast<uint8_t>(value >> (8 * k));
}

// Which count fields fail the load for a value, in both modes or in full
// mode only; the rest may misread what follows and end either way.
Expect CountExpect(const std::string& field, int32_t value, MeshKind kind) {
  const bool alwaysChecked = field == "geomnum" || field == "lodnum" || field == "vertattribnum" ||
                             field == "matnum" || field == "mapnum" || field.ends_with("length");
  if (value == -1) {
    if (alwaysChecked) return Expect::Fails;
    if (field == "vertformat" || field == "vertstride" || field == "vertnum" || field == "indexnum") {
      return Expect::FailsInFull;
    }
    return Expect::Either;
  }
  if (value == 2147483647) {
    // A huge count or stride asks for more data than the file has. nodenum is left out for bundled
    // meshes because they store no node data for it to size.
    if (alwaysChecked || field == "vertstride" || field == "vertnum" || field == "indexnum" ||
        field == "bonenum" || (field == "nodenum" && kind != MeshKind::Bundled)) {
      return Expect::Fails;
    }
    return Expect::Either;
  }
  return Expect::Either;
}

}  // namespace

std::vector<ModFile> GoodMeshes(int count) {
  std::vector<ModFile> files;
  for (int i = 0; i < count; ++i) {
    files.push_back({Name(i, "good", KindOf(i)), WriteMesh(GoodModel(i), KindOf(i)), Expect::Either, ""});
  }
  return files;
}

// Supplies t0 to t9, the names GoodModel refers to. Sizes run from 1000 to 1900 bytes so that no
// two are equal, and the content is filler without a DDS header.
std::vector<ModFile> Textures() {
  std::vector<ModFile> files;
  for (int t = 0; t < 10; ++t) {
    files.push_back({"textures/t" + std::to_string(t) + ".dds", std::vector<uint8_t>(1000 + 100 * t, 7),
                     Expect::Either, ""});
  }
  return files;
}

std::vector<ModFile> HostileMeshes(int count) {
  const std::vector<std::string> fields = {"geomnum",  "lodnum",   "vertattribnum",  "vertformat",
                                           "vertstride", "vertnum", "indexnum",       "nodenum",
                                           "bonenum",  "matnum",   "fxfile length",  "matname length",
                                           "mapnum",   "map length"};
  const int32_t values[] = {-1, 0, 2147483647};
  std::vector<ModFile> files;
  for (int k = 0; k < count; ++k) {
    // A base of the same shape as the good files, from indices of its own.
    const int i = 5000 + k;
    const MeshKind kind = KindOf(i);
    const MeshState model = GoodModel(i);
    std::vector<uint8_t> bytes = WriteMesh(model, kind);
    ModFile f{Name(i, "hostile", kind), {}, Expect::Either, ""};
    // The remainder picks the kind of damage and k / 4 counts the files within that kind, so the
    // variants below step by k / 4. Stepping by k would skip some of them.
    const int cls = k % 4;
    if (cls == 0) {
      // Cut inside each part of the file in turn, up to one byte short.
      const Layout layout = LayoutOf(bytes, kind, model.head.version, model);
      const auto& a = layout.at;
      // The added numbers land inside an item, not on its border: vertnum + 4 + 5 keeps one whole
      // float and a byte of the next, and indexnum + 4 + 3 keeps one and a half 16-bit indices.
      // The 19 cuts repeat from k = 76.
      const int64_t cuts[] = {0, 10, 20, 21, 23, 27, a.at("vertattribnum") + 2, a.at("vertattribnum") + 6,
                              a.at("vertformat") + 6, a.at("vertnum") + 4 + 5, a.at("indexnum") + 2,
                              a.at("indexnum") + 4 + 3, a.at("nodes chunk") + 5, a.at("nodenum") + 1,
                              a.at("matnum") + 2, a.at("fxfile length") + 4 + 3, a.at("mapnum") + 1,
                              a.at("map length") + 4 + 1, static_cast<int64_t>(bytes.size()) - 1};
      const int64_t cut = cuts[static_cast<size_t>(k / 4) % std::size(cuts)];
      bytes.resize(static_cast<size_t>(cut));
      f.expect = Expect::Fails;
      f.what = "truncated at " + std::to_string(cut);
    } else if (cls == 1) {
      const Layout layout = LayoutOf(bytes, kind, model.head.version, model);
      const std::string& field = fields[static_cast<size_t>(k / 4) % fields.size()];
      // The field changes fastest and the value moves on after all 14 fields. For k = 61, k / 4 is
      // 15, which gives lodnum with value 0. All 42 pairs need a count of at least 166.
      const int32_t value = values[static_cast<size_t>(k / 4 / static_cast<int>(fields.size())) % 3];
      if (!layout.at.contains(field)) {
        // bonenum exists only in a skinned mesh: patch the rig count instead.
        Patch(bytes, layout.at.at("nodenum"), static_cast<uint32_t>(value));
        f.expect = Expect::Either;
        f.what = "nodenum " + std::to_string(value);
      } else {
        Patch(bytes, layout.at.at(field), static_cast<uint32_t>(value));
        f.expect = CountExpect(field, value, kind);
        f.what = field + " " + std::to_string(value);
      }
    } else if (cls == 2) {
      const Layout layout = LayoutOf(bytes, kind, model.head.version, model);
      if ((k / 4) % 2 == 0) {
        Patch(bytes, layout.at.at("vertformat"), 0);
        f.expect = Expect::FailsInFull;
        f.what = "vertformat 0";
      } else {
        const int64_t at = layout.at.at((k / 8) % 2 ? "fxfile length" : "map length");
        // The bytes left after the length field, plus one. In a file of 1000 bytes with the length
        // at 900, 96 bytes remain and 97 is written, the smallest length that must fail.
        Patch(bytes, at, static_cast<uint32_t>(static_cast<int64_t>(bytes.size()) - at - 4 + 1));
        f.expect = Expect::Fails;
        f.what = "string length one past the end";
      }
    } else {
      const Layout layout = LayoutOf(bytes, kind, model.head.version, model);
      if ((k / 4) % 2 == 0) {
        // Every vertex float the NaN the checks look for.
        const int64_t from = layout.at.at("vertnum") + 4;
        // Widened to 64 bits before multiplying. The stride is in bytes, hence the division by 4;
        // counts and strides stay intact, so the file keeps its structure and only vertex values
        // change.
        const int64_t floats = int64_t{model.vertnum} * model.vertstride / 4;
        for (int64_t n = 0; n < floats; ++n) Patch(bytes, from + 4 * n, 0xFFC00000u);
        f.expect = Expect::NaNsInFull;
        f.what = "NaN vertex block";
      } else {
        // NaN bit patterns over everything after the header.
        for (size_t at = 21; at + 4 <= bytes.size(); at += 4) Patch(bytes, static_cast<int64_t>(at), 0xFFC00000u);
        f.expect = Expect::Fails;
        f.what = "NaN bytes after the header";
      }
    }
    f.bytes = std::move(bytes);
    files.push_back(std::move(f));
  }
  return files;
}

std::vector<ModFile> SparseMeshes() {
  // The size each file is grown to on disk; the vectors themselves hold only a few dozen bytes.
  constexpr int64_t kHole = int64_t{512} << 20;
  // The header, the byte after it and geomnum.
  const auto head = [](int32_t geomnum) {
    ByteWriter w;
    w.I32(0).I32(11).I32(0).I32(0).I32(0).U8(0).I32(geomnum);
    return w;
  };
  std::vector<ModFile> files;
  ByteWriter floats = head(0);
  // One 4-byte float per vertex. Taking 64 off the count makes the block 256 bytes smaller than
  // the file, which leaves room for the 41 bytes ahead of it, so the data really fits.
  floats.I32(0).I32(4).I32(4).I32((1 << 27) - 64);  // vertattribnum, then 512 MiB of floats
  files.push_back({"sparse/floats.staticmesh", floats.bytes, Expect::Either, "512 MiB of vertex floats", kHole});
  ByteWriter indices = head(0);
  // At two bytes an index the block is 128 bytes short of the file size, enough for the 45 bytes
  // before it.
  indices.I32(0).I32(4).I32(0).I32(0).I32((1 << 28) - 64);  // no vertices, 512 MiB of indices
  files.push_back({"sparse/indices.staticmesh", indices.bytes, Expect::Either, "512 MiB of indices", kHole});
  // 2^26 geoms of one LOD each: 256 MiB in the file, gigabytes as records.
  files.push_back({"sparse/geoms.staticmesh", head(1 << 26).bytes, Expect::Fails, "2^26 geoms", kHole});
  return files;
}

// Creates missing parent folders, replaces an existing file and throws if the write fails. Names
// are taken as UTF-8.
void WriteModFile(const std::string& root, const ModFile& f) {
  namespace fs = std::filesystem;
  const fs::path path = fs::u8path(root) / fs::u8path(f.relative);
  fs::create_directories(path.parent_path());
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(f.bytes.data()), static_cast<std::streamsize>(f.bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
  }
  // Runs after the inner scope has closed the stream. Growing the file adds zero bytes, which take
  // no disk space where the file system supports sparse files. A size no larger than the content
  // changes nothing.
  if (f.size > static_cast<int64_t>(f.bytes.size())) fs::resize_file(path, static_cast<uintmax_t>(f.size));
}

// Returns the links and files together with the results expected of a walk: rows for the meshes it
// lists and skipped for the folders it must not enter again. Both links in a chain folder lead to
// the next one, so f15 can be reached from f00 by 2^15 = 32768 paths, and a walk that does not
// remember folders would visit them all.
LinkTree HostileLinks() {
  constexpr int kChain = 16;
  LinkTree tree;
  const auto mesh = [](const std::vector<std::string>& maps) {
    MeshState m = MakeMesh(11, {{LodOf(100)}});
    m.geoms[0].lods[0].mats[0].maps = maps;
    return WriteMesh(m, MeshKind::Static);
  };
  const auto folder = [](int i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "links/chain/f%02d", i);
    return std::string(buf);
  };
  tree.links = {{"links/gone.staticmesh", "nowhere.staticmesh"},
                {"links/out.staticmesh", "/etc/passwd"},
                {"links/slash", "/"},
                {"links/tex", "/etc"},
                {"links/up", ".."}};
  tree.files.push_back({"links/texlink.staticmesh", mesh({"links/tex/passwd"}), Expect::Either, "texture via /etc"});
  tree.rows = {{"links/gone.staticmesh", true}, {"links/out.staticmesh", true}, {"links/texlink.staticmesh", false}};
  // Files before folders: the chain is walked first through its links,
  // from f00 down; each folder's second link, and the folders f01 and on
  // themselves, lead to folders walked already.
  std::string walked = folder(0);
  for (int i = 0; i < kChain; ++i) {
    const std::string name = "m" + std::to_string(i) + ".staticmesh";
    tree.files.push_back({folder(i) + "/" + name, mesh({}), Expect::Either, "a folder of the link chain"});
    if (i + 1 < kChain) {
      // A relative target resolves from the folder that holds the link, so "../f01" inside f00
      // leads to its sibling wherever the root is.
      const std::string next = "../" + folder(i + 1).substr(folder(i + 1).rfind('/') + 1);
      tree.links.push_back({folder(i) + "/l1", next});
      tree.links.push_back({folder(i) + "/l2", next});
    }
    // Each mesh is expected once, under the path of first links: m2 appears as
    // links/chain/f00/l1/l1/m2.staticmesh, not under f02.
    tree.rows.push_back({walked + "/" + name, false});
    walked += "/l1";
  }
  // Deepest first, the order in which a depth-first walk returns to the second links. The last
  // folder has no links, so this starts at f14.
  for (int i = kChain - 2; i >= 0; --i) {
    std::string at = folder(0);
    for (int k = 0; k < i; ++k) at += "/l1";
    tree.skipped.push_back(at + "/l2");
  }
  for (int i = 1; i < kChain; ++i) tree.skipped.push_back(folder(i));
  for (const char* link : {"links/slash", "links/tex", "links/up"}) tree.skipped.push_back(link);
  return tree;
}

// Stops at the first link that cannot be made, for instance because the path exists or the
// platform refuses, and leaves earlier links in place. Targets are not checked, which allows the
// dangling one.
bool MakeLinks(const std::string& root, const std::vector<ModLink>& links) {
  namespace fs = std::filesystem;
  for (const ModLink& link : links) {
    const fs::path at = fs::u8path(root) / fs::u8path(link.relative);
    std::error_code ec;
    fs::create_directories(at.parent_path(), ec);
    fs::create_symlink(fs::u8path(link.target), at, ec);
    if (ec) return false;
  }
  return true;
}

}  // namespace vellmark::testing
