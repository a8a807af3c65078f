// The scan engine on its own: the order it walks in, the files it lists,
// what its rows carry, the files it cannot read, the start folder it cannot
// find, and the paths it joins and folds from what was typed.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "scan/scan_engine.h"
#include "support/fault_file_system.h"
#include "support/mesh_writer.h"
#include "support/scan_recorder.h"
#include "support/temp_tree.h"
#include "support/texture_tally.h"
#include "util/text.h"

namespace vellmark {
namespace {

using testing::FaultFileSystem;
using testing::LodOf;
using testing::MakeMesh;
using testing::MeshKind;
using testing::ScanRecorder;
using testing::TempTree;
using testing::WriteMesh;

std::vector<uint8_t> CleanMesh(int32_t version = 11, MeshKind kind = MeshKind::Static) {
  return WriteMesh(MakeMesh(version, {{LodOf(100)}}), kind);
}

class ScanEngineTest : public ::testing::Test {
 protected:
  // A run on the system's own file system; a test that injects faults runs
  // host on fs.
  void Run(std::string mod, std::string sub = "") {
    host.mod = std::move(mod);
    host.sub = std::move(sub);
    host.Run(NativeFileSystem());
  }
  // A path below the tree in the rows' form: "\" throughout.
  std::string RowPath(const std::string& tail) const {
    std::string path = tree.Root() + tail;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
  }
  TempTree tree;
  FaultFileSystem fs;
  ScanRecorder host;
};

TEST_F(ScanEngineTest, WalksDepthFirstFilesBeforeFolders) {
  tree.File("A/a1.staticmesh", CleanMesh());
  tree.File("A/a2.staticmesh", CleanMesh());
  tree.File("A/B/b1.staticmesh", CleanMesh());
  tree.File("A/C/c1.staticmesh", CleanMesh());
  tree.File("A/B/deeper/d1.staticmesh", CleanMesh());
  tree.File("z.staticmesh", CleanMesh());
  Run(tree.Root());
  EXPECT_EQ(host.Names(), (std::vector<std::string>{"z.staticmesh", "a1.staticmesh", "a2.staticmesh", "b1.staticmesh",
                                                    "d1.staticmesh", "c1.staticmesh"}));
  for (size_t i = 0; i < host.rows.size(); ++i) EXPECT_EQ(host.rows[i].id, static_cast<int32_t>(i + 1));
  EXPECT_TRUE(host.RanToTheEnd());
}

// A file is of a kind by its extension, lower-cased; hidden entries are
// never visited. The kinds asked for are listed in one run, in scan order,
// with one sequence of IDs.
TEST_F(ScanEngineTest, ListsTheFilesOfTheKindsAskedByTheirLowerCasedExtension) {
  tree.File("Upper.StaticMESH", CleanMesh());
  tree.File("other.bundledmesh", CleanMesh(11, MeshKind::Bundled));
  tree.File("name.", CleanMesh());
  tree.File("dir.staticmesh/noext", CleanMesh());  // extension "staticmesh\noext": passed over
  tree.File(".hidden.staticmesh", CleanMesh());
  tree.File(".git/in-hidden.staticmesh", CleanMesh());
  tree.File("sub/c.skinnedmesh", CleanMesh(11, MeshKind::Skinned));
  tree.File("sub/d.staticmesh", CleanMesh());
  tree.File("sub/e.txt", CleanMesh());
  const struct {
    MeshKindSet kinds;
    std::vector<std::string> names;
  } cases[] = {
      {MeshKindSet(MeshKind::Static), {"Upper.StaticMESH", "d.staticmesh"}},
      {MeshKindSet(MeshKind::Bundled), {"other.bundledmesh"}},
      {MeshKindSet(MeshKind::Skinned), {"c.skinnedmesh"}},
      {MeshKindSet::All(), {"Upper.StaticMESH", "other.bundledmesh", "c.skinnedmesh", "d.staticmesh"}},
  };
  for (const auto& c : cases) {
    host.kinds = c.kinds;
    Run(tree.Root());
    EXPECT_EQ(host.Names(), c.names);
    for (size_t i = 0; i < host.rows.size(); ++i) {
      const ResultRow& r = host.rows[i];
      EXPECT_EQ(r.id, static_cast<int32_t>(i + 1));
      EXPECT_FALSE(r.readFailed) << r.loadError;
      EXPECT_TRUE(LowerAscii(r.filename).ends_with("." + std::string(ExtensionOf(r.kind)))) << r.filename;
    }
  }
}

TEST_F(ScanEngineTest, RowsCarryTheFindingsAndTheTextures) {
  MeshState mesh = MakeMesh(11, {{LodOf(400, 5), LodOf(400)}}, 2, 16);
  mesh.vertdata[5] = std::bit_cast<float>(0xFFC00000u);
  mesh.geoms[0].lods[0].mats[0].maps = {"tex\\here.dds", "tex\\gone.dds"};
  mesh.geoms[0].lods[1].mats[0].maps = {"tex\\here.dds"};
  tree.File("a.staticmesh", WriteMesh(mesh, MeshKind::Static));
  tree.File("tex/here.dds", 64);
  Run(tree.Root());
  ASSERT_EQ(host.rows.size(), 1u);

  const ResultRow& a = host.rows[0];
  // The texture found is no DDS: the textures reach the checks.
  EXPECT_EQ(a.error,
            "NaNs (1)/drawcalls: GEOM0 LOD0/duplicate: GEOM0 LOD1/polycount: GEOM0 LOD1/"
            "texture-file: GEOM0 LOD0 MAT0 (here.dds)");
  std::vector<std::string> messages;
  for (const Finding& f : a.findings) messages.push_back(FindingMessage(f));
  EXPECT_EQ(messages, (std::vector<std::string>{"NaNs (1)", "drawcalls: GEOM0 LOD0", "duplicate: GEOM0 LOD1",
                                                "polycount: GEOM0 LOD1", "texture-file: GEOM0 LOD0 MAT0 (here.dds)"}));
  EXPECT_EQ(a.findings[1].materials, 5);
  EXPECT_EQ(a.findings[1].materialsAllowed, 4);
  EXPECT_EQ(testing::PathsOf(a.textures), (TextureTally{2, 1, {"tex\\gone.dds"}, {{"tex\\here.dds", 64}}}));
  EXPECT_EQ(a.texMem, 64);
  EXPECT_EQ(a.loadError, "");
}

TEST_F(ScanEngineTest, TheRequestsThresholdsAreThoseTheChecksCompareAgainst) {
  // 400 polygons with 5 materials in LOD 0, as many in LOD 1.
  tree.File("a.staticmesh", WriteMesh(MakeMesh(11, {{LodOf(400, 5), LodOf(400)}}), MeshKind::Static));
  Run(tree.Root());
  ASSERT_EQ(host.rows.size(), 1u);
  EXPECT_EQ(host.rows[0].error, "drawcalls: GEOM0 LOD0/duplicate: GEOM0 LOD1/polycount: GEOM0 LOD1");
  // 400 polygons are many from 300 on, and LOD 0 is checked from 500.
  host.thresholds.somePolygons = 300;
  host.thresholds.fewPolygons = 100;
  host.thresholds.reductionFrom = 500;
  host.jobs = 2;  // the workers take them too
  Run(tree.Root());
  ASSERT_EQ(host.rows.size(), 1u);
  EXPECT_EQ(host.rows[0].error, "duplicate: GEOM0 LOD1");
  // Fewer materials allowed: found again, with the bound in force.
  host.thresholds.mostMaterials = 4;
  host.thresholds.somePolygonsMaterials = 4;
  Run(tree.Root());
  ASSERT_EQ(host.rows.size(), 1u);
  ASSERT_EQ(host.rows[0].findings.size(), 2u);
  EXPECT_EQ(FindingSentence(host.rows[0].findings[0]),
            "LOD 0 has 5 materials for 400 polygons; at most 4 are allowed at any polygon count");
}

TEST_F(ScanEngineTest, RowsCarryTheColumnsAndFastModeLeavesTheNaNCheckOut) {
  MeshState nan = MakeMesh(10, {{LodOf(150), LodOf(150)}}, 2, 16);
  nan.vertdata[3] = std::bit_cast<float>(0xFFC00000u);
  nan.geoms[0].lods[0].mats[0].maps = {"tex\\t.dds"};
  nan.geoms[0].lods[0].mats[0].matu2 = 4;
  const std::vector<uint8_t> bytes = WriteMesh(nan, MeshKind::Static);
  tree.File("a.staticmesh", bytes);
  tree.File("tex/t.dds", testing::DdsFile({}, 321));
  Run(tree.Root());
  ASSERT_EQ(host.rows.size(), 1u);
  const ResultRow& r = host.rows[0];
  EXPECT_EQ(r.size, static_cast<int64_t>(bytes.size()));
  EXPECT_EQ(r.texMem, 321);
  EXPECT_EQ(r.error, "NaNs (1)/duplicate: GEOM0 LOD1");
  EXPECT_EQ(r.u2, "[4,0][0,0]");
  EXPECT_EQ(r.ver, 10);
  EXPECT_FALSE(r.readFailed);
  host.fast = true;
  Run(tree.Root());
  ASSERT_EQ(host.rows.size(), 1u);
  EXPECT_EQ(host.rows[0].error, "duplicate: GEOM0 LOD1");
}

TEST_F(ScanEngineTest, UnreadableFilesKeepTheirRowAndTheRunGoesOn) {
  std::vector<uint8_t> cut = CleanMesh(9);
  cut.resize(30);
  tree.File("a.staticmesh", cut);
  tree.File("b.staticmesh", CleanMesh());
  tree.File("c.staticmesh", CleanMesh());
  fs.RefuseOpen(tree.Path("c.staticmesh"), "Permission denied");
  host.mod = tree.Root();
  host.Run(fs);
  ASSERT_EQ(host.rows.size(), 3u);
  const ResultRow& a = host.rows[0];
  EXPECT_TRUE(a.readFailed);
  EXPECT_EQ(a.size, 0);
  EXPECT_EQ(a.texMem, 0);
  EXPECT_EQ(a.error, "");
  EXPECT_TRUE(a.findings.empty());
  EXPECT_EQ(a.textures, TextureTally{});
  EXPECT_EQ(a.ver, 9);  // its own header was read
  EXPECT_FALSE(host.rows[1].readFailed);
  EXPECT_TRUE(host.rows[2].readFailed);
  EXPECT_EQ(host.rows[2].ver, std::nullopt);  // nothing of it was read
  ASSERT_EQ(host.loadErrors.size(), 2u);
  EXPECT_NE(host.loadErrors[0].find("a.staticmesh"), std::string::npos);
  EXPECT_EQ(host.loadErrors[1].rfind("cannot open file (Permission denied): ", 0), 0u) << host.loadErrors[1];
  EXPECT_TRUE(host.RanToTheEnd());
}

TEST_F(ScanEngineTest, SaysWhenTheStartFolderIsMissing) {
  tree.File("objects/a.staticmesh", CleanMesh());
  const struct {
    std::string mod, sub;
    bool missing;
    // Set apart from missing: with a good root and the sub "nope" the start is missing but the mod
    // root is not.
    bool modRootMissing = false;
  } cases[] = {
      {tree.Root(), "objects", false},
      {tree.Root(), "", false},
      {tree.Root(), "nope", true},
      {tree.Root(), "objects/a.staticmesh", true},  // a file, not a folder
      {tree.Path("nope"), "", true, true},
      {tree.Path("nope"), "objects", true, true},
      {tree.Path("objects/a.staticmesh"), "", true, true},
  };
  for (const auto& c : cases) {
    Run(c.mod, c.sub);
    EXPECT_EQ(host.missingStarts.size(), c.missing ? 1u : 0u) << c.mod << " " << c.sub;
    EXPECT_TRUE(host.walkErrors.empty()) << c.sub;
    // The end is reported once even when there was nothing to walk.
    EXPECT_EQ(host.finished, 1);
    if (c.missing) {
      EXPECT_TRUE(host.rows.empty());
      EXPECT_EQ(host.missingStarts[0], host.statuses[0]);  // the folder as the walk entered it
      EXPECT_EQ(host.modRootMissing[0], c.modRootMissing) << c.mod << " " << c.sub;
    }
  }
}

// The start folder is the mod root and the sub path as typed, joined with
// "\\"; the rows' paths are folded to "\\" throughout. A mod root typed
// with a separator at its end doubles none.
TEST_F(ScanEngineTest, PathsAreJoinedAndFoldedAsTyped) {
  tree.File("top.staticmesh", CleanMesh());
  tree.File("sub/deep.staticmesh", CleanMesh());
  tree.File("sub/inner/x/y.staticmesh", CleanMesh());
  const std::string root = tree.Root();
  const std::string top = RowPath("\\top.staticmesh");
  const std::string deep = RowPath("\\sub\\deep.staticmesh");
  const std::string y = RowPath("\\sub\\inner\\x\\y.staticmesh");
  const struct {
    std::string mod, sub;
    std::string entered;  // the first folder entered
    std::vector<std::string> rows;
  } cases[] = {
      // Typed without one, the start folder keeps the two the join left.
      {root, "", root + "\\\\", {RowPath("\\\\top.staticmesh"), deep, y}},
      {root + "/", "", root + "/", {top, deep, y}},
      {root + "\\", "", root + "\\", {top, deep, y}},
      {root + "//", "", root + "/", {top, deep, y}},
      {root + "/", "sub", root + "/sub\\", {deep, y}},
      {root + "\\", "sub", root + "\\sub\\", {deep, y}},
      {root, "sub", root + "\\sub\\", {deep, y}},
      // A sub path keeps the separators typed in it; its rows fold them.
      {root, "sub/inner", root + "\\sub/inner\\", {y}},
  };
  for (const auto& c : cases) {
    Run(c.mod, c.sub);
    ASSERT_FALSE(host.statuses.empty()) << c.mod << " " << c.sub;
    EXPECT_EQ(host.statuses[0], c.entered) << c.mod << " " << c.sub;
    std::vector<std::string> got;
    for (const ResultRow& r : host.rows) got.push_back(r.filename);
    EXPECT_EQ(got, c.rows) << c.mod << " " << c.sub;
  }
}

// The rule needs no tree, as it is called without an engine or a file system. Going by depth,
// "a/.." goes 1, 0 and stays at the root, while "a/../../mod/a" goes 1, 0, -1 and is refused
// there, whatever names follow.
TEST(SubPathRule, KeepsTheWalkBelowTheModRoot) {
  const struct {
    std::string sub;
    std::optional<std::string> problem;
  } cases[] = {
      {"", std::nullopt},
      {"objects/props", std::nullopt},
      {"objects\\..\\textures\\.", std::nullopt},
      {"a/..", std::nullopt},
      {"..", "its \"..\" leads out of the mod root"},
      {"../..", "its \"..\" leads out of the mod root"},
      {"a/../../mod/a", "its \"..\" leads out of the mod root"},
      {"a\\..\\..", "its \"..\" leads out of the mod root"},
      {"/etc", "it is an absolute path"},
      {"\\server\\share", "it is an absolute path"},
      {"C:\\mod", "it names a drive"},
      {"c:mod", "it names a drive"},
      {"...", std::nullopt},  // a name, not a step up
  };
  for (const auto& c : cases) EXPECT_EQ(ScanEngine::SubPathProblem(c.sub), c.problem) << c.sub;
}

// A sub path below the mod root that leads out of it through a link is not
// walked: it is skipped as every such link is.
TEST_F(ScanEngineTest, ASubFolderLinkedOutOfTheModRootIsSkipped) {
  tree.File("outside/a.staticmesh", CleanMesh());
  tree.File("mod/inside/b.staticmesh", CleanMesh());
  std::filesystem::create_directory_symlink(tree.Path("outside"), tree.Path("mod/out"));
  // A relative target is resolved from the link's own folder, so this one leads to mod/inside and
  // stays below the root, unlike mod/out.
  std::filesystem::create_directory_symlink("inside", tree.Path("mod/in"));
  Run(tree.Path("mod"), "out");
  EXPECT_TRUE(host.rows.empty());
  ASSERT_EQ(host.skipped.size(), 1u);
  EXPECT_EQ(host.skipped[0].reason, SkippedFolder::Reason::LeavesModRoot);
  EXPECT_EQ(host.skipped[0].target, tree.Path("outside"));
  EXPECT_TRUE(host.missingStarts.empty());
  Run(tree.Path("mod"), "in");
  ASSERT_EQ(host.rows.size(), 1u);
  // The row keeps the link's name "in" as it was asked for, not the name of the folder it leads
  // to.
  EXPECT_EQ(host.rows[0].filename, RowPath("\\mod\\in\\b.staticmesh"));
  EXPECT_TRUE(host.skipped.empty());
}

}  // namespace
}  // namespace vellmark
