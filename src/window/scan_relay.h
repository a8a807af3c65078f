#pragma once
// Carries a scan's events from the thread that runs it to the window's
// thread. The scan pushes them through ScanEvents; the window takes them in
// batches, in the order they came. The queue is bounded: a scan that runs
// ahead of the window (while a failure box waits for the user, say) waits
// for room, unless it is being stopped, when what does not fit is dropped.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scan/scan_engine.h"

namespace vellmark {

class ScanRelay final : public ScanEvents {
 public:
  // Events queued, at most; a run of checkpoints counts as one.
  static constexpr size_t kCapacity = 4096;

  explicit ScanRelay(const StopFlag& stop) : stop_(stop) {}

  // Before a run: empties the queue.
  void Reset();

  // The window's side. Replaces batch with the events queued so far; when
  // none are, waits for one, up to wait (without a limit when it is
  // nullopt; not at all for zero), and returns an empty batch if none
  // came. Returns false once the run has ended and every event was taken.
  bool Take(std::vector<ScanEvent>& batch, std::optional<std::chrono::milliseconds> wait);

  // Wakes a scan waiting for room once the stop flag is set.
  void StopRequested();

  // ScanEvents, on the scan's thread.
  void FolderEntered(std::string_view folder) override;
  void Checkpoint() override;
  void StartFolderMissing(const MissingStart& missing) override;
  void Row(const ResultRow& row) override;
  void WalkFailed(const WalkFailure& failure) override;
  void FolderSkipped(const SkippedFolder& skipped) override;
  void ModViewRead(const ModView& view) override;
  void Finished() override { End(); }
  void Stopped() override { End(); }

 private:
  // Queues the event that fill makes of an empty one, when there is room.
  template <typename Fill>
  void Push(Fill fill);
  // Waits for room, then returns the event to fill, or null when a stop
  // left no room for it. Called with lock held.
  ScanEvent* Slot(std::unique_lock<std::mutex>& lock);
  void Queued(std::unique_lock<std::mutex>& lock);
  void End();

  const StopFlag& stop_;
  std::mutex mutex_;
  std::condition_variable queued_;  // an event came, or the run ended
  std::condition_variable room_;    // the window took the queue, or a stop came
  std::vector<ScanEvent> queue_;
  bool takerWaits_ = false;
  bool ended_ = false;
};

}  // namespace vellmark
