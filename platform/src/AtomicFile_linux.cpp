#include <platform/AtomicFile.h>

#include <platform/Debug.h>
#include <platform/PathParts.h>

#include "ProcessRuns.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dud::platform {

namespace {

std::atomic<unsigned> g_nextTemporary {0};

// The folder to open for `path`: "." for a bare name.
std::string folderToOpen(const std::string& path) {
    const std::string folder = parentFolderOf(path);
    return folder.empty() ? "." : folder;
}

bool writeAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

bool fail(const std::string& path, const char* what) {
    debugLine("cannot write " + path + ": " + what + ": " + std::strerror(errno));
    return false;
}

} // namespace

void removeStaleTemporaries(const std::string& path) {
    const std::string prefix = fileNameOf(path) + ".tmp-";
    DIR* dir = ::opendir(folderToOpen(path).c_str());
    if (!dir)
        return;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name.rfind(prefix, 0) != 0)
            continue;
        const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
        if (internal::processRuns(pid))
            continue;   // its writer still runs
        ::unlink((folderToOpen(path) + "/" + name).c_str());
    }
    ::closedir(dir);
}

bool writeFileAtomically(const std::string& path, const void* data, size_t size, FileAccess access) {
    removeStaleTemporaries(path);
    struct stat old {};
    const mode_t mode =
        access == FileAccess::KeepExisting && ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0600;
    const std::string temporary =
        path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(g_nextTemporary.fetch_add(1));
    // Nameless until it is whole: a writer killed before then leaves nothing.
    bool named = false;
    int fd = ::open(folderToOpen(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            return fail(path, "temporary file");
        named = true;
    }
    auto abandon = [&](const char* what) {
        const int saved = errno;
        ::close(fd);
        if (named)
            ::unlink(temporary.c_str());
        errno = saved;
        return fail(path, what);
    };
    if (!writeAll(fd, static_cast<const char*>(data), size))
        return abandon("write");
    if (::fchmod(fd, mode) != 0)
        return abandon("mode");
    if (::fsync(fd) != 0)
        return abandon("flush");
    if (!named) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) != 0)
            return abandon("name");
        named = true;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0)
        return abandon("rename");
    ::close(fd);
    return true;
}

} // namespace dud::platform
