/*
 * Passes events from the scan's thread to the window's through one queue under one mutex. The
 * scan's calls add at the back and wait on room_ while it is full; Take swaps the whole queue out,
 * which makes room for many events at once. End sets a mark that Take reports after the queue has
 * run empty. Reset must come before the next run's thread starts, or that mark would still stand.
 */
#include "window/scan_relay.h"

namespace vellmark {

void ScanRelay::Reset() {
  std::lock_guard lock(mutex_);
  queue_.clear();
  ended_ = false;
}

bool ScanRelay::Take(std::vector<ScanEvent>& batch, std::optional<std::chrono::milliseconds> wait) {
  batch.clear();
  std::unique_lock lock(mutex_);
  if (queue_.empty() && !ended_ && (!wait || wait->count() > 0)) {
    takerWaits_ = true;
    const auto ready = [&] { return !queue_.empty() || ended_; };
    if (wait) queued_.wait_for(lock, *wait, ready);
    else queued_.wait(lock, ready);
    takerWaits_ = false;
  }
  // Events queued before End still go out: with 3 left and ended_ set, this call hands over the 3
  // and the next one returns false.
  if (queue_.empty()) return !ended_;
  batch.swap(queue_);
  lock.unlock();
  room_.notify_one();
  return true;
}

void ScanRelay::StopRequested() {
  { std::lock_guard lock(mutex_); }  // a scan about to wait sees the flag, or is already waiting
  room_.notify_one();
}

ScanEvent* ScanRelay::Slot(std::unique_lock<std::mutex>& lock) {
  room_.wait(lock, [&] { return queue_.size() < kCapacity || stop_.Requested(); });
  if (queue_.size() >= kCapacity) return nullptr;
  return &queue_.emplace_back();
}

void ScanRelay::Queued(std::unique_lock<std::mutex>& lock) {
  // Read before unlocking, as the taker changes it under the mutex. A taker that comes later finds
  // the event queued and needs no wake.
  const bool wake = takerWaits_;
  lock.unlock();
  if (wake) queued_.notify_one();
}

template <typename Fill>
void ScanRelay::Push(Fill fill) {
  std::unique_lock lock(mutex_);
  // The event is already in the queue while fill writes it; the held lock keeps Take from seeing
  // it half made.
  if (ScanEvent* event = Slot(lock)) fill(*event);
  Queued(lock);
}

void ScanRelay::FolderEntered(std::string_view folder) {
  Push([&](ScanEvent& e) {
    e.kind = ScanEvent::Kind::FolderEntered;
    e.folder.assign(folder);
  });
}

void ScanRelay::StartFolderMissing(const MissingStart& missing) {
  Push([&](ScanEvent& e) {
    e.kind = ScanEvent::Kind::StartFolderMissing;
    e.missing = missing;
  });
}

void ScanRelay::WalkFailed(const WalkFailure& failure) {
  Push([&](ScanEvent& e) {
    e.kind = ScanEvent::Kind::WalkFailed;
    e.failure = failure;
  });
}

void ScanRelay::FolderSkipped(const SkippedFolder& skipped) {
  Push([&](ScanEvent& e) {
    e.kind = ScanEvent::Kind::FolderSkipped;
    e.skipped = skipped;
  });
}

void ScanRelay::ModViewRead(const ModView& view) {
  Push([&](ScanEvent& e) {
    e.kind = ScanEvent::Kind::ModViewRead;
    e.view = view;
  });
}

void ScanRelay::Row(const ResultRow& row) {
  Push([&](ScanEvent& e) {
    e.kind = ScanEvent::Kind::Row;
    e.row = row;
  });
}

void ScanRelay::Checkpoint() {
  std::unique_lock lock(mutex_);
  // A run of checkpoints (files of other kinds, say) takes one place.
  if (!queue_.empty() && queue_.back().kind == ScanEvent::Kind::Checkpoints) {
    // Takes no new place, so it does not wait even when the queue is full.
    ++queue_.back().checkpoints;
  } else if (ScanEvent* event = Slot(lock)) {
    event->kind = ScanEvent::Kind::Checkpoints;
    event->checkpoints = 1;
  }
  Queued(lock);
}

void ScanRelay::End() {
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
  }
  queued_.notify_one();
}

}  // namespace vellmark
