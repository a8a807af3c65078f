/*
 * Turns a window's settings into text values in a SettingsStore and back, and answers related
 * questions about kinds, folders and screens. Reading starts from the struct's defaults and
 * replaces a field only when its stored text parses, so a damaged value costs that one field and
 * not the rest. Writing uses the same keys and text forms, which have to stay in step with the
 * reader. The folder functions choose a starting mod root by comparing paths in one lower-case,
 * backslash form, and the screen check decides whether a remembered place can still be used.
 */
#include "window/window_settings.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "platform/file_system.h"
#include "util/path.h"
#include "util/text.h"

namespace vellmark {
namespace {

// These strings are what a store holds between sessions: after a change to one, values saved under
// the old key are no longer found and the default applies.
constexpr std::string_view kModPath = "Inputs/ModPath";
constexpr std::string_view kSubPath = "Inputs/SubPath";
constexpr std::string_view kMeshType = "Inputs/MeshType";
constexpr std::string_view kFastMode = "Inputs/FastMode";
constexpr std::string_view kReadArchives = "Inputs/ReadArchives";
constexpr std::string_view kCheckTemplates = "Inputs/CheckTemplates";
constexpr std::string_view kGameRoot = "Inputs/GameRoot";
constexpr std::string_view kGeometry = "Window/Geometry";
constexpr std::string_view kMaximized = "Window/Maximized";
constexpr std::string_view kColumnWidthsKey = "List/ColumnWidths";
constexpr std::string_view kColumnOrder = "List/ColumnOrder";
constexpr std::string_view kSortColumn = "List/SortColumn";
constexpr std::string_view kSortOrder = "List/SortOrder";
constexpr std::string_view kRelativePaths = "List/RelativePaths";

// Whole numbers separated by ",", each within [low, high]; nullopt when any
// is not, or their count is not n.
std::optional<std::vector<int>> Numbers(std::string_view text, size_t n, int low, int high) {
  // Empty text is refused even for n = 0, because the loop runs once and finds no digits.
  std::vector<int> values;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t comma = std::min(text.find(',', start), text.size());
    int value = 0;
    const char* first = text.data() + start;
    const char* last = text.data() + comma;
    const auto [end, error] = std::from_chars(first, last, value);
    // Checking end against last refuses trailing characters such as "12px"; from_chars itself
    // reports an empty piece, a leading space or a number too large for int.
    if (error != std::errc() || end != last || value < low || value > high) return std::nullopt;
    values.push_back(value);
    // After the last piece this steps past the size and ends the loop. After a trailing comma it
    // equals the size, so one more, empty piece is parsed and refused.
    start = comma + 1;
  }
  if (values.size() != n) return std::nullopt;
  return values;
}

// Writes the form Numbers reads back: {0, 1, 2} becomes "0,1,2", without spaces, which Numbers
// would refuse.
std::string Joined(std::span<const int> values) {
  std::string text;
  for (const int v : values) {
    if (!text.empty()) text += ',';
    text += Decimal(v);
  }
  return text;
}

// Exact, case-sensitive match: "True" gives nullopt just as a missing value does, and the reader
// turns both into false.
std::optional<bool> Flag(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  if (*text == "1" || *text == "true") return true;
  if (*text == "0" || *text == "false") return false;
  return std::nullopt;
}

// A folder in the scanner's form, lower case, without trailing separators:
// "c:\program files", "\usr\bin".
std::string FolderKey(std::string_view folder) {
  std::string key = LowerAscii(folder);
  std::replace(key.begin(), key.end(), '/', '\\');
  while (key.size() > 1 && key.back() == '\\') key.pop_back();
  return key;
}

}  // namespace

// Copies only the inputs; geometry, columns and sorting in s keep their values.
void SetInputs(WindowSettings& s, const WindowInputs& in) {
  s.modPath = in.modPath;
  s.subPath = in.subPath;
  s.kinds = in.kinds;
  s.fastMode = in.fastMode;
  s.readArchives = in.readArchives;
  s.gameRoot = in.gameRoot;
  s.checkTemplates = in.checkTemplates;
}

WindowSettings ReadWindowSettings(const SettingsStore& store) {
  WindowSettings s;
  // Stays optional, so a path never stored remains distinct from one stored as empty text.
  s.modPath = store.Read(kModPath);
  if (std::optional<std::string> sub = store.Read(kSubPath)) s.subPath = *sub;
  if (std::optional<std::string> kind = store.Read(kMeshType)) {
    // Letter case is ignored for "All Kinds"; a name that matches no kind leaves the default.
    if (LowerAscii(*kind) == LowerAscii(kAllKinds)) s.kinds = MeshKindSet::All();
    else if (const std::optional<MeshKind> one = KindOfName(*kind)) s.kinds = MeshKindSet(*one);
  }
  s.fastMode = Flag(store.Read(kFastMode)).value_or(false);
  s.readArchives = Flag(store.Read(kReadArchives)).value_or(false);
  if (std::optional<std::string> root = store.Read(kGameRoot)) s.gameRoot = *root;
  s.checkTemplates = Flag(store.Read(kCheckTemplates)).value_or(false);
  if (std::optional<std::string> text = store.Read(kGeometry)) {
    // x and y may be negative, as on a screen left of the main one, but a size must be positive.
    // The bounds also keep the sums in PlaceOnScreens well within int.
    if (auto v = Numbers(*text, 4, -100000, 100000); v && (*v)[2] > 0 && (*v)[3] > 0) {
      s.geometry = WindowRect{(*v)[0], (*v)[1], (*v)[2], (*v)[3]};
    }
  }
  s.maximized = Flag(store.Read(kMaximized)).value_or(false);
  if (std::optional<std::string> text = store.Read(kColumnWidthsKey)) {
    if (auto v = Numbers(*text, kColumnCount, kMinColumnWidth, kMaxColumnWidth)) {
      std::copy(v->begin(), v->end(), s.columnWidths.begin());
    }
  }
  if (std::optional<std::string> text = store.Read(kColumnOrder)) {
    if (auto v = Numbers(*text, kColumnCount, 0, kColumnCount - 1)) {
      // The count and range are already checked, so no duplicates means each column appears
      // exactly once. A sorted copy puts duplicates side by side while v keeps the order to store:
      // with seven columns, "0,1,2,3,4,5,5" is refused.
      std::vector<int> sorted = *v;
      std::sort(sorted.begin(), sorted.end());
      if (std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end()) {
        std::copy(v->begin(), v->end(), s.columnOrder.begin());
      }
    }
  }
  // The sort column is stored by title, not number, so renumbering columns does no harm, but a
  // changed title no longer matches and the default applies.
  if (std::optional<std::string> text = store.Read(kSortColumn)) {
    for (int c = 0; c < kColumnCount; ++c) {
      if (*text == TitleOf(static_cast<Column>(c))) s.sortKey = static_cast<Column>(c);
    }
  }
  if (std::optional<std::string> text = store.Read(kSortOrder)) {
    if (*text == "descending") s.sortOrder = SortOrder::Descending;
  }
  s.relativePaths = Flag(store.Read(kRelativePaths)).value_or(false);
  return s;
}

void WriteWindowSettings(SettingsStore& store, const WindowSettings& s) {
  // With no path, the key is left as the store has it rather than overwritten with empty text.
  if (s.modPath) store.Write(kModPath, *s.modPath);
  store.Write(kSubPath, s.subPath);
  // A set of two kinds among more is written as "All Kinds" and so reads back as every kind.
  store.Write(kMeshType, MeshTypeEntry(MeshTypeOf(s.kinds)));
  store.Write(kFastMode, s.fastMode ? "1" : "0");
  store.Write(kReadArchives, s.readArchives ? "1" : "0");
  store.Write(kGameRoot, s.gameRoot);
  store.Write(kCheckTemplates, s.checkTemplates ? "1" : "0");
  if (s.geometry) {
    // Same order as the reader's indices: x, y, width, height.
    const std::array<int, 4> v = {s.geometry->x, s.geometry->y, s.geometry->width, s.geometry->height};
    store.Write(kGeometry, Joined(v));
  }
  store.Write(kMaximized, s.maximized ? "1" : "0");
  store.Write(kColumnWidthsKey, Joined(s.columnWidths));
  store.Write(kColumnOrder, Joined(s.columnOrder));
  store.Write(kSortColumn, TitleOf(s.sortKey));
  store.Write(kSortOrder, s.sortOrder == SortOrder::Ascending ? "ascending" : "descending");
  store.Write(kRelativePaths, s.relativePaths ? "1" : "0");
}

std::string_view MeshTypeEntry(int index) {
  if (index >= 0 && index < static_cast<int>(kMeshKinds.size())) return kMeshKinds[static_cast<size_t>(index)].displayName;
  return index == kMeshTypeCount - 1 ? kAllKinds : kMeshKinds[0].displayName;
}

MeshKindSet KindsOfMeshType(int index) {
  // Handled before the array access, since the last entry has no element in kMeshKinds.
  if (index == kMeshTypeCount - 1) return MeshKindSet::All();
  if (index < 0 || index >= kMeshTypeCount) index = 0;
  return MeshKindSet(kMeshKinds[static_cast<size_t>(index)].kind);
}

int MeshTypeOf(MeshKindSet kinds) {
  for (int i = 0; i + 1 < kMeshTypeCount; ++i) {
    if (kinds == MeshKindSet(kMeshKinds[static_cast<size_t>(i)].kind)) return i;
  }
  return kMeshTypeCount - 1;
}

// Names are gathered first so the loop knows which is last: with three, the second gets ", "
// before it and the third " or ". An empty set gives empty text.
std::string KindsName(MeshKindSet kinds) {
  std::vector<std::string_view> names;
  for (const MeshKindInfo& info : kMeshKinds) {
    if (kinds.Has(info.kind)) names.push_back(info.displayName);
  }
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
    text += names[i];
  }
  return text;
}

bool IsRootOrSystemFolder(std::string_view folder) {
  const std::string key = FolderKey(folder);
  if (key.empty() || key == "\\") return true;
  // A drive ("c:", "c:\") or a network share's root ("\\server\share").
  if (key.size() == 2 && key[1] == ':') return true;
  // Counts separators after the leading two: "\\server\share" has one and is a root,
  // "\\server\share\mods" has two and is not.
  if (key.starts_with("\\\\") && std::count(key.begin() + 2, key.end(), '\\') <= 1) return true;
  // Entries must be in FolderKey's form, lower case with backslashes and no trailing one, or they
  // never match.
  static constexpr std::array<std::string_view, 24> kSystem = {
      "\\usr", "\\usr\\bin", "\\usr\\local", "\\usr\\local\\bin", "\\usr\\lib", "\\usr\\share", "\\bin",
      "\\sbin", "\\lib", "\\opt", "\\etc", "\\var", "\\tmp", "\\home", "\\snap", "\\app", "\\applications",
      "\\system", "\\library",
      // Windows, after the drive.
      "\\windows", "\\windows\\system32", "\\program files", "\\program files (x86)", "\\programdata"};
  std::string_view rest = key;
  if (rest.size() >= 2 && rest[1] == ':') rest.remove_prefix(2);
  // Whole-path match: "C:\Program Files" is a system folder, "C:\Program Files\Tool" is not.
  return std::find(kSystem.begin(), kSystem.end(), rest) != kSystem.end();
}

std::string DefaultModRoot(std::string_view programFolder) {
  std::string folder(programFolder);
  std::replace(folder.begin(), folder.end(), '/', '\\');
  return ToNativePath(StripPathLevels(folder, 2));
}

std::string ProposedModRoot(std::string_view programFolder, std::string_view homeFolder) {
  std::string proposed = DefaultModRoot(programFolder);
  // A program in "/usr/local/bin" would propose "/usr", so home is used instead. With no home
  // folder known, the default stands even if it is a root.
  if (IsRootOrSystemFolder(proposed) && !homeFolder.empty()) return std::string(homeFolder);
  return proposed;
}

std::optional<WindowRect> PlaceOnScreens(const WindowRect& place, std::span<const WindowRect> screens) {
  // The caption's left part must be reachable with the mouse: its top left
  // 100 x 30 pixels overlap a screen's work area by half at least.
  constexpr int kGrip = 100;
  constexpr int kCaption = 30;
  for (const WindowRect& screen : screens) {
    const int left = std::max(place.x, screen.x);
    const int right = std::min(place.x + std::min(place.width, kGrip), screen.x + screen.width);
    const int top = std::max(place.y, screen.y);
    const int bottom = std::min(place.y + kCaption, screen.y + screen.height);
    // Without overlap the differences are zero or negative and fail. At x = -60 on a screen
    // starting at 0, a wide window shows 40 of its 100 pixels, under the 50 needed; at x = -50 it
    // passes. Each screen is judged alone, and a window narrower than 50 never passes.
    if (right - left >= kGrip / 2 && bottom - top >= kCaption / 2) return place;
  }
  return std::nullopt;
}

}  // namespace vellmark
