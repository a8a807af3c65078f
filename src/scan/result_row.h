#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/findings.h"
#include "mesh/mesh_kind.h"

namespace vellmark {

// One row of a scan: one file of the chosen kind, readable or not.
struct ResultRow {
  int32_t id = 0;             // 1 for the first row of a run, then 2, 3, ...
  std::string filename;       // the file's path, every "/" turned into "\"
  int64_t size = 0;           // bytes; 0 when the load failed or the file vanished
  int64_t texMem = 0;         // bytes of distinct textures found; 0 when the load failed
  std::string error;          // issues joined by "/"; empty when none or the load failed
  std::optional<int32_t> ver; // format version; empty when the file's header was not read
  std::string u2;             // material pairs "[a,b][c,d]..."; empty when the load failed
  bool readFailed = false;    // the loader could not read the file
  MeshKind kind = MeshKind::Static;  // the kind its extension names

  // Details beside the columns above.
  std::string loadError;          // why the load failed (one line); empty when it succeeded
  int64_t loadErrorOffset = -1;   // byte offset where reading stopped; -1 when unknown or read
  std::vector<Finding> findings;  // one per message of error, in the same order
  TextureTally textures;          // the textures the materials name; empty when the load failed
};

}  // namespace vellmark
