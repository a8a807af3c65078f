/*
 * Turns the text of a TOML settings file into a ModSettings, or into one error sentence that names
 * the file and mostly the line. Control runs from finding the file below the mod root, through a
 * size-limited read and the TOML parse, to a reader that walks the tables in file order and stops
 * at the first wrong value. Each accepted value is stored with its line, so later messages can
 * point back to it. The levels and thresholds in force are then worked out by laying the stored
 * values over the defaults.
 */
#include "settings/mod_settings.h"

// Errors come back as values: the reader's result says what is wrong and
// where, and nothing else of the program throws for a file's text.
#define TOML_EXCEPTIONS 0
// Like the switch above, this takes effect only when defined before the toml++ header is included.
// It leaves out the library's output formatters, which nothing here uses.
#define TOML_ENABLE_FORMATTERS 0
#include <toml++/toml.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "util/path.h"
#include "util/text.h"

namespace vellmark {
namespace {

// A settings file is a few lines; a larger one is no settings file.
constexpr int64_t kMaxSettingsBytes = int64_t{1} << 20;

// The phrases carry their own article because WrongType puts them straight after "not", as in
// "must be true or false, not an integer".
std::string_view TypeName(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::table: return "a table";
    case toml::node_type::array: return "an array";
    case toml::node_type::string: return "a string";
    case toml::node_type::integer: return "an integer";
    case toml::node_type::floating_point: return "a number";
    case toml::node_type::boolean: return "true or false";
    case toml::node_type::date:
    case toml::node_type::time:
    case toml::node_type::date_time: return "a date or time";
    case toml::node_type::none: break;
  }
  return "nothing";
}

int LineOf(const toml::source_region& region) { return static_cast<int>(region.begin.line); }

// One key of a table with its place in the file. node points into the parsed table and does not
// own it, so an Entry must not outlive the parse result.
struct Entry {
  std::string name;
  int line;
  const toml::node* node;
  toml::source_position place;
};

// A table's entries in the order the file gives them (the table keeps them
// by name), so that the first wrong one is the first the file holds.
std::vector<Entry> InFileOrder(const toml::table& table) {
  std::vector<Entry> entries;
  for (const auto& [key, node] : table) {
    entries.push_back({std::string(key.str()), LineOf(key.source()), &node, key.source().begin});
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.place < b.place; });
  return entries;
}

// Reads the file's values into a ModSettings; the first wrong one ends it.
class Reader {
 public:
  Reader(std::string_view file, ModSettings& settings) : file_(file), s_(settings) {}

  // Hands each top-level key to the method that checks its type and stores it. An unknown key ends
  // the read as a wrong value does, so a misspelt key is not passed over. An empty file runs no
  // step of the loop and succeeds with nothing set.
  bool Top(const toml::table& top) {
    for (const Entry& e : InFileOrder(top)) {
      const std::string& name = e.name;
      const int line = e.line;
      const toml::node& node = *e.node;
      if (name == "kinds") {
        if (!Kinds(name, node, line)) return false;
      } else if (name == "archives") {
        if (!Bool(name, node, line, s_.archives)) return false;
      } else if (name == "fast") {
        if (!Bool(name, node, line, s_.fastMode)) return false;
      } else if (name == "templates") {
        if (!Bool(name, node, line, s_.templates)) return false;
      } else if (name == "game-root") {
        if (!Path(name, node, line, s_.gameRoot)) return false;
      } else if (name == "baseline") {
        if (!Path(name, node, line, s_.baseline)) return false;
      } else if (name == "ignore") {
        if (!Ignore(name, node, line)) return false;
      } else if (name == "fail-on") {
        if (!FailOnValue(name, node, line)) return false;
      } else if (name == "checks") {
        if (!Checks(node, line)) return false;
      } else {
        return Fail(
            line, name,
            "unknown key (kinds, archives, game-root, fast, templates, ignore, fail-on, baseline or [checks.NAME])");
      }
    }
    return true;
  }

  const std::string& Error() const { return error_; }

 private:
  // Returns false in every case, so a caller can record the error and give up in one return
  // statement. The key is made printable here but reason is added as it stands: callers must put
  // text taken from the file through VisibleText before it goes into reason.
  bool Fail(int line, std::string_view key, std::string_view reason) {
    error_ = VisibleText(file_) + ":" + std::to_string(line) + ": " + VisibleText(key) + ": " + std::string(reason);
    return false;
  }
  bool WrongType(int line, std::string_view key, std::string_view wanted, const toml::node& node) {
    return Fail(line, key, "must be " + std::string(wanted) + ", not " + std::string(TypeName(node)));
  }

  bool Bool(std::string_view key, const toml::node& node, int line, Setting<bool>& out) {
    // value_exact gives a value only when the node has that very TOML type, so 1 or "true" is
    // refused here rather than converted. out is left untouched on failure.
    const std::optional<bool> value = node.value_exact<bool>();
    if (!value) return WrongType(line, key, "true or false", node);
    out = {*value, line};
    return true;
  }

  // A path, taken from the file's folder unless it is absolute.
  bool Path(std::string_view key, const toml::node& node, int line, Setting<std::string>& out) {
    const std::optional<std::string> value = node.value_exact<std::string>();
    if (!value) return WrongType(line, key, "a string (a path)", node);
    if (value->empty()) return Fail(line, key, "must name a path, not \"\"");
    // A leading separator or a colon in second place ("/x", "D:\x") keeps the path as typed.
    // Otherwise it is appended directly to the settings file's folder, which relies on GetFolder
    // keeping the closing separator: "base.txt" in a file in "mods/m/" becomes "mods/m/base.txt".
    const bool absolute = IsSeparator(value->front()) || (value->size() >= 2 && (*value)[1] == ':');
    out = {absolute ? *value : GetFolder(file_) + *value, line};
    return true;
  }

  // An array of strings, each handed to take; false once one is refused.
  template <typename Take>
  bool Strings(std::string_view key, const toml::node& node, int line, std::string_view wanted, Take take) {
    const toml::array* array = node.as_array();
    if (array == nullptr) return WrongType(line, key, wanted, node);
    for (const toml::node& element : *array) {
      const std::optional<std::string> text = element.value_exact<std::string>();
      // The element's own line, not the key's: in an array spread over several lines the message
      // points at the wrong element.
      const int at = LineOf(element.source());
      if (!text) return WrongType(at, key, wanted, element);
      // take returns the problem as text, or nothing when it accepted the string. Elements taken
      // before a refused one have already had their effect, so callers gather into a local set and
      // store it only after success.
      if (std::optional<std::string> problem = take(*text)) return Fail(at, key, *problem);
    }
    return true;
  }

  bool Kinds(std::string_view key, const toml::node& node, int line) {
    MeshKindSet kinds;
    const bool ok =
        Strings(key, node, line, "an array of kinds", [&](const std::string& name) -> std::optional<std::string> {
          std::string_view bad;
          // Each array element must be a single name, so one with a comma is refused before
          // KindsOfList, which takes lists, can split it.
          const std::optional<MeshKindSet> some =
              name.find(',') == std::string::npos ? KindsOfList(name, bad) : std::nullopt;
          if (!some)
            return "unknown mesh kind \"" + VisibleText(name) + "\" (staticmesh, bundledmesh, skinnedmesh or all)";
          // One name can stand for several kinds ("all"), so the kinds found are merged one by one
          // into those of earlier elements. A kind named twice does no harm.
          for (const MeshKindInfo& info : kMeshKinds) {
            if (some->Has(info.kind)) kinds.Add(info.kind);
          }
          return std::nullopt;
        });
    if (!ok) return false;
    // An empty array passes Strings without a call to take, so it is caught here, with the line of
    // the key.
    if (kinds.Empty()) return Fail(line, key, "names no kind; it needs one at least");
    s_.kinds = {kinds, line};
    return true;
  }

  bool Ignore(std::string_view key, const toml::node& node, int line) {
    CheckSet checks;
    const bool ok =
        Strings(key, node, line, "an array of check names", [&](const std::string& name) -> std::optional<std::string> {
          const std::optional<Check> check = CheckFromName(LowerAscii(name));
          if (!check) return UnknownCheck(name);
          checks.Add(*check);
          return std::nullopt;
        });
    if (!ok) return false;
    // Unlike kinds, an empty array is accepted: it is stored as a set value that ignores no check.
    s_.ignored = {checks, line};
    return true;
  }

  bool FailOnValue(std::string_view key, const toml::node& node, int line) {
    const std::optional<std::string> text = node.value_exact<std::string>();
    if (!text) return WrongType(line, key, "a string", node);
    const std::optional<FailOn> rule = FailOnFromName(*text);
    if (!rule) return Fail(line, key, "unknown value \"" + VisibleText(*text) + "\" (never, unreadable or findings)");
    s_.failOn = {*rule, line};
    return true;
  }

  bool Checks(const toml::node& node, int line) {
    const toml::table* checks = node.as_table();
    if (checks == nullptr) return WrongType(line, "checks", "a table ([checks.NAME])", node);
    for (const Entry& c : InFileOrder(*checks)) {
      const std::string& name = c.name;
      const int at = c.line;
      const toml::node& table = *c.node;
      const std::string full = "checks." + name;
      const std::optional<Check> check = CheckFromName(LowerAscii(name));
      if (!check) return Fail(at, full, UnknownCheck(name));
      const toml::table* entries = table.as_table();
      if (entries == nullptr) return WrongType(at, full, "a table ([" + full + "])", table);
      for (const Entry& e : InFileOrder(*entries)) {
        const std::string key = full + "." + e.name;
        if (e.name == "level") {
          if (!Level(key, *e.node, e.line, s_.levels[static_cast<size_t>(*check)])) return false;
        } else if (const std::optional<size_t> t = FindThresholdSetting(*check, e.name)) {
          if (!Threshold(key, *e.node, e.line, *t)) return false;
        } else {
          return Fail(e.line, key, "unknown key (" + KeysOf(*check) + ")");
        }
      }
    }
    // Compared only after every table is read, because the two thresholds of a pair may stand in
    // either order in the file.
    return Ordered();
  }

  // The keys a check's table takes: "level", or "level, few-polygons, ...
  // or most-materials".
  static std::string KeysOf(Check check) {
    std::vector<std::string_view> keys{"level"};
    for (const ThresholdSetting& t : kThresholdSettings) {
      if (t.check == check) keys.push_back(t.key);
    }
    std::string text;
    for (size_t k = 0; k < keys.size(); ++k) {
      // With three keys, k = 1 adds ", " and k = 2, the last, adds " or ", giving "a, b or c"; a
      // single key gets no separator.
      if (k > 0) text += k + 1 == keys.size() ? " or " : ", ";
      text += keys[k];
    }
    return text;
  }

  bool Threshold(std::string_view key, const toml::node& node, int line, size_t index) {
    const std::optional<int64_t> value = node.value_exact<int64_t>();
    if (!value) return WrongType(line, key, "a whole number", node);
    const int64_t least = kThresholdSettings[index].least;
    // Both ends are allowed values. The lower one differs per threshold and comes from the table;
    // the upper one is shared.
    if (*value < least || *value > kMostThreshold) {
      return Fail(
          line, key,
          Decimal(*value) + " is out of range: it must be " + Decimal(least) + " to " + Decimal(kMostThreshold));
    }
    s_.thresholds[index] = {*value, line};
    return true;
  }

  // The thresholds in force keep their order: a value the file sets that
  // breaks it is named, the later line's where the file sets both.
  bool Ordered() {
    // Defaults overlaid with the file's values, so a single value in the file can break the order
    // against a default.
    const CheckThresholds in = s_.Thresholds();
    for (const ThresholdOrder& order : kThresholdOrders) {
      if (KeepsOrder(in, order)) continue;
      const Setting<int64_t>& smaller = s_.thresholds[order.smaller];
      const Setting<int64_t>& larger = s_.thresholds[order.larger];
      const bool namesLarger = larger.line >= smaller.line;
      const size_t named = namesLarger ? order.larger : order.smaller;
      const size_t other = namesLarger ? order.smaller : order.larger;
      const ThresholdSetting& t = kThresholdSettings[named];
      const std::string bound =
          namesLarger ? (order.strict ? "greater than " : "at least ") : (order.strict ? "less than " : "at most ");
      return Fail(s_.thresholds[named].line, "checks." + std::string(CheckName(t.check)) + "." + std::string(t.key),
                  Decimal(in.*t.member) + " must be " + bound + std::string(kThresholdSettings[other].key) + " (" +
                      Decimal(in.*kThresholdSettings[other].member) + ")");
    }
    return true;
  }

  bool Level(std::string_view key, const toml::node& node, int line, Setting<LevelSetting>& out) {
    const std::optional<std::string> text = node.value_exact<std::string>();
    if (!text) return WrongType(line, key, "a string", node);
    for (const LevelSetting level :
         {LevelSetting::Error, LevelSetting::Warning, LevelSetting::Note, LevelSetting::Off}) {
      // The accepted words come from LevelSettingName, so reading and naming a level cannot drift
      // apart. Only the file's text is lowered, so the names there must stay in lower case.
      if (LowerAscii(*text) == LevelSettingName(level)) {
        out = {level, line};
        return true;
      }
    }
    return Fail(line, key, "unknown level \"" + VisibleText(*text) + "\" (error, warning, note or off)");
  }

  static std::string UnknownCheck(std::string_view name) {
    std::string known;
    for (size_t k = 0; k < kAllChecks.size(); ++k) {
      if (k > 0) known += k + 1 == kAllChecks.size() ? " or " : ", ";
      known += CheckName(kAllChecks[k]);
    }
    return "unknown check \"" + VisibleText(name) + "\" (" + known + ")";
  }

  std::string file_;
  // The caller's object, filled while reading. After a failure it holds the values read up to that
  // point, and ParseModSettings drops it.
  ModSettings& s_;
  std::string error_;
};

}  // namespace

std::string_view LevelSettingName(LevelSetting level) {
  switch (level) {
    case LevelSetting::Error: return "error";
    case LevelSetting::Warning: return "warning";
    case LevelSetting::Note: return "note";
    case LevelSetting::Off: return "off";
  }
  return "warning";
}

std::string ModSettings::Origin(int line) const { return file + ":" + std::to_string(line); }

CheckLevels ModSettings::Levels() const {
  CheckLevels result;
  for (const Check check : kAllChecks) {
    // A check the file gives no level counts as Warning. Warning and Off both make no Set call, so
    // the check keeps the level a new CheckLevels starts with; the result alone does not tell the
    // two apart.
    switch (levels[static_cast<size_t>(check)].value.value_or(LevelSetting::Warning)) {
      case LevelSetting::Error: result.Set(check, CheckLevel::Error); break;
      case LevelSetting::Note: result.Set(check, CheckLevel::Note); break;
      case LevelSetting::Warning:
      case LevelSetting::Off: break;
    }
  }
  return result;
}

CheckThresholds ModSettings::Thresholds() const {
  CheckThresholds result;
  for (size_t i = 0; i < kThresholdSettingCount; ++i) {
    // thresholds and kThresholdSettings run in parallel: entry i of the table names the member
    // that value i replaces. Reader::Ordered calls this while the settings are still being filled.
    if (thresholds[i].value) result.*kThresholdSettings[i].member = *thresholds[i].value;
  }
  return result;
}

// Syntax errors from the parser and wrong values from the Reader both come back as "file:line:
// ..." in error, which is written only on failure. The settings returned hold copies, so nothing
// in them points into the parse result.
std::optional<ModSettings> ParseModSettings(std::string_view text, std::string_view file, std::string& error) {
  toml::parse_result parsed = toml::parse(text, file);
  if (!parsed) {
    const toml::parse_error& e = parsed.error();
    error = VisibleText(file) + ":" + std::to_string(LineOf(e.source())) + ": " + VisibleText(e.description());
    return std::nullopt;
  }
  ModSettings settings;
  settings.file = std::string(file);
  Reader reader(file, settings);
  if (!reader.Top(parsed.table())) {
    error = reader.Error();
    return std::nullopt;
  }
  return settings;
}

std::optional<ModSettings> ReadModSettings(const FileSystem& fs, const std::string& file, std::string& error) {
  const std::string shown = VisibleText(file);
  const WholeFileRead read = ReadWholeFile(fs, file, kMaxSettingsBytes);
  switch (read.failure) {
    case WholeFileRead::Failure::None: break;
    case WholeFileRead::Failure::CannotOpen:
      error = "cannot read the settings file " + shown + " (" + VisibleText(read.reason) + ")";
      return std::nullopt;
    case WholeFileRead::Failure::TooLarge:
      // The size is spelled out in the sentence, so it has to change together with
      // kMaxSettingsBytes (1 << 20 bytes, which is 1 MiB).
      error = "cannot use the settings file " + shown + ": it is larger than 1 MiB";
      return std::nullopt;
    case WholeFileRead::Failure::NoMemory:
      error = "cannot use the settings file " + shown + ": there is not enough memory to read it";
      return std::nullopt;
    case WholeFileRead::Failure::ReadError:
      error = "cannot read the settings file " + shown + " (read error at offset " + std::to_string(read.offset) + ")";
      return std::nullopt;
  }
  return ParseModSettings(read.text, file, error);
}

std::string SettingsFileOf(std::string_view modRoot) {
  std::string path(modRoot);
  // Joined with the separator the mod root is typed with ("C:\mods\m").
  const size_t last = path.find_last_of("\\/");
  // "C:\mods\m" gains a "\", "mods/m" a "/", and a bare "m" with no separator to copy also a "/".
  // A root that already ends in one gains nothing, and an empty root gives the bare file name.
  if (!path.empty() && !IsSeparator(path.back())) path += last == std::string::npos ? '/' : path[last];
  return path + std::string(kSettingsFileName);
}

std::optional<ModSettings> ReadModRootSettings(const FileSystem& fs, std::string_view modRoot, std::string& error) {
  // No mod root names no folder to look in (and not the current one).
  if (modRoot.find_first_not_of(" \t") == std::string_view::npos) return ModSettings{};
  const std::string file = SettingsFileOf(modRoot);
  const std::optional<FileInfo> info = fs.Stat(file);
  // A mod without a settings file is no error: it yields settings with nothing set.
  // ReadModSettings, called directly for a named file, reports one it cannot open instead.
  if (!info) return ModSettings{};
  if (info->kind != EntryKind::File) {
    error = VisibleText(file) + " is not a file";
    return std::nullopt;
  }
  return ReadModSettings(fs, file, error);
}

}  // namespace vellmark
