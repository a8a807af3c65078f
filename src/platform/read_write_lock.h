#pragma once
// A lock that many readers or one writer hold, taken with std::shared_lock
// and std::unique_lock. On Windows it is the system's slim reader/writer
// lock: MinGW-w64's std::shared_mutex, over winpthreads' rwlock, now and
// then let a reader in beside a writer, and a scan lost a texture shared by
// two meshes (2 runs in 40 of the demo mod under Wine); elsewhere it is
// std::shared_mutex.

#include <shared_mutex>

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#include <immintrin.h>
#endif

namespace vellmark {

#ifdef _WIN32
class ReadWriteLock {
 public:
  ReadWriteLock() = default;
  ReadWriteLock(const ReadWriteLock&) = delete;
  ReadWriteLock& operator=(const ReadWriteLock&) = delete;

  void lock();
  void unlock();
  bool try_lock();
  void lock_shared();
  bool try_lock_shared();
  void unlock_shared();

 private:
  void* srw_ = nullptr;  // the SRWLOCK itself (one pointer, SRWLOCK_INIT: null)
};
#else
using ReadWriteLock = std::shared_mutex;
#endif

// Takes lock (a std::unique_lock or std::shared_lock made with
// std::defer_lock), trying for a moment before the thread sleeps. Where
// many threads take turns of a few microseconds each, a thread put to sleep
// costs a wake-up that takes far longer than the turn it waited for, and
// the turns then queue behind the wake-ups: a scan of 2,000 meshes naming
// 5,000 textures ran slower on 15 threads than on one.
// One turn of a wait that spins: tells the processor this thread only
// waits (a few tens of nanoseconds).
inline void SpinPause() {
#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
  _mm_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Tries of LockSpinningFirst, and of the like waits: a few tens of
// microseconds.
inline constexpr int kSpinTries = 2000;

template <class Lock>
void LockSpinningFirst(Lock& lock) {
  for (int i = 0; i < kSpinTries; ++i) {
    if (lock.try_lock()) return;
    SpinPause();
  }
  lock.lock();
}

}  // namespace vellmark
