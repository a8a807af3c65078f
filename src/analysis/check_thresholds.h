#pragma once
// The numbers of the checks that have numbers a mod may set otherwise: the
// materials (draw calls) a LOD may have by its polygon count (drawcalls),
// and the LOD 0 polygon count from which the last LOD's reduction is
// checked (polycount). A run carries them in one plain struct, the rules'
// own values (analysis/check_words.h) unless the mod's settings file sets
// others; the checks read them where they would read a constant.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/check_words.h"
#include "analysis/findings.h"

namespace vellmark {

struct CheckThresholds {
  // drawcalls: below fewPolygons a LOD may have fewPolygonsMaterials,
  // below somePolygons somePolygonsMaterials, and any LOD mostMaterials.
  int64_t fewPolygons = rules::kFewPolygons;
  int64_t fewPolygonsMaterials = rules::kFewPolygonsMaterials;
  int64_t somePolygons = rules::kSomePolygons;
  int64_t somePolygonsMaterials = rules::kSomePolygonsMaterials;
  int64_t mostMaterials = rules::kMostMaterials;
  // polycount: a geom whose LOD 0 has fewer polygons is not checked.
  int64_t reductionFrom = rules::kReductionFromPolygons;

  // Most materials (draw calls) a LOD of this polycount may have.
  constexpr int64_t MaterialsAllowed(int64_t polycount) const {
    return polycount < fewPolygons    ? fewPolygonsMaterials
           : polycount < somePolygons ? somePolygonsMaterials
                                      : mostMaterials;
  }
  // The polycount below which MaterialsAllowed(polycount) holds; -1 when it
  // holds at any polycount.
  constexpr int64_t AllowedBelow(int64_t polycount) const {
    return polycount < fewPolygons ? fewPolygons : polycount < somePolygons ? somePolygons : -1;
  }

  bool operator==(const CheckThresholds&) const = default;
};

// A threshold a mod may set: the check it belongs to, its key (as the
// check's help texts and the settings file's [checks.NAME] table name it),
// its member, and the least value that means something. Every value is at
// most kMostThreshold: the counts it is compared with are 32-bit.
struct ThresholdSetting {
  Check check;
  std::string_view key;
  int64_t CheckThresholds::*member;
  int64_t least;
};

inline constexpr int64_t kMostThreshold = INT32_MAX;

inline constexpr ThresholdSetting kThresholdSettings[] = {
    {Check::DrawCalls, "few-polygons", &CheckThresholds::fewPolygons, 1},
    {Check::DrawCalls, "few-polygons-materials", &CheckThresholds::fewPolygonsMaterials, 1},
    {Check::DrawCalls, "some-polygons", &CheckThresholds::somePolygons, 1},
    {Check::DrawCalls, "some-polygons-materials", &CheckThresholds::somePolygonsMaterials, 1},
    {Check::DrawCalls, "most-materials", &CheckThresholds::mostMaterials, 1},
    {Check::Polycount, "reduction-from", &CheckThresholds::reductionFrom, 0},
};
inline constexpr size_t kThresholdSettingCount = std::size(kThresholdSettings);

// The setting of this check and key (index into kThresholdSettings).
std::optional<size_t> FindThresholdSetting(Check check, std::string_view key);

// Two thresholds whose values must keep an order: the polygon counts grow
// from band to band, and the materials allowed do not fall as they grow.
// Indices into kThresholdSettings.
struct ThresholdOrder {
  size_t smaller;
  size_t larger;
  bool strict;  // smaller < larger; otherwise smaller <= larger
};
inline constexpr ThresholdOrder kThresholdOrders[] = {
    {0, 2, true},   // few-polygons < some-polygons
    {1, 3, false},  // few-polygons-materials <= some-polygons-materials
    {3, 4, false},  // some-polygons-materials <= most-materials
};
static_assert(kThresholdSettings[0].key == "few-polygons" && kThresholdSettings[1].key == "few-polygons-materials" &&
              kThresholdSettings[2].key == "some-polygons" && kThresholdSettings[3].key == "some-polygons-materials" &&
              kThresholdSettings[4].key == "most-materials");

// Whether the thresholds keep the order rule.
bool KeepsOrder(const CheckThresholds& t, const ThresholdOrder& order);

// A check's thresholds (its table row's) with the values in force: those a
// mod may set taken from t, the others as the rule has them.
std::vector<Threshold> ThresholdsInForce(Check check, std::span<const Threshold> rowThresholds,
                                         const CheckThresholds& t);

}  // namespace vellmark
