// Writes one synthetic mod tree:
//   vellmark-bench-tree --shape a|b|c|d|e [--seed N] [--scale F] FOLDER
#include <charconv>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>

#include "bench/bench_trees.h"

namespace {

// Turns the command line into TreeOptions and a folder, has WriteTree build the tree there, and
// prints the returned counts to stdout. Arguments are checked before anything is written, so a
// usage error leaves the disk untouched.
constexpr const char* kUsage =
    "usage: vellmark-bench-tree --shape a|b|c|d|e [--seed N] [--scale F] FOLDER\n"
    "  a  20,000 meshes of a few KB in a few hundred folders\n"
    "  b  40 meshes with 20-30 MB of vertex data each\n"
    "  c  2,000 meshes naming about 5,000 textures in varied case\n"
    "  d  20,000 folders, one mesh in every thousandth\n"
    "  e  36,000 files, one in six a mesh of the kind, the rest texts, textures and\n"
    "     meshes of the other kinds; the texts hold object templates naming the meshes\n"
    "  --scale F multiplies the file counts (and the vertex data of b); default 1\n";

// Returns the exit status 2 so that main can end with "return Usage(...)"; a failure while writing
// gives 1 instead.
int Usage(std::string_view why) {
  std::cerr << "vellmark-bench-tree: " << why << "\n" << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vellmark::bench;
  TreeOptions options;
  bool haveShape = false;
  std::string folder;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // An option in last place has no value, so it matches no branch below and ends as an
    // unexpected argument.
    const bool hasValue = i + 1 < argc;
    if (arg == "--shape" && hasValue) {
      const std::optional<Shape> shape = ParseShape(argv[++i]);
      if (!shape) return Usage("unknown shape");
      options.shape = *shape;
      haveShape = true;
    } else if (arg == "--seed" && hasValue) {
      // The ++i steps over the value, so the loop does not take it for the folder: in "--seed 7
      // out", 7 is read here and out comes next.
      const std::string_view v = argv[++i];
      if (std::from_chars(v.data(), v.data() + v.size(), options.seed).ec != std::errc{}) {
        return Usage("bad seed");
      }
    } else if (arg == "--scale" && hasValue) {
      try {
        options.scale = std::stod(argv[++i]);
      } catch (const std::exception&) {
        return Usage("bad scale");
      }
      // Written as a negated range so that NaN, for which both comparisons are false, is refused
      // too.
      if (!(options.scale > 0 && options.scale <= 1)) return Usage("scale must be in (0, 1]");
    } else if (!arg.starts_with("--") && folder.empty()) {
      folder = arg;
    } else {
      return Usage("unexpected argument: " + std::string(arg));
    }
  }
  if (!haveShape || folder.empty()) return Usage("a shape and a folder are needed");
  try {
    const TreeSummary s = WriteTree(folder, options);
    std::cout << s.meshFiles << " meshes, " << s.meshBytes << " bytes, largest " << s.largestMesh
              << " bytes, " << s.folders << " mesh folders, " << s.textureFiles << " textures\n";
  } catch (const std::exception& e) {
    // Files written before the exception stay on disk.
    std::cerr << "vellmark-bench-tree: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
