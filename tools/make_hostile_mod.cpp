// Writes the mod of the hostile end-to-end test (1,000 good meshes, 1,000
// hostile ones, the textures the good ones name and a tree of hostile
// links), to scan it with the real program: make-hostile-mod OUTPUT_FOLDER
#include <filesystem>
#include <fstream>
#include <iostream>

#include "hostile_mod.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make-hostile-mod OUTPUT_FOLDER\n";
    return 2;
  }
  namespace fs = std::filesystem;
  using namespace vellmark::testing;
  const fs::path root = fs::u8path(argv[1]);
  int written = 0;
  const LinkTree links = HostileLinks();
  for (const auto& files : {Textures(), GoodMeshes(1000), HostileMeshes(1000), links.files}) {
    for (const ModFile& f : files) {
      const fs::path path = root / fs::u8path(f.relative);
      fs::create_directories(path.parent_path());
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(f.bytes.data()), static_cast<std::streamsize>(f.bytes.size()));
      if (!out) {
        std::cerr << "make-hostile-mod: cannot write " << path.string() << '\n';
        return 1;
      }
      ++written;
    }
  }
  if (!MakeLinks(argv[1], links.links)) {
    std::cerr << "make-hostile-mod: cannot make the links below " << root.string() << '\n';
    return 1;
  }
  std::cout << written << " files and " << links.links.size() << " links written below " << root.string() << '\n';
  return 0;
}
