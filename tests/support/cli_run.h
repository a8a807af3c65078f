#pragma once
// vellmark-scan run in the test's own process: its exit status and what it
// wrote to each stream.

#include <sstream>
#include <string>
#include <vector>

#include "cli/scan_cli.h"

namespace vellmark::testing {

struct CliResult {
  int status;
  std::string out;
  std::string err;
};

inline CliResult Cli(const std::vector<std::string>& args, bool errIsTerminal = false) {
  std::ostringstream out, err;
  const int status = RunScanCli(args, {out, err, errIsTerminal});
  return {status, out.str(), err.str()};
}

}  // namespace vellmark::testing
