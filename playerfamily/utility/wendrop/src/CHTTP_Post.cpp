// The POSTs: synchronous in one piece or in chunks, and the two post threads fed from the queue.
#include <wendrop/CHTTP.h>

#include "HttpShared.h"

#include <platform/CancelToken.h>
#include <platform/ExchangeClock.h>
#include <platform/HttpReplyHead.h>
#include <platform/HttpSocket.h>
#include <platform/Tick.h>

#include <algorithm>
#include <climits>

using dud::platform::HttpSocket;
using namespace dud::wendrop::internal;

namespace {

constexpr int kSplitWaitLimitMs = 10000;
constexpr int kReconnectPauseMs = 100;

// True once `reply` holds its head and the body its Content-Length declares.
bool replyComplete(std::string_view reply) {
    // With a body start of 120 and a declared length of 30, the reply is complete at 150 bytes.
    // Without a valid length it never counts as complete, and reading ends on close, time-out or
    // the size limit.
    const size_t bodyStart = dud::platform::replyBodyOffset(reply);
    if (bodyStart == std::string_view::npos)
        return false;
    const auto length = dud::platform::replyContentLength(reply.substr(0, bodyStart));
    return length.kind == dud::platform::ReplyLength::Kind::Valid && reply.size() - bodyStart >= length.bytes;
}

// The strings are copies, but `body` and `sent` are borrowed and must outlive the call.
struct PostArgs {
    std::string host, user, password, url;
    int port;
    const char* body;
    int length;
    int waitMs;        // each wait
    int64_t overallMs; // the whole exchange from the connection; < 0: no bound
    size_t chunk;      // 0: the body in one send
    bool pauseBeforeBody;
    int* sent;
};

// Sends head and body, then collects the raw reply and returns its length, which is 0 when nothing
// came back. A failed send skips the remaining pieces but not the reading, so an answer sent early
// by the peer is still returned.
long runPost(const PostArgs& a, std::string& reply) {
    if (a.host.empty() || a.url.empty() || !a.body || a.length <= 0 || a.port < 0 || !safeInHead(a.host) ||
        !safeInHead(a.user) || !safeInHead(a.url))
        return -1;
    HttpSocket socket;
    // The connection may take the whole overall time when one is set, otherwise a single wait. The
    // clock is created only afterwards, so connecting does not use up the exchange's time.
    if (!openConnection(socket, a.host, a.port, a.overallMs >= 0 ? int(std::min<int64_t>(a.overallMs, INT_MAX)) : a.waitMs))
        return -2;
    const dud::platform::ExchangeClock clock(a.waitMs, a.overallMs);
    const auto waitLeft = [&] { return clock.waitMs(); };
    const auto inTime = [&] { return clock.inTime(); };
    const std::string head = "POST /" + a.url + " HTTP/1.0\r\nContent-Length: " + std::to_string(a.length) +
                             "\r\nConnection: Keep-Alive\r\nHost:" + a.host + "\r\nAuthorization: Basic " +
                             credential(a.user, a.password) + "\r\n\r\n";
    bool ok = inTime() && socket.waitWritable(waitLeft()) == HttpSocket::Wait::Ready &&
              socket.sendAll(head.data(), head.size(), waitLeft());
    if (ok && a.pauseBeforeBody)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const size_t piece = a.chunk == 0 ? size_t(a.length) : a.chunk;
    // A length of 10 with pieces of 4 gives sends of 4, 4 and 2 bytes; a piece larger than the
    // body gives one send.
    for (size_t done = 0; ok && done < size_t(a.length); done += piece) {
        int32_t out = 0;
        ok = inTime() && socket.sendAll(a.body + done, std::min(piece, size_t(a.length) - done), waitLeft(), &out);
        // Added before the loop tests `ok`, so bytes reported by a send that then failed are
        // counted too.
        if (a.sent)
            *a.sent += out;
    }
    reply.clear();
    char chunk[2048];
    while (reply.size() < kPostReplyLimit && !replyComplete(reply) && inTime()) {
        if (socket.waitReadable(waitLeft()) != HttpSocket::Wait::Ready)
            break;
        // The room left caps each read, so the reply cannot pass the limit.
        const ssize_t n = socket.receive(chunk, std::min(sizeof chunk, kPostReplyLimit - reply.size()));
        // Other negative results go round again, bounded by the clock.
        if (n == 0 || n == -2)
            break;
        if (n > 0)
            reply.append(chunk, size_t(n));
    }
    return long(reply.size());
}

} // namespace

namespace MyLib {

long CHTTP::m_F_n_HTTPPostDataDirect(const char* host, const char* user, const char* password, int port,
                                     const char* url, const char* body, int length, std::string& reply,
                                     int timeoutMs) {
    // A negative time-out is raised to 0 for the overall limit, because a negative overall value
    // means no bound. Widening to 64 bits first keeps the product from overflowing an int.
    return runPost({text(host), text(user), text(password), text(url), port, body, length, timeoutMs,
                    int64_t{dud::platform::ExchangeClock::kTimeoutFactor} * std::max(0, timeoutMs), 0, true,
                    nullptr},
                   reply);
}

long CHTTP::m_F_n_HTTPPostDataDirectSplit(const char* host, const char* user, const char* password, int port,
                                          const char* url, const char* body, int length, std::string& reply,
                                          int& sent, unsigned long timeoutMs, unsigned long chunkSize) {
    // Set first, so the caller reads 0 also after -1 or -2.
    sent = 0;
    // A time-out of 30000 gives waits of 10000 within a total of 30000; with 4000 both are 4000.
    const int wait = int(std::min<unsigned long>(timeoutMs, kSplitWaitLimitMs));
    return runPost({text(host), text(user), text(password), text(url), port, body, length, wait,
                    int64_t(std::min<unsigned long>(timeoutMs, INT_MAX)), chunkSize, false, &sent},
                   reply);
}

unsigned long CHTTP::m_F_n_StartPostThread(const char* requestHead, int kind) {
    if (m_nMode != 0)
        return 0;
    const std::string head = text(requestHead);
    if (!safeInHeadLines(head) || m_strHost.empty() || !safeInHead(m_strHost) || !safeInHead(m_strUser))
        return 0;
    // Joins a worker that ended by itself, and also empties the queue and the stored head. Items
    // must therefore be queued after the start, and the head is stored only after this call.
    m_F_n_StopPostThread();
    m_strRequestHead = head;
    m_nMode = kind == 1 ? 3 : 2;
    m_thPost = std::thread([this, kind] { kind == 1 ? groupPostThread() : postThread(); });
    return 1;
}

unsigned long CHTTP::m_F_n_StopPostThread() {
    if (m_thPost.joinable()) {
        {
            // Under the queue's lock: a worker between its stop check and its wait would
            // otherwise miss the notification and never end.
            std::lock_guard lock(m_csQueue);
            m_pStopPost->cancel();
        }
        // Outside the lock, as is the join: the woken worker needs the mutex to leave its wait.
        m_cvQueue.notify_all();
        m_thPost.join();
        m_pStopPost->rearm();
    }
    // Mode 1 belongs to a background GET and is left alone.
    if (m_nMode >= 2)
        m_nMode = 0;
    {
        std::lock_guard lock(m_csQueue);
        m_listPost.clear();
    }
    m_strRequestHead.clear();
    return 1;
}

bool CHTTP::m_S_AddPostData(const void* data, unsigned size) {
    if (!data || size == 0)
        return false;
    const char* bytes = static_cast<const char*>(data);
    {
        std::lock_guard lock(m_csQueue);
        // Copies the bytes, so the caller may reuse its block on return.
        m_listPost.emplace_back(bytes, bytes + size);
    }
    m_cvQueue.notify_all();
    return true;
}

size_t CHTTP::m_F_n_PostQueueSize() const {
    std::lock_guard lock(m_csQueue);
    return m_listPost.size();
}

// Waits for the oldest item and copies it out (it stays queued until sent); false on a stop.
bool CHTTP::popWait(std::vector<char>& item) {
    std::unique_lock lock(m_csQueue);
    m_cvQueue.wait(lock, [this] { return !m_listPost.empty() || m_pStopPost->isCancelled(); });
    // A stop wins over waiting items, which then stay unsent.
    if (m_pStopPost->isCancelled())
        return false;
    // Copied, not moved, so that a failed send can be repeated from the queue.
    item = m_listPost.front();
    return true;
}

void CHTTP::dropSent() {
    std::lock_guard lock(m_csQueue);
    // Producers only append, so the front is still the item popWait copied.
    if (!m_listPost.empty())
        m_listPost.pop_front();
}

void CHTTP::postThread() {
    dud::platform::setThreadName("WendropPost");
    // The stored head must end with CR LF or be empty, since the authorisation line is joined
    // directly to it.
    const std::string opening =
        m_strRequestHead + "Authorization: Basic " + credential(m_strUser, m_strPassword) + "\r\n\r\n";
    HttpSocket socket(m_pStopPost->fd());
    std::vector<char> item;
    // Each connection starts with the opening, then carries items back to back with no framing
    // added. After a failed send the outer loop reconnects, sends the opening again and repeats
    // the unsent item from its first byte.
    while (!m_pStopPost->isCancelled()) {
        if (!openConnection(socket, m_strHost, m_nPort, m_nTimeOut) ||
            !socket.sendAll(opening.data(), opening.size(), m_nTimeOut)) {
            socket.close();
            m_pStopPost->waitFor(kReconnectPauseMs);
            continue;
        }
        while (popWait(item)) {
            if (socket.waitWritable(m_nTimeOut) != HttpSocket::Wait::Ready ||
                !socket.sendAll(item.data(), item.size(), m_nTimeOut))
                break; // the item stays queued for the next connection
            dropSent();
            m_pStopPost->waitFor(2);
        }
        socket.close();
    }
    m_nMode = 0;
}

// Gives each item its own connection and request, with a Content-Length taken from the item's
// size. A failed connection keeps the item queued and tries again after the pause.
void CHTTP::groupPostThread() {
    dud::platform::setThreadName("WendropGroupPost");
    const std::string cred = credential(m_strUser, m_strPassword);
    HttpSocket socket(m_pStopPost->fd());
    std::vector<char> item;
    while (popWait(item)) {
        socket.close();
        if (!openConnection(socket, m_strHost, m_nPort, m_nTimeOut)) {
            m_pStopPost->waitFor(kReconnectPauseMs);
            continue;
        }
        const std::string head = m_strRequestHead + "Content-Length: " + std::to_string(item.size()) +
                                 "\r\nAuthorization: Basic " + cred + "\r\n\r\n";
        const bool sent = socket.waitWritable(m_nTimeOut) == HttpSocket::Wait::Ready &&
                          socket.sendAll(head.data(), head.size(), m_nTimeOut) &&
                          socket.sendAll(item.data(), item.size(), m_nTimeOut);
        // A send cut short by a stop leaves at once; any other outcome, a failed send included,
        // removes the item and goes on to the next.
        if (!sent && m_pStopPost->isCancelled())
            break;
        dropSent();
        m_pStopPost->waitFor(5);
    }
    socket.close();
    m_nMode = 0;
}

} // namespace MyLib
