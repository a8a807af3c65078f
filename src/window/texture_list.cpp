/*
 * Turns the mesh rows of a run into a sortable list of the textures they name, with the text for
 * cells, tooltips and a details view. Update feeds the mesh rows not yet taken to the builder and
 * starts over when the run number changes. Sorting leaves the texture rows where they are and
 * rearranges order_, which holds row indices in display order. The pressed row is kept as a row
 * index too, so it stays the same texture through a sort and is turned into a position on request.
 */
#include "window/texture_list.h"

#include <algorithm>

#include "analysis/check_table.h"
#include "platform/file_system.h"
#include "util/number.h"
#include "util/text.h"

namespace vellmark {
namespace {

// The value a numeric column sorts by; nullopt for an empty cell, which
// comes before every number.
std::optional<int64_t> NumberOf(const TextureRow& row, size_t index, TextureColumn column) {
  const bool known = row.HeaderKnown();
  switch (column) {
    case TextureColumn::Id: return static_cast<int64_t>(index) + 1;
    // A length needs the file found, while width, height and mips need a known header, so a file
    // that is not a DDS still sorts by its size.
    case TextureColumn::Length: return row.found ? std::optional<int64_t>(row.length) : std::nullopt;
    case TextureColumn::Width: return known ? std::optional<int64_t>(row.width) : std::nullopt;
    case TextureColumn::Height: return known ? std::optional<int64_t>(row.height) : std::nullopt;
    case TextureColumn::Mips: return known ? std::optional<int64_t>(row.mipLevels) : std::nullopt;
    case TextureColumn::Meshes: return row.meshes;
    case TextureColumn::Materials: return row.materials;
    default: return std::nullopt;
  }
}

// Takes a leading separator or a colon in second place as absolute: "/a.dds" and "C:\a.dds" are,
// "textures\a.dds" is not.
bool IsAbsolute(std::string_view path) {
  return (!path.empty() && (path[0] == '/' || path[0] == '\\')) || (path.size() >= 2 && path[1] == ':');
}

}  // namespace

bool IsNumericTextureColumn(TextureColumn column) {
  switch (column) {
    case TextureColumn::Id:
    case TextureColumn::Length:
    case TextureColumn::Width:
    case TextureColumn::Height:
    case TextureColumn::Mips:
    case TextureColumn::Meshes:
    case TextureColumn::Materials: return true;
    default: return false;
  }
}

bool TextureList::Update(const ResultList& meshes) {
  bool changed = false;
  // anyRun_ forces the reset on the first call, whatever run_ holds by then. The indices in order_
  // and pressed_ refer to the old run's rows, so they have to go together with the builder.
  if (!anyRun_ || meshes.RunNumber() != run_) {
    anyRun_ = true;
    run_ = meshes.RunNumber();
    taken_ = 0;
    builder_ = TextureRowBuilder();
    order_.clear();
    sorted_ = false;
    pressed_.reset();
    changed = true;
  }
  modRoot_ = meshes.ModRoot();
  const std::vector<ResultRow>& rows = meshes.Rows();
  if (taken_ == rows.size()) return changed;
  for (; taken_ < rows.size(); ++taken_) builder_.Add(rows[taken_]);
  // A sorted list is put in order again from scratch, as new rows may belong anywhere in it. An
  // unsorted one just grows: with 3 entries and 5 rows, indices 3 and 4 are added at the end.
  if (sorted_) {
    order_.resize(Rows().size());
    for (size_t i = 0; i < order_.size(); ++i) order_[i] = i;
    Sort();
  } else {
    for (size_t i = order_.size(); i < Rows().size(); ++i) order_.push_back(i);
  }
  return true;
}

std::string TextureList::CellAt(size_t position, TextureColumn column) const {
  return TextureCellText(RowAt(position), IdAt(position), column);
}

std::string TextureList::ToolTipAt(size_t position, TextureColumn column) const {
  const TextureRow& row = RowAt(position);
  switch (column) {
    case TextureColumn::Texture: {
      std::string tip = row.found ? FullPath(row) : ToNativePath(row.path);
      if (row.named != row.path) tip += "\nnamed as " + row.named;
      return VisibleText(tip);
    }
    case TextureColumn::Problems: {
      std::string tip;
      for (const Finding& f : row.findings) {
        if (!tip.empty()) tip += '\n';
        tip += std::string(CheckName(f.check)) + ": " + FindingSentence(f);
      }
      return VisibleText(tip);
    }
    default: return VisibleText(CellAt(position, column));
  }
}

void TextureList::HeaderClicked(TextureColumn column) {
  if (sorted_ && column == sortKey_) {
    sortOrder_ = sortOrder_ == SortOrder::Ascending ? SortOrder::Descending : SortOrder::Ascending;
  } else {
    sortKey_ = column;
    sortOrder_ = SortOrder::Ascending;
  }
  sorted_ = true;
  // Back to row order before sorting, so that rows with equal cells come in row order and not in
  // the order an earlier sort left behind.
  for (size_t i = 0; i < order_.size(); ++i) order_[i] = i;
  Sort();
}

void TextureList::Sort() {
  const std::vector<TextureRow>& rows = Rows();
  const TextureColumn column = sortKey_;
  const auto less = [&](size_t a, size_t b) {
    if (IsNumericTextureColumn(column)) return NumberOf(rows[a], a, column) < NumberOf(rows[b], b, column);
    // The 0 stands in for the ID, which has no effect here: the ID column is numeric and was
    // compared above.
    const std::string ta = TextureCellText(rows[a], 0, column);
    const std::string tb = TextureCellText(rows[b], 0, column);
    return NaturalLess(ta, tb);
  };
  if (sortOrder_ == SortOrder::Ascending) {
    std::stable_sort(order_.begin(), order_.end(), less);
  } else {
    // Swapping the arguments, not reversing the result, keeps equal rows in row order: widths 256,
    // 512, 512 in rows 0, 1, 2 give 1, 2, 0. Empty numeric cells come last this way.
    std::stable_sort(order_.begin(), order_.end(), [&](size_t a, size_t b) { return less(b, a); });
  }
}

const TextureRow* TextureList::PressedRow() const {
  if (!pressed_ || *pressed_ >= Rows().size()) return nullptr;
  return &Rows()[*pressed_];
}

// Searches order_ for the row index: with order_ 2, 0, 1 and row 0 pressed, the position is 1.
std::optional<size_t> TextureList::PressedPosition() const {
  if (!pressed_) return std::nullopt;
  const auto at = std::find(order_.begin(), order_.end(), *pressed_);
  if (at == order_.end()) return std::nullopt;
  return static_cast<size_t>(at - order_.begin());
}

std::string TextureList::FullPath(const TextureRow& row) const {
  if (!row.found) return {};
  if (IsAbsolute(row.path)) return row.path;
  std::string path = modRoot_;
  // An empty mod root gets no separator, which would make the relative path an absolute one.
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
  path += row.path;
  return ToNativePath(path);
}

std::vector<size_t> TextureList::MeshRowsOf(const TextureRow& row) const {
  std::vector<size_t> rows;
  rows.reserve(row.uses.size());
  for (const TextureUse& use : row.uses) rows.push_back(use.row);
  return rows;
}

// Builds the lines in plain form first: path and file facts, then problems with what to change,
// then the meshes that name the texture. The title is cut from the path before VisibleText runs
// over everything at the end, so a line added later in the function needs no call of its own. The
// row's uses are indices into meshes, so both lists must come from the same run.
RowDetails TextureDetailsOf(const TextureRow& row, const TextureList& textures, const ResultList& meshes) {
  RowDetails d;
  const std::string shown = row.found ? textures.FullPath(row) : ToNativePath(row.path);
  const size_t cut = shown.find_last_of("\\/");
  d.title = cut == std::string::npos ? shown : shown.substr(cut + 1);
  auto& out = d.lines;
  out.push_back(shown);
  if (row.named != row.path) out.push_back("Named as " + row.named);
  if (!row.found) {
    out.push_back("Not found below the mod root, nor in an archive the mount lists mount");
  } else {
    std::string line = std::string(row.inArchive ? "In an archive the mod mounts" : "Below the mod root") + ", " +
                       Decimal(row.length) + " bytes";
    if (row.HeaderKnown()) {
      line += ", " + (row.format.empty() ? std::string("unknown format") : row.format) + ", " + Decimal(row.width) +
              "x" + Decimal(row.height) + ", " + Decimal(row.mipLevels) +
              (row.mipLevels == 1 ? " mip level" : " mip levels");
    } else if (row.header) {
      line += row.header->status == DdsHeader::Status::NotDds ? ", not a DDS file" : ", its DDS header cut short";
    }
    out.push_back(line);
  }
  out.emplace_back();
  if (row.findings.empty()) {
    out.push_back("Problems: none");
  } else {
    out.push_back("Problems (" + Decimal(static_cast<int64_t>(row.findings.size())) + "):");
    for (const Finding& f : row.findings)
      out.push_back("  " + std::string(CheckName(f.check)) + ": " + FindingSentence(f) + ".");
    out.emplace_back();
    out.push_back("What to change:");
    for (const Finding& f : row.findings) {
      const CheckRow& rule = RowOf(f.check);
      out.push_back("  " + std::string(rule.name) + ": " + ExpandThresholds(rule.help, rule.thresholds));
    }
  }
  out.emplace_back();
  out.push_back("Named by " + Decimal(row.meshes) + (row.meshes == 1 ? " mesh" : " meshes") + " in " +
                Decimal(row.materials) + (row.materials == 1 ? " material:" : " materials:"));
  const std::vector<ResultRow>& rows = meshes.Rows();
  for (const TextureUse& use : row.uses) {
    // An index past the end of the mesh list is passed over, not read.
    if (use.row >= rows.size()) continue;
    const ResultRow& mesh = rows[use.row];
    out.push_back("  " + NativeFilename(mesh));
    const std::span<const MaterialPlace> places = PlacesOf(mesh.textures, use.texture);
    std::string materials;
    for (const MaterialPlace& p : places) {
      if (!materials.empty()) materials += ", ";
      materials += "GEOM" + Decimal(p.geom) + " LOD" + Decimal(p.lod) + " MAT" + Decimal(p.mat);
    }
    // The places listed can be fewer than the materials counted: 10 materials with 8 places end in
    // ", and 2 more not listed". With no places the comma is left out.
    if (static_cast<int64_t>(places.size()) < use.materials) {
      materials += (materials.empty() ? "" : ", ") + std::string("and ") +
                   Decimal(use.materials - static_cast<int64_t>(places.size())) + " more not listed";
    }
    if (!materials.empty()) out.push_back("    " + materials);
  }
  d.title = VisibleText(d.title);
  for (std::string& line : out) line = VisibleText(line);
  return d;
}

namespace {

// The result points into path, so it must not outlive the string it was cut from.
std::string_view FileNameOf(std::string_view path) {
  const size_t cut = path.find_last_of("\\/");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

}  // namespace

std::string ShowMeshesText(const TextureRow& row, size_t meshes) {
  return "Showing the " + Decimal(static_cast<int64_t>(meshes)) + (meshes == 1 ? " mesh" : " meshes") + " that name " +
         VisibleText(FileNameOf(row.path)) + "; Show All Meshes shows every mesh again";
}

std::string MeshesTabText(const ResultList& meshes) {
  if (!meshes.ShowsOnly()) return "Meshes";
  // The label is cut to its file name: "textures\wall.dds" gives "Meshes naming wall.dds".
  return "Meshes naming " + VisibleText(FileNameOf(meshes.ShowsOnlyLabel()));
}

}  // namespace vellmark
