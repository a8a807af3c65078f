// Baselines read from hostile files: the memory they may take, the names
// they must tell apart, and the texts they hand on.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "report/baseline.h"
#include "util/text.h"

#if defined(__unix__)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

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

#if defined(__unix__)
// Runs body in a child process whose address space is limited to limit
// bytes; its exit status, 101 when it threw (std::bad_alloc, say), or -1
// when it did not exit.
int InLimitedAddressSpace(int64_t limit, const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    const rlimit rl{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
    if (setrlimit(RLIMIT_AS, &rl) != 0) _exit(100);
    try {
      _exit(body());
    } catch (...) {
      _exit(101);
    }
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -2;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The address space this process maps already, in bytes.
int64_t MappedBytes() {
  std::ifstream statm("/proc/self/statm");
  int64_t pages = 0;
  statm >> pages;
  return pages * sysconf(_SC_PAGESIZE);
}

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
