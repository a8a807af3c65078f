#pragma once
// The window's settings in the registry: "Inputs/ModPath" is the value
// ModPath of the key Inputs below the store's own key, as text.

#include <optional>
#include <string>
#include <string_view>

#include "platform/windows_api.h"
#include "window/window_settings.h"

namespace vellmark {

class RegistrySettingsStore final : public SettingsStore {
 public:
  // root and key: where the settings live, such as HKEY_CURRENT_USER and
  // "Software\\Vellmark\\Vellmark".
  RegistrySettingsStore(HKEY root, std::wstring key) : root_(root), key_(std::move(key)) {}

  std::optional<std::string> Read(std::string_view key) const override;
  void Write(std::string_view key, std::string_view value) override;
  std::optional<std::string> TakeWriteFailure() override;

 private:
  // The key and the value name a settings key stands for.
  std::pair<std::wstring, std::wstring> Split(std::string_view key) const;

  HKEY root_;
  std::wstring key_;
  std::optional<std::string> failure_;  // the first write that failed since the last take
};

}  // namespace vellmark
