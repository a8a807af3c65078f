#include "cli/scan_cli.h"

#include <chrono>
#include <optional>
#include <string_view>

#include "mesh/mesh_loader.h"
#include "scan/row_columns.h"
#include "scan/scan_engine.h"
#include "util/text.h"

namespace vellmark {
namespace {

constexpr const char* kUsage =
    "Usage:\n"
    "  vellmark-scan [--type KIND] [--sub SUBFOLDER] [--fast] [--format tsv|csv|json] [--jobs N] [--quiet]\n"
    "                MODROOT\n"
    "  vellmark-scan --trace [--fast] FILE\n"
    "\n"
    "Scans the mesh files of one kind below MODROOT (and SUBFOLDER below it) and\n"
    "prints one row per file: ID, Filename, Size, TexMem, Error, Ver, u2, ReadFailed.\n"
    "Files are visited depth first, files before folders, each folder in name order;\n"
    "hidden entries are skipped.\n"
    "\n"
    "Options:\n"
    "  --type KIND      StaticMesh (default), BundledMesh or SkinnedMesh, any case\n"
    "  --sub SUBFOLDER  start the walk in this folder below MODROOT (default: MODROOT)\n"
    "  --fast           Fast Mode: skip vertex and index data, and with them the NaN check\n"
    "  --format F       tsv (default, with a header line), csv (RFC 4180 quoting) or\n"
    "                   json (one object per line)\n"
    "  --jobs N         load files on N threads (default 0: one per core); the output\n"
    "                   is the same for every N\n"
    "  --quiet          no progress on stderr (progress shows only on a terminal)\n"
    "  --trace FILE     print the loader's trace lines for one mesh file\n"
    "  --help           this text\n"
    "\n"
    "Each file that cannot be read prints \"LoadMesh: \" and the reason on stderr;\n"
    "its row is marked ReadFailed and the scan goes on. A folder below MODROOT that\n"
    "cannot be listed is named on stderr too.\n"
    "\n"
    "Exit status:\n"
    "  0  no row has an issue and every file was read\n"
    "  1  some row has an issue text or could not be read, or a folder could not be\n"
    "     listed (--trace: the load failed)\n"
    "  2  bad usage, or MODROOT is not an existing folder\n";

enum class Format { Tsv, Csv, Json };

struct Options {
  MeshKind kind = MeshKind::Static;
  std::string sub;
  bool fast = false;
  Format format = Format::Tsv;
  bool quiet = false;
  int jobs = 0;
  bool trace = false;
  bool help = false;
  std::string target;  // MODROOT, or FILE with --trace
};

// Parses the arguments; on a usage error returns the message.
std::optional<std::string> Parse(const std::vector<std::string>& args, Options& o) {
  bool positionalOnly = false;
  bool haveTarget = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    std::optional<std::string> inlineValue;
    if (!positionalOnly && arg.starts_with("--") && arg.size() > 2) {
      if (const size_t eq = arg.find('='); eq != std::string::npos) {
        inlineValue = arg.substr(eq + 1);
        arg = arg.substr(0, eq);
      }
    }
    auto value = [&](std::string& out) -> std::optional<std::string> {
      if (inlineValue) {
        out = *inlineValue;
        return std::nullopt;
      }
      if (i + 1 >= args.size()) return arg + " needs a value";
      out = args[++i];
      return std::nullopt;
    };
    if (positionalOnly || arg.empty() || arg[0] != '-' || arg == "-") {
      if (haveTarget) return "more than one folder or file given: " + args[i];
      o.target = args[i];
      haveTarget = true;
    } else if (arg == "--") {
      positionalOnly = true;
    } else if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (arg == "--fast") {
      o.fast = true;
    } else if (arg == "--quiet") {
      o.quiet = true;
    } else if (arg == "--trace") {
      o.trace = true;
    } else if (arg == "--type") {
      std::string v;
      if (auto e = value(v)) return e;
      const std::optional<MeshKind> kind = KindOfName(v);
      if (!kind) return "unknown mesh kind: " + v + " (StaticMesh, BundledMesh or SkinnedMesh)";
      o.kind = *kind;
    } else if (arg == "--sub") {
      if (auto e = value(o.sub)) return e;
    } else if (arg == "--jobs") {
      std::string v;
      if (auto e = value(v)) return e;
      if (v.empty() || v.size() > 4 || v.find_first_not_of("0123456789") != std::string::npos) {
        return "--jobs needs a number from 0 to 9999: " + v;
      }
      o.jobs = std::stoi(v);
    } else if (arg == "--format") {
      std::string v;
      if (auto e = value(v)) return e;
      const std::string f = LowerAscii(v);
      if (f == "tsv") o.format = Format::Tsv;
      else if (f == "csv") o.format = Format::Csv;
      else if (f == "json") o.format = Format::Json;
      else return "unknown format: " + v + " (tsv, csv or json)";
    } else {
      return "unknown option: " + arg;
    }
    if (inlineValue && arg != "--type" && arg != "--sub" && arg != "--format" && arg != "--jobs") {
      return arg + " takes no value";
    }
  }
  if (o.help) return std::nullopt;
  if (!haveTarget) return o.trace ? "no FILE given" : "no MODROOT given";
  return std::nullopt;
}

// JSON string body: quotes, backslashes and controls escaped; bytes that are
// not UTF-8 become U+FFFD so the line stays valid JSON.
void AppendJsonString(std::string& out, std::string_view s) {
  out += '"';
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c < 0x20) {
      static const char* hex = "0123456789abcdef";
      switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 15];
      }
      ++i;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
    } else {
      // Length and validity of one UTF-8 sequence.
      size_t len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
      bool ok = len != 0 && i + len <= s.size();
      for (size_t k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
      if (ok && len == 3) {
        const auto c1 = static_cast<unsigned char>(s[i + 1]);
        ok = !(c == 0xE0 && c1 < 0xA0) && !(c == 0xED && c1 >= 0xA0);
      }
      if (ok && len == 4) {
        const auto c1 = static_cast<unsigned char>(s[i + 1]);
        ok = !(c == 0xF0 && c1 < 0x90) && !(c == 0xF4 && c1 >= 0x90);
      }
      if (ok) {
        out.append(s.substr(i, len));
        i += len;
      } else {
        out += "\xEF\xBF\xBD";
        ++i;
      }
    }
  }
  out += '"';
}

void AppendCsvField(std::string& out, std::string_view s) {
  if (s.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += s;
    return;
  }
  out += '"';
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// Prints the rows as the scan reports them, and progress on a terminal.
class CliPrinter final : public ScanEvents {
 public:
  CliPrinter(const Options& o, CliStreams s) : o_(o), s_(s) {}

  bool anyIssue = false;

  void PrintHeader() {
    if (o_.format == Format::Json) return;
    const char sep = o_.format == Format::Csv ? ',' : '\t';
    std::string line;
    for (const std::string_view title : kColumnTitles) {
      if (!line.empty()) line += sep;
      line += title;
    }
    line += sep;
    line += "ReadFailed";
    line += '\n';
    s_.out << line;
  }

  void Row(const ResultRow& row) override {
    if (!row.error.empty() || row.readFailed) anyIssue = true;
    ++rows_;
    const std::string name = ToNativePath(row.filename);
    const std::string ver = row.ver ? Decimal(*row.ver) : std::string();
    std::string line;
    if (o_.format == Format::Json) {
      line = "{\"id\":" + Decimal(row.id) + ",\"filename\":";
      AppendJsonString(line, name);
      line += ",\"size\":" + Decimal(row.size) + ",\"texmem\":" + Decimal(row.texMem) + ",\"error\":";
      AppendJsonString(line, row.error);
      line += ",\"ver\":" + (row.ver ? ver : std::string("null")) + ",\"u2\":";
      AppendJsonString(line, row.u2);
      line += row.readFailed ? ",\"read_failed\":true}" : ",\"read_failed\":false}";
    } else if (o_.format == Format::Csv) {
      line = Decimal(row.id) + ",";
      AppendCsvField(line, name);
      line += "," + Decimal(row.size) + "," + Decimal(row.texMem) + ",";
      AppendCsvField(line, row.error);
      line += "," + ver + ",";
      AppendCsvField(line, row.u2);
      line += row.readFailed ? ",1" : ",0";
    } else {
      line = Decimal(row.id) + "\t" + name + "\t" + Decimal(row.size) + "\t" + Decimal(row.texMem) +
             "\t" + row.error + "\t" + ver + "\t" + row.u2 + (row.readFailed ? "\t1" : "\t0");
    }
    line += '\n';
    s_.out << line;
    Progress(false);
  }
  void FolderEntered(std::string_view folder) override {
    folder_ = ToNativePath(folder);
    Progress(false);
  }
  void LoadFailed(std::string_view description) override {
    ClearProgress();
    s_.err << "LoadMesh: " << description << '\n';
  }
  void WalkFailed(std::string_view description) override {
    anyIssue = true;
    ClearProgress();
    s_.err << "vellmark-scan: " << description << '\n';
  }

  void FinishProgress() { ClearProgress(); }

 private:
  bool ShowsProgress() const { return s_.errIsTerminal && !o_.quiet; }
  void Progress(bool force) {
    if (!ShowsProgress()) return;
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - lastProgress_ < std::chrono::milliseconds(100)) return;
    lastProgress_ = now;
    std::string line = "\r\x1b[K" + Decimal(rows_) + " files: " + folder_;
    if (line.size() > 120) line = line.substr(0, 120);
    s_.err << line << std::flush;
    progressShown_ = true;
  }
  void ClearProgress() {
    if (!progressShown_) return;
    s_.err << "\r\x1b[K" << std::flush;
    progressShown_ = false;
  }

  const Options& o_;
  CliStreams s_;
  int64_t rows_ = 0;
  std::string folder_;
  bool progressShown_ = false;
  std::chrono::steady_clock::time_point lastProgress_{};
};

int RunTrace(const Options& o, CliStreams s, const FileSystem& fs) {
  MeshState mesh;
  const LogLine sink = [&](std::string_view line) {
    s.out.write(line.data(), static_cast<std::streamsize>(line.size()));
    s.out.put('\n');
  };
  const LoadResult result = LoadMesh(fs, o.target, mesh, LoadOptions{o.fast, &sink});
  s.out.flush();
  if (!result.ok) {
    s.err << "LoadMesh: " << result.description << '\n';
    return 1;
  }
  return 0;
}

}  // namespace

int RunScanCli(const std::vector<std::string>& args, CliStreams streams, const FileSystem& fs) {
  Options o;
  if (std::optional<std::string> error = Parse(args, o)) {
    streams.err << "vellmark-scan: " << *error << "\n\n" << kUsage;
    return 2;
  }
  if (o.help) {
    streams.out << kUsage;
    return 0;
  }
  if (o.trace) return RunTrace(o, streams, fs);

  const std::optional<FileInfo> root = fs.Stat(o.target);
  if (!root || root->kind != EntryKind::Folder) {
    streams.err << "vellmark-scan: not an existing folder: " << o.target << '\n';
    return 2;
  }
  CliPrinter printer(o, streams);
  printer.PrintHeader();
  ScanRequest request;
  request.modRoot = o.target;
  request.subPath = o.sub;
  request.kind = o.kind;
  request.fastMode = o.fast;
  request.jobs = o.jobs;
  const StopFlag never;
  ScanEngine(fs).Run(request, printer, never);
  printer.FinishProgress();
  streams.out.flush();
  return printer.anyIssue ? 1 : 0;
}

}  // namespace vellmark
