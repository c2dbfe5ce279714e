#include "LockFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dud::platform::internal {

bool setLock(int fd, LockKind kind, bool wait) {
    struct flock fl {};
    fl.l_type = kind == LockKind::Shared ? F_RDLCK : F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;
    for (;;) {
        if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno == EACCES)
            errno = EWOULDBLOCK;
        return false;
    }
}

void releaseLock(int fd) {
    struct flock fl {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    while (fcntl(fd, F_OFD_SETLK, &fl) != 0 && errno == EINTR) {
    }
}

bool lockedByOthers(int fd) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    if (fcntl(fd, F_OFD_GETLK, &fl) != 0)
        return false;
    return fl.l_type != F_UNLCK;
}

bool sameFile(int fd, const std::string& path) {
    struct stat a {}, b {};
    if (fstat(fd, &a) != 0 || stat(path.c_str(), &b) != 0)
        return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int openLocked(const std::string& path, bool create, LockKind wanted, bool fallbackShared,
               LockKind& gotKind) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int flags = O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0);
        const int fd = ::open(path.c_str(), flags, 0600);
        if (fd < 0)
            return -1;
        bool locked = setLock(fd, wanted, false);
        gotKind = wanted;
        if (!locked && errno == EWOULDBLOCK && fallbackShared) {
            locked = setLock(fd, LockKind::Shared, true);
            gotKind = LockKind::Shared;
        }
        if (!locked) {
            const int saved = errno;
            ::close(fd);
            errno = saved;
            return -1;
        }
        if (sameFile(fd, path))
            return fd;
        ::close(fd);  // removed by its last user meanwhile; take the new one
    }
    errno = EAGAIN;
    return -1;
}

} // namespace dud::platform::internal
