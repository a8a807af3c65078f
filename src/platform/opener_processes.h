#pragma once
// The desktop's opener on POSIX systems (xdg-open): a program run for each
// path to open, without a shell and with the path as its one argument, and
// watched without waiting for it. Whoever opens asks for the answers from
// its own loop. (Windows opens through the shell, which answers at once.)

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vellmark {

class OpenerProcesses {
 public:
  // An opener still running this long after its start has taken the path:
  // it may run the program it chose in the foreground (an editor, for
  // hours), and that program's exit status says nothing about the open.
  static constexpr std::chrono::milliseconds kAnswerWithin{10000};

  // program: a name looked for in the folders of searchPath (PATH's form,
  // ":" between them; the process's PATH when nullopt), or a path with a "/".
  explicit OpenerProcesses(std::string program = "xdg-open", std::optional<std::string> searchPath = std::nullopt,
                           std::chrono::milliseconds answerWithin = kAnswerWithin);
  OpenerProcesses(const OpenerProcesses&) = delete;
  OpenerProcesses& operator=(const OpenerProcesses&) = delete;
  // Openers still running are left to run.
  ~OpenerProcesses() = default;

  // Starts the opener for path and returns the open's number. Its answer
  // comes from TakeAnswers, never at once: an opener that cannot be started
  // answers at the next call.
  uint64_t Open(const std::string& path);

  struct Answer {
    uint64_t open = 0;
    bool opened = false;
    std::string reason;  // not opened: why, in a sentence
  };
  // The answers known since the last call, each once: the opener ended with
  // exit status 0 (opened) or another, or could not be started; or it has
  // run for answerWithin (opened).
  std::vector<Answer> TakeAnswers();
  // Whether an open waits for its answer.
  bool Waiting() const { return !running_.empty() || !answers_.empty(); }

 private:
  struct Running {
    uint64_t open;
    pid_t pid;
    std::chrono::steady_clock::time_point started;
  };
  std::string program_;
  std::optional<std::string> searchPath_;
  std::chrono::milliseconds answerWithin_;
  uint64_t opens_ = 0;
  std::vector<Running> running_;
  std::vector<pid_t> leftRunning_;  // answered, still to be reaped
  std::vector<Answer> answers_;
};

}  // namespace vellmark
