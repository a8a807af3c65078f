#pragma once
// A baseline: the problems an earlier run reported (its SARIF log or its
// JSON Lines), against which a run tells its own problems apart as new or
// unchanged, and finds the ones that are gone.
//
// A problem is a finding or an unreadable file. Two runs' problems are the
// same when the file's path below the mod root, the check and the place in
// the mesh (geom, LOD, material) are, and for a finding about a texture the
// texture's path: where the mod lies, and numbers that shift when something
// else in the file changes, play no part.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "mesh/mesh_kind.h"
#include "platform/file_system.h"
#include "report/report_options.h"
#include "scan/result_row.h"

namespace vellmark {

enum class BaselineState : uint8_t { New, Unchanged, Absent };

// "new", "unchanged" or "absent", as SARIF's baselineState spells them.
std::string_view BaselineStateName(BaselineState state);

// The check name an unreadable file's problem goes by.
inline constexpr std::string_view kUnreadableCheck = "unreadable";

struct ProblemKey {
  std::string path;   // the file below the mod root, "/" between folders, case as listed
  std::string check;  // a check's name, or "unreadable"
  int32_t geom = -1;  // -1: the problem has no such place
  int32_t lod = -1;
  int32_t material = -1;
  // A finding about a texture: its path as the material names it, in
  // TextureKeyOf's form; empty for other problems.
  std::string texture;

  bool operator==(const ProblemKey&) const = default;
};

// A texture path as the scan compares texture names: "\" and "/" both
// separate, empty and "." components drop out, "/" joins the rest, and
// ASCII letters are lower case ("Objects\\Tex\\A.dds" and
// "objects/tex/a.dds" are one texture).
std::string TextureKeyOf(std::string_view texture);

// A path's components, split at "\" and "/", empty ones dropped.
std::vector<std::string_view> PathComponents(std::string_view path);

// The components of path below the mod root (both in either separator
// form), "." dropped; nullopt when path does not begin with the root's
// components or names the root itself.
std::optional<std::vector<std::string_view>> ComponentsBelowRoot(std::string_view modRoot, std::string_view path);

// The file below the mod root with "/" between folders; for a path not
// below it, the path's own components so joined.
std::string PathBelowRoot(std::string_view modRoot, std::string_view path);

ProblemKey UnreadableKey(std::string_view modRoot, const ResultRow& row);
ProblemKey FindingKey(std::string_view modRoot, const ResultRow& row, const Finding& finding);

// What SARIF's partialFingerprints carry for a problem: its name, and 16
// hex digits computed from the key alone, so a mod moved to another folder
// or another machine keeps them.
inline constexpr std::string_view kFingerprintName = "vellmarkProblem/v1";
std::string ProblemFingerprint(const ProblemKey& key);

// Where each problem of one row stands against the baseline.
struct RowBaseline {
  BaselineState unreadable = BaselineState::New;  // for a row that could not be read
  std::vector<BaselineState> findings;            // one per finding, in the row's order
};

// A problem of the baseline.
struct BaselineEntry {
  ProblemKey key;
  std::string message;  // as the earlier run put it
  bool matched = false;
};

// The part of a mod a run looks at, and how it compares names: the
// baseline's problems outside it are neither matched nor gone.
struct BaselineScope {
  MeshKindSet kinds{MeshKind::Static};
  std::string subPath;  // below the mod root; empty for all of it
  CheckSet ignored;     // their problems count for nothing
  bool ignoreCase = false;  // names that differ only in ASCII case are the same
};

// Problems of this run (of checks not ignored) against the baseline.
struct BaselineTally {
  int64_t added = 0;  // new
  int64_t addedUnreadable = 0;  // of them, unreadable files
  int64_t unchanged = 0;
  int64_t gone = 0;

  // "baseline: 1 new, 6 unchanged, 0 gone"
  std::string Text() const;
};

class Baseline {
 public:
  // Files larger than this are refused.
  static constexpr int64_t kMaxBytes = int64_t{256} << 20;
  // What the problems read from a file may take in memory, their index
  // included: room for about a million problems (each about 500 bytes
  // held), far more than a mod has. Only the members a baseline uses are
  // kept, so the rest of a file costs nothing, and a file that holds more
  // problems is refused.
  static constexpr int64_t kMaxMemory = int64_t{512} << 20;

  // An earlier run's output, SARIF or JSON Lines, told apart by its
  // content. modRoot is this run's: JSON rows that do not carry their path
  // below the mod root are taken below it. nullopt with the reason in error
  // when the text is neither, or its problems do not fit in memoryBudget
  // bytes (or in memory at all).
  static std::optional<Baseline> Parse(std::string_view text, std::string_view modRoot, std::string& error,
                                       int64_t memoryBudget = kMaxMemory);
  // The same, read from a file; error also says when it cannot be read.
  static std::optional<Baseline> Load(const FileSystem& fs, const std::string& path, std::string_view modRoot,
                                      std::string& error);

  // "SARIF" or "JSON".
  std::string_view Format() const { return format_; }
  const std::vector<BaselineEntry>& Entries() const { return entries_; }

  // Sets the part of the mod the run looks at; call before Match.
  void SetScope(BaselineScope scope);
  // Matches the row's problems with the entries not matched yet and counts
  // them. modRoot is the run's, as typed.
  RowBaseline Match(const ResultRow& row, std::string_view modRoot);
  // The entries in scope that no row matched, in the baseline's order;
  // counts them as gone. Call once, after the last row.
  std::vector<const BaselineEntry*> Finish();

  const BaselineTally& Tally() const { return tally_; }
  // Whether the run fails under the rule when only new problems count:
  // new unreadable files and folders not listed unless the rule is Never,
  // new findings under Findings.
  bool Fails(FailOn rule, int64_t foldersNotListed) const;

 private:
  std::string CompareForm(const ProblemKey& key) const;
  bool InScope(const BaselineEntry& entry) const;
  BaselineState Take(const ProblemKey& key);

  std::string format_;
  std::vector<BaselineEntry> entries_;
  BaselineScope scope_;
  // Entries by their key's compare form: the ones not matched yet, first
  // in baseline order last in the list.
  std::unordered_map<std::string, std::vector<size_t>> open_;
  BaselineTally tally_;
};

}  // namespace vellmark
