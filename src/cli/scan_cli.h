#pragma once
// The command line scanner: the scan engine with rows on stdout.

#include <ostream>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace vellmark {

struct CliStreams {
  std::ostream& out;
  std::ostream& err;
  bool errIsTerminal = false;  // progress and the summary show only on a terminal
  bool outIsTerminal = false;  // rows then go out line by line, never after a progress line
};

// Runs vellmark-scan with the given arguments (without the program name).
// Returns the exit status: 0 nothing that fails the run (--fail-on), 1
// something that does (or a failed trace), 2 bad usage, a mod root or sub
// folder that is not an existing folder, or output that could not be
// written.
int RunScanCli(const std::vector<std::string>& args, CliStreams streams,
               const FileSystem& fs = NativeFileSystem());

}  // namespace vellmark
