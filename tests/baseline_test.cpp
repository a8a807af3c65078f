// Baselines read from hostile files: the memory they may take, the names
// they must tell apart, and the texts they hand on.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "analysis/check_table.h"
#include "platform/file_system.h"
#include "report/baseline.h"
#include "report/row_writers.h"
#include "scan/row_columns.h"
#include "support/address_space.h"
#include "support/temp_tree.h"
#include "util/text.h"

namespace vellmark {
namespace {

const std::string kRoot = "/mods/demo";

// About size bytes of JSON Lines: one row whose findings name their check
// alone, the least a finding of a baseline can be.
std::string BareFindings(size_t size) {
  std::string text = "{\"filename\":\"/mods/demo/a.staticmesh\",\"findings\":[{\"check\":\"nan\"}";
  while (text.size() < size) text += ",{\"check\":\"nan\"}";
  return text + "]}\n";
}

// About size bytes of SARIF: results of nothing but a rule and a file.
std::string BareResults(size_t size) {
  std::string text = "{\"runs\":[{\"tool\":{\"driver\":{\"name\":\"Vellmark\"}},\"results\":[";
  const std::string result = "{\"ruleId\":\"nan\",\"locations\":[{\"physicalLocation\":{\"artifactLocation\":"
                             "{\"uri\":\"a.staticmesh\"}}}]}";
  text += result;
  while (text.size() < size) text += "," + result;
  return text + "]}]}";
}

// About size bytes of small numbers in a member no baseline uses, after a
// row (JSON Lines) or a log with no results (SARIF).
std::string Numbers(size_t size, bool sarif) {
  std::string text = sarif ? "{\"runs\":[{\"tool\":{\"driver\":{\"name\":\"Vellmark\"}},\"results\":[]}],\"x\":[0"
                           : "{\"filename\":\"/mods/demo/a.staticmesh\",\"x\":[0";
  text.reserve(size + 8);
  while (text.size() < size) text += ",1";
  return text + "]}\n";
}

size_t Count(std::string_view text, std::string_view needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

std::string BudgetError(int64_t budget) {
  return "its problems take more than the " + Decimal(budget >> 20) + " MiB a baseline may hold in memory";
}

TEST(BaselineMemory, ProblemsPastTheBudgetAreRefusedWithTheReason) {
  constexpr int64_t kBudget = int64_t{1} << 20;
  // One row naming a long path, which each of its findings keeps.
  std::string longPath = "{\"filename\":\"x\",\"path\":\"" + std::string(100000, 'p') + ".staticmesh\",\"findings\":[";
  for (int i = 0; i < 20; ++i) longPath += std::string(i > 0 ? "," : "") + "{\"check\":\"nan\"}";
  longPath += "]}";
  const struct {
    const char* name;
    std::string text;
    size_t entries;  // read within the program's own budget
  } cases[] = {
      {"bare findings", BareFindings(200000), Count(BareFindings(200000), "{\"check\"")},
      {"bare SARIF results", BareResults(200000), Count(BareResults(200000), "{\"ruleId\"")},
      {"a long path kept by each finding", longPath, 20},
      {"numbers in JSON Lines", Numbers(2000000, false), 0},
      {"numbers in SARIF", Numbers(2000000, true), 0},
  };
  for (const auto& c : cases) {
    std::string error;
    const std::optional<Baseline> whole = Baseline::Parse(c.text, kRoot, error);
    ASSERT_TRUE(whole) << c.name << ": " << error;
    EXPECT_EQ(whole->Entries().size(), c.entries) << c.name;
    // Only the problems count: members a baseline does not use are not kept.
    const std::optional<Baseline> small = Baseline::Parse(c.text, kRoot, error, kBudget);
    EXPECT_EQ(small.has_value(), c.entries == 0) << c.name;
    if (!small) {
      EXPECT_EQ(error, BudgetError(kBudget)) << c.name;
    }
  }
}

std::string Write(ReportFormat format, const std::vector<ResultRow>& rows) {
  ReportOptions options;
  options.modRoot = kRoot;
  const std::unique_ptr<RowWriter> writer = MakeRowWriter(format, options);
  std::string out;
  writer->Begin(out);
  for (const ResultRow& row : rows) writer->Row(row, out);
  writer->End({}, out);
  return out;
}

TEST(BaselineNames, ARunMatchesItsOwnOutputWhateverTheNames) {
  const struct {
    const char* what;
    std::string below;  // the path below kRoot, "\\" between folders
    bool literal;       // the file's own name holds "\\" (POSIX)
  } names[] = {
      {"plain", "objects\\a.staticmesh", false},
      {"a name holding a backslash", "objects\\a\\b.staticmesh", true},
      {"the path that name spells with a folder", "objects\\a\\b.staticmesh", false},
      {"a byte that is not UTF-8", "objects\\\xFF.staticmesh", false},
      {"another one", "objects\\\xFE.staticmesh", false},
      {"U+FFFD itself", "objects\\\xEF\xBF\xBD.staticmesh", false},
      {"a folder that is not UTF-8", "\xC0\xAF\\x.staticmesh", false},
      {"not UTF-8, with a backslash", "objects\\\xFF\\x.staticmesh", true},
      {"mixed case", "Objects\\A.staticmesh", false},
      {"spaces and quotes", "my objects\\a \"b\" 'c'.staticmesh", false},
      {"URI characters", "objects\\%41#?&=+.staticmesh", false},
      {"control characters", "objects\\a\tb\x1b[1m\xC2\x85.staticmesh", false},
  };
  std::vector<ResultRow> rows;
  for (const auto& n : names) {
    ResultRow row;
    row.id = static_cast<int32_t>(rows.size()) + 1;
    row.filename = "\\mods\\demo\\" + n.below;
    if (n.literal) row.literalNameLength = static_cast<uint32_t>(n.below.size() - n.below.find('\\') - 1);
    // Unreadable files and findings in turn.
    if (rows.size() % 2 == 0) {
      row.readFailed = true;
      row.loadError = "cannot open: " + NativeFilename(row);
    } else {
      Finding texture;
      texture.check = Check::TextureMissing;
      texture.geom = texture.lod = texture.mat = 0;
      // Texture names come from the mesh's code page: always UTF-8.
      texture.texture = "Textures\\Caf\xC3\xA9\t\x1b" + std::to_string(rows.size()) + ".dds";
      row.findings = {texture};
    }
    rows.push_back(std::move(row));
  }
  // Each problem has a key and a fingerprint of its own.
  std::set<std::string> prints;
  for (const ResultRow& row : rows) {
    prints.insert(ProblemFingerprint(row.readFailed ? UnreadableKey(kRoot, row)
                                                    : FindingKey(kRoot, row, row.findings[0])));
  }
  EXPECT_EQ(prints.size(), rows.size());

  for (const ReportFormat format : {ReportFormat::Json, ReportFormat::Sarif}) {
    std::string error;
    std::optional<Baseline> baseline = Baseline::Parse(Write(format, rows), kRoot, error);
    ASSERT_TRUE(baseline) << error;
    baseline->SetScope({});
    for (size_t i = 0; i < rows.size(); ++i) {
      const RowBaseline states = baseline->Match(rows[i], kRoot);
      const BaselineState state = rows[i].readFailed ? states.unreadable : states.findings.at(0);
      EXPECT_EQ(state, BaselineState::Unchanged) << names[i].what << " in " << baseline->Format();
    }
    EXPECT_TRUE(baseline->Finish().empty());
    EXPECT_EQ(baseline->Tally().Text(), "baseline: 0 new, 12 unchanged, 0 gone");

    // A new broken file cannot hide behind a gone one whose name spells
    // the same path with a backslash.
    baseline = Baseline::Parse(Write(format, {rows[1]}), kRoot, error);
    ASSERT_TRUE(baseline) << error;
    baseline->SetScope({});
    ResultRow folder = rows[2];
    folder.findings = rows[1].findings;
    EXPECT_EQ(baseline->Match(folder, kRoot).findings, std::vector{BaselineState::New});
    EXPECT_EQ(baseline->Finish().size(), 1u);
  }
}

TEST(BaselineText, NothingFromABaselineReachesTheTerminalRaw) {
  // A title, a cleared screen and a CSI, as C0, C1 and a stray byte.
  const std::string tool = "\x1b]0;owned\x07\x1b[2J\xC2\x9B" "31m\x9B";
  const std::string shown = "\\x1b]0;owned\\x07\\x1b[2J\\u009b31m\\x9b";
  ASSERT_EQ(VisibleText(tool), shown);
  const std::string log = "{\"runs\":[{\"tool\":{\"driver\":{\"name\":\"\\u001b]0;owned\\u0007\\u001b[2J\\u009b31m\x9B\"}}}]}";
  const std::string refused = "it is a SARIF log of \"" + shown + "\", not of Vellmark";
  std::string error;
  EXPECT_FALSE(Baseline::Parse(log, kRoot, error));
  EXPECT_EQ(error, refused);

  // The file's name, as the one who typed it may not have seen it.
  testing::TempTree tree;
  const std::string name = "base" + tool + ".sarif";
  tree.File(name, std::vector<uint8_t>(log.begin(), log.end()));
  EXPECT_FALSE(Baseline::Load(NativeFileSystem(), tree.Path(name), kRoot, error));
  EXPECT_EQ(error, "cannot use the baseline " + VisibleText(tree.Path(name)) + ": " + refused);
  EXPECT_FALSE(Baseline::Load(NativeFileSystem(), tree.Path("missing" + tool), kRoot, error));
  EXPECT_TRUE(error.starts_with("cannot read the baseline " + VisibleText(tree.Path("missing" + tool)) + " (")) << error;
  EXPECT_EQ(error, VisibleText(error));
}

#if defined(__unix__)
using testing::InLimitedAddressSpace;
using testing::MappedBytes;

// Files of 10 MB, for which reading the whole tree took 1.2 GB and more,
// and one that holds more problems than a baseline may.
TEST(BaselineMemory, HostileBaselinesAreReadWithinAGigabyte) {
  constexpr int64_t kLimit = int64_t{1} << 30;
  // A sanitizer maps terabytes for its shadow memory before any test runs.
  if (MappedBytes() > kLimit / 4) GTEST_SKIP() << "this process maps too much to run under the limit";
  constexpr size_t kSize = 10 << 20;
  const struct {
    const char* name;
    std::function<std::string()> text;
    int status;  // 0: read; 1: refused as past the budget
  } cases[] = {
      {"numbers in JSON Lines", [] { return Numbers(kSize, false); }, 0},
      {"numbers in SARIF", [] { return Numbers(kSize, true); }, 0},
      {"bare findings", [] { return BareFindings(kSize * 5 / 2); }, 1},
      {"bare SARIF results", [] { return BareResults(kSize); }, 0},
  };
  for (const auto& c : cases) {
    const int status = InLimitedAddressSpace(kLimit, [&] {
      std::string error;
      if (Baseline::Parse(c.text(), kRoot, error)) return 0;
      if (error == BudgetError(Baseline::kMaxMemory)) return 1;
      fprintf(stderr, "%s: %s\n", c.name, error.c_str());
      return 2;
    });
    EXPECT_EQ(status, c.status) << c.name;
  }
}
#endif

}  // namespace
}  // namespace vellmark

namespace vellmark {
namespace {

// A baseline problem the run did not find again is gone only where the run
// looked for it; elsewhere it is not checked, for one reason.
TEST(BaselineScope, WhatTheRunDidNotLookForIsNotCheckedNotGone) {
  const auto row = [](const std::string& below, const std::string& findings) {
    return "{\"filename\":\"/mods/demo/" + below + "\",\"findings\":[" + findings + "]}\n";
  };
  const std::string nan = "{\"check\":\"nan\"}";
  const std::string mixup = "{\"check\":\"mixup\",\"geom\":0,\"lod\":1}";
  const std::string missing =
      "{\"check\":\"texture-missing\",\"geom\":0,\"lod\":0,\"material\":0,\"texture\":\"t.dds\"}";
  const std::string lodDistance = "{\"check\":\"lod-distance\",\"geom\":0,\"lod\":3,\"template\":\"a\"}";
  const std::string unused = "{\"check\":\"unused-mesh\"}";
  const std::string geometry = "{\"check\":\"template-geometry\",\"line\":4,\"template\":\"b\"}";
  // What the run saw; the baseline holds objects/a.staticmesh with each
  // problem, and one more file where a case says so.
  struct Case {
    const char* name;
    std::string baseline;
    std::function<void(BaselineScope&)> scope;
    std::function<void(Baseline&)> run;  // rows and walk failures
    std::string text;
  };
  const auto none = [](BaselineScope&) {};
  const auto nothing = [](Baseline&) {};
  const Case cases[] = {
      {"looked at and not found: gone", row("objects/a.staticmesh", nan + "," + mixup), none, nothing,
       "baseline: 0 new, 0 unchanged, 2 gone"},
      {"Fast Mode skips nan, not mixup", row("objects/a.staticmesh", nan + "," + mixup),
       [](BaselineScope& s) { s.fastMode = true; }, nothing,
       "baseline: 0 new, 0 unchanged, 1 gone, 1 not checked (Fast Mode)"},
      {"texture-missing without the whole view", row("objects/a.staticmesh", missing + "," + mixup),
       [](BaselineScope& s) { s.texturesSeenWhole = false; }, nothing,
       "baseline: 0 new, 0 unchanged, 1 gone, 1 not checked (textures not seen whole)"},
      {"a file the run could not read", row("objects/a.staticmesh", nan + "," + mixup), none,
       [](Baseline& b) {
         ResultRow failed;
         failed.filename = "/mods/demo/objects/a.staticmesh";
         failed.readFailed = true;
         b.Match(failed, kRoot);
       },
       "baseline: 1 new, 0 unchanged, 0 gone, 2 not checked (files not read)"},
      {"below a folder or archive not listed",
       row("objects/x.zip/a.staticmesh", nan) + row("objects/b.staticmesh", nan), none,
       [](Baseline& b) { b.FolderNotListed(kRoot, "\\mods\\demo\\objects\\x.zip"); },
       "baseline: 0 new, 0 unchanged, 1 gone, 1 not checked (folders not listed)"},
      {"the mod root not listed", row("objects/a.staticmesh", nan), none,
       [](Baseline& b) { b.FolderNotListed(kRoot, "/mods/demo/"); },
       "baseline: 0 new, 0 unchanged, 0 gone, 1 not checked (folders not listed)"},
      {"a kind not scanned", row("objects/a.bundledmesh", nan) + row("objects/b.staticmesh", nan), none, nothing,
       "baseline: 0 new, 0 unchanged, 1 gone, 1 not checked (kinds not scanned)"},
      {"outside the sub folder", row("objects/a.staticmesh", nan) + row("other/b.staticmesh", nan),
       [](BaselineScope& s) { s.subPath = "objects"; }, nothing,
       "baseline: 0 new, 0 unchanged, 1 gone, 1 not checked (outside the sub folder)"},
      {"a check ignored", row("objects/a.staticmesh", nan + "," + mixup),
       [](BaselineScope& s) { s.ignored.Add(Check::NaN); }, nothing,
       "baseline: 0 new, 0 unchanged, 1 gone, 1 not checked (checks ignored)"},
      {"a check this version lacks", row("objects/a.staticmesh", "{\"check\":\"future\"}," + mixup), none, nothing,
       "baseline: 0 new, 0 unchanged, 1 gone, 1 not checked (checks this version lacks)"},
      // The template checks: not read at all, and read without the whole
      // view, where only lod-distance keeps its verdicts; a template file's
      // problems are judged whatever kinds and sub folder the walk took.
      {"templates not read", row("objects/a.staticmesh", lodDistance + "," + mixup) + row("objects/a/a.con", geometry),
       none, nothing, "baseline: 0 new, 0 unchanged, 1 gone, 2 not checked (templates not read)"},
      {"templates without the whole view",
       row("objects/a.staticmesh", lodDistance + "," + unused) + row("objects/a/a.con", geometry),
       [](BaselineScope& s) {
         s.templates = true;
         s.texturesSeenWhole = false;
       },
       nothing, "baseline: 0 new, 0 unchanged, 1 gone, 2 not checked (templates not seen whole)"},
      {"a template file outside the kinds and the sub folder", row("objects/a/a.con", geometry),
       [](BaselineScope& s) {
         s.templates = true;
         s.subPath = "other";
       },
       nothing, "baseline: 0 new, 0 unchanged, 1 gone"},
      {"several reasons", row("objects/a.staticmesh", nan + "," + missing + "," + mixup),
       [](BaselineScope& s) {
         s.fastMode = true;
         s.texturesSeenWhole = false;
       },
       nothing, "baseline: 0 new, 0 unchanged, 1 gone, 2 not checked (Fast Mode 1, textures not seen whole 1)"},
  };
  for (const Case& c : cases) {
    std::string error;
    std::optional<Baseline> baseline = Baseline::Parse(c.baseline, kRoot, error);
    ASSERT_TRUE(baseline) << c.name << ": " << error;
    BaselineScope scope;
    c.scope(scope);
    baseline->SetScope(scope);
    c.run(*baseline);
    const std::vector<const BaselineEntry*> gone = baseline->Finish();
    EXPECT_EQ(baseline->Tally().Text(), c.text) << c.name;
    EXPECT_EQ(static_cast<int64_t>(gone.size()), baseline->Tally().gone) << c.name;
  }
}

}  // namespace
}  // namespace vellmark
