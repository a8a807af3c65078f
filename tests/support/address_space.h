#pragma once
// Runs a piece of a test in a child process whose address space is
// limited, to show that what it does stays within a bound of memory.

#if defined(__unix__)
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <functional>

namespace vellmark::testing {

// The address space this process maps already, in bytes.
inline int64_t MappedBytes() {
  std::ifstream statm("/proc/self/statm");
  int64_t pages = 0;
  statm >> pages;
  return pages * sysconf(_SC_PAGESIZE);
}

// Runs body in a child process whose address space is limited to limit
// bytes; its exit status, 101 when it threw (std::bad_alloc, say), or -1
// when it did not exit. The child's threads share one malloc arena, so
// that the limit counts what they allocate, not the address space an arena
// reserves for each.
inline int InLimitedAddressSpace(int64_t limit, const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    mallopt(M_ARENA_MAX, 1);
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

}  // namespace vellmark::testing
#endif
