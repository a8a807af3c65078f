/*
 * These tests run OpenerProcesses against a throwaway shell script named xdg-open and check what
 * it reports about each opened path. Open starts the script and gives back a number; the outcome
 * comes later through TakeAnswers, which the tests poll as a window's loop would. The number in an
 * answer is what ties it to its Open, since several can be waiting and finish in another order.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/opener_processes.h"
#include "support/temp_tree.h"

namespace vellmark {
namespace {

using testing::TempTree;

// An opener named xdg-open in the tree's bin folder: a shell script.
void WriteOpener(const TempTree& tree, const std::string& body, bool runnable = true) {
  std::filesystem::create_directories(tree.Path("bin"));
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before it is made runnable and started.
  std::ofstream(tree.Path("bin/xdg-open")) << "#!/bin/sh\n" << body << "\n";
  ASSERT_EQ(chmod(tree.Path("bin/xdg-open").c_str(), runnable ? 0755 : 0644), 0);
}

// Asks as a window's loop does until an answer has come (at most 5 s).
std::vector<OpenerProcesses::Answer> AnswersOf(OpenerProcesses& opener) {
  std::vector<OpenerProcesses::Answer> answers;
  // Returns with the first batch that is not empty. If none comes in 1000 rounds of 5 ms, the
  // empty list fails the caller's size check instead of hanging the test.
  for (int i = 0; i < 1000 && answers.empty(); ++i) {
    answers = opener.TakeAnswers();
    if (answers.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return answers;
}

TEST(OpenerProcesses, AnswersHowTheOpenerEndedAndNeverAtOnce) {
  struct Case {
    const char* what;
    const char* script;  // nullptr: no opener in the search path
    bool runnable;
    bool opened;
    std::string reason;
  };
  const std::string notFound = "The desktop's opener \"xdg-open\" is not installed (not found on the PATH).";
  // A file without the execute bit gives the same reason as no file at all. The script that sleeps
  // 2 s outlasts the 300 ms given to the opener below, so it counts as opened.
  const Case cases[] = {
      {"no opener", nullptr, false, false, notFound},
      {"not runnable", "exit 0", false, false, notFound},
      {"no program for the path", "exit 3", true, false, "The desktop's opener \"xdg-open\" ended with exit status 3."},
      {"opened", "exit 0", true, true, ""},
      {"killed", "kill -9 $$", true, false, "The desktop's opener \"xdg-open\" was ended by signal 9."},
      // Still running: it has taken the path (an editor in the foreground).
      {"runs on", "exec sleep 2 >/dev/null 2>&1", true, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree tree;
    tree.Folder("bin");
    if (c.script != nullptr) WriteOpener(tree, c.script, c.runnable);
    // An empty folder in the search path is not the current one.
    OpenerProcesses opener("xdg-open", ":" + tree.Path("bin") + "::", std::chrono::milliseconds(300));
    const uint64_t open = opener.Open("/m/props/");
    // True in the cases without a usable opener too: Open does not report that failure itself, it
    // comes as an answer like the others.
    EXPECT_TRUE(opener.Waiting());
    const std::vector<OpenerProcesses::Answer> answers = AnswersOf(opener);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].open, open);
    EXPECT_EQ(answers[0].opened, c.opened);
    EXPECT_EQ(answers[0].reason, c.reason);
    EXPECT_FALSE(opener.Waiting());
    EXPECT_TRUE(opener.TakeAnswers().empty()) << "each answer once";
  }
}

TEST(OpenerProcesses, ThePathIsTheOpenersOneArgumentNeverACommand) {
  TempTree tree;
  // The script writes its argument count and its first argument to a file beside itself, so a path
  // split into words would show as a count above 1.
  WriteOpener(tree, "printf '%s\\n' \"$#\" \"$1\" > \"$(dirname \"$0\")/args\"; exit 0");
  OpenerProcesses opener("xdg-open", tree.Path("bin"));
  // Passed through a shell, this path would split at the blank, run touch and create x; the
  // newline and quotes must also arrive unchanged.
  const std::string path = tree.Root() + "/a b;$(touch x)'\"*\n.staticmesh";
  opener.Open(path);
  const std::vector<OpenerProcesses::Answer> answers = AnswersOf(opener);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_TRUE(answers[0].opened) << answers[0].reason;
  std::ifstream in(tree.Path("bin/args"));
  const std::string args{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(args, "1\n" + path + "\n");
  EXPECT_FALSE(std::filesystem::exists(tree.Path("x")));
  EXPECT_FALSE(std::filesystem::exists("x"));
}

TEST(OpenerProcesses, OpensWaitingTogetherAnswerEachAsItEnds) {
  TempTree tree;
  WriteOpener(tree, "case \"$1\" in *slow*) sleep 0.3; exit 0;; *) exit 4;; esac");
  OpenerProcesses opener("xdg-open", tree.Path("bin"));
  const uint64_t slow = opener.Open("/m/slow/");
  const uint64_t fast = opener.Open("/m/fast/");
  EXPECT_NE(slow, fast);
  std::vector<OpenerProcesses::Answer> answers = AnswersOf(opener);
  ASSERT_EQ(answers.size(), 1u);
  // The second Open is answered first: it exits with 4 at once while the first still sleeps 0.3 s.
  EXPECT_EQ(answers[0].open, fast);
  EXPECT_FALSE(answers[0].opened);
  EXPECT_TRUE(opener.Waiting());
  answers = AnswersOf(opener);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].open, slow);
  EXPECT_TRUE(answers[0].opened);
}

}  // namespace
}  // namespace vellmark
