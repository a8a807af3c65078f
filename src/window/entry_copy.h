#pragma once
// "Open File" on an archive's entry: the entry is copied out to a new
// temporary folder of its own, and the copy is opened. The copy runs on a
// thread of its own (EntryCopy), so the window stays responsive; the
// window's loop follows its progress and takes the copy once made. An
// entry larger than a limit is refused before anything is written, and a
// copy that does not finish (stopped, unreadable, a wrong CRC-32, the disk
// full, the window closed) leaves nothing behind.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/archive_file_system.h"

namespace vellmark {

// The largest entry Open File copies out of an archive.
inline constexpr int64_t kMaxEntryCopy = int64_t{512} << 20;

struct EntryCopyLimits {
  int64_t maxBytes = kMaxEntryCopy;
  // The folder the copies' own folders are made in; empty: the system's
  // temporary folder.
  std::string folder;
};

// What a copy came to.
struct EntryCopyResult {
  enum class Outcome {
    Copied,        // copy: the copy's native path
    NotInArchive,  // the path names a plain file after all: nothing was copied
    TooLarge,      // the entry is larger than the limit (reason says so)
    Failed,        // reason: why, as the archive or the system says it
    Stopped,       // stopped on request before it was done
  } outcome = Outcome::Failed;
  std::string copy;
  std::string reason;
};

// Where a copy stands, shared with the thread that makes it.
struct EntryCopyState {
  std::atomic<bool> stop{false};   // set from another thread: end between two pieces
  std::atomic<int64_t> copied{0};  // bytes written so far
  std::atomic<int64_t> total{-1};  // the entry's length, once it is open
};

// A copy reads and writes this much at a time.
inline constexpr int64_t kEntryCopyPiece = int64_t{1} << 20;

// Copies an archive's entry (its path through archives) to a new folder
// below limits.folder, keeping its file name: read in pieces and checked
// by its archive (its CRC-32) once read whole. Never writes more than the
// entry's length. Anything but Copied leaves nothing behind.
EntryCopyResult CopyEntry(const ArchiveFileSystem& archives, std::string_view path, const EntryCopyLimits& limits,
                          EntryCopyState* state = nullptr);

// Removes a copy CopyEntry made, with the folder made for it.
void RemoveEntryCopy(std::string_view copy);

// The status bar's text while an entry is copied (its file name, how far
// the copy is, how to stop it), and once it is asked to stop.
std::string EntryCopyProgressText(std::string_view path, int64_t copied, int64_t total, bool stopping);
// The status bar's notice once a copy was stopped.
std::string EntryCopyStoppedText(std::string_view path);
// The reason a TooLarge entry is refused.
std::string EntryTooLargeText(int64_t length, int64_t maxBytes);

// Copies one entry at a time on a thread of its own; the window's loop
// takes the result once the copy has ended (Take). Starting another copy
// stops the one under way, whose result is dropped.
class EntryCopy {
 public:
  EntryCopy();
  // Stops what still runs, waits for it and removes what it made.
  ~EntryCopy();
  EntryCopy(const EntryCopy&) = delete;
  EntryCopy& operator=(const EntryCopy&) = delete;

  // archives must outlive the copy (the EntryCopy).
  void Start(const ArchiveFileSystem& archives, std::string path, EntryCopyLimits limits);
  // A copy is started and its result not taken yet.
  bool Active() const { return job_ != nullptr; }
  // The entry copied (Active).
  const std::string& Path() const;
  int64_t Copied() const;
  int64_t Total() const;  // -1 while the entry is not open yet
  // Asks the copy under way to end; returns at once. Its result, Stopped
  // unless it was done already, comes through Take.
  void Stop();
  bool Stopping() const;
  // The result once the copy has ended; nullopt while it goes on or when
  // none was started.
  std::optional<EntryCopyResult> Take();

 private:
  struct Job;
  // Joins the stopped copies that have ended, removing what they made.
  void Reap(bool wait);

  std::unique_ptr<Job> job_;
  std::vector<std::unique_ptr<Job>> stopped_;  // replaced by a later Start, ending
};

}  // namespace vellmark
