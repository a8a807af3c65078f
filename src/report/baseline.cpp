/*
 * Compares a run's problems with recorded ones and tells which are new, unchanged, gone or not
 * checked. Each problem becomes a ProblemKey whose path starts below the mod root, so the root may
 * lie elsewhere from run to run. SetScope indexes the entries by CompareForm and has to come
 * before the first Match. Match takes one entry for each problem of a row and counts it, while
 * unreadable rows and FolderNotListed note what was not seen. Finish comes after the last row and
 * uses those notes to judge the entries left over; Text and Fails read the tally.
 */
#include "report/baseline.h"

#include <algorithm>

#include "analysis/check_table.h"
#include "util/path.h"
#include "util/text.h"

namespace vellmark {

namespace {

// The parts below the mod root's components; nullopt when they do not
// begin with them or are the root itself.
std::optional<std::vector<std::string_view>> Below(std::string_view modRoot, std::vector<std::string_view> parts) {
  const std::vector<std::string_view> root = PathParts(modRoot);
  // Whole components are compared, with their case, so the root "mods/a" does not hold
  // "mods/ab/x". The size test comes first: it turns away the root itself and keeps std::equal
  // from reading past the end of parts.
  if (parts.size() <= root.size() || !std::equal(root.begin(), root.end(), parts.begin())) return std::nullopt;
  parts.erase(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(root.size()));
  return parts;
}

// FNV-1a, 64 bits.
uint64_t Hash(std::string_view text) {
  uint64_t h = 14695981039346656037ull;
  for (const char c : text) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace

std::string_view BaselineStateName(BaselineState state) {
  switch (state) {
    case BaselineState::New: return "new";
    case BaselineState::Unchanged: return "unchanged";
    case BaselineState::Absent: return "absent";
  }
  return "new";
}

std::vector<std::string_view> RowComponents(const ResultRow& row) {
  const std::string_view path(row.filename);
  // The name is the last literalNameLength bytes and becomes one part as it stands: for "sub/ab.x"
  // and a length of 4, PathParts sees only "sub/". A length of 0 leaves the whole path to
  // PathParts, and one longer than the path is cut to it.
  const size_t name = std::min<size_t>(row.literalNameLength, path.size());
  std::vector<std::string_view> parts = PathParts(path.substr(0, path.size() - name));
  if (name > 0) parts.push_back(path.substr(path.size() - name));
  return parts;
}

std::optional<std::vector<std::string_view>> ComponentsBelowRoot(std::string_view modRoot, std::string_view path) {
  return Below(modRoot, PathParts(path));
}

std::optional<std::vector<std::string_view>> ComponentsBelowRoot(std::string_view modRoot, const ResultRow& row) {
  return Below(modRoot, RowComponents(row));
}

// The game's key of the path: one pass, one allocation, as every row's new
// spellings are keyed on the scanning thread.
std::string TextureKeyOf(std::string_view texture) { return GamePathKey(texture); }

std::string PathBelowRoot(std::string_view modRoot, std::string_view path) {
  // A path outside the root, or the root itself, is not refused: its own parts are joined instead.
  if (const auto below = ComponentsBelowRoot(modRoot, path)) return JoinParts(*below);
  return JoinParts(PathParts(path));
}

std::string PathBelowRoot(std::string_view modRoot, const ResultRow& row) {
  if (const auto below = ComponentsBelowRoot(modRoot, row)) return JoinParts(*below);
  return JoinParts(RowComponents(row));
}

std::vector<std::string_view> KeyComponents(std::string_view path) {
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::vector<std::string_view> parts = PathParts(path.substr(0, path.size() - name.size()));
  // The name after the last slash stays whole, while the folders before it go through PathParts. A
  // path that ends in a slash has no name to add.
  if (!name.empty() && name != ".") parts.push_back(name);
  return parts;
}

ProblemKey UnreadableKey(std::string_view modRoot, const ResultRow& row) {
  ProblemKey key;
  key.path = PathBelowRoot(modRoot, row);
  // The other fields keep their defaults, so the key is the same whatever the reason the file
  // could not be read.
  key.check = kUnreadableCheck;
  return key;
}

ProblemKey FindingKey(std::string_view modRoot, const ResultRow& row, const Finding& finding) {
  ProblemKey key;
  key.path = PathBelowRoot(modRoot, row);
  key.check = CheckName(finding.check);
  // Any negative number means none and becomes -1, so that two spellings of none do not make two
  // different problems.
  key.geom = finding.geom < 0 ? -1 : finding.geom;
  key.lod = finding.lod < 0 ? -1 : finding.lod;
  key.material = finding.mat < 0 ? -1 : finding.mat;
  if (!finding.texture.empty()) key.texture = TextureKeyOf(finding.texture);
  if (IsTemplateCheck(finding.check)) key.name = LowerAscii(finding.templateName);
  return key;
}

std::string ProblemFingerprint(const ProblemKey& key) {
  // The order of the fields and their separators are part of the fingerprint: a change to either
  // gives the same problem another one. The path goes in with its case, whatever the scope says.
  std::string text = key.check;
  text += '\n';
  text += key.path;
  text += '\n' + Decimal(key.geom) + '\n' + Decimal(key.lod) + '\n' + Decimal(key.material);
  // Problems of no texture keep the fingerprints they always had.
  if (!key.texture.empty()) text += '\n' + key.texture;
  // The prefix keeps a name apart from a texture: without it, a problem with only the texture "x"
  // and one with only the name "x" would hash the same text.
  if (!key.name.empty()) text += "\nname:" + key.name;
  const uint64_t h = Hash(text);
  static const char* hex = "0123456789abcdef";
  std::string out(16, '0');
  // Takes four bits at a time, the highest first: i = 0 shifts by 60 and i = 15 by 0. All 16
  // digits are written, so leading zeros stay.
  for (int i = 0; i < 16; ++i) out[static_cast<size_t>(i)] = hex[(h >> (60 - 4 * i)) & 15];
  return out;
}

std::string_view NotCheckedText(NotCheckedReason reason) {
  switch (reason) {
    case NotCheckedReason::FastMode: return "Fast Mode";
    case NotCheckedReason::PartialView: return "textures not seen whole";
    case NotCheckedReason::FileNotRead: return "files not read";
    case NotCheckedReason::FolderNotListed: return "folders not listed";
    case NotCheckedReason::KindLeftOut: return "kinds not scanned";
    case NotCheckedReason::SubFolderLeftOut: return "outside the sub folder";
    case NotCheckedReason::CheckIgnored: return "checks ignored";
    case NotCheckedReason::CheckUnknown: return "checks this version lacks";
    case NotCheckedReason::TemplatesNotRead: return "templates not read";
    case NotCheckedReason::TemplatesPartialView: return "templates not seen whole";
  }
  return "";
}

int64_t BaselineTally::NotChecked() const {
  int64_t n = 0;
  for (const int64_t count : notChecked) n += count;
  return n;
}

std::string BaselineTally::Text() const {
  std::string text =
      "baseline: " + Decimal(added) + " new, " + Decimal(unchanged) + " unchanged, " + Decimal(gone) + " gone";
  const int64_t total = NotChecked();
  if (total == 0) return text;
  text += ", " + Decimal(total) + " not checked (";
  // Counts for each reason are written only when there are several, as a single one equals the
  // total: "3 not checked (Fast Mode)", but "5 not checked (Fast Mode 3, files not read 2)".
  const bool several = std::count_if(notChecked.begin(), notChecked.end(), [](int64_t n) { return n > 0; }) > 1;
  bool first = true;
  for (size_t i = 0; i < notChecked.size(); ++i) {
    if (notChecked[i] == 0) continue;
    if (!first) text += ", ";
    first = false;
    text += NotCheckedText(static_cast<NotCheckedReason>(i));
    if (several) text += " " + Decimal(notChecked[i]);
  }
  return text + ")";
}

std::string Baseline::CompareForm(const ProblemKey& key) const {
  // Only the path follows the scope's case rule; the texture and the name are compared as the key
  // holds them. The null characters keep neighbouring fields from running together.
  std::string form = scope_.ignoreCase ? LowerAscii(key.path) : key.path;
  form += '\0';
  form += key.check;
  form += '\0' + Decimal(key.geom) + ',' + Decimal(key.lod) + ',' + Decimal(key.material);
  form += '\0';
  form += key.texture;
  form += '\0';
  form += key.name;
  return form;
}

void Baseline::SetScope(BaselineScope scope) {
  scope_ = std::move(scope);
  // The forms depend on the scope's case rule, so a new scope needs a new index.
  open_.clear();
  // Backwards, so that each list ends in its first entry.
  for (size_t i = entries_.size(); i-- > 0;) {
    // An entry already matched stays out, so it cannot be taken again. Equal entries 2 and 5 give
    // the list 5, 2, and Take removes 2 first.
    if (!entries_[i].matched) open_[CompareForm(entries_[i].key)].push_back(i);
  }
}

BaselineState Baseline::Take(const ProblemKey& key) {
  const auto hit = open_.find(CompareForm(key));
  // An entry answers for one problem only: two equal problems against a single entry give
  // Unchanged, then New, as the emptied list stays in the map.
  if (hit == open_.end() || hit->second.empty()) return BaselineState::New;
  entries_[hit->second.back()].matched = true;
  hit->second.pop_back();
  return BaselineState::Unchanged;
}

std::string Baseline::PathForm(std::string_view path) const {
  return scope_.ignoreCase ? LowerAscii(path) : std::string(path);
}

RowBaseline Baseline::Match(const ResultRow& row, std::string_view modRoot) {
  RowBaseline states;
  if (row.readFailed) {
    const ProblemKey key = UnreadableKey(modRoot, row);
    // Kept in the form NotLookedFor looks up, so that old findings in this file count as not
    // checked rather than gone.
    notRead_.insert(PathForm(key.path));
    states.unreadable = Take(key);
    if (states.unreadable == BaselineState::New) {
      ++tally_.added;
      ++tally_.addedUnreadable;
    } else {
      ++tally_.unchanged;
    }
  }
  states.findings.reserve(row.findings.size());
  for (const Finding& f : row.findings) {
    const BaselineState state = Take(FindingKey(modRoot, row, f));
    states.findings.push_back(state);
    // A finding of an ignored check still takes its entry and gets its state, which keeps
    // states.findings in step with row.findings; only the tally leaves it out.
    if (scope_.ignored.Has(f.check)) continue;
    if (state == BaselineState::New) {
      ++tally_.added;
      // The notes are counted within added, not beside it, which lets Fails subtract them.
      if (scope_.notes.Has(f.check)) ++tally_.addedNotes;
    } else {
      ++tally_.unchanged;
    }
  }
  return states;
}

void Baseline::FolderNotListed(std::string_view modRoot, std::string_view folder) {
  if (const std::optional<std::vector<std::string_view>> below = ComponentsBelowRoot(modRoot, folder)) {
    std::string path;
    for (const std::string_view part : *below) {
      if (!path.empty()) path += '/';
      path += part;
    }
    notListed_.push_back(PathForm(path));
  } else if (PathParts(folder) == PathParts(modRoot)) {
    notListed_.push_back(std::string());  // the mod root itself: nothing was looked at
  }
}

std::optional<NotCheckedReason> Baseline::NotLookedFor(const BaselineEntry& entry) const {
  const ProblemKey& key = entry.key;
  // Stays empty for an entry about an unreadable file, which passes by the tests that concern a
  // check. The first test that holds gives the reason, so their order decides where an entry is
  // counted; nullopt at the end means the problem is gone.
  std::optional<Check> check;
  if (key.check != kUnreadableCheck) {
    check = CheckFromName(key.check);
    if (!check) return NotCheckedReason::CheckUnknown;
    if (scope_.ignored.Has(*check)) return NotCheckedReason::CheckIgnored;
  }
  if (check && IsTemplateCheck(*check)) {
    if (!scope_.templates) return NotCheckedReason::TemplatesNotRead;
    // A template file is read wherever the walk goes, whatever kinds it lists.
    if (AboutTemplateFile(*check)) {
      return scope_.texturesSeenWhole ? std::nullopt : std::optional(NotCheckedReason::TemplatesPartialView);
    }
  }
  const std::optional<MeshKind> kind = KindOfExtension(LowerAscii(GetExtension(key.path)));
  if (!kind || !scope_.kinds.Has(*kind)) return NotCheckedReason::KindLeftOut;
  const std::vector<std::string_view> sub = PathParts(scope_.subPath);
  const std::vector<std::string_view> parts = KeyComponents(key.path);
  // An entry inside the sub folder has at least one part more than it, which also keeps parts[i]
  // in range below. An empty sub path has no parts and leaves out only a key without parts.
  if (parts.size() <= sub.size()) return NotCheckedReason::SubFolderLeftOut;
  for (size_t i = 0; i < sub.size(); ++i) {
    // The walk finds a sub folder as the game does, without case.
    if (!SameNameToGame(sub[i], parts[i])) return NotCheckedReason::SubFolderLeftOut;
  }
  if (check && scope_.fastMode && !RowOf(*check).fastMode) return NotCheckedReason::FastMode;
  if (check == Check::TextureMissing && !scope_.texturesSeenWhole) return NotCheckedReason::PartialView;
  if (check && TemplateCheckNeedsWholeView(*check) && !scope_.texturesSeenWhole) {
    return NotCheckedReason::TemplatesPartialView;
  }
  const std::string path = PathForm(key.path);
  // Only findings are held back by a failed read. The entry about the unreadable file itself is
  // taken in Match when the file fails again.
  if (check && notRead_.count(path) != 0) return NotCheckedReason::FileNotRead;
  for (const std::string& folder : notListed_) {
    // The slash must follow the folder's name, so "a/b" covers "a/b/c.x" but not "a/bc.x". An
    // empty folder is the mod root and covers every path.
    if (folder.empty() || (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/')) {
      return NotCheckedReason::FolderNotListed;
    }
  }
  return std::nullopt;
}

std::vector<const BaselineEntry*> Baseline::Finish() {
  // The pointers lead into entries_ and hold only as long as it is not changed. A second call
  // would add to the notChecked counts again.
  std::vector<const BaselineEntry*> gone;
  for (const BaselineEntry& entry : entries_) {
    if (entry.matched) continue;
    if (const std::optional<NotCheckedReason> reason = NotLookedFor(entry)) {
      ++tally_.notChecked[static_cast<size_t>(*reason)];
    } else {
      gone.push_back(&entry);
    }
  }
  tally_.gone = static_cast<int64_t>(gone.size());
  return gone;
}

bool Baseline::Fails(FailOn rule, int64_t foldersNotListed) const {
  switch (rule) {
    case FailOn::Never: return false;
    // A folder that could not be listed fails the run under this rule and the next, even with
    // nothing new, as its files were not seen.
    case FailOn::Unreadable: return tally_.addedUnreadable > 0 || foldersNotListed > 0;
    // New notes alone do not fail the run: 5 added with 5 notes passes, 5 with 4 notes fails. A
    // newly unreadable file is in added too, so it fails here as well.
    case FailOn::Findings: return tally_.added > tally_.addedNotes || foldersNotListed > 0;
  }
  return true;
}

}  // namespace vellmark
