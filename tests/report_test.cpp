// The row writers, the SARIF document and the run summary, on rows made by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/check_table.h"
#include "analysis/mesh_checks.h"
#include "report/baseline.h"
#include "report/json_reader.h"
#include "report/json_text.h"
#include "report/row_writers.h"
#include "report/rule_help.h"
#include "report/run_summary.h"
#include "report/sarif_writer.h"
#include "scan/row_columns.h"
#include "util/number.h"
#include "util/path.h"
#include "util/text.h"

namespace vellmark {
namespace {

// Builds a drawcalls finding whose allowance comes from default-constructed CheckThresholds, so a
// call gives only the counts: 60 polygons yield 2 materials allowed and the bound 300. The region
// stays unset, which the JSON rows show as null record_offset and record_length, and which SARIF
// turns into the whole file.
Finding DrawCalls(int32_t geom, int32_t lod, int64_t polycount, int64_t materials) {
  Finding f;
  f.check = Check::DrawCalls;
  f.geom = geom;
  f.lod = lod;
  f.polycount = polycount;
  f.materials = materials;
  f.materialsAllowed = CheckThresholds{}.MaterialsAllowed(polycount);
  f.allowedBelow = CheckThresholds{}.AllowedBelow(polycount);
  return f;
}

// The check is left at Finding's default, which the expected outputs show as "nan". A finding made
// here also carries no geom or lod of its own, and its JSON form has neither.
Finding NaNs(int64_t count, int64_t offset) {
  Finding f;
  f.nanCount = count;
  f.firstNanOffset = offset;
  // A negative offset stands for a place that is not known and leaves the region unset. Otherwise
  // the region covers the 4 bytes of the one float at that offset, so NaNs(3, 1201) points at
  // bytes 1201 to 1204 however many NaNs were counted.
  if (offset >= 0) {
    f.regionOffset = offset;
    f.regionLength = 4;
  }
  return f;
}

// Serves both mixup and duplicate, the two checks here that compare a LOD with the one before it.
// Order(Check::Mixup, 1, 60, 54) reads as LOD 1 with 60 polygons after LOD 0 with 54. No region is
// set.
Finding Order(Check check, int32_t lod, int64_t polycount, int64_t previous) {
  Finding f;
  f.check = check;
  f.geom = 0;
  f.lod = lod;
  f.polycount = polycount;
  f.previousPolycount = previous;
  return f;
}

// A polycount finding is about the whole chain of LODs and is placed at the last one: with lods =
// 2 it names LOD 1. It is the one LOD finding made here with a known record, 400 and 52, so that
// the writers' output of a real region can be told from their fallback.
Finding Reduction(int64_t first, int64_t last, int64_t lods) {
  Finding f;
  f.check = Check::Polycount;
  f.geom = 0;
  f.lod = static_cast<int32_t>(lods - 1);
  f.polycount = last;
  f.firstPolycount = first;
  f.lodCount = lods;
  f.regionOffset = 400;
  f.regionLength = 52;
  return f;
}

// The error text as the checks build it from the findings.
ResultRow WithFindings(ResultRow row, std::vector<Finding> findings) {
  // AddError joins the messages with "/" in the order of the findings, so the findings' order
  // fixes the Error text, as in "NaNs (3)/mixup: GEOM0 LOD1/drawcalls: GEOM0 LOD1". The move has
  // to come after this loop, which still reads them.
  for (const Finding& f : findings) AddError(row.error, FindingMessage(f));
  row.findings = std::move(findings);
  return row;
}

// Has no trailing separator. FingerprintsComeFromThePlaceAloneAndSurviveAMove cuts kRoot.size()
// characters off each row's filename, so the filenames in Rows() must begin with exactly this
// text.
const std::string kRoot = "/mods/demo";

// Four rows that the tests address by index: a row without problems, an unreadable file, one with
// three findings and one with two. That makes 1 error and 5 warnings, the 6 SARIF results and 6
// baseline entries expected below. A change to any value here moves the literal outputs, totals or
// fingerprints that rest on it.
std::vector<ResultRow> Rows() {
  std::vector<ResultRow> rows(4);
  rows[0].id = 1;
  // Two backslashes stand between root and name. The filename column turns both into "/" and shows
  // "/mods/demo//house.staticmesh", while the JSON "path" drops them and starts at the name.
  rows[0].filename = "/mods/demo\\\\house.staticmesh";
  rows[0].size = 1145;
  rows[0].texMem = 12288;
  rows[0].ver = 11;
  rows[0].u2 = "[0,1][1,1]";
  // Named, found, missing, then the textures found with their bytes: 3 times 4096 gives the texMem
  // of 12288. "Textures/C.dds" turns up again in the third row as "./textures\c.dds", so that the
  // summary has to see one file behind two spellings.
  rows[0].textures = {3, 3, {}, {{"a.dds", 4096}, {"b.dds", 4096}, {"Textures/C.dds", 4096}}};

  rows[1].id = 2;
  rows[1].filename = "/mods/demo\\objects\\broken.staticmesh";
  rows[1].ver = 11;
  // Size and texMem keep their defaults and are written as 0. The load error ends in ": " and the
  // file's path, which the tables and JSON keep and the SARIF message leaves out, since the
  // result's location already names the file.
  rows[1].readFailed = true;
  rows[1].loadError = "string length 38 does not fit in the 31 bytes left at offset 541 (file size 572): "
                      "/mods/demo/objects/broken.staticmesh";
  rows[1].loadErrorOffset = 541;

  rows[2].id = 3;
  // The comma and quotes force CSV to quote the field, and the tab would break a TSV row in two.
  // In SARIF the same name has to be percent-encoded, as "a%2C%20%22b%22%09c.staticmesh".
  rows[2].filename = "/mods/demo\\objects\\a, \"b\"\tc.staticmesh";
  rows[2].size = 539;
  rows[2].ver = 10;
  rows[2].u2 = "[0,1][0,1][1,1]";
  rows[2] = WithFindings(rows[2], {NaNs(3, 1201), Order(Check::Mixup, 1, 60, 54), DrawCalls(0, 1, 60, 3)});
  rows[2].textures = {2, 1, {"textures\\gone.dds"}, {{"./textures\\c.dds", 4096}}};

  rows[3].id = 4;
  rows[3].filename = "/mods/demo\\objects\\rock.staticmesh";
  rows[3].size = 435;
  rows[3].ver = 11;
  rows[3] = WithFindings(rows[3], {Order(Check::Duplicate, 1, 300, 300), Reduction(300, 300, 2)});
  return rows;
}

// Drives a new writer through the order it needs: Begin once, Row for each row, End once with the
// notes. All calls append to the same string, and since the writer is made afresh, nothing it
// holds back for End can leak from one call of Write into the next.
std::string Write(ReportFormat format, const ReportOptions& options, const std::vector<ResultRow>& rows,
                  const std::vector<RunNote>& notes = {}) {
  std::unique_ptr<RowWriter> writer = MakeRowWriter(format, options);
  std::string out;
  writer->Begin(out);
  for (const ResultRow& row : rows) writer->Row(row, out);
  writer->End(notes, out);
  return out;
}

TEST(RowWriters, TablesAppendTheLoadErrorColumn) {
  const std::string loadError =
      "string length 38 does not fit in the 31 bytes left at offset 541 (file size 572): "
      "/mods/demo/objects/broken.staticmesh";
  // The tables need no mod root, so the options stay empty. A row without a load error still gets
  // its ninth field, an empty one, which is why such lines end in a tab before the line feed.
  EXPECT_EQ(Write(ReportFormat::Tsv, {}, Rows()),
            "ID\tFilename\tSize\tTexMem\tError\tVer\tu2\tReadFailed\tLoadError\n"
            "1\t/mods/demo//house.staticmesh\t1145\t12288\t\t11\t[0,1][1,1]\t0\t\n"
            "2\t/mods/demo/objects/broken.staticmesh\t0\t0\t\t11\t\t1\t" + loadError + "\n"
            // A tab inside a name would split the row: it is shown as \t.
            "3\t/mods/demo/objects/a, \"b\"\\tc.staticmesh\t539\t0\tNaNs (3)/mixup: GEOM0 LOD1/drawcalls: GEOM0 LOD1"
            "\t10\t[0,1][0,1][1,1]\t0\t\n"
            "4\t/mods/demo/objects/rock.staticmesh\t435\t0\tduplicate: GEOM0 LOD1/polycount: GEOM0 LOD1\t11\t\t0\t\n");
  // The u2 column is quoted for the comma in "[0,1]", and quotes inside a field are doubled. The
  // load error holds neither comma nor quote and goes out bare. The tab in the third name is shown
  // as \t here too, although it would not split a CSV row.
  EXPECT_EQ(Write(ReportFormat::Csv, {}, Rows()),
            "ID,Filename,Size,TexMem,Error,Ver,u2,ReadFailed,LoadError\n"
            "1,/mods/demo//house.staticmesh,1145,12288,,11,\"[0,1][1,1]\",0,\n"
            "2,/mods/demo/objects/broken.staticmesh,0,0,,11,,1," + loadError + "\n"
            "3,\"/mods/demo/objects/a, \"\"b\"\"\\tc.staticmesh\",539,0,NaNs (3)/mixup: GEOM0 LOD1/drawcalls: GEOM0 LOD1,"
            "10,\"[0,1][0,1][1,1]\",0,\n"
            "4,/mods/demo/objects/rock.staticmesh,435,0,duplicate: GEOM0 LOD1/polycount: GEOM0 LOD1,11,,0,\n");
  // Begin and end come from two separate calls, so ReportColumnTitles must refer to the same
  // sequence each time. The last title is pinned because readers that go by position break when a
  // column is put before it.
  std::vector<std::string_view> titles(ReportColumnTitles().begin(), ReportColumnTitles().end());
  EXPECT_EQ(titles.back(), "LoadError");
}

TEST(RowWriters, JsonLinesCarryTheDetailsAfterTheColumns) {
  ReportOptions options;
  options.modRoot = kRoot;
  // Each row is one JSON object on one line. Splitting at line feeds gives the number of rows only
  // because a line feed inside a value is escaped.
  std::istringstream lines(Write(ReportFormat::Json, options, Rows()));
  std::vector<std::string> got;
  for (std::string line; std::getline(lines, line);) got.push_back(line);
  ASSERT_EQ(got.size(), 4u);
  // The "path" comes from taking options.modRoot off the filename. A row that was read has null
  // for load_error, not an empty string, so a consumer can tell "no error" without looking at
  // read_failed.
  EXPECT_EQ(got[0],
            "{\"id\":1,\"filename\":\"/mods/demo//"
            "house.staticmesh\",\"path\":\"house.staticmesh\",\"kind\":\"staticmesh\",\"size\":1145,\"texmem\":12288,"
            "\"error\":\"\","
            "\"ver\":11,\"u2\":\"[0,1][1,1]\",\"read_failed\":false,\"load_error\":null,\"load_error_offset\":null,"
            "\"findings\":[],\"textures_named\":3,\"textures_found\":3,\"textures_missing\":[]}");
  EXPECT_EQ(got[1],
            "{\"id\":2,\"filename\":\"/mods/demo/objects/broken.staticmesh\",\"path\":\"objects/"
            "broken.staticmesh\",\"kind\":\"staticmesh\",\"size\":0,\"texmem\":0,\"error\":\"\","
            "\"ver\":11,\"u2\":\"\",\"read_failed\":true,\"load_error\":\"string length 38 does not fit in the 31 "
            "bytes left at offset 541 (file size 572): /mods/demo/objects/broken.staticmesh\","
            "\"load_error_offset\":541,\"findings\":[],\"textures_named\":0,\"textures_found\":0,"
            "\"textures_missing\":[]}");
  // Texture names missing are written as the mesh spells them, with their backslashes, while the
  // filename's are turned into "/". Each finding carries both texts: "message" is its piece of the
  // Error column, "sentence" the full explanation with the numbers put in.
  EXPECT_EQ(got[2],
            "{\"id\":3,\"filename\":\"/mods/demo/objects/a, \\\"b\\\"\\tc.staticmesh\","
            "\"path\":\"objects/a, \\\"b\\\"\\tc.staticmesh\",\"kind\":\"staticmesh\",\"size\":539,\"texmem\":0,"
            "\"error\":\"NaNs (3)/mixup: GEOM0 LOD1/drawcalls: GEOM0 LOD1\",\"ver\":10,\"u2\":\"[0,1][0,1][1,1]\","
            "\"read_failed\":false,\"load_error\":null,\"load_error_offset\":null,\"findings\":["
            "{\"check\":\"nan\",\"nan_count\":3,\"first_nan_offset\":1201,\"message\":\"NaNs (3)\","
            "\"sentence\":\"3 vertex floats are NaN; the first is at byte offset 1201\"},"
            "{\"check\":\"mixup\",\"geom\":0,\"lod\":1,\"polycount\":60,\"previous_polycount\":54,"
            "\"record_offset\":null,\"record_length\":null,\"message\":\"mixup: GEOM0 LOD1\","
            "\"sentence\":\"LOD 1 has 60 polygons, more than the 54 of LOD 0; each LOD must have fewer polygons "
            "than the one before\"},"
            "{\"check\":\"drawcalls\",\"geom\":0,\"lod\":1,\"polycount\":60,\"materials\":3,\"materials_allowed\":2,"
            "\"record_offset\":null,\"record_length\":null,\"message\":\"drawcalls: GEOM0 LOD1\","
            "\"sentence\":\"LOD 1 has 3 materials for 60 polygons; at most 2 are allowed below 300 polygons\"}],"
            "\"textures_named\":2,\"textures_found\":1,\"textures_missing\":[\"textures\\\\gone.dds\"]}");
  // Polycount compares the last LOD with LOD 0 and so has lod0_polycount and lod_count where the
  // order checks have previous_polycount. The record 400 and 52 set by Reduction must come through
  // as numbers.
  EXPECT_NE(got[3].find("{\"check\":\"polycount\",\"geom\":0,\"lod\":1,\"lod0_polycount\":300,\"polycount\":300,"
                        "\"lod_count\":2,\"record_offset\":400,\"record_length\":52,"),
            std::string::npos)
      << got[3];
}

// True when text holds a byte a terminal could obey: a C0 control other
// than the line feed between lines and TSV's tab between fields, DEL, a C1 control, or a byte that is not
// UTF-8 (an 8-bit terminal takes 0x9b for CSI).
bool HoldsControl(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F) return true;
    // A length of 0 means that no valid UTF-8 sequence starts here. The test for it stands first
    // in the next condition, so text[i + 1] is read only inside a sequence known to be complete.
    const size_t len = Utf8SequenceAt(text, i);
    // UTF-8 encodes U+0080 to U+009F, the C1 controls, as C2 80 to C2 9F. So C2 9B (CSI) is
    // reported, while C2 A0 and above are ordinary characters.
    if (len == 0 || (c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0)) return true;
    // Steps over the whole sequence, so that continuation bytes are not judged by themselves: the
    // 0x82 inside the euro sign's E2 82 AC would otherwise count as a byte that is not UTF-8.
    i += len;
  }
  return false;
}

TEST(RowWriters, ControlCharactersInNamesAreShownNeverWritten) {
  struct Case {
    std::string name;     // inside the file name and the load error
    std::string visible;  // in TSV and CSV
    std::string json;     // in JSON Lines
  };
  // The NUL case gives its length, 5, because a string made from the bare literal would end at the
  // NUL. Literals such as "\x9B" "31m" are split since a hex escape takes every hex digit after
  // it, and "31" would become part of the byte's value.
  const Case cases[] = {
      {"\x1b[2J\x1b[H", "\\x1b[2J\\x1b[H", "\\u001b[2J\\u001b[H"},   // clears the screen
      {"\x1b]0;title\x07", "\\x1b]0;title\\x07", "\\u001b]0;title\\u0007"},  // sets the window title
      {"a\nFindings: none", "a\\nFindings: none", "a\\nFindings: none"},
      {"a\rb\tc", "a\\rb\\tc", "a\\rb\\tc"},
      {std::string("nul\0x", 5), "nul\\x00x", "nul\\u0000x"},
      {"\x01\x1f\x7f", "\\x01\\x1f\\x7f", "\\u0001\\u001f\\u007f"},
      {"\xC2\x9B" "31m\xC2\x85", "\\u009b31m\\u0085", "\\u009b31m\\u0085"},  // C1: CSI, NEL
      {"\x9B" "31m\xFF", "\\x9b31m\\xff", "\xEF\xBF\xBD" "31m\xEF\xBF\xBD"},  // not UTF-8
      {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},  // kept
  };
  ReportOptions options;
  options.modRoot = "/m";
  // With the root's URI set, the SARIF document also writes originalUriBaseIds, so that part is
  // searched for controls as well.
  options.modRootUri = FolderFileUri("/m");
  for (const Case& c : cases) {
    ResultRow row;
    row.id = 1;
    // The separator after the root is a backslash and must come out as "/". The escapes bring
    // backslashes of their own that must stay, so the separators have to be turned before the
    // escapes are put in; the other way round "\x1b" would end as "/x1b".
    row.filename = "/m\\" + c.name + ".staticmesh";
    row.readFailed = true;
    row.loadError = "cannot open " + c.name;
    const std::vector<ResultRow> rows{row};
    const std::string tsv = Write(ReportFormat::Tsv, {}, rows);
    const std::string csv = Write(ReportFormat::Csv, {}, rows);
    const std::string json = Write(ReportFormat::Json, {}, rows);
    const std::string sarif = Write(ReportFormat::Sarif, options, rows);
    EXPECT_NE(tsv.find("\t/m/" + c.visible + ".staticmesh\t"), std::string::npos) << tsv;
    // The load error is the last field, so the line feed directly after it shows that nothing else
    // follows and that the name did not end the line early.
    EXPECT_NE(tsv.find("\tcannot open " + c.visible + "\n"), std::string::npos) << tsv;
    EXPECT_NE(csv.find(",/m/" + c.visible + ".staticmesh,"), std::string::npos) << csv;
    EXPECT_NE(json.find("\"filename\":\"/m/" + c.json + ".staticmesh\""), std::string::npos) << json;
    // SARIF is checked here only for control bytes, since its file names are percent-encoded and
    // match neither the visible nor the JSON form.
    for (const std::string* out : {&tsv, &csv, &json, &sarif}) {
      EXPECT_FALSE(HoldsControl(*out)) << c.visible << ": " << *out;
    }
    // Each output keeps one line per row, and TSV its nine fields.
    EXPECT_EQ(std::count(tsv.begin(), tsv.end(), '\t'), 16) << tsv;
    // TSV and CSV write a title line and the row, hence 2 line feeds, and the tab count above is 2
    // lines with 8 separators each. JSON Lines has no title line, so its count is 1.
    EXPECT_EQ(std::count(tsv.begin(), tsv.end(), '\n'), 2) << tsv;
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 2) << csv;
    EXPECT_EQ(std::count(json.begin(), json.end(), '\n'), 1) << json;
  }
}

// Two names that differ in a single invalid byte, FF against FE, would read the same once that
// byte is replaced. filename_bytes is added for such names so that they stay distinct.
TEST(RowWriters, JsonKeepsTheBytesOfANameThatIsNotUtf8) {
  ResultRow a, b;
  a.filename = "/m/\xFF.staticmesh";
  b.filename = "/m/\xFE.staticmesh";
  const std::string ja = RowJson(a, "mod"), jb = RowJson(b, "mod");
  // Both show U+FFFD in filename; only their bytes tell them apart.
  EXPECT_NE(ja.find("\"filename\":\"/m/\xEF\xBF\xBD.staticmesh\",\"filename_bytes\":\"L20v/y5zdGF0aWNtZXNo\","),
            std::string::npos)
      << ja;
  EXPECT_NE(jb.find("\"filename_bytes\":\"L20v/i5zdGF0aWNtZXNo\""), std::string::npos) << jb;
  ResultRow plain;
  plain.filename = "/m/caf\xC3\xA9.staticmesh";
  // A name that is valid UTF-8 loses nothing in "filename", so the extra member is left out, even
  // when the name goes beyond ASCII.
  EXPECT_EQ(RowJson(plain, "mod").find("filename_bytes"), std::string::npos);
}

// kSaturated doubles as the mark of an overflowed sum, so a writer that prints texMem has to add
// the note whenever it meets that value. It cannot tell a true sum of exactly 9223372036854775807
// from an overflow.
TEST(RowWriters, ASaturatedTexMemSaysTheSumOverflowed) {
  ResultRow row;
  row.id = 1;
  row.filename = "/m/a.staticmesh";
  row.texMem = kSaturated;
  EXPECT_NE(Write(ReportFormat::Tsv, {}, {row}).find("\t9223372036854775807 (sum overflowed)\t"), std::string::npos);
  EXPECT_NE(RowJson(row, "mod").find("\"texmem\":9223372036854775807,\"texmem_overflowed\":true,"), std::string::npos);
  EXPECT_EQ(CellText(row, Column::TexMem), "9223372036854775807 (sum overflowed)");
  RunSummary summary;
  summary.Add(row);
  summary.Add(row);
  // Adding two saturated rows must stay at the limit. Plain int64_t addition would overflow here,
  // which is undefined behaviour in C++.
  EXPECT_EQ(summary.TexMem(), kSaturated);
  // One below the limit is an ordinary number, so the flag hangs on equality with kSaturated, not
  // on the size of the value.
  row.texMem = kSaturated - 1;
  EXPECT_EQ(RowJson(row, "mod").find("texmem_overflowed"), std::string::npos);
}

// A row with more findings and missing textures than it lists says how many
// more in every format.
TEST(RowWriters, ARowSaysHowManyFindingsAndTexturesItDoesNotList) {
  ResultRow row = Rows()[2];
  // The table formats print the Error text as it stands, so the count has to be in it, while JSON
  // and SARIF take theirs from findingsNotListed. Both are set by hand here and must agree.
  row.error += "/" + NotListedMessage(299900);
  row.findingsNotListed = 299900;
  row.textures.missingNotListed = 299000;
  EXPECT_NE(Write(ReportFormat::Tsv, {}, {row}).find("/299900 more findings not listed\t"), std::string::npos);
  const std::string json = RowJson(row, "mod");
  // The count follows the findings array it completes. The one for textures comes after
  // textures_missing and so ends the object.
  EXPECT_NE(json.find("],\"findings_not_listed\":299900,\"textures_named\":"), std::string::npos) << json;
  EXPECT_TRUE(json.ends_with("\"textures_missing_not_listed\":299000}")) << json;
  // With a count of 0 both members are left out, so their presence alone tells a consumer that a
  // list was cut.
  EXPECT_EQ(RowJson(Rows()[2], "mod").find("not_listed"), std::string::npos);
  ReportOptions options;
  options.modRoot = kRoot;
  // The same row given twice lets the note show that it counts files and adds up findings: 2 files
  // and 2 times 299900 = 599800.
  const std::string sarif = Write(ReportFormat::Sarif, options, {row, row});
  EXPECT_NE(sarif.find("\"message\":{\"text\":\"2 files have more findings than a row lists (100): 599800 more "
                       "findings are not listed, and have no result.\"}"),
            std::string::npos)
      << sarif;
}

// The result lines of a SARIF document (one per line), in order.
std::vector<std::string> ResultLines(const std::string& sarif) {
  // Relies on the writer starting each result on a line of its own. Rule objects begin with "id"
  // instead of "ruleId" and are passed over. A line keeps its trailing comma, which is why the
  // last result's line differs from the others.
  std::vector<std::string> results;
  std::istringstream lines(sarif);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("{\"ruleId\":", 0) == 0) results.push_back(line);
  }
  return results;
}

TEST(SarifWriter, ResultsPointIntoTheFileBelowTheModRoot) {
  ReportOptions options;
  options.modRoot = kRoot;
  options.modRootUri = FolderFileUri(kRoot);
  const std::string sarif = Write(ReportFormat::Sarif, options, Rows());
  EXPECT_EQ(sarif.rfind("{\"$schema\":\"https://json.schemastore.org/sarif-2.1.0.json\",\"version\":\"2.1.0\","
                        "\"runs\":[{\"tool\":{\"driver\":{\"name\":\"Vellmark\",\"version\":\"1.0.0\",",
                        0),
            0u);
  EXPECT_NE(sarif.find("\"originalUriBaseIds\":{\"MODROOT\":{\"uri\":\"file:///mods/demo/\"}}"), std::string::npos);
  const std::vector<std::string> results = ResultLines(sarif);
  // The unreadable file gives 1 result, the third row 3 and the fourth 2; the first row has none.
  // An ASSERT, because the lines below index into the list.
  ASSERT_EQ(results.size(), 6u);
  // The rule for unreadable files stands after those of all the checks, so its index is
  // kCheckCount. Its region has an offset but no length, because the load error says where reading
  // stopped and not how much is wrong.
  EXPECT_EQ(results[0],
            "{\"ruleId\":\"unreadable\",\"ruleIndex\":" + std::to_string(kCheckCount) +
                ",\"level\":\"error\",\"message\":{\"text\":\"The file cannot "
                "be read: string length 38 does not fit in the 31 bytes left at offset 541 (file size 572).\"},"
                "\"locations\":[{\"physicalLocation\":{\"artifactLocation\":{\"uri\":\"objects/broken.staticmesh\","
                "\"uriBaseId\":\"MODROOT\"},\"region\":{\"byteOffset\":541}}}],"
                "\"partialFingerprints\":{\"vellmarkProblem/v1\":\"84d4ee576d2b8e47\"}},");
  // The text is the finding's sentence followed by its short message in brackets, so a SARIF
  // viewer also shows the words of the Error column.
  EXPECT_EQ(results[1],
            "{\"ruleId\":\"nan\",\"ruleIndex\":0,\"level\":\"warning\",\"message\":{\"text\":\"3 vertex floats are "
            "NaN; the first is at byte offset 1201 (NaNs (3)).\"},\"locations\":[{\"physicalLocation\":{"
            "\"artifactLocation\":{\"uri\":\"objects/a%2C%20%22b%22%09c.staticmesh\",\"uriBaseId\":\"MODROOT\"},"
            "\"region\":{\"byteOffset\":1201,\"byteLength\":4}}}],"
            "\"partialFingerprints\":{\"vellmarkProblem/v1\":\"df8ef0d472df7945\"},\"properties\":{\"check\":\"nan\",\"nan_count\":3,"
            "\"first_nan_offset\":1201}},");
  // The whole file where the record's place is not known.
  EXPECT_NE(results[3].find("\"uriBaseId\":\"MODROOT\"},\"region\":{\"byteOffset\":0,\"byteLength\":539}}}],"
                            "\"partialFingerprints\":{\"vellmarkProblem/v1\":\"50fab6d821eabe42\"},"
                            "\"properties\":{\"check\":\"drawcalls\""),
            std::string::npos)
      << results[3];
  EXPECT_NE(results[5].find("\"ruleId\":\"polycount\",\"ruleIndex\":4,"), std::string::npos);
  EXPECT_NE(results[5].find("\"region\":{\"byteOffset\":400,\"byteLength\":52}"), std::string::npos);
  // The last result has no comma before the closing bracket, although the writer gets rows one at
  // a time and cannot tell which is the last until End. Without notes the invocation is a bare
  // success.
  EXPECT_TRUE(sarif.ends_with("\n],\"invocations\":[{\"executionSuccessful\":true}]}]}\n")) << sarif;
}

TEST(SarifWriter, IgnoredChecksLeaveTheirRulesAndResultsOut) {
  ReportOptions options;
  options.modRoot = kRoot;
  // The lambda keeps the string for the bad name local while options.ignored is filled by
  // reference. An ASSERT, since a list that was refused would leave nothing ignored and make the
  // rest meaningless.
  ASSERT_TRUE([&] {
    std::string bad;
    return ParseCheckList("nan,duplicate", options.ignored, bad);
  }());
  const std::string sarif = Write(ReportFormat::Sarif, options, Rows(), {{RunNote::Level::Error, "cannot list folder: /x"}});
  EXPECT_EQ(sarif.find("\"id\":\"nan\""), std::string::npos);
  EXPECT_EQ(sarif.find("\"id\":\"duplicate\""), std::string::npos);
  EXPECT_EQ(sarif.find("originalUriBaseIds"), std::string::npos);  // no URI known for the root
  std::vector<std::string> ids;
  // Cuts each line before its level, leaving the rule's id and index, the two values that must
  // agree.
  for (const std::string& r : ResultLines(sarif)) ids.push_back(r.substr(0, r.find(",\"level\"")));
  // ruleIndex counts in the rules array as written, not in the table of checks. With nan and
  // duplicate gone, mixup moves to 0 and polycount from 4 to 2, and the unreadable rule to
  // kCheckCount - 2. An index that was not moved would point a viewer at another rule's help.
  EXPECT_EQ(ids, (std::vector<std::string>{
                     "{\"ruleId\":\"unreadable\",\"ruleIndex\":" + std::to_string(kCheckCount - 2),
                     "{\"ruleId\":\"mixup\",\"ruleIndex\":0", "{\"ruleId\":\"drawcalls\",\"ruleIndex\":1",
                     "{\"ruleId\":\"polycount\",\"ruleIndex\":2"}));
  EXPECT_NE(sarif.find("\"toolExecutionNotifications\":[\n{\"level\":\"error\",\"message\":{\"text\":\"cannot list "
                       "folder: /x.\"}}\n]"),
            std::string::npos);
}

TEST(SarifWriter, RulesSayWhatWhyAndHow) {
  // No rows are needed: the driver lists its rules even for a run without results.
  const std::string sarif = Write(ReportFormat::Sarif, {}, {});
  for (const RuleHelp& rule : AllRuleHelp()) {
    SCOPED_TRACE(std::string(rule.id));
    EXPECT_FALSE(rule.brief.empty() || rule.full.empty() || rule.help.empty());
    // Every threshold filled in.
    EXPECT_EQ(rule.full.find('{'), std::string::npos);
    // The rule texts hold their thresholds as placeholders in braces, so a "{" that is left means
    // a key was not filled in.
    EXPECT_EQ(rule.help.find('{'), std::string::npos);
    const std::string text = RuleHelpText(rule);
    const std::string markdown = RuleHelpMarkdown(rule);
    EXPECT_NE(text.find(rule.full), std::string::npos);
    // Leaves out the first letter, because the help follows "What to change: " in the text and
    // starts there in lower case, as in "merge materials".
    EXPECT_NE(text.find(rule.help.substr(1)), std::string::npos);
    for (const Threshold& t : rule.thresholds) {
      EXPECT_NE(text.find("\n  " + std::string(t.key) + " = " + Decimal(t.value)), std::string::npos) << t.key;
      EXPECT_NE(markdown.find("\n| `" + std::string(t.key) + "` | " + Decimal(t.value) + " |"), std::string::npos)
          << t.key;
    }
    // Rebuilds the rule's object exactly as the writer must lay it out, member order included.
    // AppendJsonString adds the surrounding quotes and escapes itself, which is why the pieces
    // around it have none.
    std::string expected = "{\"id\":\"" + std::string(rule.id) + "\",\"name\":\"" + std::string(rule.name) +
                           "\",\"shortDescription\":{\"text\":";
    AppendJsonString(expected, rule.brief);
    expected += "},\"fullDescription\":{\"text\":";
    AppendJsonString(expected, rule.full);
    expected += "},\"help\":{\"text\":";
    AppendJsonString(expected, text);
    expected += ",\"markdown\":";
    AppendJsonString(expected, markdown);
    expected += "},\"defaultConfiguration\":{\"level\":\"" + std::string(rule.level) + "\"}}";
    EXPECT_NE(sarif.find(expected), std::string::npos);
  }
  const RuleHelp drawcalls = RuleHelpOf(RowOf(Check::DrawCalls));
  // These are the steps the DrawCalls helper gets from CheckThresholds: 60 polygons lie below 300
  // and so allow 2 materials.
  EXPECT_NE(drawcalls.help.find("2 materials below 300 polygons, 4 below 1000 polygons, 6"), std::string::npos);
  EXPECT_NE(RuleHelpText(drawcalls).find("\nWhat to change: merge materials"), std::string::npos);
  // Markdown's own characters read as written.
  RuleHelp marked = drawcalls;
  marked.full = "a *b* [c](d) x_y <e> `f` | g";
  // Characters that could start emphasis, a link, a tag, code or a table cell get a backslash. The
  // round brackets stay bare, since escaping the square ones is enough to keep "[c](d)" from
  // becoming a link.
  EXPECT_TRUE(RuleHelpMarkdown(marked).starts_with("a \\*b\\* \\[c\\](d) x\\_y \\<e\\> \\`f\\` \\| g\n"));
  // The rule for unreadable files has no thresholds, and then the heading must go too instead of
  // standing over an empty list.
  EXPECT_EQ(RuleHelpText(UnreadableRuleHelp()).find("Thresholds:\n"), std::string::npos);
}

TEST(SarifWriter, PathsBecomeUris) {
  // The root may end in a separator or not, and doubled separators and "." segments vanish.
  // Reserved characters are encoded byte by byte, so the two UTF-8 bytes of the accented letter
  // become %C3%A9. A path outside the root, and the root itself, give no URI.
  const struct {
    const char* root;
    const char* path;
    const char* uri;  // nullptr: not below the root
  } relative[] = {
      {"/mods/demo", "/mods/demo\\\\objects\\a.staticmesh", "objects/a.staticmesh"},
      {"/mods/demo/", "/mods/demo/\\\\objects\\a.staticmesh", "objects/a.staticmesh"},
      {"C:\\mods\\demo\\", "C:\\mods\\demo\\\\x y\\%#?:\xC3\xA9.staticmesh", "x%20y/%25%23%3F%3A%C3%A9.staticmesh"},
      {"mods", "mods\\.\\a.staticmesh", "a.staticmesh"},
      {"/mods/demo", "/mods/other\\a.staticmesh", nullptr},
      {"/mods/demo", "/mods/demo", nullptr},
  };
  for (const auto& c : relative) {
    const std::optional<std::string> uri = RelativeUri(c.root, c.path);
    EXPECT_EQ(uri.value_or("(none)"), c.uri == nullptr ? "(none)" : c.uri) << c.path;
  }
  // The URIs end in "/" because a relative reference replaces whatever follows the base's last
  // slash: without it "demo" would be lost from "/mods/demo". A drive letter goes behind an empty
  // host, a share's server becomes the host, and the "\\?\" prefix is dropped in both forms.
  const struct {
    const char* folder;
    const char* uri;
  } absolute[] = {
      {"/home/me/my mod", "file:///home/me/my%20mod/"},
      {"/home/me/mod/", "file:///home/me/mod/"},
      {"/", "file:///"},
      {"C:\\Games\\mod", "file:///C:/Games/mod/"},
      {"\\\\?\\C:\\Games\\mod", "file:///C:/Games/mod/"},
      {"\\\\server\\share\\mod", "file://server/share/mod/"},
      {"\\\\?\\UNC\\server\\share", "file://server/share/"},
  };
  for (const auto& c : absolute) EXPECT_EQ(FolderFileUri(c.folder), c.uri) << c.folder;
}

// Each result's fingerprint, in order.
std::vector<std::string> Fingerprints(const std::string& sarif) {
  std::vector<std::string> prints;
  for (const std::string& r : ResultLines(sarif)) {
    const size_t at = r.find("\"partialFingerprints\":{\"vellmarkProblem/v1\":\"");
    // 45 is the length of the text searched for, from the quote before partialFingerprints to the
    // one that opens the value; the 16 characters after it are the print. If the key or its
    // version changes, this number has to change with it.
    prints.push_back(at == std::string::npos ? "(none)" : r.substr(at + 45, 16));
  }
  return prints;
}

TEST(SarifWriter, FingerprintsComeFromThePlaceAloneAndSurviveAMove) {
  ReportOptions here;
  here.modRoot = kRoot;
  const std::vector<std::string> prints = Fingerprints(Write(ReportFormat::Sarif, here, Rows()));
  ASSERT_EQ(prints.size(), 6u);
  for (const std::string& p : prints) EXPECT_EQ(p.find_first_not_of("0123456789abcdef"), std::string::npos) << p;
  // A set drops duplicates, so equal sizes show that the six prints differ, even those of findings
  // in the same file and LOD.
  EXPECT_EQ(std::set<std::string>(prints.begin(), prints.end()).size(), prints.size());

  // The same mod on another machine, in another folder, with "\".
  ReportOptions there;
  there.modRoot = "D:\\Games\\other place\\demo\\";
  std::vector<ResultRow> moved = Rows();
  // Keeps each name from its first separator on and puts it behind the new root, which already
  // ends in a backslash. The separators pile up there, and the path below the root must still come
  // out the same. The load error keeps the old folder in its text, so the print cannot depend on
  // that text either.
  for (ResultRow& row : moved) row.filename = there.modRoot + row.filename.substr(kRoot.size());
  EXPECT_EQ(Fingerprints(Write(ReportFormat::Sarif, there, moved)), prints);

  // Numbers that shift with the rest of the file change nothing; the place does.
  std::vector<ResultRow> edited = Rows();
  // Size, offsets and counts change whenever a mesh is exported again. If one of them entered the
  // print, a known problem would look new after an unrelated edit.
  edited[2].size = 9000;
  edited[2].loadErrorOffset = 3;
  edited[2].findings[0].nanCount = 70;
  edited[2].findings[0].regionOffset = 2000;
  edited[2].findings[1].polycount = 61;
  edited[3].findings[1].regionOffset = 800;
  EXPECT_EQ(Fingerprints(Write(ReportFormat::Sarif, here, edited)), prints);
  edited[3].findings[1].lod = 2;
  edited[2].filename = "/mods/demo\\objects\\b.staticmesh";
  const std::vector<std::string> changed = Fingerprints(Write(ReportFormat::Sarif, here, edited));
  // Results 1 to 3 belong to the renamed file and 5 is the polycount finding moved to LOD 2. The
  // unreadable file (0) and the duplicate (4) were not touched and keep their prints.
  for (const size_t i : {1u, 2u, 3u, 5u}) EXPECT_NE(changed[i], prints[i]) << i;
  EXPECT_EQ(changed[0], prints[0]);
  EXPECT_EQ(changed[4], prints[4]);
}

TEST(SarifWriter, ARunOverTheLimitKeepsTheErrorsFirst) {
  ReportOptions options;
  options.modRoot = kRoot;
  options.sarifResultLimit = 3;
  std::vector<ResultRow> rows = Rows();  // 1 error, then 5 warnings
  // Names each result by the first three letters of its rule, starting 10 characters in, behind
  // "ruleId":" and its opening quote. With the rows used here "unr" is an error and the rest are
  // warnings, so the string shows both what was kept and in which order.
  const auto levels = [](const std::string& sarif) {
    std::string out;
    for (const std::string& r : ResultLines(sarif)) {
      out += r.substr(r.find("\"ruleId\":\"") + 10, 3);
      out += ' ';
    }
    return out;
  };
  std::string sarif = Write(ReportFormat::Sarif, options, rows);
  // Of 6 results 3 fit: the error, then the first two warnings in scan order, nan and mixup.
  // Drawcalls, duplicate and polycount are left out, and the notification has to own up to them.
  EXPECT_EQ(levels(sarif), "unr nan mix ");
  EXPECT_NE(sarif.find("{\"level\":\"warning\",\"message\":{\"text\":\"3 of the run's 6 results are left out: a "
                       "SARIF run holds at most 3. Every error is kept first, then the warnings in scan order; "
                       "the JSON output lists them all.\"}}"),
            std::string::npos)
      << sarif;
  // Two more unreadable files: each takes the place of the latest warning.
  rows.push_back(rows[1]);
  rows.push_back(rows[1]);
  // Gives one of the added files another name. There are now 3 errors and 5 warnings, so the
  // errors fill the run and 5 of 8 results are left out, though two of the errors came after every
  // warning.
  rows.back().filename = "/mods/demo\\objects\\last.staticmesh";
  sarif = Write(ReportFormat::Sarif, options, rows);
  EXPECT_EQ(levels(sarif), "unr unr unr ");
  EXPECT_NE(sarif.find("5 of the run's 8 results are left out"), std::string::npos);
  // More errors than the limit: the first ones are kept.
  rows.push_back(rows[1]);
  EXPECT_EQ(levels(Write(ReportFormat::Sarif, options, rows)), "unr unr unr ");
  // At the limit nothing is said.
  options.sarifResultLimit = 6;
  // Exactly 6 results under a limit of 6: the limit is inclusive, and the notification must not
  // appear when nothing was dropped.
  sarif = Write(ReportFormat::Sarif, options, Rows());
  EXPECT_EQ(ResultLines(sarif).size(), 6u);
  EXPECT_EQ(sarif.find("left out"), std::string::npos);
}

TEST(SarifWriter, ResultsAreWrittenAsTheyComeUnlessAWarningWaits) {
  // Rows() holds no problem, an unreadable file, then three warnings and two.
  const std::vector<ResultRow> rows = Rows();
  // A limit of 0 means no limit: nothing can be dropped then, so no result has to wait. 25000 is a
  // limit these rows never reach, which shows that waiting depends on having a limit and not on
  // passing it.
  for (const int64_t limit : {int64_t{25000}, int64_t{0}}) {
    ReportOptions options;
    options.modRoot = kRoot;
    options.sarifResultLimit = limit;
    std::unique_ptr<RowWriter> writer = MakeRowWriter(ReportFormat::Sarif, options);
    std::string whole;
    writer->Begin(whole);
    std::vector<size_t> written;  // results each call writes
    for (const ResultRow& row : rows) {
      // Each call gets an empty string, while Write lets one string grow. The writer must
      // therefore keep its own note of whether a comma is due and not look at what the string
      // already holds.
      std::string out;
      writer->Row(row, out);
      written.push_back(ResultLines(out).size());
      whole += out;
    }
    std::string end;
    writer->End({}, end);
    written.push_back(ResultLines(end).size());
    // Under a limit a warning waits for the end, which alone tells whether
    // it is kept; an error with none waiting before it goes at once.
    const std::vector<size_t> expected = limit > 0 ? std::vector<size_t>{0, 1, 0, 0, 5} : std::vector<size_t>{0, 1, 3, 2, 0};
    // The first four numbers belong to the rows and the fifth to End. With a limit the 5 warnings
    // all come in End; without one they come with their rows as 3 and 2.
    EXPECT_EQ(written, expected);
    // Cut into pieces or written in one go, the document must be the same, so a caller may flush
    // after each row.
    EXPECT_EQ(whole + end, Write(ReportFormat::Sarif, options, rows));
  }
}

TEST(Baseline, ComparesPathsAsTheFileSystemComparesNames) {
  // A mixup at GEOM0 LOD1 in Objects/A.staticmesh; the second row names
  // its file without "path", as it stands below the mod root "/mods/demo".
  const std::string text =
      "{\"filename\":\"C:\\\\old\\\\Objects\\\\A.staticmesh\",\"path\":\"Objects/A.staticmesh\",\"read_failed\":false,"
      "\"findings\":[{\"check\":\"mixup\",\"geom\":0,\"lod\":1}]}\n"
      "{\"filename\":\"/mods/demo/Objects/B.staticmesh\",\"read_failed\":true,\"findings\":[]}\n";
  const struct {
    const char* file;  // below kRoot
    bool failed;
    bool ignoreCase;
    BaselineState state;
  } cases[] = {
      {"Objects\\A.staticmesh", false, false, BaselineState::Unchanged},
      {"objects\\a.staticmesh", false, false, BaselineState::New},
      {"objects\\a.staticmesh", false, true, BaselineState::Unchanged},
      {"Objects\\B.staticmesh", true, false, BaselineState::Unchanged},
      {"Objects\\B.staticmesh", false, false, BaselineState::New},  // the same file, now with a finding
  };
  for (const auto& c : cases) {
    std::string error;
    // Parsed anew for every case, because Match uses entries up and Finish then reports those that
    // are left; a baseline shared between cases would carry the matches of one into the next.
    std::optional<Baseline> baseline = Baseline::Parse(text, kRoot, error);
    ASSERT_TRUE(baseline) << error;
    EXPECT_EQ(baseline->Format(), "JSON");
    BaselineScope scope;
    scope.ignoreCase = c.ignoreCase;
    // The scope has to be set before Match, since ignoreCase decides how the row's path is
    // compared with the stored ones.
    baseline->SetScope(scope);
    ResultRow row;
    row.filename = kRoot + "\\" + c.file;
    row.readFailed = c.failed;
    // An unreadable file has no findings, so a failed row stays bare and is matched as a file. Its
    // state comes back in states.unreadable, the others' in states.findings, one for each finding.
    if (!c.failed) row = WithFindings(row, {Order(Check::Mixup, 1, 60, 54)});
    const RowBaseline states = baseline->Match(row, kRoot);
    EXPECT_EQ(c.failed ? states.unreadable : states.findings.at(0), c.state) << c.file;
    // What was not matched is gone.
    const bool added = c.state == BaselineState::New;
    // The text holds two entries, the mixup in A and the unreadable B. A match uses up one and
    // leaves 1 gone; a new problem uses up none and leaves 2. B that can now be read but has a
    // finding is of the second kind: being unreadable and having a mixup are different problems.
    EXPECT_EQ(baseline->Finish().size(), added ? 2u : 1u) << c.file;
    EXPECT_EQ(baseline->Tally().Text(), added ? "baseline: 1 new, 0 unchanged, 2 gone" : "baseline: 0 new, 1 unchanged, 1 gone");
  }
}

// A texture finding of material 0 in LOD 0 of geom 0.
Finding TextureAt(Check check, std::string texture) {
  // Check, geom, lod and mat are alike for findings made with the same check, so the texture's
  // name alone can tell them apart. The fault is NotDds in each of them, for missing textures too.
  Finding f;
  f.check = check;
  f.geom = 0;
  f.lod = 0;
  f.mat = 0;
  f.texture = std::move(texture);
  f.textureFault = TextureFault::NotDds;
  return f;
}

TEST(Baseline, TellsTheTexturesOfOneMaterialApart) {
  // A material naming two textures that are not DDS files, and one found nowhere.
  ResultRow before;
  before.filename = kRoot + "/objects/house.staticmesh";
  before = WithFindings(before, {TextureAt(Check::TextureFile, "Objects\\Tex\\a.dds"),
                                 TextureAt(Check::TextureFile, "objects/tex/b.dds"),
                                 TextureAt(Check::TextureMissing, "objects/tex/c.dds")});
  ReportOptions options;
  options.modRoot = kRoot;
  const std::vector<std::string> prints = Fingerprints(Write(ReportFormat::Sarif, options, {before}));
  ASSERT_EQ(prints.size(), 3u);
  // Both are texture file findings at the same material of the same LOD. If the print left the
  // texture out, mending one of them would hide behind the other.
  EXPECT_NE(prints[0], prints[1]);
  // The count of gone entries follows from the matches out of three: all matched leaves 0, two
  // leave 1, none leaves 3. In the last case the texture is the same but the check is not, and
  // that alone makes the finding new.
  const struct {
    const char* name;
    std::vector<Finding> now;
    std::vector<BaselineState> states;
    size_t gone;
  } cases[] = {
      {"the same three", before.findings, {BaselineState::Unchanged, BaselineState::Unchanged,
                                           BaselineState::Unchanged}, 0},
      {"a mended, b named in another case and form",
       {TextureAt(Check::TextureFile, "OBJECTS\\.\\tex//B.dds"), TextureAt(Check::TextureMissing, "objects/tex/c.dds")},
       {BaselineState::Unchanged, BaselineState::Unchanged}, 1},
      {"b's finding now about d", {TextureAt(Check::TextureFile, "objects/tex/d.dds")}, {BaselineState::New}, 3},
      {"c now found, but not a DDS file", {TextureAt(Check::TextureFile, "objects/tex/c.dds")}, {BaselineState::New}, 3},
  };
  // Both formats can serve as a baseline, so each has to carry enough of the texture's name to
  // bring back the same key.
  for (const ReportFormat format : {ReportFormat::Json, ReportFormat::Sarif}) {
    for (const auto& c : cases) {
      std::string error;
      std::optional<Baseline> baseline = Baseline::Parse(Write(format, options, {before}), kRoot, error);
      ASSERT_TRUE(baseline) << error;
      baseline->SetScope({});
      ResultRow now;
      now.filename = before.filename;
      const RowBaseline states = baseline->Match(WithFindings(now, c.now), kRoot);
      EXPECT_EQ(states.findings, c.states) << c.name;
      const std::vector<const BaselineEntry*> gone = baseline->Finish();
      ASSERT_EQ(gone.size(), c.gone) << c.name;
      // In the one case with a single entry gone it is a's. Its key holds the normalised name, not
      // the "Objects\Tex\a.dds" the mesh used.
      if (c.gone == 1) {
        EXPECT_EQ(gone[0]->key.texture, "objects/tex/a.dds") << c.name;
      }
    }
  }
  // The same texture spelled otherwise keeps its fingerprint.
  ResultRow spelled = before;
  spelled.findings[0].texture = "objects/TEX/./A.dds";
  EXPECT_EQ(Fingerprints(Write(ReportFormat::Sarif, options, {spelled})), prints);
  // The key is in lower case with "/" between the parts, and a leading separator, "." segments and
  // doubled separators are dropped. Findings, prints and baselines can agree on a texture only if
  // all of them go through this form.
  EXPECT_EQ(TextureKeyOf("\\Objects\\.\\Tex//A.dds"), "objects/tex/a.dds");
}

TEST(Baseline, EveryCutOrFlippedByteIsReadOrRefusedWithAReason) {
  ReportOptions options;
  options.modRoot = kRoot;
  for (const ReportFormat format : {ReportFormat::Sarif, ReportFormat::Json}) {
    const std::string whole = Write(format, options, Rows());
    std::string error;
    const std::optional<Baseline> full = Baseline::Parse(whole, kRoot, error);
    ASSERT_TRUE(full) << error;
    EXPECT_EQ(full->Entries().size(), 6u);
    // Tries two damaged texts for each position: the first cut bytes alone, then the whole with
    // that one byte changed. Some still parse, such as JSON Lines cut at the end of a line or a
    // changed letter inside a name, so success is allowed and only a refusal without a reason
    // fails.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
      std::string text = whole.substr(0, cut);
      // Without this the reason left by an earlier refusal would pass for one given now.
      error.clear();
      if (!Baseline::Parse(text, kRoot, error)) {
        EXPECT_FALSE(error.empty()) << cut;
      }
      text = whole;
      // 0x22 is the code of the double quote, so a quote becomes a NUL and a string loses its end,
      // while "{" becomes "Y". The top bit is not touched, so ASCII stays ASCII.
      text[cut] = static_cast<char>(text[cut] ^ 0x22);
      error.clear();
      if (!Baseline::Parse(text, kRoot, error)) {
        EXPECT_FALSE(error.empty()) << cut;
      }
    }
  }
}

TEST(JsonReader, ReadsJsonAndSaysWhereItIsWrong) {
  std::string error;
  // Leading and trailing white space is allowed around the value. The string holds every short
  // escape, a surrogate pair and, at its end, half a pair.
  const std::optional<JsonValue> v =
      ParseJson(" {\"a\":[1,-2.5e1,true,false,null],\"s\":\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\\ud83d\\ude00\\ud800\","
                "\"n\":{\"x\":9007199254740992}} \r\n",
                error);
  ASSERT_TRUE(v) << error;
  EXPECT_EQ(v->Find("a")->items.size(), 5u);
  EXPECT_EQ(v->Find("a")->items[1].number, -25.0);
  EXPECT_TRUE(v->Find("a")->items[2].boolean);
  EXPECT_EQ(*v->StringAt("s"), "\"\\/\b\f\n\r\t\xC3\xA9\xF0\x9F\x98\x80\xEF\xBF\xBD");
  // 2 to the power of 53 is the end of the range in which a double holds every integer exactly, so
  // the value must come back unchanged.
  EXPECT_EQ(v->Find("n")->IntegerAt("x"), 9007199254740992);
  // Asking for an integer where an array stands gives nothing, just as a missing name gives a null
  // pointer, so callers can probe a document of unknown shape.
  EXPECT_EQ(v->IntegerAt("a"), std::nullopt);
  EXPECT_EQ(v->Find("missing"), nullptr);

  // A null error marks a text that must parse. The nesting limit is inclusive: 64 brackets pass
  // and the 65th is refused at its offset, 64. The text of 100000 brackets ends at the same place,
  // so the depth of the input cannot use up the stack.
  const struct {
    std::string text;
    const char* error;
  } bad[] = {
      {"", "unexpected end of the text: expected a JSON value, at offset 0"},
      {"{\"a\" 1}", "expected ':' at offset 5"},
      {"[1,]", "expected a JSON value at offset 3"},
      {"[1 2]", "expected ',' or ']' at offset 3"},
      {"{\"a\":1,}", "expected a member name at offset 7"},
      {"01", "unexpected text after the JSON value at offset 1"},
      {"-", "expected a JSON value at offset 0"},
      {"1.", "unexpected end of the text: expected a digit, at offset 2"},
      {"\"a\nb\"", "a control character inside a string at offset 2"},
      {"\"\\x\"", "an unknown escape in a string at offset 2"},
      {"\"\\u12G4\"", "a \\u escape needs four hex digits at offset 6"},
      {"\"abc", "unexpected end of the text inside a string, at offset 4"},
      {"tru", "expected a JSON value at offset 0"},
      {"{} {}", "unexpected text after the JSON value at offset 3"},
      {std::string(64, '[') + std::string(64, ']'), nullptr},
      {std::string(65, '[') + std::string(65, ']'), "nesting deeper than 64 levels at offset 64"},
      {std::string(100000, '['), "nesting deeper than 64 levels at offset 64"},
  };
  for (const auto& c : bad) {
    std::string why;
    const std::optional<JsonValue> got = ParseJson(c.text, why);
    EXPECT_EQ(got.has_value(), c.error == nullptr) << c.text;
    // On success the reason stays empty, so the text and the returned value never contradict each
    // other.
    EXPECT_EQ(why, c.error == nullptr ? "" : c.error) << c.text;
  }
}

TEST(RunSummary, CountsFilesFindingsAndTextures) {
  RunSummary all;
  for (const ResultRow& row : Rows()) all.Add(row);
  // The unreadable file is counted apart from those with findings. Both totals are 12288 bytes, by
  // different ways: the first adds up the rows' texMem, the second counts each texture once, and
  // the third row's "./textures\c.dds" is one of the first row's three.
  EXPECT_EQ(all.Text(),
            "4 files, 2 with findings (nan 1, duplicate 1, mixup 1, drawcalls 1, polycount 1), 1 unreadable; "
            "TexMem summed over rows: 12.0 KiB (12288 bytes); distinct textures: 3 files, 12.0 KiB (12288 bytes)");
  // Sums over the rows: 3 + 2 named and 3 + 1 found. As some were found, the mod root must be
  // right and there is no hint.
  EXPECT_EQ(all.TexturesNamed(), 5);
  EXPECT_EQ(all.TexturesFound(), 4);
  EXPECT_EQ(all.TextureHint("/mods/demo"), "");

  CheckSet ignored;
  std::string bad;
  ASSERT_TRUE(ParseCheckList("duplicate, polycount", ignored, bad));
  // The fourth row has nothing but duplicate and polycount findings, so with both ignored it no
  // longer counts as a file with findings. The sizes do not depend on the checks and stay the
  // same.
  RunSummary some(ignored);
  for (const ResultRow& row : Rows()) some.Add(row);
  some.AddFolderNotListed();
  EXPECT_EQ(some.Text(),
            "4 files, 1 with findings (nan 1, mixup 1, drawcalls 1), 1 unreadable, 1 folder not listed; "
            "TexMem summed over rows: 12.0 KiB (12288 bytes); distinct textures: 3 files, 12.0 KiB (12288 bytes)");
}

TEST(RunSummary, CountsListedArchivesAndSaysWhyTexturesWereNotChecked) {
  RunSummary s;
  for (const ResultRow& row : Rows()) s.Add(row);  // 1 of the 5 textures named is not found
  // The first number is the listed archives not found, the second those that could not be read;
  // the text words them separately and uses the singular for 1.
  s.SetListedArchives(2, 1);
  s.SetTexturesNotChecked("the mod root holds no ClientArchives.con or ServerArchives.con");
  EXPECT_EQ(s.Text(),
            "4 files, 2 with findings (nan 1, duplicate 1, mixup 1, drawcalls 1, polycount 1), 1 unreadable, 2 listed "
            "archives not found, 1 listed archive unreadable; TexMem summed over rows: 12.0 KiB (12288 bytes); "
            "distinct textures: 3 files, 12.0 KiB (12288 bytes); texture references not checked: the mod root holds "
            "no ClientArchives.con or ServerArchives.con");
  // Every texture found: there was nothing to check.
  RunSummary found;
  found.Add(Rows()[0]);
  // A reason is given but must stay unsaid, because the row names 3 textures and all 3 were found.
  // The summary looks at its own counts, not just at whether a reason was set.
  found.SetTexturesNotChecked("no reason that matters");
  EXPECT_EQ(found.TexturesNotCheckedText(), "");
  EXPECT_EQ(found.Text().find("not checked"), std::string::npos);
}

TEST(RunSummary, FailsAsTheRuleSays) {
  CheckSet ignoreAll;
  for (const Check c : kAllChecks) ignoreAll.Add(c);
  const std::vector<ResultRow> rows = Rows();
  // The last three columns are the expected answers of Fails for the three rules. Each rule
  // includes the one before it, so a run that fails for Unreadable fails for Findings too.
  // Ignoring all checks excuses findings but not an unreadable file, and a folder not listed or a
  // run without files counts as unreadable: nothing found there is no proof that nothing is wrong.
  const struct {
    std::vector<ResultRow> rows;
    CheckSet ignored;
    bool folderNotListed;
    bool never, unreadable, findings;
  } cases[] = {
      {{rows[0]}, {}, false, false, false, false},
      {{rows[0], rows[3]}, {}, false, false, false, true},
      {{rows[0], rows[3]}, ignoreAll, false, false, false, false},
      {{rows[1]}, ignoreAll, false, false, true, true},
      {{rows[0]}, {}, true, false, true, true},
      {{}, {}, false, false, true, true},  // no file of the kind
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    RunSummary s(cases[i].ignored);
    for (const ResultRow& row : cases[i].rows) s.Add(row);
    if (cases[i].folderNotListed) s.AddFolderNotListed();
    EXPECT_EQ(s.Fails(FailOn::Never), cases[i].never) << i;
    EXPECT_EQ(s.Fails(FailOn::Unreadable), cases[i].unreadable) << i;
    EXPECT_EQ(s.Fails(FailOn::Findings), cases[i].findings) << i;
  }
  // A row whose only findings are ignored is no problem; its Error text stays.
  EXPECT_FALSE(RowHasProblem(rows[3], ignoreAll));
  EXPECT_TRUE(RowHasProblem(rows[1], ignoreAll));
}

TEST(RunSummary, SaysWhenNoTextureWasFound) {
  const std::string hint =
      "not one of the textures the meshes name was found below the mod root /mods/demo/objects: it is "
      "probably not the folder the texture paths start from, so TexMem is 0";
  // The first folder of a texture not found, against the folders on the rows' paths.
  const struct {
    std::vector<std::string> missing;
    bool hint;
  } cases[] = {
      {{"Objects\\Props\\a_c.dds"}, true},               // the mod root itself, in another case
      {{"props/textures/a_c.dds"}, true},                   // a folder below the root
      {{"demo/objects/props/a_c.dds"}, true},               // one above it
      {{"Common\\Textures\\detail.dds", "a.dds"}, false},  // the base game's, and no folder at all
      {{"textures/a_c.dds"}, false},                        // a folder the mod does not have
  };
  for (const auto& c : cases) {
    RunSummary s;
    ResultRow row;
    // Gives the folders that the first folder of a missing texture is compared with: mods, demo,
    // objects and props. "Common" and "textures" are not among them, so those textures may belong
    // elsewhere and say nothing about the root.
    row.filename = "/mods/demo/objects\\props\\rock.staticmesh";
    row.textures = {static_cast<int32_t>(c.missing.size()), 0, c.missing};
    s.Add(row);
    EXPECT_EQ(s.TextureHint("/mods/demo/objects"), c.hint ? hint : "") << c.missing[0];
    // One texture found anywhere in the run: the root is right.
    row.textures = {1, 1, {}, {{"objects/props/b_c.dds", 64}}};
    s.Add(row);
    EXPECT_EQ(s.TextureHint("/mods/demo/objects"), "") << c.missing[0];
  }
}

TEST(RunSummary, SizesInKibOrMibWithTheBytes) {
  const struct {
    int64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0 bytes"},
      {1, "1 byte"},
      {1023, "1023 bytes"},
      {1024, "1.0 KiB (1024 bytes)"},
      {22528, "22.0 KiB (22528 bytes)"},
      {1048575, "1.0 MiB (1048575 bytes)"},
      {20027801, "19.1 MiB (20027801 bytes)"},
      {int64_t{5} << 30, "5120.0 MiB (5368709120 bytes)"},
  };
  // The unit is chosen by the rounded value: 1048575 bytes are 1023.999 KiB, which would print as
  // "1024.0 KiB", so the text moves on to "1.0 MiB". MiB is the largest unit, hence 5120.0 MiB for
  // 5 GiB. Below 1024 the bytes stand alone.
  for (const auto& c : cases) EXPECT_EQ(SizeText(c.bytes), c.text) << c.bytes;
}

TEST(ReportOptions, NamesOfFormatsRulesAndChecks) {
  // Format names are matched without regard to case, but only whole names count: "jsonl" is
  // refused although the JSON output is one object per line.
  EXPECT_EQ(ReportFormatFromName("SARIF"), ReportFormat::Sarif);
  EXPECT_EQ(ReportFormatFromName("jsonl"), std::nullopt);
  EXPECT_EQ(FailOnFromName("unreadable"), FailOn::Unreadable);
  EXPECT_EQ(FailOnFromName("always"), std::nullopt);
  // A list can fail in two ways. An unknown name comes back in bad, while an empty item, as in
  // "nan," or an empty list, leaves bad empty, so a caller must look at the result and not at bad
  // alone.
  const struct {
    const char* text;
    bool ok;
    const char* bad;
  } lists[] = {{"nan", true, ""},          {"NaN, drawcalls", true, ""}, {"nan,", false, ""},
               {"", false, ""},            {"nan,bogus", false, "bogus"}, {"drawcall", false, "drawcall"}};
  for (const auto& c : lists) {
    CheckSet checks;
    std::string bad;
    EXPECT_EQ(ParseCheckList(c.text, checks, bad), c.ok) << c.text;
    EXPECT_EQ(bad, c.bad) << c.text;
    if (!c.ok) {
      EXPECT_TRUE(checks.Empty()) << c.text;  // nothing taken from a bad list
    }
  }
}

}  // namespace
}  // namespace vellmark
