#pragma once
// A descriptor held in reserve by a listener. When the process has no descriptor left, a peer
// waiting to be accepted keeps the listener readable for ever and hears nothing; giving up the
// spare lets the listener take that peer and close it (it hears a close), then the spare is
// taken back. One per listener, used by the thread that accepts.

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace dud::platform::internal {

class SpareDescriptor {
public:
    SpareDescriptor() { reopen(); }
    ~SpareDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    SpareDescriptor(const SpareDescriptor&) = delete;
    SpareDescriptor& operator=(const SpareDescriptor&) = delete;

    // Takes one waiting connection of `listenFd` and closes it; false when no spare was held (or
    // could be made again) or nobody was waiting. Call after accept failed with EMFILE/ENFILE.
    bool dropOne(int listenFd) {
        if (fd_ < 0)
            reopen();
        if (fd_ < 0)
            return false;
        ::close(fd_);
        fd_ = -1;
        const int dropped = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (dropped >= 0)
            ::close(dropped);
        reopen();
        return dropped >= 0;
    }

private:
    void reopen() {
        if (fd_ < 0)
            fd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    }
    int fd_ = -1;
};

} // namespace dud::platform::internal
