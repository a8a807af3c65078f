#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "analysis/texture_memory.h"
#include "support/mesh_writer.h"
#include "support/temp_tree.h"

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
    EXPECT_EQ(tally, c.tally) << c.mats.size();
  }
  // A mod root one level off: everything named, nothing found.
  TextureLookup wrongRoot(NativeFileSystem(), tree.Path("textures") + "\\");
  TextureTally tally;
  EXPECT_EQ(GetTexMem(MeshNaming({{"textures\\a.dds", "textures\\b.dds"}}), wrongRoot, &tally), 0);
  EXPECT_EQ(tally, (TextureTally{2, 0, {"textures\\a.dds", "textures\\b.dds"}}));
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

}  // namespace
}  // namespace vellmark
