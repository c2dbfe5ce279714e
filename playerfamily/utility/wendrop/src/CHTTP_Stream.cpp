// The multipart stream reader: one part per call on a connection kept open between calls.
#include <wendrop/CHTTP.h>

#include "HttpShared.h"

#include <platform/ExchangeClock.h>
#include <platform/HttpReplyHead.h>
#include <platform/HttpSocket.h>
#include <platform/Tick.h>

#include <algorithm>
#include <cstring>

using dud::platform::ExchangeClock;
using dud::platform::HttpSocket;
using namespace dud::wendrop::internal;

namespace {

constexpr int kMoreHeadReads = 5;

// Receives into the free room of `buffer` (at most kStreamBufferBytes): the count, 0 when the
// wait passed or nothing came, -1 when the peer closed or failed.
ssize_t receiveMore(HttpSocket& socket, std::string& buffer, int timeoutMs) {
    if (buffer.size() >= kStreamBufferBytes)
        return 0;
    const HttpSocket::Wait w = socket.waitReadable(timeoutMs);
    if (w == HttpSocket::Wait::TimedOut)
        return 0;
    if (w != HttpSocket::Wait::Ready)
        return -1;
    char chunk[kStreamBufferBytes];
    const ssize_t n = socket.receive(chunk, kStreamBufferBytes - buffer.size());
    if (n == 0 || n == -2)
        return -1;
    if (n > 0)
        buffer.append(chunk, size_t(n));
    return std::max<ssize_t>(n, 0);
}

} // namespace

namespace MyLib {

void CHTTP::closeStream() {
    m_pStream.reset();
    m_strStreamBuffer.clear();
    m_strBoundary.clear();
    m_nPartStart = -1;
}

// Opens the stream and reads its head; 1 (open), or a result to hand back.
long CHTTP::streamHead(const ExchangeClock& clock) {
    auto socket = std::make_unique<HttpSocket>();
    if (!openConnection(*socket, m_strHost, m_nPort, m_nTimeOut))
        return -2;
    const std::string request = getRequest(m_strUrl, m_strHost, credential(m_strUser, m_strPassword));
    if (socket->waitWritable(clock.waitMs()) != HttpSocket::Wait::Ready ||
        !socket->sendAll(request.data(), request.size(), clock.waitMs()))
        return -2;
    std::string buffer;
    if (receiveMore(*socket, buffer, clock.waitMs()) <= 0 && buffer.empty())
        return -3;
    // Take what else is already there, without waiting.
    while (buffer.size() < kStreamBufferBytes && receiveMore(*socket, buffer, 0) > 0) {
    }
    if (buffer.find("\r\n") == std::string::npos)
        return -3;
    const int status = dud::platform::replyStatusCode(buffer);
    if (status != 200)
        return failedStatus(status);
    size_t headEnd = buffer.find("\r\n\r\n");
    for (int i = 0; headEnd == std::string::npos && i < kMoreHeadReads && clock.inTime(); ++i) {
        if (receiveMore(*socket, buffer, clock.waitMs()) < 0)
            break;
        headEnd = buffer.find("\r\n\r\n");
    }
    if (headEnd == std::string::npos)
        return -5;
    const std::string head = buffer.substr(0, headEnd + 4);
    const size_t at = head.find("boundary=");
    if (at != std::string::npos) {
        const size_t cr = head.find('\r', at);
        m_strBoundary = head.substr(at + 9, cr - at - 9) + "\r\n";
    }
    m_strStreamBuffer = std::move(buffer);
    m_pStream = std::move(socket);
    return 1;
}

long CHTTP::m_F_n_MultiPartStreamGet(const char* url, char* dest, int destSize, int timeoutMs) {
    const std::string path = text(url);
    if (path.empty() || m_strHost.empty() || !dest || destSize <= 0)
        return 0;
    if (!safeInHead(path) || !safeInHead(m_strHost) || !safeInHead(m_strUser))
        return -1;
    if (path != m_strUrl) {
        closeStream();
        m_strUrl = path;
    }
    m_nTimeOut = timeoutMs;
    // Bounds this call (one part, with the opening when it opens): a stream whose parts keep
    // coming stays open, one trickling a part or its head does not hold the caller.
    const ExchangeClock clock = ExchangeClock::forTimeout(timeoutMs);
    if (!m_pStream) {
        const long opened = streamHead(clock);
        if (opened != 1) {
            closeStream();
            return opened;
        }
    }
    std::memset(dest, 0, size_t(destSize));
    if (m_strBoundary.empty()) {
        // No parts: what is buffered, else one read of what comes.
        if (m_strStreamBuffer.empty()) {
            const ssize_t n = receiveMore(*m_pStream, m_strStreamBuffer, timeoutMs);
            if (n < 0) {
                closeStream();
                return -2;
            }
            if (n == 0)
                return 1;
        }
        const size_t count = std::min(m_strStreamBuffer.size(), size_t(destSize));
        std::memcpy(dest, m_strStreamBuffer.data(), count);
        m_strStreamBuffer.erase(0, count);
        return long(count);
    }
    int64_t lastData = dud::platform::monotonicMs();
    for (;;) {
        if (m_nPartStart < 0) {
            const size_t b = m_strStreamBuffer.find(m_strBoundary);
            if (b != std::string::npos)
                m_nPartStart = long(b + m_strBoundary.size());
        }
        if (m_nPartStart >= 0) {
            const size_t next = m_strStreamBuffer.find(m_strBoundary, size_t(m_nPartStart));
            if (next != std::string::npos && next >= size_t(m_nPartStart) + 2) {
                const size_t end = next - 2;
                const size_t length = end - size_t(m_nPartStart);
                if (length > size_t(destSize)) {
                    closeStream();
                    return -5;
                }
                std::memcpy(dest, m_strStreamBuffer.data() + m_nPartStart, length);
                m_strStreamBuffer.erase(0, end);
                m_nPartStart = -1;
                return long(length);
            }
        }
        if (m_strStreamBuffer.size() >= kStreamBufferBytes) {
            // A part that cannot fit the stream buffer can never be delivered.
            closeStream();
            return -5;
        }
        const int64_t idle = dud::platform::monotonicMs() - lastData;
        if (idle > timeoutMs || !clock.inTime()) {
            closeStream();
            return 1;
        }
        const ssize_t n =
            receiveMore(*m_pStream, m_strStreamBuffer, int(std::min<int64_t>(timeoutMs - idle + 1, clock.waitMs())));
        if (n < 0) {
            closeStream();
            return 1;
        }
        if (n > 0)
            lastData = dud::platform::monotonicMs();
    }
}

} // namespace MyLib
