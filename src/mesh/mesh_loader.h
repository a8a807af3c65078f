#pragma once
// Reads one mesh file into a MeshState, front to back.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "mesh/byte_source.h"
#include "mesh/mesh_state.h"
#include "platform/file_system.h"

namespace vellmark {

// Receives the loader's trace lines. A null sink discards them, and then no
// line is formatted at all.
using LogLine = std::function<void(std::string_view line)>;

struct LoadOptions {
  bool fastMode = false;           // skip the vertex and index blocks
  const LogLine* trace = nullptr;  // null: discard
  // Bytes the model's records (geoms, LODs, materials, maps, rigs, bones,
  // nodes, attributes) may take in memory; a file whose counts would take
  // more fails to load. A record costs up to eight times its bytes in the
  // file, so the counts' check against the bytes left does not bound this.
  int64_t recordBudget = int64_t{256} << 20;
};

struct LoadResult {
  bool ok = false;
  bool headerRead = false;  // the file's own 20-byte header reached mesh.head
  // One line: what failed, at which offset, the file size and the path.
  // Empty on success.
  std::string description;
};

// Loads the file at path (in the scanner's "\" form) into mesh. On failure
// the mesh keeps what was read up to the failure and MeshLoaded stays false.
LoadResult LoadMesh(const FileSystem& fs, std::string_view path, MeshState& mesh,
                    const LoadOptions& options = {});

// Loads from bytes already in memory; path only names the file in messages
// and decides its kind by its extension.
LoadResult LoadMeshFromSource(ByteSource& source, std::string_view path, MeshState& mesh,
                              const LoadOptions& options = {});

// Clears MeshLoaded and the two single values u1 and u2; nothing else.
void ResetMesh(MeshState& mesh);

}  // namespace vellmark
