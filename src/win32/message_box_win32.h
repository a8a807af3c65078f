#pragma once
// The system's message boxes, titled with the program's name: a plain one,
// and one with a check box below the text (the failure box's "do not show
// this again"), added to the system's own box as it opens, so the box
// keeps its look, Enter and Escape.

#include <string_view>

#include "platform/windows_api.h"

namespace vellmark {

// icon: MB_ICONERROR, MB_ICONWARNING, ...
void ShowMessageBox(HWND owner, std::string_view text, UINT icon);
// An error box with a check box (checkBoxText); returns whether it was ticked.
bool ShowMessageBoxWithCheckBox(HWND owner, std::string_view text, std::string_view checkBoxText);

}  // namespace vellmark
