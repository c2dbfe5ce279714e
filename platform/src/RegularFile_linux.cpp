#include <platform/RegularFile.h>

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>

namespace dud::platform {

namespace {

constexpr size_t kReadChunk = 64 * 1024;
constexpr const char* kNotRegular = "not a regular file";

WholeFile failed(WholeFile::Outcome outcome, int error) {
    WholeFile file;
    file.outcome = outcome;
    file.error = error;
    return file;
}

} // namespace

OpenedFile::~OpenedFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

OpenedFile::OpenedFile(OpenedFile&& other) noexcept
    : outcome_(other.outcome_), error_(other.error_), fd_(other.fd_) {
    other.fd_ = -1;
}

int OpenedFile::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

namespace {

// The open behind openRegularFile, which leaves the open descriptor's status in `st`: one open
// and one fstat for a regular file, the common case.
OpenedFile openChecked(const std::string& path, OpenFor access, struct stat& st) {
    using Outcome = OpenedFile::Outcome;
    // Opened without a look at the path first: with O_NONBLOCK a FIFO opens at once, and
    // O_NOCTTY keeps a terminal from becoming ours. What opened is refused by its fstat below.
    int flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    switch (access) {
    case OpenFor::Read: flags |= O_RDONLY; break;
    case OpenFor::ReadWrite: flags |= O_RDWR; break;
    case OpenFor::ReadWriteCreate: flags |= O_RDWR | O_CREAT; break;
    }
    OpenedFile file{Outcome::Opened, 0, ::open(path.c_str(), flags, 0644)};
    if (file.fd() < 0) {
        // A folder opened for writing, a socket, a device that will not open: the open's error
        // says nothing of the kind, the path does.
        const int error = errno;
        if (error != ENOENT && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            return {Outcome::NotRegular, 0, -1};
        return {Outcome::Unopenable, error, -1};
    }
    if (::fstat(file.fd(), &st) != 0)
        return {Outcome::Unopenable, errno, -1};
    if (!S_ISREG(st.st_mode))
        return {Outcome::NotRegular, 0, -1};
    // O_NONBLOCK stays: a regular file's reads and writes never wait for a peer anyway, so the
    // flag changes nothing for them.
    return file;
}

} // namespace

OpenedFile openRegularFile(const std::string& path, OpenFor access) {
    struct stat st {};
    return openChecked(path, access, st);
}

WholeFile readRegularFile(const std::string& path) {
    struct stat st {};
    const OpenedFile opened = openChecked(path, OpenFor::Read, st);
    switch (opened.outcome()) {
    case OpenedFile::Outcome::Opened: break;
    case OpenedFile::Outcome::NotRegular: return failed(WholeFile::Outcome::NotRegular, 0);
    case OpenedFile::Outcome::Unopenable: return failed(WholeFile::Outcome::Unopenable, opened.error());
    }

    WholeFile file;
    try {
        // The size is a hint only: a file may grow or shrink while it is read, and /proc files say 0.
        file.bytes.reserve(static_cast<size_t>(st.st_size > 0 ? st.st_size : 0));
        size_t used = 0;
        for (;;) {
            if (file.bytes.size() - used < kReadChunk)
                file.bytes.resize(used + kReadChunk);
            const ssize_t n = ::read(opened.fd(), file.bytes.data() + used, file.bytes.size() - used);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return failed(WholeFile::Outcome::ReadFailed, errno);
            if (n == 0)
                break;
            used += static_cast<size_t>(n);
        }
        file.bytes.resize(used);
    } catch (const std::bad_alloc&) {
        return failed(WholeFile::Outcome::OutOfMemory, 0);
    } catch (const std::length_error&) {
        return failed(WholeFile::Outcome::OutOfMemory, 0);
    }
    file.outcome = WholeFile::Outcome::Read;
    return file;
}

std::string describe(const OpenedFile& file) {
    switch (file.outcome()) {
    case OpenedFile::Outcome::Opened: return {};
    case OpenedFile::Outcome::NotRegular: return kNotRegular;
    case OpenedFile::Outcome::Unopenable: break;
    }
    return std::error_code(file.error(), std::generic_category()).message();
}

std::string describe(const WholeFile& file) {
    switch (file.outcome) {
    case WholeFile::Outcome::Read: return {};
    case WholeFile::Outcome::NotRegular: return kNotRegular;
    case WholeFile::Outcome::OutOfMemory: return "too large for the memory";
    case WholeFile::Outcome::Unopenable:
    case WholeFile::Outcome::ReadFailed: break;
    }
    return std::error_code(file.error, std::generic_category()).message();
}

} // namespace dud::platform
