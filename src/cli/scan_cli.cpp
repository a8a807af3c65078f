#include "cli/scan_cli.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string_view>

#include "analysis/check_table.h"
#include "analysis/mount_lists.h"
#include "cli/scan_options.h"
#include "mesh/mesh_loader.h"
#include "platform/archive_file_system.h"
#include "platform/native_paths.h"
#include "report/baseline.h"
#include "report/report_options.h"
#include "report/row_writers.h"
#include "report/rule_help.h"
#include "report/run_summary.h"
#include "report/sarif_writer.h"
#include "report/texture_rows.h"
#include "scan/mesh_file.h"
#include "scan/scan_engine.h"
#include "settings/mod_settings.h"
#include "util/path.h"
#include "util/text.h"

namespace vellmark {
namespace {

// The kinds' extensions as a sentence names them: ".staticmesh",
// ".staticmesh or .skinnedmesh", ".staticmesh, .bundledmesh or .skinnedmesh".
std::string KindsText(MeshKindSet kinds) {
  // Collected first because the separator depends on which name is the last one in the set, not
  // the last in kMeshKinds.
  std::vector<std::string> names;
  for (const MeshKindInfo& info : kMeshKinds) {
    if (kinds.Has(info.kind)) names.push_back("." + std::string(info.extension));
  }
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
    text += names[i];
  }
  return text;
}

// The first bytes of text, at most max of them, without cutting a UTF-8
// sequence in two.
std::string CutUtf8(const std::string& text, size_t max) {
  // Reads text[max], so text must hold at least max bytes. A byte of the form 10xxxxxx continues a
  // character, so the cut moves back to that character's first byte: with max 120 and a two-byte
  // character at 119 and 120, 119 bytes are kept.
  size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// Whether the run ends with its summary on stderr.
bool SummaryShown(const ScanOptions& o, const CliStreams& s) { return o.summary || (s.errIsTerminal && !o.quiet); }

// Whether the row has a problem the baseline does not (of a check not
// ignored).
bool HasNew(const ResultRow& row, const RowBaseline& states, const CheckSet& ignored) {
  if (row.readFailed && states.unreadable == BaselineState::New) return true;
  for (size_t i = 0; i < row.findings.size() && i < states.findings.size(); ++i) {
    if (states.findings[i] == BaselineState::New && !ignored.Has(row.findings[i].check)) return true;
  }
  return false;
}

// The textures view's rows go out in pieces of about this many bytes.
constexpr size_t kTextChunk = size_t{64} << 10;

// The new problems a run against a baseline names on stderr; the rest are
// counted.
constexpr int64_t kNewProblemsShown = 50;

// Receives the scan's events: writes the rows through the chosen writer,
// counts them for the summary, and shows progress on a terminal.
class CliRun final : public ScanEvents {
 public:
  CliRun(const ScanOptions& o, CliStreams s, StopFlag& stop, const ReportOptions& report, Baseline* baseline)
      : o_(o),
        s_(s),
        stop_(stop),
        writer_(MakeRowWriter(o.format, report)),
        summary_(o.ignored, o.levels.Notes()),
        textures_(o.ignored, false),
        baseline_(baseline) {
    writer_->SetSummary(summary_);
  }

  void FolderEntered(std::string_view folder) override {
    folder_ = ToNativePath(folder);
    Progress();
  }
  void WalkFailed(const WalkFailure& failure) override {
    const std::string text = Text(failure);
    if (failure.reason == WalkFailure::Reason::ArchiveUnsafeName) summary_.AddEntryLeftOut();
    else summary_.AddFolderNotListed();
    // What lies below a folder or archive not listed was not looked at.
    const bool notListed =
        failure.reason == WalkFailure::Reason::CannotList || failure.reason == WalkFailure::Reason::ArchiveUnreadable;
    if (baseline_ != nullptr && notListed) baseline_->FolderNotListed(o_.target, failure.path);
    notes_.push_back({RunNote::Level::Error, text});
    ClearProgress();
    Err() << "vellmark-scan: " << VisibleText(text) << '\n';
  }
  void ModViewRead(const ModView& view) override {
    view_ = view;
    if (baseline_ != nullptr) baseline_->SetTexturesSeenWhole(view.gap.empty());
    // A game root typed by hand that holds none of the archives the lists
    // look for there is a mistake, not a mod: nothing is scanned.
    if (!o_.gameRoot.empty() && view.archivesOutsideModRoot > 0 && view.archivesInGameRoot == 0) {
      wrongGameRoot_ = GameRootOrigin(o_) + " " + ToNativePath(view.gameRoot) + " holds none of the " +
                       Decimal(view.archivesOutsideModRoot) + " archives the mount lists name outside the mod root";
      stop_.Request();
    }
  }
  // Why the game root given cannot be the game's folder; empty when it can.
  const std::string& WrongGameRoot() const { return wrongGameRoot_; }
  void FolderSkipped(const SkippedFolder& skipped) override {
    summary_.AddFolderSkipped();
    const std::string text = Text(skipped);
    notes_.push_back({RunNote::Level::Warning, text});
    ClearProgress();
    Err() << "vellmark-scan: " << VisibleText(text) << '\n';
  }
  void StartFolderMissing(const MissingStart& missing) override { missingStart_ = ToNativePath(missing.folder); }
  void Row(const ResultRow& row) override { RowMade(row, nullptr); }
  // The HTML report makes each row's entry apart from the others: on the
  // workers, unless it is not written or is written against a baseline.
  bool PreparesRows() const override { return !o_.textures && baseline_ == nullptr && writer_->PreparesRows(); }
  void PrepareRow(const ResultRow& row, std::string& prepared) const override { writer_->PrepareRow(row, prepared); }
  void PreparedRow(const ResultRow& row, std::string& prepared) override { RowMade(row, &prepared); }

  // A row, with what the writer prepared of it when it did.
  void RowMade(const ResultRow& row, const std::string* prepared) {
    if (row.readFailed) {
      ClearProgress();
      Err() << "LoadMesh: " << VisibleText(row.loadError) << '\n';
    }
    summary_.Add(row);
    if (o_.textures) {
      // The textures' rows wait for the end.
      if (row.textures.named > 0) textures_.Add(row);
    }
    std::optional<RowBaseline> states;
    if (baseline_ != nullptr) {
      states = baseline_->Match(row, o_.target);
      NoteNewProblems(row, *states);
    }
    const bool shown = !o_.textures && (o_.onlyNew ? states && HasNew(row, *states, o_.ignored)
                                                   : !o_.onlyProblems || RowHasProblem(row, o_.ignored));
    if (shown) {
      std::string text;
      if (states) writer_->RowAgainst(row, *states, text);
      else if (prepared != nullptr) writer_->PreparedRow(row, *prepared, text);
      else writer_->Row(row, text);
      Emit(text);
    }
    Progress();
  }

  // The start folder the walk could not find, in native form; empty when it was there.
  const std::string& MissingStart() const { return missingStart_; }
  RunSummary& Summary() { return summary_; }
  // The summary's line, with the folders the walk did not enter.
  std::string SummaryText() const {
    std::string text = summary_.Text();
    const int64_t skipped = summary_.FoldersSkipped();
    if (skipped > 0) text += ", " + Decimal(skipped) + (skipped == 1 ? " folder" : " folders") + " skipped (links)";
    return text;
  }
  std::vector<RunNote>& Notes() { return notes_; }
  // The problems new against the baseline, one line each ("PATH: MESSAGE:
  // SENTENCE"), the first kNewProblemsShown of them, and how many there are.
  const std::vector<std::string>& NewProblems() const { return newProblems_; }
  int64_t NewProblemCount() const { return newProblemCount_; }
  // What the run saw beyond the mod root.
  const ModView& View() const { return view_; }

  // Stderr, once the rows written so far are out: a stderr tied to stdout
  // would flush them itself, and the reason of a failed write would be lost.
  std::ostream& Err() {
    // After a failed write FlushOut does nothing, so messages still get through.
    FlushOut();
    return s_.err;
  }
  void ClearProgress() {
    // Leaving early also avoids the flush of stdout in Err(), which would otherwise come with
    // calls that have no line to clear.
    if (!progressShown_) return;
    // Back to the first column, then erase to the end of the line.
    Err() << "\r\x1b[K" << std::flush;
    progressShown_ = false;
  }

  // Writes what comes after the rows and flushes. False when some write
  // failed; then the reason is in WriteError().
  bool Close() {
    ClearProgress();
    std::string text;
    if (baseline_ != nullptr && !stop_.Requested()) {
      for (const BaselineEntry* gone : baseline_->Finish()) writer_->Gone(*gone, text);
      const BaselineTally& tally = baseline_->Tally();
      if (o_.onlyNew && tally.unchanged + tally.gone > 0) {
        notes_.push_back(
            {RunNote::Level::Warning, "only the new problems are given (--only-new): " + Decimal(tally.unchanged) +
                                          " unchanged and " + Decimal(tally.gone) + " gone are left out"});
      }
    }
    if (o_.textures) {
      // The textures view in place of the rows: the writer's own title
      // line and end are the meshes' (SARIF has no textures view).
      begun_ = true;
      WriteTextureTitles(o_.format, text);
      // Written a row at a time: a mod's textures make no text as large as them all.
      const std::vector<TextureRow> rows = textures_.Take();
      for (size_t i = 0; i < rows.size(); ++i) {
        if (o_.onlyProblems && rows[i].findings.empty()) continue;
        WriteTextureRow(o_.format, rows[i], static_cast<int64_t>(i + 1), text);
        if (text.size() >= kTextChunk) {
          Emit(text);
          text.clear();
        }
      }
    } else {
      writer_->End(notes_, text);
    }
    Emit(text);
    FlushOut();
    return !failed_;
  }
  const std::string& WriteError() const { return writeError_; }
  void Flush() { FlushOut(); }

 private:
  // Sends text to stdout, with the writer's head before the first one. The head waits until then
  // so that a run that fails earlier prints nothing. Once a write has failed, later texts are
  // dropped.
  void Emit(const std::string& text) {
    if (failed_) return;
    if (!begun_) {
      // Set before the inner Emit, which would otherwise call itself without end.
      begun_ = true;
      std::string head;
      writer_->Begin(head);
      Emit(head);
      if (failed_) return;
    }
    // Tested after the head is out, so an empty text still starts the document.
    if (text.empty()) return;
    // On a terminal the row must not land after a progress line.
    if (s_.outIsTerminal) ClearProgress();
    // Streams report only that a write failed; the reason is read from errno, which must not hold
    // an older error.
    errno = 0;
    s_.out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Rows and the progress line share the screen through two streams, so a row is pushed out at
    // once to keep their order.
    if (s_.outIsTerminal) s_.out.flush();
    if (!s_.out) Failed();
  }
  void FlushOut() {
    if (failed_) return;
    errno = 0;
    s_.out.flush();
    if (!s_.out) Failed();
  }
  void Failed() {
    // Taken first, before another call can change it. It is 0 when no system call set a reason,
    // and then the general text is used.
    const int code = errno;
    failed_ = true;
    writeError_ = code != 0 ? std::strerror(code) : "write failed";
    stop_.Request();  // nothing more can be shown: end the walk
  }

  void NoteNewProblem(const ResultRow& row, std::string_view message, std::string_view sentence) {
    if (newProblemCount_++ >= kNewProblemsShown) return;
    std::string line = PathBelowRoot(o_.target, row);
    line += ": ";
    line += message;
    if (!sentence.empty()) {
      line += ": ";
      line += sentence;
    }
    newProblems_.push_back(VisibleText(line));
  }
  void NoteNewProblems(const ResultRow& row, const RowBaseline& states) {
    if (row.readFailed && states.unreadable == BaselineState::New) NoteNewProblem(row, "unreadable", row.loadError);
    for (size_t i = 0; i < row.findings.size() && i < states.findings.size(); ++i) {
      const Finding& f = row.findings[i];
      if (states.findings[i] != BaselineState::New || o_.ignored.Has(f.check)) continue;
      NoteNewProblem(row, FindingMessage(f), FindingSentence(f));
    }
  }

  // --quiet wins here even beside --summary, unlike in SummaryShown.
  bool ShowsProgress() const { return s_.errIsTerminal && !o_.quiet; }
  void Progress() {
    if (!ShowsProgress()) return;
    const auto now = std::chrono::steady_clock::now();
    // Redrawn at most ten times a second while the line stands. After a row or message has cleared
    // it, it is drawn again at once, however short the time.
    if (progressShown_ && now - lastProgress_ < std::chrono::milliseconds(100)) return;
    lastProgress_ = now;
    std::string line = "\r\x1b[K" + Decimal(summary_.Files()) + " files: ";
    AppendVisible(line, folder_);
    // The 120 bytes include the four of the "\r\x1b[K" prefix, so at most 116 bytes of text are
    // shown. The check also gives CutUtf8 the length it needs.
    if (line.size() > 120) line = CutUtf8(line, 120);
    Err() << line << std::flush;
    progressShown_ = true;
  }

  const ScanOptions& o_;
  CliStreams s_;
  StopFlag& stop_;
  std::unique_ptr<RowWriter> writer_;
  RunSummary summary_;
  TextureRowBuilder textures_;  // with --textures; no output lists the meshes of a texture
  Baseline* baseline_;  // null without --baseline
  std::vector<RunNote> notes_;
  std::string wrongGameRoot_;
  std::vector<std::string> newProblems_;
  int64_t newProblemCount_ = 0;
  std::string folder_;
  std::string missingStart_;
  ModView view_;
  // Whether the writer's head was emitted.
  bool begun_ = false;
  // Never reset: it stops further writes and so keeps the first reason in writeError_.
  bool failed_ = false;
  std::string writeError_;
  // True while the progress line is on screen and must be cleared before other output.
  bool progressShown_ = false;
  std::chrono::steady_clock::time_point lastProgress_{};
};

// Reports output that could not be written; the exit status for it.
int WriteFailed(std::ostream& err, int code) {
  // The callers clear errno before the flush and pass what it holds after; 0 means that no reason
  // is known.
  err << "vellmark-scan: cannot write to standard output: " << (code != 0 ? std::strerror(code) : "write failed")
      << '\n';
  return 2;
}

int RunTrace(const ScanOptions& o, CliStreams s, const FileSystem& fs) {
  // The kind --type names, else the one the extension names.
  std::optional<MeshKind> kind;
  if (o.kindsGiven) {
    kind = o.kinds.Only();
  } else {
    kind = KindOfExtension(LowerAscii(GetExtension(o.target)));
    if (!kind) {
      s.err << "vellmark-scan: " << VisibleText(o.target)
            << ": its extension names no mesh kind (staticmesh, bundledmesh or skinnedmesh); "
               "--type says which kind to read it as\n";
      return 2;
    }
    s.err << "vellmark-scan: reading it as " << DisplayNameOf(*kind) << ", the kind its extension names\n";
  }
  MeshState mesh;
  const LogLine sink = [&](std::string_view raw) {
    const std::string line = VisibleText(raw);  // texts from the file, shown, not obeyed
    s.out.write(line.data(), static_cast<std::streamsize>(line.size()));
    s.out.put('\n');
  };
  // FILE may be an entry of an archive ("mod/objects_client.zip/x.staticmesh").
  const ArchiveFileSystem archives(fs);
  LoadOptions options{o.fast, &sink, kDefaultRecordBudget, &DiscardBlocks()};
  options.kind = kind;
  const LoadResult result = ReadMeshFile(archives, MeshFilePlace{o.target, nullptr, {}}, mesh, options).load;
  errno = 0;
  s.out.flush();
  if (!s.out) return WriteFailed(s.err, errno);
  if (!result.ok) {
    s.err << "LoadMesh: " << VisibleText(result.description) << '\n';
    return 1;
  }
  return 0;
}

// Why path is not a folder to scan in ("not an existing folder: PATH",
// "PATH is a file, not a folder"); nullopt when it is one.
std::optional<std::string> FolderProblem(const FileSystem& fs, const std::string& path) {
  const std::optional<FileInfo> info = fs.Stat(path);
  if (info && info->kind == EntryKind::Folder) return std::nullopt;
  if (info && info->kind == EntryKind::File) return VisibleText(path) + " is a file, not a folder";
  return "not an existing folder: " + VisibleText(path);
}

// A rule as --explain gives it: at the level and with the thresholds in
// force, each threshold the settings file sets noted with its place.
std::string ExplainText(const ScanOptions& o) {
  std::vector<RuleHelp> all = AllRuleHelp();
  for (RuleHelp& rule : all) {
    const std::optional<Check> check = CheckFromName(rule.id);
    if (!check) continue;
    rule = RuleHelpOf(RowOf(*check), o.thresholds);
    rule.level = o.off.Has(*check) ? std::string_view("off") : CheckLevelName(o.levels.Of(*check));
  }
  if (o.target.empty()) return ExplainRuleList(all);
  const std::string id = LowerAscii(o.target);
  const auto rule = std::find_if(all.begin(), all.end(), [&](const RuleHelp& r) { return r.id == id; });
  std::vector<std::string> notes;
  if (const std::optional<Check> check = CheckFromName(id)) {
    for (const Threshold& t : rule->thresholds) {
      const std::optional<size_t> i = FindThresholdSetting(*check, t.key);
      notes.push_back(i && !o.origin.thresholds[*i].empty()
                          ? o.origin.thresholds[*i] + "; default " +
                                Decimal(CheckThresholds{}.*kThresholdSettings[*i].member)
                          : std::string());
    }
  }
  return ExplainRule(*rule, 79, notes);
}

// --help, --version and --explain: their text on stdout.
int PrintInfo(const ScanOptions& o, CliStreams s) {
  errno = 0;
  if (o.help) s.out << ScanUsage();
  else if (o.version) s.out << "vellmark-scan " << ToolVersion() << '\n';
  else s.out << ExplainText(o);
  s.out.flush();
  if (!s.out) return WriteFailed(s.err, errno);
  return 0;
}

// The settings in force as the HTML report's head lists them.
std::vector<ReportOptions::Setting> ReportSettingsOf(const ScanOptions& o) {
  std::vector<ReportOptions::Setting> settings;
  settings.push_back({"Mesh kinds", KindsText(o.kinds)});
  settings.push_back({"Sub folder", o.sub.empty() ? std::string("none") : o.sub});
  settings.push_back({"Fast Mode", o.fast ? "on" : "off"});
  settings.push_back({"Archives", o.archives ? "read (--archives)" : "not read"});
  if (o.archives) {
    settings.push_back({"Game root", o.gameRoot.empty() ? ToNativePath(GameRootOf(o.target)) + " (default)"
                                                        : ToNativePath(o.gameRoot)});
  }
  settings.push_back({"Object templates", o.templates ? "read and checked (--templates)" : "not read"});
  std::string ignored, levels;
  for (const Check check : kAllChecks) {
    if (o.ignored.Has(check)) ignored += (ignored.empty() ? "" : ", ") + std::string(CheckName(check));
    else if (o.levels.Of(check) != CheckLevel::Warning) {
      levels += (levels.empty() ? "" : ", ") + std::string(CheckName(check)) + " " +
                std::string(CheckLevelName(o.levels.Of(check)));
    }
  }
  settings.push_back({"Checks left out", ignored.empty() ? std::string("none") : ignored});
  if (!levels.empty()) settings.push_back({"Check levels (others: warning)", levels});
  const std::string_view failOn = o.failOn == FailOn::Never        ? "never"
                                  : o.failOn == FailOn::Unreadable ? "unreadable"
                                                                   : "findings";
  settings.push_back({"Fails on", std::string(failOn)});
  if (o.baseline) settings.push_back({"Baseline", *o.baseline});
  if (o.onlyNew) settings.push_back({"Rows", "only those with new problems (--only-new)"});
  else if (o.onlyProblems) settings.push_back({"Rows", "only those with problems (--only-problems)"});
  return settings;
}

ReportOptions ReportOptionsOf(const ScanOptions& o) {
  ReportOptions report;
  report.modRoot = o.target;
  report.ignored = o.ignored;
  report.levels = o.levels;
  report.thresholds = o.thresholds;
  report.onlyNew = o.onlyNew;
  if (o.format == ReportFormat::Sarif) report.modRootUri = ModRootUri(o.target);
  if (o.format == ReportFormat::Html) report.settings = ReportSettingsOf(o);
  return report;
}

// The baseline --baseline names, judged within what this run looks at;
// nullopt with error set when it cannot be loaded.
std::optional<Baseline> LoadBaseline(const ScanOptions& o, const FileSystem& fs, std::string& error) {
  std::optional<Baseline> baseline = Baseline::Load(fs, *o.baseline, o.target, error);
  if (!baseline) return std::nullopt;
  BaselineScope scope;
  scope.kinds = o.kinds;
  scope.subPath = o.sub;
  scope.ignored = o.ignored;
  scope.notes = o.levels.Notes();
  scope.ignoreCase = fs.IgnoresCase();
  scope.fastMode = o.fast;
  scope.templates = o.templates;
  // Until the run says what it sees beyond the mod root (ModViewRead).
  scope.texturesSeenWhole = false;
  baseline->SetScope(std::move(scope));
  return baseline;
}

ScanRequest RequestOf(const ScanOptions& o, const CliStreams& s) {
  ScanRequest request;
  request.modRoot = o.target;
  request.subPath = o.sub;
  request.kinds = o.kinds;
  request.fastMode = o.fast;
  request.jobs = o.jobs;
  request.archives = o.archives;
  request.gameRoot = o.gameRoot;
  // The HTML report and the textures' rows show the distinct textures, as
  // the summary does.
  request.listFoundTextures = SummaryShown(o, s) || o.format == ReportFormat::Html || o.textures;
  request.listTexturePlaces = false;  // no output names the materials of a texture
  request.templates = o.templates;
  request.thresholds = o.thresholds;
  return request;
}

// After the walk: the summary told what the run saw beyond the mod root,
// and the warnings the user should hear of beside the rows, in the run's
// notes (SARIF keeps them) and returned for stderr.
std::vector<std::string> FinishRun(CliRun& run, const ScanOptions& o, bool summaryShown) {
  const ModView& view = run.View();
  std::vector<std::string> warnings = view.warnings;
  // Why a texture not found is no finding (texture-missing) of this run.
  std::string texturesNotChecked = view.gap;
  if (!view.archives) {
    texturesNotChecked += " (no --archives)";
  } else {
    run.Summary().SetListedArchives(view.archivesNotFound, view.archivesUnreadable);
    if (view.archivesNotFound > 0) {
      texturesNotChecked += " (--game-root names the game's folder, where the base game's archives are)";
    }
  }
  if (view.templates) run.Summary().SetTemplatesRead(texturesNotChecked);
  run.Summary().SetTexturesNotChecked(std::move(texturesNotChecked));
  // With --archives, why texture-missing could not run is a warning of its
  // own; stderr has it in the summary when that is shown.
  std::string unchecked = o.archives ? run.Summary().TexturesNotCheckedText() : std::string();
  std::string templatesUnchecked = run.Summary().TemplatesNotCheckedText();
  if (run.Summary().Files() == 0) {
    warnings.push_back("no " + KindsText(o.kinds) + " file below " + o.target +
                       (o.sub.empty() ? std::string() : " (--sub " + o.sub + ")"));
  }
  if (std::string hint = run.Summary().TextureHint(ToNativePath(o.target)); !hint.empty()) {
    warnings.push_back(std::move(hint));
  }
  for (const std::string& w : warnings) run.Notes().push_back({RunNote::Level::Warning, w});
  if (!unchecked.empty()) run.Notes().push_back({RunNote::Level::Warning, unchecked});
  if (!unchecked.empty() && !summaryShown) warnings.push_back(std::move(unchecked));
  if (!templatesUnchecked.empty()) run.Notes().push_back({RunNote::Level::Warning, templatesUnchecked});
  if (!templatesUnchecked.empty() && !summaryShown) warnings.push_back(std::move(templatesUnchecked));
  return warnings;
}

// The exit status of a run that was written whole. Against a baseline only
// new problems fail the run; a run that found no file of the kind fails
// all the same (a wrong path must not pass).
int ExitStatus(CliRun& run, const ScanOptions& o, const Baseline* baseline) {
  if (baseline) {
    const bool noFile = run.Summary().Files() == 0 && o.failOn != FailOn::Never;
    return noFile || baseline->Fails(o.failOn, run.Summary().WalkFailures()) ? 1 : 0;
  }
  return run.Summary().Fails(o.failOn) ? 1 : 0;
}

}  // namespace

int RunScanCli(const std::vector<std::string>& args, CliStreams streams, const FileSystem& fs) {
  ScanOptions o;
  if (std::optional<std::string> error = ParseScanOptions(args, o)) {
    streams.err << "vellmark-scan: " << *error << " (try --help)\n";
    return 2;
  }
  if (o.explain && !o.help && !o.version) {
    if (!o.explainRoot.empty()) {
      if (const std::optional<std::string> problem = FolderProblem(fs, o.explainRoot)) {
        streams.err << "vellmark-scan: " << *problem << '\n';
        return 2;
      }
    }
    if (std::string error; !LoadSettings(fs, o, error)) {
      streams.err << "vellmark-scan: " << error << '\n';
      return 2;
    }
  }
  if (o.help || o.version || o.explain) return PrintInfo(o, streams);
  if (o.trace) return RunTrace(o, streams, fs);
  if (std::string error; !LoadSettings(fs, o, error)) {
    streams.err << "vellmark-scan: " << error << '\n';
    return 2;
  }
  if (std::optional<std::string> error = CombinationProblem(o)) {
    streams.err << "vellmark-scan: " << *error << " (try --help)\n";
    return 2;
  }
  if (o.printConfig) {
    errno = 0;
    streams.out << ConfigText(o);
    streams.out.flush();
    if (!streams.out) return WriteFailed(streams.err, errno);
    return 0;
  }

  if (const std::optional<std::string> problem = FolderProblem(fs, o.target)) {
    streams.err << "vellmark-scan: " << *problem << '\n';
    return 2;
  }
  if (!o.gameRoot.empty()) {
    if (const std::optional<std::string> problem = FolderProblem(fs, o.gameRoot)) {
      streams.err << "vellmark-scan: " << GameRootOrigin(o) << ": " << *problem << '\n';
      return 2;
    }
  }
  std::optional<Baseline> baseline;
  if (o.baseline) {
    std::string error;
    baseline = LoadBaseline(o, fs, error);
    if (!baseline) {
      streams.err << "vellmark-scan: " << error << '\n';
      return 2;
    }
  }
  const ReportOptions report = ReportOptionsOf(o);
  StopFlag stop;
  CliRun run(o, streams, stop, report, baseline ? &*baseline : nullptr);
  try {
    ScanEngine(fs).Run(RequestOf(o, streams), run, stop);
  } catch (const std::bad_alloc&) {
    // The rows printed so far stay: flushed, and the document closed where
    // memory allows.
    try {
      run.Close();
    } catch (const std::bad_alloc&) {
      run.Flush();
    }
    streams.err << "vellmark-scan: out of memory after " << run.Summary().Files()
                << " files; the scan ended there\n";
    return 2;
  }
  run.ClearProgress();

  if (!run.WrongGameRoot().empty()) {
    run.Err() << "vellmark-scan: " << VisibleText(run.WrongGameRoot()) << '\n';
    return 2;
  }
  if (!run.MissingStart().empty()) {
    run.Err() << "vellmark-scan: not an existing folder: " << run.MissingStart() << " (--sub " << o.sub
                << " below " << o.target << ")\n";
    return 2;
  }
  const bool summaryShown = SummaryShown(o, streams);
  const std::vector<std::string> warnings = FinishRun(run, o, summaryShown);
  const bool written = run.Close();
  for (const std::string& w : warnings) streams.err << "vellmark-scan: " << VisibleText(w) << '\n';
  if (!written) {
    streams.err << "vellmark-scan: cannot write to standard output: " << run.WriteError() << '\n';
    return 2;
  }
  // What is new is what a CI job's log must name.
  for (const std::string& line : run.NewProblems()) streams.err << "vellmark-scan: new: " << line << '\n';
  if (run.NewProblemCount() > static_cast<int64_t>(run.NewProblems().size())) {
    streams.err << "vellmark-scan: new: and " << run.NewProblemCount() - static_cast<int64_t>(run.NewProblems().size())
                << " more\n";
  }
  if (summaryShown) {
    streams.err << "vellmark-scan: " << run.SummaryText();
    if (baseline) streams.err << "; " << baseline->Tally().Text();
    streams.err << '\n';
  }
  return ExitStatus(run, o, baseline ? &*baseline : nullptr);
}

}  // namespace vellmark
