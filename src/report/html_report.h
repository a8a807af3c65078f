#pragma once
// The HTML report: one file a browser opens offline, with the run's
// figures and settings at the top, charts drawn as inline SVG (each with
// its numbers in a table under it), and the meshes as a sortable,
// filterable table that the page's own script renders a page at a time.
// The numbers behind each chart come from a function of their own
// (html_charts.h), apart from the drawing.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "report/html_charts.h"
#include "report/report_options.h"
#include "report/row_writers.h"
#include "report/run_summary.h"
#include "report/texture_rows.h"

namespace vellmark {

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
