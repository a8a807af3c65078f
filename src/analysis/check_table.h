#pragma once
// The checks, one row each: the name the reports and --ignore use, how a
// finding is worded (its piece of the Error text and its sentence), the
// numbers its rule compares against, the texts a SARIF rule and the help
// give, the JSON members that carry its numbers, and the function that
// runs it (analysis/mesh_checks.cpp).
//
// Adding a check: name it in `Check` (analysis/findings.h), write its
// function in mesh_checks.cpp, and add its row below, in the enum's order.
// Nothing else spells a check out: the report layer, the command line and
// the windows read this table.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "analysis/findings.h"
#include "analysis/mesh_checks.h"
#include "util/text.h"

namespace vellmark {

// The numbers the rules compare against. Help texts name them as
// "{key}", filled in from the row's thresholds, so that no number is
// written twice.
namespace rules {

// Each material of a LOD is one draw call, which costs about the same
// however few polygons it draws: the fewer polygons a LOD has, the fewer
// materials it may have. Below kFewPolygons a LOD may have
// kFewPolygonsMaterials, below kSomePolygons kSomePolygonsMaterials, and
// any LOD at most kMostMaterials.
inline constexpr int64_t kFewPolygons = 300;
inline constexpr int64_t kFewPolygonsMaterials = 2;
inline constexpr int64_t kSomePolygons = 1000;
inline constexpr int64_t kSomePolygonsMaterials = 4;
inline constexpr int64_t kMostMaterials = 6;

// A geom whose LOD 0 has fewer polygons than this is cheap at any distance:
// how far its last LOD is reduced is not checked.
inline constexpr int64_t kReductionFromPolygons = 200;

}  // namespace rules

// Most materials (draw calls) a LOD of this polycount may have.
constexpr int64_t MaterialsAllowed(int64_t polycount) {
  return polycount < rules::kFewPolygons    ? rules::kFewPolygonsMaterials
         : polycount < rules::kSomePolygons ? rules::kSomePolygonsMaterials
                                            : rules::kMostMaterials;
}

// A number a check compares against, as its help texts name it.
struct Threshold {
  std::string_view key;  // "{key}" in a help text stands for the value
  int64_t value;
};

// A JSON member of a finding: its key and the number it carries.
struct FindingField {
  std::string_view key;
  int64_t (*number)(const Finding& f);
  bool nullable = false;  // a number below 0 (not known) reads null
};

// A finding's number as a FindingField reads it.
template <auto member>
constexpr int64_t Get(const Finding& f) {
  return f.*member;
}
// The length of the finding's region; -1 (null) where its offset is not known.
constexpr int64_t RegionLength(const Finding& f) { return f.regionOffset < 0 ? -1 : f.regionLength; }

struct CheckRow {
  Check check;
  std::string_view name;      // the `check` in JSON, the SARIF rule id, what --ignore takes
  std::string_view ruleName;  // the SARIF rule's name, in the style its viewers show
  // Whether Fast Mode runs it: Fast Mode skips the vertex and index data.
  bool fastMode;
  // The check: appends its findings, in the order of the mesh's parts.
  void (*run)(const MeshState& mesh, std::vector<Finding>& out);
  // The finding's piece of the Error text, as the design words it.
  std::string (*message)(std::string_view name, const Finding& f);
  // One sentence in plain words with the numbers the rule compared,
  // without a final full stop.
  std::string (*sentence)(const Finding& f);
  std::span<const FindingField> fields;  // the JSON members, in order
  std::span<const Threshold> thresholds;
  std::string_view brief;  // what was found, one sentence (SARIF's shortDescription)
  std::string_view full;   // what it means and why the game cares (SARIF's fullDescription)
  std::string_view help;   // what to change, with the thresholds as "{key}"
};

namespace check_text {

// "1 polygon", "54 polygons".
inline std::string Count(int64_t n, std::string_view one, std::string_view many) {
  return Decimal(n) + " " + std::string(n == 1 ? one : many);
}

inline std::string Lod(int64_t lod) { return "LOD " + Decimal(lod); }

// "drawcalls: GEOM0 LOD1"
inline std::string AtLod(std::string_view name, const Finding& f) {
  return std::string(name) + ": GEOM" + Decimal(f.geom) + " LOD" + Decimal(f.lod);
}

inline constexpr std::string_view kFewerThanBefore = "each LOD must have fewer polygons than the one before";

}  // namespace check_text


inline constexpr FindingField kNaNFields[] = {
    {"nan_count", Get<&Finding::nanCount>},
    {"first_nan_offset", Get<&Finding::firstNanOffset>, true},
};
// The fields of a finding about a LOD: "geom" and "lod", the check's own,
// then the LOD's material record: "record_offset" and "record_length".
template <size_t N>
constexpr std::array<FindingField, N + 4> LodFields(const FindingField (&own)[N]) {
  std::array<FindingField, N + 4> all = {{{"geom", Get<&Finding::geom>}, {"lod", Get<&Finding::lod>}}};
  for (size_t i = 0; i < N; ++i) all[2 + i] = own[i];
  all[N + 2] = {"record_offset", Get<&Finding::regionOffset>, true};
  all[N + 3] = {"record_length", RegionLength, true};
  return all;
}

inline constexpr auto kLodOrderFields = LodFields({
    {"polycount", Get<&Finding::polycount>},
    {"previous_polycount", Get<&Finding::previousPolycount>},
});
inline constexpr auto kDrawCallsFields = LodFields({
    {"polycount", Get<&Finding::polycount>},
    {"materials", Get<&Finding::materials>},
    {"materials_allowed", Get<&Finding::materialsAllowed>},
});
inline constexpr auto kReductionFields = LodFields({
    {"lod0_polycount", Get<&Finding::firstPolycount>},
    {"polycount", Get<&Finding::polycount>},
    {"lod_count", Get<&Finding::lodCount>},
});

inline constexpr Threshold kDrawCallsThresholds[] = {
    {"few-polygons", rules::kFewPolygons},
    {"few-polygons-materials", rules::kFewPolygonsMaterials},
    {"some-polygons", rules::kSomePolygons},
    {"some-polygons-materials", rules::kSomePolygonsMaterials},
    {"most-materials", rules::kMostMaterials},
};
inline constexpr Threshold kReductionThresholds[] = {
    {"reduction-from", rules::kReductionFromPolygons},
};

inline constexpr std::array kCheckTable = {
    CheckRow{
        .check = Check::NaN,
        .name = "nan",
        .ruleName = "NaNVertexFloats",
        .fastMode = false,
        .run = CheckNaNs,
        .message = [](std::string_view, const Finding& f) { return "NaNs (" + Decimal(f.nanCount) + ")"; },
        .sentence =
            [](const Finding& f) {
              std::string s = f.nanCount == 1 ? std::string("1 vertex float is NaN")
                                              : Decimal(f.nanCount) + " vertex floats are NaN";
              if (f.firstNanOffset >= 0) {
                s += f.nanCount == 1 ? ", at byte offset " : "; the first is at byte offset ";
                s += Decimal(f.firstNanOffset);
              }
              return s;
            },
        .fields = kNaNFields,
        .thresholds = {},
        .brief = "The vertex data holds NaN values.",
        .full = "Some vertex floats (positions, normals, tangents or texture coordinates) are NaN, the value a "
                "processor produces for an invalid operation such as 0/0. The game uses the vertex floats as they "
                "are: a vertex with a NaN in it has no place, so its triangles vanish, flicker or stretch across "
                "the screen, and the mesh's bounds and lighting can go wrong with it.",
        .help = "Export the mesh again after mending its source: NaNs usually come from triangles of zero area, "
                "normals or tangents of zero length, or a broken UV unwrap. Remove the degenerate faces, recompute "
                "normals and tangents, and check the UVs. The count is of 32-bit floats with the bit pattern "
                "0xFFC00000; the offset given is that of the first one in the file. Fast Mode skips this check.",
    },
    CheckRow{
        .check = Check::Duplicate,
        .name = "duplicate",
        .ruleName = "LodNotReduced",
        .fastMode = true,
        .run = CheckDuplicates,
        .message = check_text::AtLod,
        .sentence =
            [](const Finding& f) {
              return check_text::Lod(f.lod) + " has " + check_text::Count(f.polycount, "polygon", "polygons") +
                     ", as many as " + check_text::Lod(f.lod - 1) + "; " + std::string(check_text::kFewerThanBefore);
            },
        .fields = kLodOrderFields,
        .thresholds = {},
        .brief = "A LOD has as many polygons as the LOD before it.",
        .full = "Each LOD (level of detail) is a cheaper version of the one before, which the game draws when the "
                "object is further away. A LOD with as many polygons as the one before saves nothing: the game "
                "switches to it and still draws the full count. Most often the same mesh was exported twice.",
        .help = "Export a reduced mesh for this LOD, with fewer polygons than the LOD before it, or remove the "
                "LOD. Rule: every LOD after LOD 0 must have fewer polygons than the LOD before it in the same geom.",
    },
    CheckRow{
        .check = Check::Mixup,
        .name = "mixup",
        .ruleName = "LodOrderMixedUp",
        .fastMode = true,
        .run = CheckMixups,
        .message = check_text::AtLod,
        .sentence =
            [](const Finding& f) {
              return check_text::Lod(f.lod) + " has " + check_text::Count(f.polycount, "polygon", "polygons") +
                     ", more than the " + Decimal(f.previousPolycount) + " of " + check_text::Lod(f.lod - 1) +
                     "; " + std::string(check_text::kFewerThanBefore);
            },
        .fields = kLodOrderFields,
        .thresholds = {},
        .brief = "A LOD has more polygons than the LOD before it.",
        .full = "LODs are stored from the most detailed, LOD 0, to the least. A LOD with more polygons than the "
                "one before is out of order, most often because the LODs were exported in the wrong order: the "
                "game then draws the heavier mesh at the greater distance.",
        .help = "Put the LODs in order in the exporter, each with fewer polygons than the one before, and export "
                "again. Rule: every LOD after LOD 0 must have fewer polygons than the LOD before it in the same "
                "geom.",
    },
    CheckRow{
        .check = Check::DrawCalls,
        .name = "drawcalls",
        .ruleName = "TooManyDrawCalls",
        .fastMode = true,
        .run = CheckDrawCalls,
        .message = check_text::AtLod,
        .sentence =
            [](const Finding& f) {
              using check_text::Count;
              std::string s = check_text::Lod(f.lod) + " has " + Count(f.materials, "material", "materials") +
                              " for " + Count(f.polycount, "polygon", "polygons") + "; at most " +
                              Decimal(f.materialsAllowed) + " are allowed ";
              if (f.materialsAllowed <= rules::kFewPolygonsMaterials) {
                s += "below " + Decimal(rules::kFewPolygons) + " polygons";
              } else if (f.materialsAllowed <= rules::kSomePolygonsMaterials) {
                s += "below " + Decimal(rules::kSomePolygons) + " polygons";
              } else {
                s += "at any polygon count";
              }
              return s;
            },
        .fields = kDrawCallsFields,
        .thresholds = kDrawCallsThresholds,
        .brief = "A LOD has more materials (draw calls) than its polygon count allows.",
        .full = "Each material of a LOD is one draw call: the game hands it to the graphics card on its own, and "
                "every call costs about the same however few polygons it draws. A small LOD with many materials "
                "spends its time on calls rather than polygons, and many such objects on screen slow the game "
                "down.",
        .help = "Merge materials until the LOD has no more than its polygon count allows: put the textures of "
                "small parts onto a shared texture (an atlas), or give faces the material of a neighbouring part. "
                "Allowed: at most {few-polygons-materials} materials below {few-polygons} polygons, "
                "{some-polygons-materials} below {some-polygons} polygons, {most-materials} at any polygon count.",
    },
    CheckRow{
        .check = Check::Polycount,
        .name = "polycount",
        .ruleName = "LastLodNotReducedEnough",
        .fastMode = true,
        .run = CheckReduction,
        .message = check_text::AtLod,
        .sentence =
            [](const Finding& f) {
              // The last LOD may keep at most LOD0 / lods polygons, rounded down.
              const int64_t most = f.lodCount > 0 ? f.firstPolycount / f.lodCount : f.firstPolycount;
              return "The last LOD, " + check_text::Lod(f.lod) + ", keeps " + Decimal(f.polycount) + " of the " +
                     check_text::Count(f.firstPolycount, "polygon", "polygons") + " of LOD 0; with " +
                     Decimal(f.lodCount) + " LODs it may keep at most " + Decimal(most);
            },
        .fields = kReductionFields,
        .thresholds = kReductionThresholds,
        .brief = "The last LOD is not reduced enough against LOD 0.",
        .full = "The last LOD is the one drawn at the greatest distance, where the object covers few pixels, so "
                "it should cost a fraction of LOD 0. A last LOD that keeps most of LOD 0's polygons makes every "
                "distant copy of the object nearly as expensive as a near one.",
        .help = "Reduce the last LOD further (decimate it, drop small parts). Rule: when LOD 0 has "
                "{reduction-from} polygons or more, the last LOD may keep at most LOD 0's polygon count divided by "
                "the number of LODs; with 3 LODs and 900 polygons in LOD 0, at most 300.",
    },
};

inline constexpr size_t kCheckCount = kCheckTable.size();

// Every check, in the table's order.
inline constexpr std::array<Check, kCheckCount> kAllChecks = [] {
  std::array<Check, kCheckCount> all{};
  for (size_t i = 0; i < kCheckCount; ++i) all[i] = kCheckTable[i].check;
  return all;
}();

// The table is indexed by the enum.
static_assert([] {
  for (size_t i = 0; i < kCheckCount; ++i) {
    if (static_cast<size_t>(kCheckTable[i].check) != i) return false;
  }
  return true;
}());

inline const CheckRow& RowOf(Check check) { return kCheckTable[static_cast<size_t>(check)]; }

// A help text with each "{key}" of the row's thresholds replaced by its value.
std::string ExpandThresholds(std::string_view text, std::span<const Threshold> thresholds);

}  // namespace vellmark
