// Writes the mod of the hostile end-to-end test (1,000 good meshes, 1,000
// hostile ones, sparse files that claim hundreds of MiB, and the textures
// the good ones name), to scan it with the
// real program: make-hostile-mod OUTPUT_FOLDER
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
  for (const auto& files : {Textures(), GoodMeshes(1000), HostileMeshes(1000), SparseMeshes(), links.files}) {
    for (const ModFile& f : files) {
      try {
        WriteModFile(argv[1], f);
      } catch (const std::exception& e) {
        std::cerr << "make-hostile-mod: " << e.what() << '\n';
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
