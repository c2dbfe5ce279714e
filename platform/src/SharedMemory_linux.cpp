#include <platform/SharedMemory.h>

#include <platform/Debug.h>
#include <platform/Names.h>

#include "LockFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace dud::platform {

using internal::LockKind;

namespace {

std::string lockPathFor(const std::string& name) {
    const std::string dir = runtimeDir();
    return dir.empty() ? std::string() : dir + "/" + scopedName(name) + ".shm";
}

void report(const std::string& what, const std::string& name) {
    debugLine("SharedMemory: " + what + " '" + name + "': " + std::strerror(errno));
}

// Sizing a block reserves nothing: on a full file system its first write kills the process
// (SIGBUS). So a new block must fit in the space that is free now.
bool fitsInFreeSpace(int fd, size_t size, const std::string& name) {
    struct statvfs fs {};
    if (fstatvfs(fd, &fs) != 0) {
        report("cannot inspect the file system of", name);
        return false;
    }
    const uint64_t freeBytes = static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
    if (size <= freeBytes)
        return true;
    debugLine("SharedMemory: no room for '" + name + "': " + std::to_string(size) + " bytes asked, " +
              std::to_string(freeBytes) + " free in the shared-memory file system");
    return false;
}

} // namespace

std::string SharedMemory::systemName(const std::string& name) {
    return "/dud." + scopedName(name);
}

SharedMemory::~SharedMemory() { close(); }

SharedMemory::Result SharedMemory::open(const std::string& name, size_t size, bool create) {
    close();
    const std::string lockPath = lockPathFor(name);
    const std::string shmName = systemName(name);
    if (lockPath.empty()) {
        debugLine("SharedMemory: no runtime folder for '" + name + "'");
        return Result::Failed;
    }
    if (create && size == 0)
        return Result::Failed;

    for (int attempt = 0; attempt < 20; ++attempt) {
        LockKind got = LockKind::Shared;
        const int fd = internal::openLocked(lockPath, create, LockKind::Exclusive, true, got);
        if (fd < 0) {
            if (errno == ENOENT && !create)
                return Result::Absent;
            report("cannot lock", name);
            return Result::Failed;
        }

        if (got == LockKind::Exclusive) {
            // Nobody else holds it: any block of this name was left behind by a crash.
            shm_unlink(shmName.c_str());
            if (!create) {
                unlink(lockPath.c_str());
                ::close(fd);
                return Result::Absent;
            }
            const int sfd = shm_open(shmName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            void* map = MAP_FAILED;
            bool noRoom = false;
            if (sfd >= 0 && fchmod(sfd, 0600) == 0) {
                noRoom = !fitsInFreeSpace(sfd, size, name);
                if (!noRoom && ftruncate(sfd, static_cast<off_t>(size)) == 0)
                    map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, sfd, 0);
            }
            if (map == MAP_FAILED) {
                if (!noRoom)
                    report("cannot create", name);
                if (sfd >= 0)
                    ::close(sfd);
                shm_unlink(shmName.c_str());
                unlink(lockPath.c_str());
                ::close(fd);
                return noRoom ? Result::NoRoom : Result::Failed;
            }
            ::close(sfd);
            internal::setLock(fd, LockKind::Shared, false);  // atomic conversion, cannot conflict
            data_ = map;
            size_ = size;
            lockFd_ = fd;
            name_ = name;
            return Result::Created;
        }

        const int sfd = shm_open(shmName.c_str(), O_RDWR | O_CLOEXEC, 0);
        if (sfd < 0) {
            // Its maker failed between lock and block; try again from the start.
            ::close(fd);
            continue;
        }
        struct stat st {};
        if (fstat(sfd, &st) != 0) {
            report("cannot inspect", name);
            ::close(sfd);
            ::close(fd);
            return Result::Failed;
        }
        if (st.st_uid != getuid() || (st.st_mode & 0077) != 0 ||
            static_cast<uint64_t>(st.st_size) < size) {
            debugLine("SharedMemory: refused '" + name + "' (owner, mode or size " +
                      std::to_string(st.st_size) + " < " + std::to_string(size) + ")");
            ::close(sfd);
            ::close(fd);
            return Result::Refused;
        }
        const size_t mapSize = size ? size : static_cast<size_t>(st.st_size);
        void* map = mapSize ? mmap(nullptr, mapSize, PROT_READ | PROT_WRITE, MAP_SHARED, sfd, 0)
                            : MAP_FAILED;
        ::close(sfd);
        if (map == MAP_FAILED) {
            report("cannot map", name);
            ::close(fd);
            return Result::Failed;
        }
        data_ = map;
        size_ = mapSize;
        lockFd_ = fd;
        name_ = name;
        return Result::Opened;
    }
    debugLine("SharedMemory: gave up opening '" + name + "'");
    return Result::Failed;
}

void SharedMemory::close() {
    if (data_) {
        munmap(data_, size_);
        data_ = nullptr;
        size_ = 0;
    }
    if (lockFd_ >= 0) {
        const std::string lockPath = lockPathFor(name_);
        // Our own lock goes first: two holders closing together would otherwise each see the
        // other's and both leave the block. Whoever unlocks last then finds nobody holding it
        // (or the one that does removes it).
        internal::releaseLock(lockFd_);
        if (internal::setLock(lockFd_, LockKind::Exclusive, false) &&
            internal::sameFile(lockFd_, lockPath)) {
            shm_unlink(systemName(name_).c_str());
            unlink(lockPath.c_str());
        }
        ::close(lockFd_);
        lockFd_ = -1;
    }
    name_.clear();
}

void SharedMemory::zeroRange(size_t offset, size_t length) {
    if (!data_ || offset >= size_ || length == 0)
        return;
    length = std::min(length, size_ - offset);
    auto* base = static_cast<unsigned char*>(data_);
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t first = (offset + page - 1) / page * page;
    const size_t last = (offset + length) / page * page;
    if (first >= last) {
        std::memset(base + offset, 0, length);
        return;
    }
    std::memset(base + offset, 0, first - offset);
    std::memset(base + last, 0, offset + length - last);
    // Punches a hole in the shm object itself, so every process's view reads zeros.
    if (madvise(base + first, last - first, MADV_REMOVE) != 0)
        std::memset(base + first, 0, last - first);
}

bool SharedMemory::exists(const std::string& name) {
    const std::string lockPath = lockPathFor(name);
    if (lockPath.empty())
        return false;
    const int fd = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool live = internal::lockedByOthers(fd);
    ::close(fd);
    return live;
}

} // namespace dud::platform
