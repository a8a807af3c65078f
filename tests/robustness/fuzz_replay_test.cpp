// Runs the fuzz targets' seeds and every kept finding (fuzz/regressions/)
// through the targets as a plain test, so each finding stays fixed in every
// build, the sanitizer build included.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_targets.h"
#include "mesh/mesh_loader.h"

namespace vellmark {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty vector, since the stream iterator is then at its end
// at once; the target runs on zero bytes.
std::vector<uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The kept findings of one target, in name order.
std::vector<fs::path> Findings(const std::string& target) {
  std::vector<fs::path> out;
  const fs::path folder = fs::path(VELLMARK_FUZZ_REGRESSIONS) / target;
  // A target with no folder has no findings and its loop runs zero times; directory_iterator would
  // throw on a missing folder.
  if (!fs::is_directory(folder)) return out;
  for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
    if (e.is_regular_file()) out.push_back(e.path());
  }
  // directory_iterator gives entries in no fixed order, so the sort makes replays follow the same
  // order on each run.
  std::sort(out.begin(), out.end());
  return out;
}

TEST(FuzzReplay, LoaderSeedsLoadAndPassTheTarget) {
  const std::vector<fuzz::Seed> seeds = fuzz::LoaderSeeds();
  // With an empty list the loop below would pass without having loaded a mesh.
  ASSERT_FALSE(seeds.empty());
  for (const fuzz::Seed& seed : seeds) {
    SCOPED_TRACE(seed.name);
    // A seed is a whole mesh: it loads, so mutations start from valid files.
    const std::span<const uint8_t> mesh = std::span(seed.bytes).subspan(1);
    // Byte 0 carries the load options and the mesh starts at byte 1. Bit 0 is the fast flag and
    // the next two bits pick the kind, with 2 and 3 both giving a skinned mesh. A first byte of 3
    // gives 3 >> 1 & 3 = 1, a bundled mesh loaded fast.
    const int kind = seed.bytes[0] >> 1 & 3;
    const char* path = kind == 0 ? "a.staticmesh" : kind == 1 ? "a.bundledmesh" : "a.skinnedmesh";
    MeshState m;
    MemorySource source(mesh);
    EXPECT_TRUE(LoadMeshFromSource(source, path, m, LoadOptions{(seed.bytes[0] & 1) != 0, nullptr}).ok);
    // The target takes the seed with its option byte, unlike the load above, which starts one byte
    // later.
    fuzz::FuzzLoader(seed.bytes);
  }
}

TEST(FuzzReplay, TexturePathSeedsPassTheTarget) {
  for (const fuzz::Seed& seed : fuzz::TexturePathSeeds()) fuzz::FuzzTexturePath(seed.bytes);
}

TEST(FuzzReplay, ZipArchiveSeedsPassTheTarget) {
  const std::vector<fuzz::Seed> seeds = fuzz::ZipArchiveSeeds();
  ASSERT_GE(seeds.size(), 10u);
  for (const fuzz::Seed& seed : seeds) {
    SCOPED_TRACE(seed.name);
    fuzz::FuzzZipArchive(seed.bytes);
  }
}

TEST(FuzzReplay, MountListsAndBaselineSeedsPassTheirTargets) {
  for (const fuzz::Seed& seed : fuzz::MountListsSeeds()) {
    SCOPED_TRACE(seed.name);
    fuzz::FuzzMountLists(seed.bytes);
  }
  for (const fuzz::Seed& seed : fuzz::BaselineSeeds()) {
    SCOPED_TRACE(seed.name);
    fuzz::FuzzBaseline(seed.bytes);
  }
}

// The folder names here must match those on disk. A new file in one of them is replayed with no
// change to the code, but a new target needs its own loop.
TEST(FuzzReplay, KeptFindingsStayFixed) {
  for (const fs::path& p : Findings("loader")) {
    SCOPED_TRACE(p.string());
    fuzz::FuzzLoader(ReadAll(p));
  }
  for (const fs::path& p : Findings("texture_path")) {
    SCOPED_TRACE(p.string());
    fuzz::FuzzTexturePath(ReadAll(p));
  }
  for (const fs::path& p : Findings("zip_archive")) {
    SCOPED_TRACE(p.string());
    fuzz::FuzzZipArchive(ReadAll(p));
  }
  for (const fs::path& p : Findings("mount_lists")) {
    SCOPED_TRACE(p.string());
    fuzz::FuzzMountLists(ReadAll(p));
  }
  for (const fs::path& p : Findings("baseline")) {
    SCOPED_TRACE(p.string());
    fuzz::FuzzBaseline(ReadAll(p));
  }
}

}  // namespace
}  // namespace vellmark
