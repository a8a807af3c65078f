#pragma once
// The problems of one loaded mesh, and its material pairs.

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/findings.h"
#include "mesh/mesh_state.h"

namespace vellmark {

struct MeshFindings {
  std::string error;  // issue messages joined by "/"; empty when none
  std::string u2;     // "[matu2,matu3]" per material, geom by geom, LOD by LOD
  std::vector<Finding> findings;  // one per message of error, in the same order
};

// Runs every check of analysis/check_table.h on a mesh that loaded. With
// fastMode the checks that read the vertex or index data are skipped (the
// loader never read it). The findings come in the order of the mesh's parts
// (geom, then LOD), and by the table's order at the same part; the NaN
// count, which belongs to no part, comes first.
MeshFindings CheckMesh(const MeshState& mesh, bool fastMode);

// The checks, one function each: each appends its findings in the order of
// the mesh's parts.
void CheckNaNs(const MeshState& mesh, std::vector<Finding>& out);
void CheckDuplicates(const MeshState& mesh, std::vector<Finding>& out);
void CheckMixups(const MeshState& mesh, std::vector<Finding>& out);
void CheckDrawCalls(const MeshState& mesh, std::vector<Finding>& out);
void CheckReduction(const MeshState& mesh, std::vector<Finding>& out);

// Appends a message to an issue text, with "/" before it unless the text is empty.
void AddError(std::string& issues, std::string_view message);

// True exactly for the bit pattern 0xFFC00000: the quiet NaN the processor
// produces for an invalid operation. Other NaNs and the infinities are false.
inline constexpr uint32_t kNaNBits = 0xFFC00000u;
constexpr bool IsNaN(float value) { return std::bit_cast<uint32_t>(value) == kNaNBits; }

// Number of floats with the bit pattern 0xFFC00000 among the first
// vertstride / vertformat * vertnum floats (nearest integer), counting only
// the floats actually held.
int32_t CountNaNs(const MeshState& mesh);

// Index in vertdata of the first float with that pattern; -1 when none is held.
int64_t FirstNaNIndex(const MeshState& mesh);

}  // namespace vellmark
