#include "report/baseline.h"

#include <algorithm>
#include <initializer_list>
#include <new>

#include "analysis/check_table.h"
#include "report/json_reader.h"
#include "report/json_text.h"
#include "util/path.h"
#include "util/text.h"

// Reading a baseline: an earlier run's SARIF log or JSON Lines, within what
// a baseline may hold in memory.

namespace vellmark {

namespace {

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
    if (uri[i] == '%' && i + 2 < uri.size() && HexDigit(uri[i + 1]) >= 0 && HexDigit(uri[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(uri[i + 1]) * 16 + HexDigit(uri[i + 2]));
      i += 2;
    } else {
      out += uri[i];
    }
  }
  return out;
}

// The bytes standard base64 (RFC 4648) spells; nullopt for any other text.
std::optional<std::string> FromBase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '=' && i + 2 >= text.size()) {  // padding, at most two at the end
      if (text.substr(i).find_first_not_of('=') != std::string_view::npos) return std::nullopt;
      break;
    }
    const int v = c >= 'A' && c <= 'Z'   ? c - 'A'
                  : c >= 'a' && c <= 'z' ? c - 'a' + 26
                  : c >= '0' && c <= '9' ? c - '0' + 52
                  : c == '+'             ? 62
                  : c == '/'             ? 63
                                         : -1;
    if (v < 0) return std::nullopt;
    bits = bits << 6 | static_cast<uint32_t>(v);
    if ((count += 6) >= 8) {
      count -= 8;
      out += static_cast<char>(bits >> count & 0xFF);
    }
  }
  return out;
}

// A name as a JSON string shows it (AppendJsonString).
std::string JsonForm(std::string_view name) {
  std::string out;
  AppendJsonString(out, name);
  return out;
}

// The path below the mod root of a JSON row, byte for byte. "path" shows
// each byte that is not UTF-8 as U+FFFD; the row of such a name carries
// its whole native filename's bytes in "filename_bytes", whose last
// components are the path's own. The file's name is after the last "/"
// where the path shows it with a "\" (a POSIX name), else after the last
// "\" or "/". Where the bytes do not show as path does, path as it is.
std::string ExactPath(std::string_view path, std::string_view filenameBytes) {
  const std::vector<std::string_view> shown = KeyComponents(path);
  if (shown.empty()) return JoinParts(shown);
  const size_t cut =
      shown.back().find('\\') != std::string_view::npos ? filenameBytes.rfind('/') : filenameBytes.find_last_of("\\/");
  const std::string_view name = cut == std::string_view::npos ? filenameBytes : filenameBytes.substr(cut + 1);
  std::vector<std::string_view> exact = PathParts(filenameBytes.substr(0, filenameBytes.size() - name.size()));
  if (exact.size() + 1 < shown.size()) return JoinParts(shown);
  exact.erase(exact.begin(), exact.end() - static_cast<std::ptrdiff_t>(shown.size() - 1));
  exact.push_back(name);
  for (size_t i = 0; i < shown.size(); ++i) {
    if (JsonForm(exact[i]) != JsonForm(shown[i])) return JoinParts(shown);
  }
  return JoinParts(exact);
}

// The first member of each name the reader asks for, as a reader of the
// whole object finds it: take(name) reads or skips the value of each such
// member; every other member is skipped. False when the value at the
// cursor is no object (it is skipped) or on an error.
template <typename Take>
bool ReadMembers(JsonCursor& c, std::initializer_list<std::string_view> names, Take&& take) {
  if (!c.EnterObject()) return false;
  std::vector<std::string_view> left(names);
  for (std::string name; c.NextMember(name);) {
    const auto hit = std::find(left.begin(), left.end(), name);
    if (hit == left.end()) {
      c.Skip();
      continue;
    }
    left.erase(hit);
    take(std::string_view(name));
  }
  return !c.Failed();
}

// A member number that is a place in the mesh; -1 for anything else.
int32_t Place(JsonCursor& c) {
  const std::optional<int64_t> n = c.Integer();
  return n && *n >= 0 && *n <= INT32_MAX ? static_cast<int32_t>(*n) : -1;
}

// Reads the value of a member that gives a problem's place (geom, lod,
// material, texture); false, with nothing read, for any other member.
bool ReadPlaceMember(JsonCursor& c, std::string_view name, ProblemKey& key) {
  if (name == "geom") {
    key.geom = Place(c);
  } else if (name == "lod") {
    key.lod = Place(c);
  } else if (name == "material") {
    key.material = Place(c);
  } else if (name == "texture") {
    if (std::string texture; c.String(texture)) key.texture = TextureKeyOf(texture);
  } else if (name == "template" || name == "file") {
    // A template check's template, or the file its include names.
    if (std::string text; c.String(text)) key.name = LowerAscii(text);
  } else {
    return false;
  }
  return true;
}

// The place members of the object at the cursor (SARIF's properties).
void ReadPlace(JsonCursor& c, ProblemKey& key) {
  ReadMembers(c, {"geom", "lod", "material", "texture", "template", "file"},
              [&](std::string_view name) { ReadPlaceMember(c, name, key); });
}

// The text member of the object at the cursor (a SARIF message).
void ReadText(JsonCursor& c, std::string& text) {
  ReadMembers(c, {"text"}, [&](std::string_view) { c.String(text); });
}

// The problems read so far, within what a baseline may take in memory.
class EntryList {
 public:
  EntryList(std::vector<BaselineEntry>& entries, int64_t budget) : entries_(entries), budget_(budget) {}

  size_t Size() const { return entries_.size(); }
  bool Full() const { return used_ > budget_; }
  BaselineEntry& operator[](size_t i) { return entries_[i]; }

  // Counts bytes more; false, with error set, when they do not fit.
  bool Charge(int64_t bytes, std::string& error) {
    used_ += bytes;
    if (used_ <= budget_) return true;
    error = "its problems take more than the " + Decimal(budget_ >> 20) + " MiB a baseline may hold in memory";
    return false;
  }
  // Adds the entry at the end, or at position at; false, with error set,
  // when it does not fit.
  bool Add(BaselineEntry entry, std::string& error, size_t at = SIZE_MAX) {
    if (!Charge(HeldBytes(entry), error)) return false;
    entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(std::min(at, entries_.size())), std::move(entry));
    return true;
  }

  // What an entry takes once read and indexed (Baseline::SetScope), on the
  // high side: the entry with the room its list grows into, its texts, and
  // its key once more in the index with the index's own share.
  static int64_t HeldBytes(const BaselineEntry& entry) {
    const ProblemKey& key = entry.key;
    const auto keyText =
        static_cast<int64_t>(key.path.size() + key.check.size() + key.texture.size() + key.name.size()) + 48;
    return 2 * static_cast<int64_t>(sizeof(BaselineEntry)) + static_cast<int64_t>(entry.message.size()) + 2 * keyText +
           96;
  }

 private:
  std::vector<BaselineEntry>& entries_;
  int64_t budget_;
  int64_t used_ = 0;
};

// The members of a SARIF result that a baseline uses; the cursor is at the
// result. False with error set when the result lacks what it must have.
bool ReadSarifResult(JsonCursor& c, BaselineEntry& entry, bool& absent, std::string& error) {
  std::optional<std::string> rule, uri;
  ReadMembers(c, {"baselineState", "ruleId", "locations", "properties", "message"}, [&](std::string_view name) {
    if (name == "baselineState") {
      // What that run had only in its own baseline is not a problem of it.
      std::string state;
      absent = c.String(state) && state == "absent";
    } else if (name == "ruleId") {
      if (std::string text; c.String(text)) rule = std::move(text);
    } else if (name == "locations") {
      // The file of the first location.
      if (!c.EnterArray()) return;
      for (bool first = true; c.NextItem(); first = false) {
        if (!first) {
          c.Skip();
          continue;
        }
        ReadMembers(c, {"physicalLocation"}, [&](std::string_view) {
          ReadMembers(c, {"artifactLocation"}, [&](std::string_view) {
            ReadMembers(c, {"uri"}, [&](std::string_view) {
              if (std::string text; c.String(text)) uri = std::move(text);
            });
          });
        });
      }
    } else if (name == "properties") {
      ReadPlace(c, entry.key);
    } else {
      ReadText(c, entry.message);
    }
  });
  if (c.Failed() || absent) return true;
  if (!rule || !uri) {
    error = "it holds a SARIF result without its \"ruleId\" or the file's \"uri\"";
    return false;
  }
  entry.key.check = std::move(*rule);
  // A "\" that is not percent-encoded separates, as "/" does; "%5C" is a
  // byte of a name.
  std::vector<std::string> parts;
  for (const std::string_view part : PathParts(*uri)) parts.push_back(PercentDecoded(part));
  const std::vector<std::string_view> views(parts.begin(), parts.end());
  entry.key.path = JoinParts(views);
  return true;
}

// One run of a SARIF log, at the cursor: its results go to the list; a run
// of another tool, or not shaped as SARIF, sets error (once) and adds
// nothing more. False when the list is full.
bool ReadSarifRun(JsonCursor& c, EntryList& list, std::string& error) {
  std::optional<std::string> tool;
  std::string why;  // what is wrong with the run's results
  const auto readTool = [&] {
    ReadMembers(c, {"driver"}, [&](std::string_view) {
      ReadMembers(c, {"name"}, [&](std::string_view) {
        if (std::string name; c.String(name)) tool = std::move(name);
      });
    });
  };
  const auto readResults = [&]() -> bool {
    if (c.Peek() != JsonValue::Type::Array) {
      c.Skip();
      why = "it is a SARIF log whose \"results\" is not a list";
      return true;
    }
    c.EnterArray();
    while (c.NextItem()) {
      if (!error.empty() || !why.empty()) {
        c.Skip();
        continue;
      }
      BaselineEntry entry;
      bool absent = false;
      if (!ReadSarifResult(c, entry, absent, why) || absent || c.Failed()) continue;
      if (!list.Add(std::move(entry), error)) return false;
    }
    return true;
  };
  bool full = false;
  ReadMembers(c, {"tool", "results"}, [&](std::string_view name) {
    if (full) c.Skip();
    else if (name == "tool") readTool();
    else full = !readResults();
  });
  if (full) return false;
  if (!error.empty() || c.Failed()) return true;
  if (!tool || *tool != "Vellmark") {
    error =
        "it is a SARIF log of " + (tool ? "\"" + *tool + "\"" : std::string("an unnamed tool")) + ", not of Vellmark";
  } else {
    error = why;
  }
  return true;
}

// A SARIF log of this program, the whole text; false with error set when
// it is not one, is of another tool or holds too much.
bool ReadSarif(std::string_view text, EntryList& list, std::string& error) {
  JsonCursor c(text);
  bool runs = false;
  std::string why;  // the first thing wrong with the log's shape
  const bool object = ReadMembers(c, {"runs"}, [&](std::string_view) {
    runs = true;
    if (c.Peek() != JsonValue::Type::Array) {
      c.Skip();
      why = "it is a JSON document without SARIF's \"runs\"";
      return;
    }
    c.EnterArray();
    while (c.NextItem()) {
      if (!why.empty() || c.Failed()) {
        c.Skip();
        continue;
      }
      if (!ReadSarifRun(c, list, why)) {
        error = why;
        return;
      }
    }
  });
  if (!error.empty()) return false;  // the list is full: no need to read on
  if (!c.Finish()) {
    error = "it is neither a SARIF log nor vellmark-scan's JSON output: " + c.Error();
    return false;
  }
  if (!object || !runs) {
    error = "it is neither a SARIF log nor vellmark-scan's JSON output";
    return false;
  }
  error = why;
  return why.empty();
}

// Whether the line is a whole JSON object with a member "filename", as the
// first line of JSON Lines is.
bool IsJsonRow(std::string_view line) {
  JsonCursor c(line);
  bool filename = false;
  ReadMembers(c, {"filename"}, [&](std::string_view) {
    filename = true;
    c.Skip();
  });
  return c.Finish() && filename;
}

// One row of JSON Lines; false with error set when it is not one or the
// list is full.
bool ReadJsonRow(std::string_view line, std::string_view modRoot, EntryList& list, std::string& error) {
  JsonCursor c(line);
  std::optional<std::string> filename, below, bytes;
  std::string loadError;
  bool failed = false;
  std::string why;  // what is wrong with the findings
  const size_t first = list.Size();
  bool full = false;
  ReadMembers(
      c, {"filename", "filename_bytes", "path", "read_failed", "load_error", "findings"}, [&](std::string_view name) {
        if (name == "filename" || name == "filename_bytes" || name == "path") {
          if (std::string text; c.String(text)) {
            (name == "filename" ? filename : name == "path" ? below : bytes) = std::move(text);
          }
        } else if (name == "read_failed") {
          failed = c.Bool().value_or(false);
        } else if (name == "load_error") {
          c.String(loadError);
        } else if (c.Peek() != JsonValue::Type::Array) {
          c.Skip();
          why = "a row whose \"findings\" is not a list";
        } else {
          c.EnterArray();
          while (c.NextItem()) {
            if (full || !why.empty()) {
              c.Skip();
              continue;
            }
            BaselineEntry entry;
            std::string sentence, message;
            bool check = false;
            ReadMembers(c, {"check", "sentence", "message", "geom", "lod", "material", "texture", "template", "file"},
                        [&](std::string_view member) {
                          if (member == "check") check = c.String(entry.key.check);
                          else if (!ReadPlaceMember(c, member, entry.key))
                            c.String(member == "sentence" ? sentence : message);
                        });
            if (c.Failed()) continue;
            if (!check) {
              why = "a finding without its \"check\"";
              continue;
            }
            entry.message = sentence;
            if (!message.empty()) entry.message += entry.message.empty() ? message : " (" + message + ")";
            if (!entry.message.empty()) entry.message += '.';
            full = !list.Add(std::move(entry), error);
          }
        }
      });
  if (full) return false;
  if (!c.Finish()) {
    error = c.Error();
    return false;
  }
  if (!filename) {
    error = "not a row of vellmark-scan's JSON output (it has no \"filename\")";
    return false;
  }
  if (!why.empty()) {
    error = why;
    return false;
  }
  // A name that is not UTF-8 is known by its bytes.
  const std::optional<std::string> native = bytes ? FromBase64(*bytes) : std::nullopt;
  const std::string path = below    ? (native ? ExactPath(*below, *native) : JoinParts(KeyComponents(*below)))
                           : native ? PathBelowRoot(modRoot, *native)
                                    : PathBelowRoot(modRoot, *filename);
  if (!list.Charge(static_cast<int64_t>(path.size()) * static_cast<int64_t>(list.Size() - first), error)) {
    return false;
  }
  for (size_t i = first; i < list.Size(); ++i) list[i].key.path = path;
  if (failed) {
    BaselineEntry entry;
    entry.key.path = path;
    entry.key.check = kUnreadableCheck;
    if (const std::string tail = ": " + *filename; loadError.size() > tail.size() && loadError.ends_with(tail)) {
      loadError.resize(loadError.size() - tail.size());
    }
    entry.message = "The file cannot be read: " + loadError + ".";
    // Before the row's findings, in the order the row gives its problems.
    if (!list.Add(std::move(entry), error, first)) return false;
  }
  return true;
}

std::string_view Trimmed(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  return line;
}

}  // namespace

std::optional<Baseline> Baseline::Parse(std::string_view text, std::string_view modRoot, std::string& error,
                                        int64_t memoryBudget) {
  std::optional<Baseline> baseline;
  try {
    baseline = Read(text, modRoot, error, memoryBudget);
  } catch (const std::bad_alloc&) {
    error = "there is not enough memory to hold its problems";
  }
  // The reason may quote the file (a tool's name): shown, never obeyed.
  if (!baseline) error = VisibleText(error);
  return baseline;
}

std::optional<Baseline> Baseline::Read(std::string_view text, std::string_view modRoot, std::string& error,
                                       int64_t memoryBudget) {
  Baseline baseline;
  EntryList list(baseline.entries_, memoryBudget);
  // JSON Lines begin with a whole row on the first line; a SARIF log is
  // one document, however it is broken into lines.
  size_t first = 0;
  while (first < text.size() &&
         (text[first] == ' ' || text[first] == '\t' || text[first] == '\r' || text[first] == '\n')) {
    ++first;
  }
  if (first == text.size()) {
    // The JSON output of a run that found no file.
    baseline.format_ = "JSON";
    return baseline;
  }
  if (IsJsonRow(text.substr(first, text.find('\n', first) - first))) {
    baseline.format_ = "JSON";
    size_t start = 0;
    for (int64_t number = 1; start <= text.size(); ++number) {
      const size_t end = std::min(text.find('\n', start), text.size());
      const std::string_view line = Trimmed(text.substr(start, end - start));
      start = end + 1;
      if (line.empty()) continue;
      std::string why;
      if (!ReadJsonRow(line, modRoot, list, why)) {
        error = list.Full() ? why : "line " + Decimal(number) + ": " + why;
        return std::nullopt;
      }
    }
    return baseline;
  }
  baseline.format_ = "SARIF";
  if (!ReadSarif(text, list, error)) return std::nullopt;
  return baseline;
}

std::optional<Baseline> Baseline::Load(const FileSystem& fs, const std::string& path, std::string_view modRoot,
                                       std::string& error) {
  const std::string shown = VisibleText(path);
  const WholeFileRead read = ReadWholeFile(fs, path, kMaxBytes);
  switch (read.failure) {
    case WholeFileRead::Failure::None: break;
    case WholeFileRead::Failure::CannotOpen:
      error = "cannot read the baseline " + shown + " (" + VisibleText(read.reason) + ")";
      return std::nullopt;
    case WholeFileRead::Failure::TooLarge:
      error = "cannot use the baseline " + shown + ": it is larger than " + Decimal(kMaxBytes >> 20) + " MiB";
      return std::nullopt;
    case WholeFileRead::Failure::NoMemory:
      error = "cannot use the baseline " + shown + ": there is not enough memory to read its " +
              Decimal(read.length >> 20) + " MiB";
      return std::nullopt;
    case WholeFileRead::Failure::ReadError:
      error = "cannot read the baseline " + shown + " (read error at offset " + Decimal(read.offset) + ")";
      return std::nullopt;
  }
  std::optional<Baseline> baseline = Parse(read.text, modRoot, error);
  if (!baseline) error = "cannot use the baseline " + shown + ": " + error;
  return baseline;
}

}  // namespace vellmark
