#pragma once
// A unix stream socket bound to a path, for tests and their helper programs. A path that does not
// fit sun_path is refused by name, never cut short: a cut path names another socket, and an empty
// one an abstract socket nobody finds at any path. A socket a test binds lies in its runtime folder
// (TestEnvironment.h's runtimeFolder(), short whatever TMPDIR is). Header-only and free of the
// test framework.

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace dud::test {

// The address of the socket at `path`; nothing, with `problem` naming the path and why, when it
// is empty or longer than a socket path holds.
inline std::optional<sockaddr_un> unixSocketAddress(const std::string& path, std::string& problem) {
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        problem = "no socket at '" + path + "': " + std::to_string(path.size()) + " bytes, a socket path holds 1 to " +
                  std::to_string(sizeof address.sun_path - 1);
        return std::nullopt;
    }
    path.copy(address.sun_path, path.size());
    return address;
}

// A stream socket bound at `path`, listening when asked; closed with the object, its name left.
class UnixSocket {
public:
    UnixSocket(const std::string& path, bool listening) {
        const std::optional<sockaddr_un> address = unixSocketAddress(path, problem_);
        if (!address)
            return;
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
            (listening && ::listen(fd, 4) != 0)) {
            problem_ = "cannot bind a socket at '" + path + "': " + std::strerror(errno);
            if (fd >= 0)
                ::close(fd);
            return;
        }
        fd_ = fd;
    }
    ~UnixSocket() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    UnixSocket(const UnixSocket&) = delete;
    UnixSocket& operator=(const UnixSocket&) = delete;

    bool bound() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // Why it is not bound, naming the path; "" when it is.
    const std::string& problem() const { return problem_; }

private:
    int fd_ = -1;
    std::string problem_;
};

} // namespace dud::test
