#pragma once
// Field texts for the row writers: JSON strings and CSV fields.

#include <string>
#include <string_view>

namespace vellmark {

// Appends s as a JSON string, quotes included: quotes, backslashes, the C0
// and C1 controls and DEL escaped (\n, \u001b, \u0085); bytes that are not
// UTF-8 become U+FFFD, so the result is always valid JSON. A caller that
// must keep such bytes writes them beside it (RowJson's filename_bytes).
void AppendJsonString(std::string& out, std::string_view s);

// Appends s as a CSV field (RFC 4180) in its visible form (AppendVisible:
// a line break is \n, so a field never spans lines): quoted when it holds
// a comma or a quote, with quotes doubled.
void AppendCsvField(std::string& out, std::string_view s);

// Appends s as a TSV field in its visible form (AppendVisible): a tab or
// line break, which would split the field or the row, appears as \t or \n.
void AppendTsvField(std::string& out, std::string_view s);

}  // namespace vellmark
