#pragma once
// "Show Details" of a row: what the row knows (its findings with their
// numbers and sentences, what to change for each check found, the textures
// named, found and not found, why the file could not be read), and the
// loader's trace of the file, read again for the purpose. Nothing beyond the row is kept between requests.

#include <cstddef>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "scan/result_row.h"

namespace vellmark {

struct RowDetails {
  std::string title;               // the file's name, for the window's caption
  std::vector<std::string> lines;  // the text, line by line
  // The trace line where reading stopped (index into lines), marked with
  // kFailMark; -1 when the file was read to its end.
  int failedLine = -1;
  // The trace lines' range in lines, [traceBegin, traceEnd).
  size_t traceBegin = 0;
  size_t traceEnd = 0;

  // The lines joined by line feeds.
  std::string Text() const;
};

// Trace lines start with two blanks, or with this mark where reading
// stopped; the trace's empty lines stay empty.
inline constexpr std::string_view kFailMark = "> ";
// "What to change" is broken into lines of at most this many characters.
inline constexpr size_t kDetailsWidth = 100;
// At most this many trace lines are shown; a note says how many more there were.
inline constexpr size_t kMaxTraceLines = 20000;

// The details of a row (its path in native form). Reads the file again with
// the loader's trace on, in the run's Fast Mode, and says when it reads
// differently now than during the scan.
RowDetails DetailsOf(const ResultRow& row, const FileSystem& fs, bool fastMode);

}  // namespace vellmark
