#pragma once
// The context menu's commands and the double click: each acts on SelItem,
// and does nothing while SelItem refers to no row.

#include "window/desktop_services.h"
#include "window/result_list.h"

namespace vellmark {

// "Open File" and the double click: the file, with its associated program.
void OpenFile(const ResultList& list, DesktopServices& desktop);
// "Open Folder": the folder that holds the file, with its trailing separator.
void OpenFolder(const ResultList& list, DesktopServices& desktop);
// "Copy To Clipboard": exactly the file's path.
void CopyToClipboard(const ResultList& list, DesktopServices& desktop);

}  // namespace vellmark
