// The textures view's rows, made of a scan's rows: each texture file once
// however many meshes, materials and spellings name it, found below the
// mod root or in a mounted archive, or missing, with its header's facts
// and its problems.

#include "report/texture_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file_system.h"
#include "support/mesh_writer.h"
#include "support/scan_recorder.h"
#include "support/temp_tree.h"
#include "support/zip_writer.h"

namespace vellmark {
namespace {

using testing::DdsFile;
using testing::LodOf;
using testing::MakeMesh;
using testing::WriteMesh;

std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// A mesh of one geom whose LODs' materials name these maps.
std::vector<uint8_t> MeshNaming(const std::vector<std::vector<std::vector<std::string>>>& lods) {
  std::vector<testing::LodDesc> descs;
  for (const auto& mats : lods) {
    testing::LodDesc lod = LodOf(100, static_cast<int>(mats.size()));
    for (size_t m = 0; m < mats.size(); ++m) lod[m].maps = mats[m];
    descs.push_back(lod);
  }
  return WriteMesh(MakeMesh(11, {descs}), testing::MeshKind::Static);
}

class TextureRows : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.File("mod/ClientArchives.con", Bytes("fileManager.mountArchive pack.zip Packed\n"));
    tree.File("mod/pack.zip", testing::StoredZip({{"stone.dds", DdsFile({.width = 128, .height = 128}, 8192), {}}}));
    tree.File("mod/textures/shared.dds", DdsFile({.width = 64, .height = 32, .mips = 3}, 4096));
    tree.File("mod/textures/broken.dds", Bytes("not a texture"));
    tree.File("mod/textures/odd.dds", DdsFile({.width = 100, .height = 64}, 8192));
    // a names shared.dds in two materials of LOD 0 and again in LOD 1,
    // and a material slot without a texture; b spells it otherwise.
    tree.File("mod/a.staticmesh",
              MeshNaming({{{"textures\\shared.dds", "textures\\gone.dds"}, {"textures\\shared.dds"}},
                          {{"textures\\shared.dds", "textures\\broken.dds", ""}}}));
    tree.File("mod/b.staticmesh",
              MeshNaming({{{"Packed/stone.dds", "Textures/Shared.DDS"}, {"textures\\odd.dds", "textures\\gone.dds"}}}));
    host.mod = tree.Path("mod");
    host.archives = true;
    host.Run(NativeFileSystem());
    ASSERT_EQ(host.rows.size(), 2u);
  }
  testing::TempTree tree;
  testing::ScanRecorder host;
};

TEST_F(TextureRows, EachTextureOnceWithItsFileItsHeaderItsProblemsAndItsNamers) {
  const std::vector<TextureRow> rows = MakeTextureRows(host.rows);
  struct Expected {
    std::string path;
    bool found, inArchive;
    int64_t length;
    std::string format;
    int64_t width, height, mips;
    std::vector<std::string> checks;
    int64_t meshes, materials;
  } expected[] = {
      // In the order of the first mesh naming each, then of its naming.
      {"textures\\shared.dds", true, false, 4096, "DXT1", 64, 32, 3, {}, 2, 4},
      {"textures\\gone.dds", false, false, 0, "", 0, 0, 0, {"texture-missing"}, 2, 2},
      {"textures\\broken.dds", true, false, 13, "", 0, 0, 0, {"texture-file"}, 1, 1},
      {"pack.zip\\stone.dds", true, true, 8192, "DXT1", 128, 128, 1, {}, 1, 1},
      {"textures\\odd.dds", true, false, 8192, "DXT1", 100, 64, 1, {"texture-size"}, 1, 1},
  };
  ASSERT_EQ(rows.size(), std::size(expected));
  for (size_t i = 0; i < rows.size(); ++i) {
    const TextureRow& r = rows[i];
    const Expected& e = expected[i];
    SCOPED_TRACE(e.path);
    EXPECT_EQ(r.path, e.path);
    EXPECT_EQ(r.found, e.found);
    EXPECT_EQ(r.inArchive, e.inArchive);
    EXPECT_EQ(r.length, e.length);
    EXPECT_EQ(r.format, e.format);
    EXPECT_EQ(r.width, e.width);
    EXPECT_EQ(r.height, e.height);
    EXPECT_EQ(r.mipLevels, e.mips);
    std::vector<std::string> checks;
    for (const Finding& f : r.findings) checks.emplace_back(CheckName(f.check));
    EXPECT_EQ(checks, e.checks);
    EXPECT_EQ(r.meshes, e.meshes);
    EXPECT_EQ(r.materials, e.materials);
  }
  // The sentence of a problem names the texture as a mesh spells it.
  EXPECT_EQ(FindingSentence(rows[1].findings[0]),
            "\"textures\\gone.dds\" is found neither below the mod root nor in an archive the mount lists mount at "
            "its first folder");
  // A header that is no DDS header is kept, and says so.
  ASSERT_NE(rows[2].header, nullptr);
  EXPECT_EQ(rows[2].header->status, DdsHeader::Status::NotDds);
  EXPECT_FALSE(rows[2].HeaderKnown());
}

TEST_F(TextureRows, EveryMeshAndMaterialNamingATextureIsListed) {
  const std::vector<TextureRow> rows = MakeTextureRows(host.rows);
  ASSERT_FALSE(rows.empty());
  const TextureRow& shared = rows[0];
  // Two spellings in two meshes: one row, the spelling first named kept.
  EXPECT_EQ(shared.named, "textures\\shared.dds");
  ASSERT_EQ(shared.uses.size(), 2u);
  std::vector<std::vector<MaterialPlace>> places;
  for (const TextureUse& use : shared.uses) {
    const std::span<const MaterialPlace> p = PlacesOf(host.rows[use.row].textures, use.texture);
    places.emplace_back(p.begin(), p.end());
    EXPECT_EQ(static_cast<int64_t>(p.size()), use.materials);
  }
  EXPECT_EQ(shared.uses[0].row, 0u);
  EXPECT_EQ(shared.uses[1].row, 1u);
  EXPECT_EQ(places[0], (std::vector<MaterialPlace>{{0, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 1, 0}}));
  EXPECT_EQ(places[1], (std::vector<MaterialPlace>{{1, 0, 0, 0}}));
}

// A builder that keeps no uses (no output of the command line lists the
// meshes of a texture) counts the same meshes and materials.
TEST_F(TextureRows, WithoutTheUsesTheCountsAreTheSame) {
  const std::vector<TextureRow> rows = MakeTextureRows(host.rows);
  TextureRowBuilder builder({}, false);
  for (const ResultRow& row : host.rows) builder.Add(row);
  const std::vector<TextureRow>& bare = builder.Rows();
  ASSERT_EQ(bare.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_TRUE(bare[i].uses.empty()) << i;
    EXPECT_EQ(bare[i].meshes, static_cast<int64_t>(rows[i].uses.size())) << rows[i].path;
    EXPECT_EQ(bare[i].meshes, rows[i].meshes) << rows[i].path;
    EXPECT_EQ(bare[i].materials, rows[i].materials) << rows[i].path;
    EXPECT_EQ(bare[i].path, rows[i].path);
  }
  EXPECT_EQ(bare[0].meshes, 2);  // shared.dds, which b spells Textures/Shared.DDS
}

TEST_F(TextureRows, IgnoredChecksLeaveNoProblemAndRowsComeAsTheyAreAdded) {
  CheckSet ignored;
  ignored.Add(Check::TextureMissing);
  TextureRowBuilder builder(ignored);
  builder.Add(host.rows[1]);
  builder.Add(host.rows[0]);
  const std::vector<TextureRow>& rows = builder.Rows();
  ASSERT_EQ(rows.size(), 5u);
  // b first: its own spellings and order.
  EXPECT_EQ(rows[0].path, "pack.zip\\stone.dds");
  EXPECT_EQ(rows[1].named, "Textures/Shared.DDS");
  EXPECT_EQ(rows[1].path, "textures\\shared.dds");  // as the file system names it
  EXPECT_EQ(rows[3].path, "textures\\gone.dds");
  EXPECT_TRUE(rows[3].findings.empty());
}

}  // namespace
}  // namespace vellmark
