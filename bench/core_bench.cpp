// Micro-benchmarks of the scan's hot spots: the loader on one large mesh and
// on a small one, the NaN count, and the texture lookup with its
// case-insensitive fallback.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "analysis/mesh_checks.h"
#include "analysis/texture_memory.h"
#include "bench/bench_trees.h"
#include "mesh/byte_source.h"
#include "mesh/mesh_loader.h"
#include "platform/file_system.h"
#include "support/mesh_writer.h"
#include "support/temp_tree.h"

namespace vellmark::bench {
namespace {

using testing::MeshKind;
using testing::TempTree;

constexpr int64_t kLargeVertexBytes = 24 << 20;

// One large mesh on disk, written once for all benchmarks that read it.
struct LargeMeshFile {
  TempTree tree;
  std::string path;
  int64_t size = 0;
  LargeMeshFile() {
    Rng rng(7);
    const std::vector<uint8_t> bytes = testing::WriteMesh(LargeMesh(rng, kLargeVertexBytes), MeshKind::Static);
    tree.File("large.staticmesh", bytes);
    path = tree.Path("large.staticmesh");
    size = static_cast<int64_t>(bytes.size());
  }
};
const LargeMeshFile& Large() {
  static const LargeMeshFile file;
  return file;
}

// The loader on a large file in the page cache, full mode and Fast Mode; the
// same MeshState is reused from one load to the next, as in a scan.
void BM_LoadLargeMesh(benchmark::State& state) {
  const bool fast = state.range(0) != 0;
  const LargeMeshFile& file = Large();
  MeshState mesh;
  for (auto _ : state) {
    const LoadResult r = LoadMesh(NativeFileSystem(), file.path, mesh, LoadOptions{fast, nullptr});
    if (!r.ok) state.SkipWithError(r.description.c_str());
    ResetMesh(mesh);
  }
  state.SetBytesProcessed(state.iterations() * file.size);
}
BENCHMARK(BM_LoadLargeMesh)->ArgName("fast")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same file from memory: the decoding alone, without the file system.
void BM_LoadLargeMeshFromMemory(benchmark::State& state) {
  Rng rng(7);
  const std::vector<uint8_t> bytes = testing::WriteMesh(LargeMesh(rng, kLargeVertexBytes), MeshKind::Static);
  MeshState mesh;
  for (auto _ : state) {
    MemorySource source(bytes);
    benchmark::DoNotOptimize(LoadMeshFromSource(source, "large.staticmesh", mesh).ok);
    ResetMesh(mesh);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_LoadLargeMeshFromMemory)->Unit(benchmark::kMillisecond);

// A mesh of a few KB from memory, as most files of a mod are: strings,
// materials and small lists rather than bulk data.
void BM_LoadSmallMeshFromMemory(benchmark::State& state) {
  MeshState model = testing::MakeMesh(11, {{testing::LodOf(900, 3), testing::LodOf(400, 2)}}, 120, 32);
  for (Mat& mat : model.geoms[0].lods[0].mats) {
    mat.maps = {"Textures/Common/Common_01_c.dds", "Textures/Common/Common_02_n.dds"};
  }
  const std::vector<uint8_t> bytes = testing::WriteMesh(model, MeshKind::Static);
  MeshState mesh;
  for (auto _ : state) {
    MemorySource source(bytes);
    benchmark::DoNotOptimize(LoadMeshFromSource(source, "small.staticmesh", mesh).ok);
    ResetMesh(mesh);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_LoadSmallMeshFromMemory);

// The NaN count over vertex data that fits the cache (256 KiB) and that does
// not (24 MiB).
void BM_CountNaNs(benchmark::State& state) {
  Rng rng(11);
  MeshState mesh = LargeMesh(rng, state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(CountNaNs(mesh));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(mesh.vertdata.size() * 4));
}
BENCHMARK(BM_CountNaNs)->ArgName("bytes")->Arg(256 << 10)->Arg(24 << 20);

// The texture lookup over tree (c) at a tenth of its size: 500 textures, 200
// meshes naming them in varied case. "cold" resolves every distinct text of
// every mesh with a fresh cache, as a run starts; "warm" repeats the lookups
// once the run has cached them.
struct TextureTree {
  TempTree tree;
  std::vector<MeshState> meshes;
  TextureTree() {
    WriteTree(tree.Root(), TreeOptions{Shape::TextureHeavy, 5, 0.1});
    const FileSystem& fs = NativeFileSystem();
    std::vector<std::string> pending = {tree.Root()};
    while (!pending.empty()) {
      const std::string folder = pending.back();
      pending.pop_back();
      for (const DirEntry& e : fs.ListFolder(folder).value_or(std::vector<DirEntry>{})) {
        const std::string path = folder + "/" + e.name;
        if (e.kind == EntryKind::Folder) {
          pending.push_back(path);
        } else if (path.ends_with(".staticmesh")) {
          MeshState m;
          if (LoadMesh(fs, path, m, LoadOptions{true, nullptr}).ok) meshes.push_back(std::move(m));
        }
      }
    }
  }
};
const TextureTree& Textures() {
  static const TextureTree tree;
  return tree;
}

void BM_TextureLookup(benchmark::State& state) {
  const bool warm = state.range(0) != 0;
  const TextureTree& t = Textures();
  const std::string modRoot = t.tree.Root() + "\\";
  auto lookup = std::make_unique<TextureLookup>(NativeFileSystem(), modRoot);
  for (const MeshState& m : t.meshes) benchmark::DoNotOptimize(GetTexMem(m, *lookup));
  for (auto _ : state) {
    if (!warm) {
      state.PauseTiming();
      lookup = std::make_unique<TextureLookup>(NativeFileSystem(), modRoot);
      state.ResumeTiming();
    }
    for (const MeshState& m : t.meshes) benchmark::DoNotOptimize(GetTexMem(m, *lookup));
  }
  state.counters["meshes"] = static_cast<double>(t.meshes.size());
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(t.meshes.size()));
}
BENCHMARK(BM_TextureLookup)->ArgName("warm")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vellmark::bench

BENCHMARK_MAIN();
