#include "window/scan_relay.h"

namespace vellmark {

void ScanRelay::Reset() {
  std::lock_guard lock(mutex_);
  queue_.clear();
  ended_ = false;
}

bool ScanRelay::Take(std::vector<RelayedEvent>& batch, std::optional<std::chrono::milliseconds> wait) {
  batch.clear();
  std::unique_lock lock(mutex_);
  if (queue_.empty() && !ended_ && (!wait || wait->count() > 0)) {
    takerWaits_ = true;
    const auto ready = [&] { return !queue_.empty() || ended_; };
    if (wait) queued_.wait_for(lock, *wait, ready);
    else queued_.wait(lock, ready);
    takerWaits_ = false;
  }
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

RelayedEvent* ScanRelay::Slot(std::unique_lock<std::mutex>& lock) {
  room_.wait(lock, [&] { return queue_.size() < kCapacity || stop_.Requested(); });
  if (queue_.size() >= kCapacity) return nullptr;
  return &queue_.emplace_back();
}

void ScanRelay::Queued(std::unique_lock<std::mutex>& lock) {
  const bool wake = takerWaits_;
  lock.unlock();
  if (wake) queued_.notify_one();
}

void ScanRelay::Push(RelayedEvent::Kind kind, std::string_view text) {
  std::unique_lock lock(mutex_);
  if (RelayedEvent* event = Slot(lock)) {
    event->kind = kind;
    event->text.assign(text);
  }
  Queued(lock);
}

void ScanRelay::FolderEntered(std::string_view folder) { Push(RelayedEvent::Kind::FolderEntered, folder); }
void ScanRelay::LoadFailed(std::string_view description) { Push(RelayedEvent::Kind::LoadFailed, description); }
void ScanRelay::WalkFailed(std::string_view description) { Push(RelayedEvent::Kind::WalkFailed, description); }
void ScanRelay::StartFolderMissing(std::string_view folder) {
  Push(RelayedEvent::Kind::StartFolderMissing, folder);
}

void ScanRelay::Checkpoint() {
  std::unique_lock lock(mutex_);
  // A run of checkpoints (files of other kinds, say) takes one place.
  if (!queue_.empty() && queue_.back().kind == RelayedEvent::Kind::Checkpoints) {
    ++queue_.back().checkpoints;
  } else if (RelayedEvent* event = Slot(lock)) {
    event->kind = RelayedEvent::Kind::Checkpoints;
    event->checkpoints = 1;
  }
  Queued(lock);
}

void ScanRelay::Row(const ResultRow& row) {
  std::unique_lock lock(mutex_);
  if (RelayedEvent* event = Slot(lock)) {
    event->kind = RelayedEvent::Kind::Row;
    event->row = row;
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
