// The baseline target: the input read as an earlier run's output, then a
// run's rows matched against it.

#include <algorithm>
#include <string_view>

#include "fuzz_check.h"
#include "fuzz_targets.h"
#include "report/baseline.h"

namespace vellmark::fuzz {
namespace {

// Feeds arbitrary bytes to the baseline reader and checks rules that must hold for whatever comes
// in. The first byte picks a memory budget and the case handling, and the rest is parsed as a
// baseline. A refused text must come with a printable reason, while an accepted one goes on to
// matching. There the scope is set first, then one made-up row is matched for each unreadable file
// named, and last Finish gives the entries left over, which are compared with the tally.
// BaselineSeeds builds inputs in the same layout.
constexpr int64_t kBudgets[] = {int64_t{4} << 10, int64_t{64} << 10, int64_t{1} << 20, Baseline::kMaxMemory};
constexpr std::string_view kRoot = "\\mods\\demo";

// Whether a text holds a byte a terminal would take as a command.
bool HoldsControl(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the test for below
    // 0x20, so UTF-8 text would count as control bytes without this cast.
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7f;
  });
}

// The row whose unreadable file an entry names, as a scan would list it.
ResultRow RowOf(const ProblemKey& key) {
  ResultRow row;
  row.filename = std::string(kRoot) + "\\";
  for (const char c : key.path) row.filename += c == '/' ? '\\' : c;
  // A name holding "\\" is carried whole beside the path.
  const size_t slash = key.path.rfind('/');
  const std::string_view own = std::string_view(key.path).substr(slash == std::string::npos ? 0 : slash + 1);
  // Once the slashes are turned, a backslash inside the name looks like a separator. For the key
  // "dir/a\b.staticmesh" the name is "a\b.staticmesh", so the length kept is 14, counted from the
  // end of filename.
  if (own.find('\\') != std::string_view::npos) row.literalNameLength = static_cast<uint32_t>(own.size());
  row.readFailed = true;
  row.loadError = "cannot open";
  return row;
}

}  // namespace

void FuzzBaseline(std::span<const uint8_t> data) {
  if (data.empty()) return;
  const int64_t budget = kBudgets[data[0] & 3];
  const bool ignoreCase = (data[0] & 4) != 0;
  // The empty check above keeps size() - 1 from wrapping around; a lone flag byte gives an empty
  // text.
  const std::string_view text(reinterpret_cast<const char*>(data.data()) + 1, data.size() - 1);

  std::string error;
  std::optional<Baseline> baseline = Baseline::Parse(text, kRoot, error, budget);
  if (!baseline) {
    FUZZ_CHECK(!error.empty() && !HoldsControl(error));
    return;
  }
  FUZZ_CHECK(baseline->Format() == "SARIF" || baseline->Format() == "JSON");
  // The same text reads the same again.
  std::string again;
  const std::optional<Baseline> twice = Baseline::Parse(text, kRoot, again, budget);
  FUZZ_CHECK(twice && twice->Entries().size() == baseline->Entries().size());

  // Copied before any matching, so the loop below walks a list that Match cannot change under it.
  const std::vector<BaselineEntry> entries = baseline->Entries();
  BaselineScope scope;
  scope.kinds = MeshKindSet::All();
  scope.ignoreCase = ignoreCase;
  baseline->SetScope(scope);
  // Each unreadable file the baseline names, listed again, is matched
  // (unless an earlier row of the same key took it).
  int64_t unchanged = 0;
  for (const BaselineEntry& entry : entries) {
    if (entry.key.check != kUnreadableCheck || entry.key.path.empty()) continue;
    const ResultRow row = RowOf(entry.key);
    const RowBaseline states = baseline->Match(row, kRoot);
    if (states.unreadable == BaselineState::Unchanged) ++unchanged;
    FUZZ_CHECK(states.unreadable != BaselineState::Absent);
  }
  const std::vector<const BaselineEntry*> gone = baseline->Finish();
  const BaselineTally& tally = baseline->Tally();
  FUZZ_CHECK(tally.unchanged == unchanged);
  FUZZ_CHECK(tally.gone == static_cast<int64_t>(gone.size()));
  // An upper bound rather than an equality: an entry may be counted once at most, as unchanged or
  // as gone, but need not be counted at all.
  FUZZ_CHECK(tally.unchanged + tally.gone <= static_cast<int64_t>(entries.size()));
  for (const BaselineEntry* e : gone) FUZZ_CHECK(!e->matched);
  FUZZ_CHECK(!HoldsControl(tally.Text()));
}

std::vector<Seed> BaselineSeeds() {
  const std::pair<const char*, std::string> texts[] = {
      {"json",
       "{\"filename\":\"/mods/demo/objects/a.staticmesh\",\"path\":\"objects/a.staticmesh\","
       "\"findings\":[{\"check\":\"nan\"},{\"check\":\"texture-missing\",\"geom\":0,\"lod\":0,"
       "\"material\":1,\"texture\":\"Tex\\\\A.dds\"}]}\n"
       "{\"filename\":\"/mods/demo/b.staticmesh\",\"read_failed\":true,\"error\":\"x\"}\n"},
      {"json-bytes",
       "{\"filename\":\"/mods/demo/\\ufffd.staticmesh\",\"filename_bytes\":\"2f6d6f64732f64656d6f2fff2e"
       "7374617469636d657368\",\"read_failed\":true}\n"},
      {"sarif",
       "{\"version\":\"2.1.0\",\"runs\":[{\"tool\":{\"driver\":{\"name\":\"Vellmark\"}},\"results\":["
       "{\"ruleId\":\"unreadable\",\"message\":{\"text\":\"cannot\"},\"locations\":[{\"physicalLocation\":"
       "{\"artifactLocation\":{\"uri\":\"objects/a%20b.staticmesh\",\"uriBaseId\":\"MODROOT\"}}}]},"
       "{\"ruleId\":\"nan\",\"locations\":[{\"physicalLocation\":{\"artifactLocation\":{\"uri\":"
       "\"x.bundledmesh\"}}}]}]}]}"},
      {"sarif-other-tool", "{\"runs\":[{\"tool\":{\"driver\":{\"name\":\"\x1b[31mother\"}},\"results\":[]}]}"},
      {"deep", std::string(3000, '[') + std::string(3000, ']')},
      {"numbers", "{\"filename\":\"/mods/demo/a.staticmesh\",\"x\":[1e999,-0,0.5e-400,123456789012345678901234]}\n"},
      {"broken", "{\"filename\":\"/mods/demo/a.staticmesh\",\"findings\":[{\"check\":\"nan\"\n{\"a\":\"\\ud800\"}"},
  };
  std::vector<Seed> seeds;
  // Flags 0 to 7 pair each of the four budgets with both case settings, so the 7 texts give 56
  // seeds. "json-5", for example, has bits 101: budget index 1 (64 KiB) with case ignored.
  for (uint8_t flags = 0; flags < 8; ++flags) {
    for (const auto& [name, text] : texts) {
      std::vector<uint8_t> bytes(text.size() + 1);
      bytes[0] = flags;
      std::copy(text.begin(), text.end(), bytes.begin() + 1);
      seeds.push_back({std::string(name) + "-" + std::to_string(flags), std::move(bytes)});
    }
  }
  return seeds;
}

}  // namespace vellmark::fuzz
