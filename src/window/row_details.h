#pragma once
// "Show Details" of a row: what the row knows (its findings with their
// numbers and sentences, what to change for each check found, the textures
// named, found and not found, why the file could not be read), and the
// loader's trace of the file, read again for the purpose on a thread of its
// own (DetailsLoader). Nothing beyond the row is kept between requests.

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "analysis/check_thresholds.h"
#include "platform/file_system.h"
#include "scan/result_row.h"

namespace vellmark {

struct RowDetails {
  std::string title;               // the file's name, for the window's caption
  std::vector<std::string> lines;  // the text, line by line, control characters escaped
  // The trace line where reading stopped (index into lines), marked with
  // kFailMark; -1 when the file was read to its end.
  int failedLine = -1;
  // The trace lines' range in lines, [traceBegin, traceEnd).
  size_t traceBegin = 0;
  size_t traceEnd = 0;
  // The file is still being read again: the trace is not there yet.
  bool loading = false;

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
// The line that stands for the trace while the file is read again.
inline constexpr std::string_view kTraceLoading = "  (reading the file again...)";

// The details of a row (its path in native form), what to change with the
// run's thresholds filled in. Reads the file again with the loader's trace
// on, in the run's Fast Mode, within the memory a scan
// gives one file, and says when it reads differently now than during the
// scan. A row whose name the file system gives with a "\" in it is not read
// again: its path in the "\" form would name another file. cancel, when
// set from another thread, ends the read early (the details are then cut
// short).
RowDetails DetailsOf(const ResultRow& row, const FileSystem& fs, bool fastMode, const CheckThresholds& thresholds,
                     const std::atomic<bool>* cancel = nullptr);
// What the row knows, at once, with kTraceLoading for the trace (loading set).
RowDetails DetailsLoading(const ResultRow& row, bool fastMode, const CheckThresholds& thresholds);

// Reads one row's details at a time on a thread of its own, so the window
// stays responsive; the window's loop takes them once read (Take). A new
// Start ends the read before it, whose details are dropped.
class DetailsLoader {
 public:
  DetailsLoader() = default;
  ~DetailsLoader() { Cancel(); }
  DetailsLoader(const DetailsLoader&) = delete;
  DetailsLoader& operator=(const DetailsLoader&) = delete;

  // fs must outlive the read (the loader, or the next Start or Cancel).
  void Start(const ResultRow& row, const FileSystem& fs, bool fastMode, const CheckThresholds& thresholds);
  // A read is started and not taken yet.
  bool Loading() const { return thread_.joinable(); }
  // The details once read; nullopt while the read goes on or when none was started.
  std::optional<RowDetails> Take();
  // Ends a read under way and drops it.
  void Cancel();

 private:
  std::thread thread_;
  std::atomic<bool> cancel_{false};
  std::atomic<bool> done_{false};
  RowDetails result_;  // written by the thread before done_
};

}  // namespace vellmark
