#pragma once
// Field texts for the row writers: JSON strings and CSV fields.

#include <string>
#include <string_view>

namespace vellmark {

// Appends s as a JSON string, quotes included: quotes, backslashes and
// control characters escaped; bytes that are not UTF-8 become U+FFFD, so
// the result is always valid JSON.
void AppendJsonString(std::string& out, std::string_view s);

// Appends s as a CSV field (RFC 4180): quoted when it holds a comma, a
// quote or a line break, with quotes doubled.
void AppendCsvField(std::string& out, std::string_view s);

// Appends s as a TSV field: a tab or line break, which would split the
// field or the row, becomes a blank.
void AppendTsvField(std::string& out, std::string_view s);

}  // namespace vellmark
