#include "report/texture_rows.h"

#include <algorithm>

#include "report/baseline.h"

namespace vellmark {

namespace {

constexpr bool IsTextureCheck(Check check) {
  return check == Check::TextureFile || check == Check::TextureSize || check == Check::TextureMissing;
}

}  // namespace

size_t TextureRowBuilder::RowOf(std::string_view spelling) {
  if (const auto known = bySpelling_.find(spelling); known != bySpelling_.end()) return known->second;
  std::string key = TextureKeyOf(spelling);
  auto [it, fresh] = byKey_.try_emplace(key, rows_.size());
  if (fresh) {
    TextureRow& row = rows_.emplace_back();
    row.key = std::move(key);
    row.path = std::string(spelling);
    row.named = std::string(spelling);
  }
  bySpelling_.emplace(std::string(spelling), it->second);
  return it->second;
}

void TextureRowBuilder::Add(const ResultRow& mesh) {
  const auto meshIndex = static_cast<uint32_t>(meshRows_++);
  const TextureTally& tally = mesh.textures;
  const auto use = [&](std::string_view spelling, const TextureNaming& naming, const FoundTexture* file) {
    // An empty path is a material slot without a texture, not a reference.
    if (spelling.empty()) return;
    TextureRow& row = rows_[RowOf(spelling)];
    if (file != nullptr && !row.found) {
      row.found = true;
      row.inArchive = file->inArchive;
      if (file->place) row.path = *file->place;
      row.length = file->length;
      row.header = file->header;
      if (row.HeaderKnown()) {
        row.format = row.header->format;
        row.width = row.header->width;
        row.height = row.header->height;
        row.mipLevels = row.header->mipCount;
      }
    }
    row.materials += naming.materials;
    if (!row.uses.empty() && row.uses.back().row == meshIndex) {
      row.uses.back().materials += naming.materials;
    } else {
      row.uses.push_back({meshIndex, naming.texture, naming.materials});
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
      use(t.path, t.naming, &t);
    } else {
      const TextureNaming naming = namings ? tally.missingNamings[m] : TextureNaming{};
      use(tally.missing[m++], naming, nullptr);
    }
  }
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
  const auto [first, last] =
      std::equal_range(tally.places.begin(), tally.places.end(), MaterialPlace{texture, 0, 0, 0},
                       [](const MaterialPlace& a, const MaterialPlace& b) { return a.texture < b.texture; });
  return {first, last};
}

}  // namespace vellmark
