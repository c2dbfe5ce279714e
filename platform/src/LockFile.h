#pragma once
// Lock files that can be removed by their last user without racing a newcomer: after taking a
// lock, the holder checks that the path still names the file it locked, and starts over when it
// does not (the file was removed and perhaps made again in between).

#include <string>

namespace dud::platform::internal {

enum class LockKind { Shared, Exclusive };

// Open file description locks (F_OFD_SETLK): per open file, released when the file is closed or
// the process dies, and converted between kinds atomically.
bool setLock(int fd, LockKind kind, bool wait);
// Drops whatever lock `fd` holds; the file stays open.
void releaseLock(int fd);

// Opens `path` (creating it 0600 when `create`) and takes the lock. On success returns the fd
// and `gotKind` says which lock is held: `wanted` when free, else Shared when `fallbackShared`
// (waiting for it). Returns -1 with errno ENOENT when the file is missing and not created,
// EWOULDBLOCK when `wanted` is taken and no fallback is asked.
int openLocked(const std::string& path, bool create, LockKind wanted, bool fallbackShared,
               LockKind& gotKind);

// True when some open file other than `fd` holds a lock on the file (nothing is taken).
bool lockedByOthers(int fd);

// True when `fd` is still the file named by `path`.
bool sameFile(int fd, const std::string& path);

} // namespace dud::platform::internal
