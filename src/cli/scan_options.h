#pragma once
// vellmark-scan's options: the usage text, what the command line says,
// and how the mod's settings file fills in what it leaves open.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/check_table.h"
#include "mesh/mesh_kind.h"
#include "platform/file_system.h"
#include "report/report_options.h"
#include "settings/mod_settings.h"

namespace vellmark {

// The text of --help.
std::string_view ScanUsage();

// What a run of vellmark-scan is asked to do: its options as given, then
// filled in from the mod's settings file.
struct ScanOptions {
  MeshKindSet kinds{MeshKind::Static};
  bool kindsGiven = false;
  std::string sub;
  bool archives = false;
  std::string gameRoot;
  bool fast = false;
  bool templates = false;
  ReportFormat format = ReportFormat::Tsv;
  bool formatGiven = false;
  FailOn failOn = FailOn::Findings;
  CheckSet ignored;
  std::optional<std::string> baseline;  // FILE
  bool onlyProblems = false;
  bool textures = false;  // print the textures view's rows instead of the meshes'

  bool onlyNew = false;
  bool summary = false;
  bool quiet = false;
  int jobs = 0;
  bool trace = false;
  // What was given on the command line; the settings file fills the rest.
  bool archivesGiven = false;
  bool fastGiven = false;
  bool templatesGiven = false;
  bool failOnGiven = false;
  bool ignoredGiven = false;
  std::optional<std::string> config;  // --config FILE
  bool noConfig = false;
  bool printConfig = false;
  // Set by the settings file: each check's level, and where each setting
  // came from (empty: the default; else the command line or FILE:LINE).
  CheckLevels levels;
  CheckSet off;         // the checks the file sets off, among ignored
  CheckSet ignoreList;  // those --ignore, or else the file's ignore list, names
  CheckThresholds thresholds;  // the file's, else the rules' own
  struct Origins {
    std::string kinds, archives, gameRoot, fast, templates, ignored, failOn, baseline;
    std::array<std::string, kCheckCount> levels;
    std::array<std::string, kThresholdSettingCount> thresholds;
  } origin;
  bool help = false;
  bool version = false;
  bool explain = false;
  std::optional<std::string> explainInline;  // --explain=CHECK
  std::string target;                        // MODROOT, or FILE with --trace, or CHECK with --explain
  std::string explainRoot;                   // --explain's MODROOT, whose settings are in force
};

// "unknown check: "x" (nan, duplicate or mixup)".
std::string UnknownCheck(std::string_view bad, std::string_view known);

// Parses the arguments; on a usage error returns the message.
std::optional<std::string> ParseScanOptions(const std::vector<std::string>& args, ScanOptions& o);

// What the options ask for together, once the settings file has filled
// what the command line left open.
std::optional<std::string> CombinationProblem(const ScanOptions& o);

// Fills what the command line did not give from the settings file, and
// notes where each setting comes from.
void ApplySettings(const ModSettings& s, ScanOptions& o);

// Reads the settings file the options name (--config FILE, else MODROOT's
// vellmark.toml when there is one) and applies it. False with error set
// when the file is wrong or cannot be read.
bool LoadSettings(const FileSystem& fs, ScanOptions& o, std::string& error);

// Where the game root in force was given: "--game-root", or
// "FILE:LINE: game-root".
std::string GameRootOrigin(const ScanOptions& o);

// A text as a TOML basic string.
std::string TomlString(std::string_view text);

// --print-config: the settings in force as a settings file would set them,
// each followed by where it comes from.
std::string ConfigText(const ScanOptions& o);

}  // namespace vellmark
