/*
 * Wraps two modal system dialogs and turns their answers into optionals, where an empty one means
 * that nothing was chosen. PickFolder uses the shell's COM dialog, so COM must be initialised on
 * the calling thread; AskSavePath uses the common save dialog and derives the format from the
 * filter selected in it.
 */
#include "win32/file_dialogs_win32.h"

#include <commdlg.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>

#include "win32/text_win32.h"
#include "window/row_commands.h"

namespace vellmark {

std::optional<std::wstring> PickFolder(HWND owner, const std::wstring& start) {
  IFileOpenDialog* dialog = nullptr;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog)))) {
    return std::nullopt;
  }
  std::optional<std::wstring> chosen;
  DWORD options = 0;
  if (SUCCEEDED(dialog->GetOptions(&options))) {
    // Added to the options the dialog already has, so that its defaults are kept.
    dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
  }
  dialog->SetTitle(L"Mod Path");
  IShellItem* folder = nullptr;
  // A start folder that is empty or cannot be resolved is skipped, and the dialog opens where the
  // system chooses.
  if (!start.empty() && SUCCEEDED(SHCreateItemFromParsingName(start.c_str(), nullptr, IID_PPV_ARGS(&folder)))) {
    dialog->SetFolder(folder);
    folder->Release();
  }
  IShellItem* result = nullptr;
  if (SUCCEEDED(dialog->Show(owner)) && SUCCEEDED(dialog->GetResult(&result))) {
    wchar_t* path = nullptr;
    if (SUCCEEDED(result->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
      chosen = path;
      // The shell allocated this text for the caller. It is freed only after chosen has taken its
      // copy.
      CoTaskMemFree(path);
    }
    result->Release();
  }
  dialog->Release();
  return chosen;
}

std::optional<SavePath> AskSavePath(HWND owner, std::string_view proposedName, std::string_view folder) {
  std::wstring filter;
  for (const SaveFormat& f : kSaveFormats) {
    const std::wstring pattern = L"*." + WideText(f.extension);
    // Each filter is a pair of null-terminated strings, the label and then the pattern; one more
    // null after the loop ends the list. The nulls are added as single characters because a
    // literal would stop at its first one.
    filter += WideText(f.name) + L" (" + pattern + L")" + L'\0' + pattern + L'\0';
  }
  filter += L'\0';
  std::wstring file = WideText(proposedName);
  // The same buffer carries the proposed name in and the chosen path out, so it is enlarged to
  // leave room for a long path.
  file.resize(std::max<size_t>(file.size(), 32768), L'\0');
  const std::wstring initialFolder = WideText(folder);
  const std::wstring title = L"Save List As";
  const std::wstring defaultExtension = WideText(kSaveFormats[0].extension);
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(file.size());
  ofn.lpstrInitialDir = initialFolder.empty() ? nullptr : initialFolder.c_str();
  ofn.lpstrTitle = title.c_str();
  ofn.lpstrDefExt = defaultExtension.c_str();  // the chosen filter's extension when none is typed
  ofn.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  if (!GetSaveFileNameW(&ofn)) return std::nullopt;
  // The dialog counts filters from 1, so 2 means kSaveFormats[1]. The clamp keeps an index of 0 or
  // one past the list within the table.
  const size_t index = std::clamp<size_t>(ofn.nFilterIndex, 1, kSaveFormats.size()) - 1;
  const ReportFormat format = kSaveFormats[index].format;
  // c_str() ends the path at its first null; the string itself still has the whole buffer's
  // length.
  return SavePath{WithSaveExtension(NarrowFromWide(file.c_str()), format), format};
}

}  // namespace vellmark
