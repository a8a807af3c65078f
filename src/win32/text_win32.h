#pragma once
// Text at the boundary of the Windows API: UTF-16 there, UTF-8 inside.

#include <string>
#include <string_view>

#include "platform/windows_api.h"
#include "platform/windows_file_system.h"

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

}  // namespace vellmark
