#pragma once
// Synthetic mod trees for the benchmarks, made from a seed with the
// project's mesh writer. The same seed and scale give the same bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "mesh/mesh_state.h"

namespace vellmark::bench {

// Deterministic generator (splitmix64): trees must not depend on the
// standard library's distributions, which differ between implementations.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [lo, hi], both included.
  int64_t Between(int64_t lo, int64_t hi) {
    return lo + static_cast<int64_t>(Next() % static_cast<uint64_t>(hi - lo + 1));
  }
  // True with the given probability.
  bool Chance(double p) { return static_cast<double>(Next() >> 11) * 0x1.0p-53 < p; }

 private:
  uint64_t state_;
};

enum class Shape {
  ManySmall,     // (a) 20,000 meshes of a few KB in a few hundred folders
  FewLarge,      // (b) 40 meshes with 20-30 MB of vertex data each
  TextureHeavy,  // (c) 2,000 meshes naming about 5,000 textures, in varied case
  ManyFolders,   // (d) 20,000 folders, one mesh in every thousandth
  ModLike,       // (e) 36,000 files, one in six a mesh of the kind, the rest texts,
                 //     textures and meshes of the other kinds; the texts hold
                 //     object templates naming the meshes
};

std::optional<Shape> ParseShape(std::string_view name);  // "a" to "e"

struct TreeOptions {
  Shape shape = Shape::ManySmall;
  uint64_t seed = 1;
  // Multiplies the file counts and, for (b), the vertex data per file; the
  // smoke run uses a small fraction.
  double scale = 1.0;
};

struct TreeSummary {
  int64_t meshFiles = 0;
  int64_t meshBytes = 0;
  int64_t largestMesh = 0;  // bytes
  int64_t textureFiles = 0;
  int64_t folders = 0;      // folders holding meshes
};

// Writes the tree below root (a native path, created when missing). Texture
// files are sparse: they have their length but hold no data.
TreeSummary WriteTree(const std::string& root, const TreeOptions& options);

// A static mesh (version 11) with about vertexBytes of vertex data, three
// LODs and a few NaN floats, as the large meshes of (b) are made.
MeshState LargeMesh(Rng& rng, int64_t vertexBytes);

}  // namespace vellmark::bench
