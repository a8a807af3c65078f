#pragma once
// The Windows desktop: the shell opens files and folders with their
// associated programs (never through a command interpreter), and the
// clipboard takes Unicode text.

#include "platform/windows_api.h"
#include "window/desktop_services.h"

namespace vellmark {

class Win32DesktopServices final : public DesktopServices {
 public:
  // The window that owns what is put on the clipboard.
  void SetClipboardOwner(HWND owner) { owner_ = owner; }

  OpenAnswer OpenPath(std::string_view nativePath) override;
  void CopyText(std::string_view text) override;

 private:
  HWND owner_ = nullptr;
};

}  // namespace vellmark
