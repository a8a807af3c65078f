/*
 * Creates the input controls of the main window, places them, and moves their contents to and from
 * WindowInputs and WindowSettings. The controls themselves hold the state: Inputs reads them
 * afresh on each call, and Apply writes to them. Create must come before the other calls, and
 * since it gives the controls no size, Place must follow. Place measures the texts in device
 * pixels, lets LayOutInputRow decide in 96 DPI units and scales its answer back. Changes of the
 * Mod Path come back through ModPathChanged, which the parent calls on EN_CHANGE.
 */
#include "win32/input_controls_win32.h"

// After <windows.h>.
#include <commctrl.h>

#include <algorithm>

#include "win32/metrics_win32.h"
#include "win32/text_win32.h"
#include "window/run_controller.h"

namespace vellmark {
namespace {

// The boxes are BS_AUTOCHECKBOX and switch themselves when clicked, so their state is only asked
// for here.
bool Checked(HWND box) { return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }
void SetChecked(HWND box, bool on) { SendMessageW(box, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0); }

// The longest entry of a drop-down list, in font.
int LongestEntry(HWND list, HFONT font) {
  int longest = 0;
  const auto count = static_cast<int>(SendMessageW(list, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    // The length leaves out the terminating null, hence the 1 added below. An error comes back as
    // a negative number and is taken as an empty text.
    const auto length = static_cast<int>(SendMessageW(list, CB_GETLBTEXTLEN, i, 0));
    std::wstring entry(static_cast<size_t>(std::max(0, length)) + 1, L'\0');
    const auto n = static_cast<int>(SendMessageW(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(entry.data())));
    entry.resize(static_cast<size_t>(std::max(0, n)));
    longest = std::max(longest, static_cast<int>(TextExtent(list, font, entry).cx));
  }
  return longest;
}

}  // namespace

void Win32InputControls::Create(HWND parent, HINSTANCE instance, HFONT font, std::string_view proposedModPath) {
  // Made in tab index order, which is the order focus moves in; labels take
  // no focus. The window puts its list after the Mod Path.
  const auto make = [&](DWORD exStyle, const wchar_t* cls, const wchar_t* text, DWORD style, Win32ControlId id) {
    // The id travels in the menu parameter, as is usual for child windows, and comes back in the
    // parent's WM_COMMAND.
    const HWND control = CreateWindowExW(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, parent,
                                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return control;
  };
  const std::wstring start = WideText(RunController::kStart);
  // The order of these calls sets the tab order, so moving a line changes how the Tab key walks
  // through the window.
  start_ = make(0, L"BUTTON", start.c_str(), WS_TABSTOP | BS_PUSHBUTTON, kCmdStart);
  modPath_ = make(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_TABSTOP | ES_AUTOHSCROLL, kTxtModPath);
  labels_[0] = make(0, L"STATIC", L"Mod Path:", SS_LEFT | SS_NOPREFIX, kLabModPath0);
  kinds_ = make(0, WC_COMBOBOXW, L"", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, kCbbType);
  subPath_ = make(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_TABSTOP | ES_AUTOHSCROLL, kTxtSubPath);
  labels_[1] = make(0, L"STATIC", L"Sub Path:", SS_LEFT | SS_NOPREFIX, kLabModPath1);
  labels_[2] = make(0, L"STATIC", L"Mesh Type:", SS_LEFT | SS_NOPREFIX, kLabModPath2);
  fastMode_ = make(0, L"BUTTON", L"Fast Mode", WS_TABSTOP | BS_AUTOCHECKBOX, kChkFastMode);
  browse_ = make(0, L"BUTTON", L"...", WS_TABSTOP | BS_PUSHBUTTON, kCmdModPathBrowse);
  checkTemplates_ = make(0, L"BUTTON", L"Check Templates", WS_TABSTOP | BS_AUTOCHECKBOX, kChkCheckTemplates);
  readArchives_ = make(0, L"BUTTON", L"Read Archives", WS_TABSTOP | BS_AUTOCHECKBOX, kChkReadArchives);
  gameRootLabel_ = make(0, L"STATIC", L"Game Root:", SS_LEFT | SS_NOPREFIX, kLabGameRoot);
  gameRoot_ = make(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_TABSTOP | ES_AUTOHSCROLL, kTxtGameRoot);
  // Paths are kept whole, however long: the edit controls' own limit is
  // 30,000 characters.
  for (const HWND edit : {modPath_, subPath_, gameRoot_}) SendMessageW(edit, EM_SETLIMITTEXT, 0, 0);

  SetWindowTextW(modPath_, WideText(proposedModPath).c_str());
  // Sets the first proposal directly, so that it does not depend on the parent passing on the
  // EN_CHANGE of the line above.
  ModPathChanged();
  // Entries are added by ascending number to a list without sorting, so an entry's position is its
  // mesh type number. Inputs and Apply use the selected position as that number.
  for (int entry = 0; entry < kMeshTypeCount; ++entry) {
    SendMessageW(kinds_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(WideText(MeshTypeEntry(entry)).c_str()));
  }
  SendMessageW(kinds_, CB_SETCURSEL, 0, 0);
}

InputRow Win32InputControls::Place(HFONT font, UINT dpi, int clientWidth) {
  // The design's places, moved right where a text needs more room
  // (LayOutInputRow); texts measured at the window's DPI, the rule at 96.
  const int scale = static_cast<int>(dpi);
  // From device pixels to the layout's units: at 144 DPI a text of 150 pixels counts as 100.
  const auto at96 = [&](int pixels) { return MulDiv(pixels, 96, scale); };
  const auto text = [&](HWND control) { return static_cast<int>(TextExtent(control, font).cx); };
  // A check box's box and the gap to its text.
  const int box = MetricForDpi(SM_CXMENUCHECK, dpi) + MulDiv(6, scale, 96);
  // Only widths that depend on texts, font or system metrics are passed in.
  const InputRow row = LayOutInputRow(
      {.modLabel = at96(text(labels_[0])),
       .subLabel = at96(text(labels_[1])),
       .typeLabel = at96(text(labels_[2])),
       // The entry, the arrow's button and the frame.
       .typeList = at96(LongestEntry(kinds_, font) + MetricForDpi(SM_CXVSCROLL, dpi) + MulDiv(10, scale, 96)),
       .fastMode = at96(text(fastMode_) + box),
       .readArchives = at96(text(readArchives_) + box),
       .gameRootLabel = at96(text(gameRootLabel_)),
       .checkTemplates = at96(text(checkTemplates_) + box)},
      at96(clientWidth));
  const auto place = [&](HWND control, const ControlPlace& p, int extraHeight = 0) {
    // Back to device pixels: a left of 100 becomes 150 at 144 DPI. Each value is rounded on its
    // own.
    MoveWindow(control, MulDiv(p.left, scale, 96), MulDiv(p.top, scale, 96), MulDiv(p.width, scale, 96),
               MulDiv(p.height, scale, 96) + extraHeight, TRUE);
  };
  place(start_, row.start);
  place(modPath_, row.modPath);
  place(labels_[0], row.modLabel);
  // A drop-down list's height includes its open list.
  place(kinds_, row.typeList, MulDiv(120, scale, 96));
  place(subPath_, row.subPath);
  place(labels_[1], row.subLabel);
  place(labels_[2], row.typeLabel);
  place(fastMode_, row.fastMode);
  place(browse_, row.browse);
  place(readArchives_, row.readArchives);
  place(gameRootLabel_, row.gameRootLabel);
  place(gameRoot_, row.gameRoot);
  place(checkTemplates_, row.checkTemplates);
  // Handed back in 96 DPI units, unlike the places just given to the controls.
  return row;
}

EnterTarget Win32InputControls::TargetOf(HWND focus) const {
  if (focus == modPath_) return EnterTarget::ModPath;
  if (focus == subPath_) return EnterTarget::SubPath;
  if (focus == gameRoot_) return EnterTarget::GameRoot;
  if (focus == start_) return EnterTarget::StartButton;
  if (focus == browse_) return EnterTarget::BrowseButton;
  // Also the answer for the check boxes, the Mesh Type list, a window outside this row, and no
  // focus at all.
  return EnterTarget::Other;
}

WindowInputs Win32InputControls::Inputs() const {
  // The cue shown in an empty Game Root box is not part of its text, so gameRoot is empty then,
  // not the proposal.
  return {.modPath = NarrowFromWide(WindowText(modPath_)),
          .subPath = NarrowFromWide(WindowText(subPath_)),
          .kinds = KindsOfMeshType(static_cast<int>(SendMessageW(kinds_, CB_GETCURSEL, 0, 0))),
          .fastMode = Checked(fastMode_),
          .readArchives = Checked(readArchives_),
          .gameRoot = NarrowFromWide(WindowText(gameRoot_)),
          .checkTemplates = Checked(checkTemplates_)};
}

// The control reports the new text with EN_CHANGE, as if it had been typed, and that is how the
// Game Root's cue follows.
void Win32InputControls::SetModPath(const std::wstring& path) const { SetWindowTextW(modPath_, path.c_str()); }

void Win32InputControls::ModPathChanged() const {
  // The Mod Path sends EN_CHANGE while the controls are still being made.
  if (gameRoot_ == nullptr) return;
  // A cue banner: shown greyed while the box is empty, also with the focus.
  const std::wstring proposed = WideText(ProposedGameRoot(NarrowFromWide(WindowText(modPath_))));
  SendMessageW(gameRoot_, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(proposed.c_str()));
}

void Win32InputControls::Apply(const WindowSettings& s) const {
  // Settings without a Mod Path leave the box as it is, which keeps the path proposed by Create.
  // The other inputs are set in every case.
  if (s.modPath) SetWindowTextW(modPath_, WideText(*s.modPath).c_str());
  SetWindowTextW(subPath_, WideText(s.subPath).c_str());
  // The inverse of what Inputs does: the kinds are turned into the position of their entry in the
  // list.
  SendMessageW(kinds_, CB_SETCURSEL, static_cast<WPARAM>(MeshTypeOf(s.kinds)), 0);
  SetChecked(fastMode_, s.fastMode);
  SetChecked(readArchives_, s.readArchives);
  SetWindowTextW(gameRoot_, WideText(s.gameRoot).c_str());
  SetChecked(checkTemplates_, s.checkTemplates);
}

// Goes through Inputs, so what is saved is what a Start would read at that moment.
void Win32InputControls::SaveTo(WindowSettings& s) const { SetInputs(s, Inputs()); }

}  // namespace vellmark
