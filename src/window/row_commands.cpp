#include "window/row_commands.h"

#include "util/path.h"

namespace vellmark {

void OpenFile(const ResultList& list, DesktopServices& desktop) {
  if (const ResultRow* row = list.SelectedRow()) desktop.OpenPath(row->filename);
}

void OpenFolder(const ResultList& list, DesktopServices& desktop) {
  if (const ResultRow* row = list.SelectedRow()) {
    const std::string folder = GetFolder(row->filename);  // keeps the trailing separator
    if (!folder.empty()) desktop.OpenPath(folder);
  }
}

void CopyToClipboard(const ResultList& list, DesktopServices& desktop) {
  if (const ResultRow* row = list.SelectedRow()) desktop.CopyText(row->filename);
}

}  // namespace vellmark
