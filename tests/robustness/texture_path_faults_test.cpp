// Hostile texture paths in a mesh's materials: what each adds to the row's
// texture memory, and that no lookup looks outside the mod root, opens a
// texture other than a plain file it found (once, for its header), or blocks.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/texture_memory.h"
#include "support/fault_file_system.h"
#include "support/mesh_writer.h"
#include "support/scan_recorder.h"
#include "support/temp_tree.h"

namespace vellmark {
namespace {

using testing::FaultFileSystem;
using testing::FsCall;
using testing::LodOf;
using testing::MakeMesh;
using testing::MeshKind;
using testing::ScanRecorder;
using testing::TempTree;

struct MapCase {
  const char* name;
  std::string text;      // the map text as stored in the mesh
  int64_t texMem;        // what the row shows
};

std::string Repeat(const std::string& part, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += part;
  return out;
}

// Run once on a file system that tells case apart (names are matched
// through listings) and once on one that does not (paths go straight to
// the file system).
class TexturePathFaults : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    fs.SetIgnoresCase(GetParam());
    tree.File("outside.dds", 999);
    tree.File("mod/textures/a.dds", 100);
    tree.File("mod/textures/star*.dds", 11);
    tree.File("mod/textures/locked/b.dds", 200);
    tree.File("mod/textures/folder.dds/inner.dds", 5);
    ASSERT_EQ(::mkfifo(tree.Path("mod/textures/fifo.dds").c_str(), 0600), 0);
    // Links that stay below the mod root, and links that leave it.
    std::filesystem::create_directory_symlink(".", tree.Path("mod/textures/in"));
    std::filesystem::create_symlink("a.dds", tree.Path("mod/textures/infile.dds"));
    std::filesystem::create_directory_symlink(tree.Root(), tree.Path("mod/textures/out"));
    std::filesystem::create_symlink("../../outside.dds", tree.Path("mod/textures/outfile.dds"));
    std::filesystem::create_directory_symlink("/etc", tree.Path("mod/etc"));
    fs.RefuseListing(tree.Path("mod/textures/locked"));
    host.mod = tree.Path("mod");
    host.sub = "meshes";
  }

  TempTree tree;
  FaultFileSystem fs;
  ScanRecorder host;
};

TEST_P(TexturePathFaults, StayBelowTheModRootAndOpenOnlyTheTexturesFound) {
  const std::vector<MapCase> cases = {
      {"plain", "textures\\a.dds", 100},
      {"parent", "..\\outside.dds", 0},
      {"parent-deep", "textures\\..\\..\\outside.dds", 0},
      {"parent-back-in", "textures\\..\\textures\\a.dds", 0},
      {"parent-slash", "textures/../../outside.dds", 0},
      {"absolute", tree.Path("outside.dds"), 0},
      {"absolute-backslash", "\\outside.dds", 0},
      {"leading-separator", "\\textures\\a.dds", 100},
      {"drive", "C:\\outside.dds", 0},
      {"drive-relative", "C:outside.dds", 0},
      {"network", "\\\\server\\share\\a.dds", 0},
      {"nul", std::string("textures\\a.dds\0xyz", 18), 0},
      {"long-text", std::string(100000, 'a'), 0},
      {"long-path", Repeat("textures\\", 2000) + "a.dds", 0},
      {"long-name", "textures\\" + std::string(300, 'n') + ".dds", 0},
      {"wildcard-star", "textures\\*.dds", 0},
      {"wildcard-question", "textures\\?.dds", 0},
      {"wildcard-folder", "*\\a.dds", 0},
      {"star-in-a-real-name", "textures\\star*.dds", 11},
      {"folder", "textures\\folder.dds", 0},
      {"fifo", "textures\\fifo.dds", 0},
      {"unlistable-folder", "textures\\locked\\b.dds", 200},
      {"empty", "", 0},
      {"trailing-separator", "textures\\", 0},
      {"link-in-folder", "textures\\in\\a.dds", 100},
      {"link-in-file", "textures\\infile.dds", 100},
      {"link-out-folder", "textures\\out\\outside.dds", 0},
      {"link-out-file", "textures\\outfile.dds", 0},
      {"link-to-etc", "etc\\passwd", 0},
  };
  for (const MapCase& c : cases) {
    MeshState m = MakeMesh(11, {{LodOf(10)}});
    m.geoms[0].lods[0].mats[0].maps = {c.text};
    tree.File(std::string("mod/meshes/") + c.name + ".staticmesh", testing::WriteMesh(m, MeshKind::Static));
  }
  host.Run(fs);

  ASSERT_EQ(host.rows.size(), cases.size());
  for (const MapCase& c : cases) {
    const ResultRow* row = host.RowEndingIn(std::string("/") + c.name + ".staticmesh");
    ASSERT_NE(row, nullptr) << c.name;
    EXPECT_FALSE(row->readFailed) << c.name;
    EXPECT_EQ(row->texMem, c.texMem) << c.name;
  }
  EXPECT_TRUE(host.loadErrors.empty());
  EXPECT_TRUE(host.walkErrors.empty());
  EXPECT_TRUE(host.RanToTheEnd());

  EXPECT_EQ(fs.CallsOutside(tree.Path("mod")), std::vector<std::string>{});
  // Besides the meshes, the plain files found are opened, once each.
  std::vector<std::string> textures;
  for (const FaultFileSystem::Call& call : fs.Calls()) {
    if (call.call != FsCall::OpenRead || call.path.find("/mod/meshes/") != std::string::npos) continue;
    textures.push_back(call.path.substr(tree.Path("mod").size()));
  }
  std::sort(textures.begin(), textures.end());
  // Links that stay below the mod root count as found: "in" and "infile".
  EXPECT_EQ(textures, (std::vector<std::string>{"/textures/a.dds", "/textures/in/a.dds", "/textures/infile.dds",
                                                "/textures/locked/b.dds", "/textures/star*.dds"}));
}

// Where names are matched through listings, a texture's length comes with
// the open that reads its header: finding it, in any case, costs that one
// open and no query of its own, and the listing queries no other file.
TEST(TextureLengths, ComeWithTheHeaderRead) {
  TempTree tree;
  tree.File("textures/a.dds", 100);
  tree.File("textures/.b.dds", 200);
  tree.File("textures/c.dds", 300);
  FaultFileSystem fs;
  TextureLookup lookup(fs, tree.Root() + "\\");
  EXPECT_EQ(lookup.Find("textures\\a.dds"), 100);
  EXPECT_EQ(lookup.Find("TEXTURES/A.DDS"), 100);
  EXPECT_EQ(lookup.Find("textures\\.b.dds"), std::nullopt);  // hidden
  std::vector<std::string> opened;
  for (const FaultFileSystem::Call& call : fs.Calls()) {
    EXPECT_NE(call.call, FsCall::Stat) << call.path;
    if (call.call == FsCall::OpenRead) opened.push_back(call.path);
  }
  EXPECT_EQ(opened, std::vector<std::string>{FaultFileSystem::Normalize(tree.Path("textures/a.dds"))});
  // One that cannot be opened still counts, with the length a query gives;
  // one gone since the listing was taken is not found.
  FaultFileSystem faults;
  faults.RefuseOpen(tree.Path("textures/a.dds"), "Permission denied");
  faults.Vanish(tree.Path("textures/c.dds"));
  TextureLookup refused(faults, tree.Root() + "\\");
  const std::optional<TextureFile> locked = refused.FindTexture("textures/a.dds");
  ASSERT_TRUE(locked);
  EXPECT_EQ(locked->length, 100);
  EXPECT_FALSE(locked->header);
  EXPECT_EQ(refused.FindTexture("textures/c.dds"), std::nullopt);
  // An entry the listing shows as something else has no length to give.
  FaultFileSystem shown;
  shown.ShowAs(tree.Path("textures/a.dds"), EntryKind::Other);
  TextureLookup other(shown, tree.Root() + "\\");
  EXPECT_EQ(other.Find("textures\\a.dds"), std::nullopt);
}

// A run over meshes naming millions of distinct texts must not keep them
// all: the lookup's caches are emptied past their limit, and every answer
// stays what a fresh lookup gives. Run with both case rules: with case told
// apart names are matched through cached listings, which give the lengths
// as well.
TEST(TextureCache, StaysBoundedAndRight) {
  for (bool ignoresCase : {false, true}) {
    SCOPED_TRACE(ignoresCase ? "ignoring case" : "telling case apart");
    TempTree tree;
    tree.File("textures/a.dds", 100);
    tree.File("textures/B.dds", 200);
    FaultFileSystem fs;
    fs.SetIgnoresCase(ignoresCase);
    TextureLookup lookup(fs, tree.Root() + "\\", 16);
    for (int round = 0; round < 3; ++round) {
      EXPECT_EQ(lookup.Find("textures\\a.dds"), 100);
      // (The tree lies on a file system that tells case apart.)
      EXPECT_EQ(lookup.Find(ignoresCase ? "textures/B.dds" : "Textures/b.DDS"), 200);
      const size_t before = fs.Calls().size();
      EXPECT_EQ(lookup.Find("textures\\a.dds"), 100);  // from the cache
      EXPECT_EQ(fs.Calls().size(), before);
      for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(lookup.Find("textures\\n" + std::to_string(round) + "-" + std::to_string(i) + ".dds"), std::nullopt);
        EXPECT_EQ(lookup.Find("t" + std::to_string(i) + "\\x.dds"), std::nullopt);
      }
    }
    if (ignoresCase) {
      // Each text not cached costs a length query: after the texts above,
      // the first one was looked up again, not kept.
      const size_t before = fs.Calls().size();
      EXPECT_EQ(lookup.Find("textures\\a.dds"), 100);
      EXPECT_GT(fs.Calls().size(), before);
    }
    EXPECT_EQ(fs.CallsOutside(tree.Root()), std::vector<std::string>{});
  }
}

INSTANTIATE_TEST_SUITE_P(CaseRule, TexturePathFaults, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? "IgnoringCase" : "TellingCaseApart";
                         });

}  // namespace
}  // namespace vellmark
