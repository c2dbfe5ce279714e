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

WholeFile failed(WholeFile::Outcome outcome, int error) {
    WholeFile file;
    file.outcome = outcome;
    file.error = error;
    return file;
}

// Closes the descriptor on every way out.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

WholeFile readRegularFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return failed(WholeFile::Outcome::Unopenable, errno);
    // Checked before the open: opening a FIFO waits for a writer, opening a device may act on it.
    if (!S_ISREG(st.st_mode))
        return failed(WholeFile::Outcome::NotRegular, 0);
    // Without waiting and without taking a terminal, should something else lie there by now.
    const Descriptor d{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
    if (d.fd < 0)
        return failed(WholeFile::Outcome::Unopenable, errno);
    if (::fstat(d.fd, &st) != 0)
        return failed(WholeFile::Outcome::ReadFailed, errno);
    if (!S_ISREG(st.st_mode))
        return failed(WholeFile::Outcome::NotRegular, 0);

    WholeFile file;
    try {
        // The size is a hint only: a file may grow or shrink while it is read, and /proc files say 0.
        file.bytes.reserve(static_cast<size_t>(st.st_size > 0 ? st.st_size : 0));
        size_t used = 0;
        for (;;) {
            if (file.bytes.size() - used < kReadChunk)
                file.bytes.resize(used + kReadChunk);
            const ssize_t n = ::read(d.fd, file.bytes.data() + used, file.bytes.size() - used);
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

std::string describe(const WholeFile& file) {
    switch (file.outcome) {
    case WholeFile::Outcome::Read: return {};
    case WholeFile::Outcome::NotRegular: return "not a regular file";
    case WholeFile::Outcome::OutOfMemory: return "too large for the memory";
    case WholeFile::Outcome::Unopenable:
    case WholeFile::Outcome::ReadFailed: break;
    }
    return std::error_code(file.error, std::generic_category()).message();
}

} // namespace dud::platform
