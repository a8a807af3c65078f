#include "report/sarif_writer.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/file_system.h"
#include "report/finding_json.h"
#include "report/json_text.h"
#include "report/row_writers.h"
#include "scan/row_columns.h"
#include "util/text.h"

namespace vellmark {

namespace {

constexpr std::array<RuleText, kCheckCount> kCheckRules = {{
    {"nan", "NaNVertexFloats", "The vertex data holds NaN values.",
     "Some vertex floats (positions, normals, tangents or texture coordinates) are NaN, the value a "
     "processor produces for an invalid operation such as 0/0. The game uses the vertex floats as they "
     "are: a vertex with a NaN in it has no place, so its triangles vanish, flicker or stretch across the "
     "screen, and the mesh's bounds and lighting can go wrong with it.",
     "Export the mesh again after mending its source: NaNs usually come from triangles of zero area, "
     "normals or tangents of zero length, or a broken UV unwrap. Remove the degenerate faces, recompute "
     "normals and tangents, and check the UVs. The count is of 32-bit floats with the bit pattern "
     "0xFFC00000; the offset given is that of the first one in the file. Fast Mode skips this check."},
    {"duplicate", "LodNotReduced", "A LOD has as many polygons as the LOD before it.",
     "Each LOD (level of detail) is a cheaper version of the one before, which the game draws when the "
     "object is further away. A LOD with as many polygons as the one before saves nothing: the game "
     "switches to it and still draws the full count. Most often the same mesh was exported twice.",
     "Export a reduced mesh for this LOD, with fewer polygons than the LOD before it, or remove the LOD. "
     "Rule: every LOD after LOD 0 must have fewer polygons than the LOD before it in the same geom."},
    {"mixup", "LodOrderMixedUp", "A LOD has more polygons than the LOD before it.",
     "LODs are stored from the most detailed, LOD 0, to the least. A LOD with more polygons than the one "
     "before is out of order, most often because the LODs were exported in the wrong order: the game then "
     "draws the heavier mesh at the greater distance.",
     "Put the LODs in order in the exporter, each with fewer polygons than the one before, and export "
     "again. Rule: every LOD after LOD 0 must have fewer polygons than the LOD before it in the same geom."},
    {"drawcalls", "TooManyDrawCalls", "A LOD has more materials (draw calls) than its polygon count allows.",
     "Each material of a LOD is one draw call: the game hands it to the graphics card on its own, and "
     "every call costs about the same however few polygons it draws. A small LOD with many materials "
     "spends its time on calls rather than polygons, and many such objects on screen slow the game down.",
     "Merge materials until the LOD has no more than its polygon count allows: put the textures of small "
     "parts onto a shared texture (an atlas), or give faces the material of a neighbouring part. Allowed: "
     "at most 2 materials below 300 polygons, 4 below 1000 polygons, 6 at any polygon count."},
    {"polycount", "LastLodNotReducedEnough", "The last LOD is not reduced enough against LOD 0.",
     "The last LOD is the one drawn at the greatest distance, where the object covers few pixels, so it "
     "should cost a fraction of LOD 0. A last LOD that keeps most of LOD 0's polygons makes every distant "
     "copy of the object nearly as expensive as a near one.",
     "Reduce the last LOD further (decimate it, drop small parts). Rule: when LOD 0 has 200 polygons or "
     "more, the last LOD may keep at most LOD 0's polygon count divided by the number of LODs; with 3 "
     "LODs and 900 polygons in LOD 0, at most 300."},
}};

constexpr RuleText kUnreadableRule = {
    "unreadable", "UnreadableMesh", "The file cannot be read as a mesh of its kind.",
    "Reading stopped before the end of the mesh's layout: the file is cut short, a count or length in it "
    "is impossible, or it is not a mesh of the kind its extension says. The game cannot use such a file "
    "either, and may fail to load the mod or crash on it.",
    "Export the mesh again, or copy it again if it was cut short on the way. The message gives what "
    "failed and the byte offset where reading stopped; 'vellmark-scan --trace FILE' prints each part of "
    "the file with its offsets as it is read."};

constexpr std::string_view kUriBase = "MODROOT";

bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

void AppendEncoded(std::string& out, std::string_view component) {
  static const char* hex = "0123456789ABCDEF";
  for (const char ch : component) {
    const auto c = static_cast<unsigned char>(ch);
    if (Unreserved(c)) {
      out += ch;
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
}

std::vector<std::string_view> Components(std::string_view path) {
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

// A sentence ends in a full stop, as SARIF viewers expect of messages.
std::string Sentence(std::string text) {
  if (text.empty() || text.back() != '.') text += '.';
  return text;
}

void AppendMessage(std::string& out, std::string_view text) {
  out += "{\"text\":";
  AppendJsonString(out, text);
  out += '}';
}

void AppendRule(std::string& out, const RuleText& rule, std::string_view level) {
  out += "{\"id\":\"";
  out += rule.id;
  out += "\",\"name\":\"";
  out += rule.name;
  out += "\",\"shortDescription\":";
  AppendMessage(out, rule.brief);
  out += ",\"fullDescription\":";
  AppendMessage(out, rule.full);
  out += ",\"help\":";
  AppendMessage(out, rule.help);
  out += ",\"defaultConfiguration\":{\"level\":\"";
  out += level;
  out += "\"}}";
}

class SarifWriter final : public RowWriter {
 public:
  explicit SarifWriter(const ReportOptions& options) : options_(options) {
    // Rules of ignored checks are left out with their results; the others
    // are numbered in the order written.
    for (const Check check : kAllChecks) {
      if (options_.ignored.Has(check)) continue;
      ruleIndex_[static_cast<size_t>(check)] = nextIndex_++;
    }
    unreadableIndex_ = nextIndex_++;
  }

  void Begin(std::string& out) override {
    out += "{\"$schema\":\"https://json.schemastore.org/sarif-2.1.0.json\",\"version\":\"2.1.0\",\"runs\":[{";
    out += "\"tool\":{\"driver\":{\"name\":\"Vellmark\",\"version\":\"";
    out += ToolVersion();
    out += "\",\"semanticVersion\":\"";
    out += ToolVersion();
    out += "\",\"rules\":[";
    bool first = true;
    for (const Check check : kAllChecks) {
      if (options_.ignored.Has(check)) continue;
      out += first ? "\n" : ",\n";
      first = false;
      AppendRule(out, RuleOf(check), "warning");
    }
    out += first ? "\n" : ",\n";
    AppendRule(out, kUnreadableRule, "error");
    out += "\n]}}";
    if (!options_.modRootUri.empty()) {
      out += ",\"originalUriBaseIds\":{\"";
      out += kUriBase;
      out += "\":{\"uri\":";
      AppendJsonString(out, options_.modRootUri);
      out += "}}";
    }
    out += ",\"results\":[";
  }

  void Row(const ResultRow& row, std::string& out) override {
    if (row.readFailed) {
      std::string reason = row.loadError;
      // The reason ends in the file's path, which the location gives.
      const std::string tail = ": " + NativeFilename(row);
      if (reason.size() > tail.size() && reason.ends_with(tail)) reason.resize(reason.size() - tail.size());
      if (reason.empty()) reason = "no reason given";
      BeginResult(out, kUnreadableRule.id, unreadableIndex_, "error",
                  "The file cannot be read: " + reason + ".", row);
      EndResult(out, row.loadErrorOffset, -1);
      out += '}';
    }
    for (const Finding& f : row.findings) {
      if (options_.ignored.Has(f.check)) continue;
      BeginResult(out, CheckName(f.check), ruleIndex_[static_cast<size_t>(f.check)], "warning",
                  FindingSentence(f) + " (" + FindingMessage(f) + ").", row);
      // Where the finding's place in the file is not known, the whole file.
      if (f.regionOffset >= 0) EndResult(out, f.regionOffset, f.regionLength);
      else if (row.size > 0) EndResult(out, 0, row.size);
      else EndResult(out, -1, -1);
      out += ",\"properties\":{\"check\":\"";
      out += CheckName(f.check);
      out += '"';
      AppendFindingNumbers(out, f);
      out += "}}";
    }
  }

  void End(std::span<const RunNote> notes, std::string& out) override {
    out += "\n],\"invocations\":[{\"executionSuccessful\":true";
    if (!notes.empty()) {
      out += ",\"toolExecutionNotifications\":[";
      for (size_t i = 0; i < notes.size(); ++i) {
        out += i > 0 ? ",\n" : "\n";
        out += "{\"level\":\"";
        out += notes[i].level == RunNote::Level::Error ? "error" : "warning";
        out += "\",\"message\":";
        AppendMessage(out, Sentence(notes[i].text));
        out += '}';
      }
      out += "\n]";
    }
    out += "}]}]}\n";
  }

 private:
  void BeginResult(std::string& out, std::string_view ruleId, int index, std::string_view level,
                   const std::string& message, const ResultRow& row) {
    out += first_ ? "\n" : ",\n";
    first_ = false;
    out += "{\"ruleId\":\"";
    out += ruleId;
    out += "\",\"ruleIndex\":";
    out += Decimal(index);
    out += ",\"level\":\"";
    out += level;
    out += "\",\"message\":";
    AppendMessage(out, message);
    out += ",\"locations\":[{\"physicalLocation\":{\"artifactLocation\":{\"uri\":";
    // A name holding "\" (possible on POSIX) is one component, kept whole.
    const size_t nameLength = std::min<size_t>(row.literalNameLength, row.filename.size());
    const std::string_view folder(row.filename.data(), row.filename.size() - nameLength);
    const std::string_view name = std::string_view(row.filename).substr(folder.size());
    std::optional<std::string> relative = RelativeUri(options_.modRoot, std::string(folder) + (name.empty() ? "" : "x"));
    if (relative && !name.empty()) {
      relative->pop_back();  // the "x" in the name's place
      AppendEncoded(*relative, name);
    }
    if (relative) {
      AppendJsonString(out, *relative);
      out += ",\"uriBaseId\":\"";
      out += kUriBase;
      out += '"';
    } else {
      // Not below the mod root: the path as a reference of its own.
      std::string uri;
      for (const std::string_view part : Components(folder)) {
        if (!uri.empty() || row.filename.starts_with('/') || row.filename.starts_with('\\')) uri += '/';
        AppendEncoded(uri, part);
      }
      if (!name.empty()) AppendEncoded(uri += '/', name);
      AppendJsonString(out, uri);
    }
    out += '}';
  }

  // Closes the physical location, with the byte region when it is known.
  static void EndResult(std::string& out, int64_t offset, int64_t length) {
    if (offset >= 0) {
      out += ",\"region\":{\"byteOffset\":";
      out += Decimal(offset);
      if (length >= 0) {
        out += ",\"byteLength\":";
        out += Decimal(length);
      }
      out += '}';
    }
    out += "}}]";
  }

  ReportOptions options_;
  std::array<int, kCheckCount> ruleIndex_{};
  int nextIndex_ = 0;
  int unreadableIndex_ = 0;
  bool first_ = true;
};

}  // namespace

const RuleText& RuleOf(Check check) { return kCheckRules[static_cast<size_t>(check)]; }
const RuleText& UnreadableRule() { return kUnreadableRule; }

std::optional<std::string> RelativeUri(std::string_view modRoot, std::string_view path) {
  const std::vector<std::string_view> root = Components(modRoot);
  const std::vector<std::string_view> file = Components(path);
  if (file.size() <= root.size()) return std::nullopt;
  for (size_t i = 0; i < root.size(); ++i) {
    if (root[i] != file[i]) return std::nullopt;
  }
  std::string uri;
  for (size_t i = root.size(); i < file.size(); ++i) {
    if (file[i] == ".") continue;
    if (!uri.empty()) uri += '/';
    AppendEncoded(uri, file[i]);
  }
  return uri;
}

std::string FolderUri(std::string_view folder) {
  // "\\?\" and "\\?\UNC\" spell long paths on Windows; "\\server\share" a
  // network path, whose server becomes the URI's host.
  bool network = false;
  if (folder.starts_with("\\\\?\\UNC\\")) {
    folder.remove_prefix(8);
    network = true;
  } else if (folder.starts_with("\\\\?\\")) {
    folder.remove_prefix(4);
  } else if (folder.starts_with("\\\\")) {
    network = true;
  }
  const std::vector<std::string_view> parts = Components(folder);
  std::string uri = "file://";
  size_t i = 0;
  if (network && !parts.empty()) AppendEncoded(uri, parts[i++]);
  for (; i < parts.size(); ++i) {
    uri += '/';
    const std::string_view part = parts[i];
    const bool drive = i == 0 && part.size() == 2 && part[1] == ':' &&
                       ((part[0] >= 'A' && part[0] <= 'Z') || (part[0] >= 'a' && part[0] <= 'z'));
    if (drive) uri += part;
    else AppendEncoded(uri, part);
  }
  uri += '/';
  return uri;
}

std::unique_ptr<RowWriter> MakeSarifWriter(const ReportOptions& options) {
  return std::make_unique<SarifWriter>(options);
}

}  // namespace vellmark
