#pragma once
// What the checks need of a mesh's vertex and index blocks, gathered while
// the loader streams them (LoadOptions::blocks), so that no block is ever
// held whole: the NaN count and where the first NaN lies, and the same for
// the other NaNs and infinities of float attributes, kept in the mesh's
// `streamed`, where CheckNaNs and CheckNonFinite read them. The index block is kept
// when it fits kKeptIndices: the index check needs the materials, which
// the file holds after it.

#include <cstdint>
#include <span>

#include <optional>
#include <vector>

#include "analysis/mesh_checks.h"
#include "mesh/mesh_loader.h"
#include "mesh/mesh_state.h"

namespace vellmark {

class BlockChecks final : public BlockVisitor {
 public:
  // Indices kept for the index check: 16 MiB, a quarter of a load's share.
  static constexpr int64_t kKeptIndices = int64_t{8} << 20;

  // Starts on the mesh's vertex block: mesh.streamed then counts the floats
  // with the NaN bit pattern among the first layout::VertexFloatsChecked,
  // as CountNaNs does in a block held whole, and the index of the first.
  // The mesh must outlive the load.
  void VertexBlockBegins(MeshState& mesh) override;
  void VertexFloats(int64_t first, std::span<const float> floats) override;
  // Has the loader keep the index block in mesh.indexdata when it fits
  // kKeptIndices; a larger one streams by unkept.
  bool KeepIndexBlock(MeshState& mesh) override;

 private:
  StreamedBlocks* out_ = nullptr;
  int64_t checked_ = 0;  // floats the count looks at
  // The nonfinite check's slots of a vertex (VertexFloatSlots) and tally.
  std::optional<VertexFloatSlots> slots_;
  NonFiniteTally nonfinite_;
};

}  // namespace vellmark
