/*
 * Copies one archive entry into a new folder on a worker thread and hands the result to whoever
 * polls for it. CopyEntry does the whole copy on the calling thread; EntryCopy runs it in a Job,
 * whose atomics carry the progress and the stop request and whose done flag publishes the result.
 * Start sets a job still held aside instead of waiting for it, Reap joins such jobs, and Take
 * gives out the current job's result once. job_ and stopped_ have no lock, so EntryCopy's methods
 * must be called from one thread.
 */
#include "window/entry_copy.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>

#include "report/run_summary.h"
#include "util/text.h"

namespace vellmark {
namespace {

namespace fs = std::filesystem;

// The char8_t string makes the path read the bytes as UTF-8; from plain char, Windows would take
// them in the system's code page.
fs::path NativePath(std::string_view utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

std::string Utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::string FileNameOf(std::string_view path) {
  const size_t cut = path.find_last_of("\\/");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

EntryCopyResult Ended(EntryCopyResult::Outcome outcome, std::string reason = {}) {
  return {outcome, {}, std::move(reason)};
}

// A size as the limit is written: whole MiB where it is one.
std::string LimitText(int64_t bytes) {
  // 536870912 bytes divide evenly and read "512 MiB"; a limit that is no whole number of MiB goes
  // to SizeText.
  constexpr int64_t kMiB = int64_t{1} << 20;
  return bytes > 0 && bytes % kMiB == 0 ? Decimal(bytes / kMiB) + " MiB" : SizeText(bytes);
}

}  // namespace

EntryCopyResult CopyEntry(const ArchiveFileSystem& archives, std::string_view path, const EntryCopyLimits& limits,
                          EntryCopyState* state) {
  using Outcome = EntryCopyResult::Outcome;
  // Relaxed order is enough, as the flag guards no other data. Without a state the copy cannot be
  // stopped.
  const auto stopped = [&] { return state != nullptr && state->stop.load(std::memory_order_relaxed); };
  // Finding the archive opens it and reads its directory: here, off the window's thread.
  if (archives.SplitPath(path).archiveLength == std::string_view::npos) return Ended(Outcome::NotInArchive);
  std::string error;
  std::unique_ptr<InputFile> in = archives.OpenRead(path, error);
  if (!in) return Ended(Outcome::Failed, error);
  const int64_t length = in->Length();
  if (state != nullptr) state->total = length;
  if (length > limits.maxBytes) return Ended(Outcome::TooLarge, EntryTooLargeText(length, limits.maxBytes));
  if (stopped()) return Ended(Outcome::Stopped);

  std::error_code ec;
  const fs::path temp = limits.folder.empty() ? fs::temp_directory_path(ec) : NativePath(limits.folder);
  // Only the lookup of the system's folder can have set ec; a folder given in limits leaves it
  // clear.
  if (ec) return Ended(Outcome::Failed, "no temporary folder: " + ec.message());
  // When the free space cannot be read, the copy goes ahead, and a full disk shows up as a write
  // error.
  if (const fs::space_info space = fs::space(temp, ec); !ec && space.available < static_cast<uintmax_t>(length)) {
    return Ended(Outcome::Failed, "the temporary folder " + Utf8(temp) + " has " +
                                      SizeText(static_cast<int64_t>(space.available)) + " free, and the entry takes " +
                                      SizeText(length));
  }
  // A folder of its own, made new (never one that was there: another user
  // could have put a link in its place), readable by its owner alone.
  static std::atomic<uint32_t> next{0};
  // The stamp is taken once per call, while the counter rises with each attempt and is shared by
  // all threads, so two copies in this process get different names even at the same instant.
  const auto stamp = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  fs::path folder;
  bool made = false;
  for (int attempt = 0; attempt < 100 && !made; ++attempt) {
    folder =
        temp / ("vellmark-" + Decimal(static_cast<int64_t>(stamp % 1000000007)) + "-" + Decimal(next.fetch_add(1)));
    // A name already in use returns false with ec clear, and the next number is tried; a real
    // error sets ec and ends the attempts.
    made = fs::create_directory(folder, ec);
    if (ec) break;
  }
  if (!made) {
    return Ended(Outcome::Failed, "cannot make a folder in " + Utf8(temp) + (ec ? ": " + ec.message() : std::string()));
  }
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
  const fs::path target = folder / NativePath(FileNameOf(path));
  // Whatever ends the copy before it is whole takes the folder with it.
  const auto end = [&](Outcome outcome, std::string why = {}) {
    fs::remove_all(folder, ec);
    return Ended(outcome, std::move(why));
  };
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  const auto cannotWrite = [&] { return "cannot write " + Utf8(target) + ": " + std::strerror(errno); };
  if (!out) return end(Outcome::Failed, cannotWrite());
  // The reader's own reason comes first; the text passed in serves only when it has none.
  const auto unreadable = [&](std::string_view otherwise) {
    std::string why = in->ReadError();
    return why.empty() ? std::string(otherwise) : why;
  };
  // A small entry gets a buffer of its own length, a large one a full piece, and an empty one a
  // single byte, so data() is never that of an empty vector. For an empty entry the loop below
  // does not run, and the copy is an empty file.
  std::vector<char> buffer(static_cast<size_t>(std::min(kEntryCopyPiece, std::max<int64_t>(length, 1))));
  for (int64_t offset = 0; offset < length;) {
    // Asks for no more than is left: an entry of 2621440 bytes is read as 1048576, 1048576 and
    // 524288 when each read comes back full. A shorter read is fine, as offset moves by n.
    const int64_t n = in->ReadAt(offset, buffer.data(), std::min<int64_t>(buffer.size(), length - offset));
    if (n < 0) return end(Outcome::Failed, unreadable("the entry cannot be read"));
    // Nothing read before the length is reached means the entry is cut short; going on would
    // repeat the same read forever.
    if (n == 0) {
      return end(Outcome::Failed,
                 unreadable("the entry ends after " + Decimal(offset) + " of its " + Decimal(length) + " bytes"));
    }
    out.write(buffer.data(), static_cast<std::streamsize>(n));
    if (!out) return end(Outcome::Failed, cannotWrite());
    offset += n;
    if (state != nullptr) state->copied = offset;
    if (stopped()) return end(Outcome::Stopped);
  }
  if (!in->Verify(true)) return end(Outcome::Failed, unreadable("the entry cannot be read"));
  // Closing writes out what the stream still buffers, so the last write error can appear only
  // here, and out has to be tested again.
  out.close();
  if (!out) return end(Outcome::Failed, cannotWrite());
  if (stopped()) return end(Outcome::Stopped);
  return {Outcome::Copied, Utf8(target), {}};
}

// Deletes the whole folder around the path, so it may only be given the copy path of a Copied
// result; any other file would take its neighbours with it.
void RemoveEntryCopy(std::string_view copy) {
  std::error_code ec;
  fs::remove_all(NativePath(copy).parent_path(), ec);
}

std::string EntryCopyProgressText(std::string_view path, int64_t copied, int64_t total, bool stopping) {
  const std::string name = VisibleText(FileNameOf(path));
  if (stopping) return "Stopping the copy of " + name + "...";
  if (total < 0) return "Copying " + name + " out of its archive... (Escape stops it)";
  // 1048576 of 2621440 bytes gives 40. An entry of length 0 stays at 0%, which also avoids
  // dividing by zero.
  const int64_t percent = total > 0 ? std::min<int64_t>(100, copied * 100 / total) : 0;
  return "Copying " + name + " out of its archive: " + Decimal(percent) + "% (Escape stops it)";
}

std::string EntryCopyStoppedText(std::string_view path) {
  return "Stopped copying " + VisibleText(FileNameOf(path)) + "; nothing of it is left.";
}

std::string EntryTooLargeText(int64_t length, int64_t maxBytes) {
  return "Open File copies at most " + LimitText(maxBytes) + " out of an archive, and this entry is " +
         SizeText(length) + ".";
}

// --- EntryCopy --------------------------------------------------------------------

struct EntryCopy::Job {
  std::string path;
  EntryCopyState state;
  std::atomic<bool> done{false};
  EntryCopyResult result;  // written by the thread before done
  std::thread thread;
};

void EntryCopy::Start(const ArchiveFileSystem& archives, std::string path, EntryCopyLimits limits) {
  // The old job is told to stop but not waited for, so the caller does not block; Reap joins it
  // once it has ended.
  if (job_) {
    job_->state.stop = true;
    stopped_.push_back(std::move(job_));
  }
  Reap(false);
  job_ = std::make_unique<Job>();
  job_->path = std::move(path);
  // The thread keeps this plain pointer. It stays good when the unique_ptr moves to stopped_, as
  // the Job itself does not move, and a Job is destroyed only after its thread is joined.
  Job* job = job_.get();
  job->thread = std::thread([job, &archives, limits = std::move(limits)] {
    EntryCopyResult result;
    // An exception that left the thread's function would end the whole program, so it becomes a
    // Failed result.
    try {
      result = CopyEntry(archives, job->path, limits, &job->state);
    } catch (const std::exception& e) {  // out of memory, or the system refusing a thread's need
      result = Ended(EntryCopyResult::Outcome::Failed, e.what());
    }
    job->result = std::move(result);
    // The release pairs with the acquire loads in Take and Reap: whoever sees done true also sees
    // the whole result.
    job->done.store(true, std::memory_order_release);
  });
}

const std::string& EntryCopy::Path() const {
  static const std::string none;
  return job_ ? job_->path : none;
}

int64_t EntryCopy::Copied() const { return job_ ? job_->state.copied.load() : 0; }
int64_t EntryCopy::Total() const { return job_ ? job_->state.total.load() : -1; }

void EntryCopy::Stop() {
  if (job_) job_->state.stop = true;
}

bool EntryCopy::Stopping() const { return job_ && job_->state.stop.load(); }

// Also clears away stopped jobs that have ended, so polling it is enough to collect them. After a
// result is returned, Active is false until the next Start.
std::optional<EntryCopyResult> EntryCopy::Take() {
  Reap(false);
  if (!job_ || !job_->done.load(std::memory_order_acquire)) return std::nullopt;
  job_->thread.join();
  EntryCopyResult result = std::move(job_->result);
  job_.reset();
  return result;
}

// Without wait, only jobs already done are joined, which is quick; with it, join blocks until each
// one ends.
void EntryCopy::Reap(bool wait) {
  std::erase_if(stopped_, [wait](const std::unique_ptr<Job>& job) {
    if (!wait && !job->done.load(std::memory_order_acquire)) return false;
    job->thread.join();
    // One that was done before it was stopped made a copy nobody opens.
    if (job->result.outcome == EntryCopyResult::Outcome::Copied) RemoveEntryCopy(job->result.copy);
    return true;
  });
}

// Defined here because the unique_ptr members need Job to be a complete type.
EntryCopy::EntryCopy() = default;

EntryCopy::~EntryCopy() {
  if (job_) {
    job_->state.stop = true;
    stopped_.push_back(std::move(job_));
  }
  // The jobs in stopped_ had their stop flag set when they were put there, so the wait lasts at
  // most until each next looks at it.
  Reap(true);
}

}  // namespace vellmark
