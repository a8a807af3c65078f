/*
 * Writes result rows as TSV, CSV or JSON Lines and picks the writer for a report format. A caller
 * calls Begin once, then Row or RowAgainst for each row, then End, and the text is appended to the
 * caller's string. The table writer puts out fields in the order of its title line. The JSON Lines
 * writer and RowJson both go through AppendRowJson, so a row reads the same from either.
 */
#include "report/row_writers.h"

#include <array>

#include "platform/file_system.h"
#include "report/finding_json.h"
#include "report/html_report.h"
#include "report/json_text.h"
#include "report/sarif_writer.h"
#include "scan/row_columns.h"
#include "util/number.h"
#include "util/text.h"

namespace vellmark {

namespace {

// The columns every front end shows, then the two that only reports carry.
constexpr std::array<std::string_view, kColumnCount + 2> kReportTitles = [] {
  // The shared titles come first, so the two report columns sit at kColumnCount and the index
  // after it. TableWriter::Row writes its values in this order by hand, so a change of columns has
  // to be made in both places.
  std::array<std::string_view, kColumnCount + 2> titles{};
  for (size_t i = 0; i < kColumnTitles.size(); ++i) titles[i] = kColumnTitles[i];
  titles[kColumnCount] = "ReadFailed";
  titles[kColumnCount + 1] = "LoadError";
  return titles;
}();

class TableWriter final : public RowWriter {
 public:
  explicit TableWriter(char separator) : separator_(separator) {}

  void Begin(std::string& out) override {
    for (size_t i = 0; i < kReportTitles.size(); ++i) {
      if (i > 0) out += separator_;
      out += kReportTitles[i];
    }
    out += '\n';
  }

  void Row(const ResultRow& row, std::string& out) override {
    // The ID opens the line without a separator. Field puts a separator before its text, while the
    // numbers need one written before them: with a tab, ID 7 gives 7, tab, filename, tab, size.
    AppendDecimal(out, row.id);
    Field(out, NativeFilename(row));
    out += separator_;
    AppendDecimal(out, row.size);
    out += separator_;
    AppendTexMemText(out, row.texMem);
    Field(out, row.error);
    out += separator_;
    // A row without a version leaves this field empty; the separator above is still written, so
    // the later columns keep their places.
    if (row.ver) AppendDecimal(out, *row.ver);
    Field(out, row.u2);
    out += separator_;
    out += row.readFailed ? '1' : '0';
    Field(out, row.loadError);
    out += '\n';
  }

  void End(std::span<const RunNote>, std::string&) override {}

 private:
  void Field(std::string& out, std::string_view text) const {
    out += separator_;
    if (separator_ == ',') AppendCsvField(out, text);
    else AppendTsvField(out, text);
  }
  char separator_;
};

class JsonLinesWriter final : public RowWriter {
 public:
  explicit JsonLinesWriter(std::string modRoot) : modRoot_(std::move(modRoot)) {}
  void Begin(std::string&) override {}
  void Row(const ResultRow& row, std::string& out) override {
    AppendRowJson(out, row, modRoot_);
    // AppendRowJson ends at the closing brace, so the line break that separates the objects is
    // added here.
    out += '\n';
  }
  void RowAgainst(const ResultRow& row, const RowBaseline& baseline, std::string& out) override {
    AppendRowJson(out, row, modRoot_, &baseline);
    out += '\n';
  }
  void End(std::span<const RunNote>, std::string&) override {}

 private:
  // The writer's own copy, so the options it was made from need not outlive it.
  std::string modRoot_;
};

}  // namespace

std::span<const std::string_view> ReportColumnTitles() { return kReportTitles; }

std::string RowJson(const ResultRow& row, std::string_view modRoot, const RowBaseline* baseline) {
  std::string line;
  AppendRowJson(line, row, modRoot, baseline);
  return line;
}

// Each member after the first carries its leading comma in its literal, so an optional member can
// be left out without leaving a stray comma.
void AppendRowJson(std::string& line, const ResultRow& row, std::string_view modRoot, const RowBaseline* baseline) {
  // Written straight into the output: every row costs a line, and the
  // scanning thread writes them all.
  line += "{\"id\":";
  AppendDecimal(line, row.id);
  line += ",\"filename\":";
  const std::string filename = NativeFilename(row);
  AppendJsonString(line, filename);
  // A name that is not UTF-8 shows U+FFFD in filename; its bytes come
  // beside it, so two such files never share one name.
  if (!IsValidUtf8(filename)) {
    line += ",\"filename_bytes\":\"";
    line += Base64(filename);
    line += '"';
  }
  line += ",\"path\":";
  AppendJsonString(line, PathBelowRoot(modRoot, row));
  // A mesh's kind as its extension names it; a template file's row is "template".
  line += ",\"kind\":\"";
  line += row.isTemplate ? std::string_view("template") : ExtensionOf(row.kind);
  line += '"';
  line += ",\"size\":";
  AppendDecimal(line, row.size);
  line += ",\"texmem\":";
  AppendDecimal(line, row.texMem);
  // The flag lets a reader tell a capped sum from an exact one; for other rows the member is left
  // out, not written as false.
  if (row.texMem == kSaturated) line += ",\"texmem_overflowed\":true";
  line += ",\"error\":";
  AppendJsonString(line, row.error);
  line += ",\"ver\":";
  if (row.ver) AppendDecimal(line, *row.ver);
  else line += "null";
  line += ",\"u2\":";
  AppendJsonString(line, row.u2);
  line += row.readFailed ? ",\"read_failed\":true" : ",\"read_failed\":false";
  // Beside the columns: why the load failed, the findings with their
  // numbers, and the textures.
  line += ",\"load_error\":";
  // A failed read without a message gives an empty string, so null here means that the file was
  // read and no load error was noted.
  if (row.readFailed || !row.loadError.empty()) {
    AppendJsonString(line, row.loadError);
  } else {
    line += "null";
  }
  line += ",\"load_error_offset\":";
  // Offset 0 is a real position, the start of the file, so a negative value is what stands for
  // none.
  if (row.loadErrorOffset < 0) line += "null";
  else AppendDecimal(line, row.loadErrorOffset);
  if (baseline != nullptr && row.readFailed) {
    line += ",\"baseline\":\"";
    line += BaselineStateName(baseline->unreadable);
    line += '"';
  }
  line += ",\"findings\":[";
  for (size_t i = 0; i < row.findings.size(); ++i) {
    if (i > 0) line += ',';
    // The baseline's states run beside the findings by index. With three findings and two states,
    // the third finding gets a null pointer and is written without a state.
    const bool known = baseline != nullptr && i < baseline->findings.size();
    AppendFindingJson(line, row.findings[i], known ? &baseline->findings[i] : nullptr);
  }
  line += ']';
  // A row lists its first findings and missing textures; how many more it
  // has comes beside them, where there are more.
  if (row.findingsNotListed > 0) {
    line += ",\"findings_not_listed\":";
    AppendDecimal(line, row.findingsNotListed);
  }
  line += ",\"textures_named\":";
  AppendDecimal(line, row.textures.named);
  line += ",\"textures_found\":";
  AppendDecimal(line, row.textures.found);
  line += ",\"textures_missing\":[";
  for (size_t i = 0; i < row.textures.missing.size(); ++i) {
    if (i > 0) line += ',';
    AppendJsonString(line, row.textures.missing[i]);
  }
  line += ']';
  if (row.textures.missingNotListed > 0) {
    line += ",\"textures_missing_not_listed\":";
    AppendDecimal(line, row.textures.missingNotListed);
  }
  line += '}';
}

std::unique_ptr<RowWriter> MakeRowWriter(ReportFormat format, const ReportOptions& options) {
  switch (format) {
    case ReportFormat::Tsv: return std::make_unique<TableWriter>('\t');
    case ReportFormat::Csv: return std::make_unique<TableWriter>(',');
    case ReportFormat::Json: return std::make_unique<JsonLinesWriter>(options.modRoot);
    case ReportFormat::Sarif: return MakeSarifWriter(options);
    case ReportFormat::Html: return MakeHtmlWriter(options);
  }
  // Reached only by a value outside the enum, as every enumerator returns above.
  return nullptr;
}

}  // namespace vellmark
