#include <platform/SharedMemory.h>

#include <platform/Debug.h>
#include <platform/Names.h>

#include "LockFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace dud::platform {

using internal::LockKind;

namespace {

// The lock file of a block and the block itself. Both are keyed by the runtime folder, the block
// by the folder's identity (device and inode, whatever path names it): a family under another
// runtime folder has lock files of its own, so sharing its blocks would let it remove ours (it
// finds no holder of its own lock) and leave our holders a lock file without a block.
struct BlockNames {
    std::string lockPath;   // "" without a runtime folder
    std::string systemName;
};

BlockNames namesFor(const std::string& name) {
    const std::string dir = runtimeDir();
    struct stat st {};
    if (dir.empty() || ::stat(dir.c_str(), &st) != 0)
        return {};
    char key[40];
    std::snprintf(key, sizeof key, ".%llx-%llx", static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    const std::string scoped = scopedName(name);
    return {dir + "/" + scoped + ".shm", "/dud." + scoped + key};
}

std::string systemError(const std::string& what, const std::string& name) {
    return "SharedMemory: " + what + " '" + name + "': " + std::strerror(errno);
}

// What each name's last failed open said: a caller that retries on a timer gets the line once,
// not many times a second, until the name opens (or is found absent) again.
std::mutex g_reportedMutex;
std::map<std::string, SharedMemory::Result> g_reported;   // guarded by g_reportedMutex

void noteOutcome(const std::string& name, SharedMemory::Result result, const std::string& line) {
    using Result = SharedMemory::Result;
    const bool failed = result != Result::Opened && result != Result::Created && result != Result::Absent;
    {
        const std::lock_guard<std::mutex> lock(g_reportedMutex);
        if (!failed) {
            g_reported.erase(name);
            return;
        }
        const auto [it, fresh] = g_reported.try_emplace(name, result);
        if (!fresh && it->second == result)
            return;
        it->second = result;
    }
    if (!line.empty())
        debugLine(line);
}

// Sizing a block reserves nothing: on a full file system its first write kills the process
// (SIGBUS). So a new block must fit in the space that is free now. Why it does not ("" when it
// does).
std::string freeSpaceProblem(int fd, size_t size, const std::string& name) {
    struct statvfs fs {};
    if (fstatvfs(fd, &fs) != 0)
        return systemError("cannot inspect the file system of", name);
    const uint64_t freeBytes = static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
    if (size <= freeBytes)
        return {};
    return "SharedMemory: no room for '" + name + "': " + std::to_string(size) + " bytes asked, " +
           std::to_string(freeBytes) + " free in the shared-memory file system";
}

// What an open found: the block mapped and its lock, or the line that says why not.
struct Mapping {
    SharedMemory::Result result = SharedMemory::Result::Failed;
    void* data = nullptr;
    size_t size = 0;
    int lockFd = -1;
    BlockNames names;
    std::string problem;

    Mapping& ending(SharedMemory::Result r, void* d = nullptr, size_t n = 0, int fd = -1) {
        result = r;
        data = d;
        size = n;
        lockFd = fd;
        return *this;
    }
};

// The mapping of `name` for open(); `problem` is the line that says why there is none.
Mapping mapBlock(const std::string& name, size_t size, bool create) {
    using Result = SharedMemory::Result;
    Mapping out;
    std::string& problem = out.problem;
    out.names = namesFor(name);
    const BlockNames& names = out.names;
    const std::string& lockPath = names.lockPath;
    const std::string& shmName = names.systemName;
    if (lockPath.empty()) {
        problem = "SharedMemory: no runtime folder for '" + name + "'";
        return out.ending(Result::Failed);
    }
    if (create && size == 0)
        return out.ending(Result::Failed);

    for (int attempt = 0; attempt < 20; ++attempt) {
        LockKind got = LockKind::Shared;
        const int fd = internal::openLocked(lockPath, create, LockKind::Exclusive, true, got);
        if (fd < 0) {
            if (errno == ENOENT && !create)
                return out.ending(Result::Absent);
            problem = systemError("cannot lock", name);
            return out.ending(Result::Failed);
        }

        if (got == LockKind::Exclusive) {
            // Nobody else holds it: any block of this name was left behind by a crash.
            shm_unlink(shmName.c_str());
            if (!create) {
                unlink(lockPath.c_str());
                ::close(fd);
                return out.ending(Result::Absent);
            }
            const int sfd = shm_open(shmName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            void* map = MAP_FAILED;
            bool noRoom = false;
            if (sfd >= 0 && fchmod(sfd, 0600) == 0) {
                problem = freeSpaceProblem(sfd, size, name);
                noRoom = !problem.empty();
                if (!noRoom && ftruncate(sfd, static_cast<off_t>(size)) == 0)
                    map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, sfd, 0);
            }
            if (map == MAP_FAILED) {
                if (!noRoom)
                    problem = systemError("cannot create", name);
                if (sfd >= 0)
                    ::close(sfd);
                shm_unlink(shmName.c_str());
                unlink(lockPath.c_str());
                ::close(fd);
                return out.ending(noRoom ? Result::NoRoom : Result::Failed);
            }
            ::close(sfd);
            internal::setLock(fd, LockKind::Shared, false);  // atomic conversion, cannot conflict
            return out.ending(Result::Created, map, size, fd);
        }

        const int sfd = shm_open(shmName.c_str(), O_RDWR | O_CLOEXEC, 0);
        if (sfd < 0) {
            // Its maker failed between lock and block; try again from the start.
            ::close(fd);
            continue;
        }
        struct stat st {};
        if (fstat(sfd, &st) != 0) {
            problem = systemError("cannot inspect", name);
            ::close(sfd);
            ::close(fd);
            return out.ending(Result::Failed);
        }
        if (st.st_uid != getuid() || (st.st_mode & 0077) != 0 ||
            static_cast<uint64_t>(st.st_size) < size) {
            problem = "SharedMemory: refused '" + name + "' (owner, mode or size " +
                      std::to_string(st.st_size) + " < " + std::to_string(size) + ")";
            ::close(sfd);
            ::close(fd);
            return out.ending(Result::Refused);
        }
        const size_t mapSize = size ? size : static_cast<size_t>(st.st_size);
        void* map = mapSize ? mmap(nullptr, mapSize, PROT_READ | PROT_WRITE, MAP_SHARED, sfd, 0)
                            : MAP_FAILED;
        ::close(sfd);
        if (map == MAP_FAILED) {
            problem = systemError("cannot map", name);
            ::close(fd);
            return out.ending(Result::Failed);
        }
        return out.ending(Result::Opened, map, mapSize, fd);
    }
    // A lock file that holders keep without a block: nothing a retry here can mend.
    problem = "SharedMemory: gave up opening '" + name + "' (its lock file is held but it has no block)";
    return out.ending(Result::Failed);
}

} // namespace

std::string SharedMemory::systemName(const std::string& name) {
    return namesFor(name).systemName;
}

SharedMemory::~SharedMemory() { close(); }

SharedMemory::Result SharedMemory::open(const std::string& name, size_t size, bool create) {
    close();
    const Mapping m = mapBlock(name, size, create);
    noteOutcome(name, m.result, m.problem);
    if (m.data) {
        data_ = m.data;
        size_ = m.size;
        lockFd_ = m.lockFd;
        name_ = name;
        lockPath_ = m.names.lockPath;
        systemName_ = m.names.systemName;
    }
    return m.result;
}

SharedMemory::Result SharedMemory::openPrivate(const std::string& name, size_t size) {
    close();
    // Anonymous shared memory: backed like a named block (zeroRange hands pages back the same
    // way), but there is nothing on any file system to leave behind.
    void* map = size ? mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0) : MAP_FAILED;
    if (map == MAP_FAILED) {
        noteOutcome(name, Result::Failed, size ? systemError("cannot create", name) : std::string());
        return Result::Failed;
    }
    noteOutcome(name, Result::Created, {});
    data_ = map;
    size_ = size;
    name_ = name;
    return Result::Created;
}

void SharedMemory::close() {
    if (data_) {
        munmap(data_, size_);
        data_ = nullptr;
        size_ = 0;
    }
    if (lockFd_ >= 0) {
        // Our own lock goes first: two holders closing together would otherwise each see the
        // other's and both leave the block. Whoever unlocks last then finds nobody holding it
        // (or the one that does removes it).
        internal::releaseLock(lockFd_);
        if (internal::setLock(lockFd_, LockKind::Exclusive, false) &&
            internal::sameFile(lockFd_, lockPath_)) {
            shm_unlink(systemName_.c_str());
            unlink(lockPath_.c_str());
        }
        ::close(lockFd_);
        lockFd_ = -1;
    }
    name_.clear();
    lockPath_.clear();
    systemName_.clear();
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
    const std::string lockPath = namesFor(name).lockPath;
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
