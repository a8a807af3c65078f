#pragma once
// The numbers behind the HTML report's charts, one function for each
// chart, apart from their drawing: findings by check, texture memory by
// folder, the largest textures and the meshes that pull in the most
// texture memory.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "report/run_summary.h"
#include "report/texture_rows.h"
#include "scan/result_row.h"

namespace vellmark {

// One bar of a chart: what it stands for and its number (files, bytes).
struct ChartBar {
  std::string label;
  int64_t value = 0;

  bool operator==(const ChartBar&) const = default;
};

// Findings by check: for each check with findings, the files that have
// some, most first (checks of equal counts in the check table's order).
std::vector<ChartBar> FindingsByCheck(const RunSummary& summary);

// The count largest bars, largest first; bars of equal value keep their
// order. Bars of value 0 or less are left out.
std::vector<ChartBar> LargestBars(std::span<const ChartBar> bars, size_t count);

// The meshes that pull in the most texture memory: of each row's bar
// (MeshTexMemBar: its path below the mod root and its TexMem), the count
// largest; rows that could not be read have none.
inline constexpr size_t kTopChartBars = 20;
ChartBar MeshTexMemBar(const ResultRow& row, std::string_view modRoot);
std::vector<ChartBar> MeshesByTexMem(std::span<const ChartBar> meshes, size_t count = kTopChartBars);

// Texture memory by folder, two levels deep: the lengths of the textures
// found, each texture once, summed by the first two folders of the path it
// was found at ("objects/vehicles"; a texture in an archive counts the
// archive as a folder), largest first. A texture with fewer folders counts
// for the folders it has, one in the mod root for "(mod root)". Folders
// are compared as the game compares them, without case; a bar is named as
// its first texture spells it.
std::vector<ChartBar> TextureMemoryByFolder(std::span<const TextureRow> textures);

// The count largest textures found: each by its path and length.
std::vector<ChartBar> LargestTextures(std::span<const TextureRow> textures, size_t count = kTopChartBars);

// A path as the report shows every path: "/" between the parts.
std::string SlashPath(std::string_view path);

}  // namespace vellmark
