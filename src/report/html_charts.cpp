/*
 * Reduces a run's totals, rows and textures to labelled numbers, largest first, for the report's
 * charts. FindingsByCheck and TextureMemoryByFolder return all the bars they make, while
 * LargestBars and LargestTextures sort pointers and build bars just for the few they keep.
 * MeshTexMemBar turns one row into a bar, and MeshesByTexMem picks among such bars. No state is
 * kept between calls.
 */
#include "report/html_charts.h"

#include <algorithm>
#include <unordered_map>

#include "analysis/check_table.h"
#include "report/baseline.h"
#include "util/text.h"

namespace vellmark {

std::vector<ChartBar> FindingsByCheck(const RunSummary& summary) {
  std::vector<ChartBar> bars;
  for (const CheckRow& row : kCheckTable) {
    const int64_t files = summary.FilesWith(row.check);
    if (files > 0) bars.push_back({std::string(row.name), files});
  }
  // The bars stand in the check table's order here, and a stable sort keeps that order between
  // equal counts.
  std::stable_sort(bars.begin(), bars.end(), [](const ChartBar& a, const ChartBar& b) { return a.value > b.value; });
  return bars;
}

std::vector<ChartBar> LargestBars(std::span<const ChartBar> bars, size_t count) {
  std::vector<const ChartBar*> order;
  order.reserve(bars.size());
  for (const ChartBar& bar : bars) {
    if (bar.value > 0) order.push_back(&bar);
  }
  const size_t kept = std::min(count, order.size());
  // partial_sort is not stable. The pointers all go into one span, so comparing addresses keeps
  // the input order of equal values: 5, 9, 5 with a count of 2 gives 9 and the first 5.
  std::partial_sort(
      order.begin(), order.begin() + static_cast<std::ptrdiff_t>(kept), order.end(),
      [&](const ChartBar* a, const ChartBar* b) { return a->value != b->value ? a->value > b->value : a < b; });
  std::vector<ChartBar> largest;
  largest.reserve(kept);
  for (size_t i = 0; i < kept; ++i) largest.push_back(*order[i]);
  return largest;
}

ChartBar MeshTexMemBar(const ResultRow& row, std::string_view modRoot) {
  // The 0 of a failed read makes LargestBars drop the bar.
  return {PathBelowRoot(modRoot, row), row.readFailed ? 0 : row.texMem};
}

std::vector<ChartBar> MeshesByTexMem(std::span<const ChartBar> meshes, size_t count) {
  return LargestBars(meshes, count);
}

std::vector<ChartBar> TextureMemoryByFolder(std::span<const TextureRow> textures) {
  std::vector<ChartBar> bars;
  std::unordered_map<std::string, size_t, TextHash, std::equal_to<>> byFolder;
  std::string folder;
  for (const TextureRow& texture : textures) {
    if (!texture.found) continue;
    // The first two folders: the parts of the path that a separator ends
    // (the file's own name is not one).
    const std::string_view path = texture.path;
    folder.clear();
    int folders = 0;
    size_t start = 0;
    for (size_t i = 0; i < path.size() && folders < 2; ++i) {
      if (path[i] != '/' && path[i] != '\\') continue;
      // An empty part, from a leading or doubled separator, is passed over: "a//b.dds" gives "a",
      // and "objects\vehicles\x.dds" gives "objects/vehicles".
      if (i > start) {
        if (folders++ > 0) folder += '/';
        folder += path.substr(start, i - start);
      }
      start = i + 1;
    }
    if (folder.empty()) folder = "(mod root)";
    // One folder to the game whatever the case it is written in (a file
    // system that ignores case gives the meshes' spellings): the bar takes
    // the spelling met first.
    const std::string key = LowerAscii(folder);
    // The map holds positions in bars, not pointers, because push_back may move the bars.
    auto at = byFolder.find(std::string_view(key));
    if (at == byFolder.end()) {
      at = byFolder.emplace(key, bars.size()).first;
      bars.push_back({folder, 0});
    }
    bars[at->second].value += texture.length;
  }
  std::stable_sort(bars.begin(), bars.end(), [](const ChartBar& a, const ChartBar& b) { return a.value > b.value; });
  return bars;
}

std::vector<ChartBar> LargestTextures(std::span<const TextureRow> textures, size_t count) {
  // LargestBars of every texture found, each bar's label made only for the
  // ones kept.
  std::vector<const TextureRow*> order;
  for (const TextureRow& texture : textures) {
    if (texture.found && texture.length > 0) order.push_back(&texture);
  }
  const size_t kept = std::min(count, order.size());
  // Equal lengths fall back to the rows' addresses, as in LargestBars.
  std::partial_sort(
      order.begin(), order.begin() + static_cast<std::ptrdiff_t>(kept), order.end(),
      [](const TextureRow* a, const TextureRow* b) { return a->length != b->length ? a->length > b->length : a < b; });
  std::vector<ChartBar> largest;
  largest.reserve(kept);
  for (size_t i = 0; i < kept; ++i) largest.push_back({SlashPath(order[i]->path), order[i]->length});
  return largest;
}

std::string SlashPath(std::string_view path) {
  std::string slashed(path);
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  return slashed;
}

}  // namespace vellmark
