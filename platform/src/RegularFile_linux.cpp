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

OpenedFile openRegularFile(const std::string& path, OpenFor access) {
    using Outcome = OpenedFile::Outcome;
    // Checked before the open: opening a FIFO waits for a writer, opening a device may act on it.
    // A missing file is left to the open, which says why or creates it.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return {Outcome::NotRegular, 0, -1};
    int flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    switch (access) {
    case OpenFor::Read: flags |= O_RDONLY; break;
    case OpenFor::ReadWrite: flags |= O_RDWR; break;
    case OpenFor::ReadWriteCreate: flags |= O_RDWR | O_CREAT; break;
    }
    // Without waiting and without taking a terminal, should something else lie there by now.
    OpenedFile file{Outcome::Opened, 0, ::open(path.c_str(), flags, 0644)};
    if (file.fd() < 0)
        return {Outcome::Unopenable, errno, -1};
    if (::fstat(file.fd(), &st) != 0)
        return {Outcome::Unopenable, errno, -1};
    if (!S_ISREG(st.st_mode))
        return {Outcome::NotRegular, 0, -1};
    // A regular file never waits anyway; the flag is dropped so the descriptor is an ordinary one
    // for whoever it is handed to.
    const int status = ::fcntl(file.fd(), F_GETFL);
    if (status < 0 || ::fcntl(file.fd(), F_SETFL, status & ~O_NONBLOCK) != 0)
        return {Outcome::Unopenable, errno, -1};
    return file;
}

WholeFile readRegularFile(const std::string& path) {
    const OpenedFile opened = openRegularFile(path, OpenFor::Read);
    switch (opened.outcome()) {
    case OpenedFile::Outcome::Opened: break;
    case OpenedFile::Outcome::NotRegular: return failed(WholeFile::Outcome::NotRegular, 0);
    case OpenedFile::Outcome::Unopenable: return failed(WholeFile::Outcome::Unopenable, opened.error());
    }
    struct stat st {};
    if (::fstat(opened.fd(), &st) != 0)
        return failed(WholeFile::Outcome::ReadFailed, errno);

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
