#ifndef _WIN32

#include "platform/opener_processes.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

extern char** environ;

namespace vellmark {
namespace {

bool Runnable(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The program's file: program itself when it names a path, else the first
// runnable one in the search path's folders. An empty folder in the search
// path is skipped, not taken as the current one. Empty when none is.
std::string FindProgram(const std::string& program, std::string_view searchPath) {
  if (program.find('/') != std::string::npos) return Runnable(program) ? program : std::string();
  while (!searchPath.empty()) {
    const size_t colon = searchPath.find(':');
    const std::string_view folder = searchPath.substr(0, colon);
    searchPath = colon == std::string_view::npos ? std::string_view() : searchPath.substr(colon + 1);
    if (folder.empty()) continue;
    std::string candidate = std::string(folder) + "/" + program;
    if (Runnable(candidate)) return candidate;
  }
  return {};
}

// Starts file with the one argument, its input from /dev/null, in a process
// group of its own (a Ctrl+C in the window's terminal leaves what it opened
// alone), with the signals as a new program expects them. 0 or the errno.
int Spawn(const std::string& file, const std::string& name, const std::string& argument, pid_t& pid) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (const int error = posix_spawn_file_actions_init(&actions); error != 0) return error;
  if (const int error = posix_spawnattr_init(&attributes); error != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return error;
  }
  int error = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  sigset_t none;
  sigset_t defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGCHLD);
  if (error == 0) error = posix_spawnattr_setsigmask(&attributes, &none);
  if (error == 0) error = posix_spawnattr_setsigdefault(&attributes, &defaults);
  if (error == 0) error = posix_spawnattr_setpgroup(&attributes, 0);
  if (error == 0) {
    error =
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  }
  if (error == 0) {
    std::string arg0 = name;
    std::string arg1 = argument;
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    error = posix_spawn(&pid, file.c_str(), &actions, &attributes, argv, environ);
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return error;
}

std::string Quoted(const std::string& program) { return "The desktop's opener \"" + program + "\""; }

}  // namespace

OpenerProcesses::OpenerProcesses(std::string program, std::optional<std::string> searchPath,
                                 std::chrono::milliseconds answerWithin)
    : program_(std::move(program)), searchPath_(std::move(searchPath)), answerWithin_(answerWithin) {}

uint64_t OpenerProcesses::Open(const std::string& path) {
  const uint64_t open = ++opens_;
  std::string search;
  if (searchPath_) search = *searchPath_;
  else if (const char* variable = std::getenv("PATH")) search = variable;
  const std::string file = FindProgram(program_, search);
  if (file.empty()) {
    answers_.push_back({open, false, Quoted(program_) + " is not installed (not found on the PATH)."});
    return open;
  }
  const size_t slash = program_.find_last_of('/');
  pid_t pid = 0;
  if (const int error = Spawn(file, slash == std::string::npos ? program_ : program_.substr(slash + 1), path, pid);
      error != 0) {
    answers_.push_back({open, false, Quoted(program_) + " could not be started: " + std::strerror(error) + "."});
    return open;
  }
  running_.push_back({open, pid, std::chrono::steady_clock::now()});
  return open;
}

std::vector<OpenerProcesses::Answer> OpenerProcesses::TakeAnswers() {
  const auto now = std::chrono::steady_clock::now();
  for (size_t i = 0; i < running_.size();) {
    const Running& r = running_[i];
    int status = 0;
    const pid_t ended = waitpid(r.pid, &status, WNOHANG);
    if (ended == 0) {
      if (now - r.started < answerWithin_) {
        ++i;
        continue;
      }
      answers_.push_back({r.open, true, {}});
      leftRunning_.push_back(r.pid);
    } else if (ended < 0) {
      // Reaped elsewhere (SIGCHLD ignored): nothing says it failed.
      answers_.push_back({r.open, true, {}});
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
      answers_.push_back({r.open, true, {}});
    } else if (WIFEXITED(status)) {
      answers_.push_back(
          {r.open, false, Quoted(program_) + " ended with exit status " + std::to_string(WEXITSTATUS(status)) + "."});
    } else {
      answers_.push_back(
          {r.open, false, Quoted(program_) + " was ended by signal " + std::to_string(WTERMSIG(status)) + "."});
    }
    running_.erase(running_.begin() + static_cast<std::ptrdiff_t>(i));
  }
  // Those that ran past their answer leave no zombie once they end.
  std::erase_if(leftRunning_, [](pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, WNOHANG) != 0;
  });
  std::vector<Answer> answers;
  answers.swap(answers_);
  return answers;
}

}  // namespace vellmark

#endif  // _WIN32
