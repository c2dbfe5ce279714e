#pragma once
// A loopback listener whose accept queue is full for as long as this object lives: connections
// it never accepts fill it, so further connection attempts are dropped unanswered, as by a host
// gone without a word (a connect then waits for its own time-out).

#include <testsupport/LoopbackListener.h>

#include <vector>

namespace dud::test {

class FullListener {
public:
    FullListener() : m_listener(0) {
        if (m_listener.port() == 0)
            return;
        const sockaddr_in addr = m_listener.address();
        for (int i = 0; i < 2; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd >= 0) {
                ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
                m_fillers.push_back(fd);
            }
        }
    }
    ~FullListener() {
        for (int fd : m_fillers)
            ::close(fd);
    }
    FullListener(const FullListener&) = delete;
    FullListener& operator=(const FullListener&) = delete;

    // The port; 0 when no socket could listen.
    int port() const { return m_listener.port(); }

private:
    LoopbackListener m_listener;
    std::vector<int> m_fillers;
};

} // namespace dud::test
