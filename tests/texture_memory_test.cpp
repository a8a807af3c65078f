#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "analysis/texture_memory.h"
#include "support/fault_file_system.h"
#include "support/mesh_writer.h"
#include "support/temp_tree.h"
#include "support/texture_tally.h"
#include "util/number.h"
#include "util/path.h"

namespace vellmark {
namespace {

using testing::LodOf;
using testing::MakeMesh;
using testing::TempTree;

// A loaded mesh whose materials name the given maps, one material each.
MeshState MeshNaming(const std::vector<std::vector<std::string>>& mats) {
  MeshState m = MakeMesh(11, {{LodOf(10, static_cast<int>(mats.size()))}});
  for (size_t i = 0; i < mats.size(); ++i) m.geoms[0].lods[0].mats[i].maps = mats[i];
  m.MeshLoaded = true;
  return m;
}

class TextureMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.File("textures/a.dds", 1000);
    tree.File("textures/b.dds", 200);
    tree.File("Models/Mixed/C.dds", 30);
    tree.File("textures/.hidden.dds", 7);
    tree.File(".cache/d.dds", 4);
    tree.File("textures/star*.dds", 5);
    tree.Folder("textures/folder.dds");
    tree.File("textures/dup.DDS", 11);
    tree.File("textures/dup.dds", 13);
    tree.File("textures/dup.Dds", 17);
  }
  int64_t Estimate(const std::vector<std::vector<std::string>>& mats, std::string root = "") {
    if (root.empty()) root = tree.Root() + "\\";
    TextureLookup lookup(NativeFileSystem(), root);
    return GetTexMem(MeshNaming(mats), lookup);
  }
  TempTree tree;
};

TEST_F(TextureMemory, CountsEachDistinctPathOnce) {
  EXPECT_EQ(Estimate({{"textures\\a.dds", "textures\\b.dds"}, {"textures\\a.dds"}}), 1200);
  // Across geoms and LODs too.
  MeshState m = MakeMesh(11, {{LodOf(10), LodOf(5)}, {LodOf(3)}});
  m.geoms[0].lods[0].mats[0].maps = {"textures\\a.dds"};
  m.geoms[0].lods[1].mats[0].maps = {"textures\\a.dds"};
  m.geoms[1].lods[0].mats[0].maps = {"textures\\b.dds", "textures\\a.dds"};
  m.MeshLoaded = true;
  TextureLookup lookup(NativeFileSystem(), tree.Root() + "\\");
  EXPECT_EQ(GetTexMem(m, lookup), 1200);
}

TEST_F(TextureMemory, PathsThatDifferInFormAreListedApart) {
  // Same file named three ways: each text is its own entry and adds its size.
  EXPECT_EQ(Estimate({{"textures\\a.dds", "textures/a.dds", "TEXTURES\\A.DDS"}}), 3000);
}

struct LookupCase {
  const char* text;
  int64_t size;  // -1: not found
};

TEST_F(TextureMemory, ResolvesMapTexts) {
  const LookupCase cases[] = {
      {"textures\\a.dds", 1000},
      {"textures/b.dds", 200},
      {"Textures\\A.DDS", 1000},                 // case fallback, component by component
      {"models\\mixed\\c.dds", 30},
      {"MODELS/Mixed/c.DDS", 30},
      {"textures\\dup.dds", 13},                 // exact match preferred
      {"textures\\DUP.dds", 11},                 // first case variant in byte order
      {"\\textures\\\\a.dds", 1000},             // empty components drop out
      {".\\textures\\.\\a.dds", 1000},
      {".cache\\d.dds", 4},                      // a hidden folder on the way is fine
      {"textures\\.hidden.dds", -1},             // a hidden file is not
      {"textures\\star*.dds", 5},                // "*" is a plain character
      {"textures\\*.dds", -1},
      {"textures\\?.dds", -1},
      {"textures\\folder.dds", -1},              // a folder is no texture
      {"textures\\", -1},                        // names a folder
      {"textures", -1},
      {"", -1},
      {"textures\\missing.dds", -1},
      {"..\\textures\\a.dds", -1},               // never outside the mod root
      {"textures\\..\\textures\\a.dds", -1},
      {"C:\\textures\\a.dds", -1},
  };
  TextureLookup lookup(NativeFileSystem(), tree.Root() + "\\");
  for (const LookupCase& c : cases) {
    const std::optional<int64_t> got = lookup.Find(c.text);
    EXPECT_EQ(got.value_or(-1), c.size) << c.text;
  }
  EXPECT_FALSE(lookup.Find(std::string("textures\\a.dds\0x", 16)).has_value());
  EXPECT_FALSE(lookup.Find(std::string(5000, 'a')).has_value());
}

TEST_F(TextureMemory, ModRootWithATrailingSeparatorStillFinds) {
  EXPECT_EQ(Estimate({{"textures\\a.dds"}}, tree.Root() + "\\\\"), 1000);
  EXPECT_EQ(Estimate({{"textures\\a.dds"}}, tree.Root() + "/\\"), 1000);
}

TEST_F(TextureMemory, NothingNamedOrNothingFoundGivesZero) {
  EXPECT_EQ(Estimate({{}}), 0);
  EXPECT_EQ(Estimate({{"missing.dds", "textures\\nope.dds"}}), 0);
  EXPECT_EQ(Estimate({}), 0);
}

TEST_F(TextureMemory, TalliesTheTexturesNamedFoundAndMissing) {
  struct Case {
    std::vector<std::vector<std::string>> mats;
    int64_t texMem;
    TextureTally tally;
  } cases[] = {
      {{}, 0, {0, 0, {}}},
      {{{"textures\\a.dds"}}, 1000, {1, 1, {}, {{"textures\\a.dds", 1000}}}},
      // Distinct as the sum sees them: a path named twice counts once, the
      // same file named in another case is a path of its own.
      {{{"textures\\a.dds", "textures\\b.dds"}, {"textures\\a.dds", "TEXTURES\\A.DDS"}}, 2200,
       {3, 3, {}, {{"textures\\a.dds", 1000}, {"textures\\b.dds", 200}, {"TEXTURES\\A.DDS", 1000}}}},
      // Missing ones in order of first naming, each once.
      {{{"textures\\zz.dds", "textures\\a.dds"}, {"aa.dds", "textures\\zz.dds", "textures\\folder.dds"}},
       1000,
       {4, 1, {"textures\\zz.dds", "aa.dds", "textures\\folder.dds"}, {{"textures\\a.dds", 1000}}}},
  };
  for (const Case& c : cases) {
    TextureLookup lookup(NativeFileSystem(), tree.Root() + "\\");
    TextureTally tally{9, 9, {"stale"}};
    EXPECT_EQ(GetTexMem(MeshNaming(c.mats), lookup, &tally), c.texMem);
    EXPECT_EQ(testing::PathsOf(tally), c.tally) << c.mats.size();
    // Each path found comes with its key, made by the lookup.
    for (const FoundTexture& f : tally.foundFiles) {
      ASSERT_NE(f.key, nullptr) << f.path.str();
      EXPECT_EQ(*f.key, GamePathKey(f.path.str()));
    }
    // Without the list of files found (a run that counts no distinct
    // textures), the rest of the tally is the same.
    TextureTally counted;
    EXPECT_EQ(GetTexMem(MeshNaming(c.mats), lookup, &counted, nullptr, false), c.texMem);
    TextureTally expected = c.tally;
    expected.foundFiles.clear();
    EXPECT_EQ(testing::PathsOf(counted), expected) << c.mats.size();
    // Without the materials naming each (no Show Details to read them), the
    // tally is the same but for them.
    TextureTally placed, unplaced;
    EXPECT_EQ(GetTexMem(MeshNaming(c.mats), lookup, &placed), c.texMem);
    EXPECT_EQ(GetTexMem(MeshNaming(c.mats), lookup, &unplaced, nullptr, true, false), c.texMem);
    EXPECT_EQ(placed.places.empty(), c.mats.empty() || c.tally.named == 0) << c.mats.size();
    EXPECT_TRUE(unplaced.places.empty());
    placed.places.clear();
    EXPECT_EQ(unplaced, placed) << c.mats.size();
  }
  // A mod root one level off: everything named, nothing found.
  TextureLookup wrongRoot(NativeFileSystem(), tree.Path("textures") + "\\");
  TextureTally tally;
  EXPECT_EQ(GetTexMem(MeshNaming({{"textures\\a.dds", "textures\\b.dds"}}), wrongRoot, &tally), 0);
  EXPECT_EQ(testing::PathsOf(tally), (TextureTally{2, 0, {"textures\\a.dds", "textures\\b.dds"}}));
}

// The tally lists the first paths of each kind, by count and by the bytes
// of their texts, and counts the rest; its counts and the sum stay whole.
TEST_F(TextureMemory, TheTallyListsTheFirstPathsAndCountsTheRest) {
  const struct {
    size_t missing;
    size_t nameLength;
    size_t listed;
  } cases[] = {
      {TextureTally::kMaxListed, 20, TextureTally::kMaxListed},
      {TextureTally::kMaxListed + 1, 20, TextureTally::kMaxListed},
      {50000, 20, TextureTally::kMaxListed},
      {40, 1000, TextureTally::kMaxListedBytes / 1000},
  };
  for (const auto& c : cases) {
    std::vector<std::string> maps = {"textures\\a.dds"};
    for (size_t i = 0; i < c.missing; ++i) {
      std::string name = "gone\\" + std::to_string(i) + ".dds";
      maps.push_back(name + std::string(c.nameLength - name.size(), 'x'));
    }
    maps.push_back("textures\\b.dds");
    TextureLookup lookup(NativeFileSystem(), tree.Root() + "\\");
    TextureTally tally;
    EXPECT_EQ(GetTexMem(MeshNaming({maps}), lookup, &tally), 1200);
    EXPECT_EQ(tally.named, static_cast<int32_t>(c.missing + 2));
    EXPECT_EQ(tally.found, 2);
    ASSERT_EQ(tally.missing.size(), c.listed) << c.missing;
    EXPECT_EQ(tally.missing.back(), maps[c.listed]);
    EXPECT_EQ(tally.missingNotListed, static_cast<int32_t>(c.missing - c.listed));
    EXPECT_EQ(tally.foundFiles.size(), 2u);
    EXPECT_EQ(tally.foundNotListed, 0);
  }
}

// Past a few dozen texts the distinct ones are found another way: each
// still once, where it is first named, in the order of first naming.
TEST_F(TextureMemory, ManyTextsAreEachListedOnceWhereFirstNamed) {
  std::vector<std::string> first, second;
  for (int i = 0; i < 60; ++i) first.push_back("t" + std::to_string(i) + ".dds");
  for (int i = 30; i < 90; ++i) second.push_back("t" + std::to_string(i) + ".dds");
  second.push_back("textures\\a.dds");
  second.push_back("t0.dds");
  TextureLookup lookup(NativeFileSystem(), tree.Root() + "\\");
  std::vector<NamedTexture> named;  // its texts point into the mesh
  const MeshState mesh = MeshNaming({first, second});
  EXPECT_EQ(GetTexMem(mesh, lookup, nullptr, &named), 1000);
  ASSERT_EQ(named.size(), 91u);
  for (int i = 0; i < 90; ++i) {
    EXPECT_EQ(named[static_cast<size_t>(i)].map, "t" + std::to_string(i) + ".dds");
    EXPECT_EQ(named[static_cast<size_t>(i)].mat, i < 60 ? 0 : 1) << i;
  }
  EXPECT_EQ(named[90].map, "textures\\a.dds");
}

TEST_F(TextureMemory, NoMeshLoadedGivesMinusOne) {
  MeshState m = MeshNaming({{"textures\\a.dds"}});
  m.MeshLoaded = false;
  TextureLookup lookup(NativeFileSystem(), tree.Root() + "\\");
  EXPECT_EQ(GetTexMem(m, lookup), -1);
}

TEST_F(TextureMemory, SumsPastThe32BitRange) {
  // A sparse file of 3 GiB takes no disk space.
  const std::string big = tree.Path("textures/big.dds");
  tree.File("textures/big.dds", 0);
  std::filesystem::resize_file(big, 3ull << 30);
  EXPECT_EQ(Estimate({{"textures\\big.dds", "textures\\a.dds"}}), (3ll << 30) + 1000);
}

// One folder of three textures of 2^62 bytes each, as no disk holds them.
class HugeTextures final : public FileSystem {
 public:
  std::optional<std::vector<DirEntry>> ListFolder(std::string_view folder) const override {
    std::vector<DirEntry> entries;
    if (folder == "mod\\") entries.push_back({"textures", EntryKind::Folder, false, false, false, -1});
    if (folder == "mod\\textures\\") {
      for (const char* name : {"a.dds", "b.dds", "c.dds"}) entries.push_back({name, EntryKind::File, false, false, false, kHuge});
    }
    return entries;
  }
  std::optional<FileInfo> Stat(std::string_view) const override { return std::nullopt; }
  std::unique_ptr<InputFile> OpenRead(std::string_view, std::string& error) const override {
    error = "not here";
    return nullptr;
  }
  bool IgnoresCase() const override { return false; }
  static constexpr int64_t kHuge = int64_t{1} << 62;
};

TEST(TextureMemorySum, APastThe64BitRangeStaysAtItsLargestValue) {
  HugeTextures fs;
  const struct {
    std::vector<std::string> maps;
    int64_t texMem;
  } cases[] = {
      {{"textures/a.dds"}, HugeTextures::kHuge},
      {{"textures/a.dds", "textures/b.dds"}, kSaturated},  // 2^63: one past the largest value
      {{"textures/a.dds", "textures/b.dds", "textures/c.dds"}, kSaturated},
      {{"textures/a.dds", "textures/b.dds", "textures/c.dds", "textures/gone.dds", "TEXTURES/A.dds"}, kSaturated},
  };
  for (const auto& c : cases) {
    TextureLookup lookup(fs, "mod\\");
    EXPECT_EQ(GetTexMem(MeshNaming({c.maps}), lookup), c.texMem) << c.maps.size();
  }
  EXPECT_EQ(AddSaturating(kSaturated - 1, 5), kSaturated);
  EXPECT_EQ(AddSaturating(std::numeric_limits<int64_t>::min() + 1, -5), std::numeric_limits<int64_t>::min());
}

// A mod root the file system cannot resolve: a link in it, and (where the
// file system ignores case) every path, may lead anywhere.
class UnresolvedRoot final : public FileSystem {
 public:
  explicit UnresolvedRoot(bool ignoresCase) : ignoresCase_(ignoresCase) {}
  std::optional<std::vector<DirEntry>> ListFolder(std::string_view folder) const override {
    if (folder != "mod\\") return std::nullopt;
    return std::vector<DirEntry>{{"link.dds", EntryKind::File, false, true, false, 10},
                                 {"plain.dds", EntryKind::File, false, false, false, 20}};
  }
  std::optional<FileInfo> Stat(std::string_view) const override { return FileInfo{EntryKind::File, false, 30, {}}; }
  std::unique_ptr<InputFile> OpenRead(std::string_view, std::string& error) const override {
    error = "not here";
    return nullptr;
  }
  bool IgnoresCase() const override { return ignoresCase_; }

 private:
  bool ignoresCase_;
};

TEST(TextureLinks, ARootThatCannotBeResolvedLetsNoLinkThrough) {
  const struct {
    bool ignoresCase;
    const char* map;
    int64_t found;  // -1: not found
  } cases[] = {
      {false, "plain.dds", 20},  // listed as no link: needs no resolving
      {false, "link.dds", -1},
      {true, "plain.dds", -1},  // unlisted: may lead through a link
      {true, "link.dds", -1},
  };
  for (const auto& c : cases) {
    UnresolvedRoot fs(c.ignoresCase);
    TextureLookup lookup(fs, "mod\\");
    EXPECT_EQ(lookup.Find(c.map).value_or(-1), c.found) << c.map << " " << c.ignoresCase;
  }
}

TEST(DdsHeader, ReadsSidesFormatAndTheBytesItsLevelsNeed) {
  using testing::DdsDesc;
  using testing::DdsHeaderBytes;
  using Status = DdsHeader::Status;
  const auto header = [](const DdsDesc& d) { return DdsHeaderBytes(d); };
  std::vector<uint8_t> cut = header({64, 64, 1, "DXT1"});
  cut.resize(127);
  std::vector<uint8_t> dx10Cut = header({16, 16, 1, "DX10", 32, 98});
  dx10Cut.resize(140);
  std::vector<uint8_t> hugeMips = header({1, 1, 1, "DXT1"});
  hugeMips[28] = hugeMips[29] = hugeMips[30] = hugeMips[31] = 0xFF;  // 4294967295 levels of 1x1
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    Status status;
    int64_t headerBytes, width, height, mips;
    const char* format;
    int64_t dataBytes;
  } cases[] = {
      // 2048 + 512 + 128 + 32 + 8 + 8 + 8: levels below 4x4 take a whole block.
      {"DXT1 with all its mips", header({64, 64, 7, "DXT1"}), Status::Ok, 128, 64, 64, 7, "DXT1", 2744},
      {"DXT5 without mips", header({64, 64, 1, "DXT5"}), Status::Ok, 128, 64, 64, 1, "DXT5", 4096},
      {"a mip count of 0 is one level", header({8, 8, 0, "DXT5"}), Status::Ok, 128, 8, 8, 1, "DXT5", 64},
      // 256 + 64 + 16 + 16 + 16
      {"DX10, BC7 with mips", header({16, 16, 5, "DX10", 32, 98}), Status::Ok, 148, 16, 16, 5, "BC7", 368},
      {"DX10, an uncompressed format", header({4, 4, 1, "DX10", 32, 28}), Status::Ok, 148, 4, 4, 1, "DXGI format 28",
       64},
      // 128 + 32 + 8 + 4
      {"uncompressed 32-bit with mips", header({8, 4, 4, "", 32}), Status::Ok, 128, 8, 4, 4, "32-bit RGB", 172},
      {"uncompressed 24-bit", header({3, 2, 1, "", 24}), Status::Ok, 128, 3, 2, 1, "24-bit RGB", 18},
      {"sides not powers of two", header({300, 200, 1, "DXT1"}), Status::Ok, 128, 300, 200, 1, "DXT1", 30000},
      {"a format not known", header({64, 64, 1, "ABCD"}), Status::Ok, 128, 64, 64, 1, "ABCD", -1},
      {"a hostile mip count", hugeMips, Status::Ok, 128, 1, 1, 4294967295, "DXT1", 8 * 4294967295ll},
      {"cut short", cut, Status::CutShort, 128, 0, 0, 1, "", -1},
      {"DX10 cut short in its extension", dx10Cut, Status::CutShort, 148, 0, 0, 1, "", -1},
      {"not a DDS", {'D', 'D', 'S', '_', 0, 0, 0, 0}, Status::NotDds, 0, 0, 0, 1, "", -1},
      {"empty", {}, Status::NotDds, 0, 0, 0, 1, "", -1},
  };
  for (const auto& c : cases) {
    const DdsHeader h = ParseDdsHeader(c.bytes);
    EXPECT_EQ(h.status, c.status) << c.name;
    EXPECT_EQ(h.headerBytes, c.headerBytes) << c.name;
    EXPECT_EQ(h.width, c.width) << c.name;
    EXPECT_EQ(h.height, c.height) << c.name;
    EXPECT_EQ(h.mipCount, c.mips) << c.name;
    EXPECT_EQ(h.format, c.format) << c.name;
    EXPECT_EQ(h.dataBytes, c.dataBytes) << c.name;
  }
  // Sides of 2^32 - 1 cannot wrap the size around to a small number.
  const DdsHeader huge = ParseDdsHeader(header({0xFFFFFFFF, 0xFFFFFFFF, 32, "DXT5"}));
  EXPECT_GT(huge.NeededLength(), int64_t{1} << 60);
  EXPECT_TRUE(IsPowerOfTwo(1) && IsPowerOfTwo(2048) && !IsPowerOfTwo(0) && !IsPowerOfTwo(300) && !IsPowerOfTwo(-4));
}

// Each texture file's header is read once per run, whichever texts name it
// and however many meshes do; the estimate keeps counting its length.
TEST_F(TextureMemory, ReadsEachTexturesHeaderOnce) {
  tree.File("textures/real.dds", testing::DdsFile({16, 16, 1, "DXT1"}, 300));
  testing::FaultFileSystem fs;
  TextureLookup lookup(fs, tree.Root() + "\\");
  std::vector<NamedTexture> named;
  const MeshState mesh = MeshNaming({{"textures\\real.dds", "textures\\a.dds"}, {"TEXTURES/REAL.DDS"}});
  EXPECT_EQ(GetTexMem(mesh, lookup, nullptr, &named), 300 + 1000 + 300);
  EXPECT_EQ(GetTexMem(mesh, lookup, nullptr, &named), 1600);
  ASSERT_EQ(named.size(), 3u);
  EXPECT_EQ(named[0].map, "textures\\real.dds");
  EXPECT_EQ(named[2].map, "TEXTURES/REAL.DDS");
  EXPECT_EQ(named[2].mat, 1);  // where it is first named
  ASSERT_TRUE(named[0].file && named[0].file->header);
  EXPECT_EQ(named[0].file->length, 300);
  EXPECT_EQ(named[0].file->header->width, 16);
  EXPECT_EQ(named[1].file->header->status, DdsHeader::Status::NotDds);
  int opens = 0;
  for (const testing::FaultFileSystem::Call& call : fs.Calls()) {
    if (call.call == testing::FsCall::OpenRead && call.path.ends_with("real.dds")) ++opens;
  }
  EXPECT_EQ(opens, 1);
  // A texture that cannot be opened still counts its length, with no header.
  fs.RefuseOpen(tree.Path("textures/b.dds"), "Permission denied");
  TextureLookup failing(fs, tree.Root() + "\\");
  const std::optional<TextureFile> b = failing.FindTexture("textures\\b.dds");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->length, 200);
  EXPECT_FALSE(b->header);
}

// A header being read holds up only the threads that want that file: a
// lookup of another texture goes ahead meanwhile, and a second lookup of
// the same file waits for the one read and gets its header.
TEST_F(TextureMemory, AHeaderReadHoldsUpOnlyItsOwnFile) {
  tree.File("textures/slow.dds", testing::DdsFile({16, 16, 1, "DXT1"}, 300));
  testing::FaultFileSystem fs;
  TextureLookup lookup(fs, tree.Root() + "\\");
  std::mutex m;
  std::condition_variable cv;
  bool reading = false, otherDone = false, gaveUp = false;
  fs.OnEvery(testing::FsCall::OpenRead, [&](int count) {
    if (count != 1) return;  // the first open is slow.dds's: it waits for the other lookup
    std::unique_lock lock(m);
    reading = true;
    cv.notify_all();
    // Bounded, so that a lookup that cannot proceed fails the test rather than hangs it.
    gaveUp = !cv.wait_for(lock, std::chrono::seconds(30), [&] { return otherDone; });
  });
  std::optional<TextureFile> slow, again;
  std::thread first([&] { slow = lookup.FindTexture("textures\\slow.dds"); });
  {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return reading; });
  }
  std::thread same([&] { again = lookup.FindTexture("TEXTURES/SLOW.DDS"); });
  const std::optional<TextureFile> other = lookup.FindTexture("textures\\b.dds");
  {
    std::lock_guard lock(m);
    otherDone = true;
  }
  cv.notify_all();
  first.join();
  same.join();
  EXPECT_FALSE(gaveUp);  // the other lookup was done while slow.dds's header was being read
  ASSERT_TRUE(other && other->header);
  EXPECT_EQ(other->header->status, DdsHeader::Status::NotDds);
  for (const std::optional<TextureFile>& file : {slow, again}) {
    ASSERT_TRUE(file && file->header);
    EXPECT_EQ(file->length, 300);
    EXPECT_EQ(file->header->width, 16);
  }
  int opens = 0;
  for (const testing::FaultFileSystem::Call& call : fs.Calls()) {
    if (call.call == testing::FsCall::OpenRead && call.path.ends_with("slow.dds")) ++opens;
  }
  EXPECT_EQ(opens, 1);
}

// The native file system, counting the folders held for a lookup and the
// files it opens through them or by their paths.
class CountedHolds final : public FileSystem {
 public:
  std::optional<std::vector<DirEntry>> ListFolder(std::string_view folder) const override {
    return inner_.ListFolder(folder);
  }
  std::optional<FileInfo> Stat(std::string_view path) const override { return inner_.Stat(path); }
  std::unique_ptr<InputFile> OpenRead(std::string_view path, std::string& error) const override {
    ++byPath;
    return inner_.OpenRead(path, error);
  }
  bool IgnoresCase() const override { return false; }
  std::optional<std::string> RealPath(std::string_view path) const override { return inner_.RealPath(path); }
  std::optional<std::vector<DirEntry>> ListFolderHeld(std::string_view folder,
                                                      std::shared_ptr<const HeldFolder>& held) const override {
    std::optional<std::vector<DirEntry>> entries = inner_.ListFolderHeld(folder, held);
    held = Count(std::move(held));
    return entries;
  }
  std::shared_ptr<const HeldFolder> HoldFolder(std::string_view folder) const override {
    return Count(inner_.HoldFolder(folder));
  }
  std::unique_ptr<InputFile> OpenReadIn(const HeldFolder* folder, std::string_view name, std::string_view path,
                                        std::string& error) const override {
    if (folder == nullptr) return OpenRead(path, error);
    ++inFolder;
    return inner_.OpenReadIn(static_cast<const Counted*>(folder)->inner.get(), name, path, error);
  }
  std::optional<FileInfo> StatIn(const HeldFolder* folder, std::string_view name,
                                 std::string_view path) const override {
    return inner_.StatIn(folder != nullptr ? static_cast<const Counted*>(folder)->inner.get() : nullptr, name, path);
  }

  mutable int byPath = 0, inFolder = 0, holding = 0, mostHeld = 0;

 private:
  struct Counted final : HeldFolder {
    Counted(std::shared_ptr<const HeldFolder> folder, const CountedHolds& counts)
        : inner(std::move(folder)), fs(counts) {
      fs.mostHeld = std::max(fs.mostHeld, ++fs.holding);
    }
    ~Counted() override { --fs.holding; }
    std::shared_ptr<const HeldFolder> inner;
    const CountedHolds& fs;
  };
  std::shared_ptr<const HeldFolder> Count(std::shared_ptr<const HeldFolder> folder) const {
    return folder ? std::make_shared<Counted>(std::move(folder), *this) : nullptr;
  }
  const FileSystem& inner_ = NativeFileSystem();
};

// A texture text, and the length and width of the file it names.
struct Texture {
  std::string map;
  int64_t length;
  int width;
};

// Two textures in each of six folders, each of its own length and width.
std::vector<Texture> TexturesInSixFolders(TempTree& tree) {
  std::vector<Texture> textures;
  for (int f = 0; f < 6; ++f) {
    for (int t = 0; t < 2; ++t) {
      const std::string name = "tex/f" + std::to_string(f) + "/t" + std::to_string(t) + ".dds";
      const int64_t length = 200 + 10 * f + t;
      testing::WriteFile(tree.Path(name), testing::DdsFile({4u << f, 4, 1, "DXT1"}, static_cast<size_t>(length)));
      textures.push_back({name, length, 4 << f});
    }
  }
  return textures;
}

// A lookup holds at most its bound of folders open, whichever it lists and
// however often its caches are emptied; a texture in a folder it let go is
// opened below the mod root, held too; every answer is as without holding.
TEST(TextureLookupHolds, MoreFoldersThanItHoldsGiveTheSameAnswers) {
  TempTree tree;
  const std::vector<Texture> textures = TexturesInSixFolders(tree);
  // Folder after folder and back, then in other spellings, so that folders
  // let go are named again.
  std::vector<Texture> named;
  for (int f = 0; f < 6; ++f) named.push_back(textures[2 * f]);
  for (int f = 5; f >= 0; --f) named.push_back(textures[2 * f + 1]);
  for (const Texture& t : textures) named.push_back({"TEX\\" + t.map.substr(4), t.length, t.width});
  const struct {
    size_t cacheLimit;
    size_t heldLimit;
    int mostHeld;  // at most: the listings' folders and the mod root
  } cases[] = {
      {TextureLookup::kCacheLimit, 2, 3},
      {TextureLookup::kCacheLimit, 1, 2},
      {TextureLookup::kCacheLimit, 64, 7},  // all
      {8, 2, 3},                            // emptied along the way
      {TextureLookup::kCacheLimit, 0, 0},   // nothing held: all by path
  };
  for (const auto& c : cases) {
    CountedHolds fs;
    {
      // Text by text, then all in other spellings at once, as one mesh's,
      // with the caches emptied (where they are small) between two of them.
      TextureLookup lookup(fs, tree.Root() + "\\", c.cacheLimit, c.heldLimit);
      for (const Texture& t : named) {
        const std::optional<TextureFile> file = lookup.FindTexture(t.map);
        ASSERT_TRUE(file && file->header) << t.map << " holding " << c.heldLimit;
        EXPECT_EQ(file->length, t.length) << t.map;
        EXPECT_EQ(file->header->width, t.width) << t.map;
      }
      std::vector<std::string> spellings;
      for (const Texture& t : named) spellings.push_back("./" + t.map);
      std::vector<NamedTexture> all;
      for (const std::string& text : spellings) all.push_back({text, 0, 0, 0, {}});
      lookup.FindTextures(all);
      for (size_t i = 0; i < all.size(); ++i) {
        ASSERT_TRUE(all[i].file && all[i].file->header) << all[i].map << " holding " << c.heldLimit;
        EXPECT_EQ(all[i].file->length, named[i].length) << all[i].map;
        EXPECT_EQ(all[i].file->header->width, named[i].width) << all[i].map;
      }
    }
    EXPECT_LE(fs.mostHeld, c.mostHeld) << c.heldLimit << " " << c.cacheLimit;
    EXPECT_EQ(fs.mostHeld > 0, c.heldLimit > 0);
    EXPECT_EQ(fs.holding, 0);  // all let go with the lookup
    if (c.heldLimit > 0) {
      EXPECT_EQ(fs.byPath, 0) << c.heldLimit;
      EXPECT_GE(fs.inFolder, 12) << c.heldLimit;
    } else {
      EXPECT_EQ(fs.inFolder, 0);
      EXPECT_EQ(fs.byPath, 12);
    }
  }
}

// Threads naming the same textures in many spellings, with caches so small
// that they are emptied between one thread's texts and another's, all get
// the answers one thread gets.
TEST(TextureLookupThreads, EveryAnswerIsOneThreadsWhileTheCachesAreEmptied) {
  TempTree tree;
  const std::vector<Texture> textures = TexturesInSixFolders(tree);
  std::vector<std::string> spellings;
  std::vector<const Texture*> of;
  for (const Texture& t : textures) {
    for (const std::string& text : {t.map, "./" + t.map, "TEX\\" + t.map.substr(4), "tex//" + t.map.substr(4)}) {
      spellings.push_back(text);
      of.push_back(&t);
    }
  }
  for (const size_t cacheLimit : {size_t{8}, size_t{40}, TextureLookup::kCacheLimit}) {
    TextureLookup lookup(NativeFileSystem(), tree.Root() + "\\", cacheLimit, 2);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int n = 0; n < 8; ++n) {
      threads.emplace_back([&, n] {
        for (int round = 0; round < 40; ++round) {
          // A mesh's few texts, a different run of them each time.
          std::vector<NamedTexture> named;
          for (size_t k = 0; k < 5; ++k) {
            named.push_back({spellings[(n * 7 + round * 3 + k * 5) % spellings.size()], 0, 0, 0, {}});
          }
          lookup.FindTextures(named, round % 2 == 0);
          for (const NamedTexture& t : named) {
            const size_t i =
                static_cast<size_t>(std::find(spellings.begin(), spellings.end(), t.map) - spellings.begin());
            if (!t.file || !t.file->header || t.file->length != of[i]->length ||
                t.file->header->width != of[i]->width) {
              ++wrong;
            }
          }
        }
      });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong, 0) << cacheLimit;
  }
}

}  // namespace
}  // namespace vellmark
