/*
 * Turns a result row's fields into the text of its columns, and its stored path into the
 * platform's form.
 */
#include "scan/row_columns.h"

#include <algorithm>

#include "platform/file_system.h"
#include "util/number.h"
#include "util/text.h"

namespace vellmark {

std::string TexMemText(int64_t texMem) {
  std::string text;
  AppendTexMemText(text, texMem);
  return text;
}

void AppendTexMemText(std::string& out, int64_t texMem) {
  AppendDecimal(out, texMem);
  if (texMem == kSaturated) out += " (sum overflowed)";
}

std::string CellText(const ResultRow& row, Column column) {
  switch (column) {
    case Column::Id: return Decimal(row.id);
    case Column::Filename: return row.filename;
    case Column::Size: return Decimal(row.size);
    case Column::TexMem: return TexMemText(row.texMem);
    case Column::Error: return row.error;
    case Column::Ver: return row.ver ? Decimal(*row.ver) : std::string();
    case Column::U2: return row.u2;
  }
  return {};
}

std::string NativeFilename(const ResultRow& row) {
  // Clamped so that the substr positions below cannot underflow. For filename "dir\a\b" with a
  // literal length of 3, only "dir\" is converted and "a\b" is appended unchanged; with 0 the
  // whole path is converted.
  const size_t name = std::min<size_t>(row.literalNameLength, row.filename.size());
  const std::string_view path(row.filename);
  return ToNativePath(path.substr(0, path.size() - name)) + std::string(path.substr(path.size() - name));
}

}  // namespace vellmark
