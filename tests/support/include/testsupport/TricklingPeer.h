#pragma once
// A loopback HTTP peer that holds a client with a trickle: it reads one request head, answers
// `prefix` at once, then sends `drip` one byte every `intervalMs`, then holds the connection open
// until it is destroyed. Each of the client's waits sees a byte in time, so only a bound on the
// whole exchange ends the call. One connection is served.

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace dud::test {

class TricklingPeer {
public:
    TricklingPeer(std::string prefix, std::string drip, int intervalMs = 250)
        : prefix_(std::move(prefix)), drip_(std::move(drip)), intervalMs_(intervalMs) {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listen_, 4);
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~TricklingPeer() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        ::shutdown(listen_, SHUT_RDWR);
        thread_.join();
        ::close(listen_);
    }
    TricklingPeer(const TricklingPeer&) = delete;
    TricklingPeer& operator=(const TricklingPeer&) = delete;

    int32_t port() const { return port_; }

private:
    // Waits `ms` or until the end; true when it is the end.
    bool stopWithin(int ms) {
        std::unique_lock lock(mutex_);
        return wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stop_; });
    }

    void serve() {
        const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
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
    int listen_ = -1;
    int32_t port_ = 0;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false; // guarded by mutex_
    std::thread thread_;
};

} // namespace dud::test
