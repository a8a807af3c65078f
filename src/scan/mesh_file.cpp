#include "scan/mesh_file.h"

#include <string>

#include "analysis/block_checks.h"
#include "analysis/mesh_checks.h"
#include "platform/archive_file_system.h"

namespace vellmark {

MeshFileRead ReadMeshFile(const FileSystem& fs, const MeshFilePlace& place, MeshState& mesh,
                          const LoadOptions& options) {
  MeshFileRead read;
  std::string reason;
  read.file = fs.OpenReadIn(place.folder, place.name, place.path, reason);
  read.load = LoadMeshFrom(read.file ? BorrowInputFile(*read.file) : nullptr, reason, place.path, mesh, options);
  if (!read.file) return read;
  // A read that failed in the container says why; one that read the file
  // has the container check it (in Fast Mode, only as far as it was read).
  InputFile& file = *read.file;
  const bool failed = read.load.ok ? !file.Verify(!options.fastMode) : !file.ReadError().empty();
  if (failed) {
    read.load.ok = false;
    read.load.failOffset = file.ReadErrorOffset();
    read.load.description = file.ReadError() + " at archive offset " + std::to_string(file.ReadErrorOffset()) + ": " +
                            ToNativePath(place.path);
  }
  return read;
}

namespace {
constexpr size_t kKeptTextures = 4096;
}  // namespace

void ScanMeshFile(const FileSystem& fs, const MeshFilePlace& place, TextureLookup& lookup,
                  const MeshScanSettings& settings, MeshState& mesh, std::vector<NamedTexture>& textures,
                  ResultRow& row, std::vector<int32_t>* lods) {
  struct Reset {
    MeshState& mesh;
    ~Reset() { ResetMesh(mesh); }
  } reset{mesh};
  // The blocks stream through the checks: a mesh holds its records, never
  // its vertex or index data.
  BlockChecks blocks;
  const MeshFileRead read =
      ReadMeshFile(fs, place, mesh, LoadOptions{settings.fastMode, nullptr, kDefaultRecordBudget, &blocks});
  if (read.load.ok) {
    const std::optional<FileInfo> info = fs.StatIn(place.folder, place.name, place.path);
    row.size = info && info->kind == EntryKind::File ? info->length : 0;
    row.texMem =
        GetTexMem(mesh, lookup, &row.textures, &textures, settings.listFoundTextures, settings.listTexturePlaces);
    CheckInput in{mesh, textures};
    in.file = read.file.get();
    in.texturesSeenWhole = settings.texturesSeenWhole;
    in.thresholds = settings.thresholds;
    MeshFindings findings = CheckMesh(in, settings.fastMode);
    row.error = std::move(findings.error);
    row.u2 = std::move(findings.u2);
    row.findings = std::move(findings.findings);
    row.findingsNotListed = findings.notListed;
    if (settings.keepLods && lods != nullptr) {
      lods->clear();
      for (const Geom& g : mesh.geoms) lods->push_back(g.lodnum);
    }
    // The list is kept for the next mesh, unless this one named thousands.
    if (textures.capacity() > kKeptTextures) textures = {};
    textures.clear();
  } else {
    row.readFailed = true;
    row.loadError = read.load.description;
    row.loadErrorOffset = read.load.failOffset;
  }
  if (read.load.headerRead) row.ver = mesh.head.version;
}

}  // namespace vellmark
