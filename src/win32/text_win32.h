#pragma once
// Text at the boundary of the Windows API: UTF-16 there, UTF-8 inside.

#include <string>
#include <string_view>

#include "platform/windows_api.h"
#include "platform/windows_file_system.h"
#include "util/text.h"

namespace vellmark {

// UTF-8 (or WTF-8) to UTF-16. Bytes that are no such text, which the
// program never makes itself, become U+FFFD rather than nothing.
inline std::wstring WideText(std::string_view text) {
  if (std::optional<std::wstring> wide = WideFromNarrow(text)) return *std::move(wide);
  const int size = static_cast<int>(text.size());
  std::wstring out(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0)), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data(), static_cast<int>(out.size()));
  return out;
}

// The system's description of an error code, in one line.
inline std::string SystemMessage(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = n != 0 && buffer != nullptr ? std::wstring(buffer, n) : std::wstring();
  if (buffer != nullptr) LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
  if (text.empty()) return "error " + Decimal(static_cast<int64_t>(code));
  return NarrowFromWide(text);
}

}  // namespace vellmark
