// vellmark.exe: the window on the Windows API. It takes no command line.

#include "platform/windows_api.h"

#include <commctrl.h>
#include <objbase.h>

#include <string>

#include "platform/file_system.h"
#include "platform/windows_file_system.h"
#include "win32/desktop_services_win32.h"
#include "win32/main_window_win32.h"

namespace {

// The folder that holds the program, without a trailing "\" except at a
// drive root.
std::string ProgramFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);  // cut short: a longer path
  }
  const size_t cut = path.find_last_of(L'\\');
  if (cut == std::wstring::npos) return {};
  path.resize(cut);
  if (path.size() == 2 && path[1] == L':') path += L'\\';
  return vellmark::NarrowFromWide(path);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  // The shell runs some of its handlers through COM.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);

  int code = 1;
  {
    vellmark::Win32DesktopServices desktop;
    vellmark::Win32MainWindow window(instance, vellmark::NativeFileSystem(), desktop, ProgramFolder());
    if (window.Create()) {
      desktop.SetClipboardOwner(window.Handle());
      ShowWindow(window.Handle(), show);
      UpdateWindow(window.Handle());
      code = vellmark::Win32MainWindow::RunMessageLoop(window.Handle());
    } else {
      MessageBoxW(nullptr, L"The window could not be created.", L"Vellmark", MB_ICONERROR | MB_OK);
    }
  }
  if (SUCCEEDED(com)) CoUninitialize();
  return code;
}
