#include "report/sarif_writer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "analysis/check_table.h"
#include "platform/file_system.h"
#include "report/baseline.h"
#include "report/finding_json.h"
#include "report/json_text.h"
#include "report/rule_help.h"
#include "report/row_writers.h"
#include "scan/row_columns.h"
#include "util/path.h"
#include "util/text.h"

namespace vellmark {

namespace {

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

// Components joined by "/", each percent-encoded; with a "/" before the
// first too when absolute.
std::string EncodedPath(const std::vector<std::string_view>& parts, bool absolute = false) {
  std::string uri;
  for (const std::string_view part : parts) {
    if (!uri.empty() || absolute) uri += '/';
    AppendEncoded(uri, part);
  }
  return uri;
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

void AppendRule(std::string& out, const RuleHelp& rule) {
  out += "{\"id\":\"";
  out += rule.id;
  out += "\",\"name\":\"";
  out += rule.name;
  out += "\",\"shortDescription\":";
  AppendMessage(out, rule.brief);
  out += ",\"fullDescription\":";
  AppendMessage(out, rule.full);
  out += ",\"help\":{\"text\":";
  AppendJsonString(out, RuleHelpText(rule));
  out += ",\"markdown\":";
  AppendJsonString(out, RuleHelpMarkdown(rule));
  out += "},\"defaultConfiguration\":{\"level\":\"";
  out += rule.level;
  out += "\"}}";
}

class SarifWriter final : public RowWriter {
 public:
  explicit SarifWriter(const ReportOptions& options)
      : options_(options), limit_(options.sarifResultLimit > 0 ? static_cast<size_t>(options.sarifResultLimit) : SIZE_MAX) {
    // Rules of ignored checks are left out with their results; the others
    // are numbered in the order written.
    ruleIndex_.fill(-1);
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
      AppendRule(out, RuleHelpOf(RowOf(check)));
    }
    out += first ? "\n" : ",\n";
    AppendRule(out, UnreadableRuleHelp());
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

  // The results wait for the end of the run, which alone tells whether
  // they fit in one run of a log (see Keep).
  void Row(const ResultRow& row, std::string&) override { AddRow(row, nullptr); }
  void RowAgainst(const ResultRow& row, const RowBaseline& baseline, std::string&) override { AddRow(row, &baseline); }

  void Gone(const BaselineEntry& entry, std::string&) override {
    const bool error = entry.key.check == kUnreadableCheck;
    int index = -1;
    if (error) index = unreadableIndex_;
    else if (const std::optional<Check> check = CheckFromName(entry.key.check)) index = ruleIndex_[static_cast<size_t>(*check)];
    const BaselineState absent = BaselineState::Absent;
    std::string r;
    BeginResult(r, entry.key.check, index, error ? kUnreadableLevel : kFindingLevel, &absent,
                entry.message.empty() ? std::string("No longer found.") : entry.message);
    AppendJsonString(r, EncodedPath(KeyComponents(entry.key.path)));
    r += ",\"uriBaseId\":\"";
    r += kUriBase;
    r += "\"}";
    EndResult(r, -1, -1);
    AppendFingerprint(r, entry.key);
    r += ",\"properties\":{\"check\":";
    AppendJsonString(r, entry.key.check);
    if (entry.key.geom >= 0) r += ",\"geom\":" + Decimal(entry.key.geom);
    if (entry.key.lod >= 0) r += ",\"lod\":" + Decimal(entry.key.lod);
    if (entry.key.material >= 0) r += ",\"material\":" + Decimal(entry.key.material);
    if (!entry.key.texture.empty()) {
      r += ",\"texture\":";
      AppendJsonString(r, entry.key.texture);
    }
    r += "}}";
    Keep(error, std::move(r));
  }

  void End(std::span<const RunNote> notes, std::string& out) override {
    bool first = true;
    for (const Pending& result : results_) {
      if (result.dropped) continue;
      out += first ? "\n" : ",\n";
      first = false;
      out += result.text;
    }
    std::vector<RunNote> all(notes.begin(), notes.end());
    if (omitted_ > 0) {
      all.push_back({RunNote::Level::Warning,
                     Decimal(omitted_) + " of the run's " + Decimal(total_) + " results are left out: a SARIF run "
                     "holds at most " + Decimal(static_cast<int64_t>(limit_)) + ". Every error is kept first, then "
                     "the warnings in scan order; the JSON output lists them all"});
    }
    out += "\n],\"invocations\":[{\"executionSuccessful\":true";
    if (!all.empty()) {
      out += ",\"toolExecutionNotifications\":[";
      for (size_t i = 0; i < all.size(); ++i) {
        out += i > 0 ? ",\n" : "\n";
        out += "{\"level\":\"";
        out += all[i].level == RunNote::Level::Error ? "error" : "warning";
        out += "\",\"message\":";
        AppendMessage(out, Sentence(all[i].text));
        out += '}';
      }
      out += "\n]";
    }
    out += "}]}]}\n";
  }

 private:
  struct Pending {
    bool error = false;
    bool dropped = false;
    std::string text;
  };

  void AddRow(const ResultRow& row, const RowBaseline* baseline) {
    if (row.readFailed) {
      std::string reason = row.loadError;
      // The reason ends in the file's path, which the location gives.
      const std::string tail = ": " + NativeFilename(row);
      if (reason.size() > tail.size() && reason.ends_with(tail)) reason.resize(reason.size() - tail.size());
      if (reason.empty()) reason = "no reason given";
      std::string r;
      BeginResult(r, UnreadableRuleHelp().id, unreadableIndex_, kUnreadableLevel, baseline ? &baseline->unreadable : nullptr,
                  "The file cannot be read: " + reason + ".");
      AppendArtifact(r, row);
      EndResult(r, row.loadErrorOffset, -1);
      AppendFingerprint(r, UnreadableKey(options_.modRoot, row));
      r += '}';
      Keep(true, std::move(r));
    }
    for (size_t i = 0; i < row.findings.size(); ++i) {
      const Finding& f = row.findings[i];
      if (options_.ignored.Has(f.check)) continue;
      const BaselineState* state =
          baseline != nullptr && i < baseline->findings.size() ? &baseline->findings[i] : nullptr;
      std::string r;
      BeginResult(r, CheckName(f.check), ruleIndex_[static_cast<size_t>(f.check)], kFindingLevel, state,
                  FindingSentence(f) + " (" + FindingMessage(f) + ").");
      AppendArtifact(r, row);
      // Where the finding's place in the file is not known, the whole file.
      if (f.regionOffset >= 0) EndResult(r, f.regionOffset, f.regionLength);
      else if (row.size > 0) EndResult(r, 0, row.size);
      else EndResult(r, -1, -1);
      AppendFingerprint(r, FindingKey(options_.modRoot, row, f));
      r += ",\"properties\":{\"check\":\"";
      r += CheckName(f.check);
      r += '"';
      AppendFindingNumbers(r, f);
      r += "}}";
      Keep(false, std::move(r));
    }
  }

  // Code-scanning services take at most limit_ results per run. Beyond it
  // the latest warning kept gives way to each further error, and further
  // warnings are left out; memory stays bounded by the limit.
  void Keep(bool error, std::string text) {
    ++total_;
    if (kept_ < limit_) {
      results_.push_back({error, false, std::move(text)});
      ++kept_;
      warnCursor_ = results_.size();
      return;
    }
    ++omitted_;
    if (!error) return;
    while (warnCursor_ > 0 && (results_[warnCursor_ - 1].error || results_[warnCursor_ - 1].dropped)) --warnCursor_;
    if (warnCursor_ == 0) return;  // nothing but errors: this one is left out
    Pending& warning = results_[warnCursor_ - 1];
    warning.dropped = true;
    std::string().swap(warning.text);
    results_.push_back({true, false, std::move(text)});
  }

  // Opens a result up to the artifact's "uri" member's value.
  static void BeginResult(std::string& out, std::string_view ruleId, int index, std::string_view level,
                          const BaselineState* state, const std::string& message) {
    out += "{\"ruleId\":";
    AppendJsonString(out, ruleId);
    if (index >= 0) {
      out += ",\"ruleIndex\":";
      out += Decimal(index);
    }
    out += ",\"level\":\"";
    out += level;
    out += '"';
    if (state != nullptr) {
      out += ",\"baselineState\":\"";
      out += BaselineStateName(*state);
      out += '"';
    }
    out += ",\"message\":";
    AppendMessage(out, message);
    out += ",\"locations\":[{\"physicalLocation\":{\"artifactLocation\":{\"uri\":";
  }

  // The file's URI and its base, closing the artifact location. A name
  // holding "\" (possible on POSIX) is one component, kept whole.
  void AppendArtifact(std::string& out, const ResultRow& row) const {
    const std::optional<std::vector<std::string_view>> below = ComponentsBelowRoot(options_.modRoot, row);
    // Not below the mod root: the path as a reference of its own.
    const bool absolute = !below && (row.filename.starts_with('/') || row.filename.starts_with('\\'));
    AppendJsonString(out, below ? EncodedPath(*below) : EncodedPath(RowComponents(row), absolute));
    if (below) {
      out += ",\"uriBaseId\":\"";
      out += kUriBase;
      out += '"';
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

  static void AppendFingerprint(std::string& out, const ProblemKey& key) {
    out += ",\"partialFingerprints\":{\"";
    out += kFingerprintName;
    out += "\":\"";
    out += ProblemFingerprint(key);
    out += "\"}";
  }

  ReportOptions options_;
  std::array<int, kCheckCount> ruleIndex_{};
  int nextIndex_ = 0;
  int unreadableIndex_ = 0;
  size_t limit_;
  std::vector<Pending> results_;  // in scan order, the baseline's gone ones last
  size_t kept_ = 0;
  size_t warnCursor_ = 0;  // results_ before it may hold a warning still kept
  int64_t total_ = 0;
  int64_t omitted_ = 0;
};

}  // namespace

std::optional<std::string> RelativeUri(std::string_view modRoot, std::string_view path) {
  const std::optional<std::vector<std::string_view>> below = ComponentsBelowRoot(modRoot, path);
  if (!below) return std::nullopt;
  return EncodedPath(*below);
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
  const std::vector<std::string_view> parts = PathParts(folder);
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
