// The texture-path target: map texts from the input looked up below the mod
// root of a small tree that has neighbours outside the root.

#include <set>
#include <string_view>

#include "analysis/texture_memory.h"
#include "fuzz_check.h"
#include "fuzz_targets.h"
#include "memory_file_system.h"

namespace vellmark::fuzz {
namespace {

constexpr const char* kRoots[] = {"/mod\\", "/mod/\\", "\\mod\\\\", "/mod/./\\"};

MemoryFileSystem MakeTree(bool ignoresCase, bool givesLengths) {
  MemoryFileSystem fs("/mod", ignoresCase, givesLengths);
  fs.AddFile("/mod/textures/a.dds", std::vector<uint8_t>(100));
  fs.AddFile("/mod/Objects/B.DDS", std::vector<uint8_t>(200));
  fs.AddFile("/mod/textures/sub/c.dds", std::vector<uint8_t>(300));
  fs.AddFile("/mod/textures/.hidden.dds", std::vector<uint8_t>(7));
  fs.AddFile("/mod/.cache/d.dds", std::vector<uint8_t>(4));
  fs.AddFile("/mod/textures/folder.dds/e.dds", std::vector<uint8_t>(5));
  fs.AddOther("/mod/textures/fifo.dds");
  fs.AddFile("/mod/star*.dds", std::vector<uint8_t>(11));
  fs.AddFile("/mod/x", std::vector<uint8_t>(13));
  fs.AddFile("/mod/C:/windows/w.dds", std::vector<uint8_t>(17));
  // Neighbours a lookup must never reach.
  fs.AddFile("/outside.dds", std::vector<uint8_t>(999));
  fs.AddFile("/etc/passwd", std::vector<uint8_t>(998));
  fs.AddFile("/mod2/textures/a.dds", std::vector<uint8_t>(997));
  return fs;
}

// Sizes of the plain, visible files below the root: the only lengths a
// lookup may give.
const std::set<int64_t> kReachable = {100, 200, 300, 4, 5, 11, 13, 17};

std::vector<std::string> SplitTexts(std::span<const uint8_t> bytes) {
  std::vector<std::string> texts;
  std::string current;
  for (uint8_t b : bytes) {
    if (b == '\n') {
      texts.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(static_cast<char>(b));
    }
  }
  texts.push_back(std::move(current));
  return texts;
}

}  // namespace

void FuzzTexturePath(std::span<const uint8_t> data) {
  if (data.empty()) return;
  const bool ignoresCase = (data[0] & 1) != 0;
  const std::string root = kRoots[(data[0] >> 1) & 3];
  const size_t cacheLimit = (data[0] & 8) != 0 ? 4 : TextureLookup::kCacheLimit;
  const std::vector<std::string> texts = SplitTexts(data.subspan(1));

  // The same tree with and without lengths in its listings.
  static const MemoryFileSystem trees[2][2] = {{MakeTree(false, true), MakeTree(false, false)},
                                               {MakeTree(true, true), MakeTree(true, false)}};
  const MemoryFileSystem& fs = trees[ignoresCase ? 1 : 0][0];
  const MemoryFileSystem& noLengths = trees[ignoresCase ? 1 : 0][1];
  fs.ClearRecords();
  noLengths.ClearRecords();
  TextureLookup lookup(fs, root, cacheLimit);
  std::vector<std::optional<int64_t>> found;
  for (const std::string& text : texts) {
    found.push_back(lookup.Find(text));
    if (found.back()) FUZZ_CHECK(kReachable.contains(*found.back()));
  }
  // Cached answers equal fresh ones, in any order, and lengths from the
  // listings equal those asked of each file.
  TextureLookup fresh(fs, root, cacheLimit);
  TextureLookup asking(noLengths, root, cacheLimit);
  for (size_t i = texts.size(); i-- > 0;) {
    FUZZ_CHECK(lookup.Find(texts[i]) == found[i]);
    FUZZ_CHECK(fresh.Find(texts[i]) == found[i]);
    FUZZ_CHECK(asking.Find(texts[i]) == found[i]);
  }
  FUZZ_CHECK(noLengths.Escapes().empty());
  if (!fs.Escapes().empty()) {
    std::fprintf(stderr, "looked outside the mod root: %s\n", fs.Escapes().front().c_str());
  }
  FUZZ_CHECK(fs.Escapes().empty());

  // The estimate adds each distinct text's file once.
  MeshState mesh;
  mesh.geoms.resize(1);
  mesh.geoms[0].lods.resize(1);
  mesh.geoms[0].lods[0].mats.resize(1);
  mesh.geoms[0].lods[0].mats[0].maps = texts;
  mesh.MeshLoaded = true;
  std::set<std::string> distinct;
  int64_t expected = 0;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (distinct.insert(texts[i]).second && found[i]) expected += *found[i];
  }
  FUZZ_CHECK(GetTexMem(mesh, lookup) == expected);
}

}  // namespace vellmark::fuzz
