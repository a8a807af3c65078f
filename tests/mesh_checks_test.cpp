/*
 * Drives the mesh checks with small hand-built models and compares the issue text, the structured
 * findings and their sentences with exact expected values. Model turns a list of LOD descriptions
 * into a mesh that looks loaded; Ranged and NonFiniteModel build on the same idea for material
 * ranges and vertex attributes. Tests then alter single fields, pass the mesh to CheckMesh, and
 * read both the slash-joined error string and the list of findings. Where a block can be streamed
 * instead of held, the mesh is written out and loaded again, or its index block is read back
 * through an in-memory file, and the findings must agree with those of a mesh that holds the
 * block. Expected texts depend on the order in which findings are made, so a reordered check shows
 * up as a failure.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "analysis/check_table.h"
#include "analysis/block_checks.h"
#include "analysis/mesh_checks.h"
#include "mesh/mesh_loader.h"
#include "support/mesh_writer.h"

namespace vellmark {
namespace {

using testing::GeomDesc;
using testing::LodDesc;
using testing::LodOf;
using testing::MakeMesh;

// A loaded-looking model with the given LODs, polycounts set directly.
MeshState Model(const std::vector<GeomDesc>& geoms) {
  // No loader runs here, so the two things the checks rely on from one are filled in by hand: each
  // LOD's polycount and the MeshLoaded flag. A test that wants an odd polycount or odd index
  // counts must set them after this call, since the sum below would otherwise overwrite or follow
  // them.
  MeshState m = MakeMesh(11, geoms);
  for (Geom& g : m.geoms) {
    for (Lod& lod : g.lods) {
      int64_t sum = 0;
      // Division is per material, so leftover indices are dropped from each one separately: two
      // materials of 4 indices give 1 + 1 = 2 polygons, not 8 / 3.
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
  // The whole expected issue text, messages joined by slashes; empty when the model must pass.
  const char* error;
};

class MeshChecksIssues : public ::testing::TestWithParam<IssueCase> {};

TEST_P(MeshChecksIssues, BuildsTheIssueText) {
  // The second argument is Fast Mode; false runs the checks that read vertex and index data as
  // well.
  const MeshFindings out = CheckMesh(Model(GetParam().geoms), false);
  EXPECT_EQ(out.error, GetParam().error);
  // One finding per message, in the same order, spelling the same text.
  std::string joined;
  // Rebuilding the text from the findings ties the two outputs together: a message added to one
  // and not the other, or in another order, makes the strings differ. This works as long as no
  // findings are left unlisted, because that closing note has no finding of its own.
  for (const Finding& f : out.findings) AddError(joined, FindingMessage(f));
  EXPECT_EQ(joined, GetParam().error);
}

// The rows sit on both sides of each default bound. Materials: at most 2 below 300 polygons, 4
// below 1000, 6 from there on. Reduction: applies once LOD 0 has 200 polygons, and the last LOD
// may keep LOD 0's count divided by the number of LODs, rounded down, so 301 over 2 LODs allows
// 150 and 151 is flagged. With 900, 100, 400 the limit is 300, so the last LOD fails it and is
// also a mixup against the 100 before it.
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
      // GoogleTest accepts only letters, digits and underscores in a parameter name, and the names
      // must differ within the suite. "drawcalls 299/3" becomes "drawcalls_299_3", so two cases
      // must not differ in punctuation alone.
      std::string name;
      // The cast matters because isalnum is undefined for negative values, which a plain char can
      // hold.
      for (char c : std::string(param.param.name)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

// The match is on one exact bit pattern: sign set, exponent all ones, and only the top fraction
// bit set. The remaining NaNs and the infinities belong to the separate nonfinite check, so a
// wider match here would count them twice.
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
  // bit_cast carries the pattern over unchanged, where a numeric conversion would make an ordinary
  // number of it. On failure the pattern is printed in hex to identify the row.
  for (const auto& c : cases) EXPECT_EQ(IsNaN(std::bit_cast<float>(c.bits)), c.nan) << std::hex << c.bits;
}

TEST(MeshChecks, NegativePolycountFallsInTheSmallestRow) {
  MeshState m = Model({{LodOf(0, 3)}});
  // Set after Model, which computed 0 from the index counts. -5 is below 300, so the limit is 2
  // materials and the 3 present are reported; a negative count must not slip past the table of
  // bounds.
  m.geoms[0].lods[0].polycount = -5;
  EXPECT_EQ(CheckMesh(m, false).error, "drawcalls: GEOM0 LOD0");
}

// Traces one mesh through several rules. 800 exceeds the 500 before it, giving the mixup; 800
// polygons allow 4 materials and LOD 1 has 5, giving drawcalls; 500 / 3 = 166 is the most the last
// LOD may keep and it has 300, giving polycount. The NaN count comes first because it concerns the
// whole vertex block, ahead of the walk over the LODs.
TEST(MeshChecks, TheWorkedExampleInOrder) {
  // Polycounts 500, 800, 300 with 2, 5, 1 materials and three NaN floats.
  MeshState m = Model({{LodOf(500, 2), LodOf(800, 5), LodOf(300, 1)}});
  const float nan = std::bit_cast<float>(0xFFC00000u);
  // Index 23 relies on the default vertex block of MakeMesh holding at least 24 floats.
  m.vertdata[0] = m.vertdata[5] = m.vertdata[23] = nan;
  const MeshFindings out = CheckMesh(m, false);
  EXPECT_EQ(out.error, "NaNs (3)/mixup: GEOM0 LOD1/drawcalls: GEOM0 LOD1/polycount: GEOM0 LOD2");
  std::vector<Check> checks;
  for (const Finding& f : out.findings) checks.push_back(f.check);
  EXPECT_EQ(checks, (std::vector<Check>{Check::NaN, Check::Mixup, Check::DrawCalls, Check::Polycount}));
}

// The number of floats tested comes from the header fields: 10 vertices of 32 bytes, divided by
// the vertformat of 4, give N = 80. Of the two patterns placed around that edge, index 79 counts
// and index 80 does not; with the one at index 0 that makes 2.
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
  // The other NaNs and the infinities are nonfinite's.
  EXPECT_EQ(CheckMesh(m, false).error, "NaNs (2)/nonfinite (4)");
  EXPECT_EQ(CheckMesh(m, true).error, "");  // Fast Mode: no NaN count
  EXPECT_TRUE(CheckMesh(m, true).findings.empty());
}

// The computed count is also capped by the size of vertdata. Here 28 / 8 = 3.5 rounds to 4, and
// without the cap the loop would read one float past the 3 held.
TEST(MeshChecks, NaNCountStopsAtTheFloatsHeld) {
  MeshState m = Model({});
  m.vertformat = 8;
  m.vertstride = 28;  // 3.5 floats per vertex: the count rounds to 4, 3 are held
  m.vertnum = 1;
  m.vertdata.assign(3, std::bit_cast<float>(0xFFC00000u));
  EXPECT_EQ(CountNaNs(m), 3);
}

// Each material adds one [matu2,matu3] pair, with nothing between pairs and no mark where a LOD or
// geom ends. A value the test does not set prints as 0, so a material is never skipped, and only a
// mesh without materials gives an empty text. The extremes -32768 and 32767 show that the sign is
// kept.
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
  // Compared as a whole, so a number that the check fills in but the case does not expect also
  // fails.
  Finding finding;  // the last finding of the mesh
  const char* sentence;
};

// Sets only where the finding is; the other fields keep their defaults until the case fills in the
// numbers its rule uses. A geom and LOD of -1 stand for a finding about the whole mesh, as with
// NaNs.
Finding Expect(Check check, int32_t geom, int32_t lod) {
  Finding f;
  f.check = check;
  f.geom = geom;
  f.lod = lod;
  return f;
}

// Each mesh is arranged so that the finding of interest is the last one, which is the one the test
// reads. The expected numbers are written out by hand rather than computed, so that they check the
// rule's arithmetic.
std::vector<FindingCase> FindingCases() {
  const float nan = std::bit_cast<float>(0xFFC00000u);
  std::vector<FindingCase> cases;
  {
    FindingCase c{"drawcalls below 300", Model({{LodOf(54, 3)}}), Expect(Check::DrawCalls, 0, 0),
                  "LOD 0 has 3 materials for 54 polygons; at most 2 are allowed below 300 polygons"};
    c.finding.polycount = 54;
    c.finding.materials = 3;
    c.finding.materialsAllowed = 2;
    c.finding.allowedBelow = 300;
    cases.push_back(std::move(c));
  }
  {
    // The first geom passes and the second fails, so the finding must carry geom 1. The sentence
    // names only the LOD, which leaves the geom field as the place where the difference shows.
    FindingCase c{"drawcalls below 1000", Model({{LodOf(2000)}, {LodOf(999, 5)}}), Expect(Check::DrawCalls, 1, 0),
                  "LOD 0 has 5 materials for 999 polygons; at most 4 are allowed below 1000 polygons"};
    c.finding.polycount = 999;
    c.finding.materials = 5;
    c.finding.materialsAllowed = 4;
    c.finding.allowedBelow = 1000;
    cases.push_back(std::move(c));
  }
  {
    // Seven materials break each of the three limits, but the bound reported is that of the first
    // row the polycount falls under, here 2 below 300. One polygon also tests the singular form in
    // the sentence.
    FindingCase c{"drawcalls at any size, one polygon", Model({{LodOf(1, 7)}}), Expect(Check::DrawCalls, 0, 0),
                  "LOD 0 has 7 materials for 1 polygon; at most 2 are allowed below 300 polygons"};
    c.finding.polycount = 1;
    c.finding.materials = 7;
    c.finding.materialsAllowed = 2;
    c.finding.allowedBelow = 300;
    cases.push_back(std::move(c));
    FindingCase d{"drawcalls 7 of 6", Model({{LodOf(5000, 7)}}), Expect(Check::DrawCalls, 0, 0),
                  "LOD 0 has 7 materials for 5000 polygons; at most 6 are allowed at any polygon count"};
    d.finding.polycount = 5000;
    d.finding.materials = 7;
    d.finding.materialsAllowed = 6;
    // -1 means the limit has no upper polygon bound: 5000 lies beyond both 300 and 1000, and the
    // sentence says "at any polygon count" instead of naming a number.
    d.finding.allowedBelow = -1;
    cases.push_back(std::move(d));
  }
  {
    FindingCase c{"duplicate", Model({{LodOf(150), LodOf(150)}}), Expect(Check::Duplicate, 0, 1),
                  "LOD 1 has 150 polygons, as many as LOD 0; each LOD must have fewer polygons than the one before"};
    c.finding.polycount = 150;
    c.finding.previousPolycount = 150;
    c.mesh.geoms[0].lods[1].matRecordOffset = 321;  // where the loader read the LOD's materials
    c.mesh.geoms[0].lods[1].matRecordLength = 98;
    // The region to point at is copied from the LOD's own material record, the second LOD's here,
    // not from the LOD it is compared with.
    c.finding.regionOffset = 321;
    c.finding.regionLength = 98;
    cases.push_back(std::move(c));
  }
  {
    // The comparison is with the LOD directly before, so 160 is set against 120 and not against
    // LOD 0's 150. LOD 0 stays below 200 polygons, which keeps the reduction rule quiet and leaves
    // the mixup as the last finding. No material record is set, so the region keeps its defaults.
    FindingCase c{"mixup", Model({{LodOf(150), LodOf(120), LodOf(160)}}), Expect(Check::Mixup, 0, 2),
                  "LOD 2 has 160 polygons, more than the 120 of LOD 1; each LOD must have fewer polygons than the "
                  "one before"};
    c.finding.polycount = 160;
    c.finding.previousPolycount = 120;
    cases.push_back(std::move(c));
  }
  {
    // The counts fall at each step and the materials stay within bounds, so only the reduction
    // rule speaks: 500 / 3 rounds down to 166 and the last LOD has 300.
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
    // The offset of a float is the start of the vertex floats plus 4 bytes for each one before it:
    // 69 + 4 * 5 = 89. The region covers that first float alone, hence the length of 4, while
    // index 17 only adds to the count.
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
    // Without a vertdataOffset there is no position to give, so the first offset and the region
    // stay at their defaults and the sentence stops after the count.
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
    // The last finding is compared field by field with the expected one; the assertion before it
    // is needed because back() on an empty list is undefined.
    EXPECT_EQ(out.findings.back(), c.finding) << c.name;
    EXPECT_EQ(FindingSentence(out.findings.back()), c.sentence) << c.name;
  }
}

// Thresholds a mod sets move the rules' bounds, and the sentences say the
// bounds in force.
TEST(MeshChecks, ThresholdsSetOtherwiseMoveTheBounds) {
  struct Case {
    const char* name;
    CheckThresholds thresholds;
    std::vector<GeomDesc> geoms;
    const char* error;     // with the thresholds
    const char* sentence;  // of the last finding; "" for none
  };
  // Each set changes one or two values and leaves the rest at their defaults. With fewPolygons at
  // 100, for instance, 150 polygons move on to the next row, below 1000 with 4 materials allowed,
  // so 3 pass.
  CheckThresholds fewer;
  fewer.fewPolygons = 100;
  CheckThresholds oneMaterial;
  oneMaterial.fewPolygonsMaterials = 1;
  CheckThresholds larger;
  larger.somePolygons = 2000;
  larger.mostMaterials = 8;
  CheckThresholds early;
  // The bound is inclusive: LOD 0 is checked from this count on. At 100, a LOD 0 of 150 is tested
  // and may leave 150 / 2 = 75 polygons in the last LOD; at the default of 200 it would not be
  // tested.
  early.reductionFrom = 100;
  CheckThresholds late;
  late.reductionFrom = 1000;
  const Case cases[] = {
      {"150 polygons are no longer few", fewer, {{LodOf(150, 3)}}, "", ""},
      {"54 polygons with 2 materials, one allowed",
       oneMaterial,
       {{LodOf(54, 2)}},
       "drawcalls: GEOM0 LOD0",
       "LOD 0 has 2 materials for 54 polygons; at most 1 is allowed below 300 polygons"},
      {"1500 polygons are below the larger bound",
       larger,
       {{LodOf(1500, 5)}},
       "drawcalls: GEOM0 LOD0",
       "LOD 0 has 5 materials for 1500 polygons; at most 4 are allowed below 2000 polygons"},
      {"7 materials pass when 8 are allowed", larger, {{LodOf(5000, 7)}}, "", ""},
      {"a LOD 0 of 150 is checked from 100",
       early,
       {{LodOf(150), LodOf(100)}},
       "polycount: GEOM0 LOD1",
       "The last LOD, LOD 1, keeps 100 of the 150 polygons of LOD 0; with 2 LODs it may keep at most 75"},
      {"a LOD 0 of 500 is not checked from 1000", late, {{LodOf(500), LodOf(400), LodOf(300)}}, "", ""},
  };
  for (const Case& c : cases) {
    const MeshState m = Model(c.geoms);
    CheckInput in{m, {}};
    in.thresholds = c.thresholds;
    const MeshFindings out = CheckMesh(in, false);
    EXPECT_EQ(out.error, c.error) << c.name;
    // Guards the case itself. If the defaults gave the same text, the row would pass even when the
    // thresholds were ignored.
    EXPECT_NE(CheckMesh(m, false).error, c.error) << c.name << ": the defaults give the same";
    if (*c.sentence != '\0') {
      ASSERT_FALSE(out.findings.empty()) << c.name;
      EXPECT_EQ(FindingSentence(out.findings.back()), c.sentence) << c.name;
    }
  }
}

// The names are a fixed spelling that must convert both ways. The list follows the order of
// kAllChecks, so a new check needs its name at the same position here.
TEST(MeshChecks, CheckNamesRoundTrip) {
  const char* names[] = {"nan",
                         "duplicate",
                         "mixup",
                         "drawcalls",
                         "polycount",
                         "range",
                         "triangles",
                         "index",
                         "texture-file",
                         "texture-size",
                         "texture-missing",
                         "nonfinite",
                         "template-mesh",
                         "template-collision",
                         "template-geometry",
                         "template-collision-name",
                         "template-include",
                         "lod-distance",
                         "unused-mesh"};
  // Must stop the test on failure, since the loop below indexes both arrays up to kCheckCount.
  ASSERT_EQ(std::size(names), kCheckCount);
  for (size_t i = 0; i < kCheckCount; ++i) {
    EXPECT_EQ(CheckName(kAllChecks[i]), names[i]);
    EXPECT_EQ(CheckFromName(names[i]), kAllChecks[i]);
  }
  // Lookup takes the exact name only: another case, a missing or extra letter, or a trailing space
  // finds nothing.
  for (const char* other : {"", "NaN", "drawcall", "nans", "polycount "}) EXPECT_FALSE(CheckFromName(other)) << other;
}

// A mesh of one LOD whose materials have the given ranges, over a vertex
// block of vertnum vertices and an index block of indexnum indices (all 0
// unless set), loaded as in full mode: the index block starts at offset 1000.
struct MatRange {
  // istart and inum count indices, vstart and vnum count vertices. They are signed, so a case can
  // also hold negative values.
  int32_t istart, inum, vstart, vnum;
};
MeshState Ranged(const std::vector<MatRange>& mats, int32_t indexnum, int32_t vertnum) {
  // Asks for as many materials as there are ranges, with no polygons; the loop then replaces the
  // ranges MakeMesh gave them.
  MeshState m = Model({{LodOf(0, static_cast<int>(mats.size()))}});
  for (size_t k = 0; k < mats.size(); ++k) {
    Mat& mat = m.geoms[0].lods[0].mats[k];
    mat.istart = mats[k].istart;
    mat.inum = mats[k].inum;
    mat.vstart = mats[k].vstart;
    mat.vnum = mats[k].vnum;
  }
  // Set by hand because Model summed the index counts before they were replaced. One polygon is
  // below 300, so a case may have up to 2 materials before drawcalls would add a finding of its
  // own.
  m.geoms[0].lods[0].polycount = 1;
  m.indexnum = indexnum;
  // A negative count would turn into a huge size when cast, so it becomes an empty block.
  m.indexdata.assign(static_cast<size_t>(std::max(0, indexnum)), 0);
  m.indexdataOffset = 1000;
  m.vertnum = vertnum;
  return m;
}

struct RangeCase {
  const char* name;
  MeshState mesh;
  const char* error;     // full mode
  const char* sentence;  // of the last finding; "" when none
};

// Each range is tested at its edge: istart 6 with inum 3 ends at 9, which fits a block of 9 and
// fails one of 8. Where both ranges of one material are wrong there is still one finding, and its
// sentence joins the two parts. For partial triangles the remainder is reported, 4 leaving 1 and 5
// leaving 2.
std::vector<RangeCase> RangeCases() {
  std::vector<RangeCase> cases = {
      {"ranges ending at the blocks' ends", Ranged({{0, 6, 0, 4}, {6, 3, 2, 2}}, 9, 4), "", ""},
      {"an index range one past the block", Ranged({{0, 6, 0, 4}, {6, 3, 0, 4}}, 8, 4), "range: GEOM0 LOD0 MAT1",
       "The index range (istart 6, inum 3) ends at 9, past the 8 indices of the index block"},
      {"a vertex range one past the block", Ranged({{0, 3, 2, 3}}, 3, 4), "range: GEOM0 LOD0 MAT0",
       "The vertex range (vstart 2, vnum 3) ends at 5, past the 4 vertices of the vertex block"},
      {"a negative istart", Ranged({{-3, 3, 0, 1}}, 3, 1), "range: GEOM0 LOD0 MAT0",
       "The index range (istart -3, inum 3) starts before the index block"},
      {"a negative vnum, which the index check leaves to the range check", Ranged({{0, 3, 0, -1}}, 3, 1),
       "range: GEOM0 LOD0 MAT0", "The vertex range (vstart 0, vnum -1) has a negative count"},
      {"both ranges outside", Ranged({{0, 3, 0, 1}, {3, 3, 1, 1}}, 3, 1), "range: GEOM0 LOD0 MAT1",
       "The index range (istart 3, inum 3) ends at 6, past the 3 indices of the index block; the vertex range "
       "(vstart 1, vnum 1) ends at 2, past the 1 vertex of the vertex block"},
      {"a partial triangle", Ranged({{0, 4, 0, 1}}, 4, 1), "triangles: GEOM0 LOD0 MAT0",
       "inum 4 is not a multiple of 3; 1 index is left over"},
      {"two indices over", Ranged({{0, 5, 0, 1}}, 5, 1), "triangles: GEOM0 LOD0 MAT0",
       "inum 5 is not a multiple of 3; 2 indices are left over"},
      {"the largest index vnum - 1", Ranged({{0, 3, 0, 40}}, 3, 40), "", ""},
      {"an index of vnum", Ranged({{0, 3, 0, 40}}, 3, 40), "index: GEOM0 LOD0 MAT0",
       "1 index of the material's range is 40 or more, past its 40 vertices; it is 40, at byte offset 1004"},
      {"indices above 32767 in a large material", Ranged({{0, 3, 0, 33000}}, 3, 33000), "", ""},
      {"an index past a large material, negative as a signed number", Ranged({{0, 6, 0, 33000}}, 6, 33000),
       "index: GEOM0 LOD0 MAT0",
       "2 indices of the material's range are 33000 or more, past its 33000 vertices; the first is 65535, at byte "
       "offset 1006"},
      {"only the material's own indices", Ranged({{0, 3, 0, 2}, {3, 3, 0, 9}}, 6, 9), "", ""},
  };
  // These numbers are positions in the table above, with 8 being "the largest index vnum - 1". A
  // row inserted before them shifts the indices onto the wrong cases. The rows not listed here
  // keep indices of 0.
  cases[8].mesh.indexdata = {0, 39, 39};
  cases[9].mesh.indexdata = {0, 39, 40};
  cases[10].mesh.indexdata = {static_cast<int16_t>(32999), static_cast<int16_t>(32768), 0};  // read as 32999, 32768
  cases[11].mesh.indexdata = {0, 0, 0, -1, 5, -1};  // -1 reads as 65535
  cases[12].mesh.indexdata = {0, 1, 1, 8, 8, 8};     // 8 is past the first material's 2, not the second's 9
  return cases;
}

TEST(MeshChecks, RangesTrianglesAndIndicesAtTheirBoundaries) {
  for (const RangeCase& c : RangeCases()) {
    const MeshFindings out = CheckMesh(c.mesh, false);
    EXPECT_EQ(out.error, c.error) << c.name;
    if (out.findings.empty()) continue;
    EXPECT_EQ(FindingSentence(out.findings.back()), c.sentence) << c.name;
    // Range and triangles need only the counts: Fast Mode finds them too;
    // the index check reads the indices and is skipped.
    const std::string fast = CheckMesh(c.mesh, true).error;
    EXPECT_EQ(fast, out.findings.back().check == Check::Index ? "" : c.error) << c.name;
  }
}

// A scan never holds the vertex block and streams the index block past
// the checks, which keep it for the materials that follow: the index check
// finds in a file what it finds in a model holding the block.
TEST(MeshChecks, TheIndexCheckFindsTheIndicesTheLoaderStreamed) {
  for (const RangeCase& c : RangeCases()) {
    // This also leaves out the two rows with 33000 vertices, which the in-memory test above
    // covers.
    if (c.mesh.vertnum < 0 || c.mesh.vertnum > 100) continue;  // the writer writes vertnum vertices
    const std::vector<uint8_t> bytes = testing::WriteMesh(c.mesh, MeshKind::Static);
    MemorySource source(bytes);
    MeshState loaded;
    BlockChecks blocks;
    // The BlockChecks object receives the blocks as the loader reads them, and CheckMesh later
    // works from what it left in the loaded mesh.
    ASSERT_TRUE(LoadMeshFromSource(source, "m.staticmesh", loaded, LoadOptions{false, nullptr, kDefaultRecordBudget, &blocks}).ok)
        << c.name;
    EXPECT_EQ(CheckMesh(loaded, false).error, c.error) << c.name;
  }
}

TEST(MeshChecks, AnIndexFindingCarriesItsNumbers) {
  // The material covers positions 3 to 8, with the values 0, 7, 3, 4, 1, 4. With 4 vertices the
  // largest valid index is 3, so three are bad and the first is the 7 at position 4. Indices take
  // 2 bytes each, which puts it at 1000 + 2 * 4 = 1008.
  MeshState m = Ranged({{3, 6, 0, 4}}, 9, 4);
  m.indexdata = {9, 9, 9, 0, 7, 3, 4, 1, 4};
  // A material record is given as well, to show that an index finding prefers the more exact
  // place.
  m.geoms[0].lods[0].matRecordOffset = 500;
  m.geoms[0].lods[0].matRecordLength = 90;
  const MeshFindings out = CheckMesh(m, false);
  ASSERT_EQ(out.findings.size(), 1u);
  const Finding& f = out.findings[0];
  EXPECT_EQ(f.check, Check::Index);
  EXPECT_EQ(f.mat, 0);
  EXPECT_EQ(f.vnum, 4);
  EXPECT_EQ(f.badIndices, 3);  // 7, 4 and 4; the 9s before istart are not the material's
  EXPECT_EQ(f.firstBadIndex, 7);
  EXPECT_EQ(f.firstBadIndexOffset, 1000 + 2 * 4);
  EXPECT_EQ(f.regionOffset, 1008);  // the index, not the material record
  EXPECT_EQ(f.regionLength, 2);
  // Offset 0 is the header's: where the index block starts is not known.
  m.indexdataOffset = 0;
  // The bad index is still found; only its offset becomes -1, for not known.
  EXPECT_EQ(CheckMesh(m, false).findings[0].firstBadIndexOffset, -1);
}

// The second argument of TallyIndices is the block position of the piece's first index, which lets
// the tally place a piece within the material's range. The tally adds up over calls, so the pieces
// of one block share one object. The sizes include pieces wholly outside the range and, with 5
// into 12, a shorter last piece.
TEST(MeshChecks, TheIndexTallyTakesTheBlockInPieces) {
  Mat mat;
  mat.istart = 2;
  mat.inum = 9;
  mat.vnum = 5;
  // The 9s at positions 0, 1 and 11 are bad values just outside the range, so a range off by one
  // changes the count.
  const std::vector<int16_t> block = {9, 9, 0, 5, 1, 6, 2, -1, 3, 4, 7, 9};
  IndexTally whole;
  TallyIndices(block, 0, mat, whole);
  EXPECT_EQ(whole.count, 4);  // 5, 6, 65535 and 7 of positions 2 to 10
  for (const size_t piece : {1u, 2u, 3u, 5u}) {
    IndexTally tally;
    for (size_t at = 0; at < block.size(); at += piece) {
      const size_t n = std::min(piece, block.size() - at);
      TallyIndices(std::span(block).subspan(at, n), static_cast<int64_t>(at), mat, tally);
    }
    EXPECT_EQ(tally.count, whole.count) << piece;
    // The first bad index must be the block's first, not the last piece's: later pieces may only
    // add to the count.
    EXPECT_EQ(tally.firstValue, 5) << piece;
    EXPECT_EQ(tally.firstPosition, 3) << piece;
  }
}

// A range longer than the tally counts at a time: every bad index is
// counted, on both sides of each of its counting blocks' edges.
TEST(MeshChecks, TheIndexTallyCountsPastItsBlocksOfIndices) {
  Mat mat;
  // Starting at 1 puts block positions and range positions one apart: position 65,536 is the
  // range's 65,536th index and 65,537 begins the next 65,536. Marking both sides catches an edge
  // counted twice or left out.
  mat.istart = 1;
  mat.inum = 199'998;
  mat.vnum = 10;
  std::vector<int16_t> block(200'000, 3);
  for (const size_t at : {0u, 1u, 65'536u, 65'537u, 131'072u, 131'073u, 199'998u, 199'999u}) block[at] = 10;
  // Read as signed, -2 would be below 10 and pass; it has to be compared as 65534.
  block[65'537] = -2;  // 65534
  IndexTally tally;
  TallyIndices(block, 0, mat, tally);
  EXPECT_EQ(tally.count, 6);  // not positions 0 and 199,999, outside the range
  EXPECT_EQ(tally.firstValue, 10);
  EXPECT_EQ(tally.firstPosition, 1);
}

// Sound ranges are settled by their largest index, taken in lanes of 32
// with the rest one by one: one bad index is found wherever it lies.
TEST(MeshChecks, TheIndexTallyFindsOneBadIndexAnywhereInTheRange) {
  Mat mat;
  mat.istart = 0;
  mat.inum = 70;
  mat.vnum = 1000;
  // 70 indices make two lanes of 32 and a rest of 6. The positions are the first and last of each
  // lane, the first of the rest and the very last index, the places a wrong lane bound would miss.
  // The other indices are 999, the largest value that 1000 vertices allow.
  for (const size_t at : {0u, 1u, 31u, 32u, 33u, 63u, 64u, 65u, 69u}) {
    std::vector<int16_t> block(70, 999);
    block[at] = 1000;
    IndexTally tally;
    TallyIndices(block, 0, mat, tally);
    EXPECT_EQ(tally.count, 1) << at;
    EXPECT_EQ(tally.firstPosition, static_cast<int64_t>(at)) << at;
  }
}

// A file in memory, for the checks that read a block again.
class BytesFile final : public InputFile {
 public:
  // Takes the bytes by value, so a test can change its own vector afterwards without changing the
  // file.
  explicit BytesFile(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  int64_t Length() const override { return static_cast<int64_t>(bytes_.size()); }
  // A read that crosses the end comes back short, and one that starts at or past the end returns
  // 0: with 10 bytes held, asking for 5 at offset 8 copies 2. The caller has to compare the result
  // with what it asked for.
  int64_t ReadAt(int64_t offset, void* dst, int64_t n) override {
    if (offset >= Length()) return 0;
    n = std::min(n, Length() - offset);
    std::memcpy(dst, bytes_.data() + offset, static_cast<size_t>(n));
    return n;
  }

 private:
  std::vector<uint8_t> bytes_;
};

TEST(MeshChecks, AnIndexBlockTooLargeToKeepIsReadAgainFromItsFile) {
  // Two materials over a block of more than one chunk; a bad index of the
  // first lies past the first chunk, one of the second in its last three.
  const int32_t n = static_cast<int32_t>(kIndexChunk) + 10;
  MeshState kept = Ranged({{0, n, 0, 10}, {n - 3, 3, 0, 2}}, n, 10);
  kept.indexdata[static_cast<size_t>(kIndexChunk) + 4] = 10;
  // A value of 2 is bad only for the second material, which has 2 vertices; the first covers the
  // same position but has 10. Each material thus has exactly one bad index.
  kept.indexdata[static_cast<size_t>(n) - 2] = 2;
  // Filler up to offset 1000, where Ranged says the index block starts; the indices follow as 2
  // bytes each, low byte first.
  std::vector<uint8_t> bytes(1000, 0xEE);
  for (const int16_t index : kept.indexdata) {
    bytes.push_back(static_cast<uint8_t>(index & 0xFF));
    bytes.push_back(static_cast<uint8_t>((index >> 8) & 0xFF));
  }
  const MeshFindings whole = CheckMesh(kept, false);
  ASSERT_EQ(whole.findings.size(), 2u) << whole.error;

  MeshState streamed = kept;
  // With the held copy gone and the block marked as not kept, the indices can come only from the
  // file, so matching findings prove that it was read.
  streamed.indexdata.clear();
  streamed.streamed.vertexBlock = true;
  streamed.streamed.indexBlockKept = false;
  BytesFile file(bytes);
  CheckInput in{streamed, {}};
  in.file = &file;
  const MeshFindings again = CheckMesh(in, false);
  ASSERT_EQ(again.findings.size(), 2u) << again.error;
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(again.findings[i].mat, whole.findings[i].mat);
    EXPECT_EQ(again.findings[i].badIndices, 1);
    EXPECT_EQ(again.findings[i].firstBadIndex, whole.findings[i].firstBadIndex);
    EXPECT_EQ(again.findings[i].firstBadIndexOffset, whole.findings[i].firstBadIndexOffset);
  }
  // Position kIndexChunk + 4 lies in the second chunk, so the offset is right only if the position
  // counts on from the chunk before.
  EXPECT_EQ(again.findings[0].firstBadIndexOffset, 1000 + 2 * (kIndexChunk + 4));

  // No file to read again, or one that no longer holds the block: the
  // check says nothing rather than something wrong.
  EXPECT_TRUE(CheckMesh(streamed, false).findings.empty());
  // One byte less cuts the last index in half. Both bad indices are still in the file, yet nothing
  // is reported, since a block that cannot be read whole gives no finding.
  bytes.resize(bytes.size() - 1);
  BytesFile cut(bytes);
  in.file = &cut;
  EXPECT_TRUE(CheckMesh(in, false).findings.empty());
}

TEST(MeshChecks, LaterChecksFollowTheFirstFiveInTheErrorText) {
  // drawcalls at LOD 0 and a mixup at LOD 1; a partial triangle at LOD 0.
  MeshState m = Model({{LodOf(100, 3), LodOf(200)}});
  // Changed after Model, so the polycount stays 100 and only the triangle check sees the 2
  // leftover indices. The finding concerns LOD 0 but comes after LOD 1's mixup: the range,
  // triangle and index checks follow the whole walk over the LODs.
  m.geoms[0].lods[0].mats[1].inum = 2;
  EXPECT_EQ(CheckMesh(m, false).error,
            "drawcalls: GEOM0 LOD0/mixup: GEOM0 LOD1/triangles: GEOM0 LOD0 MAT1");
}

// A texture named by material 1 of LOD 0, of the given length and first bytes.
NamedTexture Texture(const std::vector<uint8_t>& head, int64_t length) {
  // The length is stated apart from the bytes given, so a case can describe a file of 100000 bytes
  // while holding only its header.
  NamedTexture t{"textures/t.dds", 0, 0, 1,
                 TextureFile{length, std::make_shared<const DdsHeader>(ParseDdsHeader(head))}};
  return t;
}

TEST(MeshChecks, TexturesThatCannotBeUsed) {
  using testing::DdsDesc;
  using testing::DdsHeaderBytes;
  // DXT1 stores each 4x4 block in 8 bytes, so 64x64 takes 256 * 8 = 2048. The smaller levels add
  // 512, 128, 32, and then 8 for each of 4x4, 2x2 and 1x1, which still fill a block. That makes
  // 2744, and 2872 with the header.
  const std::vector<uint8_t> dxt1 = DdsHeaderBytes({64, 64, 7, "DXT1"});  // needs 128 + 2744 bytes
  std::vector<uint8_t> cut = dxt1;
  cut.resize(100);
  // The issue text gives the file name alone and the sentence the whole path. A file may break two
  // rules at once: 12x4 in DXT5 needs 3 blocks of 16 bytes after the header, 176 in all, so 130 is
  // too short, and 12 is no power of two. A file longer than needed passes.
  const struct {
    const char* name;
    NamedTexture texture;
    const char* error;
    const char* sentence;
  } cases[] = {
      {"a DXT1 with all its mips", Texture(dxt1, 2872), "", ""},
      {"a few bytes more", Texture(dxt1, 2880), "", ""},
      {"one byte short", Texture(dxt1, 2871), "texture-file: GEOM0 LOD0 MAT1 (t.dds)",
       "\"textures/t.dds\" is 2871 bytes long; its header (64x64, DXT1, 7 mip levels) needs 2872"},
      {"not a DDS", Texture({'P', 'N', 'G', ' ', 0, 0}, 5000), "texture-file: GEOM0 LOD0 MAT1 (t.dds)",
       "\"textures/t.dds\" does not start with \"DDS \": it is not a DDS file"},
      {"the header cut short", Texture(cut, 100), "texture-file: GEOM0 LOD0 MAT1 (t.dds)",
       "\"textures/t.dds\" is 100 bytes long and ends inside its 128-byte DDS header"},
      {"sides not powers of two", Texture(DdsHeaderBytes({300, 256, 1, "DXT5"}), 100000),
       "texture-size: GEOM0 LOD0 MAT1 (t.dds)",
       "\"textures/t.dds\" is 300x256; the sides of a DDS texture must be powers of two"},
      {"short and not square", Texture(DdsHeaderBytes({12, 4, 1, "DXT5"}), 130),
       "texture-file: GEOM0 LOD0 MAT1 (t.dds)/texture-size: GEOM0 LOD0 MAT1 (t.dds)",
       "\"textures/t.dds\" is 12x4; the sides of a DDS texture must be powers of two"},
      {"a format not known: nothing to say of its length", Texture(DdsHeaderBytes({64, 64, 1, "ABCD"}), 130), "", ""},
      {"a file not read", NamedTexture{"textures/t.dds", 0, 0, 1, TextureFile{10, nullptr}}, "", ""},
      {"a file not found", NamedTexture{"textures/t.dds", 0, 0, 1, std::nullopt}, "", ""},
  };
  // Two materials, because the textures are attached to material 1.
  const MeshState mesh = Model({{LodOf(10, 2)}});
  for (const auto& c : cases) {
    const MeshFindings out = CheckMesh(mesh, false, std::span(&c.texture, 1));
    EXPECT_EQ(out.error, c.error) << c.name;
    EXPECT_EQ(CheckMesh(mesh, true, std::span(&c.texture, 1)).error, c.error) << c.name;  // Fast Mode too
    if (!out.findings.empty()) {
      EXPECT_EQ(FindingSentence(out.findings.back()), c.sentence) << c.name;
    }
  }
}

TEST(MeshChecks, ATextureFoundNowhereIsAFindingOnlyWhenEveryPlaceWasSeen) {
  const MeshState mesh = Model({{LodOf(10, 2), LodOf(5, 2)}});
  const std::vector<NamedTexture> textures = {
      Texture(testing::DdsHeaderBytes({64, 64, 1, "DXT1"}), 128 + 2048),
      {"", 0, 0, 0, std::nullopt},  // a slot without a texture
      {"Objects\\gone.dds", 0, 1, 1, std::nullopt},
  };
  for (const bool fast : {false, true}) {
    EXPECT_EQ(CheckMesh(mesh, fast, textures).error, "") << fast;
    CheckInput whole{mesh, textures};
    // Without this flag a texture that was not found may simply lie in a place nobody looked, so
    // the check stays silent. With it, absence is a finding, while the slot with an empty name is
    // still skipped.
    whole.texturesSeenWhole = true;
    const MeshFindings out = CheckMesh(whole, fast);
    EXPECT_EQ(out.error, "texture-missing: GEOM0 LOD1 MAT1 (gone.dds)") << fast;
    ASSERT_EQ(out.findings.size(), 1u);
    EXPECT_EQ(out.findings[0].texture, "Objects\\gone.dds");
    EXPECT_EQ(FindingSentence(out.findings[0]),
              "\"Objects\\gone.dds\" is found neither below the mod root nor in an archive the mount lists mount "
              "at its first folder");
  }
}

// A mesh naming thousands of missing textures: the row keeps its first
// findings, by count and by the bytes of their texts, and counts the rest;
// the findings kept are those of a mesh naming only the first textures.
TEST(MeshChecks, AMeshListsItsFirstFindingsAndCountsTheRest) {
  const MeshState mesh = Model({{LodOf(10, 2), LodOf(5, 2)}});
  // The first two rows lie at and just past the limit on the count. The last has few textures but
  // names of 1000 characters, so the limit on text bytes is reached first.
  const struct {
    size_t textures;
    size_t nameLength;
    size_t kept;
  } cases[] = {
      {MeshFindings::kMaxFindings, 20, MeshFindings::kMaxFindings},
      {MeshFindings::kMaxFindings + 1, 20, MeshFindings::kMaxFindings},
      {20000, 20, MeshFindings::kMaxFindings},
      {30, 1000, MeshFindings::kMaxTextBytes / 1000},
  };
  for (const auto& c : cases) {
    std::vector<std::string> names;
    std::vector<NamedTexture> textures;
    for (size_t i = 0; i < c.textures; ++i) {
      std::string name = "gone_" + std::to_string(i) + ".dds";
      // Padding gives each name exactly the case's length, and the number in front keeps the names
      // distinct. The longest unpadded name, "gone_19999.dds", has 14 characters and fits in 20.
      names.push_back(name + std::string(c.nameLength - name.size(), 'x'));
    }
    // In the order of their first naming: the first LOD's, then the second's.
    for (size_t i = 0; i < c.textures; ++i) {
      textures.push_back({names[i], 0, i < c.textures / 2 ? 0 : 1, static_cast<int32_t>(i % 2), std::nullopt});
    }
    CheckInput in{mesh, textures};
    in.texturesSeenWhole = true;
    const MeshFindings out = CheckMesh(in, false);
    ASSERT_EQ(out.findings.size(), c.kept) << c.textures;
    EXPECT_EQ(out.notListed, static_cast<int64_t>(c.textures - c.kept)) << c.textures;

    // A mesh that names only the textures whose findings were kept must give the same list. This
    // shows that the limit cuts off the tail and does not pick or reorder findings.
    CheckInput first{mesh, std::span(textures).first(c.kept)};
    first.texturesSeenWhole = true;
    const MeshFindings alone = CheckMesh(first, false);
    EXPECT_EQ(out.findings, alone.findings) << c.textures;
    if (out.notListed == 0) {
      EXPECT_EQ(out.error, alone.error);
    } else {
      // The note on the rest is one more message at the end of the text, joined by a slash like
      // the others; when nothing was left out it does not appear.
      EXPECT_EQ(out.error, alone.error + "/" + NotListedMessage(out.notListed)) << c.textures;
    }
  }
  EXPECT_EQ(NotListedMessage(299900), "299900 more findings not listed");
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

namespace vellmark {
namespace {

// A mesh of 4 vertices of 28 bytes: a position (3 floats at 0), a packed
// colour (4 bytes at 12), texture coordinates (2 floats at 16), the end of
// the records, then a record the end leaves out (1 float at 24).
MeshState NonFiniteModel() {
  // 28 bytes make 7 float slots for each vertex: 0 to 2 the position, 3 the colour, 4 and 5 the
  // texture coordinates, 6 described only after the end record.
  MeshState m = MakeMesh(11, {{LodOf(10)}}, 4, 28);
  m.vertattribs = {VertAttrib{0, 0, 2, 0}, VertAttrib{0, 12, 4, 10}, VertAttrib{0, 16, 1, 5}, VertAttrib{255, 0, 17, 0},
                   VertAttrib{0, 24, 0, 0}};
  // The count takes in the record after the end too, so it is the end record and not the count
  // that leaves slot 6 out.
  m.vertattribnum = static_cast<int32_t>(m.vertattribs.size());
  m.MeshLoaded = true;
  return m;
}

TEST(MeshChecks, NonFiniteCountsTheOtherNaNsAndInfinitiesOfFloatAttributes) {
  constexpr int kSlots = 7;  // floats of a vertex
  const struct {
    const char* name;
    std::vector<std::pair<int, uint32_t>> floats;  // (index in vertdata, bits)
    // Applied to the mesh after the floats are placed; nullptr gives an empty function, which the
    // loop skips.
    std::function<void(MeshState&)> change;
    std::string error;  // in full mode
  } cases[] = {
      {"a NaN of another pattern in a position", {{1, 0x7FC00000u}}, nullptr, "nonfinite (1)"},
      {"both infinities and a NaN with a further bit",
       {{0, 0x7F800000u}, {kSlots + 4, 0xFF800000u}, {3 * kSlots + 5, 0xFFC00001u}},
       nullptr,
       "nonfinite (3)"},
      {"the nan check's own pattern is its alone", {{2, 0xFFC00000u}}, nullptr, "NaNs (1)"},
      {"a packed colour is never read as a float", {{3, 0xFFFFFFFFu}, {kSlots + 3, 0x7F800000u}}, nullptr, ""},
      {"a record after the end is left out", {{6, 0x7FC00000u}}, nullptr, ""},
      {"records that do not describe the stride are not guessed at",
       {{1, 0x7FC00000u}},
       [](MeshState& m) { m.vertattribs[2].attr2 = 24; },  // 2 floats at 24 end past 28
       ""},
      {"an offset off the 4-byte grid", {{1, 0x7FC00000u}}, [](MeshState& m) { m.vertattribs[0].attr2 = 2; }, ""},
      {"a stride that is no multiple of 4", {{1, 0x7FC00000u}}, [](MeshState& m) { m.vertstride = 26; }, ""},
  };
  for (const auto& c : cases) {
    MeshState m = NonFiniteModel();
    for (const auto& [at, bits] : c.floats) m.vertdata[static_cast<size_t>(at)] = std::bit_cast<float>(bits);
    if (c.change) c.change(m);
    EXPECT_EQ(CheckMesh(m, false).error, c.error) << c.name;
    EXPECT_EQ(CheckMesh(m, true).error, "") << c.name;  // Fast Mode skips it
  }
}

// A hostile stride costs nothing: the slots kept end with the last float
// an attribute record (its offset is 16 bits) can describe.
TEST(MeshChecks, NonFiniteKeepsLittleWhateverTheStride) {
  MeshState m = NonFiniteModel();
  m.vertstride = 1 << 30;
  // The divisor is raised with the stride, 2^30 / 2^28 = 4, so the count of floats stays within
  // the small block that the mesh holds.
  m.vertformat = 1 << 28;  // 4 floats a vertex counted, as the NaN count counts them
  const VertexFloatSlots slots(m);
  EXPECT_EQ(slots.perVertex, int64_t{1} << 28);
  // The texture coordinates end at byte 24, so slot 5 is the last one described. A table sized by
  // the stride would need 2^28 entries.
  EXPECT_LE(slots.attributes.size(), 8u);
  m.vertdata[1] = std::bit_cast<float>(0x7FC00000u);
  EXPECT_EQ(CheckMesh(m, false).error, "nonfinite (1)");
}

TEST(MeshChecks, ANonFiniteFindingNamesItsFirstVertexAndAttribute) {
  MeshState m = NonFiniteModel();
  m.vertdataOffset = 100;
  // Slot 2 * 7 + 5 = 19 overall, hence the offset 100 + 4 * 19 = 176. Slot 5 belongs to the
  // texture coordinates, the third record, which is attribute 2 counting from 0.
  m.vertdata[2 * 7 + 5] = std::bit_cast<float>(0xFF800000u);  // vertex 2, the second coordinate
  m.vertdata[3 * 7 + 0] = std::bit_cast<float>(0x7FC00000u);
  const MeshFindings out = CheckMesh(m, false);
  ASSERT_EQ(out.findings.size(), 1u);
  const Finding& f = out.findings[0];
  EXPECT_EQ(f.check, Check::NonFinite);
  EXPECT_EQ(f.nonfiniteCount, 2);
  EXPECT_EQ(f.firstNonfiniteVertex, 2);
  EXPECT_EQ(f.firstNonfiniteAttribute, 2);
  EXPECT_EQ(f.firstNonfiniteOffset, 100 + 4 * 19);
  EXPECT_EQ(FindingSentence(f),
            "2 vertex floats are NaNs or infinities; the first is in vertex 2, attribute 2, at byte offset 176");

  // Streamed past the checks in 1 MiB pieces, which end inside a vertex,
  // a block gives the finding a model holding it gives.
  MeshState large = MakeMesh(11, {{LodOf(10)}}, 40000, 28);
  large.vertattribs = m.vertattribs;
  large.vertattribnum = m.vertattribnum;
  large.MeshLoaded = true;
  large.vertdata[39000 * 7 + 5] = std::bit_cast<float>(0xFF800000u);
  large.vertdata[39001 * 7 + 0] = std::bit_cast<float>(0x7FC00000u);
  large.vertdata[39001 * 7 + 3] = std::bit_cast<float>(0x7FC00000u);  // the colour: not a float
  const std::vector<uint8_t> bytes = testing::WriteMesh(large, MeshKind::Static);
  MemorySource source(bytes);
  MeshState loaded;
  BlockChecks blocks;
  ASSERT_TRUE(
      LoadMeshFromSource(source, "m.staticmesh", loaded, LoadOptions{false, nullptr, kDefaultRecordBudget, &blocks})
          .ok);
  ASSERT_TRUE(loaded.vertdata.empty());  // streamed, not held
  // The loaded mesh holds no vertex floats, so this finding can only come from what the block
  // checks recorded during loading.
  const MeshFindings streamed = CheckMesh(loaded, false);
  const MeshFindings held = CheckMesh(large, false);
  ASSERT_EQ(streamed.findings.size(), 1u);
  ASSERT_EQ(held.findings.size(), 1u);
  EXPECT_EQ(streamed.findings[0].nonfiniteCount, 2);
  EXPECT_EQ(streamed.findings[0].firstNonfiniteVertex, 39000);
  EXPECT_EQ(streamed.findings[0].firstNonfiniteAttribute, 2);
  EXPECT_EQ(held.findings[0].nonfiniteCount, 2);
  EXPECT_EQ(held.findings[0].firstNonfiniteVertex, 39000);
}

}  // namespace
}  // namespace vellmark
