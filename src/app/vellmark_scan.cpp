#include <iostream>
#include <string>
#include <vector>

#include "cli/scan_cli.h"

#ifdef _WIN32

#include "platform/windows_api.h"
// after windows.h, which it builds on
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include "platform/windows_file_system.h"

namespace {

// The arguments as the system holds them (UTF-16), in UTF-8: the char
// arguments of main are in the ANSI code page and lose every character it
// lacks.
std::vector<std::string> Arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv + 1, argv + argc);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(vellmark::NarrowFromWide(wide[i]));
  LocalFree(wide);
  return args;
}

// Rows are UTF-8 bytes and stay so: no "\r" added to line ends, and a
// console is switched to UTF-8 for as long as the program runs.
class Utf8Console {
 public:
  Utf8Console() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    savedOutputCp_ = GetConsoleOutputCP();
    if (savedOutputCp_ != 0) SetConsoleOutputCP(CP_UTF8);
  }
  ~Utf8Console() {
    if (savedOutputCp_ != 0) SetConsoleOutputCP(savedOutputCp_);
  }
  Utf8Console(const Utf8Console&) = delete;
  Utf8Console& operator=(const Utf8Console&) = delete;

 private:
  UINT savedOutputCp_ = 0;  // 0: no console
};

// Progress is drawn with terminal escapes: only on a console that takes
// them. (A redirection to NUL is a character device too, so _isatty alone
// would say yes.)
bool ErrIsTerminal() {
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (err == INVALID_HANDLE_VALUE || err == nullptr || !GetConsoleMode(err, &mode)) return false;
  return SetConsoleMode(err, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

// Rows on a console share it with the progress line.
bool OutIsConsole() {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  return out != INVALID_HANDLE_VALUE && out != nullptr && GetConsoleMode(out, &mode);
}

}  // namespace

int main(int argc, char** argv) {
  const Utf8Console console;
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> args = Arguments(argc, argv);
  const int status = vellmark::RunScanCli(args, {std::cout, std::cerr, ErrIsTerminal(), OutIsConsole()});
  std::cout.flush();  // while the console still takes UTF-8
  return status;
}

#else  // POSIX

#include <csignal>

#include <unistd.h>

int main(int argc, char** argv) {
  // A reader that goes away makes the next write fail with EPIPE, which the
  // scanner reports, instead of killing the program without a word.
  std::signal(SIGPIPE, SIG_IGN);
  std::ios::sync_with_stdio(false);
  std::vector<std::string> args(argv + 1, argv + argc);
  return vellmark::RunScanCli(args, {std::cout, std::cerr, ::isatty(2) != 0, ::isatty(1) != 0});
}

#endif
