#pragma once
// What a report is asked for: its format, the checks left out, where the
// mod root lies, and which problems fail a run.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/check_table.h"
#include "analysis/findings.h"
#include "scan/result_row.h"

namespace vellmark {

enum class ReportFormat : uint8_t { Tsv, Csv, Json, Sarif, Html };

// "tsv", "csv", "json", "sarif" or "html", any case; nullopt for any other text.
std::optional<ReportFormat> ReportFormatFromName(std::string_view name);

// A set of checks, such as those left out of a run's verdict.
class CheckSet {
 public:
  constexpr CheckSet() = default;
  constexpr void Add(Check check) { bits_ |= Bit(check); }
  constexpr bool Has(Check check) const { return (bits_ & Bit(check)) != 0; }
  constexpr bool Empty() const { return bits_ == 0; }
  bool operator==(const CheckSet&) const = default;

 private:
  static constexpr uint32_t Bit(Check check) { return uint32_t{1} << static_cast<unsigned>(check); }
  uint32_t bits_ = 0;
};

// Parses "nan,drawcalls" (check names joined by ","; blanks around a name
// are allowed). On an unknown name returns false and sets bad to it.
bool ParseCheckList(std::string_view text, CheckSet& checks, std::string& bad);

// Which problems make a run fail.
enum class FailOn : uint8_t {
  Never,       // nothing
  Unreadable,  // a file that could not be read, or a folder that could not be listed
  Findings,    // those, or a finding of a check that is not left out
};

// "never", "unreadable" or "findings"; nullopt for any other text.
std::optional<FailOn> FailOnFromName(std::string_view name);

// The level of a check's results: SARIF's "error", "warning" (what every
// check is by default) or "note". Errors and warnings count for
// FailOn::Findings; notes are reported and do not fail a run.
enum class CheckLevel : uint8_t { Error, Warning, Note };

// "error", "warning" or "note".
std::string_view CheckLevelName(CheckLevel level);
// The same names, any case; nullopt for any other text.
std::optional<CheckLevel> CheckLevelFromName(std::string_view name);

// A level per check, each kFindingLevel's ("warning") until set.
class CheckLevels {
 public:
  constexpr CheckLevels() { levels_.fill(CheckLevel::Warning); }
  constexpr void Set(Check check, CheckLevel level) { levels_[static_cast<size_t>(check)] = level; }
  constexpr CheckLevel Of(Check check) const { return levels_[static_cast<size_t>(check)]; }
  // The checks whose findings do not fail a run (notes).
  CheckSet Notes() const;
  bool operator==(const CheckLevels&) const = default;

 private:
  std::array<CheckLevel, kCheckCount> levels_{};
};

struct ReportOptions {
  // The mod root as typed, in either separator form: rows' paths are given
  // relative to it where a format takes relative paths (SARIF).
  std::string modRoot;
  // The mod root as an absolute "file:" URI ending in "/", for consumers of
  // relative paths; empty when not known.
  std::string modRootUri;
  // Checks whose findings count for nothing: not in SARIF, the summary or
  // the verdict. Rows still show their Error text in full.
  CheckSet ignored;
  // The level of each check's results in SARIF.
  CheckLevels levels;
  // The thresholds the run's checks compared against, as SARIF's rule help
  // gives them.
  CheckThresholds thresholds;
  // Most results one SARIF run holds, as code-scanning services take them;
  // errors are kept first. 0: no limit.
  int64_t sarifResultLimit = 25000;
  // Against a baseline, only the new problems are written: SARIF leaves
  // out its unchanged and absent results.
  bool onlyNew = false;
  // The HTML report's head: the settings in force, each a name and its
  // value as the user gave it, and when the run was made ("2027-01-03 10:22
  // UTC"; empty: the time the report is written).
  struct Setting {
    std::string name;
    std::string value;
  };
  std::vector<Setting> settings;
  std::string time;
};

// True when the row's file could not be read or it has a finding of a
// check that is not ignored.
bool RowHasProblem(const ResultRow& row, const CheckSet& ignored);

// True when the row has a finding of a check that is not ignored. A row
// whose Error text holds messages without their findings counts too.
bool RowHasFindings(const ResultRow& row, const CheckSet& ignored);

// The program's version, "1.0.0".
std::string_view ToolVersion();

}  // namespace vellmark
