#include "win32/desktop_services_win32.h"

#include <shellapi.h>

#include <cstring>
#include <string>

#include "win32/text_win32.h"

namespace vellmark {

DesktopServices::OpenAnswer Win32DesktopServices::OpenPath(std::string_view nativePath) {
  if (nativePath.empty()) return OpenAnswer::Failed;
  std::wstring path = WideText(nativePath);
  // A relative path (a mod root typed as one) is taken against the current
  // folder; a folder keeps its trailing "\".
  if (const DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr); n != 0) {
    std::wstring full(n, L'\0');
    const DWORD written = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
    if (written != 0 && written < n) {
      full.resize(written);
      path = std::move(full);
    }
  }
  // The shell takes no path of MAX_PATH characters or more; the short form
  // of such a path often fits.
  if (path.size() >= MAX_PATH) {
    if (const DWORD n = GetShortPathNameW(path.c_str(), nullptr, 0); n != 0) {
      std::wstring shortPath(n, L'\0');
      const DWORD written = GetShortPathNameW(path.c_str(), shortPath.data(), n);
      if (written != 0 && written < n) {
        shortPath.resize(written);
        path = std::move(shortPath);
      }
    }
  }
  // No verb: the file type's default action. A result of 32 or less says
  // that no program took the path (none associated, the path gone).
  const HINSTANCE result = ShellExecuteW(nullptr, nullptr, path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  return reinterpret_cast<INT_PTR>(result) > 32 ? OpenAnswer::Opened : OpenAnswer::Failed;
}

void Win32DesktopServices::CopyText(std::string_view text) {
  const std::wstring wide = WideText(text);
  // Another program may hold the clipboard for a moment.
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (OpenClipboard(owner_)) {
      EmptyClipboard();
      const size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
      if (const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
        if (void* target = GlobalLock(memory)) {
          std::memcpy(target, wide.c_str(), bytes);
          GlobalUnlock(memory);
          if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) GlobalFree(memory);
        } else {
          GlobalFree(memory);
        }
      }
      CloseClipboard();
      return;
    }
    Sleep(10);
  }
  MessageBeep(MB_ICONWARNING);  // still held: the copy did not happen
}

}  // namespace vellmark
