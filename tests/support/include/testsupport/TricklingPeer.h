#pragma once
// A loopback HTTP peer that holds a client with a trickle: it reads one request head, answers
// `prefix` at once, then sends `drip` one byte every `intervalMs`, then holds the connection open
// until it is destroyed. Each of the client's waits sees a byte in time, so only a bound on the
// whole exchange ends the call. One connection is served.

#include <testsupport/LoopbackListener.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace dud::test {

class TricklingPeer {
public:
    TricklingPeer(std::string prefix, std::string drip, int intervalMs = 250)
        : prefix_(std::move(prefix)), drip_(std::move(drip)), intervalMs_(intervalMs), listener_(4) {
        thread_ = std::thread([this] { serve(); });
    }
    ~TricklingPeer() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        // Wakes a wait for the connection that never came.
        ::shutdown(listener_.fd(), SHUT_RDWR);
        thread_.join();
    }
    TricklingPeer(const TricklingPeer&) = delete;
    TricklingPeer& operator=(const TricklingPeer&) = delete;

    int32_t port() const { return listener_.port(); }

private:
    // Waits `ms` or until the end; true when it is the end.
    bool stopWithin(int ms) {
        std::unique_lock lock(mutex_);
        return wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stop_; });
    }

    void serve() {
        const int fd = listener_.accept(-1);
        if (fd < 0)
            return;
        std::string request;
        char buf[1024];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            request.append(buf, size_t(n));
        }
        ::send(fd, prefix_.data(), prefix_.size(), MSG_NOSIGNAL);
        for (size_t i = 0; i < drip_.size(); ++i) {
            ::send(fd, &drip_[i], 1, MSG_NOSIGNAL);
            if (stopWithin(intervalMs_))
                break;
        }
        stopWithin(INT32_MAX);
        ::close(fd);
    }

    std::string prefix_;
    std::string drip_;
    int intervalMs_;
    LoopbackListener listener_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false; // guarded by mutex_
    std::thread thread_;
};

} // namespace dud::test
