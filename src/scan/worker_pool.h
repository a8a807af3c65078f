#pragma once
// The threads that load files beside the one that runs a scan. Jobs are
// taken in the order they are submitted; the scanning thread takes the job
// it waits for itself when no worker has taken it yet. A job leaves the
// queue when it is taken, so none is run twice nor looked at once done.
//
// Job is any type with a `bool done` the pool sets under its lock once the
// job has run; Worker is what one thread keeps from job to job (its buffers),
// made by each thread for itself.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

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

  // Wakes an idle worker only once a few jobs wait, and the scanning thread
  // only when it waits for that very job: on a virtual machine a wake-up
  // costs about as much as loading a small mesh. Jobs queued while every
  // worker sleeps are not stranded: the scanning thread runs them while it
  // waits.
  void Submit(Job& job) {
    bool wake;
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(&job);
      wake = idle_ > 0 && queue_.size() >= kWakeAt;
    }
    if (wake) wake_.notify_one();
  }

  // Returns once job is done. Meanwhile this thread runs (with worker) the
  // jobs no worker has taken yet, in order: the awaited one first, when it
  // is still queued, since the ones before it are done.
  void Await(Job& job, Worker& worker) {
    std::unique_lock lock(mutex_);
    while (!job.done) {
      if (queue_.empty()) {
        // Only this thread queues jobs: none will come while it waits.
        awaited_ = &job;
        finished_.wait(lock, [&] { return job.done; });
        awaited_ = nullptr;
        break;
      }
      Job* next = queue_.front();
      queue_.pop_front();
      lock.unlock();
      work_(*next, worker);
      lock.lock();
      next->done = true;
    }
  }

  bool Done(Job& job) {
    std::lock_guard lock(mutex_);
    return job.done;
  }

 private:
  void Serve() {
    Worker worker;
    std::unique_lock lock(mutex_);
    while (true) {
      ++idle_;
      wake_.wait(lock, [&] { return closing_ || !queue_.empty(); });
      --idle_;
      if (closing_) return;
      Job* job = queue_.front();
      queue_.pop_front();
      lock.unlock();
      work_(*job, worker);
      lock.lock();
      job->done = true;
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
  Job* awaited_ = nullptr;  // the job the scanning thread waits for
  bool closing_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace vellmark
