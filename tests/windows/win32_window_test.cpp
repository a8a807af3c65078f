// The Win32 window on real controls: needs a display (under Wine, an X
// server; tools/test.d/45-win32-window.sh runs it on Xvfb).

#include <gtest/gtest.h>

#include "platform/windows_api.h"
// After <windows.h>.
#include <commctrl.h>
#include <shlobj.h>  // DROPFILES

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_system.h"
#include "win32/desktop_services_win32.h"
#include "win32/main_window_win32.h"
#include "win32/text_win32.h"
#include "window/app_info.h"

namespace vellmark {
namespace {

// The demo mod as a drive path (Wine's Z: is the Linux root).
const std::string kDemoMod = std::string("Z:") + VELLMARK_DEMO_MOD;

// Keeps what the window asks of the desktop in call order, so a test can compare counts and exact
// paths without starting a program or touching the clipboard. The fixture hands one to its window,
// and the tests read it afterwards.
class RecordingDesktop final : public DesktopServices {
 public:
  std::vector<std::string> opened;
  std::vector<std::string> copied;
  bool opens = true;  // whether a program takes what is opened
  OpenAnswer OpenPath(std::string_view path) override {
    // The path is recorded before the answer is chosen, so an open that is answered with Failed
    // still shows up in the list.
    opened.emplace_back(path);
    return opens ? OpenAnswer::Opened : OpenAnswer::Failed;
  }
  void CopyText(std::string_view text) override { copied.emplace_back(text); }
};

// Runs what has queued up for this thread's windows; true when the main
// window posted its quit message.
bool Pump() {
  bool quit = false;
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // WM_QUIT belongs to no window, so dispatching it would do nothing. It is noted and the loop
    // goes on, because other messages may still be queued. Taking it off the queue also keeps it
    // from ending a later loop on the same thread.
    if (msg.message == WM_QUIT) {
      quit = true;
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return quit;
}

// Runs the message loop, as the program's does, message by message until
// the window's walk has returned (thirty seconds at most); true when the
// main window posted its quit message meanwhile.
bool PumpWhileWalkActive(const Win32MainWindow& window) {
  bool quit = false;
  // The bound counts turns: 3000 waits of at most 10 ms make the thirty seconds. A wait that a
  // message ends early uses up a turn as well, so a busy queue reaches the bound sooner.
  for (int i = 0; i < 3000 && window.Run().WalkActive(); ++i) {
    // No handles are given, so this wakes for new input or after 10 ms. The timeout matters: the
    // walk's state has to be looked at again even when no message arrives, and messages seen
    // earlier do not wake the wait.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    MSG msg;
    // The walk is asked about before each message, not once per turn. The message that ends it is
    // therefore the last one dispatched here, and whatever is queued behind it stays for the
    // caller's own Pump().
    while (window.Run().WalkActive() && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        quit = true;
        continue;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  return quit;
}

// The position of a child in its parent's client coordinates, the system the designed places are
// given in. GetWindowRect answers in screen coordinates; MapWindowPoints then treats the RECT as
// two points, left/top and right/bottom, which is why the count is 2.
RECT ClientRectOf(HWND control) {
  RECT r{};
  GetWindowRect(control, &r);
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// Holds 511 characters and the terminator; a longer text comes back cut, so compare long texts
// with a reader that asks for the length first.
std::wstring TextOf(HWND control) {
  wchar_t text[512] = {};
  GetWindowTextW(control, text, 512);
  return text;
}

// SB_GETTEXTW takes no buffer length, so the array has to be large enough for whatever the part
// holds. This one reads part 0, the status message; StatusPart below reads a chosen part into a
// larger buffer.
std::wstring StatusText(HWND status) {
  wchar_t text[512] = {};
  SendMessageW(status, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(text));
  return text;
}

// A virtual list stores no texts and asks its owner for them, so this reads what the window
// answers for that row at this moment, with the current sort, filter and path style applied.
std::wstring CellText(HWND list, int item, int column) {
  wchar_t text[1024] = {};
  ListView_GetItemText(list, item, column, text, 1024);
  return text;
}

// A result as a scan might deliver it, with "/" in the path. The version is fixed at 11 and the
// fields not set here keep their defaults, so a test names just the values it checks.
ResultRow Row(int32_t id, std::string path, int64_t size, std::string error = "", bool failed = false) {
  ResultRow r;
  r.id = id;
  r.filename = std::move(path);
  r.size = size;
  r.error = std::move(error);
  r.readFailed = failed;
  r.ver = 11;
  return r;
}

// Opens a real, visible window for each test and leaves its queue empty afterwards. The tests
// drive it by direct calls and by messages, and read the results back from the controls
// themselves.
class Win32WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The list view and status bar classes must be registered before Create() makes controls of
    // them, or their creation fails.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    // A fatal failure in SetUp skips the test's body, so the tests can use the handles without
    // checking them again.
    ASSERT_TRUE(window_.Create());
    hwnd_ = window_.Handle();
    ShowWindow(hwnd_, SW_SHOWNORMAL);
    UpdateWindow(hwnd_);
    Pump();
    // At another scaling the window would lay itself out with other pixel numbers, and the
    // position checks would fail for a reason that has nothing to do with the layout.
    ASSERT_EQ(window_.Dpi(), 96u) << "the positions below are those at 96 DPI";
  }
  // Runs while the window still exists, since members are destroyed after TearDown. A quit message
  // left in the thread's queue would otherwise be seen by the next test's first pump.
  void TearDown() override { Pump(); }

  HWND Control(Win32MainWindow::ControlId id) const { return window_.Control(id); }

  // Declared before the window that is given it, so it is constructed first and destroyed last.
  RecordingDesktop desktop_;
  // The last argument is the program's own folder, from which the Mod Path is proposed: two levels
  // above "C:\mods\mymod\tools\checker" is "C:\mods\mymod". The settings store and the fallback
  // folder are left at their defaults here.
  Win32MainWindow window_{GetModuleHandleW(nullptr), NativeFileSystem(), desktop_, "C:\\mods\\mymod\\tools\\checker"};
  HWND hwnd_ = nullptr;
};

TEST_F(Win32WindowTest, OpensWithTheDesignedControlsInputsAndTabOrder) {
  EXPECT_EQ(TextOf(hwnd_), L"Vellmark 1.0.0");
  RECT client{};
  GetClientRect(hwnd_, &client);
  EXPECT_EQ(client.right, 897);
  EXPECT_EQ(client.bottom, 660);

  // The designed places, moved right only as far as the texts need: no
  // control overlaps another, and the list of kinds fits its longest entry.
  struct Placed {
    Win32MainWindow::ControlId id;
    RECT designed;  // left, top, right, bottom
  };
  // Written as left, top, left + width, top + height. Start, for example, is designed from 416 to
  // 489 across and from 8 to 33 down. Left edges and widths are lower bounds, because texts may
  // need more room; the tops must match exactly.
  const std::array<Placed, 13> placed = {{
      {Win32MainWindow::kCmdStart, {416, 8, 416 + 73, 8 + 25}},
      {Win32MainWindow::kTxtModPath, {64, 8, 64 + 345, 8 + 19}},
      {Win32MainWindow::kTxtSubPath, {64, 32, 64 + 185, 32 + 19}},
      {Win32MainWindow::kLabModPath0, {8, 11, 8 + 49, 11 + 13}},
      {Win32MainWindow::kLabModPath1, {8, 35, 8 + 47, 35 + 13}},
      {Win32MainWindow::kLabModPath2, {256, 35, 256 + 56, 35 + 13}},
      {Win32MainWindow::kCbbType, {320, 32, 320 + 89, 32 + 21}},
      // The check boxes on the list of kinds' middle, not at their designed top 40.
      {Win32MainWindow::kChkFastMode, {416, 34, 416 + 73, 34 + 17}},
      {Win32MainWindow::kCmdModPathBrowse, {495, 8, 495 + 25, 8 + 21}},
      {Win32MainWindow::kChkReadArchives, {495, 34, 495 + 90, 34 + 17}},
      {Win32MainWindow::kLabGameRoot, {593, 35, 593 + 58, 35 + 13}},
      {Win32MainWindow::kTxtGameRoot, {655, 32, 655 + kGameRootLeast, 32 + 19}},
      // "Check Templates" on the "..." button's middle.
      {Win32MainWindow::kChkCheckTemplates, {528, 10, 528 + 105, 10 + 17}},
  }};
  for (const Placed& p : placed) {
    RECT r = ClientRectOf(Control(p.id));
    if (p.id == Win32MainWindow::kCbbType) r.bottom = r.top + 21;  // the closed list
    EXPECT_GE(r.left, p.designed.left) << p.id;
    EXPECT_EQ(r.top, p.designed.top) << p.id;
    EXPECT_GE(r.right - r.left, p.designed.right - p.designed.left) << p.id;
    for (const Placed& q : placed) {
      RECT other = ClientRectOf(Control(q.id));
      if (q.id == Win32MainWindow::kCbbType) other.bottom = other.top + 21;
      RECT both{};
      if (q.id != p.id) {
        // IntersectRect reports an overlap of at least one pixel, so controls that merely touch
        // pass. A control is not compared with itself, as it would overlap itself entirely.
        EXPECT_FALSE(IntersectRect(&both, &r, &other)) << p.id << " and " << q.id;
      }
    }
  }
  const RECT combo = ClientRectOf(Control(Win32MainWindow::kCbbType));
  // The designed right edges agree, 64 + 345 = 409 and 320 + 89 = 409, and they must still agree
  // after the texts have pushed the list of kinds to the right.
  EXPECT_EQ(ClientRectOf(Control(Win32MainWindow::kTxtModPath)).right, combo.right);
  // The check boxes show their texts whole: the box, a gap and the text.
  for (const auto id :
       {Win32MainWindow::kChkFastMode, Win32MainWindow::kChkReadArchives, Win32MainWindow::kChkCheckTemplates}) {
    const HWND box = Control(id);
    const HDC dc = GetDC(box);
    // A fresh device context has the system's default font selected, so the control's own font
    // must go in before measuring or the width would be that of another typeface. The old object
    // is put back before the context is released.
    const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(box, WM_GETFONT, 0, 0)));
    const std::wstring label = TextOf(box);
    SIZE text{};
    GetTextExtentPoint32W(dc, label.c_str(), static_cast<int>(label.size()), &text);
    SelectObject(dc, old);
    ReleaseDC(box, dc);
    const RECT r = ClientRectOf(box);
    EXPECT_GE(r.right - r.left, text.cx + GetSystemMetrics(SM_CXMENUCHECK)) << id;
  }
  {
    const HWND kindList = Control(Win32MainWindow::kCbbType);
    const HDC dc = GetDC(kindList);
    const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(kindList, WM_GETFONT, 0, 0)));
    SIZE longest{};
    // 11 is the number of characters in "BundledMesh", which is measured as the widest of the
    // entries.
    GetTextExtentPoint32W(dc, L"BundledMesh", 11, &longest);
    SelectObject(dc, old);
    ReleaseDC(kindList, dc);
    // The drop-down button takes about the width of a vertical scroll bar from the field, so the
    // text needs that much on top of its own width.
    EXPECT_GE(combo.right - combo.left, longest.cx + GetSystemMetrics(SM_CXVSCROLL));
  }

  // The list below the check box, between 2-pixel margins, 2 pixels above
  // the status bar docked at the bottom.
  const RECT status = ClientRectOf(Control(Win32MainWindow::kStsMain));
  EXPECT_EQ(status.bottom, 660);
  EXPECT_EQ(status.left, 0);
  EXPECT_EQ(status.right, 897);
  // The tabs (Meshes, Textures) take the top of the list's place.
  const RECT tabs = ClientRectOf(Control(Win32MainWindow::kTabLists));
  EXPECT_EQ(tabs.left, 2);
  EXPECT_EQ(tabs.top, 58);
  EXPECT_EQ(tabs.right, 897 - 2);
  EXPECT_GT(tabs.bottom, tabs.top);
  const RECT list = ClientRectOf(Control(Win32MainWindow::kLstList));
  EXPECT_EQ(list.left, 2);
  EXPECT_EQ(list.top, tabs.bottom);
  EXPECT_EQ(list.right, 897 - 2);
  // The 2-pixel gap is measured from the status bar's top, which depends on the font and the
  // theme, so no fixed number stands here.
  EXPECT_EQ(list.bottom, status.top - 2);
  EXPECT_EQ(ClientRectOf(Control(Win32MainWindow::kLstTextures)).top, tabs.bottom);
  EXPECT_FALSE(IsWindowVisible(Control(Win32MainWindow::kLstTextures)));

  // Inputs: the mod root two levels up, no sub folder, the kinds in order
  // with StaticMesh picked, Fast Mode off.
  EXPECT_EQ(TextOf(Control(Win32MainWindow::kTxtModPath)), L"C:\\mods\\mymod");
  EXPECT_EQ(TextOf(Control(Win32MainWindow::kTxtSubPath)), L"");
  const HWND kinds = Control(Win32MainWindow::kCbbType);
  ASSERT_EQ(SendMessageW(kinds, CB_GETCOUNT, 0, 0), 4);
  const std::array<std::wstring, 4> names = {L"StaticMesh", L"BundledMesh", L"SkinnedMesh", L"All Kinds"};
  for (int i = 0; i < 4; ++i) {
    // CB_GETLBTEXT takes no buffer length either; 64 characters are ample for these names.
    wchar_t text[64] = {};
    SendMessageW(kinds, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
    EXPECT_EQ(text, names[static_cast<size_t>(i)]);
  }
  EXPECT_EQ(SendMessageW(kinds, CB_GETCURSEL, 0, 0), 0);
  EXPECT_FALSE(window_.Inputs().fastMode);
  EXPECT_FALSE(window_.Inputs().readArchives);
  EXPECT_EQ(window_.Inputs().kinds, MeshKindSet(MeshKind::Static));

  // Tahoma 8.25 pt in every control.
  LOGFONTW font{};
  const auto used = reinterpret_cast<HFONT>(SendMessageW(Control(Win32MainWindow::kLstList), WM_GETFONT, 0, 0));
  ASSERT_NE(GetObjectW(used, sizeof font, &font), 0);
  EXPECT_STREQ(font.lfFaceName, L"Tahoma");
  // 8.25 points at 96 DPI are 8.25 * 96 / 72 = 11 pixels. The minus sign asks for the height of
  // the characters rather than of the line cell.
  EXPECT_EQ(font.lfHeight, -11);
  EXPECT_EQ(font.lfWeight, FW_NORMAL);

  // Focus moves Start, Mod Path, the list, the kinds, Sub Path, Fast Mode.
  // Then the added "..." button, "Check Templates", "Read Archives" and the
  // Game Root.
  const std::array<Win32MainWindow::ControlId, 11> order = {
      Win32MainWindow::kCmdStart,         Win32MainWindow::kTxtModPath,        Win32MainWindow::kLstList,
      Win32MainWindow::kCbbType,          Win32MainWindow::kTxtSubPath,        Win32MainWindow::kChkFastMode,
      Win32MainWindow::kCmdModPathBrowse, Win32MainWindow::kChkCheckTemplates, Win32MainWindow::kChkReadArchives,
      Win32MainWindow::kTxtGameRoot,      Win32MainWindow::kCmdStart};
  // The array names Start twice, first and last, so its 11 entries give 10 pairs and the final
  // pair checks that the focus wraps from Game Root back to Start.
  for (size_t i = 0; i + 1 < order.size(); ++i) {
    EXPECT_EQ(GetNextDlgTabItem(hwnd_, Control(order[i]), FALSE), Control(order[i + 1])) << "after " << order[i];
  }

  // The columns with their titles; the designed widths or more, Filename
  // taking the rest of the list, so there is no horizontal scroll bar.
  const HWND header = ListView_GetHeader(Control(Win32MainWindow::kLstList));
  ASSERT_EQ(Header_GetItemCount(header), kColumnCount);
  int sum = 0;
  for (int c = 0; c < kColumnCount; ++c) {
    wchar_t title[32] = {};
    HDITEMW item{};
    item.mask = HDI_TEXT | HDI_WIDTH;
    item.pszText = title;
    item.cchTextMax = 32;
    ASSERT_TRUE(Header_GetItem(header, c, &item));
    EXPECT_EQ(std::wstring(title), WideText(kColumnTitles[static_cast<size_t>(c)]));
    // Filename is left out because its width is what the other columns leave over, which may be
    // less or more than its designed width.
    if (c != static_cast<int>(Column::Filename)) {
      EXPECT_GE(item.cxy, kColumnWidths[static_cast<size_t>(c)]) << c;
    }
    sum += item.cxy;
  }
  RECT inside{};
  GetClientRect(Control(Win32MainWindow::kLstList), &inside);
  // The sum must match the client width exactly: one pixel more would bring up a horizontal scroll
  // bar, one less would leave a gap at the right.
  EXPECT_EQ(sum, inside.right);
}

TEST_F(Win32WindowTest, TheListFollowsTheSizeAndTheWindowKeepsItsMinimum) {
  RECT outer{};
  GetWindowRect(hwnd_, &outer);
  const int width = outer.right - outer.left;
  const int height = outer.bottom - outer.top;
  const HWND list = Control(Win32MainWindow::kLstList);
  const RECT before = ClientRectOf(list);

  // SetWindowPos delivers the size messages before it returns, so the new layout can be read at
  // once without pumping.
  SetWindowPos(hwnd_, nullptr, 0, 0, width + 100, height + 100, SWP_NOMOVE | SWP_NOZORDER);
  RECT grown = ClientRectOf(list);
  EXPECT_EQ(grown.left, 2);
  EXPECT_EQ(grown.top, before.top);  // below the tabs
  EXPECT_EQ(grown.right - grown.left, before.right - before.left + 100);
  EXPECT_EQ(grown.bottom - grown.top, before.bottom - before.top + 100);

  // The minimum: as designed, or wider where every control of the top row
  // needs it, with a margin, the Game Root box at its least width.
  RECT client{};
  GetClientRect(hwnd_, &client);
  GetWindowRect(hwnd_, &outer);
  // The width of both borders together. It stays the same when the window is resized, so it can
  // later turn a client coordinate into an outer width.
  const int frame = (outer.right - outer.left) - client.right;
  const HWND gameRoot = Control(Win32MainWindow::kTxtGameRoot);
  EXPECT_GT(ClientRectOf(gameRoot).right - ClientRectOf(gameRoot).left, kGameRootLeast);
  // Too small in one dimension: that one springs back, the other stays.
  SetWindowPos(hwnd_, nullptr, 0, 0, 200, 700, SWP_NOMOVE | SWP_NOZORDER);
  // At the minimum width the Game Root box has given up all its extra room. This is what makes the
  // right edges read below those of the narrowest layout.
  EXPECT_EQ(ClientRectOf(gameRoot).right - ClientRectOf(gameRoot).left, kGameRootLeast);
  int controlsRight = 0;
  for (const auto id : {Win32MainWindow::kCmdStart, Win32MainWindow::kChkFastMode, Win32MainWindow::kCmdModPathBrowse,
                        Win32MainWindow::kChkReadArchives, Win32MainWindow::kTxtGameRoot}) {
    controlsRight = std::max(controlsRight, static_cast<int>(ClientRectOf(Control(id)).right));
  }
  // The layout's own formula: the rightmost control, a margin of 8 and the borders, but not below
  // 500. With a right edge of 740 and borders of 16, for example, the minimum would be 740 + 8 +
  // 16 = 764.
  const int minimumWidth = std::max(500, controlsRight + 8 + frame);
  GetWindowRect(hwnd_, &outer);
  EXPECT_EQ(outer.right - outer.left, minimumWidth);
  EXPECT_EQ(outer.bottom - outer.top, 700);
  // Now both dimensions are too small, so both must be held at their limits at once: the computed
  // width and a height of 300.
  SetWindowPos(hwnd_, nullptr, 0, 0, 100, 100, SWP_NOMOVE | SWP_NOZORDER);
  GetWindowRect(hwnd_, &outer);
  EXPECT_EQ(outer.right - outer.left, minimumWidth);
  EXPECT_EQ(outer.bottom - outer.top, 300);
  GetClientRect(hwnd_, &client);
  EXPECT_GE(client.right, controlsRight);  // every control whole
  // Starts as zeros, so the limits read back must have been filled in by the window's own handling
  // of the message. They have to agree with the sizes that SetWindowPos was held to above.
  MINMAXINFO limits{};
  SendMessageW(hwnd_, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  EXPECT_EQ(limits.ptMinTrackSize.x, minimumWidth);
  EXPECT_EQ(limits.ptMinTrackSize.y, 300);

  // Minimizing and restoring leaves the layout as it was.
  SetWindowPos(hwnd_, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
  const RECT laidOut = ClientRectOf(list);
  // A minimized window has an empty client area. Laying the controls out for that size would
  // squash them, so the rectangles are compared with those taken just before.
  ShowWindow(hwnd_, SW_MINIMIZE);
  Pump();
  ShowWindow(hwnd_, SW_RESTORE);
  Pump();
  const RECT restored = ClientRectOf(list);
  EXPECT_EQ(restored.left, laidOut.left);
  EXPECT_EQ(restored.top, laidOut.top);
  EXPECT_EQ(restored.right, laidOut.right);
  EXPECT_EQ(restored.bottom, laidOut.bottom);
}

TEST_F(Win32WindowTest, AVirtualListShowsTheSharedRowsSortsThemAndKeepsSelItem) {
  const HWND list = Control(Win32MainWindow::kLstList);
  constexpr int kRows = 100000;
  for (int i = 1; i <= kRows; ++i) {
    // Sizes fall with the ID, so a sort by size reverses the rows.
    window_.AddResultRow(Row(i, "Z:/m/f" + std::to_string(i) + ".staticmesh", kRows - i));
  }
  // Added rows wait until they are shown together; the item count is read after this call.
  window_.ShowPendingRows();
  ASSERT_EQ(ListView_GetItemCount(list), kRows);
  EXPECT_EQ(CellText(list, 0, 0), L"1");
  EXPECT_EQ(CellText(list, kRows - 1, 1), L"Z:\\m\\f100000.staticmesh");  // shown with "\"
  EXPECT_EQ(CellText(list, kRows - 1, 2), L"0");

  // The row clicked (selected) is SelItem, and the commands act on it.
  ListView_SetItemState(list, 2, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  Pump();
  // Item 2 counts from zero, so it is the row with ID 3. That is why the copied path and the
  // opened file both end in f3.staticmesh, while opening the folder passes its path with a
  // trailing "\".
  window_.Presenter().CopyToClipboard();
  window_.Presenter().OpenFolder();
  window_.Presenter().OpenFile();
  ASSERT_EQ(desktop_.copied.size(), 1u);
  EXPECT_EQ(desktop_.copied[0], "Z:\\m\\f3.staticmesh");
  ASSERT_EQ(desktop_.opened.size(), 2u);
  EXPECT_EQ(desktop_.opened[0], "Z:\\m\\");
  EXPECT_EQ(desktop_.opened[1], "Z:\\m\\f3.staticmesh");

  // "Size" ascending: the last row comes first, the selection follows SelItem.
  window_.HeaderClicked(2);
  EXPECT_EQ(CellText(list, 0, 0), L"100000");
  EXPECT_EQ(CellText(list, 0, 2), L"0");
  // Ascending by size, the row with ID i stands at item kRows - i. The selected row has ID 3, so
  // the selection must have moved from item 2 to item 99997.
  EXPECT_EQ(ListView_GetNextItem(list, -1, LVNI_SELECTED), kRows - 3);
  const HWND header = ListView_GetHeader(list);
  HDITEMW item{};
  item.mask = HDI_FORMAT;
  ASSERT_TRUE(Header_GetItem(header, 2, &item));
  EXPECT_NE(item.fmt & HDF_SORTUP, 0);
  // Again: descending.
  window_.HeaderClicked(2);
  EXPECT_EQ(CellText(list, 0, 0), L"1");
  ASSERT_TRUE(Header_GetItem(header, 2, &item));
  EXPECT_NE(item.fmt & HDF_SORTDOWN, 0);

  // A new run empties the list; the header shows no order.
  window_.ClearRows();
  EXPECT_EQ(ListView_GetItemCount(list), 0);
  ASSERT_TRUE(Header_GetItem(header, 2, &item));
  EXPECT_EQ(item.fmt & (HDF_SORTUP | HDF_SORTDOWN), 0);
  window_.Presenter().CopyToClipboard();  // SelItem belongs to the earlier run: nothing
  // The count is still 1 from the copy made earlier, which shows that the cleared selection copied
  // nothing, not even an empty text.
  EXPECT_EQ(desktop_.copied.size(), 1u);
}

// Counts the pixels of the list drawn in dark red inside a rectangle (a
// copy of the screen's pixels, taken at once).
int DarkRedPixels(HWND list, const RECT& area) {
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  // A negative height makes the first row in memory the top one.
  info.bmiHeader.biHeight = -height;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  // The list's own context uses its client coordinates, the same as the cell rectangles passed in.
  // It yields what is on the screen, so the list must have been painted and be uncovered when this
  // is called.
  const HDC screen = GetDC(list);
  const HDC memory = CreateCompatibleDC(screen);
  const HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  const HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY);
  // GDI may batch its drawing calls. The pixels are read straight from memory below, so the copy
  // has to be finished first.
  GdiFlush();
  int n = 0;
  const auto* pixels = static_cast<const uint32_t*>(bits);
  // At 32 bits per pixel the rows need no padding, so the bitmap can be walked as one run of width
  // * height values.
  for (int i = 0; i < width * height; ++i) {
    if ((pixels[i] & 0xFFFFFF) == 0xBF0000) ++n;  // red 191, green 0, blue 0 (BGRX in memory)
  }
  // The bitmap must be taken out of the memory context before it is deleted, because GDI does not
  // delete an object that is still selected.
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(list, screen);
  return n;
}

TEST_F(Win32WindowTest, ProblemsAndUnreadableFilesAreDrawnInDarkRed) {
  const HWND list = Control(Win32MainWindow::kLstList);
  window_.AddResultRow(Row(1, "Z:/m/good.staticmesh", 10, "NaNs (3)"));
  window_.AddResultRow(Row(2, "Z:/m/broken.staticmesh", 0, "", true));
  window_.ShowPendingRows();
  // Paints the list before returning, so the pixels counted below are those of the two new rows.
  RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  Pump();

  RECT cell{};
  ASSERT_TRUE(ListView_GetSubItemRect(list, 0, 4, LVIR_LABEL, &cell));
  // Column 4 is Error and column 1 is Filename. The four checks pin down which cell turns red: the
  // Error cell for a file with findings, the path for a file that could not be read, and neither
  // that readable file's path nor the unreadable one's size.
  EXPECT_GT(DarkRedPixels(list, cell), 0) << "the Error cell";
  ASSERT_TRUE(ListView_GetSubItemRect(list, 0, 1, LVIR_LABEL, &cell));
  EXPECT_EQ(DarkRedPixels(list, cell), 0) << "a readable file's path";
  ASSERT_TRUE(ListView_GetSubItemRect(list, 1, 1, LVIR_LABEL, &cell));
  EXPECT_GT(DarkRedPixels(list, cell), 0) << "an unreadable file's path";
  ASSERT_TRUE(ListView_GetSubItemRect(list, 1, 2, LVIR_LABEL, &cell));
  EXPECT_EQ(DarkRedPixels(list, cell), 0) << "the size";
}

TEST_F(Win32WindowTest, ACloseWhileAStoppedScanReturnsClosesOnceItHasReturned) {
  SetWindowTextW(Control(Win32MainWindow::kTxtModPath), WideText(kDemoMod).c_str());
  SetWindowTextW(Control(Win32MainWindow::kTxtSubPath), L"objects/props");
  // Stop, then close, both queued before the loop's first turn.
  PostMessageW(hwnd_, WM_COMMAND, MAKEWPARAM(Win32MainWindow::kCmdStart, BN_CLICKED),
               reinterpret_cast<LPARAM>(Control(Win32MainWindow::kCmdStart)));
  PostMessageW(hwnd_, WM_CLOSE, 0, 0);
  // Returns while the walk is still active. The two messages posted above are then already
  // waiting: the click on Start during a run means Stop, and the close finds a walk that has not
  // returned yet.
  window_.StartClicked();
  EXPECT_FALSE(PumpWhileWalkActive(window_));
  EXPECT_EQ(StatusText(Control(Win32MainWindow::kStsMain)), L"Aborted by user...");
  EXPECT_TRUE(IsWindow(hwnd_)) << "the close waits for the walk to return";
  // The window closes in this pump, after the walk is over, and posts its quit message. The pump
  // before must not have seen one, or the window would have gone while the walk was still using
  // it.
  EXPECT_TRUE(Pump());
  EXPECT_FALSE(IsWindow(hwnd_));
}

TEST_F(Win32WindowTest, AScanListsTheRowsWithTheirNativePaths) {
  const std::string& mod = kDemoMod;  // "/" between its components
  SetWindowTextW(Control(Win32MainWindow::kTxtModPath), WideText(mod).c_str());
  SetWindowTextW(Control(Win32MainWindow::kTxtSubPath), L"objects\\props");
  EXPECT_EQ(window_.Presenter().ScanJobs(), 0) << "one thread per core";
  window_.StartClicked();
  PumpWhileWalkActive(window_);
  const HWND list = Control(Win32MainWindow::kLstList);
  ASSERT_EQ(ListView_GetItemCount(list), 4);
  // The demo path contains "/", whereas the list shows "\" throughout. With a Mod Path of "Z:/a"
  // the expected cell is "Z:\a\objects\props\barrel.staticmesh".
  std::wstring want = WideText(kDemoMod) + L"\\objects\\props\\barrel.staticmesh";
  for (wchar_t& c : want) c = c == L'/' ? L'\\' : c;
  EXPECT_EQ(CellText(list, 0, 1), want);
  EXPECT_EQ(StatusText(Control(Win32MainWindow::kStsMain)), L"Finished...");
  EXPECT_EQ(TextOf(Control(Win32MainWindow::kCmdStart)), L"Start");
}

// --- Additions: summary, triage, details, settings, keys -------------------

// While alive, answers each "Vellmark" box on another thread and records
// its text; can tick the failure box's check box first.
class BoxAnswerer {
 public:
  // A modal box holds up the thread that shows it, which here is the test's own, so the answer has
  // to come from a second thread. Create one before the call that brings up the box.
  explicit BoxAnswerer(bool tick = false) : tick_(tick), thread_([this] { Loop(); }) {}
  // The thread is stopped and joined before the members it uses are destroyed.
  ~BoxAnswerer() {
    stop_ = true;
    thread_.join();
  }
  // Returns a copy made under the lock, as the other thread may add a text at the same time.
  std::vector<std::wstring> Texts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return texts_;
  }

 private:
  void Loop() {
    while (!stop_) {
      // "#32770" is the window class of the system's dialogs. An invisible box is passed over
      // until a later turn, because it may not have its controls and texts yet.
      if (const HWND box = FindWindowW(L"#32770", L"Vellmark"); box != nullptr && IsWindowVisible(box)) {
        std::wstring text;
        EnumChildWindows(
            box,
            [](HWND child, LPARAM data) -> BOOL {
              wchar_t cls[32] = {};
              GetClassNameW(child, cls, 32);
              // Only static controls count, so button and check box labels stay out of the
              // recorded text. Several statics are joined in the order they are enumerated.
              if (std::wstring(cls) == L"Static") {
                wchar_t t[1024] = {};
                GetWindowTextW(child, t, 1024);
                *reinterpret_cast<std::wstring*>(data) += t;
              }
              return TRUE;
            },
            reinterpret_cast<LPARAM>(&text));
        {
          // The text is stored before the box is answered. Once the call that showed the box has
          // returned, the test can therefore read it without waiting. The lock is not held while
          // messages are sent to the box.
          std::lock_guard<std::mutex> lock(mutex_);
          texts_.push_back(text);
        }
        if (tick_) {
          // The failure box's check box: the one "Button" that is a check box.
          EnumChildWindows(
              box,
              [](HWND child, LPARAM) -> BOOL {
                // The low bits of a button's style are a type number rather than separate flags,
                // so they are masked out and compared as a whole.
                if ((GetWindowLongW(child, GWL_STYLE) & BS_TYPEMASK) == BS_AUTOCHECKBOX) {
                  SendMessageW(child, BM_SETCHECK, BST_CHECKED, 0);
                }
                return TRUE;
              },
              0);
        }
        // Has the same effect as pressing OK. The loop after it waits until the box is gone, so
        // that one box is not found again and recorded twice.
        SendMessageW(box, WM_COMMAND, IDOK, 0);
        while (IsWindow(box) && IsWindowVisible(box) && !stop_) Sleep(5);
      }
      Sleep(10);
    }
  }
  bool tick_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::wstring> texts_;
  // Declared last on purpose: members are initialized in declaration order, and the thread starts
  // running Loop() at once, which reads the flags and uses the mutex and the list.
  std::thread thread_;
};

std::wstring StatusPart(HWND status, int part) {
  wchar_t text[1024] = {};
  SendMessageW(status, SB_GETTEXTW, part, reinterpret_cast<LPARAM>(text));
  return text;
}

// Adds a scan of the demo mod that has ended by the time it returns, selection of a single row,
// and commands sent as the keyboard would send them.
class Win32AdditionsTest : public Win32WindowTest {
 protected:
  void ScanDemo(const wchar_t* sub) {
    SetWindowTextW(Control(Win32MainWindow::kTxtModPath), WideText(kDemoMod).c_str());
    SetWindowTextW(Control(Win32MainWindow::kTxtSubPath), sub);
    window_.StartClicked();
    PumpWhileWalkActive(window_);
  }
  HWND List() const { return Control(Win32MainWindow::kLstList); }
  void Select(int item) {
    // Item -1 means every item. The list allows several selected rows, so without this the new one
    // would be added to the earlier selection.
    ListView_SetItemState(List(), -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_SetItemState(List(), item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    Pump();
  }
  // A key as the window's message loop takes it.
  void Command(int id, int code = 1) { SendMessageW(hwnd_, WM_COMMAND, MAKEWPARAM(id, code), 0); }
};

TEST_F(Win32AdditionsTest, TheSummaryHasItsOwnPartOfTheStatusBar) {
  ScanDemo(L"objects/props");
  const HWND status = Control(Win32MainWindow::kStsMain);
  // Part 0 holds the status message and part 1 the summary, so a new message does not overwrite
  // the numbers.
  EXPECT_EQ(SendMessageW(status, SB_GETPARTS, 0, 0), 2);
  EXPECT_EQ(StatusPart(status, 0), L"Finished...");
  EXPECT_EQ(StatusPart(status, 1), L"4 files, 3 with findings, 0 unreadable; TexMem summed over rows: 2.0 KiB (2048 "
                                   L"bytes); distinct textures: 1 file, 2.0 KiB (2048 bytes)");

  // A Sub Path that is not there: a box, the status says why, no summary.
  BoxAnswerer boxes;
  ScanDemo(L"nope");
  const std::wstring why = L"Sub Path not found below the Mod Path: " + WideText(kDemoMod) + L"\\nope\\";
  std::wstring want = why;
  for (wchar_t& c : want) c = c == L'/' ? L'\\' : c;
  EXPECT_EQ(StatusPart(status, 0), want);
  // The summary of the scan before must be gone, or it would appear to describe the failed start.
  EXPECT_EQ(StatusPart(status, 1), L"");
  Sleep(100);
  ASSERT_EQ(boxes.Texts().size(), 1u);
}

TEST_F(Win32AdditionsTest, TheTexturesTabListsEachTextureOnceAndShowsTheMeshesNamingIt) {
  ScanDemo(L"objects/props");
  const HWND textures = Control(Win32MainWindow::kLstTextures);
  const HWND tabs = Control(Win32MainWindow::kTabLists);
  // Reads the title of the first tab, which changes while the meshes' list is narrowed to one
  // texture. The control copies into the buffer given, so its size must be set before the call.
  const auto caption = [&] {
    wchar_t text[128] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 128;
    TabCtrl_GetItem(tabs, 0, &item);
    return std::wstring(text);
  };
  window_.ShowTab(1);
  EXPECT_TRUE(IsWindowVisible(textures));
  EXPECT_FALSE(IsWindowVisible(List()));
  // Two textures are named, but one of them is not found. That is why the summary of the same scan
  // counts one distinct file with 2048 bytes.
  ASSERT_EQ(ListView_GetItemCount(textures), 2);
  EXPECT_EQ(CellText(textures, 0, 1), L"objects\\props\\textures\\lamp_c.dds");
  EXPECT_EQ(CellText(textures, 0, 3), L"2048");
  EXPECT_EQ(CellText(textures, 0, 4), L"DXT1");
  EXPECT_EQ(CellText(textures, 1, 2), L"not found");

  // Show Meshes: the meshes' list again, with the lamp alone; then every mesh.
  window_.Presenter().TexturePressed(0);
  window_.Presenter().ShowTextureMeshes();
  Pump();
  EXPECT_TRUE(IsWindowVisible(List()));
  EXPECT_EQ(TabCtrl_GetCurSel(tabs), 0);
  EXPECT_EQ(caption(), L"Meshes naming lamp_c.dds");
  ASSERT_EQ(ListView_GetItemCount(List()), 1);
  EXPECT_TRUE(CellText(List(), 0, 1).ends_with(L"\\lamp.staticmesh")) << CellText(List(), 0, 1);
  window_.Presenter().ShowAllMeshes();
  Pump();
  EXPECT_EQ(ListView_GetItemCount(List()), 4);
  EXPECT_EQ(caption(), L"Meshes");
}

TEST_F(Win32AdditionsTest, AStartTakesTheModPathsSettingsFileIntoTheInputs) {
  namespace fs = std::filesystem;
  const fs::path mod = fs::temp_directory_path() / "vellmark-settings-test";
  // A run that ended at a failed assertion leaves the folder behind, and the copy below would fail
  // on files that already exist.
  fs::remove_all(mod);
  fs::copy(fs::path(WideText(kDemoMod)), mod, fs::copy_options::recursive);
  // The stream is a temporary, so the file is written out and closed at the end of this statement,
  // before Start reads it.
  std::ofstream(mod / "vellmark.toml") << "kinds = [\"bundledmesh\"]\nfast = true\n";
  SetWindowTextW(Control(Win32MainWindow::kTxtModPath), mod.wstring().c_str());
  SetWindowTextW(Control(Win32MainWindow::kTxtSubPath), L"");
  window_.StartClicked();
  PumpWhileWalkActive(window_);
  // Sub Path is empty, so the whole mod is walked. The single row shows that the file's kind took
  // the place of StaticMesh, which was picked when the window opened.
  ASSERT_EQ(ListView_GetItemCount(List()), 1);
  EXPECT_TRUE(CellText(List(), 0, 1).ends_with(L"\\objects\\vehicles\\jeep.bundledmesh")) << CellText(List(), 0, 1);
  EXPECT_EQ(TextOf(Control(Win32MainWindow::kCbbType)), L"BundledMesh");
  EXPECT_EQ(SendMessageW(Control(Win32MainWindow::kChkFastMode), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(StatusPart(Control(Win32MainWindow::kStsMain), 0), L"Finished... (settings from vellmark.toml)");

  // A file with an error is said in a box, and nothing starts.
  std::ofstream(mod / "vellmark.toml") << "kinds = [\"bundledmesh\"]\nfast = 1\n";
  {
    BoxAnswerer boxes;
    window_.StartClicked();
    Sleep(100);
    EXPECT_FALSE(window_.Run().WalkActive());
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_NE(boxes.Texts()[0].find(L"vellmark.toml:2: fast: must be true or false, not an integer"),
              std::wstring::npos)
        << boxes.Texts()[0];
  }
  // The refused start has not cleared the list; the row is still the one from the run before.
  EXPECT_EQ(ListView_GetItemCount(List()), 1);
  fs::remove_all(mod);
}

TEST_F(Win32AdditionsTest, TheFailureBoxsCheckBoxSaysWhetherItWasTicked) {
  for (const bool tick : {true, false}) {
    BoxAnswerer boxes(tick);
    // Returns once the box has been answered, so the result is the tick the other thread had set
    // before pressing OK. Running it both ways shows that the answer is not fixed.
    EXPECT_EQ(window_.ShowBoxWithCheckBox("LoadMesh\nwhy", "Do not show this again during this scan"), tick);
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0], L"LoadMesh\nwhy");
  }
}

TEST_F(Win32AdditionsTest, ProblemsOnlyRelativePathsAndCopyOfSeveralRows) {
  ScanDemo(L"objects/props");
  Command(Win32MainWindow::kMnuProblemsOnly);  // Ctrl+P
  ASSERT_EQ(ListView_GetItemCount(List()), 3);
  // The third row shown has ID 4, so the row without problems, which the filter leaves out, is one
  // of the first three. The same command a second time brings it back.
  EXPECT_EQ(CellText(List(), 2, 0), L"4");
  EXPECT_NE(window_.SummaryShown().find("; problems only: 3 of 4 rows shown (Ctrl+P)"), std::string::npos);
  Command(Win32MainWindow::kMnuProblemsOnly);
  ASSERT_EQ(ListView_GetItemCount(List()), 4);

  window_.SetRelativePaths(true);
  EXPECT_EQ(CellText(List(), 0, 1), L"objects\\props\\barrel.staticmesh");
  ListView_SetItemState(List(), 0, LVIS_SELECTED, LVIS_SELECTED);
  ListView_SetItemState(List(), 3, LVIS_SELECTED, LVIS_SELECTED);
  window_.Presenter().CopyToClipboard();
  ASSERT_EQ(desktop_.copied.size(), 1u);
  std::string mod = kDemoMod;
  for (char& c : mod) c = c == '/' ? '\\' : c;
  // The copied paths are absolute although the list shows relative ones. They are joined by a
  // newline, with none after the last.
  EXPECT_EQ(desktop_.copied[0], mod + "\\objects\\props\\barrel.staticmesh\n" + mod + "\\objects\\props\\rock.staticmesh");
}

TEST_F(Win32AdditionsTest, SaveListAsWritesTheRowsShownAndTellsAFailure) {
  ScanDemo(L"objects/props");
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "vellmark-save-test";
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "list.csv").string();
  // The format passed in disagrees with the ".csv" in the name, and the header line checked below
  // shows that CSV was written.
  ASSERT_TRUE(window_.SaveListTo(path, ReportFormat::Sarif));  // the name decides
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // Windows does not remove a file that is held open, so the stream must be closed before the
  // folder is deleted.
  in.close();
  // A search backwards from position 0 can match only at the start, so this asks whether the text
  // begins with the header line and the first row's ID.
  EXPECT_EQ(text.str().rfind("ID,Filename,Size,TexMem,Error,Ver,u2,ReadFailed,LoadError\n1,", 0), 0u) << text.str();
  EXPECT_EQ(StatusPart(Control(Win32MainWindow::kStsMain), 0).rfind(L"Saved 4 rows to ", 0), 0u);
  std::filesystem::remove_all(folder);

  BoxAnswerer boxes;
  // The folder was removed above, so the path's parent folders do not exist and the file cannot be
  // created.
  EXPECT_FALSE(window_.SaveListTo((folder / "no" / "list.jsonl").string(), ReportFormat::Csv));
  ASSERT_EQ(boxes.Texts().size(), 1u);
  EXPECT_EQ(boxes.Texts()[0].rfind(L"Could not save the list to:", 0), 0u) << boxes.Texts()[0];
}

TEST_F(Win32AdditionsTest, DetailsShowTheFindingsAndTheTrace) {
  ScanDemo(L"objects/props");
  Select(0);
  SetFocus(List());
  // Enter means different things in different controls: in the list it opens the details, in Sub
  // Path it starts a scan. The focus must therefore be set first.
  Command(IDOK);  // Enter in the list
  const HWND details = window_.DetailsWindow();
  ASSERT_NE(details, nullptr);
  EXPECT_TRUE(IsWindowVisible(details));
  // The trace follows once the file is read again, while the loop turns.
  EXPECT_TRUE(window_.Presenter().DetailsLoading());
  // At most 4000 turns with 5 ms of sleep, about twenty seconds. The helper for a scan does not
  // fit here, because it watches the walk, and no walk is active while the details load.
  for (int i = 0; i < 4000 && window_.Presenter().DetailsLoading(); ++i) {
    Pump();
    Sleep(5);
  }
  ASSERT_FALSE(window_.Presenter().DetailsLoading());
  const HWND text = GetWindow(details, GW_CHILD);
  // The length leaves out the terminator that GetWindowTextW writes, hence the one extra
  // character. It stays at the end of the string, which does not disturb the searches below.
  std::wstring shown(static_cast<size_t>(GetWindowTextLengthW(text)) + 1, L'\0');
  GetWindowTextW(text, shown.data(), static_cast<int>(shown.size()));
  EXPECT_NE(shown.find(L"mixup: GEOM0 LOD1: LOD 1 has 200 polygons"), std::wstring::npos);
  EXPECT_NE(shown.find(L"Loader trace (the file read again now):\r\n  head start at 0"), std::wstring::npos);
  EXPECT_NE(shown.find(L"What to change:\r\n  mixup: "), std::wstring::npos);
  // The keyboard focus is in the text, also after the messages queued behind it.
  Pump();
  EXPECT_EQ(GetFocus(), text);
  // The first line, the file's path, fits.
  RECT inside{};
  GetClientRect(text, &inside);
  const std::wstring first = shown.substr(0, shown.find(L"\r\n"));
  const HDC dc = GetDC(text);
  const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(text, WM_GETFONT, 0, 0)));
  SIZE line{};
  GetTextExtentPoint32W(dc, first.c_str(), static_cast<int>(first.size()), &line);
  SelectObject(dc, old);
  ReleaseDC(text, dc);
  EXPECT_LE(line.cx, inside.right) << "the first line runs off the right edge";
  // A "Close" button closes it.
  const HWND close = GetDlgItem(details, IDCANCEL);
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(TextOf(close), L"Close");
  SendMessageW(close, BM_CLICK, 0, 0);
  EXPECT_FALSE(IsWindowVisible(details));
}

TEST_F(Win32AdditionsTest, AnOpenNoProgramTakesIsToldAndEnterStartsEscapeStops) {
  ScanDemo(L"objects/props");
  Select(1);
  // The window is now told that the open failed, and it must pass that on to the user in a box.
  desktop_.opens = false;
  {
    BoxAnswerer boxes;
    window_.Presenter().OpenFile();
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0].rfind(L"No program could open the file:", 0), 0u) << boxes.Texts()[0];
  }

  // Enter in Sub Path starts; Escape, queued for the loop's first turn, stops.
  SetWindowTextW(Control(Win32MainWindow::kTxtSubPath), L"objects\\props");
  SetFocus(Control(Win32MainWindow::kTxtSubPath));
  // Escape is posted before Enter is sent, yet Enter is handled first: a sent message goes
  // straight to the window, while the posted one waits for the loop. The scan is thus running when
  // Escape is taken from the queue.
  PostMessageW(hwnd_, WM_COMMAND, IDCANCEL, 0);
  Command(IDOK, 0);
  EXPECT_TRUE(window_.Run().Running());  // Enter returned at once
  PumpWhileWalkActive(window_);
  EXPECT_EQ(StatusText(Control(Win32MainWindow::kStsMain)), L"Aborted by user...");
  // The stop came on the loop's first turn, before a row was listed, and the rows of the scan
  // before were cleared at the start.
  EXPECT_EQ(ListView_GetItemCount(List()), 0);
}

TEST_F(Win32AdditionsTest, AFolderDroppedOnTheWindowBecomesTheModPath) {
  const auto drop = [&](const std::wstring& path) {
    // The header is followed by a list of paths in which each ends with a null and one more null
    // ends the list. For a single path that makes two extra characters; the zeroed memory supplies
    // both.
    const size_t bytes = sizeof(DROPFILES) + (path.size() + 2) * sizeof(wchar_t);
    const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    auto* files = static_cast<DROPFILES*>(GlobalLock(memory));
    files->pFiles = sizeof(DROPFILES);
    files->fWide = TRUE;
    std::wmemcpy(reinterpret_cast<wchar_t*>(files + 1), path.c_str(), path.size());
    GlobalUnlock(memory);
    // The memory is not freed here: by the convention of WM_DROPFILES the receiver releases it
    // when it has finished with the drop.
    SendMessageW(hwnd_, WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
  };
  SetWindowTextW(Control(Win32MainWindow::kTxtModPath), L"before");
  drop(WideText(kDemoMod + "/objects/props/rock.staticmesh"));  // a file is no Mod Path
  EXPECT_EQ(TextOf(Control(Win32MainWindow::kTxtModPath)), L"before");
  drop(WideText(kDemoMod + "/objects"));
  EXPECT_EQ(TextOf(Control(Win32MainWindow::kTxtModPath)), WideText(kDemoMod + "/objects"));
}

TEST_F(Win32AdditionsTest, TheFilenameColumnTakesTheWidthTheWindowGains) {
  RECT outer{};
  GetWindowRect(hwnd_, &outer);
  const int filename = ListView_GetColumnWidth(List(), 1);
  const int error = ListView_GetColumnWidth(List(), 4);
  SetWindowPos(hwnd_, nullptr, 0, 0, outer.right - outer.left + 100, outer.bottom - outer.top, SWP_NOMOVE | SWP_NOZORDER);
  // The full 100 pixels go to Filename, and Error keeps its width.
  EXPECT_EQ(ListView_GetColumnWidth(List(), 1), filename + 100);
  EXPECT_EQ(ListView_GetColumnWidth(List(), 4), error);
}

// Keeps the settings in memory, so that two windows in turn can share them without touching the
// user's own. A key that was not written reads as no value, which differs from an empty one.
class MapStore final : public SettingsStore {
 public:
  std::optional<std::string> Read(std::string_view key) const override {
    const auto at = values.find(std::string(key));
    if (at == values.end()) return std::nullopt;
    return at->second;
  }
  void Write(std::string_view key, std::string_view value) override { values[std::string(key)] = value; }
  std::map<std::string, std::string> values;
};

// The first window is filled in, closed and destroyed; a second one built on the same store must
// then come up with those inputs. The store and the desktop are declared before both windows, so
// they outlive them.
TEST(Win32SettingsTest, InputsAndColumnsAreRememberedAndASystemFolderIsNotProposed) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);
  MapStore store;
  RecordingDesktop desktop;
  {
    Win32MainWindow first(GetModuleHandleW(nullptr), NativeFileSystem(), desktop, "C:\\Program Files\\Vellmark",
                          &store, "C:\\Users\\me");
    ASSERT_TRUE(first.Create());
    EXPECT_EQ(TextOf(first.Control(Win32MainWindow::kTxtModPath)), L"C:\\Users\\me");  // "C:" is no mod root
    SetWindowTextW(first.Control(Win32MainWindow::kTxtModPath), L"D:\\mods\\x");
    SetWindowTextW(first.Control(Win32MainWindow::kTxtSubPath), L"objects");
    // Index 3 is "All Kinds", which the second window must report as the full set.
    SendMessageW(first.Control(Win32MainWindow::kCbbType), CB_SETCURSEL, 3, 0);
    SendMessageW(first.Control(Win32MainWindow::kChkReadArchives), BM_SETCHECK, BST_CHECKED, 0);
    // Game Root proposes the Mod Path's, greyed, until typed.
    const HWND gameRoot = first.Control(Win32MainWindow::kTxtGameRoot);
    wchar_t cue[64] = {};
    SendMessageW(gameRoot, EM_GETCUEBANNER, reinterpret_cast<WPARAM>(cue), 64);
    // The proposal lies two levels above the Mod Path: from "D:\mods\x" that is "D:\". It is a
    // hint drawn in the empty box, so the input itself still reads as empty.
    EXPECT_STREQ(cue, L"D:\\");
    EXPECT_EQ(first.Inputs().gameRoot, "");
    SetWindowTextW(gameRoot, L"E:\\Game");
    ListView_SetColumnWidth(first.Control(Win32MainWindow::kLstList), 4, 250);
    first.HeaderClicked(3);
    SendMessageW(first.Handle(), WM_CLOSE, 0, 0);
    // Takes the first window's quit message off the thread's queue, so that it is not left for the
    // second window.
    Pump();
  }
  EXPECT_EQ(store.values["Inputs/ModPath"], "D:\\mods\\x");
  Win32MainWindow second(GetModuleHandleW(nullptr), NativeFileSystem(), desktop, "C:\\Program Files\\Vellmark",
                         &store, "C:\\Users\\me");
  ASSERT_TRUE(second.Create());
  EXPECT_EQ(TextOf(second.Control(Win32MainWindow::kTxtModPath)), L"D:\\mods\\x");
  EXPECT_EQ(TextOf(second.Control(Win32MainWindow::kTxtSubPath)), L"objects");
  EXPECT_EQ(second.Inputs().kinds, MeshKindSet::All());
  EXPECT_TRUE(second.Inputs().readArchives);
  EXPECT_EQ(second.Inputs().gameRoot, "E:\\Game");
  // A Mod Path far past the edit control's own limit is kept whole.
  const std::wstring longPath = L"D:\\" + std::wstring(100000, L'm');
  SetWindowTextW(second.Control(Win32MainWindow::kTxtModPath), longPath.c_str());
  // Counts UTF-8 bytes on one side and wide characters on the other. They agree because the path
  // is plain ASCII: 3 + 100000 = 100003 in both.
  EXPECT_EQ(second.Inputs().modPath.size(), longPath.size());
  EXPECT_EQ(ListView_GetColumnWidth(second.Control(Win32MainWindow::kLstList), 4), 250);
  // One click on header 3 was enough to make TexMem the sort key, and the new window takes it over
  // before it has listed a row.
  EXPECT_EQ(second.List().SortKey(), Column::TexMem);
  SendMessageW(second.Handle(), WM_CLOSE, 0, 0);
  Pump();
}

TEST(Win32DesktopServicesTest, TheClipboardGetsExactlyTheTextAsUnicode) {
  // A bare window that is not shown; it exists because the clipboard needs an owner when text is
  // put on it.
  const HWND owner = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(owner, nullptr);
  Win32DesktopServices desktop;
  desktop.SetClipboardOwner(owner);
  // The letters outside ASCII are spelled as UTF-8 bytes, so the test does not depend on the
  // encoding the compiler assumes for the source.
  const std::string path = "Z:\\mods\\\xC3\x96lfass\\\xCE\x8E\xCE\xB4\xCF\x81\xCE\xB1.staticmesh";  // Ölfass, Ύδρα
  desktop.CopyText(path);

  ASSERT_TRUE(OpenClipboard(owner));
  const HANDLE data = GetClipboardData(CF_UNICODETEXT);
  std::wstring got;
  if (data != nullptr) {
    // Copied into the string while the memory is locked. The handle belongs to the clipboard, so
    // it is unlocked but not freed.
    got = static_cast<const wchar_t*>(GlobalLock(data));
    GlobalUnlock(data);
  }
  CloseClipboard();
  DestroyWindow(owner);
  // Compared after the clipboard is closed and the window destroyed, so a mismatch does not leave
  // the clipboard locked for other programs.
  EXPECT_EQ(got, WideText(path));
}

}  // namespace
}  // namespace vellmark
