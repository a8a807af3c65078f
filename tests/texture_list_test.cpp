// The Textures tab's logic, shared by both windows: rows taken as the mesh
// rows come, numbers sorted as numbers, the details of a texture, and "Show
// Meshes" filtering the meshes' list until Show All or the next run.

#include "window/texture_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file_system.h"
#include "support/mesh_writer.h"
#include "support/scan_recorder.h"
#include "support/temp_tree.h"

namespace vellmark {
namespace {

using testing::DdsFile;
using testing::LodOf;
using testing::MakeMesh;
using testing::WriteMesh;

// Drives a mesh list and a texture list over the results of one real scan of three small meshes in
// a temporary tree. SetUp writes the files, runs the scan and keeps its rows in host; each test
// then appends rows to meshes itself and calls Update on textures, which gathers the textures
// those rows name. Data flows back the other way when a texture's mesh rows are handed to ShowOnly
// to filter meshes. Update has to follow an Append or Clear before the texture list reflects it.
class TextureListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // a: big.dds in LOD 0's two materials and LOD 1, and gone.dds; b: big.dds
    // spelled otherwise, and small.dds; c: no texture.
    MeshState a = MakeMesh(11, {{LodOf(1000, 2), LodOf(200)}});
    a.geoms[0].lods[0].mats[0].maps = {"tex/big.dds", "tex/gone.dds"};
    a.geoms[0].lods[0].mats[1].maps = {"tex/big.dds"};
    a.geoms[0].lods[1].mats[0].maps = {"tex/big.dds"};
    MeshState b = MakeMesh(11, {{LodOf(1000), LodOf(200)}});
    b.geoms[0].lods[0].mats[0].maps = {"TEX\\Big.dds", "tex/small.dds"};
    tree.File("a.staticmesh", WriteMesh(a, testing::MeshKind::Static));
    tree.File("b.staticmesh", WriteMesh(b, testing::MeshKind::Static));
    tree.File("c.staticmesh", WriteMesh(MakeMesh(11, {{LodOf(1000), LodOf(200)}}), testing::MeshKind::Static));
    tree.File("tex/big.dds", DdsFile({.width = 64, .height = 64}, 10000));
    tree.File("tex/small.dds", DdsFile({.width = 4, .height = 4}, 900));
    host.mod = tree.Root();
    host.Run(NativeFileSystem());
    // Fatal, because the tests index rows 0 to 2; a failure here keeps the test body from running.
    ASSERT_EQ(host.rows.size(), 3u);
    meshes.SetModRoot(tree.Root() + "\\");
  }
  // Reads the cells in the order currently shown, so a sort changes the result.
  std::vector<std::string> Column(TextureColumn column) const {
    std::vector<std::string> texts;
    for (size_t i = 0; i < textures.Size(); ++i) texts.push_back(textures.CellAt(i, column));
    return texts;
  }
  testing::TempTree tree;
  testing::ScanRecorder host;
  ResultList meshes;
  TextureList textures;
};

TEST_F(TextureListTest, TakesTheRowsAsTheyComeAndStartsAfreshWithTheNextRun) {
  meshes.Append(host.rows[0]);
  EXPECT_TRUE(textures.Update(meshes));
  EXPECT_EQ(Column(TextureColumn::Texture), (std::vector<std::string>{"tex/big.dds", "tex/gone.dds"}));
  // The return value tells whether the texture rows changed, so a repeated call with the same
  // meshes gives false.
  EXPECT_FALSE(textures.Update(meshes));  // nothing new
  meshes.Append(host.rows[1]);
  meshes.Append(host.rows[2]);
  EXPECT_TRUE(textures.Update(meshes));
  EXPECT_EQ(Column(TextureColumn::Texture), (std::vector<std::string>{"tex/big.dds", "tex/gone.dds", "tex/small.dds"}));
  // The two spellings of big.dds share one row, shown as first named: a and b make 2 meshes. Mesh
  // c names nothing and adds no row.
  EXPECT_EQ(Column(TextureColumn::Meshes), (std::vector<std::string>{"2", "1", "1"}));
  // Materials count per LOD: big.dds has 3 from a (two in LOD 0, one in LOD 1) and 1 from b.
  EXPECT_EQ(Column(TextureColumn::Materials), (std::vector<std::string>{"4", "1", "1"}));
  // Gives the next run a pressed row to drop; without it the null check at the end would prove
  // nothing.
  textures.Press(1);
  meshes.Clear();
  EXPECT_TRUE(textures.Update(meshes));
  EXPECT_EQ(textures.Size(), 0u);
  EXPECT_EQ(textures.PressedRow(), nullptr);
}

TEST_F(TextureListTest, NumbersSortAsNumbersAnEmptyCellFirstAndASecondClickFlips) {
  for (const ResultRow& row : host.rows) meshes.Append(row);
  textures.Update(meshes);
  textures.HeaderClicked(TextureColumn::Length);
  // Compared as text, "10000" would come before "900". The empty cell belongs to gone.dds, which
  // has no file to measure.
  EXPECT_EQ(Column(TextureColumn::Length), (std::vector<std::string>{"", "900", "10000"}));
  textures.HeaderClicked(TextureColumn::Length);
  EXPECT_EQ(Column(TextureColumn::Length), (std::vector<std::string>{"10000", "900", ""}));
  // A row taken while sorted comes in its place in the order.
  ResultList some;
  // Separate lists, so that the sort is set while only a's two textures are present.
  some.Append(host.rows[0]);
  TextureList partial;
  partial.Update(some);
  partial.HeaderClicked(TextureColumn::Texture);
  partial.HeaderClicked(TextureColumn::Texture);  // descending: gone, big
  some.Append(host.rows[1]);
  partial.Update(some);
  std::vector<std::string> order;
  // Column reads the fixture's textures, not partial, hence the loop here.
  for (size_t i = 0; i < partial.Size(); ++i) order.push_back(partial.CellAt(i, TextureColumn::Texture));
  EXPECT_EQ(order, (std::vector<std::string>{"tex/small.dds", "tex/gone.dds", "tex/big.dds"}));
}

TEST_F(TextureListTest, DetailsListEveryMeshAndMaterialNamingTheTexture) {
  for (const ResultRow& row : host.rows) meshes.Append(row);
  textures.Update(meshes);
  const RowDetails d = TextureDetailsOf(textures.RowAt(0), textures, meshes);
  EXPECT_EQ(d.title, "big.dds");
  const std::string text = d.Text();
  EXPECT_NE(text.find("Below the mod root, 10000 bytes, DXT1, 64x64, 1 mip level"), std::string::npos) << text;
  EXPECT_NE(text.find("Named by 2 meshes in 4 materials:\n"), std::string::npos) << text;
  EXPECT_NE(text.find("a.staticmesh\n    GEOM0 LOD0 MAT0, GEOM0 LOD0 MAT1, GEOM0 LOD1 MAT0\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("b.staticmesh\n    GEOM0 LOD0 MAT0"), std::string::npos) << text;
}

TEST_F(TextureListTest, ShowMeshesFiltersTheMeshesUntilShowAllOrTheNextRun) {
  for (const ResultRow& row : host.rows) meshes.Append(row);
  textures.Update(meshes);
  // The numbers are positions in meshes in the order appended: a is 0, b is 1, and c at 2 is left
  // out.
  const std::vector<size_t> naming = textures.MeshRowsOf(textures.RowAt(0));
  EXPECT_EQ(naming, (std::vector<size_t>{0, 1}));
  meshes.ShowOnly(naming, textures.RowAt(0).path);
  EXPECT_EQ(meshes.Size(), 2u);
  EXPECT_EQ(MeshesTabText(meshes), "Meshes naming big.dds");
  // With Problems Only beside it, both apply.
  meshes.SetProblemsOnly(true);
  // Neither a nor b counts as a problem row, though a names the missing gone.dds, so nothing
  // passes both filters.
  EXPECT_EQ(meshes.Size(), 0u);
  meshes.SetProblemsOnly(false);
  meshes.ShowAll();
  EXPECT_EQ(meshes.Size(), 3u);
  EXPECT_EQ(MeshesTabText(meshes), "Meshes");
  // Sets the filter again so that Clear has one to remove; the label is not checked here.
  meshes.ShowOnly(naming, "x");
  meshes.Clear();
  EXPECT_FALSE(meshes.ShowsOnly());
}

}  // namespace
}  // namespace vellmark
