// The scan engine on its own: what its rows carry beside the columns, the
// start folder it cannot find, and the paths of a mod root typed with a
// separator at its end.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "scan/scan_engine.h"
#include "support/mesh_writer.h"
#include "support/scan_recorder.h"
#include "support/temp_tree.h"

namespace vellmark {
namespace {

using testing::LodOf;
using testing::MakeMesh;
using testing::MeshKind;
using testing::ScanRecorder;
using testing::TempTree;
using testing::WriteMesh;

// The smallest mesh used here: one LOD of 100 polygons with nothing wrong, so a test about paths
// or folders gets a row for it without setting up findings.
std::vector<uint8_t> CleanMesh() { return WriteMesh(MakeMesh(11, {{LodOf(100)}}), MeshKind::Static); }

// gtest builds a new fixture for each TEST_F, so no test sees another's files. Within one test the
// tree stays while Run may be called many times over it.
class ScanEngineTest : public ::testing::Test {
 protected:
  // Starts from a fresh recorder, so rows, errors and counts belong to the latest call alone; the
  // table-driven tests rely on this when they expect exact sizes. The mod and sub must be set
  // before host.Request() is called, and the same recorder then receives what the engine reports.
  void Run(std::string mod, std::string sub = "") {
    host = ScanRecorder();
    host.mod = std::move(mod);
    host.sub = std::move(sub);
    ScanEngine(NativeFileSystem()).Run(host.Request(), host, stop);
  }
  // A path below the tree in the rows' form: "\" throughout.
  std::string RowPath(const std::string& tail) const {
    std::string path = tree.Root() + tail;
    // The root is converted along with the tail, since a native root may hold "/" too. Doubled
    // separators are kept, which lets a test expect them.
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
  }
  TempTree tree;
  ScanRecorder host;
  StopFlag stop;
};

TEST_F(ScanEngineTest, RowsCarryTheFindingsTheTexturesAndTheLoadFailure) {
  // Both LODs have 400 polygons, which gives LOD 1 its duplicate and its polycount finding; the 5
  // materials of LOD 0 give the drawcalls one.
  MeshState mesh = MakeMesh(11, {{LodOf(400, 5), LodOf(400)}}, 2, 16);
  // The exact bits matter: the demo mod's crate holds other NaN patterns, such as 0x7FC00000, that
  // are not counted. bit_cast sets the pattern without going through a float conversion.
  mesh.vertdata[5] = std::bit_cast<float>(0xFFC00000u);
  // Three mentions but two distinct paths, as LOD 1 names here.dds again. The tally therefore
  // starts with 2, and the 64 bytes of here.dds enter texMem once, not as 128.
  mesh.geoms[0].lods[0].mats[0].maps = {"tex\\here.dds", "tex\\gone.dds"};
  mesh.geoms[0].lods[1].mats[0].maps = {"tex\\here.dds"};
  tree.File("a.staticmesh", WriteMesh(mesh, MeshKind::Static));
  std::vector<uint8_t> cut = CleanMesh();
  // Thirty bytes end before the mesh does, so loading b fails while a, in the same folder, still
  // gets its full row.
  cut.resize(30);
  tree.File("b.staticmesh", cut);
  tree.File("tex/here.dds", 64);
  Run(tree.Root());
  ASSERT_EQ(host.rows.size(), 2u);

  const ResultRow& a = host.rows[0];
  // The texture found is no DDS: the textures reach the checks.
  EXPECT_EQ(a.error, "NaNs (1)/drawcalls: GEOM0 LOD0/duplicate: GEOM0 LOD1/polycount: GEOM0 LOD1/"
                     "texture-file: GEOM0 LOD0 MAT0");
  std::vector<std::string> messages;
  for (const Finding& f : a.findings) messages.push_back(FindingMessage(f));
  EXPECT_EQ(messages, (std::vector<std::string>{"NaNs (1)", "drawcalls: GEOM0 LOD0", "duplicate: GEOM0 LOD1",
                                                "polycount: GEOM0 LOD1", "texture-file: GEOM0 LOD0 MAT0"}));
  // Index 1 is the drawcalls finding, second in the order checked above; the numbers behind it
  // travel as fields, not in its message.
  EXPECT_EQ(a.findings[1].materials, 5);
  EXPECT_EQ(a.findings[1].materialsAllowed, 4);
  EXPECT_EQ(a.textures, (TextureTally{2, 1, {"tex\\gone.dds"}, {{"tex\\here.dds", 64}}}));
  EXPECT_EQ(a.texMem, 64);
  EXPECT_EQ(a.loadError, "");

  const ResultRow& b = host.rows[1];
  EXPECT_TRUE(b.readFailed);
  ASSERT_EQ(host.loadErrors.size(), 1u);
  // The row repeats the text the host was told, so either can be shown for the same failure.
  EXPECT_EQ(b.loadError, host.loadErrors[0]);
  EXPECT_TRUE(b.findings.empty());
  EXPECT_EQ(b.textures, TextureTally{});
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

TEST_F(ScanEngineTest, AModRootWithASeparatorAtItsEndDoublesNone) {
  // One file directly in the start folder and one a level below, because only the first shows a
  // separator doubled by the join.
  tree.File("top.staticmesh", CleanMesh());
  tree.File("sub/deep.staticmesh", CleanMesh());
  const struct {
    std::string mod, sub;
    std::vector<std::string> rows;
  } cases[] = {
      // Typed without one, the start folder keeps the two the join left.
      {tree.Root(), "", {RowPath("\\\\top.staticmesh"), RowPath("\\sub\\deep.staticmesh")}},
      {tree.Root() + "/", "", {RowPath("\\top.staticmesh"), RowPath("\\sub\\deep.staticmesh")}},
      {tree.Root() + "\\", "", {RowPath("\\top.staticmesh"), RowPath("\\sub\\deep.staticmesh")}},
      {tree.Root() + "//", "", {RowPath("\\top.staticmesh"), RowPath("\\sub\\deep.staticmesh")}},
      {tree.Root() + "/", "sub", {RowPath("\\sub\\deep.staticmesh")}},
      {tree.Root() + "\\", "sub", {RowPath("\\sub\\deep.staticmesh")}},
      {tree.Root(), "sub", {RowPath("\\sub\\deep.staticmesh")}},
  };
  for (const auto& c : cases) {
    Run(c.mod, c.sub);
    std::vector<std::string> got;
    for (const ResultRow& r : host.rows) got.push_back(r.filename);
    // The order counts as well: a folder's own files come before those of its subfolders.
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
