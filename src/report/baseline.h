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

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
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
  // The file below the mod root, byte for byte: "/" between folders, case
  // as listed, the file's own name as the file system gives it (a name
  // holding "\", possible on POSIX, stays whole).
  std::string path;
  std::string check;  // a check's name, or "unreadable"
  int32_t geom = -1;  // -1: the problem has no such place
  int32_t lod = -1;
  int32_t material = -1;
  // A finding about a texture: its path as the material names it, in
  // TextureKeyOf's form; empty for other problems.
  std::string texture;
  // A finding of the object templates: the template it is about (or the
  // file an include names), lower case, as the game compares names; empty
  // for other problems. Its line plays no part, so a baseline survives
  // lines moving.
  std::string name;

  bool operator==(const ProblemKey&) const = default;
};

// A texture path as the scan compares texture names: "\" and "/" both
// separate, empty and "." components drop out, "/" joins the rest, and
// ASCII letters are lower case ("Objects\\Tex\\A.dds" and
// "objects/tex/a.dds" are one texture).
std::string TextureKeyOf(std::string_view texture);

// The components of a row's file: its folders taken apart at "\" and "/"
// (PathParts), then its own name, whole where the file system gave it
// with "\" (literalNameLength).
std::vector<std::string_view> RowComponents(const ResultRow& row);

// The components of a path (PathParts), or of a row's file, below the mod
// root; nullopt when it does not begin with the root's components or
// names the root itself.
std::optional<std::vector<std::string_view>> ComponentsBelowRoot(std::string_view modRoot, std::string_view path);
std::optional<std::vector<std::string_view>> ComponentsBelowRoot(std::string_view modRoot, const ResultRow& row);

// A path, or a row's file, below the mod root with "/" between its
// components; for one not below it, all its components so joined.
std::string PathBelowRoot(std::string_view modRoot, std::string_view path);
std::string PathBelowRoot(std::string_view modRoot, const ResultRow& row);

// The components of a ProblemKey's path: its folders, then its name whole.
std::vector<std::string_view> KeyComponents(std::string_view path);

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

// The part of a mod a run looks at, what it checks there, and how it
// compares names: a problem of the baseline the run did not look for is
// neither matched nor gone, but not checked.
struct BaselineScope {
  MeshKindSet kinds{MeshKind::Static};
  std::string subPath;  // below the mod root; empty for all of it
  CheckSet ignored;     // their problems count for nothing
  CheckSet notes;       // their new problems fail no run
  bool ignoreCase = false;  // names that differ only in ASCII case are the same
  bool fastMode = false;    // the checks Fast Mode skips did not run
  // Every place a texture can come from was seen, so texture-missing ran.
  // The templates are seen through the same view.
  bool texturesSeenWhole = true;
  // The object templates were read and checked.
  bool templates = false;
};

// Why a problem of the baseline that the run did not find again is not
// known to be gone: the run did not look for it. In the order the summary
// names them.
enum class NotCheckedReason : uint8_t {
  FastMode,              // a check Fast Mode skips
  PartialView,           // texture-missing without every place a texture comes from
  FileNotRead,           // a file this run could not read, for its findings
  FolderNotListed,       // below a folder or archive the walk could not list
  KindLeftOut,           // a kind the run does not scan
  SubFolderLeftOut,      // outside the sub folder
  CheckIgnored,          // a check left out with --ignore
  CheckUnknown,          // a check this version does not have
  TemplatesNotRead,      // a check of the object templates, which the run did not read
  TemplatesPartialView,  // a template verdict without the whole view
};
inline constexpr size_t kNotCheckedReasons = 10;

// "Fast Mode", "textures not seen whole", "files not read", ...
std::string_view NotCheckedText(NotCheckedReason reason);

// Problems of this run (of checks not ignored) against the baseline.
struct BaselineTally {
  int64_t added = 0;  // new
  int64_t addedUnreadable = 0;  // of them, unreadable files
  int64_t addedNotes = 0;       // of them, findings of checks that are notes
  int64_t unchanged = 0;
  int64_t gone = 0;
  // The baseline's problems not looked for, by reason.
  std::array<int64_t, kNotCheckedReasons> notChecked{};

  int64_t NotChecked() const;
  // "baseline: 1 new, 6 unchanged, 0 gone", then, where some were not
  // checked, ", 29 not checked (Fast Mode)" or, for several reasons,
  // ", 31 not checked (Fast Mode 29, files not read 2)".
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
  // Every text of error that comes from the file or its name is in its
  // visible form (VisibleText).
  static std::optional<Baseline> Load(const FileSystem& fs, const std::string& path, std::string_view modRoot,
                                      std::string& error);

  // "SARIF" or "JSON".
  std::string_view Format() const { return format_; }
  const std::vector<BaselineEntry>& Entries() const { return entries_; }

  // Sets the part of the mod the run looks at; call before Match.
  void SetScope(BaselineScope scope);
  // Whether the run sees every place a texture can come from (known once
  // it has read the mount lists).
  void SetTexturesSeenWhole(bool whole) { scope_.texturesSeenWhole = whole; }
  // Matches the row's problems with the entries not matched yet and counts
  // them. modRoot is the run's, as typed. A row that could not be read
  // leaves the baseline's findings of its file not checked.
  RowBaseline Match(const ResultRow& row, std::string_view modRoot);
  // The folder or archive (its path as the walk gave it) the walk could not
  // list: the baseline's problems below it are not checked.
  void FolderNotListed(std::string_view modRoot, std::string_view folder);
  // The entries that no row matched and that the run looked for, in the
  // baseline's order; counts them as gone, and the others as not checked.
  // Call once, after the last row.
  std::vector<const BaselineEntry*> Finish();

  const BaselineTally& Tally() const { return tally_; }
  // Whether the run fails under the rule when only new problems count:
  // new unreadable files and folders not listed unless the rule is Never,
  // new findings of checks that are not notes under Findings.
  bool Fails(FailOn rule, int64_t foldersNotListed) const;

 private:
  static std::optional<Baseline> Read(std::string_view text, std::string_view modRoot, std::string& error,
                                      int64_t memoryBudget);
  std::string CompareForm(const ProblemKey& key) const;
  // Why the run did not look for the entry; nullopt when it did.
  std::optional<NotCheckedReason> NotLookedFor(const BaselineEntry& entry) const;
  BaselineState Take(const ProblemKey& key);
  // A key's path in the form names are compared in (case folded where
  // the scope ignores it).
  std::string PathForm(std::string_view path) const;

  std::string format_;
  std::vector<BaselineEntry> entries_;
  BaselineScope scope_;
  // Entries by their key's compare form: the ones not matched yet, first
  // in baseline order last in the list.
  std::unordered_map<std::string, std::vector<size_t>> open_;
  // Files this run could not read, and folders it could not list, as
  // PathForm gives them.
  std::unordered_set<std::string> notRead_;
  std::vector<std::string> notListed_;
  BaselineTally tally_;
};

}  // namespace vellmark
