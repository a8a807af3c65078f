#pragma once
// The row of inputs above the list on the Windows API: Start, the Mod Path
// with its label and "..." button, the Sub Path, the Mesh Type list, "Fast
// Mode" and "Read Archives". They are placed where LayOutInputRow puts them
// for their texts at the window's DPI, and keep their part of the settings.

#include <string>
#include <string_view>

#include "mesh/mesh_kind.h"
#include "platform/windows_api.h"
#include "win32/control_ids_win32.h"
#include "window/list_layout.h"
#include "window/window_presenter.h"
#include "window/window_settings.h"

namespace vellmark {

class Win32InputControls {
 public:
  // Makes the controls in tab order on parent, in font, with the Mod Path
  // proposed and the first kind chosen.
  void Create(HWND parent, HINSTANCE instance, HFONT font, std::string_view proposedModPath);
  // Places them for their texts in font at dpi; returns their places (96 DPI).
  InputRow Place(HFONT font, UINT dpi);

  HWND Start() const { return start_; }
  HWND ModPath() const { return modPath_; }
  // Where Enter was pressed, when the focus is on one of the inputs.
  EnterTarget TargetOf(HWND focus) const;

  bool FastMode() const;
  MeshKindSet Kinds() const;
  std::string ModPathText() const;
  std::string SubPathText() const;
  bool ReadArchives() const;
  void SetModPath(const std::wstring& path) const;

  // The inputs' part of the settings.
  void Apply(const WindowSettings& settings) const;
  void SaveTo(WindowSettings& settings) const;

 private:
  HWND start_ = nullptr;
  HWND modPath_ = nullptr;
  HWND labels_[3] = {};  // "Mod Path:", "Sub Path:", "Mesh Type:"
  HWND kinds_ = nullptr;
  HWND subPath_ = nullptr;
  HWND fastMode_ = nullptr;
  HWND browse_ = nullptr;
  HWND readArchives_ = nullptr;
};

}  // namespace vellmark
