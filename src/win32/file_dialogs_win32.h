#pragma once
// The system's file dialogs: the folder picker for the Mod Path, and the
// dialog that asks where to save the list and in which format.

#include <optional>
#include <string>
#include <string_view>

#include "platform/windows_api.h"
#include "report/report_options.h"

namespace vellmark {

// The folder chosen, starting at start; nullopt when cancelled or when the
// dialog is not available.
std::optional<std::wstring> PickFolder(HWND owner, const std::wstring& start);

// Where to save the list (UTF-8), with the extension of the format chosen
// when the name typed has none of the formats'; nullopt when cancelled.
// proposedName and folder: the name proposed, and the folder to start in
// (empty: the system's choice).
struct SavePath {
  std::string path;
  ReportFormat format;
};
std::optional<SavePath> AskSavePath(HWND owner, std::string_view proposedName, std::string_view folder);

}  // namespace vellmark
