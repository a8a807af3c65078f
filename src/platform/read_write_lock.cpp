/*
 * Forwards the Windows lock's calls to the system's slim reader/writer lock, which lives directly
 * in the object's pointer member, so nothing is allocated or freed.
 */
#include "platform/read_write_lock.h"

#ifdef _WIN32
#include "platform/windows_api.h"

namespace vellmark {

static_assert(sizeof(SRWLOCK) == sizeof(void*), "an SRWLOCK is one pointer");

namespace {
// Casts the member's address, not its value: the system changes the pointer in place.
PSRWLOCK Srw(void*& storage) { return reinterpret_cast<PSRWLOCK>(&storage); }
}  // namespace

void ReadWriteLock::lock() { AcquireSRWLockExclusive(Srw(srw_)); }
void ReadWriteLock::unlock() { ReleaseSRWLockExclusive(Srw(srw_)); }
bool ReadWriteLock::try_lock() { return TryAcquireSRWLockExclusive(Srw(srw_)) != 0; }
void ReadWriteLock::lock_shared() { AcquireSRWLockShared(Srw(srw_)); }
bool ReadWriteLock::try_lock_shared() { return TryAcquireSRWLockShared(Srw(srw_)) != 0; }
// Pairs only with a shared acquire; an exclusive hold ends through unlock.
void ReadWriteLock::unlock_shared() { ReleaseSRWLockShared(Srw(srw_)); }

}  // namespace vellmark
#endif
