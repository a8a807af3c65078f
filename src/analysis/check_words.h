#pragma once
// How the checks' findings are worded and what they carry: the numbers
// the rules compare against, the JSON members of each kind of finding, and
// the pieces their messages and sentences are made of. The check table
// (analysis/check_table.h) puts them together, one row a check.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "analysis/dds_header.h"
#include "analysis/findings.h"
#include "analysis/object_templates.h"
#include "mesh/mesh_layout.h"
#include "util/text.h"

namespace vellmark {

// The numbers the rules compare against. Help texts name them as
// "{key}", filled in from the row's thresholds, so that no number is
// written twice. Those a mod may set otherwise are the defaults of
// CheckThresholds (analysis/check_thresholds.h), which the checks read.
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

// The graphics card reads indices as unsigned 16-bit numbers: a material can
// reach at most this many vertices.
inline constexpr int64_t kIndexableVertices = int64_t{UINT16_MAX} + 1;

}  // namespace rules

// A number a check compares against, as its help texts name it.
struct Threshold {
  std::string_view key;  // "{key}" in a help text stands for the value
  int64_t value;
};

// A JSON member of a finding: its key and the number or text it carries.
struct FindingField {
  std::string_view key;
  int64_t (*number)(const Finding& f);
  bool nullable = false;                                 // a number below 0 (not known) reads null
  std::string_view (*text)(const Finding& f) = nullptr;  // when set, a text instead of the number
  bool flag = false;                                     // the number read as false (0) or true
};

// A finding's number as a FindingField reads it.
template <auto member>
constexpr int64_t Get(const Finding& f) {
  return f.*member;
}
// The length of the finding's region; -1 (null) where its offset is not known.
constexpr int64_t RegionLength(const Finding& f) { return f.regionOffset < 0 ? -1 : f.regionLength; }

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

// "range: GEOM0 LOD1 MAT2"
inline std::string AtMat(std::string_view name, const Finding& f) { return AtLod(name, f) + " MAT" + Decimal(f.mat); }
// A finding about a texture ends in the texture's file name, so that two
// textures of one material are told apart: "texture-missing: GEOM0 LOD0
// MAT0 (tank_c.dds)".
inline std::string AtMatTexture(std::string_view name, const Finding& f) {
  const size_t cut = f.texture.find_last_of("/\\");
  return AtMat(name, f) + " (" + f.texture.substr(cut == std::string::npos ? 0 : cut + 1) + ")";
}

// A range of a block, when it does not lie inside it: "the index range
// (istart 30, inum 30) ends at 60, past the 48 indices of the index block".
inline std::string RangeFault(std::string_view block, std::string_view startName, int64_t start,
                              std::string_view countName, int64_t count, int64_t size, std::string_view one,
                              std::string_view many) {
  std::string s = "the " + std::string(block) + " range (" + std::string(startName) + " " + Decimal(start) + ", " +
                  std::string(countName) + " " + Decimal(count) + ") ";
  if (start < 0) return s + "starts before the " + std::string(block) + " block";
  if (count < 0) return s + "has a negative count";
  if (start + count > size) {
    return s + "ends at " + Decimal(start + count) + ", past the " + Count(size, one, many) + " of the " +
           std::string(block) + " block";
  }
  return {};
}

// "\"textures/a.dds\""
inline std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

constexpr std::string_view FaultName(const Finding& f) {
  switch (f.textureFault) {
    case TextureFault::NotDds: return "not-dds";
    case TextureFault::HeaderCutShort: return "header-cut-short";
    case TextureFault::DataCutShort: return "data-cut-short";
    case TextureFault::None: break;
  }
  return "";
}

// "template-mesh: crate_01 (line 2)"
inline std::string AtTemplateLine(std::string_view name, const Finding& f) {
  return std::string(name) + ": " + f.templateName + " (line " + Decimal(f.line) + ")";
}

// The last component of a template file's path: "crate_01.tweak".
inline std::string TemplateFileName(const Finding& f) {
  const size_t sep = f.templateFile.find_last_of("/\\");
  return sep == std::string::npos ? f.templateFile : f.templateFile.substr(sep + 1);
}

// The words closing a sentence about a command in an if block.
inline std::string IfBlock(const Finding& f) { return f.inIfBlock ? "; the command is in an if block" : ""; }

constexpr std::string_view IncludeFaultName(const Finding& f) {
  switch (f.includeFault) {
    case IncludeFault::NotFound: return "not-found";
    case IncludeFault::Cycle: return "cycle";
    case IncludeFault::TooDeep: return "too-deep";
    case IncludeFault::TooMany: return "too-many";
    case IncludeFault::None: break;
  }
  return "";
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

// The fields of a finding about a material: "geom", "lod" and "material", the
// check's own, then, unless the finding points elsewhere, the LOD's material
// record: "record_offset" and "record_length".
template <bool withRecord = true, size_t N>
constexpr std::array<FindingField, N + (withRecord ? 5 : 3)> MatFields(const FindingField (&own)[N]) {
  std::array<FindingField, N + (withRecord ? 5 : 3)> all = {
      {{"geom", Get<&Finding::geom>}, {"lod", Get<&Finding::lod>}, {"material", Get<&Finding::mat>}}};
  for (size_t i = 0; i < N; ++i) all[3 + i] = own[i];
  if constexpr (withRecord) {
    all[N + 3] = {"record_offset", Get<&Finding::regionOffset>, true};
    all[N + 4] = {"record_length", RegionLength, true};
  }
  return all;
}

inline constexpr auto kRangeFields = MatFields({
    {"istart", Get<&Finding::istart>},
    {"inum", Get<&Finding::inum>},
    {"indexnum", Get<&Finding::indexnum>},
    {"vstart", Get<&Finding::vstart>},
    {"vnum", Get<&Finding::vnum>},
    {"vertnum", Get<&Finding::vertnum>},
});
inline constexpr auto kTrianglesFields = MatFields({
    {"inum", Get<&Finding::inum>},
});
inline constexpr auto kIndexFields = MatFields<false>({
    {"vnum", Get<&Finding::vnum>},
    {"bad_indices", Get<&Finding::badIndices>},
    {"first_bad_index", Get<&Finding::firstBadIndex>},
    {"first_bad_index_offset", Get<&Finding::firstBadIndexOffset>, true},
});
inline std::string_view TextureOf(const Finding& f) { return f.texture; }
inline constexpr auto kTextureFileFields = MatFields({
    {"texture", nullptr, false, TextureOf},
    {"problem", nullptr, false, check_text::FaultName},
    {"texture_length", Get<&Finding::textureLength>},
    {"needed_length", Get<&Finding::neededLength>, true},
});
inline constexpr auto kTextureSizeFields = MatFields({
    {"texture", nullptr, false, TextureOf},
    {"width", Get<&Finding::width>},
    {"height", Get<&Finding::height>},
});

inline constexpr auto kTextureMissingFields = MatFields({
    {"texture", nullptr, false, TextureOf},
});

inline constexpr FindingField kNonFiniteFields[] = {
    {"nonfinite_count", Get<&Finding::nonfiniteCount>},
    {"first_vertex", Get<&Finding::firstNonfiniteVertex>, true},
    {"first_attribute", Get<&Finding::firstNonfiniteAttribute>, true},
    {"first_offset", Get<&Finding::firstNonfiniteOffset>, true},
};

inline std::string_view TemplateNameOf(const Finding& f) { return f.templateName; }
inline std::string_view TemplatePathOf(const Finding& f) { return f.templatePath; }
inline std::string_view TemplateKindOf(const Finding& f) { return f.templateKind; }
inline std::string_view OtherKindOf(const Finding& f) { return f.otherKind; }
inline std::string_view LookedForOf(const Finding& f) { return f.lookedFor; }
inline std::string_view DistanceOf(const Finding& f) { return f.distance; }
inline std::string_view PreviousDistanceOf(const Finding& f) { return f.previousDistance; }
inline constexpr FindingField kTemplateMeshFields[] = {
    {"line", Get<&Finding::line>},
    {"template", nullptr, false, TemplateNameOf},
    {"kind", nullptr, false, TemplateKindOf},
    {"looked_for", nullptr, false, LookedForOf},
    {"other_kind", nullptr, false, OtherKindOf},
    {"in_if_block", Get<&Finding::inIfBlock>, false, nullptr, true},
};
inline constexpr FindingField kTemplateCollisionFields[] = {
    {"line", Get<&Finding::line>},
    {"template", nullptr, false, TemplateNameOf},
    {"looked_for", nullptr, false, LookedForOf},
    {"in_if_block", Get<&Finding::inIfBlock>, false, nullptr, true},
};
inline constexpr FindingField kTemplateNameFields[] = {
    {"line", Get<&Finding::line>},
    {"template", nullptr, false, TemplateNameOf},
    {"in_if_block", Get<&Finding::inIfBlock>, false, nullptr, true},
};
inline constexpr FindingField kTemplateIncludeFields[] = {
    {"line", Get<&Finding::line>},
    {"file", nullptr, false, TemplateNameOf},
    {"problem", nullptr, false, check_text::IncludeFaultName},
    {"in_if_block", Get<&Finding::inIfBlock>, false, nullptr, true},
};
inline constexpr FindingField kLodDistanceFields[] = {
    {"geom", Get<&Finding::geom>},
    {"lod", Get<&Finding::lod>},
    {"distance", nullptr, false, DistanceOf},
    {"geoms", Get<&Finding::geomCount>},
    {"lods", Get<&Finding::lodCount>, true},
    {"previous_lod", Get<&Finding::previousLod>, true},
    {"previous_distance", nullptr, false, PreviousDistanceOf},
    {"template", nullptr, false, TemplateNameOf},
    {"template_file", nullptr, false, TemplatePathOf},
    {"line", Get<&Finding::line>},
};
inline constexpr FindingField kUnusedMeshFields[] = {
    {"length", Get<&Finding::meshLength>},
};
inline constexpr Threshold kTemplateIncludeThresholds[] = {
    {"depth-limit", kTemplateDepthLimit},
    {"include-limit", kTemplateIncludeLimit},
};

inline constexpr Threshold kDrawCallsThresholds[] = {
    {"few-polygons", rules::kFewPolygons},     {"few-polygons-materials", rules::kFewPolygonsMaterials},
    {"some-polygons", rules::kSomePolygons},   {"some-polygons-materials", rules::kSomePolygonsMaterials},
    {"most-materials", rules::kMostMaterials},
};
inline constexpr Threshold kReductionThresholds[] = {
    {"reduction-from", rules::kReductionFromPolygons},
};
inline constexpr Threshold kTrianglesThresholds[] = {
    {"indices-per-triangle", layout::kIndicesPerPolygon},
};
inline constexpr Threshold kIndexThresholds[] = {
    {"indexable-vertices", rules::kIndexableVertices},
};
inline constexpr Threshold kTextureFileThresholds[] = {
    {"dds-header", kDdsHeaderBytes},
    {"dds-dx10-header", kDdsDx10HeaderBytes},
};

}  // namespace vellmark
