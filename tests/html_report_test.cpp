// The HTML report: the numbers behind its charts (on the demo mod), its
// escaping, its content security policy and its size for a large mod.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/scan_cli.h"
#include "platform/file_system.h"
#include "report/html_report.h"
#include "report/json_text.h"
#include "report/row_writers.h"
#include "report/run_summary.h"
#include "report/texture_rows.h"
#include "scan/scan_engine.h"
#include "support/scan_recorder.h"
#include "util/text.h"

namespace vellmark {
namespace {

// Drives the HTML report in two ways. The chart tests call the functions that turn result rows
// into labelled bars and compare the bars one by one, so order and ties count as much as values.
// The page tests write rows through the Html row writer, or run the command line, and search the
// finished page as one string. Rows come either from a real scan of the demo mod, whose path the
// build supplies as a macro, or are made by hand where a test needs exact sizes or hostile text.
const std::string kDemo = VELLMARK_DEMO_MOD;

// The demo mod's rows, every kind.
std::vector<ResultRow> DemoRows() {
  testing::ScanRecorder scan;
  scan.mod = kDemo;
  scan.kinds = MeshKindSet::All();
  scan.Run(NativeFileSystem());
  // A failed EXPECT does not stop the test, so a scan cut short still returns its partial rows and
  // the caller's own comparisons fail as well.
  EXPECT_TRUE(scan.RanToTheEnd());
  return scan.rows;
}

// The same with the found textures listed, as the report's scan asks.
std::vector<ResultRow> DemoRowsWithTextures() {
  testing::ScanRecorder scan;
  scan.mod = kDemo;
  scan.kinds = MeshKindSet::All();
  // The request is built first and run by hand because listFoundTextures has to be set on it
  // before the engine starts. The recorder is still passed to Run, so the rows arrive in scan.rows
  // as they do in DemoRows.
  ScanRequest request = scan.Request();
  request.listFoundTextures = true;
  ScanEngine(NativeFileSystem()).Run(request, scan, scan.stop);
  EXPECT_TRUE(scan.RanToTheEnd());
  return scan.rows;
}

// Gives the page as one string by calling the writer in its required order: Begin once, Row for
// each row in the order given, then End with the notes. All three append to the same string.
std::string Report(std::span<const ResultRow> rows, const ReportOptions& options = {},
                   std::span<const RunNote> notes = {}) {
  const std::unique_ptr<RowWriter> writer = MakeRowWriter(ReportFormat::Html, options);
  std::string out;
  writer->Begin(out);
  for (const ResultRow& row : rows) writer->Row(row, out);
  writer->End(notes, out);
  return out;
}

// Counts every position where part starts, overlaps included, because the search resumes one
// character after the last match: "aa" is found twice in "aaa".
size_t CountOf(std::string_view text, std::string_view part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The text between open (which must be found from at) and close.
std::string Between(const std::string& text, std::string_view open, std::string_view close, size_t at = 0) {
  const size_t start = text.find(open, at);
  // Only a missing open gives an empty string here. If close is missing, end is npos, the length
  // becomes larger than what is left, and substr returns everything up to the end of the text.
  if (start == std::string::npos) return {};
  const size_t end = text.find(close, start + open.size());
  return text.substr(start + open.size(), end - start - open.size());
}

TEST(HtmlCharts, FindingsByCheckOnTheDemoModCountsFilesPerCheck) {
  RunSummary summary;
  for (const ResultRow& row : DemoRows()) summary.Add(row);
  const std::vector<ChartBar> expected = {{"nan", 1},       {"duplicate", 1}, {"mixup", 1},
                                          {"drawcalls", 1}, {"polycount", 1}, {"nonfinite", 1}};
  EXPECT_EQ(FindingsByCheck(summary), expected);
}

TEST(HtmlCharts, FindingsByCheckPutsTheCheckInMostFilesFirstAndLeavesOutIgnoredOnes) {
  // Makes a row with one finding per check given, and an error text that is non-empty exactly when
  // there are findings.
  const auto row = [](std::vector<Check> checks) {
    ResultRow r;
    for (const Check check : checks) {
      Finding f;
      f.check = check;
      r.findings.push_back(f);
      r.error += "x/";
    }
    return r;
  };
  CheckSet ignored;
  ignored.Add(Check::Polycount);
  RunSummary summary(ignored);
  for (const ResultRow& r : {row({Check::DrawCalls}), row({Check::NaN, Check::DrawCalls}), row({Check::Polycount}),
                             row({Check::DrawCalls, Check::Polycount}), row({Check::Index})}) {
    summary.Add(r);
  }
  // Traced through the five rows: drawcalls is in the first, second and fourth, so 3; nan only in
  // the second and index only in the last, so 1 each. Polycount is in the third and fourth but is
  // ignored, so it gets no bar, and the row that has nothing else adds nothing.
  const std::vector<ChartBar> expected = {{"drawcalls", 3}, {"nan", 1}, {"index", 1}};
  EXPECT_EQ(FindingsByCheck(summary), expected);
}

TEST(HtmlCharts, MeshesByTexMemOnTheDemoModTakesTheLargestInScanOrderOfTies) {
  std::vector<ChartBar> meshes;
  for (const ResultRow& row : DemoRows()) meshes.push_back(MeshTexMemBar(row, kDemo));
  // A texture counts in full for each mesh that names it: these bars add up to 34816, while the
  // mod's distinct textures hold 14336.
  const std::vector<ChartBar> expected = {{"objects/buildings/house.staticmesh", 12288},
                                          {"objects/buildings/tower.staticmesh", 8192},
                                          {"objects/vehicles/jeep.bundledmesh", 8192},
                                          {"objects/soldiers/soldier.skinnedmesh", 4096},
                                          {"objects/props/lamp.staticmesh", 2048}};
  EXPECT_EQ(MeshesByTexMem(meshes), expected);
  // The limit of 2 cuts between the tower and the jeep, both at 8192, so it also pins that the
  // earlier one in the scan is kept.
  EXPECT_EQ(MeshesByTexMem(meshes, 2), std::vector<ChartBar>(expected.begin(), expected.begin() + 2));
}

// The writer keeps only the bars that may be among the largest: its chart
// is MeshesByTexMem of every row's bar, ties in scan order, whatever order
// the rows' TexMem come in.
TEST(HtmlCharts, TheReportsMeshChartIsThatOfEveryRow) {
  // None of the steps is a multiple of 11, so each run goes through all eleven TexMem values in a
  // different order. With step 1 they rise 100, 200, 300; with step 7 they start 700, 300, 1000.
  // Over 70 rows each value comes up six or seven times, which makes plenty of ties.
  for (const int step : {1, 7, 13}) {
    std::vector<ResultRow> rows;
    std::vector<ChartBar> bars;
    for (int32_t i = 1; i <= 70; ++i) {
      ResultRow row;
      row.id = i;
      row.filename = "C:\\mods\\m\\meshes\\m_" + std::to_string(i) + ".staticmesh";
      row.texMem = 100 * ((i * step) % 11);  // ties, zeros, rising and falling
      row.readFailed = i % 17 == 0;
      bars.push_back(MeshTexMemBar(row, "C:\\mods\\m"));
      rows.push_back(std::move(row));
    }
    ReportOptions options;
    options.modRoot = "C:\\mods\\m";
    // Cut down to this one figure first, so that path cells elsewhere in the page cannot be taken
    // for the chart's.
    const std::string chart = Between(Report(rows, options), "<figure id=\"chart-meshes\">", "</figure>");
    std::vector<std::string> shown;
    for (size_t at = chart.find("<td class=\"path\">"); at != std::string::npos;
         at = chart.find("<td class=\"path\">", at + 1)) {
      shown.push_back(Between(chart, "<td class=\"path\">", "</td>", at));
    }
    std::vector<std::string> expected;
    // The labels are compared with the raw cell text. This works because these file names hold no
    // character that HTML escaping would change.
    for (const ChartBar& bar : MeshesByTexMem(bars)) expected.push_back(bar.label);
    // Makes sure that the chart is filled to its limit, so the comparison below covers which bars
    // are dropped as well as their order.
    EXPECT_EQ(expected.size(), kTopChartBars);
    EXPECT_EQ(shown, expected) << step;
  }
}

TEST(HtmlCharts, TextureMemoryOnTheDemoModCountsEachTextureOnceByFolderAndBySize) {
  // Needs the rows with the found textures listed, since the plain demo scan does not ask for
  // them.
  const std::vector<TextureRow> textures = MakeTextureRows(DemoRowsWithTextures());
  // house_c.dds is named by three meshes, house_n.dds by two: once each.
  const std::vector<ChartBar> folders = {{"objects/buildings", 8192 + 4096}, {"objects/props", 2048}};
  EXPECT_EQ(TextureMemoryByFolder(textures), folders);
  const std::vector<ChartBar> largest = {{"objects/buildings/textures/house_c.dds", 8192},
                                         {"objects/buildings/textures/house_n.dds", 4096},
                                         {"objects/props/textures/lamp_c.dds", 2048}};
  EXPECT_EQ(LargestTextures(textures), largest);
  EXPECT_EQ(LargestTextures(textures, 1), std::vector<ChartBar>(largest.begin(), largest.begin() + 1));
}

TEST(HtmlCharts, TextureMemoryByFolderTakesTwoLevelsAndLeavesOutTexturesNotFound) {
  const auto texture = [](std::string path, int64_t length, bool found = true) {
    TextureRow row;
    row.path = std::move(path);
    row.length = length;
    row.found = found;
    return row;
  };
  const std::vector<TextureRow> textures = {
      texture("objects\\vehicles\\land\\tank\\tank_c.dds", 100),
      texture("terrain.dds", 7),
      texture("objects\\vehicles\\air\\jet_c.dds", 300),
      texture("textures\\sky.dds", 50),
      texture("objects\\vehicles\\land\\gone.dds", 0, false),
      texture("textures.zip\\objects\\vehicles\\tank_n.dds", 60),  // in an archive
      texture("objects/weapons/rifle.dds", 40),
      // Found where a file system that ignores case keeps the mesh's spelling.
      texture("Objects\\Vehicles\\Air\\Heli_c.dds", 1000),
  };
  // The three vehicle textures found give 100 + 300 + 1000 = 1400, since folders that differ only
  // in case or in the kind of slash are one. An archive's name counts as the first level, a path
  // with one folder keeps that one, and a file with no folder goes under "(mod root)".
  const std::vector<ChartBar> expected = {{"objects/vehicles", 1400},
                                          {"textures.zip/objects", 60},
                                          {"textures", 50},
                                          {"objects/weapons", 40},
                                          {"(mod root)", 7}};
  EXPECT_EQ(TextureMemoryByFolder(textures), expected);
}

TEST(HtmlCharts, LargestBarsKeepsTheCountLargestAndDropsEmptyOnes) {
  const std::vector<ChartBar> bars = {{"a", 5}, {"b", 0}, {"c", 9}, {"d", 5}, {"e", -1}, {"f", 7}};
  struct Case {
    size_t count;
    std::vector<ChartBar> expected;
  };
  // With a count of 3 the cut falls between "a" and "d", both 5, and the earlier one stays. With
  // 10 only four bars come back, because zero and negative values are dropped and not used to fill
  // up.
  const Case cases[] = {
      {0, {}},
      {1, {{"c", 9}}},
      {3, {{"c", 9}, {"f", 7}, {"a", 5}}},
      {10, {{"c", 9}, {"f", 7}, {"a", 5}, {"d", 5}}},
  };
  for (const Case& c : cases) EXPECT_EQ(LargestBars(bars, c.count), c.expected) << c.count;
}

TEST(HtmlReport, Sha256MatchesTheStandardsVectors) {
  EXPECT_EQ(Sha256Base64(""), "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=");
  EXPECT_EQ(Sha256Base64("abc"), "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=");
  // 56 bytes: the padding takes a block of its own.
  EXPECT_EQ(Sha256Base64("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "JI1qYdIGOLjlwCaTDD5gOaM85Flk/yFn9uzt1BnbBsE=");
  // 1000 bytes are 15 full blocks of 64 and 40 bytes more, so the hash state has to carry over
  // from block to block.
  EXPECT_EQ(Sha256Base64(std::string(1000, 'a')), "Qe3s5C1j6Nm/UVqbppMuHCDLyfWl0TRkWttdsblzfqM=");
}

TEST(HtmlReport, ThePolicyAllowsExactlyThePagesOwnScriptAndStyle) {
  const std::string page = Report(DemoRows());
  // The policy's own sources are in single quotes, so the next double quote is the end of the
  // attribute.
  const std::string policy = Between(page, "http-equiv=\"Content-Security-Policy\" content=\"", "\"");
  ASSERT_FALSE(policy.empty());
  EXPECT_NE(policy.find("default-src 'none'"), std::string::npos) << policy;
  const std::string style = Between(page, "<style>", "</style>");
  // The search for the script starts at the data block. That block's tag has attributes and so
  // does not match "<script>"; the first match after it is the script that runs. Without a data
  // block the search finds nothing and the ASSERT below stops the test.
  const size_t data = page.find("<script type=\"application/json\"");
  const std::string script = Between(page, "<script>", "</script>", data);
  ASSERT_FALSE(script.empty());
  // A browser runs an inline script under such a policy only if the hash of the exact text between
  // its tags matches. The test therefore hashes what is in the finished page, where one changed
  // space or line break would already block it.
  EXPECT_NE(policy.find("script-src 'sha256-" + Sha256Base64(script) + "'"), std::string::npos) << policy;
  EXPECT_NE(policy.find("style-src 'sha256-" + Sha256Base64(style) + "'"), std::string::npos) << policy;
  // Nothing is fetched: no source or link to anywhere.
  for (const std::string_view fetch : {"src=", "href=", "@import", "url("}) {
    EXPECT_EQ(page.find(fetch), std::string::npos) << fetch;
  }
  // One script that runs, one data block, one style.
  EXPECT_EQ(CountOf(page, "<script"), 2u);
  EXPECT_EQ(CountOf(page, "<style"), 1u);
}

TEST(HtmlReport, TextFromTheModIsEscapedInThePageAndInTheScriptsData) {
  // Holds every character that matters to HTML or to a JSON string: angle brackets, both kinds of
  // quote, an ampersand and a closing script tag.
  const std::string name = "<img src=x onerror=alert(1)>\"q'&</script><b>.staticmesh";
  ResultRow broken;
  broken.id = 1;
  broken.filename = "mod\\objects\\" + name;
  // One row is unreadable and the other has a finding, so the hostile text goes through the load
  // error as well as through names, textures and findings.
  broken.readFailed = true;
  broken.loadError = "cannot read </script><script>alert(2)</script>";
  ResultRow texture;
  texture.id = 2;
  texture.filename = "mod\\objects\\" + name + "2";
  texture.texMem = 4096;
  Finding f;
  f.check = Check::TextureMissing;
  f.texture = "textures/<i>x</i>.dds";
  texture.findings.push_back(f);
  texture.error = FindingMessage(f);
  texture.textures.named = 1;
  texture.textures.missing = {f.texture};
  ReportOptions options;
  options.modRoot = "mod";
  options.settings.push_back({"Sub folder", "<u>sub</u>"});
  const RunNote note{RunNote::Level::Warning, "a note <em>with markup</em>"};
  const std::string page = Report(std::vector{broken, texture}, options, std::span(&note, 1));

  // The page's own markup must do without these tags as well, since any unescaped occurrence fails
  // the test, wherever it comes from.
  for (const std::string_view markup : {"<img", "<b>", "<i>", "<u>", "<em>", "alert(1)>"}) {
    EXPECT_EQ(page.find(markup), std::string::npos) << markup;
  }
  // One closes the data block and one the script. An HTML parser ends a script element at the
  // first closing tag, even inside a JSON string, so a raw one from the mod would cut the data
  // short and turn the rest into markup.
  EXPECT_EQ(CountOf(page, "</script>"), 2u);
  // The name reads as it is in the page's own tables and in the data.
  EXPECT_NE(page.find("&lt;img src=x onerror=alert(1)&gt;&quot;q&#39;&amp;&lt;/script&gt;&lt;b&gt;.staticmesh"),
            std::string::npos);
  EXPECT_NE(page.find("\\u003cimg src=x onerror=alert(1)\\u003e\\\"q'\\u0026\\u003c/script\\u003e"), std::string::npos);
  EXPECT_NE(page.find("&lt;u&gt;sub&lt;/u&gt;"), std::string::npos);
  // The texture's row, in the textures table's data.
  EXPECT_NE(page.find("[1,\"textures/\\u003ci\\u003ex\\u003c/i\\u003e.dds\",0,0,"), std::string::npos);
  EXPECT_NE(page.find("a note &lt;em&gt;with markup&lt;/em&gt;"), std::string::npos);
}

TEST(HtmlReport, ControlsAndBytesThatAreNotUtf8ShowInTheirVisibleForm) {
  // Escape and newline are written out as visible sequences, and so is the byte 0xff, which never
  // occurs in UTF-8. The "<" after it must still become an entity, so a bad byte does not swallow
  // what follows.
  EXPECT_EQ(HtmlText("a\x1b[31m\nb\xff<"), "a\\x1b[31m\\nb\\xff&lt;");
}

TEST(HtmlReport, EachFindingKeepsItsSentenceAndEachCheckWhatToChange) {
  const std::string page = Report(DemoRows());
  for (const ResultRow& row : DemoRows()) {
    for (const Finding& f : row.findings) {
      std::string sentence;
      // The sentence is looked up in its JSON form because that is how the page's data holds it; a
      // quote or a backslash would make the raw text differ.
      AppendJsonString(sentence, FindingSentence(f));
      EXPECT_NE(page.find(sentence), std::string::npos) << sentence;
    }
  }
  EXPECT_NE(page.find("What to change: "), std::string::npos);
  EXPECT_NE(page.find("string length 38 does not fit"), std::string::npos);  // the unreadable file's reason
}

TEST(HtmlReport, FiftyThousandRowsStayWellUnderThirtyMegabytes) {
  std::vector<ResultRow> rows;
  rows.reserve(50000);
  for (int32_t i = 1; i <= 50000; ++i) {
    ResultRow row;
    row.id = i;
    row.filename = "C:\\mods\\big\\objects\\vehicles\\land\\tank_" + std::to_string(i % 977) + "\\meshes\\tank_" +
                   std::to_string(i) + ".staticmesh";
    row.size = 100000 + i;
    row.texMem = 4096L * (i % 300);
    row.ver = 11;
    row.u2 = "[0,1][0,1][0,1]";
    for (const Check check : {Check::DrawCalls, Check::Polycount}) {
      Finding f = {};
      f.check = check;
      f.geom = 0;
      f.lod = 2;
      f.polycount = 5400;
      f.materials = 9;
      f.materialsAllowed = 6;
      f.firstPolycount = 12000;
      f.lodCount = 3;
      // Every third row gets both findings, 16666 rows in all, so the size includes a good share
      // of rows with details.
      if (i % 3 == 0) row.findings.push_back(f);
    }
    for (const Finding& f : row.findings) row.error += (row.error.empty() ? "" : "/") + FindingMessage(f);
    rows.push_back(std::move(row));
  }
  ReportOptions options;
  options.modRoot = "C:\\mods\\big";
  const std::string page = Report(rows, options);
  // The limit is 31457280 bytes, which leaves about 629 bytes a row, the page's fixed part
  // included.
  EXPECT_LT(page.size(), size_t{30} << 20);
  // Finding the last row shows that the page is small without leaving rows out. Its folder number
  // is 50000 % 977 = 173, and the path appears relative to the mod root with forward slashes.
  EXPECT_NE(page.find("objects/vehicles/land/tank_173/meshes/tank_50000.staticmesh"), std::string::npos);
}

// The command line has each row's entry made on the workers: its page holds
// what the rows give written one by one.
TEST(HtmlReport, TheCommandLinesPageIsThatOfItsRowsWrittenInTurn) {
  // One worker and four must give the same page, so the order in which workers finish must not
  // show.
  for (const std::string_view jobs : {"1", "4"}) {
    std::ostringstream out, err;
    RunScanCli({"--format", "html", "--type", "all", "--jobs", std::string(jobs), kDemo}, {out, err, false});
    ReportOptions options;
    options.modRoot = kDemo;
    const std::string rows = Report(DemoRowsWithTextures(), options);
    const std::string page = out.str();
    // Compared only from this heading on, because the command line writes its settings above it
    // and the options given to Report here hold just the mod root. The ASSERT comes before substr,
    // which throws when given npos.
    const std::string_view from = "<h2>Findings by check</h2>";
    ASSERT_NE(page.find(from), std::string::npos);
    EXPECT_EQ(page.substr(page.find(from)), rows.substr(rows.find(from))) << jobs;
  }
}

TEST(HtmlReport, TheCommandLineWritesTheSettingsAndTheSummaryAtTheTop) {
  std::ostringstream out, err;
  const int status =
      RunScanCli({"--format", "html", "--type", "all", "--fast", "--ignore", "nan", kDemo}, {out, err, false});
  EXPECT_EQ(status, 1);
  const std::string page = out.str();
  // The doctype has to be the very first thing in the output, or browsers fall back to quirks
  // mode. Only the first 80 characters are printed on failure, not the whole page.
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>")) << page.substr(0, 80);
  for (const std::string_view part :
       {"<th>Fast Mode</th><td>on</td>", "<th>Checks left out</th><td>nan</td>",
        "<th>Mesh kinds</th><td>.staticmesh, .bundledmesh or .skinnedmesh</td>", "<th>Files</th><td>9</td>",
        "<th>Unreadable files</th><td>1</td>", "<th>Vellmark version</th><td>1.0.0</td>"}) {
    EXPECT_NE(page.find(part), std::string::npos) << part;
  }
  // The distinct textures are counted as the summary counts them.
  EXPECT_NE(page.find("<th>Distinct textures</th><td>3 files, 14.0 KiB (14336 bytes)"), std::string::npos);
}

}  // namespace
}  // namespace vellmark
