/*
 * Turns vellmark-scan's arguments and the mod's settings file into one ScanOptions, and can write
 * the result back as TOML text. ParseScanOptions goes first and marks in the Given flags what the
 * command line set; LoadSettings then reads the file and hands it to ApplySettings, which fills
 * the gaps and notes an origin for each setting. CombinationProblem belongs after both, since
 * archives and baseline may come from either source. The origin strings are shared state:
 * CombinationProblem and GameRootOrigin compare one with "command line", and ConfigText prints
 * them. Problems are returned as message text; nothing is printed here.
 */
#include "cli/scan_options.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "analysis/mount_lists.h"
#include "platform/native_paths.h"
#include "report/rule_help.h"
#include "scan/scan_engine.h"
#include "util/path.h"
#include "util/text.h"

namespace vellmark {
namespace {
// The check names under --ignore are written out by hand, while the message for a wrong name is
// built from kAllChecks, so a new check has to be added to this text as well. The same goes for a
// new option, format or --fail-on value.
constexpr const char* kUsageText =
    "Usage:\n"
    "  vellmark-scan [OPTION...] MODROOT\n"
    "  vellmark-scan --trace [--fast] [--type KIND] FILE\n"
    "  vellmark-scan --explain [CHECK [MODROOT]]\n"
    "\n"
    "Scans the mesh files of one kind below MODROOT (and SUBFOLDER below it) and\n"
    "prints one row per file: ID, Filename, Size, TexMem, Error, Ver, u2,\n"
    "ReadFailed, LoadError. Files are visited depth first, files before folders,\n"
    "each folder in name order; hidden entries are skipped. MODROOT is the mod's\n"
    "top folder, where the texture paths in the meshes start.\n"
    "\n"
    "ScanOptions:\n"
    "  --type KINDS      StaticMesh (default), BundledMesh or SkinnedMesh, any case;\n"
    "                    several joined by \",\", or all: one walk lists them all\n"
    "  --sub SUBFOLDER   start the walk in this folder below MODROOT\n"
    "  --archives        enter every .zip archive like a folder, and resolve\n"
    "                    texture paths through the archives that\n"
    "                    ClientArchives.con and ServerArchives.con mount\n"
    "  --game-root DIR   where those lists' archives are looked for after MODROOT\n"
    "                    (default: two levels above MODROOT)\n"
    "  --fast            Fast Mode: skip vertex and index data, and with them the\n"
    "                    NaN check\n"
    "  --templates       read the object templates (the .con files below Objects)\n"
    "                    and check what they name: a row for each template file\n"
    "                    with findings after the meshes' rows\n"
    "  --format F        tsv (default, with a header line), csv (RFC 4180 quoting),\n"
    "                    json (one object per line, with each finding's numbers),\n"
    "                    sarif (SARIF 2.1.0, for code scanning) or html (one page\n"
    "                    with charts and tables that opens offline in a browser)\n"
    "  --fail-on WHAT    what makes the exit status 1: findings (the default: any\n"
    "                    finding or unreadable file), unreadable (unreadable files\n"
    "                    and folders that cannot be listed) or never\n"
    "  --ignore CHECKS   leave checks out of the exit status, SARIF and the summary,\n"
    "                    comma separated: nan, duplicate, mixup, drawcalls,\n"
    "                    polycount, range, triangles, index, texture-file,\n"
    "                    texture-size, texture-missing, nonfinite, and with\n"
    "                    --templates template-mesh, template-collision,\n"
    "                    template-geometry, template-collision-name,\n"
    "                    template-include, lod-distance, unused-mesh (rows\n"
    "                    still show them under Error)\n"
    "  --baseline FILE   an earlier run's --format sarif or json output: its\n"
    "                    problems found again are \"unchanged\" and do not count\n"
    "                    for --fail-on; the others are \"new\"\n"
    "  --config FILE     read the settings from FILE instead of MODROOT's\n"
    "                    vellmark.toml (read when there is one); options given\n"
    "                    here win over the file\n"
    "  --no-config       read no settings file\n"
    "  --print-config    print the settings in force and where each comes from\n"
    "                    (default, FILE:LINE or the command line), and scan nothing\n"
    "  --only-problems   print only rows with a finding or a read failure\n"
    "  --textures        print one row per texture file the meshes name instead\n"
    "                    (tsv, csv or json; spellings of one file are one row):\n"
    "                    where it was found, its length, DDS format, sides and mip\n"
    "                    levels, its problems and the meshes and materials naming\n"
    "                    it; with --only-problems, only those with a problem\n"
    "  --only-new        with --baseline: print only rows with a new problem, and\n"
    "                    in SARIF only the new results (the others counted in a\n"
    "                    notification)\n"
    "  --summary         end with a summary on stderr: the counts, TexMem summed\n"
    "                    over rows and the distinct textures found (on a terminal\n"
    "                    it comes anyway)\n"
    "  --jobs N          load files on N threads (default 0: one per core); the\n"
    "                    output is the same for every N\n"
    "  --quiet           no progress, and no summary unless --summary\n"
    "  --trace FILE      print the loader's trace lines for one mesh file, as text\n"
    "                    (--format does not apply to it), read as the kind --type\n"
    "                    names, else as the kind its extension names\n"
    "  --explain [CHECK] say what CHECK means in the game, what to change and its\n"
    "                    thresholds; without CHECK, list every check in one line\n"
    "                    each. The levels and thresholds are those in force: of\n"
    "                    MODROOT's vellmark.toml, or --config FILE, else the\n"
    "                    defaults\n"
    "  --version         print the version\n"
    "  --help            this text\n"
    "\n"
    "Each file that cannot be read prints \"LoadMesh: \" and the reason on stderr;\n"
    "its row is marked ReadFailed, the reason goes in LoadError, and the scan goes\n"
    "on. A folder below MODROOT that cannot be listed is named on stderr too.\n"
    "\n"
    "Exit status:\n"
    "  0  nothing that --fail-on counts (with --baseline: nothing new)\n"
    "  1  something that --fail-on counts; with findings or unreadable, also a\n"
    "     scan that finds no file of the kind (--trace: the load failed)\n"
    "  2  bad usage; a settings file that cannot be read or holds a wrong key or\n"
    "     value (its line is named); MODROOT, SUBFOLDER below it, or the game\n"
    "     root, is not an existing folder; --trace FILE has no kind's extension\n"
    "     and no --type; the --baseline FILE cannot be read or used; or the rows\n"
    "     could not be written (a full disk, a closed pipe)\n";

}  // namespace

// The view points at a string literal, so it stays valid for the whole run.
std::string_view ScanUsage() { return kUsageText; }

// "unknown check: "x" (nan, duplicate or mixup)".
std::string UnknownCheck(std::string_view bad, std::string_view known) {
  // The known names arrive already joined: ParseScanOptions passes a list ending in "or" for
  // --ignore, and RuleIdList() for --explain. The views are turned into strings because + does not
  // join a string and a string_view.
  return "unknown check: \"" + std::string(bad) + "\" (" + std::string(known) + ")";
}

// Parses the arguments; on a usage error returns the message.
std::optional<std::string> ParseScanOptions(const std::vector<std::string>& args, ScanOptions& o) {
  // Set by a bare "--"; from then on an argument such as "--odd" is a folder or file name, and is
  // not split at '=' either.
  bool positionalOnly = false;
  // Kept apart from o.target.empty(), because an empty argument is positional too and counts as
  // given.
  bool haveTarget = false;
  std::optional<std::string> second;  // --explain CHECK MODROOT
  for (size_t i = 0; i < args.size(); ++i) {
    // A copy, because the name is cut off at '=' below; args[i] keeps the full text for
    // positionals and messages.
    std::string arg = args[i];
    std::optional<std::string> inlineValue;
    if (!positionalOnly && arg.starts_with("--") && arg.size() > 2) {
      // The split is at the first '=', so "--sub=a=b" gives the option "--sub" and the value
      // "a=b". The size test above keeps a bare "--" out of this.
      if (const size_t eq = arg.find('='); eq != std::string::npos) {
        inlineValue = arg.substr(eq + 1);
        arg = arg.substr(0, eq);
      }
    }
    // Starts false for each argument; it tells the check at the loop's end whether an inline value
    // was used.
    bool takesValue = false;
    // Fetches the current option's value: the inline one when there is one, else the next
    // argument. It returns an error message or nullopt, so callers write "if (auto e = value(v))
    // return e".
    auto value = [&](std::string& out) -> std::optional<std::string> {
      takesValue = true;
      if (inlineValue) {
        out = *inlineValue;
        return std::nullopt;
      }
      if (i + 1 >= args.size()) return arg + " needs a value";
      // Moves the loop's own index on, so the value is not read again as an argument of its own.
      // It is taken whatever it looks like: after --config, "-x" is a file name.
      out = args[++i];
      return std::nullopt;
    };
    // An empty argument and a lone "-" count as positionals, not as options.
    if (positionalOnly || arg.empty() || arg[0] != '-' || arg == "-") {
      // Two positionals pass here even without --explain, since that option may still follow them;
      // whether the second is allowed is decided after the loop. A third is an error in any mode.
      if (second) return "more than one folder or file given: " + args[i];
      if (haveTarget) second = args[i];
      else o.target = args[i];
      haveTarget = true;
    } else if (arg == "--") {
      positionalOnly = true;
    } else if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (arg == "--version") {
      o.version = true;
    } else if (arg == "--explain") {
      o.explain = true;
      // The CHECK is the positional argument, or given inline.
      if (inlineValue) {
        o.explainInline = *inlineValue;
        // Set by hand, since --explain does not go through value(): its CHECK is optional, and
        // "--explain" alone must not swallow the next argument.
        takesValue = true;
      }
    } else if (arg == "--templates") {
      o.templates = true;
      // The flag is needed besides the value: a plain false could not tell ApplySettings whether
      // the command line was silent. The other Given flags that it tests work the same way.
      o.templatesGiven = true;
    } else if (arg == "--fast") {
      o.fast = true;
      o.fastGiven = true;
    } else if (arg == "--config") {
      std::string v;
      if (auto e = value(v)) return e;
      // An empty name is refused, so a set o.config holds a name that LoadSettings can open
      // without testing for emptiness.
      if (v.empty()) return "--config needs a file";
      o.config = v;
    } else if (arg == "--no-config") {
      o.noConfig = true;
    } else if (arg == "--print-config") {
      o.printConfig = true;
    } else if (arg == "--quiet") {
      o.quiet = true;
    } else if (arg == "--summary") {
      o.summary = true;
    } else if (arg == "--only-problems") {
      o.onlyProblems = true;
    } else if (arg == "--textures") {
      o.textures = true;
    } else if (arg == "--only-new") {
      o.onlyNew = true;
    } else if (arg == "--trace") {
      o.trace = true;
    } else if (arg == "--type") {
      std::string v;
      if (auto e = value(v)) return e;
      std::string_view bad;
      const std::optional<MeshKindSet> kinds = KindsOfList(v, bad);
      if (!kinds) return "unknown mesh kind: " + std::string(bad) + " (StaticMesh, BundledMesh, SkinnedMesh or all)";
      o.kinds = *kinds;
      o.kindsGiven = true;
    } else if (arg == "--baseline") {
      std::string v;
      if (auto e = value(v)) return e;
      if (v.empty()) return "--baseline needs a file";
      o.baseline = v;
    } else if (arg == "--sub") {
      if (auto e = value(o.sub)) return e;
    } else if (arg == "--archives") {
      o.archives = true;
      o.archivesGiven = true;
    } else if (arg == "--game-root") {
      if (auto e = value(o.gameRoot)) return e;
    } else if (arg == "--jobs") {
      std::string v;
      if (auto e = value(v)) return e;
      // Digits only, and at most four of them, so std::stoi below can neither throw nor overflow:
      // "0016" gives 16, while "-1", "8x" and "10000" are refused.
      if (v.empty() || v.size() > 4 || v.find_first_not_of("0123456789") != std::string::npos) {
        return "--jobs needs a number from 0 to 9999: " + v;
      }
      o.jobs = std::stoi(v);
    } else if (arg == "--format") {
      std::string v;
      if (auto e = value(v)) return e;
      const std::optional<ReportFormat> format = ReportFormatFromName(v);
      if (!format) return "unknown format: " + v + " (tsv, csv, json, sarif or html)";
      o.format = *format;
      o.formatGiven = true;
    } else if (arg == "--fail-on") {
      std::string v;
      if (auto e = value(v)) return e;
      const std::optional<FailOn> rule = FailOnFromName(v);
      if (!rule) return "unknown --fail-on value: " + v + " (never, unreadable or findings)";
      o.failOn = *rule;
      o.failOnGiven = true;
    } else if (arg == "--ignore") {
      std::string v, bad;
      if (auto e = value(v)) return e;
      // On failure bad holds the name that was not recognised, and the message lists the known
      // ones.
      if (!ParseCheckList(v, o.ignored, bad)) {
        std::string known;
        for (size_t k = 0; k < kAllChecks.size(); ++k) {
          // The separator goes before each name but the first, and the last one gets " or ": three
          // names a, b and c come out as "a, b or c".
          if (k > 0) known += k + 1 == kAllChecks.size() ? " or " : ", ";
          known += CheckName(kAllChecks[k]);
        }
        return UnknownCheck(bad, known);
      }
      o.ignoredGiven = true;
    } else {
      return "unknown option: " + arg;
    }
    // Tested once the option has been handled, so "--fast=1" has already set o.fast when the error
    // is returned. After an error the options are only partly filled and not meant for use.
    if (inlineValue && !takesValue) return arg + " takes no value";
  }
  // Help and version need no MODROOT, so the checks below are skipped. A usage error met inside
  // the loop still wins over them.
  if (o.help || o.version) return std::nullopt;
  // Handled before the checks on MODROOT, format and the rest, because here o.target holds a CHECK
  // and two positionals are allowed.
  if (o.explain) {
    // The CHECK, then the MODROOT whose settings are in force.
    if (o.explainInline) {
      if (second) return "more than one folder or file given: " + *second;
      // With the CHECK inline, the first positional is the MODROOT: "--explain=nan Mod" arrives
      // with target "Mod". It has to move to explainRoot before the next line overwrites target
      // with "nan".
      if (haveTarget) o.explainRoot = o.target;
      o.target = *o.explainInline;
    } else if (second) {
      o.explainRoot = *second;
    }
    // An empty target is valid and asks for the list of checks.
    if (!o.target.empty() && !FindRuleHelp(o.target)) return UnknownCheck(o.target, RuleIdList());
    if (o.config && o.noConfig) return "--config and --no-config exclude each other";
    return std::nullopt;
  }
  // From here on one positional is the limit, as --explain has returned above.
  if (second) return "more than one folder or file given: " + *second;
  if (o.config && o.noConfig) return "--config and --no-config exclude each other";
  // ApplySettings would fill in kinds and other values from a file, so options that concern the
  // settings file are refused with a trace instead of being ignored.
  if (o.trace && (o.config || o.noConfig || o.printConfig)) {
    return "--trace reads no settings file; --config, --no-config and --print-config do not apply to it";
  }
  // The settings in force need no MODROOT when none is read from it.
  if (!haveTarget && !(o.printConfig && (o.config || o.noConfig))) {
    return o.trace ? "no FILE given" : "no MODROOT given";
  }
  // The trace is text lines; a format asked for must not be dropped silently.
  if (o.trace && o.formatGiven) return "--trace prints text lines only; --format does not apply to it";
  // Tested ahead of the format checks below, so that --trace with --textures gets the message
  // about the trace.
  if (o.trace && o.textures) return "--trace prints text lines only; --textures does not apply to it";
  if (o.textures && o.format == ReportFormat::Html) {
    return "--textures prints tsv, csv or json; the HTML report holds the textures' table already";
  }
  if (o.textures && o.format == ReportFormat::Sarif) {
    return "--textures prints tsv, csv or json; SARIF's results stay one per mesh";
  }
  // Without --type the default kinds are no request of the user's, hence the test of kindsGiven
  // first. "--type all" with --trace ends up here.
  if (o.trace && o.kindsGiven && !o.kinds.Only()) {
    return "--trace reads the file as one kind; --type names several";
  }
  if (std::optional<std::string> problem = ScanEngine::SubPathProblem(o.sub)) {
    return "--sub must name a folder below MODROOT, and " + o.sub + " does not: " + *problem;
  }
  return std::nullopt;
}

// What the options ask for together, once the settings file has filled
// what the command line left open.
std::optional<std::string> CombinationProblem(const ScanOptions& o) {
  // Looks at the origin, not at the value: a game root set in the settings file may stand there
  // while archives are off, but one typed on the command line would have no effect and is refused.
  // Archives may have been turned on by either source.
  if (o.origin.gameRoot == "command line" && !o.archives) return "--game-root needs --archives";
  // The baseline may come from the settings file, so this cannot be decided while parsing.
  if (o.onlyNew && !o.baseline) return "--only-new needs --baseline";
  if (o.onlyNew && o.textures) return "--only-new prints mesh rows; --textures does not apply to it";
  return std::nullopt;
}

// Fills what the command line did not give from the settings file, and
// notes where each setting comes from.
void ApplySettings(const ModSettings& s, ScanOptions& o) {
  // CombinationProblem and GameRootOrigin compare against this same text; a change here has to be
  // made there too.
  constexpr const char* kCommandLine = "command line";
  // The settings below follow one pattern: the command line wins, then the file's value with its
  // FILE:LINE, else the default stays and the origin remains empty. The comma joins value and
  // origin into one statement under the else-if, so neither is set without the other.
  if (o.kindsGiven) o.origin.kinds = kCommandLine;
  else if (s.kinds.value) o.kinds = *s.kinds.value, o.origin.kinds = s.Origin(s.kinds.line);
  if (o.archivesGiven) o.origin.archives = kCommandLine;
  else if (s.archives.value) o.archives = *s.archives.value, o.origin.archives = s.Origin(s.archives.line);
  // There is no Given flag for this one; a non-empty text means it was given, so "--game-root="
  // leaves the choice to the file.
  if (!o.gameRoot.empty()) o.origin.gameRoot = kCommandLine;
  else if (s.gameRoot.value) o.gameRoot = *s.gameRoot.value, o.origin.gameRoot = s.Origin(s.gameRoot.line);
  if (o.fastGiven) o.origin.fast = kCommandLine;
  else if (s.fastMode.value) o.fast = *s.fastMode.value, o.origin.fast = s.Origin(s.fastMode.line);
  if (o.templatesGiven) o.origin.templates = kCommandLine;
  else if (s.templates.value) o.templates = *s.templates.value, o.origin.templates = s.Origin(s.templates.line);
  if (o.ignoredGiven) o.origin.ignored = kCommandLine;
  else if (s.ignored.value) o.ignored = *s.ignored.value, o.origin.ignored = s.Origin(s.ignored.line);
  if (o.failOnGiven) o.origin.failOn = kCommandLine;
  else if (s.failOn.value) o.failOn = *s.failOn.value, o.origin.failOn = s.Origin(s.failOn.line);
  if (o.baseline) o.origin.baseline = kCommandLine;
  else if (s.baseline.value) o.baseline = *s.baseline.value, o.origin.baseline = s.Origin(s.baseline.line);
  // Copied before the loop adds the checks set off, so that ConfigText can print the ignore list
  // as it was written and show those checks by their level instead.
  o.ignoreList = o.ignored;
  // A check set off is ignored whatever --ignore says.
  for (const Check check : kAllChecks) {
    const Setting<LevelSetting>& level = s.levels[static_cast<size_t>(check)];
    // No value means the file does not mention this check's level, and its origin stays empty,
    // which prints as "default".
    if (!level.value) continue;
    o.origin.levels[static_cast<size_t>(check)] = s.Origin(level.line);
    if (*level.value == LevelSetting::Off) {
      // Goes into both sets: ignored drops the check from what counts, while off lets ConfigText
      // print "off" in place of a level name.
      o.off.Add(check);
      o.ignored.Add(check);
    }
  }
  // Levels and thresholds are taken over whole, with no test for a given option, because no
  // command line option sets them.
  o.levels = s.Levels();
  o.thresholds = s.Thresholds();
  // The index is the position in kThresholdSettings; ConfigText reads origin.thresholds by the
  // same index, so the orders must agree.
  for (size_t i = 0; i < kThresholdSettingCount; ++i) {
    if (s.thresholds[i].value) o.origin.thresholds[i] = s.Origin(s.thresholds[i].line);
  }
}

// Reads the settings file the options name (--config FILE, else MODROOT's
// vellmark.toml when there is one) and applies it. False with error set
// when the file is wrong or cannot be read.
bool LoadSettings(const FileSystem& fs, ScanOptions& o, std::string& error) {
  // Starts as empty settings rather than nullopt, which stands for a failed read. With --no-config
  // the empty settings still go through ApplySettings, which is what records the "command line"
  // origins and fills the ignore list, levels and thresholds.
  std::optional<ModSettings> settings = ModSettings{};
  // With --explain the target is a CHECK name, so the folder comes from explainRoot.
  const std::string& modRoot = o.explain ? o.explainRoot : o.target;
  if (o.config) settings = ReadModSettings(fs, *o.config, error);
  else if (!o.noConfig) settings = ReadModRootSettings(fs, modRoot, error);
  // The options are still as parsed at this point; a faulty file changes none of them.
  if (!settings) return false;
  ApplySettings(*settings, o);
  return true;
}

// Where the game root in force was given: "--game-root", or
// "FILE:LINE: game-root".
std::string GameRootOrigin(const ScanOptions& o) {
  // Meant for a game root that was set by the user or the file, as in "vellmark.toml:3:
  // game-root"; the default has an empty origin and would leave just ": game-root".
  return o.origin.gameRoot == "command line" ? "--game-root" : o.origin.gameRoot + ": game-root";
}

// A text as a TOML basic string.
std::string TomlString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    // A quote would end the string and a backslash would start an escape, so both get a backslash
    // in front: C:\mods is written as "C:\\mods".
    if (c == '"' || c == '\\') {
      out += '\\';
      // Plain char may be signed; without the cast, bytes from 0x80 up, as in UTF-8 names, would
      // compare as negative and be escaped as control characters. They are copied unchanged
      // instead.
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + '"';
}

// --print-config: the settings in force as a settings file would set them,
// each followed by where it comes from.
std::string ConfigText(const ScanOptions& o) {
  // Ends a line with its source as a TOML comment, so the printed text can still be read as
  // settings.
  const auto origin = [](const std::string& from) {
    return "  # " + (from.empty() ? std::string("default") : from) + "\n";
  };
  std::string text;
  std::string kinds;
  // Walks the table of kinds, so the names come out in table order whatever order --type used.
  for (const MeshKindInfo& info : kMeshKinds) {
    if (!o.kinds.Has(info.kind)) continue;
    kinds += (kinds.empty() ? "" : ", ") + TomlString(info.extension);
  }
  text += "kinds = [" + kinds + "]" + origin(o.origin.kinds);
  text += std::string("archives = ") + (o.archives ? "true" : "false") + origin(o.origin.archives);
  // Three cases: a root that was set is printed with its origin; with a MODROOT the default is
  // worked out from it; without one, as --print-config with --no-config allows, there is no folder
  // to start from and the line is a pure comment that sets no key.
  if (!o.gameRoot.empty()) text += "game-root = " + TomlString(o.gameRoot) + origin(o.origin.gameRoot);
  else if (!o.target.empty())
    text +=
        "game-root = " + TomlString(ToNativePath(GameRootOf(o.target))) + "  # default (two levels above MODROOT)\n";
  else text += "# game-root: two levels above MODROOT  # default\n";
  text += std::string("fast = ") + (o.fast ? "true" : "false") + origin(o.origin.fast);
  text += std::string("templates = ") + (o.templates ? "true" : "false") + origin(o.origin.templates);
  std::string ignored;
  for (const Check check : kAllChecks) {
    // Reads ignoreList, not ignored, which also holds the checks that the file sets off.
    if (o.ignoreList.Has(check)) ignored += (ignored.empty() ? "" : ", ") + TomlString(CheckName(check));
  }
  text += "ignore = [" + ignored + "]" + origin(o.origin.ignored);
  const std::string_view failOn = o.failOn == FailOn::Never        ? "never"
                                  : o.failOn == FailOn::Unreadable ? "unreadable"
                                                                   : "findings";
  text += "fail-on = " + TomlString(failOn) + origin(o.origin.failOn);
  if (o.baseline) text += "baseline = " + TomlString(*o.baseline) + origin(o.origin.baseline);
  else text += "# baseline: none  # default\n";
  for (const Check check : kAllChecks) {
    // The off set is asked first, and the level name is used just for checks outside it.
    const std::string_view level = o.off.Has(check) ? "off" : CheckLevelName(o.levels.Of(check));
    text += "checks." + std::string(CheckName(check)) + ".level = " + TomlString(level) +
            origin(o.origin.levels[static_cast<size_t>(check)]);
    // Goes through the whole threshold table for each check and keeps the matching rows, so a
    // check's thresholds follow directly after its level. The index i is kept because the origin
    // is looked up by it.
    for (size_t i = 0; i < kThresholdSettingCount; ++i) {
      const ThresholdSetting& t = kThresholdSettings[i];
      if (t.check != check) continue;
      // The table row holds a pointer to a member of CheckThresholds, so one line prints whichever
      // threshold the row describes.
      text += "checks." + std::string(CheckName(check)) + "." + std::string(t.key) + " = " +
              Decimal(o.thresholds.*t.member) + origin(o.origin.thresholds[i]);
    }
  }
  return text;
}

}  // namespace vellmark
