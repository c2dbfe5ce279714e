#pragma once
// A limit on the size every file of this process may grow to or be written past, while the
// object lives: a write across it is a short write, cut at the limit, and the next one fails with
// EFBIG instead of a signal, as on a full disk. It models short and failed writes, not a power
// cut (which can also lose or reorder writes already made).

#include <csignal>
#include <sys/resource.h>

namespace dud::test {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        m_oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        m_set = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldSignal);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool set() const { return m_set; }

private:
    rlimit m_old {};
    void (*m_oldSignal)(int) = SIG_DFL;
    bool m_set = false;
};

} // namespace dud::test
