/*
 * Turns option words into enum values and check sets, and decides from a result row whether it
 * counts as a problem. The name lookups put the word in lower case first, so they match in any
 * case, and they answer an unknown word with an empty optional or false. The row predicates take
 * the set of checks to disregard, so one test serves several questions, such as any finding at all
 * or any finding that fails a run.
 */
#include "report/report_options.h"

#include "util/text.h"

namespace vellmark {

std::optional<ReportFormat> ReportFormatFromName(std::string_view name) {
  const std::string lower = LowerAscii(name);
  if (lower == "tsv") return ReportFormat::Tsv;
  if (lower == "csv") return ReportFormat::Csv;
  if (lower == "json") return ReportFormat::Json;
  if (lower == "sarif") return ReportFormat::Sarif;
  if (lower == "html") return ReportFormat::Html;
  return std::nullopt;
}

bool ParseCheckList(std::string_view text, CheckSet& checks, std::string& bad) {
  // Names go into a copy, so checks keeps its old content when a later name is unknown. The copy
  // starts from checks, so a list adds to the set and does not replace it.
  CheckSet parsed = checks;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    std::string_view name = text.substr(start, comma == std::string_view::npos ? text.npos : comma - start);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    const std::optional<Check> check = CheckFromName(LowerAscii(name));
    if (!check) {
      bad = std::string(name);
      return false;
    }
    parsed.Add(*check);
    if (comma == std::string_view::npos) break;
    // After a trailing comma start equals text.size(), which substr still accepts; the empty name
    // is then looked up like any other.
    start = comma + 1;
  }
  checks = parsed;
  return true;
}

std::optional<FailOn> FailOnFromName(std::string_view name) {
  const std::string lower = LowerAscii(name);
  if (lower == "never") return FailOn::Never;
  if (lower == "unreadable") return FailOn::Unreadable;
  if (lower == "findings") return FailOn::Findings;
  return std::nullopt;
}

std::string_view CheckLevelName(CheckLevel level) {
  switch (level) {
    case CheckLevel::Error: return "error";
    case CheckLevel::Warning: return "warning";
    case CheckLevel::Note: return "note";
  }
  return "warning";
}

std::optional<CheckLevel> CheckLevelFromName(std::string_view name) {
  const std::string lower = LowerAscii(name);
  for (const CheckLevel level : {CheckLevel::Error, CheckLevel::Warning, CheckLevel::Note}) {
    if (lower == CheckLevelName(level)) return level;
  }
  return std::nullopt;
}

CheckSet CheckLevels::Notes() const {
  CheckSet notes;
  for (const Check check : kAllChecks) {
    if (Of(check) == CheckLevel::Note) notes.Add(check);
  }
  return notes;
}

bool RowHasFindings(const ResultRow& row, const CheckSet& ignored) {
  // Without findings there is no check to compare with ignored, so Error text alone counts.
  if (row.findings.empty()) return !row.error.empty();
  for (const Finding& f : row.findings) {
    if (!ignored.Has(f.check)) return true;
  }
  return false;
}

bool RowHasProblem(const ResultRow& row, const CheckSet& ignored) {
  return row.readFailed || RowHasFindings(row, ignored);
}

std::string_view ToolVersion() { return VELLMARK_VERSION; }

}  // namespace vellmark
