#pragma once
// The row writers shared by the command line and the windows' "Save List
// As...": TSV, CSV, JSON Lines and SARIF 2.1.0. A writer appends text to a
// string the caller writes out, so the caller sees every failed write.

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "report/baseline.h"
#include "report/report_options.h"
#include "report/run_summary.h"
#include "scan/result_row.h"

namespace vellmark {

// The column titles of TSV and CSV, in column order: ID, Filename, Size,
// TexMem, Error, Ver, u2, ReadFailed, LoadError.
std::span<const std::string_view> ReportColumnTitles();

// Something the run reports beside its rows: a folder that could not be
// listed, a mod root that is probably wrong.
struct RunNote {
  enum class Level : uint8_t { Warning, Error } level = Level::Warning;
  std::string text;
};

class RowWriter {
 public:
  virtual ~RowWriter() = default;
  // What comes before the first row: TSV and CSV's title line, SARIF's
  // tool and rules; nothing for JSON Lines.
  virtual void Begin(std::string& out) = 0;
  // One row, as a line (TSV, CSV, JSON Lines) or as its results (SARIF).
  // Paths are written in the native form.
  virtual void Row(const ResultRow& row, std::string& out) = 0;
  // The same, with where each of the row's problems stands against a
  // baseline: JSON and SARIF say it, the tables do not.
  virtual void RowAgainst(const ResultRow& row, const RowBaseline& /*baseline*/, std::string& out) {
    Row(row, out);
  }
  // Whether the writer makes part of a row's text from the row alone
  // (PrepareRow), which a scan may then do on the thread that read the
  // file, beside the others, and hand to PreparedRow with the row.
  virtual bool PreparesRows() const { return false; }
  // Called from any thread, several at once; the row's ID is not set yet.
  virtual void PrepareRow(const ResultRow& /*row*/, std::string& /*prepared*/) const {}
  // Row, given what PrepareRow made of this row.
  virtual void PreparedRow(const ResultRow& row, std::string_view /*prepared*/, std::string& out) { Row(row, out); }
  // A problem of the baseline that the run no longer has, after the last
  // row: SARIF lists it as absent, the other formats leave it out.
  virtual void Gone(const BaselineEntry& /*entry*/, std::string& /*out*/) {}
  // The run's summary, as the front end fills it row by row: the HTML
  // report shows its figures at End; the other formats do not take it.
  // Given before the first row, it must outlive End.
  virtual void SetSummary(const RunSummary& /*summary*/) {}
  // What comes after the last row: SARIF closes its document, with the
  // run's notes as notifications; the other formats write nothing.
  virtual void End(std::span<const RunNote> notes, std::string& out) = 0;
};

std::unique_ptr<RowWriter> MakeRowWriter(ReportFormat format, const ReportOptions& options);

// The row as one JSON object (no line break), as the JSON Lines writer
// writes it: "path" is the file below modRoot; with a baseline, the
// unreadable file and each finding say where they stand ("baseline").
std::string RowJson(const ResultRow& row, std::string_view modRoot, const RowBaseline* baseline = nullptr);
// The same appended to out, as the JSON Lines writer writes each row.
void AppendRowJson(std::string& out, const ResultRow& row, std::string_view modRoot,
                   const RowBaseline* baseline = nullptr);

}  // namespace vellmark
