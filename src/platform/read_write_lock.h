#pragma once
// A lock that many readers or one writer hold, taken with std::shared_lock
// and std::unique_lock. On Windows it is the system's slim reader/writer
// lock: MinGW-w64's std::shared_mutex, over winpthreads' rwlock, now and
// then let a reader in beside a writer, and a scan lost a texture shared by
// two meshes (2 runs in 40 of the demo mod under Wine); elsewhere it is
// std::shared_mutex.

#include <shared_mutex>

namespace vellmark {

#ifdef _WIN32
class ReadWriteLock {
 public:
  ReadWriteLock() = default;
  ReadWriteLock(const ReadWriteLock&) = delete;
  ReadWriteLock& operator=(const ReadWriteLock&) = delete;

  void lock();
  void unlock();
  void lock_shared();
  void unlock_shared();

 private:
  void* srw_ = nullptr;  // the SRWLOCK itself (one pointer, SRWLOCK_INIT: null)
};
#else
using ReadWriteLock = std::shared_mutex;
#endif

}  // namespace vellmark
