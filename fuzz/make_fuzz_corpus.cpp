// Writes the seed corpus of each fuzz target: make-fuzz-corpus OUTPUT_FOLDER
// gives OUTPUT_FOLDER/loader/, OUTPUT_FOLDER/texture_path/,
// OUTPUT_FOLDER/zip_archive/, OUTPUT_FOLDER/mount_lists/ and
// OUTPUT_FOLDER/baseline/.

#include <filesystem>
#include <fstream>
#include <iostream>

#include "fuzz_targets.h"

namespace {

// Writes the seeds of each fuzz target as files, one folder per target and one file per seed, flag
// byte included, so a file is a complete input. WriteAll makes the folder with its parents,
// replaces files of the same name and stops at the first failure it sees, which main turns into
// exit code 1.
bool WriteAll(const std::filesystem::path& folder, const std::vector<vellmark::fuzz::Seed>& seeds) {
  std::filesystem::create_directories(folder);
  for (const vellmark::fuzz::Seed& seed : seeds) {
    std::ofstream out(folder / seed.name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(seed.bytes.data()), static_cast<std::streamsize>(seed.bytes.size()));
    if (!out) {
      std::cerr << "cannot write " << (folder / seed.name).string() << '\n';
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make-fuzz-corpus OUTPUT_FOLDER\n";
    return 2;
  }
  const std::filesystem::path out = argv[1];
  // The folders are written in this order, and a failure leaves the later ones unwritten while
  // files already made stay in place.
  if (!WriteAll(out / "loader", vellmark::fuzz::LoaderSeeds())) return 1;
  if (!WriteAll(out / "texture_path", vellmark::fuzz::TexturePathSeeds())) return 1;
  if (!WriteAll(out / "zip_archive", vellmark::fuzz::ZipArchiveSeeds())) return 1;
  if (!WriteAll(out / "mount_lists", vellmark::fuzz::MountListsSeeds())) return 1;
  if (!WriteAll(out / "baseline", vellmark::fuzz::BaselineSeeds())) return 1;
  return 0;
}
