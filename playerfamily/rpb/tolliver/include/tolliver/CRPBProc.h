#pragma once
// One end of a remote playback connection. A client object connects to a recorder and queues
// requests; a server object wraps a socket the recorder accepted and answers the commands it
// receives from its recording roots. Each object runs a receive and a send thread; everything
// it sends goes through one queue, so messages never interleave. A small message that finds
// the queue empty, no message being written and everything sent before arrived at the peer
// (so it cannot wait for room) is written at once by the thread that queues it (a request by the owner, an answer by the receive thread),
// which spares a thread hand-off on each side of a round trip; whoever writes, one message is
// written at a time, in queue order. Likewise a client's owner waiting for a direct reply with
// no reply callback set reads the socket itself, so the reply wakes it alone; the receive
// thread steps aside meanwhile and takes over again once the owner has not read for 20 ms.
// Whoever reads, one thread at a time feeds the one packet receiver and owns the file a reply is
// written to: a receive thread that ends while the owner reads leaves that file to the owner.
// Idle connections send a keep-alive every 5 s; one that hears nothing for 10 s is lost
// (notice code 1).
//
// Notices (connect failed, connection lost) go to the owner's ISocketNotification on the
// thread that raises them. Tables and GOPs go to the reply callback on the receive thread.
// Stopping is cooperative and the owner's: m_S_Uninit (and the destructor) runs on the owner's
// thread, the one that requests and waits, and joins both threads; it is not to be called from
// another thread while the owner uses the object. Another thread cancels a client through
// m_S_Cancel, which ends its connect, its direct-reply wait and its pause at once (the socket's
// stop token wakes every poll, the stop wakes every condition wait) and for good. Every wait
// (the send thread's queue, a direct reply) wakes on its event or on a stop, never by polling.
//
// The server role holds only what its own limits allow, whatever a peer claims: a message of
// at most kServerMessageCap bytes that must be finished within three receive time-outs, at
// most kMaxQueuedBytes waiting to be sent (a command's answers then wait for room, so the peer
// is paced by what it reads), a peer that takes nothing of a packet for the send time-out (however
// slowly it reads otherwise, it is kept while bytes leave) ends the connection, and at most kMaxServerConnections connections per process (a connection beyond
// is closed at m_S_Init and reported lost). A connection that ends, or a connection that
// cannot start, is reported with notice code 1; its queue is emptied then.

#include <tolliver/PacketReceiver.h>
#include <tolliver/RpbPackets.h>
#include <tolliver/TolliverExport.h>

#include <drumlet/CLoadDataByFile.h>
#include <oskavel/CMemManage.h>
#include <oskavel/CPtrListCS.h>
#include <oskavel/CStdSocket.h>
#include <platform/ProgressFloor.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace MyLib {

class TOLLIVER_EXPORT CRPBProc : public CStdSocket {
public:
    // (user data, data, length, code: GOP index, -2 index table, -1 profile table; kind 1 video,
    // 2 audio, 3 text)
    using ReplyCallback = void (*)(void* user, char* data, int length, int code, int kind);

    // Limits of the server role (see above).
    static constexpr size_t kMaxQueuedBytes = 8u << 20;
    static constexpr int kMaxServerConnections = 32;
    static constexpr uint32_t kServerMessageCap = dud::tolliver::PacketReceiver::kCommandCap;
    static constexpr int kMessageWindowTimeouts = 3;
    // The largest message (on the wire) written at once by the thread that queues it.
    static constexpr size_t kDirectWriteBytes = 16 * RPBDef::kPacketSize;

    CRPBProc();
    // A server for an accepted socket over the roots of `paths` (kept by the caller).
    CRPBProc(SOCKET socket, const MyDef::st_PB_PathInfo* paths);
    ~CRPBProc() override;

    int m_F_n_ConnectTo(ISocketNotification* target, int id, const char* host, int port, int timeoutMs, int spare);
    void m_S_Init(ISocketNotification* target);
    void m_S_Uninit();
    void m_S_SendEmptyData();

    // ---- requests (nothing while not connected)
    void m_S_RequestRecDates(SYSTEMTIME start, SYSTEMTIME end);
    void m_S_RequestRecPeriodsList(const MyDef::st_PB_SearchInfo* search);
    void m_S_RequestIndex(const MyDef::st_PB_SearchInfo* search, bool second);
    void m_S_RequestGOP(int kind, unsigned long count, const unsigned long* indices);
    // The list file arrives as `destination` (a local path this object then accepts).
    void m_S_RequestBackupInfo(const char* destination, const MyDef::st_PB_SearchInfo* search, const char* cameraMask);
    void m_S_RequestFile(const char* remotePath, const char* localName);
    void m_S_RequestPlayerExe(const char* destination, const char* languageLibrary);
    void m_S_RequestDropBuffer();
    void m_S_ResponseDropBufferDone();
    void m_S_RequestBackupDat(const char* name, int first, int second);
    void m_S_RequestBackupImg(const char* name, const unsigned long* values, int n);

    // How a wait for a direct reply (or a file) ended, decided where it ended: a reply by the
    // reader that took it, the end of the connection by whoever ended it (first come, kept).
    enum class DirectReply {
        Arrived,          // a reply, its bytes handed out
        FileArrived,      // the file asked for, written by this reply at its local path
        NoFile,           // a file reply with no bytes: no file written
        FileRefused,      // a file reply under a name not asked for: nothing written
        Unwritable,       // a file reply that could not be made, written or put at its local path
        Cancelled,        // m_S_Cancel
        NoConnection,     // the connect failed, or none was made (m_F_e_ConnectOutcome says how)
        ConnectionLost,   // the connection failed otherwise (a wait or read that failed, our own side reset it)
        PeerClosed,       // the peer closed the connection in order
        PeerReset,        // the peer reset the connection
        Broken,           // the peer's bytes broke the packet framing
        Closed,           // the owner ended this client (m_S_Uninit)
        TimedOut,         // nothing at all, keep-alives included, for the receive time-out
        NoFirstByte,      // keep-alives, and no byte of the reply within its first-byte bound
        TooSlow,          // the reply's own bytes came below the progress floor
        OutOfStep,        // the stream lost step before the reply came whole (it may have been dropped)
        Running,          // never a wait's outcome: the connection has not ended (m_F_e_Ended)
    };
    // Our own: how long a reply may take. Its first byte within `firstByteMs` of the request
    // (0: the serving side's message window, kMessageWindowTimeouts receive time-outs), then
    // its own bytes (never keep-alives) above the one progress floor (platform::ProgressFloor)
    // while it owes some: 10 KiB over each 10 s, so a recorder that sends steadily at a few
    // KB/s goes on for ever and one that trickles fails within 20 s.
    struct ReplyBounds {
        int firstByteMs;
        dud::platform::ProgressFloor::Bounds floor;
    };
    static constexpr ReplyBounds kReplyBounds {0, {10000, 1024}};
    // Our own, for tests: the bounds of this client's replies (owner, before requests), and
    // those clients made from now on start with.
    void m_S_SetReplyBounds(const ReplyBounds& bounds);
    static void s_S_SetDefaultReplyBounds(const ReplyBounds& bounds);
    static ReplyBounds s_F_o_DefaultReplyBounds();
    // Our own: a keep-alive's whole head inside a reply's packets is judged by `judge`, once,
    // from the bytes that followed it (dud::tolliver::PacketReceiver::KeepAliveHead): content, or
    // a tear or undecided (the reply is not taken): for the replies to the requests that follow,
    // until replaced (empty: every head is undecided). `comparable` says where `judge` holds a
    // head of another shape to compare with (empty: anywhere): such a head is judged when its
    // reply ends, any other at sight. Both are called on whichever thread reads, under this
    // object's lock: they only look at what they hold.
    using HeadIs = dud::tolliver::PacketReceiver::HeadIs;
    using KeepAliveHead = dud::tolliver::PacketReceiver::KeepAliveHead;
    void m_S_TakeHeadsAsContent(std::function<HeadIs(const KeepAliveHead& head)> judge,
                                std::function<bool(uint32_t offset, uint32_t total)> comparable = {});
    struct Head {
        KeepAliveHead seen;   // where, and the bytes from it on
        HeadIs is;            // how it was taken
    };
    // Our own: the keep-alive heads the reply to the last request held, each as judged.
    std::vector<Head> m_F_v_Heads() const;
    // Waits for a direct reply (or a file) since the last request; on Arrived `data` and
    // `length` (when given) receive the reply, which stays this object's until the next request.
    DirectReply m_F_e_WaitDirect(char** data, int* length);
    // The same, true for a delivered reply (Arrived, FileArrived, NoFile).
    bool m_F_b_GetDirectData(char** data, int* length);
    // Our own: how this client ended, as recorded where that was seen (Running while its
    // connection runs, NoConnection before any connect; a failed connect says how through
    // m_F_e_ConnectOutcome).
    DirectReply m_F_e_Ended() const { return m_eEnd.load(); }
    // Our own: why the file of the last file reply that ended Unwritable could not be made,
    // written or put at its local path, as the call that failed told it.
    dud::platform::DiskFault m_F_e_WriteFault() const;
    // Our own: how the last connect ended.
    dud::platform::HttpSocket::Connect m_F_e_ConnectOutcome() const { return m_eConnect.load(); }
    // Our own, any thread: ends the connect, every wait and every pause of this client at once
    // and for good.
    void m_S_Cancel();
    bool m_F_b_Cancelled() const { return m_eEnd.load() == DirectReply::Cancelled; }
    // Our own, the owner's pause that a cancel cuts short: false when cancelled.
    bool m_F_b_Pause(int ms);

    static uint32_t m_F_n_CalPayloadCount(uint32_t length) { return dud::tolliver::slaveCount(length); }

    // Reply callback and its user data, set by the owner before requests.
    void* m_pCallbackUser = nullptr;
    ReplyCallback m_pReplyCallback = nullptr;

    bool m_F_b_EmptyGOP(int kind) const { return kind >= 1 && kind <= 3 && m_bEmptyGOP[kind - 1].load(); }
    int m_F_n_GetReplyCount() const { return m_nReplyCount.load(); }
    // Our own: shorter intervals for tests (keep-alive, receive time-out in ms).
    void m_S_SetTimeouts(int keepAliveMs, int receiveTimeoutMs);
    // Our own, for diagnostics and tests: bytes waiting in the send queue (the item being sent
    // included) and the most there ever were.
    size_t m_F_n_GetQueuedBytes() const;
    size_t m_F_n_GetQueuedPeak() const;
    // Our own: server connections of this process running now.
    static int m_S_ServerConnections();

protected:
    struct QueueItem {
        int32_t nType;
        CMemManage content;
    };
    // Hands one 1440-byte packet to the socket; overridden by test doubles. In the server role a
    // packet during which nothing leaves for the send time-out ends the connection, as does a
    // peer's reset, each logged with its cause.
    virtual void m_S_SendPacket(const uint8_t* packet);
    void m_S_Queue(int type, const std::vector<uint8_t>& content);
    void m_S_QueueFile(const std::string& source, const std::string& name, bool deleteAfter);
    void m_S_SplitDataToPackage(uint32_t number, uint8_t type, const uint8_t* content, uint32_t length);
    void m_S_SplitFileToPackage(uint32_t number, const char* source, const char* name);
    int m_F_n_NewDataArrive(uint8_t type, std::vector<uint8_t>& content);
    void m_S_Command(const uint8_t* content, size_t length);
    // Server role: sees every command first and returns true when it answered it itself. The
    // product's server answers none here, so codes it leaves alone (17, 18) stay unanswered.
    virtual bool m_F_b_OwnCommand(const uint8_t* content, size_t length) { return false; }
    // Server role: a new empty file in this connection's private folder, which goes with the
    // connection ("" when it cannot be made).
    std::string tempFile(const char* suffix);

private:
    void request(const std::vector<uint8_t>& content, bool resetReplies);
    // Records how this client ended where that is seen; false when an earlier end was recorded
    // (whoever recorded it stops and reports it).
    bool ended(DirectReply why);
    // A connect began the record anew as `state` (Running, or NoConnection when it failed); a
    // cancel stays.
    void endedAnew(DirectReply state);
    // Whose turn it is to read the socket, changed only by passTurn under m_muRead.
    enum class ReadTurn {
        Thread,           // the receive thread's: nobody reads now
        ThreadReads,      // the receive thread is between a read and the end of its feed
        OwnerWaits,       // the owner asked while the receive thread reads: handed over when it is done
        OwnerReads,       // the owner reads while it waits for a reply
        OwnerReadsAlone,  // the same, the receive thread gone: the owner drops the file it leaves
        OwnerLease,       // the owner read last, at m_nOwnerLast: the receive thread stays aside a while
        LostByOwner,      // the owner saw the connection end: the receive thread tells of it
    };
    // With m_muRead held: the one change of the turn; it drops the file a receive thread that
    // ended left to the owner, and wakes whoever waits for the new turn.
    void passTurn(ReadTurn to);
    // A client without a reply callback reads while it waits for a direct reply, so the reply
    // wakes this thread alone; the receive thread stays aside meanwhile and for a short lease
    // after, and takes over again when the owner has stopped asking.
    void readWhileWaiting();
    // The receive thread's end: the file being received goes, by whichever thread reads now.
    void dropFileOwned();
    // With m_muRead held: whether the owner reads, or did within its lease.
    bool ownerReads() const;
    // Receive thread: waits while the owner reads and takes the turn; Thread, ThreadReads when it
    // took it, LostByOwner, or nothing on a stop.
    std::optional<ReadTurn> waitOutOwner();
    // By whichever thread reads: one read of what is there, fed to the receiver. How the
    // connection ended with it, as the socket told it (PeerClosed, PeerReset, ConnectionLost) or
    // Broken when the bytes broke the framing; nothing while it goes on.
    std::optional<DirectReply> takeBytes();
    void startThreads();
    // Takes the socket for one message once no other thread writes; false after a stop. With
    // m_muQueue held.
    bool claimWriter(std::unique_lock<std::mutex>& lock);
    void releaseWriter();
    void writeKeepAlive();
    // Whether a message of `length` content bytes may be written now by the queueing thread.
    // With m_muQueue held.
    bool mayWriteAtOnce(int type, size_t length);
    void sendLoop();
    void receiveLoop();
    void clearQueue();
    // The send queue's only ways in and out: it holds QueueItems, owned by whoever took them out.
    void pushItem(std::unique_ptr<QueueItem> item);
    std::unique_ptr<QueueItem> popItem();
    // Sets the stop flag and wakes the send thread, queue producers and direct-reply waits.
    void stop();
    void countReply();
    // A file message ended: the file written under its private name takes its local path.
    void fileDone(dud::tolliver::PacketReceiver::FileEnd end);
    // The receiver lost step in the stream: the reply awaited may have been dropped.
    void lostStep();
    // The one change of the reply's end: the reply to the last request ended as `how` (a lost
    // step, the cancel's once cancelled, only while nothing else did; a cancel over a lost step).
    void replyEnded(DirectReply how);
    // A keep-alive's head inside a reply's packet, judged and noted.
    HeadIs keepAliveHead(const KeepAliveHead& head);
    bool headComparable(uint32_t offset, uint32_t total);
    // Owner: whether the reply keeps within its bounds (Arrived) or how it failed, and how long
    // the wait may last before the next look.
    DirectReply replyPace(int& waitMs);
    // The end of a counted server connection (once).
    void releaseServerSlot();
    bool acceptFile(const std::string& name, std::string& localPath);

    // server answers
    void m_S_GetRecDates(const uint8_t* content, size_t length);
    void m_S_GetRecPeriodsList(const uint8_t* content, size_t length);
    void m_S_GetIndex(const uint8_t* content, size_t length);
    void m_S_GetGOP(const uint8_t* content, size_t length);
    void m_S_GetBackupInfo(const uint8_t* content, size_t length);
    void m_S_GetFile(const uint8_t* content, size_t length);
    void m_S_GetPlayerExe(const uint8_t* content, size_t length);
    void m_S_Drop_Out_Buffer();
    // A private folder of this connection for its temporary files ("" when it cannot be made).
    std::string tempFolder();
    bool mayServe(const std::string& path, bool& temporary);

    std::thread m_thReceive;
    std::thread m_thSend;
    CPtrListCS m_listSend;
    // m_muQueue guards m_nQueued, m_nQueuedPeak, m_bWriting and m_nWriterWaits and orders queue changes against
    // a stop; m_cvItems wakes the send thread (an item, the socket free again) and keep-alive
    // writers waiting for the socket, m_cvRoom the producers waiting for room.
    mutable std::mutex m_muQueue;
    std::condition_variable m_cvItems;
    std::condition_variable m_cvRoom;
    size_t m_nQueued = 0;
    size_t m_nQueuedPeak = 0;
    bool m_bWriting = false;   // a thread is writing a message to the socket
    int m_nWriterWaits = 0;    // threads waiting for the socket to be free
    std::atomic<uint32_t> m_nLastSend {0};
    std::atomic<bool> m_bServerSlot {false};
    std::atomic<int32_t> m_nMessage {0};
    CLoadDataByFile m_oLoader;
    const MyDef::st_PB_PathInfo* m_pPathInfo = nullptr;
    std::atomic<uint32_t> m_nLastActivity {0};
    std::atomic<uint32_t> m_nLastReceive {0};
    std::atomic<int32_t> m_nReplyCount {0};
    // How this client ended, Running while it has not; see ended(). A cancel stays.
    std::atomic<DirectReply> m_eEnd {DirectReply::NoConnection};
    std::atomic<dud::platform::HttpSocket::Connect> m_eConnect {dud::platform::HttpSocket::Connect::Failed};
    // With m_muReply: how the reply to the last request ended, none while it has not; the keep-
    // alive heads it held; what judges such a head.
    std::optional<DirectReply> m_oReplyEnd;
    std::vector<Head> m_vHeads;
    std::function<HeadIs(const KeepAliveHead&)> m_fnJudgeHead;
    std::function<bool(uint32_t, uint32_t)> m_fnHeadComparable;
    dud::platform::DiskFault m_eWriteFault = dud::platform::DiskFault::None;
    // The reply's progress: content bytes of replies taken and what the one being received owes
    // (by whichever thread reads), and the owner's look at them since the request.
    std::atomic<uint64_t> m_nReplyMoved {0};
    std::atomic<uint64_t> m_nReplyOwed {0};
    ReplyBounds m_oReplyBounds = s_F_o_DefaultReplyBounds();
    int64_t m_nAskedMs = 0;
    uint64_t m_nMovedAtAsk = 0;
    dud::platform::ProgressFloor m_oPace {kReplyBounds.floor};
    // Whoever reads the socket feeds this one receiver; m_muRead decides who that is.
    std::unique_ptr<dud::tolliver::PacketReceiver> m_pReceiver;
    std::vector<char> m_vReceiveBuffer;   // the reader's, one reader at a time
    std::mutex m_muRead;   // guards the turn and m_nOwnerLast
    std::condition_variable m_cvRead;   // the turn changed, or a stop
    ReadTurn m_eTurn = ReadTurn::Thread;
    uint32_t m_nOwnerLast = 0;
    mutable std::mutex m_muReply;   // guards m_oReply and the reply state below between the readers and the owner
    std::condition_variable m_cvReply;   // with m_muReply: a reply counted, or a stop
    CMemManage m_oReply;
    std::vector<uint8_t> m_vReplyCopy;
    std::atomic<bool> m_bEmptyGOP[3] {false, false, false};
    std::string m_strHost;
    int m_nPort = 0;
    int m_nId = 0;
    std::atomic<int> m_nKeepAlive {5000};
    std::atomic<int> m_nReceiveTimeout {10000};
    std::mutex m_muFiles;   // guards the two sets and the two paths below
    std::set<std::string> m_setAsked;      // local names of files the client asked for
    // The file being received: its local path and the private name it is written under until
    // it ended whole, so nothing at the local path before it is ever taken for it.
    std::string m_strFileTarget;
    std::string m_strFilePart;
    std::set<std::string> m_setTemporary;  // temporary files of this server connection
    std::string m_strTempFolder;
    bool m_bServer = false;
};

} // namespace MyLib
