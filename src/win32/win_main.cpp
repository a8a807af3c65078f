// vellmark.exe: the window on the Windows API. "vellmark PATH" opens with
// PATH as the Mod Path.

#include "platform/windows_api.h"

#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/windows_file_system.h"
#include "win32/desktop_services_win32.h"
#include "win32/main_window_win32.h"
#include "win32/settings_win32.h"
#include "win32/text_win32.h"
#include "window/app_info.h"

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

// The user's own folder (C:\Users\name), or empty text.
std::string HomeFolder() {
  wchar_t path[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PROFILE, nullptr, SHGFP_TYPE_CURRENT, path))) return {};
  return vellmark::NarrowFromWide(path);
}

// The arguments after the program's name, in UTF-8.
std::vector<std::string> Arguments() {
  std::vector<std::string> args;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return args;
  for (int i = 1; i < count; ++i) args.push_back(vellmark::NarrowFromWide(wide[i]));
  LocalFree(wide);
  return args;
}

// A path taken against the current folder, as the user meant it when typing it.
std::string FullPath(const std::string& path) {
  const std::wstring wide = vellmark::WideText(path);
  const DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (n == 0) return path;
  std::wstring full(n, L'\0');
  const DWORD written = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
  if (written == 0 || written >= n) return path;
  full.resize(written);
  return vellmark::NarrowFromWide(full);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  // The command line: a program without a console answers in a box.
  const std::vector<std::string> args = Arguments();
  const vellmark::WindowArguments parsed = vellmark::ParseWindowArguments(args);
  const std::wstring title = vellmark::WideText(vellmark::kAppTitle);
  if (!parsed.error.empty()) {
    const std::wstring text = vellmark::WideText(parsed.error + "\n\n" + std::string(vellmark::kWindowUsage));
    MessageBoxW(nullptr, text.c_str(), title.c_str(), MB_ICONERROR | MB_OK);
    return 2;
  }
  if (parsed.help || parsed.version) {
    const std::wstring text =
        vellmark::WideText(parsed.help ? std::string(vellmark::kWindowUsage) : vellmark::WindowCaption());
    MessageBoxW(nullptr, text.c_str(), title.c_str(), MB_ICONINFORMATION | MB_OK);
    return 0;
  }

  // The shell runs some of its handlers through COM.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);

  int code = 1;
  {
    vellmark::Win32DesktopServices desktop;
    // Remembered where Windows programs keep such things: the user's part
    // of the registry.
    vellmark::RegistrySettingsStore settings(HKEY_CURRENT_USER, L"Software\\Vellmark\\Vellmark");
    vellmark::Win32MainWindow window(instance, vellmark::NativeFileSystem(), desktop, ProgramFolder(), &settings,
                                     HomeFolder());
    if (window.Create()) {
      desktop.SetClipboardOwner(window.Handle());
      if (parsed.modPath) window.SetModPath(FullPath(*parsed.modPath));
      ShowWindow(window.Handle(), window.ShowCommand(show));
      UpdateWindow(window.Handle());
      code = vellmark::Win32MainWindow::RunMessageLoop(window.Handle());
    } else {
      MessageBoxW(nullptr, L"The window could not be created.", L"Vellmark", MB_ICONERROR | MB_OK);
    }
  }
  if (SUCCEEDED(com)) CoUninitialize();
  return code;
}
