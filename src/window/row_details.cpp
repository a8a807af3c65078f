/*
 * Builds the text that explains one row, in two parts: what the scan stored in the row, then an
 * excerpt or trace from reading the file again. DetailsOf calls RowPart, which fixes traceBegin,
 * then AddTrace, which appends the second part and sets traceEnd, and escapes the lines at the end
 * with Shown. DetailsLoading gives the first part with a placeholder. DetailsLoader runs DetailsOf
 * on a thread and shares two atomic flags and the result with it. A cancelled read unwinds through
 * the exception Cancelled, which DetailsOf catches.
 */
#include "window/row_details.h"

#include <algorithm>
#include <map>
#include <new>
#include <optional>

#include "analysis/check_table.h"
#include "analysis/findings.h"
#include "mesh/mesh_loader.h"
#include "mesh/mesh_state.h"
#include "scan/mesh_file.h"
#include "util/text.h"
#include "util/text_encoding.h"

namespace vellmark {
namespace {

// A paragraph broken into lines of at most width characters where it has
// blanks, each line after the first indented.
void AppendWrapped(std::vector<std::string>& out, std::string_view first, std::string_view text,
                   std::string_view indent, size_t width) {
  std::string line(first);
  size_t i = 0;
  while (i < text.size()) {
    // Without a further blank, find gives npos and min turns it into the text's end; i then
    // becomes size + 1 and the loop stops.
    const size_t end = std::min(text.find(' ', i), text.size());
    const std::string_view word = text.substr(i, end - i);
    // The first test keeps a word longer than width from leaving a line of indent alone; such a
    // word gets an overlong line instead. With width 100, a line of 95 takes a blank and a word of
    // 4, but a word of 5 goes to the next line. Sizes are counted in bytes.
    if (line.size() > indent.size() && line.size() + 1 + word.size() > width) {
      out.push_back(line);
      line = std::string(indent);
    } else if (!line.empty() && line.back() != ' ') {
      line += ' ';
    }
    line += word;
    i = end + 1;
  }
  out.push_back(line);
}

std::string FileNameOf(std::string_view path) {
  const size_t cut = path.find_last_of("\\/");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

// Thrown from the trace's sink and the blocks' visitor to end a read that
// is no longer wanted.
struct Cancelled {};

// Takes the blocks and keeps nothing, as DiscardBlocks does, and ends the
// read between two chunks once it is cancelled.
class CancellableBlocks final : public BlockVisitor {
 public:
  explicit CancellableBlocks(const std::atomic<bool>* cancel) : cancel_(cancel) {}
  void VertexBlockBegins(MeshState& mesh) override {
    Check();
    DiscardBlocks().VertexBlockBegins(mesh);
  }
  void VertexFloats(int64_t first, std::span<const float> floats) override {
    Check();
    DiscardBlocks().VertexFloats(first, floats);
  }
  void Indices(int64_t first, std::span<const int16_t> indices) override {
    Check();
    DiscardBlocks().Indices(first, indices);
  }
  void Check() const {
    // Relaxed order is enough, because the flag only asks for a stop and no other data is read on
    // the strength of it. A null cancel means the read cannot be stopped.
    if (cancel_ != nullptr && cancel_->load(std::memory_order_relaxed)) throw Cancelled{};
  }

 private:
  const std::atomic<bool>* cancel_;
};

// The lines of what the row knows, down to the trace's heading.
RowDetails RowPart(const ResultRow& row, bool fastMode, const CheckThresholds& thresholds) {
  RowDetails d;
  d.title = FileNameOf(row.filename);
  auto& out = d.lines;
  out.push_back(row.filename);
  if (row.isTemplate) {
    out.push_back("ID " + Decimal(row.id) + ", Size " + Decimal(row.size) + " bytes, an object template file");
  } else if (row.readFailed) {
    out.push_back("ID " + Decimal(row.id) + ", could not be read" +
                  (row.ver ? ", version " + Decimal(*row.ver) : std::string()));
  } else {
    out.push_back("ID " + Decimal(row.id) + ", Size " + Decimal(row.size) + " bytes, TexMem " +
                  Decimal(row.texMem) + " bytes, version " + (row.ver ? Decimal(*row.ver) : std::string("unknown")) +
                  (row.u2.empty() ? std::string() : ", u2 " + row.u2));
  }
  out.emplace_back();

  if (row.readFailed) {
    out.push_back("Load failure:");
    out.push_back("  " + (row.loadError.empty() ? std::string("no reason given") : row.loadError));
    out.emplace_back();
  }

  // A row that failed to load shows its load error instead of findings, advice and textures.
  if (!row.readFailed) {
    if (row.findings.empty() && row.error.empty()) {
      out.push_back("Findings: none");
    } else {
      out.push_back("Findings (" + Decimal(static_cast<int64_t>(row.findings.size())) + "):");
      for (const Finding& f : row.findings) {
        out.push_back("  " + FindingMessage(f) + ": " + FindingSentence(f) + ".");
      }
      if (row.findings.empty()) out.push_back("  " + row.error);
    }
    if (fastMode) out.push_back("  (Fast Mode: the NaN check was left out)");
    out.emplace_back();

    // What to change, once for each check found, with the thresholds in force.
    std::vector<Check> checks;
    for (const Finding& f : row.findings) {
      // Keeps the order in which the checks first turn up in the findings, so the advice follows
      // the list above it.
      if (std::find(checks.begin(), checks.end(), f.check) == checks.end()) checks.push_back(f.check);
    }
    if (!checks.empty()) {
      out.push_back("What to change:");
      for (const Check check : checks) {
        const CheckRow& rule = RowOf(check);
        AppendWrapped(out, "  " + std::string(rule.name) + ": ",
                      ExpandThresholds(rule.help, ThresholdsInForce(check, rule.thresholds, thresholds)), "    ",
                      kDetailsWidth);
      }
      out.emplace_back();
    }

    if (!row.isTemplate) {
      const TextureTally& t = row.textures;
      out.push_back("Textures: " + Decimal(t.named) + " named" + ", " + Decimal(t.found) + " found, " +
                    Decimal(static_cast<int64_t>(t.missing.size())) + " not found" + (t.missing.empty() ? "" : ":"));
      for (const std::string& missing : t.missing) out.push_back("  " + missing);
      out.emplace_back();
    }
  }
  if (row.isTemplate) out.push_back("The lines around each finding (the file read again now):");
  else out.push_back(std::string("Loader trace (the file read again now") + (fastMode ? ", in Fast Mode" : "") + "):");
  // Taken after the heading was added, so that cutting the lines back to traceBegin keeps the
  // heading.
  d.traceBegin = out.size();
  return d;
}

// Every line as it may be shown: a name or a text from the file holding a
// line feed or an escape sequence cannot cut a line or forge one.
RowDetails Shown(RowDetails d) {
  // Changes the lines in place and neither adds nor removes one, so failedLine, traceBegin and
  // traceEnd still point at the same lines.
  d.title = VisibleText(d.title);
  for (std::string& line : d.lines) line = VisibleText(line);
  return d;
}

// A template file's lines around each of its findings' lines, numbered,
// the finding's own marked with kFailMark. The file is read in pieces, and
// of each line only what is shown is kept.
void AddTemplateLines(RowDetails& d, const ResultRow& row, const FileSystem& fs, const std::atomic<bool>* cancel) {
  constexpr int32_t kAround = 2;       // lines before and after a finding's
  constexpr size_t kShownBytes = 300;  // of each line
  auto& out = d.lines;
  std::vector<int32_t> wanted;  // the findings' lines, in order, once each
  for (const Finding& f : row.findings) {
    // Findings without a line number are left out. If none has one, wanted stays empty, last is 0
    // and the reading loop below does not run.
    if (f.line > 0 && std::find(wanted.begin(), wanted.end(), f.line) == wanted.end()) wanted.push_back(f.line);
  }
  std::sort(wanted.begin(), wanted.end());
  const auto shown = [&](int32_t line) {
    for (const int32_t w : wanted) {
      if (line >= w - kAround && line <= w + kAround) return true;
    }
    return false;
  };
  std::string error;
  std::unique_ptr<InputFile> file = fs.OpenRead(row.filename, error);
  if (!file) {
    out.push_back("  (cannot be read again: " + error + ")");
    d.traceEnd = out.size();
    return;
  }
  std::map<int32_t, std::string> lines;
  std::string current;
  int32_t number = 1;
  std::vector<char> piece(size_t{64} << 10);
  const int32_t last = wanted.empty() ? 0 : wanted.back() + kAround;
  bool cr = false;
  bool open = false;  // bytes of a line not ended yet
  for (int64_t offset = 0; number <= last;) {
    if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) throw Cancelled{};
    const int64_t n = file->ReadAt(offset, piece.data(), static_cast<int64_t>(piece.size()));
    if (n <= 0) break;
    offset += n;
    for (int64_t i = 0; i < n && number <= last; ++i) {
      const char c = piece[i];
      // cr lives outside the loop over pieces, so a "\r\n" split between two pieces still counts
      // as one line break. A "\r" on its own ends a line too.
      if (cr && c == '\n') {
        cr = false;
        continue;  // the end of a "\r\n"
      }
      cr = c == '\r';
      if (c == '\n' || c == '\r') {
        if (shown(number)) lines[number] = std::move(current);
        current.clear();
        ++number;
        open = false;
      } else {
        open = true;
        // Bytes past the limit, or on lines not shown, are skipped but still scanned for the line
        // break, so the numbering stays right however long a line is.
        if (current.size() < kShownBytes && shown(number)) current += c;
      }
    }
  }
  // The last line, when the file does not end in a line break.
  if (open && number <= last && shown(number)) lines[number] = std::move(current);
  int32_t before = 0;
  for (const auto& [line, text] : lines) {
    if (before != 0 && line > before + 1) out.push_back("  ...");
    const std::string no = Decimal(line);
    const bool marked = std::binary_search(wanted.begin(), wanted.end(), line);
    // Numbers are right-aligned to six places: 42 gets four blanks. The size test keeps the
    // unsigned subtraction from wrapping for longer numbers.
    out.push_back(std::string(marked ? kFailMark : "  ") + std::string(no.size() < 6 ? 6 - no.size() : 0, ' ') + no +
                  "  " +
                  (IsValidUtf8(text) ? text : AnsiToStr(reinterpret_cast<const uint8_t*>(text.data()), text.size())));
    before = line;
  }
  if (lines.empty()) out.push_back("  (the file has no such lines now)");
  else out.push_back("(\">\" marks the lines the findings name)");
  d.traceEnd = out.size();
}

void AddTrace(RowDetails& d, const ResultRow& row, const FileSystem& fs, bool fastMode,
              const std::atomic<bool>* cancel) {
  auto& out = d.lines;
  if (row.isTemplate) {
    AddTemplateLines(d, row, fs, cancel);
    return;
  }
  // Templates have returned by now, so this refusal concerns mesh files only.
  if (row.literalNameLength > 0) {
    out.push_back("  (not read again: the file's name holds a \"\\\", which names another path here)");
    d.traceEnd = out.size();
    return;
  }
  std::vector<std::string> trace;
  size_t dropped = 0;
  const LogLine sink = [&](std::string_view line) {
    // The loader calls this for its trace lines, which makes it a stopping point beside those in
    // CancellableBlocks. Cancelled is not caught by the handler below and goes up to DetailsOf.
    if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) throw Cancelled{};
    if (trace.size() < kMaxTraceLines) trace.emplace_back(line);
    else ++dropped;
  };
  MeshState mesh;
  CancellableBlocks blocks(cancel);
  LoadResult load;
  try {
    load = ReadMeshFile(fs, MeshFilePlace{row.filename, nullptr, {}}, mesh,
                        LoadOptions{fastMode, &sink, kDefaultRecordBudget, &blocks})
               .load;
  } catch (const std::bad_alloc&) {
    load.description = "out of memory while reading the file again";
  }
  // Where reading stopped: the last line before the loader's own line that
  // gives the offset where the load failed.
  std::optional<size_t> stoppedAt;
  // With lines dropped, the loader's error line may be among them, so no stopping place is looked
  // for.
  if (!load.ok && load.failOffset >= 0 && dropped == 0) {
    const std::string errorLine = ">>> error at " + Decimal(load.failOffset);
    // Searches from the end; error becomes one more than the index of the error line, or 0 if
    // there is none. For the trace "a", "b", "", ">>> error at 40" it is 4, and the loop below
    // settles on index 1, the last line before it that is not empty.
    size_t error = trace.size();
    while (error > 0 && trace[error - 1] != errorLine) --error;
    for (size_t i = 0; error > 0 && i + 1 < error; ++i) {
      if (!trace[i].empty()) stoppedAt = i;
    }
  }
  for (size_t i = 0; i < trace.size(); ++i) {
    // Taken before the line is added, so it is an index into lines as a whole and not into the
    // trace.
    if (stoppedAt == i) d.failedLine = static_cast<int>(out.size());
    if (trace[i].empty()) out.emplace_back();
    else out.push_back(std::string(stoppedAt == i ? kFailMark : "  ") + trace[i]);
  }
  if (dropped > 0) out.push_back("  ... " + Decimal(static_cast<int64_t>(dropped)) + " more lines");
  if (!load.ok) {
    if (d.failedLine >= 0) {
      out.push_back("(\">\" marks the last line read before the failure at byte offset " +
                    Decimal(load.failOffset) + ")");
    }
    out.push_back("LoadMesh: " + load.description);
  }
  d.traceEnd = out.size();
  // Equal values mean a disagreement: both true is a file that loads now but failed in the scan,
  // both false the reverse. The remark comes after traceEnd is set and so lies outside the trace's
  // range.
  if (load.ok == row.readFailed) {
    out.emplace_back();
    out.push_back(load.ok ? "The file reads without failure now; it could not be read during the scan."
                          : "The file could not be read now; it was read during the scan.");
  }
}

}  // namespace

// The last line ends in a line feed as well, and no lines at all give an empty text.
std::string RowDetails::Text() const {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += '\n';
  }
  return text;
}

RowDetails DetailsOf(const ResultRow& row, const FileSystem& fs, bool fastMode, const CheckThresholds& thresholds,
                     const std::atomic<bool>* cancel) {
  RowDetails d = RowPart(row, fastMode, thresholds);
  try {
    AddTrace(d, row, fs, fastMode, cancel);
  } catch (const Cancelled&) {
    // Throws away whatever part of the trace was written and keeps the row's own lines and the
    // heading.
    d.lines.resize(d.traceBegin);
    d.lines.emplace_back("  (the read was stopped)");
    d.failedLine = -1;
    d.traceEnd = d.lines.size();
  }
  return Shown(std::move(d));
}

RowDetails DetailsLoading(const ResultRow& row, bool fastMode, const CheckThresholds& thresholds) {
  RowDetails d = RowPart(row, fastMode, thresholds);
  d.lines.emplace_back(kTraceLoading);
  // The placeholder alone forms the trace's range here.
  d.traceEnd = d.lines.size();
  d.loading = true;
  return Shown(std::move(d));
}

void DetailsLoader::Start(const ResultRow& row, const FileSystem& fs, bool fastMode,
                          const CheckThresholds& thresholds) {
  // The old thread has to be joined first: assigning to a std::thread that is still joinable ends
  // the program, and clearing cancel_ while the old read runs would let it go on.
  Cancel();
  cancel_ = false;
  done_ = false;
  // Row and thresholds are copied into the thread, so the list may change meanwhile; fs is held by
  // reference.
  thread_ = std::thread([this, row, &fs, fastMode, thresholds] {
    RowDetails details;
    try {
      details = DetailsOf(row, fs, fastMode, thresholds, &cancel_);
    } catch (const std::bad_alloc&) {
      details = DetailsLoading(row, fastMode, thresholds);
      details.loading = false;
      details.lines.back() = "  (out of memory while reading the file again)";
    }
    result_ = std::move(details);
    // Stored after result_ is written; the release pairs with the acquire in Take, so a caller
    // that sees true also sees the finished details.
    done_.store(true, std::memory_order_release);
  });
}

std::optional<RowDetails> DetailsLoader::Take() {
  if (!thread_.joinable() || !done_.load(std::memory_order_acquire)) return std::nullopt;
  // The thread has nothing left to do but return, so this wait is short. Joining also makes
  // Loading false, and a second Take gives nullopt.
  thread_.join();
  return std::move(result_);
}

void DetailsLoader::Cancel() {
  if (!thread_.joinable()) return;
  cancel_ = true;
  // Blocks the caller until the read reaches its next check of the flag. If the read had already
  // finished, its details can no longer be taken, since Take needs a joinable thread.
  thread_.join();
}

}  // namespace vellmark
