#pragma once
// What a window remembers from one session to the next (the inputs, its
// place and size, the list's columns and sort), read from and written to a
// store each front end keeps where its platform keeps such things. Values
// that cannot be read back fall back to the window's designed defaults.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "mesh/mesh_kind.h"
#include "scan/row_columns.h"
#include "window/list_columns.h"
#include "window/result_list.h"
#include "window/window_inputs.h"

namespace vellmark {

// Keys and text values; a front end maps them to its platform's store.
class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  virtual std::optional<std::string> Read(std::string_view key) const = 0;
  virtual void Write(std::string_view key, std::string_view value) = 0;
  // Why the writes since the last call did not all reach the store (the
  // first failure), or nullopt.
  virtual std::optional<std::string> TakeWriteFailure() { return std::nullopt; }
};

struct WindowRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

struct WindowSettings {
  std::optional<std::string> modPath;  // none remembered: the window proposes one
  std::string subPath;
  // The Mesh Type chosen: one kind, or every kind ("All Kinds").
  MeshKindSet kinds{MeshKind::Static};
  bool fastMode = false;
  bool readArchives = false;  // enter .zip archives like folders
  // "Game Root" as the user typed it; empty: none typed, and the window
  // proposes one from the Mod Path (ProposedGameRoot).
  std::string gameRoot;
  bool checkTemplates = false;  // read and check the object templates
  // The window's place and size as its front end measures them; none
  // remembered: the designed size, centred.
  std::optional<WindowRect> geometry;
  bool maximized = false;
  // The columns' widths at 96 DPI (ListColumns::ToRemember).
  std::array<int, kColumnCount> columnWidths = kColumnWidths;
  // The column shown at each place, left to right.
  std::array<int, kColumnCount> columnOrder = {0, 1, 2, 3, 4, 5, 6};
  Column sortKey = Column::Id;
  SortOrder sortOrder = SortOrder::Ascending;
  bool relativePaths = false;  // Filename relative to the mod root

  friend bool operator==(const WindowSettings&, const WindowSettings&) = default;
};

// The Mesh Type list: the kinds by their display names, in kMeshKinds'
// order, then kAllKinds, which lists every kind in one run.
inline constexpr std::string_view kAllKinds = "All Kinds";
inline constexpr int kMeshTypeCount = static_cast<int>(kMeshKinds.size()) + 1;
std::string_view MeshTypeEntry(int index);
// The kinds an entry of the list stands for; an index outside the list
// stands for the first entry.
MeshKindSet KindsOfMeshType(int index);
// The entry that stands for a set of kinds: its one kind's, else "All Kinds".
int MeshTypeOf(MeshKindSet kinds);
// The name of a set of kinds in a sentence: "StaticMesh", or
// "StaticMesh, BundledMesh or SkinnedMesh".
std::string KindsName(MeshKindSet kinds);

// The inputs' part of the settings, as the controls hold them.
void SetInputs(WindowSettings& settings, const WindowInputs& inputs);

WindowSettings ReadWindowSettings(const SettingsStore& store);
void WriteWindowSettings(SettingsStore& store, const WindowSettings& settings);

// The mod root proposed when the window opens: the folder two levels above
// the program's folder (a native path), with native separators and no
// trailing one. The levels are cut in the scanner's "\" form.
std::string DefaultModRoot(std::string_view programFolder);

// The mod root the window proposes when none is remembered: the designed
// default (two levels above the program's folder), unless that is empty,
// the root of a file system, or a system folder (/usr, /opt, C:\Windows,
// C:\Program Files, ...): then the user's home folder.
std::string ProposedModRoot(std::string_view programFolder, std::string_view homeFolder);
// Whether a folder is empty text, a file system's root or a system folder.
bool IsRootOrSystemFolder(std::string_view folder);

// A remembered place as it is when the top left of its caption lies on one
// of the screens' work areas; nullopt when it does not (a screen since
// removed), and the window should open centred instead.
std::optional<WindowRect> PlaceOnScreens(const WindowRect& place, std::span<const WindowRect> screens);

}  // namespace vellmark
