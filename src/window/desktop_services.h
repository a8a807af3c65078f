#pragma once
// What a window asks of the desktop: open a file or folder with the program
// the desktop associates with it, and put text on the clipboard. Each front
// end implements it with its toolkit; tests record the requests instead of
// launching programs.

#include <string_view>

namespace vellmark {

class DesktopServices {
 public:
  virtual ~DesktopServices() = default;

  // Opens a native path (a file, or a folder with or without its trailing
  // separator) with the desktop's associated program. A relative path is
  // taken against the current folder. Returns false when no program took
  // it (none is associated, the path is gone), so the window can say so.
  virtual bool OpenPath(std::string_view nativePath) = 0;

  // Replaces the clipboard's content by exactly this text (UTF-8).
  virtual void CopyText(std::string_view text) = 0;
};

}  // namespace vellmark
