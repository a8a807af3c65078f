#pragma once
// What a window asks of the desktop: open a file or folder with the program
// the desktop associates with it, and put text on the clipboard. Each front
// end implements it with its toolkit; tests record the requests instead of
// launching programs.

#include <string>
#include <string_view>
#include <vector>

namespace vellmark {

class DesktopServices {
 public:
  virtual ~DesktopServices() = default;

  // What became of a path handed on: a program took it, none did (none is
  // associated, the path is gone), or the answer comes later, from
  // TakeLateAnswers (a program run to open it has not ended yet).
  enum class OpenAnswer { Opened, Failed, Later };
  // Opens a native path (a file, or a folder with or without its trailing
  // separator) with the desktop's associated program. A relative path is
  // taken against the current folder.
  virtual OpenAnswer OpenPath(std::string_view nativePath) = 0;

  struct LateAnswer {
    std::string path;  // as OpenPath had it
    bool opened = false;
    std::string reason;  // not opened: why, in a sentence (or empty)
  };
  // The answers of the opens that answered Later, each once, as they come.
  // The window's loop asks while it waits for one; each comes within a few
  // seconds.
  virtual std::vector<LateAnswer> TakeLateAnswers() { return {}; }

  // Replaces the clipboard's content by exactly this text (UTF-8).
  virtual void CopyText(std::string_view text) = 0;
};

}  // namespace vellmark
