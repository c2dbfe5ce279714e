#include <platform/InstanceLock.h>

#include <platform/Names.h>

#include "LockFile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace dud::platform {

using internal::LockKind;

namespace {
std::string lockPathFor(const std::string& name) {
    const std::string dir = runtimeDir();
    return dir.empty() ? std::string() : dir + "/" + scopedName(name) + ".mutex";
}
} // namespace

InstanceLock::~InstanceLock() { release(); }

bool InstanceLock::tryAcquire(const std::string& name) {
    release();
    const std::string path = lockPathFor(name);
    if (path.empty())
        return false;
    LockKind got = LockKind::Exclusive;
    const int fd = internal::openLocked(path, true, LockKind::Exclusive, false, got);
    if (fd < 0)
        return false;
    fd_ = fd;
    path_ = path;
    return true;
}

void InstanceLock::release() {
    if (fd_ < 0)
        return;
    // Removed while still held, so a newcomer never locks a file that is about to vanish.
    if (internal::sameFile(fd_, path_))
        unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
    path_.clear();
}

void InstanceLock::removeFileForExit() const {
    if (fd_ >= 0 && internal::sameFile(fd_, path_))
        unlink(path_.c_str());
}

bool InstanceLock::isHeld(const std::string& name) {
    const std::string path = lockPathFor(name);
    if (path.empty())
        return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = internal::lockedByOthers(fd);
    ::close(fd);
    return held;
}

} // namespace dud::platform
