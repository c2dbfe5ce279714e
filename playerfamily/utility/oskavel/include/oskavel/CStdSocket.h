#pragma once
// The player family's TCP endpoint, one of three kinds fixed at construction: a client that
// connects with a time-out, a listener whose own thread accepts connections and hands each
// accepted socket to its owner, or an accepted connection that adopts such a socket. Sends and
// receives wait in 100 ms slices, so a caller's time-out holds without blocking calls; every
// wait also wakes when the object is being stopped (m_S_Wake, the destructor).
//
// Notifications go to an owner's callback on the thread that raises them (the listen thread
// for accepted sockets); the owner decides where it acts on them. Send and receive may run on
// two threads at once; closing belongs to the owner once those threads have ended.

#include <oskavel/OskavelExport.h>

#include <platform/CancelToken.h>
#include <platform/HttpSocket.h>
#include <platform/TcpListener.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace MyLib {

using SOCKET = int;
constexpr SOCKET INVALID_SOCKET = -1;

class OSKAVEL_EXPORT CStdSocket {
public:
    enum SOCKET_NOTIFICATION_MSG : int {
        SOCKET_ACCEPTED = 0,           // socket: the accepted one (INVALID_SOCKET when the listener stops)
        SOCKET_CONNECTION_LOST = 1,    // notice of the connection
        SOCKET_CONNECT_FAILED = 2,     // notice of the connection
    };
    // Which connection a notice is about; the host is cut to 299 characters.
    struct SocketNotice {
        int32_t nId = 0;
        char szHost[300] = {};
        int32_t nPort = 0;
        SOCKET nSocket = INVALID_SOCKET;
        static std::unique_ptr<SocketNotice> make(int32_t id, const std::string& host, int32_t port, SOCKET socket);
    };
    // The owner's receiver of notifications (the window of the original message).
    class ISocketNotification {
    public:
        virtual ~ISocketNotification() = default;
        // An accepted socket belongs to the receiver from here on (adopt or close it).
        virtual void m_S_OnSocketMsg(SOCKET_NOTIFICATION_MSG code, SOCKET socket,
                                     std::unique_ptr<SocketNotice> notice) = 0;
    };

    // 0 client, 1 listener, 2 accepted connection (3 is kept and does nothing).
    explicit CStdSocket(int type = 0);
    virtual ~CStdSocket();
    // Two objects sharing one socket and one thread would close them twice.
    CStdSocket(const CStdSocket&) = delete;
    CStdSocket& operator=(const CStdSocket&) = delete;

    int m_S_SetSocketType(int type);
    bool m_F_b_CheckSocketValid() const;
    SOCKET m_F_n_GetSocket() const { return m_F_b_CheckSocketValid() ? m_oSocket.fd() : INVALID_SOCKET; }
    // IPv4 address in host byte order; 0xFFFFFFFF for null or a name that does not resolve.
    // Dotted addresses ("255.255.255.255" too) never cause a name look-up.
    static uint32_t GetIPAddress(const char* host);
    void m_S_SetWndNotification(ISocketNotification* target) { m_pNotify = target; }

    // A client without a socket only: 1 when connected within the time-out (ms <= 0: no limit
    // of ours); 0 otherwise, leaving no socket. A stop (m_S_Wake) ends the wait at once. `how`,
    // when given, says how the connect ended (Failed for an object that may not connect).
    int m_F_n_ConnectTo(const char* host, int port, int timeoutMs, int spare,
                        dud::platform::HttpSocket::Connect* how = nullptr);
    // A listener without a thread only (else 0): binds the listen address and the port (0: a
    // free one, see m_F_n_GetListenPort) and starts the accept thread; 1.
    int m_F_n_CreateListenThread(int port, ISocketNotification* target, int protocol = 6);
    // Dotted address the listener binds; 127.0.0.1 unless set before the thread starts.
    void m_S_SetListenAddress(const char* dotted) { m_strListenAddress = dotted ? dotted : ""; }
    int m_F_n_GetListenPort() const { return m_oListener.port(); }
    // Accepted-connection objects only: 1 and the socket adopted; else 0.
    int m_S_SetConnectedSocket(SOCKET socket);

    // The count sent; 0 when the first 100 ms pass without room; -2 wrong kind; -4 no data.
    long m_F_n_SendSocket(const char* data, long length, int timeoutMs);
    // Why m_F_b_SendWhole gave up.
    enum class SendFailure { None, Idle, PeerReset, PeerClosed, Other };
    // Our own: all `length` bytes, for as long as the peer goes on taking what was sent before;
    // false once nothing left for `idleMs` (neither acknowledged by the peer nor taken into the
    // socket), the peer reset or closed the connection, the connection failed, the object was
    // stopped or this is not a connection. `why`, when given, says which.
    bool m_F_b_SendWhole(const char* data, long length, int idleMs, SendFailure* why = nullptr);
    // One read: a positive count; 0 for a closed or failed connection (or a stop); -5 when
    // nothing arrived within the first 100 ms; -2 wrong kind; -4 no buffer.
    long m_F_n_ReceviceSocket(char* buffer, long length, int timeoutMs);

    // Hard close (reset, not an orderly shutdown) of the own socket (null) or of `socket`.
    void m_S_ForceCloseSocket(SOCKET* socket = nullptr);
    void m_S_PostSocketMsg(SOCKET_NOTIFICATION_MSG code, SOCKET socket, std::unique_ptr<SocketNotice> notice);

protected:
    // Ends every wait of this object at once and for good (both directions of the connection).
    void m_S_Wake();
    // Resets the connection under running senders and receivers: they fail, the descriptor
    // stays reserved until m_S_ForceCloseSocket, and the object no longer counts as connected.
    void m_S_AbortConnection();
    bool m_F_b_Stopping() const { return m_bStop.load(); }
    // Our own: whether everything sent so far has reached the peer (a short send then goes
    // into an empty send buffer without waiting).
    bool m_F_b_SendDrained() const { return m_oSocket.unacknowledgedBytes() == 0; }
    // Our own, for two readers that agree on who reads before bytes are taken: waits up to
    // `timeoutMs` for bytes without taking them: Ready when some are there (or the connection
    // ended: the read tells), TimedOut when none came, Stopped for a stop (m_S_Wake), Failed
    // when the wait itself failed or this is no connection.
    dud::platform::HttpSocket::Wait m_F_e_WaitReadable(int timeoutMs);
    // Our own: one read of what is there, without waiting, as the socket tells it: Bytes with
    // `count` set, Nothing, Closed by the peer, Reset by it, or Failed (also for no connection,
    // the wrong kind or no buffer); `count` 0 but for Bytes.
    dud::platform::HttpSocket::Received m_F_e_ReceiveReady(char* buffer, long length, long& count);
    void m_S_SetStop(bool stop) { m_bStop.store(stop); }
    // Our own: waits up to `timeoutMs`; true at once when the object is being stopped (m_S_Wake).
    bool m_F_b_WaitWake(int timeoutMs) const { return m_oCancel.waitFor(static_cast<uint32_t>(std::max(timeoutMs, 0))); }

private:
    void listenLoop();

    std::atomic<bool> m_bStop {false};
    dud::platform::CancelToken m_oCancel;
    dud::platform::HttpSocket m_oSocket {m_oCancel.fd()};
    dud::platform::TcpListener m_oListener;
    std::atomic<bool> m_bAborted {false};
    int m_nType;
    std::thread m_thListen;
    int m_nPort = 0;
    int m_nProtocol = 6;
    std::string m_strListenAddress = "127.0.0.1";
    ISocketNotification* m_pNotify = nullptr;
};

} // namespace MyLib
