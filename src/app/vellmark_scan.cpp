#ifdef _WIN32
#include <io.h>
#define VELLMARK_ISATTY _isatty
#else
#include <unistd.h>
#define VELLMARK_ISATTY ::isatty
#endif

#include <iostream>
#include <string>
#include <vector>

#include "app/scan_cli.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  std::vector<std::string> args(argv + 1, argv + argc);
  return vellmark::RunScanCli(args, {std::cout, std::cerr, VELLMARK_ISATTY(2) != 0});
}
