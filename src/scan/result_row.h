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
  // Above 0 when the file's name holds "\" (possible on POSIX): the last that
  // many bytes of filename are the name as the file system gives it, which
  // the "\" form cannot carry. Such a file is never opened.
  uint32_t literalNameLength = 0;
  int64_t size = 0;           // bytes; 0 when the load failed or the file vanished
  int64_t texMem = 0;         // bytes of distinct textures found; 0 when the load failed
  std::string error;          // issues joined by "/"; empty when none or the load failed
  std::optional<int32_t> ver; // format version; empty when the file's header was not read
  std::string u2;             // material pairs "[a,b][c,d]..."; empty when the load failed
  bool readFailed = false;    // the loader could not read the file
  MeshKind kind = MeshKind::Static;  // the kind its extension names
  // A row of an object template file with findings (a run that reads the
  // templates gives these after the walk's rows): filename is the template
  // file's, size its length, texMem 0, ver and u2 empty; kind says nothing.
  bool isTemplate = false;

  // Details beside the columns above.
  std::string loadError;          // why the load failed (one line); empty when it succeeded
  int64_t loadErrorOffset = -1;   // byte offset where reading stopped; -1 when unknown or read
  // One per message of error, in the same order; at most
  // MeshFindings::kMaxFindings, the rest counted in findingsNotListed (and
  // error then ends in NotListedMessage).
  std::vector<Finding> findings;
  int64_t findingsNotListed = 0;
  TextureTally textures;          // the textures the materials name; empty when the load failed
};

}  // namespace vellmark
