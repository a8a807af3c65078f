/*
 * Runs the program's main window: it turns Windows messages into calls to the presenter and
 * carries out what the presenter asks of the view. Input arrives through WindowProc, HandleMessage
 * and HandleNotify, goes to presenter_, and comes back as calls such as ShowNewRows, SetStatusText
 * or ShowDetails. While a walk is active, a timer makes the presenter drain the run's events on
 * the window's own thread. Create must succeed before the window is used, and within it the DPI,
 * the fonts, the controls, the settings and the layout follow in that order. RunMessageLoop offers
 * each message to TranslateForWindow before dispatching it.
 */
#include "win32/main_window_win32.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <array>
#include <cwchar>

#include "platform/native_paths.h"
#include "platform/windows_file_system.h"
#include "util/text.h"
#include "win32/file_dialogs_win32.h"
#include "win32/message_box_win32.h"
#include "win32/metrics_win32.h"
#include "win32/text_win32.h"
#include "window/app_info.h"

namespace vellmark {
namespace {

constexpr wchar_t kWindowClass[] = L"Vellmark.frmMain";
// Timer ids are told apart in WM_TIMER, so the two must differ.
constexpr UINT_PTR kNoticeTimer = 1;
constexpr UINT_PTR kDrainTimer = 2;  // drains the run's events while a walk is active
constexpr int kIconResource = 1;  // the program's icon in the resource script
constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr DWORD kWindowExStyle = WS_EX_CONTROLPARENT;

HFONT MakeTahoma(UINT dpi, LONG weight) {
  LOGFONTW font{};
  // The size is in hundredths of a point, which MulDiv can take as whole numbers. At 96 DPI it
  // gives 825 * 96 / 7200 = 11 pixels, at 144 DPI 16.5, rounded to 17.
  font.lfHeight = -MulDiv(825, static_cast<int>(dpi), 7200);  // 8.25 pt
  font.lfWeight = weight;
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfOutPrecision = OUT_DEFAULT_PRECIS;
  font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  font.lfQuality = DEFAULT_QUALITY;
  font.lfPitchAndFamily = DEFAULT_PITCH | FF_SWISS;
  std::wcsncpy(font.lfFaceName, L"Tahoma", LF_FACESIZE - 1);
  return CreateFontIndirectW(&font);
}

}  // namespace

// No window exists until Create. list_ and the two views are built from what presenter_ and list_
// hand out, so the class must declare presenter_ before list_, and list_ before listView_: members
// are initialised in the order of their declaration, not of this list.
Win32MainWindow::Win32MainWindow(HINSTANCE instance, const FileSystem& fs, DesktopServices& desktop,
                                 std::string_view programFolder, SettingsStore* settings, std::string_view homeFolder)
    : instance_(instance),
      programFolder_(programFolder),
      settings_(settings),
      homeFolder_(homeFolder),
      presenter_(*this, fs, desktop),
      list_(presenter_.List()),
      listView_(list_),
      textureView_(presenter_.Textures()) {}

Win32MainWindow::~Win32MainWindow() {
  // Gone with its owner: no quit message for a loop that may run on.
  quitOnDestroy_ = false;
  // Destroyed before the fonts, which its controls still use. WM_NCDESTROY sets hwnd_ to null, so
  // a window the user has already closed is not destroyed twice.
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
  if (mnuContext_ != nullptr) DestroyMenu(mnuContext_);
  if (mnuTextures_ != nullptr) DestroyMenu(mnuTextures_);
  if (font_ != nullptr) DeleteObject(font_);
  if (boldFont_ != nullptr) DeleteObject(boldFont_);
  if (accelerators_ != nullptr) DestroyAcceleratorTable(accelerators_);
}

// From the 96 DPI units of the design to the window's pixels: 24 becomes 36 at 144 DPI.
int Win32MainWindow::Scale(int pixels) const { return MulDiv(pixels, static_cast<int>(dpi_), 96); }

bool Win32MainWindow::Create() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  // Registered only when the instance does not have the class yet, so a second window can share
  // it.
  if (!GetClassInfoExW(instance_, kWindowClass, &wc)) {
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = &Win32MainWindow::WindowProc;
    wc.hInstance = instance_;
    wc.hIcon = static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON, 0, 0,
                                             LR_DEFAULTSIZE | LR_SHARED));
    wc.hIconSm = static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                                               LR_SHARED));
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    wc.lpszClassName = kWindowClass;
    if (RegisterClassExW(&wc) == 0) return false;
  }

  // Created on the primary monitor, then sized for its DPI and centred there.
  const std::wstring caption = WideText(WindowCaption());
  // The handle is not stored here: WindowProc gets "this" with WM_NCCREATE and sets hwnd_ before
  // this call returns, so that messages sent during creation already reach the object.
  if (CreateWindowExW(kWindowExStyle, kWindowClass, caption.c_str(), kWindowStyle, 0, 0, 200, 150, nullptr,
                      nullptr, instance_, this) == nullptr) {
    return false;
  }
  // The DPI is known only once the window is on a monitor. The fonts depend on it, and the
  // controls on both.
  dpi_ = DpiOfWindow(hwnd_);
  MakeFonts();
  CreateControls();

  const SIZE outer =
      OuterSize(Scale(kDesignClient.width), Scale(kDesignClient.height), kWindowStyle, kWindowExStyle, dpi_);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  // Stands in when the monitor cannot be asked: an area of the window's own size, which puts the
  // window at 0, 0.
  RECT area{0, 0, outer.cx, outer.cy};
  if (GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTOPRIMARY), &monitor)) area = monitor.rcWork;
  // A window larger than the work area starts at its edge, with its caption in reach. For 1000
  // pixels in 800, (800 - 1000) / 2 = -100 is raised to 0.
  const int left = area.left + std::max(0L, (area.right - area.left - outer.cx) / 2);
  const int top = area.top + std::max(0L, (area.bottom - area.top - outer.cy) / 2);
  SetWindowPos(hwnd_, nullptr, left, top, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  // After the centring, so that a remembered place replaces it. Without a store the window stays
  // centred with its defaults.
  if (settings_ != nullptr) ApplySettings(ReadWindowSettings(*settings_));
  LayOut();

  // Keys of the whole window; Enter and Escape come as IDOK and IDCANCEL.
  std::array<ACCEL, 3> keys = {{
      {FCONTROL | FVIRTKEY, 'P', kMnuProblemsOnly},
      {FCONTROL | FVIRTKEY, 'S', kMnuSaveListAs},
      {FCONTROL | FVIRTKEY, 'O', kCmdModPathBrowse},
  }};
  accelerators_ = CreateAcceleratorTableW(keys.data(), static_cast<int>(keys.size()));
  DragAcceptFiles(hwnd_, TRUE);
  return true;
}

int Win32MainWindow::ShowCommand(int requested) const {
  // A remembered maximized state applies only to an ordinary start. SW_SHOWNORMAL becomes
  // SW_SHOWMAXIMIZED, but a request such as SW_SHOWMINIMIZED is kept.
  const bool plain = requested == SW_SHOWNORMAL || requested == SW_SHOWDEFAULT || requested == SW_SHOW;
  return startMaximized_ && plain ? SW_SHOWMAXIMIZED : requested;
}

void Win32MainWindow::MakeFonts() {
  // The old fonts are deleted only at the end, once the list view and every child have been given
  // the new ones; a control must not draw with a deleted font.
  const HFONT oldFont = font_;
  const HFONT oldBold = boldFont_;
  font_ = MakeTahoma(dpi_, FW_NORMAL);
  boldFont_ = MakeTahoma(dpi_, FW_BOLD);
  listView_.SetFonts(font_, boldFont_, dpi_);
  // Every control takes the window's font.
  EnumChildWindows(
      hwnd_,
      [](HWND child, LPARAM font) -> BOOL {
        SendMessageW(child, WM_SETFONT, static_cast<WPARAM>(font), TRUE);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(font_));
  if (oldFont != nullptr) DeleteObject(oldFont);
  if (oldBold != nullptr) DeleteObject(oldBold);
}

void Win32MainWindow::CreateControls() {
  inputs_.Create(hwnd_, instance_, font_, ProposedModRoot(programFolder_, homeFolder_));
  // Like the inputs, these controls start with no size and get their places from LayOut.
  const auto make = [&](const wchar_t* cls, DWORD exStyle, DWORD style, ControlId id) {
    const HWND control = CreateWindowExW(exStyle, cls, L"", WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, hwnd_,
                                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    return control;
  };
  // With LVS_OWNERDATA the control stores no rows. It asks for each text when it draws, through
  // the notifications that HandleNotify passes on to listView_.
  lstList_ =
      make(WC_LISTVIEWW, WS_EX_CLIENTEDGE, WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS, kLstList);
  stsMain_ = make(STATUSCLASSNAMEW, 0, SBARS_SIZEGRIP | SBARS_TOOLTIPS, kStsMain);
  // The tabs above the list, and the textures' list in the place of the
  // meshes' while its tab is shown.
  tabLists_ = make(WC_TABCONTROLW, 0, WS_CLIPSIBLINGS, kTabLists);
  for (const wchar_t* caption : {L"Meshes", L"Textures"}) {
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<wchar_t*>(caption);
    TabCtrl_InsertItem(tabLists_, TabCtrl_GetItemCount(tabLists_), &item);
  }
  lstTextures_ = make(WC_LISTVIEWW, WS_EX_CLIENTEDGE,
                      WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS | LVS_SINGLESEL, kLstTextures);
  // The meshes come first. ShowTab swaps the two lists, which share one place.
  ShowWindow(lstTextures_, SW_HIDE);
  textureView_.SetDpi(dpi_);
  textureView_.Attach(lstTextures_);
  // Focus moves from the Mod Path to the list, then on to the other inputs.
  SetWindowPos(lstList_, inputs_.ModPath(), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  std::array<int, kColumnCount> widths{};
  for (size_t c = 0; c < kColumnCount; ++c) widths[c] = Scale(kColumnWidths[c]);
  listView_.Attach(lstList_, widths);

  // The context menu: the hidden "Dummy" menu's entries.
  mnuContext_ = CreatePopupMenu();
  AppendMenuW(mnuContext_, MF_STRING, kMnuOpenFile, L"Open File");
  AppendMenuW(mnuContext_, MF_STRING, kMnuOpenFolder, L"Open Folder");
  AppendMenuW(mnuContext_, MF_STRING, kMnuCopyToClipboard, L"Copy To Clipboard\tCtrl+C");
  AppendMenuW(mnuContext_, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(mnuContext_, MF_STRING, kMnuShowDetails, L"Show Details\tEnter");
  AppendMenuW(mnuContext_, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(mnuContext_, MF_STRING, kMnuProblemsOnly, L"Problems Only\tCtrl+P");
  AppendMenuW(mnuContext_, MF_STRING, kMnuRelativePaths, L"Paths Relative To Mod Path");
  AppendMenuW(mnuContext_, MF_STRING, kMnuSaveListAs, L"Save List As...\tCtrl+S");
  AppendMenuW(mnuContext_, MF_STRING, kMnuShowAllMeshes, L"Show All Meshes");
  // The textures' own menu.
  mnuTextures_ = CreatePopupMenu();
  AppendMenuW(mnuTextures_, MF_STRING, kMnuTexOpenFile, L"Open File");
  AppendMenuW(mnuTextures_, MF_STRING, kMnuTexOpenFolder, L"Open Folder");
  AppendMenuW(mnuTextures_, MF_STRING, kMnuTexCopyPath, L"Copy Path");
  AppendMenuW(mnuTextures_, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(mnuTextures_, MF_STRING, kMnuTexShowMeshes, L"Show Meshes");
  AppendMenuW(mnuTextures_, MF_STRING, kMnuTexShowDetails, L"Show Details");

  // Places the row at its natural widths. MinimumSize reads the result, so it must be there before
  // the window is sized for the first time in Create.
  inputRow_ = inputs_.Place(font_, dpi_);
  SetFocus(inputs_.Start());
}

WindowExtent Win32MainWindow::MinimumSize() const {
  return MinimumOuterSize(inputRow_, static_cast<int>(dpi_), OuterSize(0, 0, kWindowStyle, kWindowExStyle, dpi_).cx);
}

void Win32MainWindow::LayOut() {
  // WM_SIZE already arrives while the window is being created, before there are controls. A
  // minimized window has no client area worth laying out.
  if (lstList_ == nullptr || IsIconic(hwnd_)) return;
  // First of all, since the height of the docked bar is measured below and taken off the list's
  // place.
  SendMessageW(stsMain_, WM_SIZE, 0, 0);  // docks the status bar to the bottom edge
  RECT client{};
  GetClientRect(hwnd_, &client);
  RECT status{};
  GetWindowRect(stsMain_, &status);
  inputRow_ = inputs_.Place(font_, dpi_, client.right);
  const ControlPlace list = listView_.Columns().PlaceList(client.right, client.bottom, status.bottom - status.top);
  // The tabs take the top of the list's place: the row of tabs alone.
  RECT tab{};
  TabCtrl_GetItemRect(tabLists_, 0, &tab);
  // The bottom of the first tab plus a small gap is the height of the row of tabs. With a bottom
  // of 21 at 96 DPI that is 23, and a list place 400 high leaves 377 for the rows.
  const int tabs = static_cast<int>(tab.bottom) + Scale(2);
  MoveWindow(tabLists_, list.left, list.top, list.width, tabs, TRUE);
  const int height = std::max(0, list.height - tabs);
  MoveWindow(lstList_, list.left, list.top + tabs, list.width, height, TRUE);
  MoveWindow(lstTextures_, list.left, list.top + tabs, list.width, height, TRUE);
  listView_.FitColumns();
  // A hidden textures' list is left out; ShowTab fits its columns when it comes up.
  if (IsWindowVisible(lstTextures_)) textureView_.FitColumns();
  LayOutStatusParts();
}

void Win32MainWindow::LayOutStatusParts() {
  // The designed text on the left, the summary on the right; a part's
  // frame and margins take some room beside its text.
  RECT client{};
  GetClientRect(hwnd_, &client);
  const int total = static_cast<int>(client.right);
  int summaryWidth = 0;
  std::string shown;
  if (!summary_.empty()) {
    const auto statusFont = reinterpret_cast<HFONT>(SendMessageW(stsMain_, WM_GETFONT, 0, 0));
    const auto measure = [&](std::string_view part) {
      return static_cast<int>(TextExtent(stsMain_, statusFont, WideText(part)).cx);
    };
    // Measures the presenter's own status text, not a notice that may be covering it, so a passing
    // notice does not move the boundary between the parts.
    const int status = measure(presenter_.StatusText());
    summaryWidth = listView_.Columns().SummaryWidth(total, status, measure(summary_) + Scale(24));
    // Shortened where narrow, so that its end stays in view.
    shown = FitSummaryText(summary_, summaryWidth - Scale(24), measure);
  }
  // Right edges of the two parts, where -1 means up to the border. With 800 pixels and a summary
  // of 300 they are 500 and -1; without a summary the first part takes the whole width.
  std::array<int, 2> parts = {std::max(0, total - summaryWidth), -1};
  SendMessageW(stsMain_, SB_SETPARTS, parts.size(), reinterpret_cast<LPARAM>(parts.data()));
  SendMessageW(stsMain_, SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(WideText(shown).c_str()));
}

// --- RunView ----------------------------------------------------------------

void Win32MainWindow::SetButtonCaption(std::string_view caption) {
  SetWindowTextW(inputs_.Start(), WideText(caption).c_str());
}

void Win32MainWindow::SetWaitCursor(bool wait) {
  // Set before the message below is sent, because the WM_SETCURSOR handler reads it.
  waitCursor_ = wait;
  // The pointer changes at once when it is over the window, not only at the
  // next move: the control under it picks its cursor again.
  POINT at{};
  if (!GetCursorPos(&at)) return;
  const HWND under = WindowFromPoint(at);
  if (under != hwnd_ && !IsChild(hwnd_, under)) return;
  // Builds the WM_SETCURSOR the system would send for a mouse move at this point, with the hit
  // test code in the low word.
  const LRESULT hit = SendMessageW(under, WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y));
  SendMessageW(under, WM_SETCURSOR, reinterpret_cast<WPARAM>(under), MAKELPARAM(LOWORD(hit), WM_MOUSEMOVE));
}

void Win32MainWindow::SetStatusText(std::string_view text) {
  SendMessageW(stsMain_, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(WideText(text).c_str()));
  // The room left for the summary depends on the width of this text, so both parts are laid out
  // again.
  if (!summary_.empty()) LayOutStatusParts();
}

WindowInputs Win32MainWindow::Inputs() { return inputs_.Inputs(); }

void Win32MainWindow::ShowInputs(const WindowInputs& inputs) {
  // The inputs take the way of saved settings, so that Apply stays the one place that writes them
  // into the controls.
  WindowSettings settings;
  SetInputs(settings, inputs);
  inputs_.Apply(settings);
}

void Win32MainWindow::ShowBox(std::string_view text, BoxIcon icon) {
  ShowMessageBox(hwnd_, text, icon == BoxIcon::Error ? MB_ICONERROR : MB_ICONWARNING);
}

bool Win32MainWindow::ShowBoxWithCheckBox(std::string_view text, std::string_view checkBoxText) {
  return ShowMessageBoxWithCheckBox(hwnd_, text, checkBoxText);
}

// Called from a drain once the walk has returned: the close goes through
// the close rules again from the message loop.
void Win32MainWindow::CloseWindow() { PostMessageW(hwnd_, WM_CLOSE, 0, 0); }

void Win32MainWindow::StartDraining() {
  // The ticks arrive as WM_TIMER in HandleMessage, which calls Drain. Starting again with the same
  // id replaces the timer instead of adding one.
  SetTimer(hwnd_, kDrainTimer, static_cast<UINT>(RunController::kDrainEvery.count()), nullptr);
}
void Win32MainWindow::StopDraining() { KillTimer(hwnd_, kDrainTimer); }

void Win32MainWindow::ShowAllRows() {
  listView_.ShowAll();
  listView_.FitColumns();
  // The tab's caption is built from the list, so it is renewed together with the rows.
  std::wstring caption = WideText(MeshesTabText(list_));
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  item.pszText = caption.data();
  TabCtrl_SetItem(tabLists_, 0, &item);
  InvalidateRect(tabLists_, nullptr, TRUE);  // a shorter caption leaves the longer one's pixels otherwise
}

void Win32MainWindow::ShowTextureRows() { textureView_.ShowAll(); }

void Win32MainWindow::ShowMeshesTab() { ShowTab(0); }

void Win32MainWindow::ShowTab(int tab) {
  // TabCtrl_SetCurSel sends no TCN_SELCHANGE, so the lists are swapped here for both ways in.
  // After a click the tab is already selected and only the swap remains.
  if (TabCtrl_GetCurSel(tabLists_) != tab) TabCtrl_SetCurSel(tabLists_, tab);
  ShowWindow(lstList_, tab == 0 ? SW_SHOW : SW_HIDE);
  ShowWindow(lstTextures_, tab == 1 ? SW_SHOW : SW_HIDE);
  if (tab == 1) textureView_.FitColumns();
  else listView_.FitColumns();
}

void Win32MainWindow::ShowNewRows() {
  listView_.ShowNew();
  listView_.FitColumns();
}

void Win32MainWindow::ShowSummary(std::string_view text, std::string_view toolTip) {
  // Kept whole, because each new layout shortens it afresh: a window made wider shows more of it
  // again.
  summary_ = text;
  LayOutStatusParts();  // which shows it, shortened where narrow
  SendMessageW(stsMain_, SB_SETTIPTEXTW, 1, reinterpret_cast<LPARAM>(WideText(toolTip).c_str()));
}

// --- Commands ---------------------------------------------------------------

void Win32MainWindow::StartClicked() { presenter_.StartClicked(); }

// The presenter sorts and its answer goes to the view, which shows the new order.
void Win32MainWindow::HeaderClicked(int column) { listView_.ShowSorted(presenter_.HeaderClicked(column)); }

std::vector<size_t> Win32MainWindow::SelectedPositions() const { return listView_.SelectedPositions(); }

void Win32MainWindow::ShowDetails(const RowDetails& details) { details_.Show(details, hwnd_, instance_, font_, dpi_); }

void Win32MainWindow::UpdateDetails(const RowDetails& details) { details_.Update(details); }

void Win32MainWindow::SetProblemsOnly(bool on) { presenter_.SetProblemsOnly(on); }

void Win32MainWindow::SetRelativePaths(bool on) {
  // Redrawn only when the presenter reports that something changed.
  if (presenter_.SetRelativePaths(on)) listView_.Redraw();
}

void Win32MainWindow::SaveListAs() {
  // Rows still waiting to be shown are brought into the list first, before the dialog opens and
  // the text is made.
  presenter_.ShowPendingRows();
  if (const std::optional<SavePath> chosen =
          AskSavePath(hwnd_, presenter_.DefaultSaveName(), presenter_.SaveFolder())) {
    SaveListTo(chosen->path, chosen->format);
  }
}

bool Win32MainWindow::SaveListTo(const std::string& path, ReportFormat chosen) {
  const WindowPresenter::SaveText save = presenter_.TextToSave(path, chosen);
  // The result of the write goes to the presenter together with the number of rows, and its answer
  // is returned.
  return presenter_.SaveEnded(path, save.rows, SaveWholeFile(path, save.text));
}

void Win32MainWindow::ShowNotice(std::string_view text) {
  // Written over the first part without telling the presenter, whose StatusText is put back when
  // the timer fires. A second notice within that time restarts the wait.
  SendMessageW(stsMain_, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(WideText(text).c_str()));
  SetTimer(hwnd_, kNoticeTimer, static_cast<UINT>(WindowPresenter::kNoticeShown.count()), nullptr);
}

void Win32MainWindow::ChooseModPath() {
  // A cancelled dialog leaves the Mod Path untouched.
  if (const std::optional<std::wstring> folder = PickFolder(hwnd_, WindowText(inputs_.ModPath()))) {
    inputs_.SetModPath(*folder);
  }
}

void Win32MainWindow::SetModPath(std::string_view path) { inputs_.SetModPath(WideText(path)); }

void Win32MainWindow::DroppedFiles(HANDLE handle) {
  const auto drop = static_cast<HDROP>(handle);
  // One folder dropped on the window becomes the Mod Path.
  if (DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) == 1) {
    const UINT n = DragQueryFileW(drop, 0, nullptr, 0);
    // The length comes without the terminating null, so a path of 12 characters needs a buffer of
    // 13. The resize below removes the null again.
    std::wstring path(n + 1, L'\0');
    DragQueryFileW(drop, 0, path.data(), n + 1);
    path.resize(n);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      inputs_.SetModPath(path);
    }
  }
  // Reached whether the drop was used or not, since the handle's memory has to be released either
  // way.
  DragFinish(drop);
}

void Win32MainWindow::ApplySettings(const WindowSettings& s) {
  inputs_.Apply(s);
  listView_.Columns().Remembered(s.columnWidths);
  // A copy, because the macro takes a pointer to non-const and the settings are const here.
  std::array<int, kColumnCount> order = s.columnOrder;
  ListView_SetColumnOrderArray(lstList_, kColumnCount, order.data());
  presenter_.ApplyListSettings(s);
  if (s.geometry) {
    // The work areas of all monitors present now. The remembered place is checked against them, as
    // a screen may be gone since it was saved.
    std::vector<WindowRect> screens;
    EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR monitor, HDC, LPRECT, LPARAM data) -> BOOL {
          MONITORINFO info{};
          info.cbSize = sizeof info;
          if (GetMonitorInfoW(monitor, &info)) {
            const RECT& r = info.rcWork;
            reinterpret_cast<std::vector<WindowRect>*>(data)->push_back(
                {r.left, r.top, r.right - r.left, r.bottom - r.top});
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&screens));
    // When no place comes back, the window stays where Create centred it. A place smaller than the
    // minimum is enlarged: a width of 300 with a minimum of 640 becomes 640.
    if (const std::optional<WindowRect> place = PlaceOnScreens(*s.geometry, screens)) {
      const WindowExtent minimum = MinimumSize();
      SetWindowPos(hwnd_, nullptr, place->x, place->y, std::max(place->width, minimum.width),
                   std::max(place->height, minimum.height), SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  // Only noted here; ShowCommand makes use of it when the window is first shown.
  startMaximized_ = s.maximized;
}

WindowSettings Win32MainWindow::CurrentSettings() {
  WindowSettings s;
  inputs_.SaveTo(s);
  // The place as it is when not maximized or minimized, in screen pixels.
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  if (GetWindowPlacement(hwnd_, &placement)) {
    const RECT& r = placement.rcNormalPosition;
    s.geometry = WindowRect{r.left, r.top, r.right - r.left, r.bottom - r.top};
    s.maximized = placement.showCmd == SW_SHOWMAXIMIZED || IsZoomed(hwnd_);
  }
  listView_.FitColumns();  // takes in widths set from elsewhere
  s.columnWidths = listView_.Columns().ToRemember();
  std::array<int, kColumnCount> order{};
  if (ListView_GetColumnOrderArray(lstList_, kColumnCount, order.data())) s.columnOrder = order;
  presenter_.ListSettingsTo(s);
  return s;
}

void Win32MainWindow::SaveSettings() {
  // Once the window is destroyed there are no controls left to read, so saving has to happen
  // before that.
  if (settings_ == nullptr || hwnd_ == nullptr) return;
  WriteWindowSettings(*settings_, CurrentSettings());
  // The presenter is told after each write, whether or not it failed.
  presenter_.SettingsWritten(settings_->TakeWriteFailure());
}

void Win32MainWindow::ShowContextMenu(POINT screen) {
  // Asked for at each opening, so the greyed and checked entries match the present selection and
  // list.
  const ContextMenuState menu = presenter_.ContextMenu();
  if (!menu.opens) return;
  const UINT row = menu.rowCommands ? MF_ENABLED : MF_GRAYED;
  for (const int id : {kMnuOpenFile, kMnuOpenFolder, kMnuCopyToClipboard, kMnuShowDetails}) {
    EnableMenuItem(mnuContext_, static_cast<UINT>(id), MF_BYCOMMAND | row);
  }
  EnableMenuItem(mnuContext_, kMnuShowAllMeshes, MF_BYCOMMAND | (menu.showsOnly ? MF_ENABLED : MF_GRAYED));
  CheckMenuItem(mnuContext_, kMnuProblemsOnly, MF_BYCOMMAND | (menu.problemsOnly ? MF_CHECKED : MF_UNCHECKED));
  CheckMenuItem(mnuContext_, kMnuRelativePaths, MF_BYCOMMAND | (menu.relativePaths ? MF_CHECKED : MF_UNCHECKED));
  // With TPM_RETURNCMD the chosen id is the return value and no WM_COMMAND is sent, so a command
  // is carried out once, in the switch below. A dismissed menu returns 0.
  const UINT flags = TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY;
  switch (TrackPopupMenuEx(mnuContext_, flags, screen.x, screen.y, hwnd_, nullptr)) {
    case kMnuOpenFile: presenter_.OpenFile(); break;
    case kMnuOpenFolder: presenter_.OpenFolder(); break;
    case kMnuCopyToClipboard: presenter_.CopyToClipboard(); break;
    case kMnuShowDetails: presenter_.ShowDetails(); break;
    case kMnuProblemsOnly: SetProblemsOnly(!list_.ProblemsOnly()); break;
    case kMnuRelativePaths: SetRelativePaths(!list_.RelativePaths()); break;
    case kMnuSaveListAs: SaveListAs(); break;
    case kMnuShowAllMeshes: presenter_.ShowAllMeshes(); break;
    default: break;  // dismissed
  }
}

void Win32MainWindow::ShowTextureMenu(POINT screen) {
  const TextureMenuState menu = presenter_.TextureContextMenu();
  if (!menu.opens) return;
  // Only opening the file or its folder needs a texture that was found; the other commands stay
  // enabled.
  const UINT found = menu.found ? MF_ENABLED : MF_GRAYED;
  for (const int id : {kMnuTexOpenFile, kMnuTexOpenFolder}) {
    EnableMenuItem(mnuTextures_, static_cast<UINT>(id), MF_BYCOMMAND | found);
  }
  const UINT flags = TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY;
  switch (TrackPopupMenuEx(mnuTextures_, flags, screen.x, screen.y, hwnd_, nullptr)) {
    case kMnuTexOpenFile: presenter_.OpenTextureFile(); break;
    case kMnuTexOpenFolder: presenter_.OpenTextureFolder(); break;
    case kMnuTexCopyPath: presenter_.CopyTexturePath(); break;
    case kMnuTexShowMeshes: presenter_.ShowTextureMeshes(); break;
    case kMnuTexShowDetails: presenter_.ShowTextureDetails(); break;
    default: break;  // dismissed
  }
}

LRESULT Win32MainWindow::HandleTextureNotify(NMHDR* header) {
  // The view answers what it handles itself; an empty optional passes the notification on to the
  // cases below.
  if (const std::optional<LRESULT> own = textureView_.Notify(header)) return *own;
  switch (header->code) {
    case LVN_COLUMNCLICK: presenter_.TextureHeaderClicked(reinterpret_cast<NMLISTVIEW*>(header)->iSubItem); return 0;
    case LVN_ITEMCHANGED: {
      const auto* change = reinterpret_cast<NMLISTVIEW*>(header);
      // Only the step from unselected to selected counts. An index of -1 stands for all items, and
      // a change of focus alone has the same LVIS_SELECTED bit before and after.
      if (change->iItem >= 0 && (change->uChanged & LVIF_STATE) != 0 && (change->uNewState & LVIS_SELECTED) != 0 &&
          (change->uOldState & LVIS_SELECTED) == 0) {
        presenter_.TexturePressed(static_cast<size_t>(change->iItem));
      }
      return 0;
    }
    case NM_RCLICK: {
      POINT at = reinterpret_cast<NMITEMACTIVATE*>(header)->ptAction;
      ClientToScreen(lstTextures_, &at);
      ShowTextureMenu(at);
      return TRUE;
    }
    case NM_DBLCLK: {
      // As in the meshes' list, the file; a texture not found has its details.
      const auto* activate = reinterpret_cast<NMITEMACTIVATE*>(header);
      if (activate->iItem < 0) return 0;
      // Pressed first, so that the presenter's state asked for in the next line is that of this
      // row.
      presenter_.TexturePressed(static_cast<size_t>(activate->iItem));
      if (presenter_.TextureContextMenu().found) presenter_.OpenTextureFile();
      else presenter_.ShowTextureDetails();
      return 0;
    }
    default: return 0;
  }
}

// --- Messages ---------------------------------------------------------------

LRESULT CALLBACK Win32MainWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The first message that carries the creation parameters. From here on the object is found
  // through the window's user data.
  if (message == WM_NCCREATE) {
    auto* self = static_cast<Win32MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<Win32MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // Some messages, such as WM_GETMINMAXINFO, come even before WM_NCCREATE, when no object is
  // attached yet.
  if (self == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
  // The last message of the window. Clearing both links keeps the destructor from destroying it
  // again and lets RunMessageLoop see that the object is detached.
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    self->hwnd_ = nullptr;
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  return self->HandleMessage(message, wParam, lParam);
}

LRESULT Win32MainWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      // The notification code for a control, 1 for an accelerator and 0 for a menu. The
      // comparisons with 1 below therefore pick out the keyboard shortcuts.
      const int code = HIWORD(wParam);
      if (id == kCmdStart && code == BN_CLICKED) StartClicked();
      else if (id == kTxtModPath && code == EN_CHANGE) inputs_.ModPathChanged();
      else if (id == kCmdModPathBrowse && (code == BN_CLICKED || code == 1)) ChooseModPath();
      else if (id == kMnuProblemsOnly && code == 1) SetProblemsOnly(!list_.ProblemsOnly());  // Ctrl+P
      else if (id == kMnuSaveListAs && code == 1) SaveListAs();                              // Ctrl+S
      else if (id == IDOK || id == IDCANCEL) HandleDialogKey(id);
      return 0;
    }

    case WM_DROPFILES:
      DroppedFiles(reinterpret_cast<HANDLE>(wParam));
      return 0;

    case WM_TIMER:
      if (wParam == kDrainTimer) {
        presenter_.Drain();
      } else if (wParam == kNoticeTimer) {
        // A window timer keeps firing until it is killed, and a notice ends only once.
        KillTimer(hwnd_, kNoticeTimer);
        SetStatusText(presenter_.StatusText());  // the run's own text again
      }
      return 0;

    case WM_NOTIFY:
      return HandleNotify(reinterpret_cast<NMHDR*>(lParam));

    case WM_CONTEXTMENU:
      // From the keyboard (Shift+F10, the menu key): below the focused row.
      if (reinterpret_cast<HWND>(wParam) == lstList_ && lParam == -1) {
        // Used when no row has the focus or its rectangle cannot be had: just inside the list's
        // corner.
        POINT at{Scale(8), Scale(8)};
        const int focused = ListView_GetNextItem(lstList_, -1, LVNI_FOCUSED);
        RECT row{};
        if (focused >= 0 && ListView_GetItemRect(lstList_, focused, &row, LVIR_LABEL)) {
          at = {row.left, row.bottom};
        }
        ClientToScreen(lstList_, &at);
        ShowContextMenu(at);
        return 0;
      }
      break;

    case WM_SIZE:
      if (wParam != SIZE_MINIMIZED) {
        // Never smaller than the minimum, whoever set the size.
        RECT outer{};
        GetWindowRect(hwnd_, &outer);
        const int width = outer.right - outer.left;
        const int height = outer.bottom - outer.top;
        const WindowExtent minimum = MinimumSize();
        // The SetWindowPos below sends a WM_SIZE of its own before it returns. In that one the
        // size is no longer too small, so the correction does not repeat itself.
        if (wParam == SIZE_RESTORED && (width < minimum.width || height < minimum.height)) {
          SetWindowPos(hwnd_, nullptr, 0, 0, std::max(width, minimum.width), std::max(height, minimum.height),
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        LayOut();
      }
      return 0;

    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      const WindowExtent minimum = MinimumSize();
      // Stops the user's dragging at the minimum. Sizes set in other ways are corrected in
      // WM_SIZE.
      info->ptMinTrackSize = {minimum.width, minimum.height};
      return 0;
    }

    case WM_DPICHANGED: {
      const UINT old = dpi_;
      // The high word holds the new DPI; a zero keeps the old one, so that Scale does not bring
      // every size down to nothing.
      dpi_ = HIWORD(wParam) != 0 ? HIWORD(wParam) : old;
      MakeFonts();
      // Before the move, because SetWindowPos asks for the minimum size on its way, and that is
      // worked out from dpi_ and inputRow_.
      inputRow_ = inputs_.Place(font_, dpi_);
      const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      LayOut();
      return 0;
    }

    case WM_SETCURSOR:
      // A child control offers WM_SETCURSOR to its parent first, so this answer covers the
      // controls too. Borders and caption keep their own pointers.
      if (waitCursor_ && LOWORD(lParam) == HTCLIENT) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        return TRUE;
      }
      break;

    case WM_ACTIVATE:
      // Focus comes back to the control that had it, as in a dialog.
      if (LOWORD(wParam) == WA_INACTIVE) {
        // While the window is being deactivated its control still has the focus, so it can be
        // noted here.
        focusBeforeDeactivate_ = GetFocus();
      } else if (!HIWORD(wParam)) {
        const HWND focus = focusBeforeDeactivate_;
        // Skipped above when the window is activated while minimized. If the noted control is gone
        // or was never set, Start takes the focus. Returning 0 keeps DefWindowProcW from giving it
        // to the window itself.
        SetFocus(focus != nullptr && IsChild(hwnd_, focus) ? focus : inputs_.Start());
      }
      return 0;

    case WM_CLOSE:
      // The presenter can hold the close back. The window then lives on until a later WM_CLOSE,
      // such as the one CloseWindow posts, is accepted.
      if (presenter_.CloseRequested()) DestroyWindow(hwnd_);
      return 0;

    case WM_DESTROY:
      // Closing the window ends the message loop; the destructor switches this off first.
      if (quitOnDestroy_) PostQuitMessage(0);
      return 0;

    default:
      break;
  }
  return DefWindowProcW(hwnd_, message, wParam, lParam);
}

LRESULT Win32MainWindow::HandleNotify(NMHDR* header) {
  // Controls can send notifications while CreateControls is still at work and the list does not
  // exist.
  if (lstList_ == nullptr) return 0;
  if (header->hwndFrom == tabLists_ && header->code == TCN_SELCHANGE) {
    ShowTab(TabCtrl_GetCurSel(tabLists_));
    return 0;
  }
  if (header->hwndFrom == lstTextures_) return HandleTextureNotify(header);
  // Asked before the sender is compared with the list, because the view also answers notifications
  // that other windows send, not lstList_ itself.
  if (const std::optional<LRESULT> own = listView_.Notify(header)) return *own;
  if (header->hwndFrom != lstList_) return 0;
  switch (header->code) {
    case LVN_COLUMNCLICK:
      HeaderClicked(reinterpret_cast<NMLISTVIEW*>(header)->iSubItem);
      return 0;
    case LVN_ITEMCHANGED: {
      // A row clicked (with any button) or reached with the keys is the pressed row.
      const auto* change = reinterpret_cast<NMLISTVIEW*>(header);
      // Beside the unselected to selected step, the index is checked against the list's present
      // size, so that the presenter is never given a position past its end.
      if (change->iItem >= 0 && static_cast<size_t>(change->iItem) < list_.Size() &&
          (change->uChanged & LVIF_STATE) != 0 && (change->uNewState & LVIS_SELECTED) != 0 &&
          (change->uOldState & LVIS_SELECTED) == 0) {
        presenter_.RowPressed(static_cast<size_t>(change->iItem));
      }
      return 0;
    }
    case NM_RCLICK: {
      // The right button released over the list, on a row or not.
      POINT at = reinterpret_cast<NMITEMACTIVATE*>(header)->ptAction;
      ClientToScreen(lstList_, &at);
      ShowContextMenu(at);
      return TRUE;  // handled: no WM_CONTEXTMENU follows
    }
    case NM_DBLCLK: {
      const auto* activate = reinterpret_cast<NMITEMACTIVATE*>(header);
      // A double click beside the rows has the index -1 and is passed on as no row.
      presenter_.DoubleClicked(activate->iItem >= 0 ? std::optional(static_cast<size_t>(activate->iItem)) : std::nullopt,
                               activate->iSubItem);
      return 0;
    }
    case LVN_KEYDOWN: {
      // Ctrl+C copies the selected rows' paths.
      const auto* key = reinterpret_cast<NMLVKEYDOWN*>(header);
      // A negative state means that the key is held down.
      if (key->wVKey == 'C' && GetKeyState(VK_CONTROL) < 0) presenter_.CopyToClipboard();
      return 0;
    }
    default:
      return 0;
  }
}

// Enter and Escape, as the dialog keys of the window.
void Win32MainWindow::HandleDialogKey(int id) {
  // These ids come from IsDialogMessageW, which turns Enter and Escape into IDOK and IDCANCEL.
  if (id == IDCANCEL) {
    presenter_.Escape();
    return;
  }
  const HWND focus = GetFocus();
  // The presenter decides from where the focus is. Only the two actions that need this window come
  // back to be carried out; the rest needs nothing more here.
  switch (presenter_.Enter(focus == lstList_ ? EnterTarget::List : inputs_.TargetOf(focus))) {
    case EnterAction::ClickStart: StartClicked(); break;
    case EnterAction::ChooseModPath: ChooseModPath(); break;
    default: break;
  }
}

bool Win32MainWindow::TranslateForWindow(MSG& msg) {
  if (hwnd_ == nullptr) return false;
  const bool ours = msg.hwnd == hwnd_ || IsChild(hwnd_, msg.hwnd);
  // Shortcuts go first, before the dialog handling can take the key, and only for messages of this
  // window, so Ctrl+S in the details window does not save the list.
  if (ours && accelerators_ != nullptr && TranslateAcceleratorW(hwnd_, accelerators_, &msg)) return true;
  // The details window is owned, not a child, so the IsDialogMessageW call for the main window
  // would not serve its Tab and Escape keys.
  if (const HWND details = details_.Handle();
      details != nullptr && (msg.hwnd == details || IsChild(details, msg.hwnd))) {
    return IsDialogMessageW(details, &msg) != FALSE;
  }
  // True means that the message has already been dispatched, so the loop must not do it again.
  return IsDialogMessageW(hwnd_, &msg) != FALSE;
}

int Win32MainWindow::RunMessageLoop(HWND window) {
  MSG msg;
  BOOL got;
  while ((got = GetMessageW(&msg, nullptr, 0, 0)) != 0) {
    // GetMessageW returns -1 on an error, which a plain test for non-zero would take for a
    // message.
    if (got == -1) return 1;
    // The object is looked up again for each message, as the last one may have destroyed the
    // window. Without an object, messages are still dispatched until WM_QUIT ends the loop.
    auto* self = IsWindow(window) ? reinterpret_cast<Win32MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA))
                                  : nullptr;
    if (self == nullptr || !self->TranslateForWindow(msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  // The exit code given to PostQuitMessage, which is 0 when the window was closed.
  return static_cast<int>(msg.wParam);
}

}  // namespace vellmark
