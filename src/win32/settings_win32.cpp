/*
 * Keeps settings as text values in the registry below one base key. Reading and writing split a
 * settings key the same way, so what one stores the other finds. A failed read looks like a
 * missing value, while the first failed write is held as a message until it is taken.
 */
#include "win32/settings_win32.h"

#include "win32/text_win32.h"

namespace vellmark {

std::pair<std::wstring, std::wstring> RegistrySettingsStore::Split(std::string_view key) const {
  const size_t cut = key.rfind('/');
  if (cut == std::string_view::npos) return {key_, WideText(key)};
  // Only the last slash separates the value name: "A/B/C" is value C of the key A\B below the base
  // key.
  std::wstring folder = key_ + L"\\" + WideText(key.substr(0, cut));
  for (wchar_t& c : folder) c = c == L'/' ? L'\\' : c;
  return {folder, WideText(key.substr(cut + 1))};
}

std::optional<std::string> RegistrySettingsStore::Read(std::string_view key) const {
  const auto [folder, name] = Split(key);
  DWORD bytes = 0;
  if (RegGetValueW(root_, folder.c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &bytes) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  // The first call gave the size in bytes, terminator included: "ab" takes 6, so 4 characters are
  // reserved, and the second call sets bytes to what it really wrote.
  std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
  bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
  if (RegGetValueW(root_, folder.c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr, value.data(), &bytes) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  value.resize(bytes / sizeof(wchar_t));
  while (!value.empty() && value.back() == L'\0') value.pop_back();
  return NarrowFromWide(value);
}

void RegistrySettingsStore::Write(std::string_view key, std::string_view value) {
  const auto [folder, name] = Split(key);
  const std::wstring text = WideText(value);
  HKEY opened = nullptr;
  LSTATUS status = RegCreateKeyExW(root_, folder.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened, nullptr);
  if (status == ERROR_SUCCESS) {
    status = RegSetValueExW(opened, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                            static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(opened);
  }
  // Not remembered; the window works on, and says so once.
  if (status != ERROR_SUCCESS && !failure_) {
    failure_ = NarrowFromWide(folder) + "\\" + NarrowFromWide(name) + ": " + SystemMessage(static_cast<DWORD>(status));
  }
}

std::optional<std::string> RegistrySettingsStore::TakeWriteFailure() {
  std::optional<std::string> failure = std::move(failure_);
  // Moving from an optional leaves it engaged, so without this reset Write would record no later
  // failure.
  failure_.reset();
  return failure;
}

}  // namespace vellmark
