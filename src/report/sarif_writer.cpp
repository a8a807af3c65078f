#include "report/sarif_writer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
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

// Components joined by "/", each percent-encoded; with a "/" before the
// first too when absolute.
std::string EncodedPath(const std::vector<std::string_view>& parts, bool absolute = false) {
  std::string uri;
  for (const std::string_view part : parts) {
    if (!uri.empty() || absolute) uri += '/';
    AppendUriComponent(uri, part);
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

// A rule with its level in this run (a check's may be set apart from its
// help's).
void AppendRule(std::string& out, const RuleHelp& rule, std::string_view level) {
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
  out += level;
  out += "\"}}";
}

class SarifWriter final : public RowWriter {
 public:
  // A limit of zero or less means no limit, held as SIZE_MAX.
  explicit SarifWriter(const ReportOptions& options)
      : options_(options), limit_(options.sarifResultLimit > 0 ? static_cast<size_t>(options.sarifResultLimit) : SIZE_MAX) {
    // Rules of ignored checks are left out with their results; the others
    // are numbered in the order written.
    ruleIndex_.fill(-1);
    // These numbers are positions in the rules array, so this loop must skip and order the checks
    // just as Begin does. If only the second check is ignored, the first gets 0, the second keeps
    // -1 and the third gets 1. The unreadable rule comes last in both places.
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
      AppendRule(out, RuleHelpOf(RowOf(check), options_.thresholds), CheckLevelName(options_.levels.Of(check)));
    }
    out += first ? "\n" : ",\n";
    AppendRule(out, UnreadableRuleHelp(), UnreadableRuleHelp().level);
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

  // Each result is written as it comes, unless a result before it waits
  // for the end of the run (see Admit).
  void Row(const ResultRow& row, std::string& out) override { AddRow(row, nullptr, out); }
  void RowAgainst(const ResultRow& row, const RowBaseline& baseline, std::string& out) override {
    AddRow(row, &baseline, out);
  }

  void Gone(const BaselineEntry& entry, std::string& out) override {
    if (options_.onlyNew) return;
    const bool error = entry.key.check == kUnreadableCheck;
    int index = -1;
    std::string_view level = error ? kUnreadableLevel : kFindingLevel;
    if (error) {
      index = unreadableIndex_;
    } else if (const std::optional<Check> check = CheckFromName(entry.key.check)) {
      index = ruleIndex_[static_cast<size_t>(*check)];
      level = CheckLevelName(options_.levels.Of(*check));
    }
    const Fate fate = Admit(error);
    if (fate == Fate::LeaveOut) return;
    const BaselineState absent = BaselineState::Absent;
    Pending gone;
    gone.error = error;
    std::string& r = gone.text;
    BeginResult(r, entry.key.check, index, level, &absent,
                entry.message.empty() ? std::string("No longer found.") : entry.message);
    AppendJsonString(r, EncodedPath(KeyComponents(entry.key.path)));
    r += ",\"uriBaseId\":\"";
    r += kUriBase;
    r += "\"}";
    EndResult(r, -1, -1);
    AppendFingerprint(r, ProblemFingerprint(entry.key));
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
    Place(fate, std::move(gone), out);
  }

  void End(std::span<const RunNote> notes, std::string& out) override {
    std::vector<RunNote> all(notes.begin(), notes.end());
    if (rowsNotListing_ > 0) {
      all.push_back({RunNote::Level::Warning,
                     Decimal(rowsNotListing_) + (rowsNotListing_ == 1 ? " file has" : " files have") +
                         " more findings than a row lists (" + Decimal(int64_t{MeshFindings::kMaxFindings}) +
                         "): " + Decimal(notListed_) + " more findings are not listed, and have no result"});
    }
    if (omitted_ > 0) {
      all.push_back({RunNote::Level::Warning,
                     Decimal(omitted_) + " of the run's " + Decimal(total_) + " results are left out: a SARIF run "
                     "holds at most " + Decimal(static_cast<int64_t>(limit_)) + ". Every error is kept first, then "
                     "the warnings in scan order; the JSON output lists them all"});
    }
    std::string tail = "\n],\"invocations\":[{\"executionSuccessful\":true";
    if (!all.empty()) {
      tail += ",\"toolExecutionNotifications\":[";
      for (size_t i = 0; i < all.size(); ++i) {
        tail += i > 0 ? ",\n" : "\n";
        tail += "{\"level\":\"";
        tail += all[i].level == RunNote::Level::Error ? "error" : "warning";
        tail += "\",\"message\":";
        AppendMessage(tail, Sentence(all[i].text));
        tail += '}';
      }
      tail += "\n]";
    }
    tail += "}]}]}\n";
    // The results that waited, each dropped as it is written, into room
    // made for them and the tail first: the text is made once, never
    // copied as it grows.
    size_t size = out.size() + tail.size();
    std::string text;
    for (const Pending& result : held_) {
      if (result.dropped) continue;
      text.clear();
      AppendResult(text, result);
      size += text.size() + 2;
    }
    out.reserve(size);
    for (; !held_.empty(); held_.pop_front()) {
      if (!held_.front().dropped) Emit(held_.front(), out);
    }
    out += tail;
  }

 private:
  // What the results of one row share: where the file is.
  struct RowFile {
    std::string artifact;  // the artifact location, AppendArtifact's text
    int64_t size = 0;      // the file's length: the region of a finding whose place is not known
    bool isTemplate = false;  // a template file's: its findings are at their lines
  };

  // A result until it is written: what its text is made of, not the
  // text, so that a result that waits holds little more than the row did.
  struct Pending {
    bool error = false;
    bool dropped = false;
    std::optional<BaselineState> state;
    std::shared_ptr<const RowFile> file;  // none for a gone result
    Finding finding;                      // a finding's
    std::array<char, 16> fingerprint{};
    // An unreadable file's reason and where reading stopped; a gone
    // result's whole text.
    std::string text;
    int64_t offset = -1;
  };

  // What becomes of a result (see Admit).
  enum class Fate : uint8_t { Write, Hold, LeaveOut };

  void AddRow(const ResultRow& row, const RowBaseline* baseline, std::string& out) {
    if (row.findingsNotListed > 0) {
      ++rowsNotListing_;
      notListed_ += row.findingsNotListed;
    }
    std::shared_ptr<const RowFile> file;  // made for the first result kept
    const auto pending = [&](bool error, std::optional<BaselineState> state, const ProblemKey& key) {
      if (file == nullptr) {
        auto made = std::make_shared<RowFile>();
        AppendArtifact(made->artifact, row);
        made->size = row.size;
        made->isTemplate = row.isTemplate;
        file = std::move(made);
      }
      Pending p;
      p.error = error;
      p.state = state;
      p.file = file;
      const std::string fingerprint = ProblemFingerprint(key);
      std::copy_n(fingerprint.begin(), p.fingerprint.size(), p.fingerprint.begin());
      return p;
    };
    // With onlyNew, a problem the baseline holds is not written.
    const auto leftOut = [&](BaselineState state) {
      return options_.onlyNew && baseline != nullptr && state != BaselineState::New;
    };
    if (row.readFailed && !(baseline != nullptr && leftOut(baseline->unreadable))) {
      if (const Fate fate = Admit(true); fate != Fate::LeaveOut) {
        Pending unreadable = pending(true, baseline ? std::optional(baseline->unreadable) : std::nullopt,
                                     UnreadableKey(options_.modRoot, row));
        unreadable.text = row.loadError;
        // The reason ends in the file's path, which the location gives.
        const std::string tail = ": " + NativeFilename(row);
        if (unreadable.text.size() > tail.size() && unreadable.text.ends_with(tail)) {
          unreadable.text.resize(unreadable.text.size() - tail.size());
        }
        if (unreadable.text.empty()) unreadable.text = "no reason given";
        unreadable.offset = row.loadErrorOffset;
        Place(fate, std::move(unreadable), out);
      }
    }
    for (size_t i = 0; i < row.findings.size(); ++i) {
      const Finding& f = row.findings[i];
      if (options_.ignored.Has(f.check)) continue;
      const bool known = baseline != nullptr && i < baseline->findings.size();
      if (known && leftOut(baseline->findings[i])) continue;
      const Fate fate = Admit(false);
      if (fate == Fate::LeaveOut) continue;
      Pending finding = pending(false, known ? std::optional(baseline->findings[i]) : std::nullopt,
                                FindingKey(options_.modRoot, row, f));
      finding.finding = f;
      Place(fate, std::move(finding), out);
    }
  }

  // The result's text.
  void AppendResult(std::string& out, const Pending& p) const {
    if (p.file == nullptr) {
      out += p.text;
      return;
    }
    const BaselineState* state = p.state ? &*p.state : nullptr;
    const std::string_view fingerprint(p.fingerprint.data(), p.fingerprint.size());
    if (p.error) {
      BeginResult(out, UnreadableRuleHelp().id, unreadableIndex_, kUnreadableLevel, state,
                  "The file cannot be read: " + p.text + ".");
      out += p.file->artifact;
      EndResult(out, p.offset, -1);
      AppendFingerprint(out, fingerprint);
      out += '}';
      return;
    }
    const Finding& f = p.finding;
    BeginResult(out, CheckName(f.check), ruleIndex_[static_cast<size_t>(f.check)],
                CheckLevelName(options_.levels.Of(f.check)), state,
                FindingSentence(f) + " (" + FindingMessage(f) + ").");
    out += p.file->artifact;
    // A template file's finding is at its line; where a mesh finding's
    // place in the file is not known, the whole file.
    if (p.file->isTemplate && f.line > 0) EndResultAtLine(out, f.line);
    else if (f.regionOffset >= 0) EndResult(out, f.regionOffset, f.regionLength);
    else if (p.file->size > 0) EndResult(out, 0, p.file->size);
    else EndResult(out, -1, -1);
    AppendRelatedLocations(out, f, p.file->isTemplate);
    AppendFingerprint(out, fingerprint);
    out += ",\"properties\":{\"check\":\"";
    out += CheckName(f.check);
    out += '"';
    AppendFindingNumbers(out, f);
    out += "}}";
  }

  void Emit(const Pending& result, std::string& out) {
    out += written_ == 0 ? "\n" : ",\n";
    ++written_;
    AppendResult(out, result);
  }

  // Code-scanning services take at most limit_ results per run. Beyond it
  // the latest warning kept gives way to each further error, and further
  // warnings are left out. So a warning waits for the end of the run,
  // which alone tells whether it stays, and so does every result after
  // it; a result with none waiting before it, an error or any result
  // without a limit, is written at once. Counts the result and says what
  // becomes of it before it is made: what waits is bounded by the limit,
  // and a result left out is never made.
  Fate Admit(bool error) {
    ++total_;
    if (kept_ < limit_) {
      ++kept_;
      if (held_.empty() && (error || limit_ == SIZE_MAX)) return Fate::Write;
      warnCursor_ = held_.size() + 1;  // with the result Place holds
      return Fate::Hold;
    }
    ++omitted_;
    if (!error) return Fate::LeaveOut;
    while (warnCursor_ > 0 && (held_[warnCursor_ - 1].error || held_[warnCursor_ - 1].dropped)) --warnCursor_;
    if (warnCursor_ == 0) return Fate::LeaveOut;  // nothing but errors: this one is left out
    Pending& warning = held_[warnCursor_ - 1];
    warning = {};
    warning.dropped = true;
    return Fate::Hold;
  }

  void Place(Fate fate, Pending result, std::string& out) {
    if (fate == Fate::Write) Emit(result, out);
    else if (fate == Fate::Hold) held_.push_back(std::move(result));
  }

  // Opens a result up to the artifact's "uri" member's value.
  static void BeginResult(std::string& out, std::string_view ruleId, int index, std::string_view level,
                          const BaselineState* state, const std::string& message) {
    // The caller must next append the URI as a JSON string and close the artifact location, then
    // call EndResult and close the result itself.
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
    // A negative offset means the place is unknown and leaves out the whole region, whatever the
    // length; a negative length leaves out only byteLength.
    if (offset >= 0) {
      out += ",\"region\":{\"byteOffset\":";
      out += Decimal(offset);
      if (length >= 0) {
        out += ",\"byteLength\":";
        out += Decimal(length);
      }
      out += '}';
    }
    // Closes the physical location, the location and the locations array; the result object stays
    // open for the fingerprint and properties.
    out += "}}]";
  }

  static void EndResultAtLine(std::string& out, int32_t line) {
    out += ",\"region\":{\"startLine\":";
    out += Decimal(line);
    out += "}}}]";
  }

  // Where a template finding points beyond its own file: the mesh a
  // template-mesh looked for (below the mod root, as the game sees it), and
  // the template line that set a lod-distance finding's distance.
  void AppendRelatedLocations(std::string& out, const Finding& f, bool onTemplateRow) const {
    std::string uri;
    std::string_view text;
    bool relative = true;
    int32_t line = 0;
    if (f.check == Check::TemplateMesh && !f.lookedFor.empty()) {
      uri = EncodedPath(KeyComponents(f.lookedFor));
      text = "the mesh looked for";
    } else if (f.check == Check::LodDistance && !onTemplateRow && !f.templateFile.empty()) {
      const std::optional<std::vector<std::string_view>> below = ComponentsBelowRoot(options_.modRoot, f.templateFile);
      relative = below.has_value();
      uri = below ? EncodedPath(*below) : EncodedPath(PathParts(f.templateFile), f.templateFile.starts_with('/'));
      text = "the template line that sets the distance";
      line = f.line;
    } else {
      return;
    }
    out += ",\"relatedLocations\":[{\"id\":1,\"physicalLocation\":{\"artifactLocation\":{\"uri\":";
    AppendJsonString(out, uri);
    if (relative) {
      out += ",\"uriBaseId\":\"";
      out += kUriBase;
      out += '"';
    }
    out += '}';
    if (line > 0) {
      out += ",\"region\":{\"startLine\":";
      out += Decimal(line);
      out += '}';
    }
    out += "},\"message\":{\"text\":\"";
    out += text;
    out += "\"}}]";
  }

  static void AppendFingerprint(std::string& out, std::string_view fingerprint) {
    out += ",\"partialFingerprints\":{\"";
    out += kFingerprintName;
    out += "\":\"";
    out += fingerprint;
    out += "\"}";
  }

  ReportOptions options_;
  std::array<int, kCheckCount> ruleIndex_{};
  int nextIndex_ = 0;
  int unreadableIndex_ = 0;
  size_t limit_;
  // The results that wait, in scan order, the baseline's gone ones last;
  // from the first warning kept on.
  std::deque<Pending> held_;
  size_t written_ = 0;  // results written so far
  size_t kept_ = 0;
  size_t warnCursor_ = 0;  // held_ before it may hold a warning still kept
  int64_t total_ = 0;
  int64_t omitted_ = 0;
  int64_t rowsNotListing_ = 0;  // rows with findings past those they list
  int64_t notListed_ = 0;       // those findings
};

}  // namespace

std::optional<std::string> RelativeUri(std::string_view modRoot, std::string_view path) {
  const std::optional<std::vector<std::string_view>> below = ComponentsBelowRoot(modRoot, path);
  if (!below) return std::nullopt;
  return EncodedPath(*below);
}

std::unique_ptr<RowWriter> MakeSarifWriter(const ReportOptions& options) {
  return std::make_unique<SarifWriter>(options);
}

}  // namespace vellmark
