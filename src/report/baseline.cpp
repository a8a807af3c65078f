/*
 * Reads the problems of an earlier scan from a SARIF log or JSON Lines and compares a new scan
 * with them. Load or Parse fills the entries; SetScope then indexes them by key, and must run
 * before the first Match, which would otherwise find every problem new. Match uses up one entry
 * per equal problem, and after the last row Finish collects the entries left over that this run
 * could have found. Both formats and the live rows reduce to the same ProblemKey, with paths below
 * the mod root joined by "/", so a baseline matches whichever separators it was written with. The
 * tally gathered on the way decides Fails.
 */
#include "report/baseline.h"

#include <algorithm>

#include "report/json_reader.h"
#include "util/path.h"
#include "util/text.h"

namespace vellmark {

namespace {

std::string Join(const std::vector<std::string_view>& parts) {
  std::string out;
  for (const std::string_view part : parts) {
    if (!out.empty()) out += '/';
    out += part;
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A URI reference's path with its %XX escapes decoded; a "%" not followed
// by two hex digits stays as it is.
std::string PercentDecoded(std::string_view uri) {
  std::string out;
  for (size_t i = 0; i < uri.size(); ++i) {
    // Both digits must lie within the text: "a%20b" becomes "a b", while "50%" and "5%2" stay as
    // they are.
    if (uri[i] == '%' && i + 2 < uri.size() && HexDigit(uri[i + 1]) >= 0 && HexDigit(uri[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(uri[i + 1]) * 16 + HexDigit(uri[i + 2]));
      i += 2;
    } else {
      out += uri[i];
    }
  }
  return out;
}

// A missing, negative or too large number becomes -1, the value FindingKey gives to a place that
// is not set, so the two compare equal.
int32_t PlaceAt(const JsonValue& object, std::string_view key) {
  const std::optional<int64_t> n = object.IntegerAt(key);
  return n && *n >= 0 && *n <= INT32_MAX ? static_cast<int32_t>(*n) : -1;
}

void ReadPlace(const JsonValue& object, ProblemKey& key) {
  key.geom = PlaceAt(object, "geom");
  key.lod = PlaceAt(object, "lod");
  key.material = PlaceAt(object, "material");
  if (const std::string* texture = object.StringAt("texture")) key.texture = TextureKeyOf(*texture);
}

// The results of a SARIF log of this program; false with error set when
// the log is of another tool or not shaped as SARIF.
bool ReadSarif(const JsonValue& log, std::vector<BaselineEntry>& entries, std::string& error) {
  const JsonValue* runs = log.Find("runs");
  if (runs == nullptr || !runs->IsArray()) {
    error = "it is a JSON document without SARIF's \"runs\"";
    return false;
  }
  for (const JsonValue& run : runs->items) {
    const JsonValue* tool = run.Find("tool");
    const JsonValue* driver = tool != nullptr ? tool->Find("driver") : nullptr;
    const std::string* name = driver != nullptr ? driver->StringAt("name") : nullptr;
    // The rule names and properties read below are this program's own, so each run in the log must
    // name it as its driver.
    if (name == nullptr || *name != "Vellmark") {
      error = "it is a SARIF log of " + (name != nullptr ? "\"" + *name + "\"" : std::string("an unnamed tool")) +
              ", not of Vellmark";
      return false;
    }
    const JsonValue* results = run.Find("results");
    // A run without results adds no entries and is not an error.
    if (results == nullptr) continue;
    if (!results->IsArray()) {
      error = "it is a SARIF log whose \"results\" is not a list";
      return false;
    }
    for (const JsonValue& result : results->items) {
      // What that run had only in its own baseline is not a problem of it.
      if (const std::string* state = result.StringAt("baselineState"); state != nullptr && *state == "absent") {
        continue;
      }
      const std::string* rule = result.StringAt("ruleId");
      const JsonValue* locations = result.Find("locations");
      // Only the first location counts; an empty or missing list leaves the uri null and is
      // reported below.
      const JsonValue* physical =
          locations != nullptr && locations->IsArray() && !locations->items.empty()
              ? locations->items.front().Find("physicalLocation")
              : nullptr;
      const JsonValue* artifact = physical != nullptr ? physical->Find("artifactLocation") : nullptr;
      const std::string* uri = artifact != nullptr ? artifact->StringAt("uri") : nullptr;
      // These two make up the key and are required; the place and the message may be missing.
      if (rule == nullptr || uri == nullptr) {
        error = "it holds a SARIF result without its \"ruleId\" or the file's \"uri\"";
        return false;
      }
      BaselineEntry entry;
      entry.key.check = *rule;
      // Decoded before it is split, so an escaped separator separates as well. The uri is taken as
      // already below the mod root, which is why no root is removed here.
      entry.key.path = Join(PathComponents(PercentDecoded(*uri)));
      if (const JsonValue* properties = result.Find("properties")) ReadPlace(*properties, entry.key);
      if (const JsonValue* message = result.Find("message")) {
        if (const std::string* text = message->StringAt("text")) entry.message = *text;
      }
      entries.push_back(std::move(entry));
    }
  }
  return true;
}

// One row of JSON Lines; false with error set when it is not one.
bool ReadJsonRow(const JsonValue& row, std::string_view modRoot, std::vector<BaselineEntry>& entries,
                 std::string& error) {
  const std::string* filename = row.StringAt("filename");
  if (filename == nullptr) {
    error = "not a row of vellmark-scan's JSON output (it has no \"filename\")";
    return false;
  }
  const std::string* below = row.StringAt("path");
  // The row's own "path" wins, since it does not depend on where the mod root was during that
  // scan; without it, the current root is taken off the filename.
  const std::string path = below != nullptr ? Join(PathComponents(*below)) : PathBelowRoot(modRoot, *filename);
  // A failed read is an entry of its own, and the row's findings are still read after it.
  if (const JsonValue* failed = row.Find("read_failed"); failed != nullptr && failed->boolean) {
    BaselineEntry entry;
    entry.key.path = path;
    entry.key.check = kUnreadableCheck;
    std::string reason;
    if (const std::string* text = row.StringAt("load_error")) reason = *text;
    // The reason may end in the file's name, which the entry's path already tells: "access denied:
    // C:\m\a" is cut to "access denied". A reason that consists of the tail alone is kept.
    if (const std::string tail = ": " + *filename; reason.size() > tail.size() && reason.ends_with(tail)) {
      reason.resize(reason.size() - tail.size());
    }
    entry.message = "The file cannot be read: " + reason + ".";
    entries.push_back(std::move(entry));
  }
  const JsonValue* findings = row.Find("findings");
  if (findings == nullptr) return true;
  if (!findings->IsArray()) {
    error = "a row whose \"findings\" is not a list";
    return false;
  }
  for (const JsonValue& finding : findings->items) {
    const std::string* check = finding.StringAt("check");
    if (check == nullptr) {
      error = "a finding without its \"check\"";
      return false;
    }
    BaselineEntry entry;
    entry.key.path = path;
    entry.key.check = *check;
    ReadPlace(finding, entry.key);
    const std::string* sentence = finding.StringAt("sentence");
    const std::string* message = finding.StringAt("message");
    if (sentence != nullptr) entry.message = *sentence;
    // Sentence and message together give "sentence (message).", either alone gives just itself and
    // a full stop. The text is for display; matching does not look at it.
    if (message != nullptr) entry.message += entry.message.empty() ? *message : " (" + *message + ")";
    if (!entry.message.empty()) entry.message += '.';
    entries.push_back(std::move(entry));
  }
  return true;
}

// Takes the "\r" of a CRLF line off the end, so that a blank line comes out empty and Parse skips
// it.
std::string_view Trimmed(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  return line;
}

// FNV-1a, 64 bits.
uint64_t Hash(std::string_view text) {
  uint64_t h = 14695981039346656037ull;
  for (const char c : text) {
    // Through unsigned char, because a signed char above 127 would set the upper bits as well and
    // the hash would differ between platforms.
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

// Splits at both separators and drops empty parts: "/a//b\c/" gives a, b, c, so a leading
// separator leaves no trace. The parts are views into path, which must outlive them.
std::vector<std::string_view> PathComponents(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = start;
    while (end < path.size() && path[end] != '\\' && path[end] != '/') ++end;
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::optional<std::vector<std::string_view>> ComponentsBelowRoot(std::string_view modRoot, std::string_view path) {
  const std::vector<std::string_view> root = PathComponents(modRoot);
  std::vector<std::string_view> file = PathComponents(path);
  // The file must lie deeper than the root, so the root itself gives nullopt. The comparison is of
  // whole components and minds case: "Mods2/a" is not below "Mods".
  if (file.size() <= root.size() || !std::equal(root.begin(), root.end(), file.begin())) return std::nullopt;
  file.erase(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(root.size()));
  // Dropped only after the root has matched, so "Mods/./x/a" below "Mods" gives x, a.
  std::erase(file, std::string_view("."));
  return file;
}

std::string TextureKeyOf(std::string_view texture) {
  // Lower case whatever the scope says, unlike the path, whose case CompareForm folds only on
  // request.
  return LowerAscii(Join(PathParts(texture)));
}

std::string PathBelowRoot(std::string_view modRoot, std::string_view path) {
  if (const auto below = ComponentsBelowRoot(modRoot, path)) return Join(*below);
  // A file outside the root keeps its whole path, with the separators made uniform.
  return Join(PathComponents(path));
}

// Leaves the place and texture at their defaults, as ReadJsonRow does for a failed row, so the two
// keys agree.
ProblemKey UnreadableKey(std::string_view modRoot, const ResultRow& row) {
  ProblemKey key;
  key.path = PathBelowRoot(modRoot, row.filename);
  key.check = kUnreadableCheck;
  return key;
}

ProblemKey FindingKey(std::string_view modRoot, const ResultRow& row, const Finding& finding) {
  ProblemKey key;
  key.path = PathBelowRoot(modRoot, row.filename);
  key.check = CheckName(finding.check);
  // Any negative number means no place and is folded to -1, as PlaceAt does when reading.
  key.geom = finding.geom < 0 ? -1 : finding.geom;
  key.lod = finding.lod < 0 ? -1 : finding.lod;
  key.material = finding.mat < 0 ? -1 : finding.mat;
  if (!finding.texture.empty()) key.texture = TextureKeyOf(finding.texture);
  return key;
}

// The line breaks keep neighbouring fields apart: geom 1 with lod 12 must not hash like geom 11
// with lod 2. Any change to the fields, their order or their form changes the fingerprints. The
// path goes in with its case as it is.
std::string ProblemFingerprint(const ProblemKey& key) {
  std::string text = key.check;
  text += '\n';
  text += key.path;
  text += '\n' + Decimal(key.geom) + '\n' + Decimal(key.lod) + '\n' + Decimal(key.material);
  // Problems of no texture keep the fingerprints they always had.
  if (!key.texture.empty()) text += '\n' + key.texture;
  const uint64_t h = Hash(text);
  static const char* hex = "0123456789abcdef";
  std::string out(16, '0');
  // The highest four bits come first: i = 0 shifts by 60, i = 15 by 0. Leading zeros stay, so the
  // length is always 16.
  for (int i = 0; i < 16; ++i) out[static_cast<size_t>(i)] = hex[(h >> (60 - 4 * i)) & 15];
  return out;
}

std::string BaselineTally::Text() const {
  return "baseline: " + Decimal(added) + " new, " + Decimal(unchanged) + " unchanged, " + Decimal(gone) + " gone";
}

std::optional<Baseline> Baseline::Parse(std::string_view text, std::string_view modRoot, std::string& error) {
  Baseline baseline;
  // JSON Lines begin with a whole row on the first line; a SARIF log is
  // one document, however it is broken into lines.
  size_t first = 0;
  while (first < text.size() && (text[first] == ' ' || text[first] == '\t' || text[first] == '\r' ||
                                 text[first] == '\n')) {
    ++first;
  }
  if (first == text.size()) {
    // The JSON output of a run that found no file.
    baseline.format_ = "JSON";
    return baseline;
  }
  const size_t lineEnd = text.find('\n', first);
  std::string lineError;
  // Without a line break lineEnd is npos, and substr stops at the end of the text. A failure here
  // is no error yet: a SARIF log spread over lines may begin with a lone "{", which does not
  // parse.
  const std::optional<JsonValue> firstLine = ParseJson(text.substr(first, lineEnd - first), lineError);
  if (firstLine && firstLine->Find("filename") != nullptr) {
    baseline.format_ = "JSON";
    size_t start = 0;
    // Starts at the top of the text and counts blank lines too, so the number in an error is the
    // line's number in the file.
    for (int64_t number = 1; start <= text.size(); ++number) {
      // The last line may lack its line break; end is then the text's size, and start moves past
      // it, which ends the loop.
      const size_t end = std::min(text.find('\n', start), text.size());
      const std::string_view line = Trimmed(text.substr(start, end - start));
      start = end + 1;
      if (line.empty()) continue;
      std::string why;
      const std::optional<JsonValue> row = ParseJson(line, why);
      // Either call leaves its reason in why. One bad row rejects the whole baseline, so entries
      // read before it are never used.
      if (!row || !ReadJsonRow(*row, modRoot, baseline.entries_, why)) {
        error = "line " + Decimal(number) + ": " + why;
        return std::nullopt;
      }
    }
    return baseline;
  }
  std::string why;
  const std::optional<JsonValue> log = ParseJson(text, why);
  if (!log) {
    error = "it is neither a SARIF log nor vellmark-scan's JSON output: " + why;
    return std::nullopt;
  }
  if (!log->IsObject() || log->Find("runs") == nullptr) {
    error = "it is neither a SARIF log nor vellmark-scan's JSON output";
    return std::nullopt;
  }
  baseline.format_ = "SARIF";
  if (!ReadSarif(*log, baseline.entries_, error)) return std::nullopt;
  return baseline;
}

std::optional<Baseline> Baseline::Load(const FileSystem& fs, const std::string& path, std::string_view modRoot,
                                       std::string& error) {
  std::string reason;
  const std::unique_ptr<InputFile> file = fs.OpenRead(path, reason);
  if (!file) {
    error = "cannot read the baseline " + path + " (" + reason + ")";
    return std::nullopt;
  }
  const int64_t length = file->Length();
  // Checked before the buffer is allocated, so a huge file costs no memory.
  if (length > kMaxBytes) {
    error = "cannot use the baseline " + path + ": it is larger than " + Decimal(kMaxBytes >> 20) + " MiB";
    return std::nullopt;
  }
  std::string text(static_cast<size_t>(length), '\0');
  int64_t have = 0;
  // A read may return fewer bytes than asked for, so reading goes on from where the last one
  // ended.
  while (have < length) {
    const int64_t n = file->ReadAt(have, text.data() + have, length - have);
    if (n < 0) {
      error = "cannot read the baseline " + path + " (read error at offset " + Decimal(have) + ")";
      return std::nullopt;
    }
    if (n == 0) break;  // it shrank meanwhile
    have += n;
  }
  // Cuts off the zero bytes that were never filled when the file turned out shorter.
  text.resize(static_cast<size_t>(have));
  std::optional<Baseline> baseline = Parse(text, modRoot, error);
  // Parse tells only what is wrong; the file's name is put in front here.
  if (!baseline) error = "cannot use the baseline " + path + ": " + error;
  return baseline;
}

// The text under which equal problems meet in open_. NUL separates the fields so they cannot run
// into each other; with ignoreCase, "Armor/A" and "armor/a" give the same form.
std::string Baseline::CompareForm(const ProblemKey& key) const {
  std::string form = scope_.ignoreCase ? LowerAscii(key.path) : key.path;
  form += '\0';
  form += key.check;
  form += '\0' + Decimal(key.geom) + ',' + Decimal(key.lod) + ',' + Decimal(key.material);
  form += '\0';
  form += key.texture;
  return form;
}

void Baseline::SetScope(BaselineScope scope) {
  scope_ = std::move(scope);
  open_.clear();
  // Backwards, so that each list ends in its first entry.
  for (size_t i = entries_.size(); i-- > 0;) {
    // Entries 3 and 8 of one key give the list 8, 3, and Take uses up 3 first. Entries already
    // matched stay out, so a second call does not offer them again.
    if (!entries_[i].matched) open_[CompareForm(entries_[i].key)].push_back(i);
  }
}

// Each entry answers for one problem only: with two equal entries and three equal problems, the
// first two are unchanged and the third is new.
BaselineState Baseline::Take(const ProblemKey& key) {
  const auto hit = open_.find(CompareForm(key));
  if (hit == open_.end() || hit->second.empty()) return BaselineState::New;
  entries_[hit->second.back()].matched = true;
  hit->second.pop_back();
  return BaselineState::Unchanged;
}

// The states in findings stand in the order of row.findings, one for each, ignored checks
// included.
RowBaseline Baseline::Match(const ResultRow& row, std::string_view modRoot) {
  RowBaseline states;
  if (row.readFailed) {
    states.unreadable = Take(UnreadableKey(modRoot, row));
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
    // An ignored check still gets its state and uses up its entry, but is left out of the counts.
    if (scope_.ignored.Has(f.check)) continue;
    if (state == BaselineState::New) ++tally_.added;
    else ++tally_.unchanged;
  }
  return states;
}

// Tells whether this run could have found the entry's problem at all. An entry outside the run's
// checks, file kinds or folder proves nothing by being unmatched, and must not count as gone.
bool Baseline::InScope(const BaselineEntry& entry) const {
  const ProblemKey& key = entry.key;
  if (key.check != kUnreadableCheck) {
    const std::optional<Check> check = CheckFromName(key.check);
    // A name this program does not know cannot be found by it either.
    if (!check || scope_.ignored.Has(*check)) return false;
  }
  const std::optional<MeshKind> kind = KindOfExtension(LowerAscii(GetExtension(key.path)));
  if (!kind || !scope_.kinds.Has(*kind)) return false;
  std::vector<std::string_view> sub = PathComponents(scope_.subPath);
  std::erase(sub, std::string_view("."));
  const std::vector<std::string_view> parts = PathComponents(key.path);
  // The file must lie below the folder, so equal lengths are not enough; it also keeps the index
  // into parts in range.
  if (parts.size() <= sub.size()) return false;
  // Whole components are compared: the sub path "armor" takes in "armor/x" but not "armory/x".
  for (size_t i = 0; i < sub.size(); ++i) {
    const bool same = scope_.ignoreCase ? LowerAscii(sub[i]) == LowerAscii(parts[i]) : sub[i] == parts[i];
    if (!same) return false;
  }
  return true;
}

// Call it after the last Match, as entries not yet matched would be taken for gone. The pointers
// lead into entries_ and hold only as long as this baseline keeps them. The count is set, not
// added to, so calling again does not double it.
std::vector<const BaselineEntry*> Baseline::Finish() {
  std::vector<const BaselineEntry*> gone;
  for (const BaselineEntry& entry : entries_) {
    if (!entry.matched && InScope(entry)) gone.push_back(&entry);
  }
  tally_.gone = static_cast<int64_t>(gone.size());
  return gone;
}

// Problems that are gone never fail a run. A folder that could not be listed does under both
// rules, since new problems in it would go unseen. The added count includes unreadable files, so
// Findings is the stricter rule.
bool Baseline::Fails(FailOn rule, int64_t foldersNotListed) const {
  switch (rule) {
    case FailOn::Never: return false;
    case FailOn::Unreadable: return tally_.addedUnreadable > 0 || foldersNotListed > 0;
    case FailOn::Findings: return tally_.added > 0 || foldersNotListed > 0;
  }
  // A value outside the enum fails rather than passes.
  return true;
}

}  // namespace vellmark
