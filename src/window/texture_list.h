#pragma once
// The "Textures" tab beside the meshes' list, as every window shows it: one
// row per texture file the run's meshes name (report/texture_rows.h), taken
// from the mesh rows as they come, with a display order a header click
// sorts (numbers as numbers), each cell's text and tooltip, the row last
// pressed, its full path for the commands, the meshes naming it for "Show
// Meshes", and its details.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "report/texture_rows.h"
#include "window/result_list.h"
#include "window/row_details.h"

namespace vellmark {

// Whether a column sorts by number: ID, Length, Width, Height, Mips,
// Meshes and Materials (an empty cell before every number).
bool IsNumericTextureColumn(TextureColumn column);

class TextureList {
 public:
  // Takes the mesh rows appended to meshes since the last call; a new run
  // there (a Clear) starts the textures afresh. Keeps the display order
  // sorted when it was. Returns whether the rows changed.
  bool Update(const ResultList& meshes);

  size_t Size() const { return order_.size(); }
  // The row shown at a 0-based position, and its number (its place in the
  // order of first naming, from 1).
  const TextureRow& RowAt(size_t position) const { return Rows()[order_[position]]; }
  int64_t IdAt(size_t position) const { return static_cast<int64_t>(order_[position]) + 1; }
  const std::vector<TextureRow>& Rows() const { return builder_.Rows(); }

  std::string CellAt(size_t position, TextureColumn column) const;
  // The Texture cell: the full path, and the spelling first named when it
  // differs; Problems: each problem with its sentence; else the cell's text.
  std::string ToolTipAt(size_t position, TextureColumn column) const;

  // As the meshes' list: the sort key's column flips the order, another
  // becomes the key, ascending; equal rows keep their order.
  void HeaderClicked(TextureColumn column);
  TextureColumn SortKey() const { return sortKey_; }
  SortOrder Order() const { return sortOrder_; }
  bool Sorted() const { return sorted_; }

  void Press(size_t position) { pressed_ = order_[position]; }
  // The row last pressed in this run; null before one is.
  const TextureRow* PressedRow() const;
  std::optional<size_t> PressedPosition() const;

  // The file's full path in the platform's form, as the meshes' rows give
  // theirs: the mod root joined to a path found below it (an archive's
  // too, where it lies below it); empty for a texture not found.
  std::string FullPath(const TextureRow& row) const;
  // The mesh rows naming it (indices in the meshes' scan order).
  std::vector<size_t> MeshRowsOf(const TextureRow& row) const;

 private:
  void Sort();

  uint64_t run_ = 0;
  bool anyRun_ = false;
  size_t taken_ = 0;  // mesh rows of the run taken so far
  std::string modRoot_;
  TextureRowBuilder builder_;
  std::vector<size_t> order_;  // display position -> index in Rows()
  TextureColumn sortKey_ = TextureColumn::Id;
  SortOrder sortOrder_ = SortOrder::Ascending;
  bool sorted_ = false;
  std::optional<size_t> pressed_;  // index in Rows()
};

// "Show Details" of a texture: where it lies, its length and header, its
// problems with their sentences and what to change, and every mesh and
// material naming it (the meshes' paths in the platform's form).
RowDetails TextureDetailsOf(const TextureRow& row, const TextureList& textures, const ResultList& meshes);

// The status bar's notice once "Show Meshes" has filtered the list.
std::string ShowMeshesText(const TextureRow& row, size_t meshes);
// The meshes' tab's caption: "Meshes", or while "Show Meshes" filters the
// list "Meshes naming house_c.dds" (the texture's file name), which says
// the list is not whole until "Show All Meshes".
std::string MeshesTabText(const ResultList& meshes);

}  // namespace vellmark
