#pragma once
// The mod's object templates: the text files (.con, and the .tweak and .inc
// files they include) whose commands name each mesh, collision mesh and LOD
// distance of the mod's objects, read as the game reads them; and the
// checks over what they name and the meshes the scan found.
//
// The language: one command a line, words separated by spaces or tabs (a
// word in double quotes may hold blanks), lines ending in "\n", "\r\n" or
// "\r", any single-byte text (a line that is not UTF-8 is read as
// Windows-1252). Commands are compared without case, "\" and "/" both
// separate. A line whose first word is "rem", and every line from one
// starting "beginRem" to the next starting "endRem", is a comment.
//
//     GeometryTemplate.create KIND NAME     NAME becomes the active geometry
//                                           template; its mesh is
//                                           Meshes/NAME.KIND (lower case)
//                                           in the file's folder
//     GeometryTemplate.active NAME          another one becomes active
//     GeometryTemplate.activeSafe KIND NAME
//     GeometryTemplate.setSubGeometryLodDistance GEOM LOD DISTANCE
//                                           for the active template's mesh
//     CollisionManager.createTemplate NAME  its mesh: Meshes/NAME.collisionmesh
//     ObjectTemplate.geometry NAME          names a geometry template
//     ObjectTemplate.collisionMesh NAME     names a collision template
//     ObjectTemplate.setCollisionMesh NAME
//     include FILE                          reads FILE, relative to the folder
//     run FILE [ARGS...]                    of the file that names it; run's
//                                           arguments replace v_arg1, v_arg2,
//                                           ... in the file it runs
//     if / elseIf / else / endIf            every branch is read; what a
//                                           branch names is marked so
//
// Every other command is passed over. The active geometry template carries
// across include and run, and starts empty with each file read from its
// first line: every .con file below the top folder "objects" (any case),
// below the mod root and in the archives mounted at Objects. A file being
// read already is not entered again (a cycle), and reading stops at a depth
// of kTemplateDepthLimit files; both are include problems.
//
// Paths are compared as the game compares them (GamePathKey: without
// case, either separator), through the mod's view: below the mod root
// first, then in the archives mounted at Objects, in list order; a path
// outside the top folder objects is looked up below the mod root only.
//
// The reader lists the top folder objects once (keeping each folder's
// listing, indexed by name), and reads each template file once, in one
// pass over its bytes in pieces, keeping one line at a time (at most
// kTemplateLineLimit bytes of it) and the few commands above; a file
// included again is read from what was kept of it. The folders below
// objects are listed, and their template files (.con, .tweak and .inc)
// read, on a few threads, and the .con files' commands followed on a few
// threads and put in the order walked, so the file systems given must
// serve several threads at once; a .tweak or .inc file counts only where
// an include or run names it.
// An include of a file with the same arguments, the same active template
// and the same if-block mark as before, within the reading of one .con
// file, is not followed again: it names nothing new and leaves the same
// template active, so that files that include each other many times over
// cost no more than once each. Past kTemplateIncludeLimit files read from
// one .con file (which only runs that multiply their arguments reach), an
// include is not followed: an include problem too. An argument replaced
// into a word keeps the word within kTemplateLineLimit bytes.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "analysis/findings.h"
#include "mesh/mesh_kind.h"
#include "platform/file_system.h"

namespace vellmark {

class ArchiveFileSystem;
struct MountLists;

inline constexpr int kTemplateDepthLimit = 32;
inline constexpr size_t kTemplateLineLimit = size_t{64} << 10;
inline constexpr int64_t kTemplateIncludeLimit = 4096;
// As many as a row lists (MeshFindings::kMaxFindings).
inline constexpr size_t kTemplateIncludeProblemsKept = 100;

// A template file read: as rows show it (the mod root's path, or the
// archive's, then the components below it, joined by "\"), its path below
// the mod root as the game sees it ("Objects/props/crate_01/crate_01.con",
// the case as found), and its length.
// inMod: whether it lies below the mod root (in the mod's folder, or in an
// archive there), not in an archive the lists mount from the game's
// folder: the names such a file creates count, but the checks report
// nothing in it.
// includesNotKept: the include problems found in the file beyond the
// first kTemplateIncludeProblemsKept, counted, not kept (a file that includes
// itself on every line holds one on each): those of a file not found, and
// the others.
struct TemplateFile {
  std::string path;
  std::string gamePath;
  int64_t length = 0;
  bool inMod = true;
  int64_t notFoundNotKept = 0;
  int64_t othersNotKept = 0;
};

// Where a command stands: its file (an index into ObjectTemplates::files),
// its line (from 1), and whether it lies in an if block (its own file's, or
// one around the include that read the file).
struct TemplatePlace {
  size_t file = 0;
  int32_t line = 0;
  bool inIfBlock = false;
  bool operator==(const TemplatePlace&) const = default;
};

struct GeometryTemplate {
  std::string name;  // as written
  std::string kind;  // as written
  // The mesh kind KIND names; nullopt for another kind of geometry, whose
  // mesh is not looked for.
  std::optional<MeshKind> meshKind;
  std::string mesh;  // the mesh looked for, below the mod root, as the game sees it
  bool found = false;
  // Not found: the kind of a mesh of the same name that is there instead.
  std::optional<MeshKind> otherKind;
  TemplatePlace at;
};

struct CollisionTemplate {
  std::string name;
  std::string mesh;  // Meshes/NAME.collisionmesh below the mod root, as the game sees it
  bool found = false;
  TemplatePlace at;
};

// An object template's reference to a geometry or collision template.
struct TemplateReference {
  enum class Kind : uint8_t { Geometry, Collision };
  Kind kind = Kind::Geometry;
  std::string name;
  TemplatePlace at;
};

struct LodDistanceSetting {
  std::string geometry;  // the active geometry template's name
  int64_t geom = 0;
  int64_t lod = 0;
  double distance = 0;
  std::string distanceText;  // as written
  TemplatePlace at;
};

struct IncludeProblem {
  IncludeFault fault = IncludeFault::NotFound;
  std::string named;  // the file as the command names it (arguments replaced)
  TemplatePlace at;
};

// A mounted archive the reader looks in: its path as rows show it, the
// archive, and whether it lies below the mod root.
struct TemplateArchive {
  std::string path;
  std::shared_ptr<const FileSystem> archive;
  bool inMod = true;
};

// Where the templates are read from: the mod root on the plain file system
// (links followed only where RootLinkRule keeps them below it), then the
// archives mounted at Objects, in list order.
struct TemplateSources {
  const FileSystem& fs;
  std::string modRoot;
  std::vector<TemplateArchive> archives{};
};

// The archives the mount lists mount at a top folder named objects (any
// case), in list order, opened through the file system the scan walks
// (so each is opened once); an archive not found or not opened is left out
// (MountedTextures names it, and the view is then not whole).
std::vector<TemplateArchive> ArchivesAtObjects(const ArchiveFileSystem& archives, const MountLists& lists,
                                               std::string_view modRoot);

// What the templates say, each list in the order read, each command once
// (a file read again, or run again with the same arguments, adds nothing).
struct ObjectTemplates {
  std::vector<TemplateFile> files;  // in the order first read; ones with nothing kept too
  std::vector<GeometryTemplate> geometries;
  std::vector<CollisionTemplate> collisions;
  std::vector<TemplateReference> references;
  std::vector<LodDistanceSetting> lodDistances;
  std::vector<IncludeProblem> includes;

  // The path below the mod root, as the game sees it, of a file the scan
  // found at path (a mesh's row path: below the mod root, or in an archive
  // mounted at Objects), lower case and "/"-separated (GamePathKey);
  // nullopt when it lies outside the top folder objects.
  std::optional<std::string> ObjectsKeyOf(std::string_view path) const;

  std::string modRootKey;                  // GamePathKey of the mod root
  std::vector<std::string> archiveKeys{};  // GamePathKey of each archive's path
};

ObjectTemplates ReadObjectTemplates(const TemplateSources& sources);

// A mesh the scan found and read: its row path, kind, the LODs of each of
// its geoms, and its length.
struct TemplateMesh {
  std::string path;
  MeshKind kind = MeshKind::Static;
  std::vector<int32_t> lods;
  int64_t length = 0;
};

// What the template checks look at.
struct TemplateCheckInput {
  const ObjectTemplates& templates;
  std::span<const TemplateMesh> meshes;
  // The kinds scanned: geometry templates of other kinds are not checked
  // against their meshes, and meshes of other kinds are not in meshes.
  MeshKindSet kinds;
  // Whether the view is whole (MountedTextures::SeesWhole with archives
  // read): only then is a file not found nowhere and a name not created
  // created nowhere. Without it only lod-distance and the cycle and depth
  // problems of template-include are reported.
  bool seesWhole = false;
};

// The checks, one function each (their rows in analysis/check_table.h);
// each appends its findings in the order the templates were read, none in
// a file outside the mod (TemplateFile::inMod). The
// findings of template-mesh, template-collision, template-geometry,
// template-collision-name and template-include are about a template file
// (templateFile, line); those of lod-distance and unused-mesh about a mesh
// (meshIndex below: an index into in.meshes), lod-distance with the
// template file and line that set the distance.
struct TemplateFinding {
  Finding finding;
  size_t file = 0;       // about a template file: its index in templates.files
  size_t meshIndex = 0;  // about a mesh: its index in in.meshes
  bool aboutMesh = false;
};
void CheckTemplateMeshes(const TemplateCheckInput& in, std::vector<TemplateFinding>& out);
void CheckTemplateCollisions(const TemplateCheckInput& in, std::vector<TemplateFinding>& out);
void CheckTemplateGeometryNames(const TemplateCheckInput& in, std::vector<TemplateFinding>& out);
void CheckTemplateCollisionNames(const TemplateCheckInput& in, std::vector<TemplateFinding>& out);
void CheckTemplateIncludes(const TemplateCheckInput& in, std::vector<TemplateFinding>& out);
void CheckLodDistances(const TemplateCheckInput& in, std::vector<TemplateFinding>& out);
void CheckUnusedMeshes(const TemplateCheckInput& in, std::vector<TemplateFinding>& out);

// A template file's findings, for its row: by line, and by the check
// table's order on one line.
struct TemplateFileFindings {
  size_t file = 0;  // index in templates.files
  std::vector<Finding> findings;
  int64_t notListed = 0;  // findings beyond those, counted (the include problems not kept)
};
// A mesh's findings, for its row, after its own.
struct MeshTemplateFindings {
  size_t mesh = 0;  // index in in.meshes
  std::vector<Finding> findings;
};
struct TemplateFindings {
  std::vector<TemplateFileFindings> files;   // the files with findings, in the order read
  std::vector<MeshTemplateFindings> meshes;  // the meshes with findings, in in.meshes' order
  int64_t unusedMeshes = 0;
  int64_t unusedBytes = 0;
};

// Runs every template check of the table.
TemplateFindings CheckTemplates(const TemplateCheckInput& in);

// The findings about one mesh (lod-distance, then unused-mesh), as
// CheckTemplates gives them for it, for a scan to add as each mesh's row is
// made: the templates read before the walk, each mesh checked as it is
// read. A mesh of a kind not scanned has none. May serve several threads
// at once. Once made, it reads of the templates only their files, their
// LOD distances and their keys (modRootKey, archiveKeys): the other lists
// may be let go.
class TemplateMeshChecks {
 public:
  TemplateMeshChecks(const ObjectTemplates& templates, MeshKindSet kinds, bool seesWhole);
  std::vector<Finding> Check(const TemplateMesh& mesh) const;

 private:
  const ObjectTemplates& templates_;
  MeshKindSet kinds_;
  bool seesWhole_;
  // The path keys of the meshes the geometry templates name, in one text:
  // sorted, and each mesh's key beside each distance set for it, sorted by
  // key (in the order read for one mesh). Flat lists, so that what a run
  // keeps costs a few allocations, not one per template.
  std::string keyText_;
  std::vector<std::string_view> named_;
  std::vector<std::string_view> distanceKeys_;
  std::vector<const LodDistanceSetting*> distances_;
};

}  // namespace vellmark
