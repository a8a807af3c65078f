#pragma once
// One mesh file read as every reader of a file reads it: the scan, a row's
// details and the command line's trace. The file is opened (relative to a
// folder the file system holds, where it holds one), loaded, and verified
// by its container (an archive entry's check sum), so that each reader
// fails a file for the same reason. ScanMeshFile goes on to check it and
// estimate its textures, making the file's row.

#include <memory>
#include <string_view>
#include <vector>

#include "analysis/check_thresholds.h"
#include "analysis/texture_memory.h"
#include "mesh/mesh_loader.h"
#include "mesh/mesh_state.h"
#include "platform/file_system.h"
#include "scan/result_row.h"

namespace vellmark {

// Where a file is: its path in the scanner's "\" form, and, where the file
// system holds its folder open, that folder and the file's name in it.
struct MeshFilePlace {
  std::string_view path;
  const HeldFolder* folder = nullptr;
  std::string_view name;
};

struct MeshFileRead {
  LoadResult load;
  // The file, open still: a check may read a large block of it again.
  // Null when it could not be opened.
  std::unique_ptr<InputFile> file;
};

// Opens and loads the file into mesh with options, then has its container
// verify what was read: the whole of it, or in Fast Mode what was read in
// order (options.fastMode). A read or a verification that fails in the
// container fails the load with the container's reason and offset.
MeshFileRead ReadMeshFile(const FileSystem& fs, const MeshFilePlace& place, MeshState& mesh,
                          const LoadOptions& options);

// What a scan asks of every file it checks.
struct MeshScanSettings {
  bool fastMode = false;
  // A texture the lookup does not find is nowhere (the whole view).
  bool texturesSeenWhole = false;
  // Rows list the texture files found (TextureTally::foundFiles).
  bool listFoundTextures = true;
  // And with them the materials naming each (TextureTally::places).
  bool listTexturePlaces = true;
  // Keep the LODs of each geom of a mesh that loads (ResultRow has no room
  // for them): the template checks compare LOD distances with them.
  bool keepLods = false;
  CheckThresholds thresholds{};  // what drawcalls and polycount compare against
};

// Reads, checks and estimates one file into row (its filename and kind set
// by the caller): ReadMeshFile with the checks' block visitor, then its
// length, texture memory, findings and material pairs, or why it could not
// be read. mesh and textures are the caller's buffers, kept from file to
// file; mesh is reset on return. With settings.keepLods, lods gets the
// LODs of each geom of a mesh that loads (and is left empty otherwise).
void ScanMeshFile(const FileSystem& fs, const MeshFilePlace& place, TextureLookup& lookup,
                  const MeshScanSettings& settings, MeshState& mesh, std::vector<NamedTexture>& textures,
                  ResultRow& row, std::vector<int32_t>* lods = nullptr);

}  // namespace vellmark
