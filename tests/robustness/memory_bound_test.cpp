// The cases that once grew to gigabytes, each scanned under a limited
// address space: the documented bound, (jobs x the largest entry) + 64 MiB
// and the rows waiting, must hold. The trees are built here from small
// parts.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "scan/scan_engine.h"
#include "support/address_space.h"
#include "support/mesh_writer.h"
#include "support/temp_tree.h"
#include "support/zip_writer.h"

#if defined(__unix__)

namespace vellmark {
namespace {

using testing::InLimitedAddressSpace;
using testing::MappedBytes;
using testing::TempTree;

constexpr int64_t kMiB = int64_t{1} << 20;
// What the documented bound allows beyond the meshes: the engine, an
// archive's directory and the caches.
constexpr int64_t kBeyondMeshes = 64 * kMiB;
// A thread's stack, which each job beyond the first maps.
constexpr int64_t kStack = 8 * kMiB;

std::vector<uint8_t> MeshNaming(const std::vector<std::string>& maps) {
  testing::MatDesc mat;
  mat.inum = 3;
  mat.maps = maps;
  return testing::WriteMesh(testing::MakeMesh(11, {testing::GeomDesc{testing::LodDesc{mat}}}), MeshKind::Static);
}

void Text(TempTree& tree, const std::string& path, const std::string& text) {
  tree.File(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// An archive of as many entries as an archive may hold, one of them a mesh.
std::vector<uint8_t> ArchiveOfManyEntries(const std::string& meshName) {
  std::vector<testing::ZipEntrySpec> entries;
  entries.push_back({meshName, MeshNaming({"objects/t/none.dds"}), {}});
  const std::vector<uint8_t> data(8, 'x');
  for (uint64_t i = 1; i < ZipLimits{}.maxEntries - 1; ++i) {
    entries.push_back(
        {"objects/textures/f" + std::to_string(i % 512) + "/texture_" + std::to_string(i) + ".dds", data, {}});
  }
  return testing::StoredZip(entries);
}

struct Case {
  const char* name;
  std::function<void(TempTree&)> build;
  int jobs;
  int64_t largestEntry;  // bytes; a mesh of texture paths counts five times its size (its model and list)
  int rows;
};

// Scans the tree in a child process limited to what it maps already plus
// the bound; the child's exit status: 0 when every row came, 1 when not,
// 101 when memory ran out.
int ScanWithinTheBound(const TempTree& tree, const Case& c) {
  const int64_t rowsWaiting = int64_t{32} * c.jobs * (100 * 1024);
  malloc_trim(0);  // what the fixtures took and gave back is not room for the scan
  const int64_t limit = MappedBytes() + kBeyondMeshes + c.jobs * c.largestEntry + (c.jobs - 1) * kStack + rowsWaiting;
  return InLimitedAddressSpace(limit, [&] {
    struct Count final : ScanEvents {
      int rows = 0;
      void Row(const ResultRow&) override { ++rows; }
    } count;
    ScanRequest request;
    request.modRoot = tree.Root();
    request.archives = true;
    request.jobs = c.jobs;
    StopFlag stop;
    ScanEngine(NativeFileSystem()).Run(request, count, stop);
    return count.rows == c.rows ? 0 : 1;
  });
}

TEST(MemoryBound, EachCaseThatGrewToGigabytesStaysWithinTheBound) {
  constexpr int64_t kLimit = int64_t{1} << 30;
  // A sanitizer maps terabytes for its shadow memory before any test runs.
  if (MappedBytes() > kLimit / 4) GTEST_SKIP() << "this process maps too much to run under a limit";
  // A mesh of 3.8 MB, nearly all texture paths.
  const auto namingMissing = [] {
    std::vector<std::string> missing;
    for (int i = 0; i < 100000; ++i) missing.push_back("objects/textures/missing_" + std::to_string(i) + ".dds");
    return MeshNaming(missing);
  };
  constexpr int64_t kNamingMissingBytes = 3789193;
  const Case cases[] = {
      {"an archive of 262,143 entries",
       [](TempTree& tree) { tree.File("big.zip", ArchiveOfManyEntries("a.staticmesh")); }, 1, 1024, 1},
      {"40 hard links of it",
       [](TempTree& tree) {
         tree.File("big.zip", ArchiveOfManyEntries("a.staticmesh"));
         for (int i = 0; i < 40; ++i) {
           std::filesystem::create_hard_link(tree.Path("big.zip"), tree.Path("link" + std::to_string(i) + ".zip"));
         }
       },
       2, 1024, 1},
      {"200 identical mount lines naming one archive",
       [&](TempTree& tree) {
         std::vector<testing::ZipEntrySpec> entries;
         for (int i = 0; i < 100000; ++i) entries.push_back({"texture_" + std::to_string(i) + ".dds", {1, 2}, {}});
         tree.File("objects.zip", testing::StoredZip(entries));
         std::string list;
         for (int i = 0; i < 200; ++i) list += "fileManager.mountArchive objects.zip Objects\n";
         Text(tree, "ClientArchives.con", list);
         for (int i = 0; i < 20; ++i) {
           tree.File("meshes/m" + std::to_string(i) + ".staticmesh",
                     MeshNaming({"Objects/texture_" + std::to_string(i) + ".dds", "Objects/none.dds"}));
         }
       },
       2, 1024, 20},
      {"meshes naming 100,000 missing textures",
       [&](TempTree& tree) {
         Text(tree, "ClientArchives.con", "rem no archives\n");
         const std::vector<uint8_t> mesh = namingMissing();
         ASSERT_EQ(static_cast<int64_t>(mesh.size()), kNamingMissingBytes);
         for (int i = 0; i < 16; ++i) tree.File("objects/m" + std::to_string(i) + ".staticmesh", mesh);
         tree.File("objects/small.staticmesh", MeshNaming({}));
       },
       4, 5 * kNamingMissingBytes, 17},
  };
  for (const Case& c : cases) {
    TempTree tree;
    c.build(tree);
    EXPECT_EQ(ScanWithinTheBound(tree, c), 0) << c.name;
  }
}

}  // namespace
}  // namespace vellmark

#endif
