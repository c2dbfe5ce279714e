#pragma once
// A non-blocking TCP connection for HTTP clients: every wait is a poll with a time-out that
// also wakes on an optional stop descriptor, and the connection ends abortively (reset, not an
// orderly close), as the recorders expect.

#include <platform/DudPlatformExport.h>
#include <platform/ExchangeClock.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

namespace dud::platform {

class DUDPLATFORM_EXPORT HttpSocket {
public:
    // `stopFd`: a descriptor whose readability ends every wait at once (-1: none).
    explicit HttpSocket(int stopFd = -1) : stopFd_(stopFd) {}
    ~HttpSocket() { close(); }
    HttpSocket(const HttpSocket&) = delete;
    HttpSocket& operator=(const HttpSocket&) = delete;

    // How a connect ended.
    enum class Connect { Connected, Stopped, Refused, TimedOut, Unreachable, Failed };
    // Connects to an IPv4 address (host byte order) within the time-out; false on failure or
    // stop (the stop descriptor ends the wait at once). `how`, when given, says which.
    bool connect(uint32_t address, uint16_t port, int32_t timeoutMs, Connect* how = nullptr);
    // The words a line uses for a connect's end.
    static const char* describe(Connect how);

    enum class Wait { Ready, TimedOut, Stopped, Failed };
    Wait waitReadable(int32_t timeoutMs) { return wait(true, timeoutMs); }
    Wait waitWritable(int32_t timeoutMs) { return wait(false, timeoutMs); }

    // Sends every byte, each wait for room bounded by `timeoutMs`; adds what went out to
    // `*sent` when given. False when a wait passes, a stop comes or the peer goes away.
    bool sendAll(const char* data, size_t length, int32_t timeoutMs, int32_t* sent = nullptr);

    // How one send ended: bytes went, there was no room for any yet, the peer closed the
    // connection in order, the peer reset it, or the send failed otherwise.
    enum class Sent { Bytes, Full, Closed, Reset, Failed };
    // One send without waiting: Bytes with `count` set (never 0), else how it ended (`count` 0).
    Sent sendSome(const char* data, size_t length, size_t& count);

    // How one read ended: bytes came, none were there yet, the peer closed the connection in
    // order (a reset after its close included: the close ended the stream), the peer reset it,
    // or the read failed otherwise.
    enum class Received { Bytes, Nothing, Closed, Reset, Failed };
    // One read without waiting: Bytes with `count` set (never 0), else how it ended (`count` 0).
    Received receiveSome(char* data, size_t length, size_t& count);
    // One read: the byte count, 0 when the peer closed, -1 when nothing is there, -2 on error.
    ssize_t receive(char* data, size_t length);

    // Reads a reply until its head has ended (the body may have begun), `limit` bytes have come,
    // the peer closes, a wait passes the time-out or the monotonic clock reaches `deadlineMs`
    // (a peer trickling bytes cannot hold the caller past it); what came.
    std::string readHead(size_t limit, int32_t timeoutMs, int64_t deadlineMs = INT64_MAX);

    // Receives into `data` from `have` on until `want` bytes are there, the peer closes or fails,
    // a wait passes the clock's time-out or the clock's deadline comes; the count then there.
    size_t receiveUpTo(char* data, size_t have, size_t want, const ExchangeClock& clock);

    // Bytes written and not yet acknowledged by the peer (0: everything written has arrived,
    // so a send of a few kilobytes goes without waiting); -1 when unknown or not connected.
    int64_t unacknowledgedBytes() const;

    void close();

    // Takes over a connected socket (an accepted one), made non-blocking; a held one is closed.
    void adopt(int fd);
    int fd() const { return fd_; }

private:
    Wait wait(bool readable, int32_t timeoutMs);

    int fd_ = -1;
    int stopFd_;
};

} // namespace dud::platform
