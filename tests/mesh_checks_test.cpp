#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <string>
#include <vector>

#include "analysis/mesh_checks.h"
#include "support/mesh_writer.h"

namespace vellmark {
namespace {

using testing::GeomDesc;
using testing::LodDesc;
using testing::LodOf;
using testing::MakeMesh;

// A loaded-looking model with the given LODs, polycounts set directly.
MeshState Model(const std::vector<GeomDesc>& geoms) {
  MeshState m = MakeMesh(11, geoms);
  for (Geom& g : m.geoms) {
    for (Lod& lod : g.lods) {
      int64_t sum = 0;
      for (const Mat& mat : lod.mats) sum += mat.inum / 3;
      lod.polycount = static_cast<int32_t>(sum);
    }
  }
  m.MeshLoaded = true;
  return m;
}

struct IssueCase {
  const char* name;
  std::vector<GeomDesc> geoms;
  const char* error;
};

class MeshChecksIssues : public ::testing::TestWithParam<IssueCase> {};

TEST_P(MeshChecksIssues, BuildsTheIssueText) {
  EXPECT_EQ(CheckMesh(Model(GetParam().geoms), false).error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MeshChecksIssues,
    ::testing::Values(
        IssueCase{"clean", {{LodOf(1200, 2), LodOf(600, 2), LodOf(200)}}, ""},
        IssueCase{"duplicate", {{LodOf(150), LodOf(150)}}, "duplicate: GEOM0 LOD1"},
        IssueCase{"mixup", {{LodOf(150), LodOf(160)}}, "mixup: GEOM0 LOD1"},
        IssueCase{"falling passes", {{LodOf(500), LodOf(250)}}, ""},
        IssueCase{"duplicate of a large LOD is also not reduced", {{LodOf(500), LodOf(500)}},
                  "duplicate: GEOM0 LOD1/polycount: GEOM0 LOD1"},
        IssueCase{"previous polycount not compared across geoms", {{LodOf(100), LodOf(50)}, {LodOf(40), LodOf(30)}}, ""},
        IssueCase{"second geom numbered", {{LodOf(100)}, {LodOf(100), LodOf(100)}}, "duplicate: GEOM1 LOD1"},
        IssueCase{"drawcalls 299/3", {{LodOf(299, 3)}}, "drawcalls: GEOM0 LOD0"},
        IssueCase{"drawcalls 300/3 passes", {{LodOf(300, 3)}}, ""},
        IssueCase{"drawcalls 999/5", {{LodOf(999, 5)}}, "drawcalls: GEOM0 LOD0"},
        IssueCase{"drawcalls 1000/5 passes", {{LodOf(1000, 5)}}, ""},
        IssueCase{"drawcalls 7 at any size", {{LodOf(100000, 7)}}, "drawcalls: GEOM0 LOD0"},
        IssueCase{"drawcalls 1000/6 passes", {{LodOf(1000, 6)}}, ""},
        IssueCase{"order message before drawcalls", {{LodOf(100), LodOf(200, 3)}}, "mixup: GEOM0 LOD1/drawcalls: GEOM0 LOD1"},
        IssueCase{"reduction 199 never flagged", {{LodOf(199), LodOf(150)}}, ""},
        IssueCase{"reduction 200/100 passes", {{LodOf(200), LodOf(100)}}, ""},
        IssueCase{"reduction 200/101", {{LodOf(200), LodOf(101)}}, "polycount: GEOM0 LOD1"},
        IssueCase{"reduction 301/150 passes", {{LodOf(301), LodOf(150)}}, ""},
        IssueCase{"reduction 301/151", {{LodOf(301), LodOf(151)}}, "polycount: GEOM0 LOD1"},
        IssueCase{"reduction looks only at the last LOD", {{LodOf(900), LodOf(100), LodOf(400)}},
                  "mixup: GEOM0 LOD2/polycount: GEOM0 LOD2"},
        IssueCase{"single LOD: only drawcalls", {{LodOf(10, 3)}}, "drawcalls: GEOM0 LOD0"},
        IssueCase{"no geoms", {}, ""}),
    [](const ::testing::TestParamInfo<IssueCase>& param) {
      std::string name;
      for (char c : std::string(param.param.name)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

TEST(IsNaN, MatchesOnlyTheProcessorsDefaultNaN) {
  const struct {
    uint32_t bits;
    bool nan;
  } cases[] = {
      {0xFFC00000u, true},
      {0x7FC00000u, false},  // sign bit clear
      {0xFFC00001u, false},  // a further fraction bit
      {0xFFE00000u, false},
      {0xFF800000u, false},  // -infinity
      {0x7F800000u, false},  // +infinity
      {0x00000000u, false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsNaN(std::bit_cast<float>(c.bits)), c.nan) << std::hex << c.bits;
}

TEST(MeshChecks, NegativePolycountFallsInTheSmallestRow) {
  MeshState m = Model({{LodOf(0, 3)}});
  m.geoms[0].lods[0].polycount = -5;
  EXPECT_EQ(CheckMesh(m, false).error, "drawcalls: GEOM0 LOD0");
}

TEST(MeshChecks, TheWorkedExampleInOrder) {
  // Polycounts 500, 800, 300 with 2, 5, 1 materials and three NaN floats.
  MeshState m = Model({{LodOf(500, 2), LodOf(800, 5), LodOf(300, 1)}});
  const float nan = std::bit_cast<float>(0xFFC00000u);
  m.vertdata[0] = m.vertdata[5] = m.vertdata[23] = nan;
  EXPECT_EQ(CheckMesh(m, false).error,
            "NaNs (3)/mixup: GEOM0 LOD1/drawcalls: GEOM0 LOD1/polycount: GEOM0 LOD2");
}

TEST(MeshChecks, CountsOnlyTheDefaultNaNWithinTheFloatCount) {
  MeshState m = Model({{LodOf(10)}});
  m.vertformat = 4;
  m.vertstride = 32;
  m.vertnum = 10;
  m.vertdata.assign(90, 0.0f);  // more floats held than the count covers
  const uint32_t patterns[] = {0xFFC00000u, 0x7FC00000u, 0xFFC00001u, 0x7F800000u, 0xFF800000u};
  for (size_t i = 0; i < 5; ++i) m.vertdata[i] = std::bit_cast<float>(patterns[i]);
  m.vertdata[79] = std::bit_cast<float>(0xFFC00000u);  // last one tested
  m.vertdata[80] = std::bit_cast<float>(0xFFC00000u);  // past N = 80
  EXPECT_EQ(CountNaNs(m), 2);
  EXPECT_EQ(CheckMesh(m, false).error, "NaNs (2)");
  EXPECT_EQ(CheckMesh(m, true).error, "");  // Fast Mode: no NaN count
}

TEST(MeshChecks, NaNCountStopsAtTheFloatsHeld) {
  MeshState m = Model({});
  m.vertformat = 8;
  m.vertstride = 28;  // 3.5 floats per vertex: the count rounds to 4, 3 are held
  m.vertnum = 1;
  m.vertdata.assign(3, std::bit_cast<float>(0xFFC00000u));
  EXPECT_EQ(CountNaNs(m), 3);
}

TEST(MeshChecks, MaterialPairsGeomByGeomLodByLod) {
  MeshState m = Model({{LodOf(10, 2), LodOf(5)}, {LodOf(3)}});
  m.geoms[0].lods[0].mats[0].matu2 = 0;
  m.geoms[0].lods[0].mats[0].matu3 = 1;
  m.geoms[0].lods[0].mats[1].matu2 = 2;
  m.geoms[0].lods[0].mats[1].matu3 = -5;
  m.geoms[0].lods[1].mats[0].matu2 = -32768;
  m.geoms[1].lods[0].mats[0].matu3 = 32767;
  EXPECT_EQ(CheckMesh(m, false).u2, "[0,1][2,-5][-32768,0][0,32767]");
  EXPECT_EQ(CheckMesh(Model({}), false).u2, "");
}

TEST(AddError, SeparatesWithASlashOnlyBetweenMessages) {
  std::string issues;
  AddError(issues, "a");
  EXPECT_EQ(issues, "a");
  AddError(issues, "b");
  EXPECT_EQ(issues, "a/b");
}

}  // namespace
}  // namespace vellmark
