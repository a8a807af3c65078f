#pragma once
// The row of inputs above the list on the Windows API: Start, the Mod Path
// with its label and "..." button, the Sub Path, the Mesh Type list, "Fast
// Mode", "Read Archives" and the Game Root. They are placed where
// LayOutInputRow puts them for their texts at the window's DPI, and keep
// their part of the settings.

#include <string>
#include <string_view>

#include "mesh/mesh_kind.h"
#include "platform/windows_api.h"
#include "win32/control_ids_win32.h"
#include "window/list_layout.h"
#include "window/window_inputs.h"
#include "window/window_presenter.h"
#include "window/window_settings.h"

namespace vellmark {

class Win32InputControls {
 public:
  // Makes the controls in tab order on parent, in font, with the Mod Path
  // proposed and the first kind chosen.
  void Create(HWND parent, HINSTANCE instance, HFONT font, std::string_view proposedModPath);
  // Places them for their texts in font at dpi, in a client area
  // clientWidth wide (device pixels); returns their places (96 DPI).
  InputRow Place(HFONT font, UINT dpi, int clientWidth = 0);

  HWND Start() const { return start_; }
  HWND ModPath() const { return modPath_; }
  // Where Enter was pressed, when the focus is on one of the inputs.
  EnterTarget TargetOf(HWND focus) const;

  // What the controls hold, as a Start reads them.
  WindowInputs Inputs() const;
  void SetModPath(const std::wstring& path) const;
  // The Mod Path's text changed: the Game Root box proposes the game root
  // of the new one, greyed, while nothing is typed in it.
  void ModPathChanged() const;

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
  HWND checkTemplates_ = nullptr;
  HWND gameRootLabel_ = nullptr;
  HWND gameRoot_ = nullptr;
};

}  // namespace vellmark
