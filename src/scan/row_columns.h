#pragma once
// The columns of a row, as every front end shows them: their titles in
// order and the text of each cell.

#include <array>
#include <string>
#include <string_view>

#include "scan/result_row.h"

namespace vellmark {

enum class Column : int { Id, Filename, Size, TexMem, Error, Ver, U2 };
inline constexpr int kColumnCount = 7;

inline constexpr std::array<std::string_view, kColumnCount> kColumnTitles = {
    "ID", "Filename", "Size", "TexMem", "Error", "Ver", "u2"};

constexpr std::string_view TitleOf(Column column) { return kColumnTitles[static_cast<size_t>(column)]; }

// The cell's text: numbers in decimal, texts as they are; an unknown
// version is empty. Filename is the row's path in the scanner's "\" form;
// front ends show it in the platform's form (ToNativePath).
std::string CellText(const ResultRow& row, Column column);

// TexMem's text: the number, and "(sum overflowed)" after it when the sum
// was held at the largest 64-bit value.
std::string TexMemText(int64_t texMem);
void AppendTexMemText(std::string& out, int64_t texMem);

// The row's path in the platform's form (ToNativePath), with the file's
// own name kept byte for byte where it holds "\" (literalNameLength).
std::string NativeFilename(const ResultRow& row);

}  // namespace vellmark
