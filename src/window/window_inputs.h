#pragma once
// The inputs of a run as a window's controls hold them, and the request a
// Start makes of them. Both windows read their controls into WindowInputs
// once, at Start; the presenter turns them into the run's ScanRequest.

#include <string>
#include <string_view>

#include "mesh/mesh_kind.h"
#include "scan/scan_engine.h"
#include "settings/mod_settings.h"

namespace vellmark {

struct WindowInputs {
  std::string modPath;  // as typed
  std::string subPath;
  MeshKindSet kinds{MeshKind::Static};
  bool fastMode = false;
  bool readArchives = false;
  // "Game Root" as typed; empty while the user has not typed one, and the
  // box shows ProposedGameRoot(modPath) greyed instead.
  std::string gameRoot;
  // "Check Templates": read the object templates and check what they name.
  bool checkTemplates = false;
  // No control: the mod's settings file sets them, else the rules' own.
  CheckThresholds thresholds{};

  friend bool operator==(const WindowInputs&, const WindowInputs&) = default;
};

// The request of a run of these inputs, loading files on jobs threads. An
// empty Game Root leaves the game root to the engine's default, as
// vellmark-scan without --game-root does.
ScanRequest ScanRequestOf(const WindowInputs& inputs, int jobs);

// Puts what the mod's settings file sets (its kinds, Fast Mode, archives,
// game root and templates, and the checks' thresholds) into the inputs, the
// game root in the platform's form. Returns whether the file set any of the
// inputs the controls show.
bool ApplyModSettings(const ModSettings& settings, WindowInputs& inputs);

// What "Game Root" shows greyed while the user has not typed one: the game
// root a run of modPath looks in, two levels above the mod root (GameRootOf,
// the default of --game-root), in the platform's form. Empty for a Mod Path
// that is empty or blank.
std::string ProposedGameRoot(std::string_view modPath);

}  // namespace vellmark
