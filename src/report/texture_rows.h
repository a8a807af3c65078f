#pragma once
// The textures view: one row per texture file the scanned meshes name,
// found or not, made of the scan's rows. Spellings of one file (case, "/"
// or "\", empty and "." components) are one row, as the summary's distinct
// count tells them apart (TextureKeyOf); the rows come in the order of the
// first mesh naming each texture, and within a mesh in its order of naming.
//
// What a row says comes from the mesh rows' TextureTally, which the scan
// fills with the found paths listed (ScanRequest::listFoundTextures): a
// mesh lists at most TextureTally::kMaxListed paths of each kind, so a
// texture named only beyond that by every mesh has no row.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "analysis/dds_header.h"
#include "analysis/findings.h"
#include "report/report_options.h"
#include "scan/result_row.h"
#include "util/text.h"

namespace vellmark {

// A mesh naming a texture: the mesh row (an index in the rows given), the
// texture's place among that mesh's distinct paths (MaterialPlace::texture)
// and the materials naming it there.
struct TextureUse {
  uint32_t row = 0;
  int32_t texture = 0;
  int32_t materials = 0;

  bool operator==(const TextureUse&) const = default;
};

struct TextureRow {
  // Where it was found: below the mod root as the file system names it
  // ("Textures\Wall.dds"), or the archive's path and the entry's
  // ("Textures.zip\Textures\Wall.dds"); the path as first named when it
  // was not found.
  std::string path;
  std::string named;  // as the first mesh naming it spells it
  bool found = false;
  bool inArchive = false;  // found in an archive the mod mounts
  int64_t length = 0;      // bytes; 0 when not found
  // What its header says; null when not found or not read. The facts below
  // are set from it when it is a DDS header (status Ok); else 0 and empty.
  std::shared_ptr<const DdsHeader> header;
  std::string format;  // "DXT1", "BC7", ...; empty when not known
  int64_t width = 0;
  int64_t height = 0;
  int64_t mipLevels = 0;
  // Its problems (texture-file, texture-size, texture-missing), each check
  // once, as the first mesh it was found in has it (FindingSentence words
  // it).
  std::vector<Finding> findings;
  int64_t meshes = 0;            // meshes naming it, each once
  int64_t materials = 0;         // materials naming it, over all those meshes
  std::vector<TextureUse> uses;  // each mesh naming it, in scan order

  // Whether the header says it is a DDS file whose facts are known.
  bool HeaderKnown() const { return header && header->status == DdsHeader::Status::Ok; }
};

// Builds the rows as the mesh rows come. The mesh rows are named by their
// index among those added (the first is 0).
class TextureRowBuilder {
 public:
  // Findings of ignored checks are left out. Without uses, the rows list
  // no TextureUse (their counts are the same): only the windows' Show
  // Meshes and Show Details read them, and a texture every mesh names
  // would list every mesh.
  explicit TextureRowBuilder(CheckSet ignored = {}, bool uses = true) : ignored_(ignored), keepUses_(uses) {}
  void Add(const ResultRow& row);
  size_t MeshRows() const { return meshRows_; }
  const std::vector<TextureRow>& Rows() const { return rows_; }
  std::vector<TextureRow> Take() { return std::move(rows_); }

 private:
  // The row of a spelling, made when the spelling is new.
  size_t RowOf(std::string_view spelling);
  // The same by its key alone (known: made already), the spelling not
  // kept: for a file's facts seen first, which its other spellings find by
  // (a row made for them takes its path from them).
  size_t RowOfKey(std::string_view spelling, const std::string* known = nullptr, const TextureFacts* facts = nullptr);

  CheckSet ignored_;
  bool keepUses_;
  std::vector<TextureRow> rows_;
  // Beside each row: the mesh row that last named it, plus 1 (0: none
  // yet), so that a mesh naming it in several spellings counts once.
  std::vector<uint32_t> lastMesh_;
  // Meshes name the same few textures again and again, spelled the same: a
  // spelling seen already needs no key.
  std::unordered_map<std::string, size_t, TextHash, std::equal_to<>> bySpelling_;
  std::unordered_map<std::string, size_t> byKey_;
  // By the facts of the files found, held so that another file's cannot
  // take their address.
  std::unordered_map<std::shared_ptr<const TextureFacts>, size_t> byFacts_;
  size_t meshRows_ = 0;
};

// The rows of these mesh rows, in one go.
std::vector<TextureRow> MakeTextureRows(std::span<const ResultRow> rows, CheckSet ignored = {});

// The materials of a mesh naming its texture'th distinct path, as its
// tally lists them (in order of geom, LOD and material).
std::span<const MaterialPlace> PlacesOf(const TextureTally& tally, int32_t texture);

// The textures view as a table: its columns' titles (TSV, CSV and the
// windows), and each cell's text.
enum class TextureColumn : uint8_t {
  Id,
  Texture,
  Where,
  Length,
  Format,
  Width,
  Height,
  Mips,
  Problems,
  Meshes,
  Materials,
};
inline constexpr size_t kTextureColumnCount = 11;
std::span<const std::string_view> TextureColumnTitles();
// "mod root", "archive" or "not found".
std::string_view TextureWhereText(const TextureRow& row);
// The problems' checks joined by "/" ("texture-file/texture-size"); empty
// when none.
std::string TextureProblemsText(const TextureRow& row);
// The problems' sentences, each after its check ("texture-size: "a.dds" is
// 100x64; ..."), joined by " | ".
std::string TextureSentencesText(const TextureRow& row);
// A cell's text; id is the row's number, counting from 1. Numbers are
// decimal; what is not known (the sides of a file that is no DDS, the
// length of a file not found) is empty. The path is in the platform's form.
std::string TextureCellText(const TextureRow& row, int64_t id, TextureColumn column);

// The title line of TSV and CSV (nothing for JSON Lines), then a row as a
// line: for TSV and CSV the cells, the sentences in a last column; for
// JSON one object with each problem as the mesh rows give their findings.
// id counts from 1. SARIF has no textures view: it writes nothing.
void WriteTextureTitles(ReportFormat format, std::string& out);
void WriteTextureRow(ReportFormat format, const TextureRow& row, int64_t id, std::string& out);

}  // namespace vellmark
