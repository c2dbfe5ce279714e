/*
 * Runs one socket in the role that m_nType gives it: 0 connects out, 1 listens, 2 takes over a
 * socket accepted elsewhere. Sending and receiving are open to types 0 and 2. A listening object
 * has its own thread, which hands accepted sockets to the notification target until the destructor
 * stops it. m_oCancel interrupts that thread, while m_bAborted marks a connection that was cut but
 * whose descriptor is still open.
 */
#include <oskavel/CStdSocket.h>

#include <oskavel/MyFunc.h>

#include <platform/Tick.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

namespace MyLib {

using dud::platform::HttpSocket;

namespace {
constexpr int kSliceMs = 100;
// A connect without a time-out of the caller's still ends; the kernel would give up near this.
constexpr int kUnboundedConnectMs = 75'000;
} // namespace

std::unique_ptr<CStdSocket::SocketNotice> CStdSocket::SocketNotice::make(int32_t id, const std::string& host,
                                                                         int32_t port, SOCKET socket) {
    auto notice = std::make_unique<SocketNotice>();
    notice->nId = id;
    // At most sizeof szHost - 1 bytes are copied, so a longer host name is cut and the last byte
    // is left for the terminator.
    std::memcpy(notice->szHost, host.data(), std::min(host.size(), sizeof notice->szHost - 1));
    notice->nPort = port;
    notice->nSocket = socket;
    return notice;
}

CStdSocket::CStdSocket(int type) : m_nType(type) {}

CStdSocket::~CStdSocket() {
    // The flag comes before the cancel because listenLoop, once woken, reads m_bStop to tell a
    // stop from a failed accept. The join comes before the closes because the thread still uses
    // m_oListener.
    m_bStop = true;
    m_oCancel.cancel();
    if (m_thListen.joinable())
        m_thListen.join();
    m_oListener.close();
    m_oSocket.close();
}

int CStdSocket::m_S_SetSocketType(int type) {
    if (type < 0 || type > 3)
        return 0;
    m_nType = type;
    return 1;
}

bool CStdSocket::m_F_b_CheckSocketValid() const { return m_oSocket.fd() >= 0 && !m_bAborted.load(); }

// The address is returned in host byte order. 0xFFFFFFFF means failure, so the all-ones address
// cannot be told from one.
uint32_t CStdSocket::GetIPAddress(const char* host) {
    if (!host)
        return 0xFFFFFFFFu;
    in_addr dotted {};
    // Dotted text is converted directly; only other names go to the resolver, which can block and
    // is not covered by a caller's connect time-out.
    if (::inet_pton(AF_INET, host, &dotted) == 1)
        return ntohl(dotted.s_addr);
    addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host, nullptr, &hints, &found) != 0 || !found)
        return 0xFFFFFFFFu;
    const uint32_t address = ntohl(reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    ::freeaddrinfo(found);
    return address;
}

int CStdSocket::m_F_n_ConnectTo(const char* host, int port, int timeoutMs, int, HttpSocket::Connect* how) {
    // An object that still holds a descriptor is refused, so m_S_ForceCloseSocket must come before
    // a second connect.
    if (m_nType != 0 || m_oSocket.fd() >= 0 || !host) {
        if (how)
            *how = HttpSocket::Connect::Failed;
        return 0;
    }
    // A flag left from an earlier abort would make m_F_b_CheckSocketValid reject the new
    // connection.
    m_bAborted = false;
    if (!m_oSocket.connect(GetIPAddress(host), static_cast<uint16_t>(port), timeoutMs > 0 ? timeoutMs : kUnboundedConnectMs,
                           how)) {
        m_oSocket.close();
        return 0;
    }
    return 1;
}

int CStdSocket::m_F_n_CreateListenThread(int port, ISocketNotification* target, int protocol) {
    if (m_nType != 1 || m_thListen.joinable())
        return 0;
    // These fields are set before the thread starts, because listenLoop reads m_pNotify without a
    // lock.
    m_nPort = port;
    m_nProtocol = protocol;
    m_pNotify = target;
    in_addr address {};
    if (::inet_pton(AF_INET, m_strListenAddress.c_str(), &address) != 1 ||
        !m_oListener.listen(ntohl(address.s_addr), static_cast<uint16_t>(port), protocol)) {
        g_S_Debug("CStdSocket: cannot listen on %s:%d: %s", m_strListenAddress.c_str(), port, std::strerror(errno));
        return 1;
    }
    m_thListen = std::thread([this] { listenLoop(); });
    return 1;
}

void CStdSocket::listenLoop() {
    dud::platform::setThreadName("StdSockListen");
    // Runs at least once, so a stop that came before the first accept still posts its message.
    uint32_t backoffMs = 0;
    for (;;) {
        const int fd = m_oListener.accept(m_oCancel.fd());
        // During a stop a negative fd passes this test and is posted, so the target gets a last
        // SOCKET_ACCEPTED with a negative socket.
        if (fd < 0 && !m_bStop) {
            // A failing listener is tried again later and later, never in a tight loop.
            backoffMs = std::clamp<uint32_t>(backoffMs * 2, 10, 1000);
            // The pauses grow as 10, 20, 40 ms and so on up to 1000, and a successful accept
            // resets them. Waiting on m_oCancel instead of sleeping lets a cancel end the pause
            // early.
            m_oCancel.waitFor(backoffMs);
            continue;
        }
        backoffMs = 0;
        m_S_PostSocketMsg(SOCKET_ACCEPTED, fd, nullptr);
        if (m_bStop)
            break;
    }
}

int CStdSocket::m_S_SetConnectedSocket(SOCKET socket) {
    if (m_nType != 2)
        return 0;
    m_bAborted = false;
    // From here m_oSocket holds the descriptor, and m_S_ForceCloseSocket(nullptr) or the
    // destructor closes it.
    m_oSocket.adopt(socket);
    return 1;
}

// Gives -2 for a wrong type, -4 for null data, and otherwise the number of bytes sent, which may
// be less than length.
long CStdSocket::m_F_n_SendSocket(const char* data, long length, int timeoutMs) {
    if (m_nType != 0 && m_nType != 2)
        return -2;
    if (!data)
        return -4;
    // The budget is counted in slices without progress: 250 ms gives 2, and less than 100 ms gives
    // 0, so that the loop sends nothing.
    const int allowed = timeoutMs / kSliceMs;
    long sent = 0;
    int retries = 0;
    bool writable = true;
    // The first wait for room is made only when the socket has none: a send that goes at once
    // needs no wait before it (one system call less per packet, same results).
    bool waited = false;
    if (m_oCancel.isCancelled() || m_oSocket.fd() < 0)
        return 0;   // as the wait would have said
    while (writable && retries < allowed && sent < length) {
        const ssize_t n = ::send(m_oSocket.fd(), data + sent, static_cast<size_t>(length - sent), MSG_NOSIGNAL);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            // This first wait is not counted as a retry, and if no room comes within one slice the
            // result is 0.
            if (!waited && sent == 0) {
                waited = true;
                if (m_oSocket.waitWritable(kSliceMs) != HttpSocket::Wait::Ready)
                    return 0;
                continue;
            }
            writable = m_oSocket.waitWritable(kSliceMs) == HttpSocket::Wait::Ready;
            ++retries;
            continue;
        }
        // Any send that does not report a full socket restores the whole retry budget, so
        // timeoutMs limits a stall and not the total time.
        retries = 0;
        if (n <= 0)
            break;
        sent += n;
    }
    return sent;
}

// Succeeds only when every byte was handed over. After a failure part of the data may already have
// gone, and no count tells how much, so the stream cannot simply be resumed.
bool CStdSocket::m_F_b_SendWhole(const char* data, long length, int idleMs, SendFailure* why) {
    const auto fail = [why](SendFailure failure) {
        if (why)
            *why = failure;
        return false;
    };
    if (why)
        *why = SendFailure::None;
    if ((m_nType != 0 && m_nType != 2) || !data || length < 0 || !m_F_b_CheckSocketValid())
        return fail(SendFailure::Other);
    // A socket tells of room only once a good part of its buffer drained, which a slow reader
    // may take longer than `idleMs` to do while it takes bytes all the time: what counts is
    // whether the bytes not yet acknowledged by the peer go down, looked at while we wait.
    int64_t lastProgress = dud::platform::monotonicMs();
    int64_t unacknowledged = -1;
    long sent = 0;
    while (sent < length) {
        size_t n = 0;
        switch (m_oSocket.sendSome(data + sent, static_cast<size_t>(length - sent), n)) {
        case HttpSocket::Sent::Bytes:
            sent += static_cast<long>(n);
            lastProgress = dud::platform::monotonicMs();
            // New bytes raise the unacknowledged count, so a reading from before the send is no
            // longer a fair mark to compare with.
            unacknowledged = -1;
            continue;
        case HttpSocket::Sent::Reset: return fail(SendFailure::PeerReset);
        case HttpSocket::Sent::Closed: return fail(SendFailure::PeerClosed);
        case HttpSocket::Sent::Failed: return fail(SendFailure::Other);
        case HttpSocket::Sent::Full: break;
        }
        const int64_t now = dud::platform::monotonicMs();
        const int64_t queued = m_oSocket.unacknowledgedBytes();
        // The first reading after a send only sets the mark, since -1 means there is none. If the
        // next falls from 8000 to 6000, the peer is still taking data and the idle time starts
        // again, though the socket is still full.
        if (queued >= 0 && unacknowledged >= 0 && queued < unacknowledged)
            lastProgress = now;
        unacknowledged = queued;
        const int64_t left = lastProgress + std::max(idleMs, 0) - now;
        if (left <= 0)
            return fail(SendFailure::Idle);
        // The wait is cut to 100 ms at most, so the unacknowledged count is looked at often even
        // when idleMs is long.
        const HttpSocket::Wait wait = m_oSocket.waitWritable(static_cast<int32_t>(std::min<int64_t>(left, kSliceMs)));
        if (wait != HttpSocket::Wait::Ready && wait != HttpSocket::Wait::TimedOut)
            return fail(SendFailure::Other);
    }
    return true;
}

long CStdSocket::m_F_n_ReceviceSocket(char* buffer, long length, int timeoutMs) {
    if (m_nType != 0 && m_nType != 2)
        return -2;
    if (!buffer)
        return -4;
    // The first wait lasts up to 100 ms whatever timeoutMs says. timeoutMs only sets how many
    // reads may come up empty afterwards, 300 ms giving 3.
    const int allowed = timeoutMs / kSliceMs;
    if (length > 0)
        std::memset(buffer, 0, static_cast<size_t>(length));
    switch (m_oSocket.waitReadable(kSliceMs)) {
    case HttpSocket::Wait::TimedOut: return -5;
    case HttpSocket::Wait::Ready: break;
    default: return 0;
    }
    int retries = 0;
    bool readable = true;
    while (readable && retries < allowed && length > 0) {
        const ssize_t n = m_oSocket.receive(buffer, static_cast<size_t>(length));
        if (n == -1) {
            readable = m_oSocket.waitReadable(kSliceMs) == HttpSocket::Wait::Ready;
            ++retries;
            continue;
        }
        // The first read that brings bytes ends the call, so a caller that needs a full message
        // must call again. 0 stands for a closed connection and for an error alike.
        return n > 0 ? static_cast<long>(n) : 0;
    }
    return 0;
}

HttpSocket::Wait CStdSocket::m_F_e_WaitReadable(int timeoutMs) {
    if (m_nType != 0 && m_nType != 2)
        return HttpSocket::Wait::Failed;
    return m_oSocket.waitReadable(std::max(timeoutMs, 0));
}

// Makes one read without a wait of its own, so it belongs after m_F_e_WaitReadable. count is set
// on every path, also on failure.
HttpSocket::Received CStdSocket::m_F_e_ReceiveReady(char* buffer, long length, long& count) {
    count = 0;
    if ((m_nType != 0 && m_nType != 2) || !buffer || length <= 0 || m_oSocket.fd() < 0)
        return HttpSocket::Received::Failed;
    size_t got = 0;
    const HttpSocket::Received how = m_oSocket.receiveSome(buffer, static_cast<size_t>(length), got);
    count = static_cast<long>(got);
    return how;
}

void CStdSocket::m_S_ForceCloseSocket(SOCKET* socket) {
    // A null pointer means this object's own socket; otherwise the given socket is closed and
    // m_oSocket is not touched.
    if (!socket) {
        m_oSocket.close();
        m_bAborted = false;
        return;
    }
    g_S_ForceCloseSocket(*socket);
}

// The notice passes to the target; without a target it is destroyed on return.
void CStdSocket::m_S_PostSocketMsg(SOCKET_NOTIFICATION_MSG code, SOCKET socket, std::unique_ptr<SocketNotice> notice) {
    if (m_pNotify) {
        m_pNotify->m_S_OnSocketMsg(code, socket, std::move(notice));
        return;
    }
    // Nobody takes it: an accepted socket must not leak.
    if (code == SOCKET_ACCEPTED && socket >= 0)
        g_S_ForceCloseSocket(socket);
}

void CStdSocket::m_S_Wake() { m_oCancel.cancel(); }

void CStdSocket::m_S_AbortConnection() {
    const int fd = m_oSocket.fd();
    // The exchange lets only the first of several callers go on to cut the connection.
    if (fd < 0 || m_bAborted.exchange(true))
        return;
    // Linger on with time zero makes the later close drop unsent data and reset the connection.
    // The shutdown wakes a thread waiting on the socket, while the descriptor stays open so that
    // its number cannot be reused under that thread.
    const linger abort = {1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    ::shutdown(fd, SHUT_RDWR);
}

} // namespace MyLib
