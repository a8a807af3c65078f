#pragma once
// One problem the checks found in a mesh, with the numbers its rule compared.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/dds_header.h"

namespace vellmark {

// The checks, in the order of their rows in analysis/check_table.h, which
// says everything else about each.
enum class Check : uint8_t {
  NaN,
  Duplicate,
  Mixup,
  DrawCalls,
  Polycount,
  Range,
  Triangles,
  Index,
  TextureFile,
  TextureSize,
  TextureMissing,
  NonFinite,
  // The object-template checks (analysis/object_templates.h).
  TemplateMesh,
  TemplateCollision,
  TemplateGeometry,
  TemplateCollisionName,
  TemplateInclude,
  LodDistance,
  UnusedMesh,
};

// Whether a check reads the object templates; whether its findings are
// about a template file (its own row) rather than a mesh; whether its
// verdicts need the whole view of the mod (every check of the templates
// but lod-distance: a file not there or a name not created may lie where
// the run does not see).
constexpr bool IsTemplateCheck(Check check) { return check >= Check::TemplateMesh; }
constexpr bool AboutTemplateFile(Check check) {
  return IsTemplateCheck(check) && check != Check::LodDistance && check != Check::UnusedMesh;
}
constexpr bool TemplateCheckNeedsWholeView(Check check) {
  return IsTemplateCheck(check) && check != Check::LodDistance;
}

// What is wrong with a texture file (texture-file).
enum class TextureFault : uint8_t {
  None,
  NotDds,          // it does not start with "DDS "
  HeaderCutShort,  // it ends inside its header
  DataCutShort,    // it is shorter than its header's levels need
};

// Why an include or run command reads nothing (template-include).
enum class IncludeFault : uint8_t {
  None,
  NotFound,  // the file it names is not found
  Cycle,     // the file is being read already, around the command
  TooDeep,   // reading it would nest past kTemplateDepthLimit files
  TooMany,   // kTemplateIncludeLimit files were read from one .con file already
};

struct Finding {
  Check check = Check::NaN;
  int32_t geom = -1;  // 0-based; -1 for a NaN finding, which belongs to no geom
  int32_t lod = -1;   // 0-based; for polycount the last LOD; -1 for NaN
  int32_t mat = -1;   // 0-based, in the LOD; -1 for the checks about whole LODs
  // The values the rule compared; which ones are set depends on the check.
  int64_t polycount = 0;          // duplicate, mixup, drawcalls: this LOD's; polycount: the last LOD's
  int64_t previousPolycount = 0;  // duplicate, mixup: the LOD before's
  int64_t materials = 0;          // drawcalls: this LOD's materials (draw calls)
  int64_t materialsAllowed = 0;   // drawcalls: most materials allowed at this polycount
  int64_t allowedBelow = -1;      // drawcalls: the polycount below which that holds; -1 at any polycount
  int64_t firstPolycount = 0;     // polycount: LOD 0's
  int64_t lodCount = 0;           // polycount: the geom's LODs
  int64_t nanCount = 0;           // nan: the NaN floats counted
  int64_t firstNanOffset = -1;    // nan: byte offset in the file of the first one; -1 unknown
  // range, triangles, index: the material's ranges, and the blocks' counts.
  int64_t istart = 0, inum = 0, vstart = 0, vnum = 0;
  int64_t indexnum = 0, vertnum = 0;
  // index: the indices of the material's range that are vnum or more, read
  // as unsigned 16-bit numbers: how many, the first one's value and its
  // byte offset in the file (-1 unknown).
  int64_t badIndices = 0, firstBadIndex = -1, firstBadIndexOffset = -1;
  // texture-file, texture-size, texture-missing: the texture as the
  // material names it; texture-file, texture-size: the file's length, and
  // what its header says.
  std::string texture;
  TextureFault textureFault = TextureFault::None;
  int64_t textureLength = 0;
  int64_t neededLength = -1;  // texture-file: the least length the header needs; -1 unknown
  int64_t width = 0, height = 0, mipCount = 0;
  std::string textureFormat;
  // nonfinite: the vertex floats of float attributes that are NaN or
  // infinite, other than the nan check's pattern; the first one's vertex
  // and attribute record (0-based) and byte offset in the file (-1 unknown).
  int64_t nonfiniteCount = 0;
  int64_t firstNonfiniteVertex = -1, firstNonfiniteAttribute = -1, firstNonfiniteOffset = -1;
  // The object-template checks. The template file a finding comes from, or
  // for a finding on a mesh's row the one whose line set what it is about:
  // as rows show it, and its path below the mod root as the game sees it
  // ("Objects/props/crate_01/crate_01.tweak"); its line, counting from 1
  // (0: none), and whether that line lies in an if block.
  std::string templateFile;
  std::string templatePath;
  int32_t line = 0;
  bool inIfBlock = false;
  // The template the finding is about (as written), or the file an include
  // names; template-mesh: the kind it says ("StaticMesh") and the kind of a
  // mesh of the same name that is there instead ("bundledmesh"; empty when
  // none); template-mesh, template-collision: the mesh looked for, below the
  // mod root.
  std::string templateName;
  std::string templateKind;
  std::string otherKind;
  std::string lookedFor;
  IncludeFault includeFault = IncludeFault::None;
  // lod-distance: the distance set for geom and lod, as written; the mesh's
  // geoms and the geom's LODs (lodCount, -1 when the geom is not there);
  // for a distance that does not grow, the LOD before and its distance
  // (previousLod -1 otherwise).
  std::string distance;
  std::string previousDistance;
  int64_t geomCount = 0;
  int64_t previousLod = -1;
  int64_t meshLength = 0;  // unused-mesh: the mesh file's length

  // Byte range in the file the finding points at (the first NaN float, or
  // the LOD's material record); -1 unknown.
  int64_t regionOffset = -1;
  int64_t regionLength = -1;

  bool operator==(const Finding&) const = default;
};

// The check's name as --ignore and the reports spell it: "nan",
// "duplicate", "drawcalls", ...
std::string_view CheckName(Check check);
// The check a name stands for (exact, lower case); nullopt for any other text.
std::optional<Check> CheckFromName(std::string_view name);

// The finding's piece of the issue text, exactly as the Error column shows
// it: "NaNs (3)", "duplicate: GEOM0 LOD1", "drawcalls: GEOM2 LOD0", ...
std::string FindingMessage(const Finding& finding);

// One sentence in plain words with the numbers the rule compared, without a
// final full stop: "LOD 0 has 3 materials for 54 polygons; at most 2 are
// allowed below 300 polygons".
std::string FindingSentence(const Finding& finding);

// A material that names a texture: its geom, LOD and index in the LOD, and
// the texture's place among the mesh's distinct texture paths.
struct MaterialPlace {
  int32_t texture = 0;
  int32_t geom = 0;
  int32_t lod = 0;
  int32_t mat = 0;

  bool operator==(const MaterialPlace&) const = default;
  auto operator<=>(const MaterialPlace&) const = default;
};

// How a mesh names one of its distinct texture paths: the materials that
// name it (a material naming it twice counts once), and its place among
// the mesh's distinct paths (MaterialPlace::texture).
struct TextureNaming {
  int32_t materials = 0;
  int32_t texture = 0;

  bool operator==(const TextureNaming&) const = default;
};

// A text shared by the rows that hold it: the lookup makes one for each
// texture path it finds, so a row that lists it copies no characters, and
// the thread that drops the row frees none another thread allocated.
class SharedText {
 public:
  SharedText() = default;
  SharedText(std::string text) : text_(std::make_shared<const std::string>(std::move(text))) {}  // NOLINT: a text
  SharedText(const char* text) : SharedText(std::string(text)) {}                                // NOLINT: a text
  explicit SharedText(std::shared_ptr<const std::string> text) : text_(std::move(text)) {}

  const std::string& str() const { return text_ ? *text_ : Empty(); }
  operator const std::string&() const { return str(); }  // NOLINT: reads as the text it holds
  bool operator==(const SharedText& other) const { return str() == other.str(); }

 private:
  static const std::string& Empty() {
    static const std::string empty;
    return empty;
  }
  std::shared_ptr<const std::string> text_;
};

// A texture file found, as the run knows it: where it lies, below the mod
// root as the file system names it ("Textures\Wall.dds"), or in an
// archive the mod mounts (the archive's path, "\" and the entry's), and
// what its header says (null when it could not be read). Made once per file
// for the run and shared by every row naming it.
struct TextureFacts {
  std::string place;
  std::shared_ptr<const DdsHeader> header{};
  bool inArchive = false;

  bool operator==(const TextureFacts& other) const {
    return place == other.place && inArchive == other.inArchive &&
           (header == other.header || (header && other.header && *header == *other.header));
  }
};

// A texture path a material names, found, and the length of its file.
struct FoundTexture {
  SharedText path;  // as the material names it
  int64_t length = 0;
  // The file's facts, shared with the lookup's cache: listing them costs
  // the row no allocation. Null when not known.
  std::shared_ptr<const TextureFacts> facts{};
  TextureNaming naming{};
  // The path's GamePathKey, made once per spelling where the lookup made
  // path (it lives as long as path does); null when not made.
  const std::string* key = nullptr;

  bool operator==(const FoundTexture& other) const {
    return path == other.path && length == other.length && naming == other.naming &&
           (facts == other.facts || (facts && other.facts && *facts == *other.facts));
  }
};

// Texture paths the materials of a mesh name, as the estimate saw them.
// Each list keeps its first kMaxListed paths, whose texts take
// kMaxListedBytes in all, and counts the rest: a mesh naming 300,000
// missing textures gives a row of a few kilobytes.
struct TextureTally {
  static constexpr size_t kMaxListed = 100;
  static constexpr size_t kMaxListedBytes = size_t{16} << 10;

  int32_t named = 0;                 // distinct paths named (compared exactly)
  int32_t found = 0;                 // of these, found below the mod root
  std::vector<std::string> missing;  // the paths not found, in order of first naming
  std::vector<FoundTexture> foundFiles{};  // the paths found, in order of first naming
  int32_t missingNotListed = 0;            // paths not found beyond those in missing
  int32_t foundNotListed = 0;              // paths found beyond those in foundFiles (when they are listed)
  // When the found paths are listed: how the mesh names each path of
  // missing, and every material naming a listed path (found or not), in
  // order of MaterialPlace (by texture, then geom, LOD and material); at
  // most kMaxPlaces, the rest counted in placesNotListed.
  static constexpr size_t kMaxPlaces = 4096;
  std::vector<TextureNaming> missingNamings{};
  std::vector<MaterialPlace> places{};
  int32_t placesNotListed = 0;

  bool operator==(const TextureTally&) const = default;
};

}  // namespace vellmark
