#pragma once
// The threads that load files beside the one that runs a scan. Jobs are
// taken in the order they are submitted; the scanning thread takes the job
// it waits for itself when no worker has taken it yet. A job leaves the
// queue when it is taken, so none is run twice nor looked at once done.
//
// Job is any type with a `std::atomic<bool> done` the pool sets (with
// release order, under its lock) once the job has run, so a thread that
// reads it true (acquire) sees all the job did; Worker is what one thread keeps from job to job
// (its buffers), made by each thread for itself.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/read_write_lock.h"

namespace vellmark {

template <typename Job, typename Worker>
class WorkerPool {
 public:
  using Work = std::function<void(Job&, Worker&)>;

  // Queued jobs that wake an idle worker.
  static constexpr size_t kWakeAt = 4;

  WorkerPool(int threads, Work work) : work_(std::move(work)) {
    threads_.reserve(static_cast<size_t>(threads));
    try {
      for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Serve(); });
    } catch (const std::system_error&) {
      // Fewer threads than asked for, even none: the scanning thread runs
      // whatever they do not take.
    }
  }
  ~WorkerPool() { Shutdown(); }
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Wakes an idle worker only once a few jobs wait for each worker awake,
  // and the scanning thread only when it waits for that very job: on
  // a virtual machine a wake-up costs about as much as loading a small mesh,
  // and this thread is the one that delivers every row. A worker that is
  // awake wakes the next one itself while jobs pile up (Serve). Jobs queued
  // while every worker sleeps are not stranded: the scanning thread runs
  // them while it waits.
  void Submit(Job& job) {
    bool wake;
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(&job);
      const size_t awake = threads_.size() - static_cast<size_t>(idle_ - waking_);
      wake = idle_ > waking_ && queue_.size() >= kWakeAt * (awake + 1);
      if (wake) ++waking_;
    }
    if (wake) wake_.notify_one();
  }

  // Returns once job is done. Meanwhile this thread runs (with worker) the
  // jobs no worker has taken yet, in order: the awaited one first, when it
  // is still queued, since the ones before it are done. When a worker has
  // it, this thread looks for a moment before it sleeps: the job is most
  // often done sooner than a wake-up would come.
  void Await(Job& job, Worker& worker) {
    std::unique_lock lock(mutex_);
    while (!job.done.load(std::memory_order_relaxed)) {
      if (queue_.empty()) {
        // Only this thread queues jobs: none will come while it waits.
        lock.unlock();
        for (int i = 0; i < kSpinTries && !job.done.load(std::memory_order_acquire); ++i) SpinPause();
        lock.lock();
        if (job.done.load(std::memory_order_relaxed)) break;
        awaited_ = &job;
        finished_.wait(lock, [&] { return job.done.load(std::memory_order_relaxed); });
        awaited_ = nullptr;
        break;
      }
      Job* next = queue_.front();
      queue_.pop_front();
      lock.unlock();
      work_(*next, worker);
      lock.lock();
      next->done.store(true, std::memory_order_release);
    }
  }

 private:
  void Serve() {
    Worker worker;
    std::unique_lock lock(mutex_);
    while (true) {
      ++idle_;
      wake_.wait(lock, [&] { return closing_ || !queue_.empty(); });
      --idle_;
      if (waking_ > 0) --waking_;
      if (closing_) return;
      Job* job = queue_.front();
      queue_.pop_front();
      // Jobs pile up: the next sleeping worker is woken by this one, not by
      // the scanning thread.
      const bool wake = queue_.size() >= kWakeAt && idle_ > waking_;
      if (wake) ++waking_;
      lock.unlock();
      if (wake) wake_.notify_one();
      work_(*job, worker);
      lock.lock();
      job->done.store(true, std::memory_order_release);
      if (awaited_ == job) finished_.notify_one();
    }
  }

  // Jobs not yet begun are dropped; the ones running end first.
  void Shutdown() {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
      queue_.clear();
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }

  Work work_;
  std::mutex mutex_;
  std::condition_variable wake_;      // a job was queued, or the pool closes
  std::condition_variable finished_;  // a job is done
  std::deque<Job*> queue_;
  int idle_ = 0;            // workers waiting for a job
  int waking_ = 0;          // of them, the ones woken and not yet running
  Job* awaited_ = nullptr;  // the job the scanning thread waits for
  bool closing_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace vellmark
