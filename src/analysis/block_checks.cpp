/*
 * Tallies NaNs and other nonfinite floats of a vertex block while its pieces arrive.
 * VertexBlockBegins clears the counters and points out_ at the mesh's results; VertexFloats then
 * adds each piece to them. KeepIndexBlock separately decides whether the indices stay in memory.
 */
#include "analysis/block_checks.h"

#include <algorithm>

#include "analysis/mesh_checks.h"
#include "mesh/mesh_layout.h"

namespace vellmark {

void BlockChecks::VertexBlockBegins(MeshState& mesh) {
  const std::optional<int64_t> read = layout::VertexFloatsRead(mesh.vertformat, mesh.vertstride, mesh.vertnum);
  const auto held = static_cast<size_t>(std::max<int64_t>(0, read.value_or(0)));
  checked_ = static_cast<int64_t>(layout::VertexFloatsChecked(mesh.vertformat, mesh.vertstride, mesh.vertnum, held));
  mesh.streamed = StreamedBlocks{};
  mesh.streamed.vertexBlock = true;
  out_ = &mesh.streamed;
  slots_.emplace(mesh);
  nonfinite_ = {};
}

void BlockChecks::VertexFloats(int64_t first, std::span<const float> floats) {
  if (out_ == nullptr) return;
  // Floats from checked_ on are left out: with checked_ 10, a piece of 4 floats starting at 8
  // counts 2.
  const int64_t counted = std::clamp<int64_t>(checked_ - first, 0, static_cast<int64_t>(floats.size()));
  // IsNaN compares bit patterns as integers: the loop vectorises.
  int32_t nans = 0;
  for (int64_t i = 0; i < counted; ++i) nans += IsNaN(floats[static_cast<size_t>(i)]);
  out_->nanCount += nans;
  if (out_->firstNaN < 0 && nans > 0) {
    // The search covers the whole piece, yet its hit lies among the counted floats, since nans
    // above 0 puts one there.
    const auto it = std::find_if(floats.begin(), floats.end(), [](float v) { return IsNaN(v); });
    out_->firstNaN = first + (it - floats.begin());
  }
  if (slots_) TallyNonFinite(floats, first, counted, *slots_, nonfinite_);
  out_->nonfiniteCount = nonfinite_.count;
  out_->firstNonfinite = nonfinite_.first;
}

bool BlockChecks::KeepIndexBlock(MeshState& mesh) {
  mesh.streamed.indexBlockKept = mesh.indexnum <= kKeptIndices;
  return mesh.streamed.indexBlockKept;
}

}  // namespace vellmark
