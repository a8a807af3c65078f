#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <string>
#include <vector>

#include "analysis/check_table.h"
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
  const MeshFindings out = CheckMesh(Model(GetParam().geoms), false);
  EXPECT_EQ(out.error, GetParam().error);
  // One finding per message, in the same order, spelling the same text.
  std::string joined;
  for (const Finding& f : out.findings) AddError(joined, FindingMessage(f));
  EXPECT_EQ(joined, GetParam().error);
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
  const MeshFindings out = CheckMesh(m, false);
  EXPECT_EQ(out.error, "NaNs (3)/mixup: GEOM0 LOD1/drawcalls: GEOM0 LOD1/polycount: GEOM0 LOD2");
  std::vector<Check> checks;
  for (const Finding& f : out.findings) checks.push_back(f.check);
  EXPECT_EQ(checks, (std::vector<Check>{Check::NaN, Check::Mixup, Check::DrawCalls, Check::Polycount}));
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
  EXPECT_TRUE(CheckMesh(m, true).findings.empty());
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

// A finding of each kind with the numbers its rule compared and its sentence.
struct FindingCase {
  const char* name;
  MeshState mesh;
  Finding finding;  // the last finding of the mesh
  const char* sentence;
};

Finding Expect(Check check, int32_t geom, int32_t lod) {
  Finding f;
  f.check = check;
  f.geom = geom;
  f.lod = lod;
  return f;
}

std::vector<FindingCase> FindingCases() {
  const float nan = std::bit_cast<float>(0xFFC00000u);
  std::vector<FindingCase> cases;
  {
    FindingCase c{"drawcalls below 300", Model({{LodOf(54, 3)}}), Expect(Check::DrawCalls, 0, 0),
                  "LOD 0 has 3 materials for 54 polygons; at most 2 are allowed below 300 polygons"};
    c.finding.polycount = 54;
    c.finding.materials = 3;
    c.finding.materialsAllowed = 2;
    cases.push_back(std::move(c));
  }
  {
    FindingCase c{"drawcalls below 1000", Model({{LodOf(2000)}, {LodOf(999, 5)}}), Expect(Check::DrawCalls, 1, 0),
                  "LOD 0 has 5 materials for 999 polygons; at most 4 are allowed below 1000 polygons"};
    c.finding.polycount = 999;
    c.finding.materials = 5;
    c.finding.materialsAllowed = 4;
    cases.push_back(std::move(c));
  }
  {
    FindingCase c{"drawcalls at any size, one polygon", Model({{LodOf(1, 7)}}), Expect(Check::DrawCalls, 0, 0),
                  "LOD 0 has 7 materials for 1 polygon; at most 2 are allowed below 300 polygons"};
    c.finding.polycount = 1;
    c.finding.materials = 7;
    c.finding.materialsAllowed = 2;
    cases.push_back(std::move(c));
    FindingCase d{"drawcalls 7 of 6", Model({{LodOf(5000, 7)}}), Expect(Check::DrawCalls, 0, 0),
                  "LOD 0 has 7 materials for 5000 polygons; at most 6 are allowed at any polygon count"};
    d.finding.polycount = 5000;
    d.finding.materials = 7;
    d.finding.materialsAllowed = 6;
    cases.push_back(std::move(d));
  }
  {
    FindingCase c{"duplicate", Model({{LodOf(150), LodOf(150)}}), Expect(Check::Duplicate, 0, 1),
                  "LOD 1 has 150 polygons, as many as LOD 0; each LOD must have fewer polygons than the one before"};
    c.finding.polycount = 150;
    c.finding.previousPolycount = 150;
    c.mesh.geoms[0].lods[1].matRecordOffset = 321;  // where the loader read the LOD's materials
    c.mesh.geoms[0].lods[1].matRecordLength = 98;
    c.finding.regionOffset = 321;
    c.finding.regionLength = 98;
    cases.push_back(std::move(c));
  }
  {
    FindingCase c{"mixup", Model({{LodOf(150), LodOf(120), LodOf(160)}}), Expect(Check::Mixup, 0, 2),
                  "LOD 2 has 160 polygons, more than the 120 of LOD 1; each LOD must have fewer polygons than the "
                  "one before"};
    c.finding.polycount = 160;
    c.finding.previousPolycount = 120;
    cases.push_back(std::move(c));
  }
  {
    FindingCase c{"polycount", Model({{LodOf(500, 2), LodOf(400), LodOf(300)}}), Expect(Check::Polycount, 0, 2),
                  "The last LOD, LOD 2, keeps 300 of the 500 polygons of LOD 0; with 3 LODs it may keep at most 166"};
    c.finding.polycount = 300;
    c.finding.firstPolycount = 500;
    c.finding.lodCount = 3;
    c.mesh.geoms[0].lods[2].matRecordOffset = 700;
    c.mesh.geoms[0].lods[2].matRecordLength = 60;
    c.finding.regionOffset = 700;
    c.finding.regionLength = 60;
    cases.push_back(std::move(c));
  }
  {
    FindingCase c{"NaNs, where the vertex floats start is known", Model({{LodOf(10)}}), Expect(Check::NaN, -1, -1),
                  "2 vertex floats are NaN; the first is at byte offset 89"};
    c.mesh.vertdataOffset = 69;
    c.mesh.vertdata[5] = c.mesh.vertdata[17] = nan;
    c.finding.nanCount = 2;
    c.finding.firstNanOffset = 89;
    c.finding.regionOffset = 89;
    c.finding.regionLength = 4;
    cases.push_back(std::move(c));
  }
  {
    FindingCase c{"one NaN", Model({{LodOf(10)}}), Expect(Check::NaN, -1, -1), "1 vertex float is NaN, at byte offset 69"};
    c.mesh.vertdataOffset = 69;
    c.mesh.vertdata[0] = nan;
    c.finding.nanCount = 1;
    c.finding.firstNanOffset = 69;
    c.finding.regionOffset = 69;
    c.finding.regionLength = 4;
    cases.push_back(std::move(c));
  }
  {
    FindingCase c{"NaNs, offset not known", Model({}), Expect(Check::NaN, -1, -1), "3 vertex floats are NaN"};
    c.mesh.vertdata[0] = c.mesh.vertdata[1] = c.mesh.vertdata[2] = nan;
    c.finding.nanCount = 3;
    cases.push_back(std::move(c));
  }
  return cases;
}

TEST(MeshChecks, FindingsCarryTheNumbersTheirRuleCompared) {
  for (const FindingCase& c : FindingCases()) {
    const MeshFindings out = CheckMesh(c.mesh, false);
    ASSERT_FALSE(out.findings.empty()) << c.name;
    EXPECT_EQ(out.findings.back(), c.finding) << c.name;
    EXPECT_EQ(FindingSentence(out.findings.back()), c.sentence) << c.name;
  }
}

TEST(MeshChecks, CheckNamesRoundTrip) {
  const char* names[] = {"nan", "duplicate", "mixup", "drawcalls", "polycount"};
  for (size_t i = 0; i < kCheckCount; ++i) {
    EXPECT_EQ(CheckName(kAllChecks[i]), names[i]);
    EXPECT_EQ(CheckFromName(names[i]), kAllChecks[i]);
  }
  for (const char* other : {"", "NaN", "drawcall", "nans", "polycount "}) EXPECT_FALSE(CheckFromName(other)) << other;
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
