#pragma once
// A mod's settings file, vellmark.toml: what a run of the mod takes (its
// kinds, archives, game root, Fast Mode, the checks ignored, what fails
// the run, its baseline) and a level per check, read once into a plain
// struct the command line and the windows apply to their inputs. Every
// value keeps the line that set it, for messages and --print-config.
//
//   kinds = ["staticmesh", "bundledmesh"]   # or ["all"]
//   archives = true
//   game-root = "../.."                     # relative to the file's folder
//   fast = false
//   templates = true                        # read and check the object templates
//   ignore = ["texture-missing"]
//   fail-on = "findings"                    # never, unreadable or findings
//   baseline = "ci/baseline.sarif"          # relative to the file's folder
//
//   [checks.polycount]
//   level = "note"                          # error, warning, note or off
//   reduction-from = 500                    # a check's thresholds
//
// A key the reader does not know, a value of the wrong type or out of
// range is an error naming the file, the line and the key; nothing is
// left out in silence.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "analysis/check_table.h"
#include "mesh/mesh_kind.h"
#include "platform/file_system.h"
#include "report/report_options.h"

namespace vellmark {

// The name of the file a mod root holds its settings in.
inline constexpr std::string_view kSettingsFileName = "vellmark.toml";

// A value the file sets and the line (from 1) that sets it; without a
// value the file does not set it and line is 0.
template <typename T>
struct Setting {
  std::optional<T> value;
  int line = 0;

  bool operator==(const Setting&) const = default;
};

// A check's level as the file gives it: a result level, or off (ignored).
enum class LevelSetting : uint8_t { Error, Warning, Note, Off };

// "error", "warning", "note" or "off".
std::string_view LevelSettingName(LevelSetting level);

struct ModSettings {
  // The file the settings come from, as named; empty when there is none
  // (then nothing is set).
  std::string file;
  Setting<MeshKindSet> kinds;
  Setting<bool> archives;
  // Relative paths in the file are taken from the file's folder, and are
  // held joined to it.
  Setting<std::string> gameRoot;
  Setting<bool> fastMode;
  Setting<bool> templates;
  Setting<CheckSet> ignored;
  Setting<FailOn> failOn;
  Setting<std::string> baseline;
  std::array<Setting<LevelSetting>, kCheckCount> levels;
  // The thresholds the file sets, one a kThresholdSettings entry.
  std::array<Setting<int64_t>, kThresholdSettingCount> thresholds;

  bool operator==(const ModSettings&) const = default;

  // "vellmark.toml:4": where the setting of that line comes from.
  std::string Origin(int line) const;
  // The result levels the file sets; warning for the checks it does not.
  CheckLevels Levels() const;
  // The thresholds in force: the file's, else the rules' own.
  CheckThresholds Thresholds() const;
};

// Reads text as the settings file named file (as messages name it; paths
// in it are taken from its folder). nullopt with error set to
// "FILE:LINE: KEY: REASON" (or "FILE:LINE: REASON" where the text is no
// TOML) when some value is not one a run takes.
std::optional<ModSettings> ParseModSettings(std::string_view text, std::string_view file, std::string& error);

// Reads the file; error also says when it cannot be read.
std::optional<ModSettings> ReadModSettings(const FileSystem& fs, const std::string& file, std::string& error);

// The settings file of a mod root: modRoot joined to kSettingsFileName by
// the separator modRoot is typed with ("/" when it has none).
std::string SettingsFileOf(std::string_view modRoot);

// The mod root's settings file when it has one, else (and for an empty mod
// root) settings with no file and nothing set; nullopt with error when the file is there and wrong.
std::optional<ModSettings> ReadModRootSettings(const FileSystem& fs, std::string_view modRoot, std::string& error);

}  // namespace vellmark
