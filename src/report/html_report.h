#pragma once
// The HTML report: one file a browser opens offline, with the run's
// figures and settings at the top, charts drawn as inline SVG (each with
// its numbers in a table under it), and the meshes as a sortable,
// filterable table that the page's own script renders a page at a time.
// The numbers behind each chart come from a function of their own here,
// apart from the drawing.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "report/report_options.h"
#include "report/row_writers.h"
#include "report/run_summary.h"
#include "report/texture_rows.h"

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

// Appends text as HTML character data or an attribute value: first in its
// visible form (AppendVisible: controls as \n, \x1b, bytes that are not
// UTF-8 as \xHH), then &, <, >, " and ' as character references.
void AppendHtml(std::string& out, std::string_view text);
std::string HtmlText(std::string_view text);

// The SHA-256 digest of data in base64, as a content security policy names
// an inline script or style ('sha256-...').
std::string Sha256Base64(std::string_view data);

// A horizontal bar chart as an inline <svg>: one bar per entry with its
// label and its number (as bytes in SizeText's short form when bytes is
// set). title names the chart for screen readers.
std::string BarChartSvg(std::span<const ChartBar> bars, std::string_view title, bool bytes);

// The writer of --format html and of "HTML report": it keeps what each row
// shows and writes the whole page at End. The summary given through
// RowWriter::SetSummary before the first row is the one shown; without it
// the writer counts the rows it is given.
std::unique_ptr<RowWriter> MakeHtmlWriter(const ReportOptions& options);

}  // namespace vellmark
