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
  bool errIsTerminal = false;  // progress shows only on a terminal
};

// Runs vellmark-scan with the given arguments (without the program name).
// Returns the exit status: 0 clean, 1 issues or unreadable files (or a
// failed trace), 2 bad usage or a mod root that is not a folder.
int RunScanCli(const std::vector<std::string>& args, CliStreams streams,
               const FileSystem& fs = NativeFileSystem());

}  // namespace vellmark
