// The object templates' reader on its own: how long it takes to read a
// mod's templates, and what a hostile template file costs.
//   vellmark-bench-templates [--runs N] FOLDER
//     reads the templates below FOLDER (the mod root) N times (default 10)
//     and prints the median and fastest time, with what was read, and the
//     same of making each mesh's checks (TemplateMeshChecks) from them
//   vellmark-bench-templates --huge line|includes|commands MIB FOLDER
//     writes one template file of MIB MiB into FOLDER/objects/huge/huge.con,
//     reads it once and prints the time and the process's peak memory:
//     "line" is one line without an end, "includes" lines including the
//     file itself, "commands" lines creating geometry templates and setting
//     their LOD distances. Run at two sizes, the time grows with the size and
//     the memory with the commands kept, not with the line or the includes.
#include <sys/resource.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/object_templates.h"
#include "platform/file_system.h"

namespace {

namespace fs = std::filesystem;
using vellmark::ObjectTemplates;

constexpr const char* kUsage =
    "usage: vellmark-bench-templates [--runs N] FOLDER\n"
    "       vellmark-bench-templates --huge line|includes|commands MIB FOLDER\n";

int Usage(std::string_view why) {
  std::cerr << "vellmark-bench-templates: " << why << "\n" << kUsage;
  return 2;
}

double Read(const std::string& root, ObjectTemplates& out) {
  const auto start = std::chrono::steady_clock::now();
  out = vellmark::ReadObjectTemplates({vellmark::NativeFileSystem(), root});
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void PrintRead(const ObjectTemplates& t) {
  std::cout << t.files.size() << " template files, " << t.geometries.size() << " geometry templates, "
            << t.collisions.size() << " collision templates, " << t.references.size() << " references, "
            << t.lodDistances.size() << " LOD distances, " << t.includes.size() << " include problems\n";
}

// Writes the file in pieces of 1 MiB, each made of whole repeats of unit
// (the last cut at the size).
void WriteHuge(const fs::path& path, std::string_view kind, int64_t bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::string piece;
  int64_t n = 0;
  const auto unit = [&]() -> std::string {
    if (kind == "line") return "x";
    if (kind == "includes") return "include huge.con\n";
    const std::string name = "huge_" + std::to_string(n++);
    return "GeometryTemplate.create StaticMesh " + name + "\nGeometryTemplate.setSubGeometryLodDistance 0 0 " +
           std::to_string(n % 1000) + "\n";
  };
  for (int64_t written = 0; written < bytes;) {
    piece.clear();
    while (piece.size() < (size_t{1} << 20)) piece += unit();
    const int64_t take = std::min<int64_t>(static_cast<int64_t>(piece.size()), bytes - written);
    out.write(piece.data(), static_cast<std::streamsize>(take));
    written += take;
  }
}

int64_t PeakKib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 10;
  std::string huge;
  int64_t mib = 0;
  std::string folder;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const auto number = [&](auto& value) {
      const std::string_view v = i + 1 < argc ? argv[++i] : "";
      return std::from_chars(v.data(), v.data() + v.size(), value).ec == std::errc{} && value > 0;
    };
    if (arg == "--runs") {
      if (!number(runs)) return Usage("bad run count");
    } else if (arg == "--huge" && i + 1 < argc) {
      huge = argv[++i];
      if (huge != "line" && huge != "includes" && huge != "commands") return Usage("unknown kind of file");
      if (!number(mib)) return Usage("bad size");
    } else if (!arg.starts_with("--") && folder.empty()) {
      folder = arg;
    } else {
      return Usage("unexpected argument: " + std::string(arg));
    }
  }
  if (folder.empty()) return Usage("a folder is needed");

  ObjectTemplates read;
  if (!huge.empty()) {
    const fs::path file = fs::path(folder) / "objects" / "huge" / "huge.con";
    WriteHuge(file, huge, mib << 20);
    const int64_t before = PeakKib();
    const double ms = Read(folder, read);
    std::printf("%s, %lld MiB: %.1f ms, peak memory %.1f MiB (%.1f MiB before reading)\n", huge.c_str(),
                static_cast<long long>(mib), ms, static_cast<double>(PeakKib()) / 1024,
                static_cast<double>(before) / 1024);
    PrintRead(read);
    fs::remove(file);
    return 0;
  }
  std::vector<double> times;
  std::vector<double> checks;
  for (int r = 0; r < runs; ++r) {
    times.push_back(Read(folder, read));
    const auto start = std::chrono::steady_clock::now();
    const vellmark::TemplateMeshChecks made(read, vellmark::MeshKindSet::All(), true);
    checks.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  std::sort(checks.begin(), checks.end());
  std::printf("median %.1f ms, fastest %.1f ms of %d reads\n", times[times.size() / 2], times.front(), runs);
  PrintRead(read);
  std::printf("mesh checks made: median %.1f ms, fastest %.1f ms\n", checks[checks.size() / 2], checks.front());
  return 0;
}
