/*
 * Folds the texture tallies of mesh rows into one row per texture file, then renders those rows as
 * table cells, TSV, CSV or JSON lines. Add turns each naming into an index into rows_, found by
 * file facts, by exact spelling or by key. The maps hold these indices, so rows are appended and
 * not reordered while building. A mesh's namings are counted before its findings are attached. TSV
 * and CSV share the cell text, while JSON is written from the row's own fields.
 */
#include "report/texture_rows.h"

#include <algorithm>
#include <array>

#include "platform/file_system.h"
#include "report/baseline.h"
#include "report/finding_json.h"
#include "report/json_text.h"
#include "util/number.h"

namespace vellmark {

namespace {

constexpr bool IsTextureCheck(Check check) {
  return check == Check::TextureFile || check == Check::TextureSize || check == Check::TextureMissing;
}

}  // namespace

// Tries the exact spelling first and computes a key only on a miss. A new spelling of a known file
// gets that file's existing row and is remembered for next time.
size_t TextureRowBuilder::RowOf(std::string_view spelling) {
  if (const auto known = bySpelling_.find(spelling); known != bySpelling_.end()) return known->second;
  const size_t index = RowOfKey(spelling);
  bySpelling_.emplace(std::string(spelling), index);
  return index;
}

size_t TextureRowBuilder::RowOfKey(std::string_view spelling, const std::string* known, const TextureFacts* facts) {
  // The size before the append is the index the new row will have. lastMesh_ must grow in the same
  // step, since both lists are read with one index.
  auto [it, fresh] = byKey_.try_emplace(known != nullptr ? *known : TextureKeyOf(spelling), rows_.size());
  if (fresh) {
    lastMesh_.push_back(0);
    TextureRow& row = rows_.emplace_back();
    row.path = facts != nullptr ? facts->place : std::string(spelling);
    row.named = std::string(spelling);
  }
  return it->second;
}

void TextureRowBuilder::Add(const ResultRow& mesh) {
  const auto meshIndex = static_cast<uint32_t>(meshRows_++);
  const TextureTally& tally = mesh.textures;
  const auto use = [&](std::string_view spelling, const TextureNaming& naming, const FoundTexture* file) {
    // An empty path is a material slot without a texture, not a reference.
    if (spelling.empty()) return;
    // A file's facts are one object for the run, whatever spelling found
    // it: known facts need no key.
    size_t index;
    if (file != nullptr && file->facts) {
      // The 0 is a placeholder, replaced at once when the facts are new. RowOfKey may still return
      // an older row, made when another mesh named the same key without finding it.
      auto [known, fresh] = byFacts_.try_emplace(file->facts, 0);
      if (fresh) known->second = RowOfKey(spelling, file->key, file->facts.get());
      index = known->second;
    } else {
      index = RowOf(spelling);
    }
    // Taken only after the lookup, because making a row can reallocate rows_ and leave an earlier
    // reference dangling.
    TextureRow& row = rows_[index];
    // The first naming that found the file fills in its facts, even on a row made earlier as
    // missing, whose path then changes from the spelling to the real place. Later namings leave
    // these fields alone.
    if (file != nullptr && !row.found) {
      row.found = true;
      row.length = file->length;
      if (file->facts) {
        row.inArchive = file->facts->inArchive;
        row.path = file->facts->place;
        row.header = file->facts->header;
      }
      if (row.HeaderKnown()) {
        row.format = row.header->format;
        row.width = row.header->width;
        row.height = row.header->height;
        row.mipLevels = row.header->mipCount;
      }
    }
    row.materials += naming.materials;
    uint32_t& last = lastMesh_[index];
    // If mesh 0 names one file in two spellings, the first sets last to 1, adds a use and counts
    // the mesh; the second finds last equal to 0 + 1 and adds only its materials. The last use is
    // then this mesh's own, as meshes are added one after another.
    if (last == meshIndex + 1) {
      if (keepUses_) row.uses.back().materials += naming.materials;
    } else {
      last = meshIndex + 1;
      if (keepUses_) row.uses.push_back({meshIndex, naming.texture, naming.materials});
      ++row.meshes;
    }
  };
  // Found and missing paths merged again in the mesh's order of naming.
  const bool namings = tally.missingNamings.size() == tally.missing.size();
  size_t f = 0, m = 0;
  while (f < tally.foundFiles.size() || m < tally.missing.size()) {
    const bool takeFound = m == tally.missing.size() ||
                           (f < tally.foundFiles.size() &&
                            (!namings || tally.foundFiles[f].naming.texture < tally.missingNamings[m].texture));
    if (takeFound) {
      const FoundTexture& t = tally.foundFiles[f++];
      use(t.path.str(), t.naming, &t);
    } else {
      const TextureNaming naming = namings ? tally.missingNamings[m] : TextureNaming{};
      use(tally.missing[m++], naming, nullptr);
    }
  }
  // Comes after the namings so that they set the row order. A finding on a texture not listed
  // above still gets a row, but adds nothing to its mesh or material counts.
  for (const Finding& finding : mesh.findings) {
    if (!IsTextureCheck(finding.check) || ignored_.Has(finding.check) || finding.texture.empty()) continue;
    TextureRow& row = rows_[RowOf(finding.texture)];
    const bool known = std::any_of(row.findings.begin(), row.findings.end(),
                                   [&](const Finding& had) { return had.check == finding.check; });
    if (!known) row.findings.push_back(finding);
  }
}

std::vector<TextureRow> MakeTextureRows(std::span<const ResultRow> rows, CheckSet ignored) {
  TextureRowBuilder builder(ignored);
  for (const ResultRow& row : rows) builder.Add(row);
  return builder.Take();
}

std::span<const MaterialPlace> PlacesOf(const TextureTally& tally, int32_t texture) {
  // Binary search, so places must be sorted by texture. The comparison reads only that field, so
  // the zeros in the probe have no effect. No match gives an empty span.
  const auto [first, last] =
      std::equal_range(tally.places.begin(), tally.places.end(), MaterialPlace{texture, 0, 0, 0},
                       [](const MaterialPlace& a, const MaterialPlace& b) { return a.texture < b.texture; });
  return {first, last};
}

namespace {

// Must stay in the order of TextureColumn: WriteTextureRow casts a position here to that enum to
// choose the cell.
constexpr std::array<std::string_view, kTextureColumnCount> kTextureTitles = {
    "ID", "Texture", "Where", "Length", "Format", "Width", "Height", "Mips", "Problems", "Meshes", "Materials"};

// Keeps a real 0 apart from an unknown value: a found file of length 0 shows "0", a missing one an
// empty cell.
std::string KnownNumber(bool known, int64_t n) { return known ? Decimal(n) : std::string(); }

}  // namespace

std::span<const std::string_view> TextureColumnTitles() { return kTextureTitles; }

std::string_view TextureWhereText(const TextureRow& row) {
  if (!row.found) return "not found";
  return row.inArchive ? "archive" : "mod root";
}

std::string TextureProblemsText(const TextureRow& row) {
  std::string text;
  for (const Finding& f : row.findings) {
    if (!text.empty()) text += '/';
    text += CheckName(f.check);
  }
  return text;
}

std::string TextureSentencesText(const TextureRow& row) {
  std::string text;
  for (const Finding& f : row.findings) {
    if (!text.empty()) text += " | ";
    text += CheckName(f.check);
    text += ": ";
    text += FindingSentence(f);
  }
  return text;
}

std::string TextureCellText(const TextureRow& row, int64_t id, TextureColumn column) {
  switch (column) {
    case TextureColumn::Id: return Decimal(id);
    case TextureColumn::Texture: return ToNativePath(row.path);
    case TextureColumn::Where: return std::string(TextureWhereText(row));
    case TextureColumn::Length: return KnownNumber(row.found, row.length);
    case TextureColumn::Format: return row.format;
    case TextureColumn::Width: return KnownNumber(row.HeaderKnown(), row.width);
    case TextureColumn::Height: return KnownNumber(row.HeaderKnown(), row.height);
    case TextureColumn::Mips: return KnownNumber(row.HeaderKnown(), row.mipLevels);
    case TextureColumn::Problems: return TextureProblemsText(row);
    case TextureColumn::Meshes: return Decimal(row.meshes);
    case TextureColumn::Materials: return Decimal(row.materials);
  }
  return {};
}

void WriteTextureTitles(ReportFormat format, std::string& out) {
  if (format != ReportFormat::Tsv && format != ReportFormat::Csv) return;
  const char separator = format == ReportFormat::Csv ? ',' : '\t';
  for (size_t c = 0; c < kTextureTitles.size(); ++c) {
    if (c > 0) out += separator;
    out += kTextureTitles[c];
  }
  // The sentences are no TextureColumn, so this title and the matching last field of each row are
  // written apart from the loops.
  out += separator;
  out += "Sentences\n";
}

void WriteTextureRow(ReportFormat format, const TextureRow& row, int64_t id, std::string& out) {
  if (format == ReportFormat::Sarif) return;
  if (format == ReportFormat::Json) {
    const bool known = row.HeaderKnown();
    // Appended piece by piece: a mod's thousands of textures are written
    // on the scanning thread, after the walk.
    const auto number = [&](std::string_view name, bool set, int64_t n) {
      out += ",\"";
      out += name;
      out += "\":";
      if (set) out += Decimal(n);
      else out += "null";
    };
    out += "{\"id\":";
    out += Decimal(id);
    out += ",\"path\":";
    AppendJsonString(out, ToNativePath(row.path));
    out += ",\"named\":";
    AppendJsonString(out, row.named);
    out += row.found ? ",\"found\":true" : ",\"found\":false";
    out += row.inArchive ? ",\"in_archive\":true" : ",\"in_archive\":false";
    number("length", row.found, row.length);
    out += ",\"format\":";
    // A readable header can still carry an empty format name, which becomes null like an unknown
    // one.
    if (known && !row.format.empty()) AppendJsonString(out, row.format);
    else out += "null";
    number("width", known, row.width);
    number("height", known, row.height);
    number("mip_levels", known, row.mipLevels);
    out += ",\"problems\":[";
    for (size_t k = 0; k < row.findings.size(); ++k) {
      if (k > 0) out += ',';
      AppendFindingJson(out, row.findings[k]);
    }
    out += "]";
    number("meshes", true, row.meshes);
    number("materials", true, row.materials);
    out += "}\n";
    return;
  }
  const char separator = format == ReportFormat::Csv ? ',' : '\t';
  const auto field = [&](std::string_view text) {
    // Quoting depends on the separator, so every cell, numbers included, goes through the matching
    // helper.
    if (separator == ',') AppendCsvField(out, text);
    else AppendTsvField(out, text);
  };
  for (size_t c = 0; c < kTextureColumnCount; ++c) {
    if (c > 0) out += separator;
    field(TextureCellText(row, id, static_cast<TextureColumn>(c)));
  }
  out += separator;
  field(TextureSentencesText(row));
  out += '\n';
}

}  // namespace vellmark
