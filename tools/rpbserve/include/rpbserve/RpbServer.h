#pragma once
// A recorder's remote playback side over recording roots: one server CRPBProc per accepted
// connection, answering what the product's server answers and, as a recorder does, the backup
// requests of BackupAnswers.h; with switches that make it misbehave for tests.

#include <rpbserve/BackupAnswers.h>

#include <oskavel/CStdSocket.h>

#include <memory>
#include <string>
#include <vector>

namespace MyDef {
struct st_PB_PathInfo;
}

namespace dud::rpbserve {

struct ServerOptions {
    std::vector<std::string> roots;
    int dropAfter = -1;          // answers before the connection is closed (-1 never)
    bool stall = false;          // send nothing at all, keep-alives included
    bool garbage = false;        // random bytes instead of packets
    int keepAliveMs = 5000;
    int receiveTimeoutMs = 10000;
    // The protocol has no login, so a place is held only by asking: a connection that asks for
    // nothing (keep-alives only) for this long while nothing is being sent to it is closed,
    // which frees its place for a client that does (0: never).
    int idleCloseMs = 120'000;
    BackupOptions backup;
    // Hangs at answer `hangAt` (0 the first) of message type `hangType` (-1 never) and answers
    // nothing from then on: Silent sends nothing at all (a recorder pulled off the network),
    // KeepAlives keeps the connection alive with keep-alives only, CutReply sends half of that
    // answer's first packet and then nothing, CutThenKeepAlives that half and then keep-alives
    // only (whole packets after a torn one), CutThenClose that half and then an orderly close of
    // our side, CutThenReset that half and then a reset of the connection. "hang" goes to the
    // request log when it begins.
    // TearOnce does not hang: it sends half of that answer's first packet, then the first half
    // of a keep-alive (a sender that gave up on two sends), and everything after it whole.
    // TearEvery tears that answer and every later one of its type. The tears count the answers
    // of all connections together: a client that asks again on a new connection is torn again
    // by TearEvery, and not by TearOnce.
    // Pace: that answer's own bytes go `trickleBytes` every `trickleMs` from its first on, on a
    // schedule a late piece catches up with; its packets' heads and unused bytes, keep-alives
    // and later answers go at once; logs "hang" when it begins.
    enum class Hang { Silent, KeepAlives, CutReply, CutThenKeepAlives, CutThenClose, CutThenReset, TearOnce, TearEvery, Trickle, Pace };
    int hangType = -1;
    int hangAt = 0;
    Hang hang = Hang::Silent;
    // The keep-alive a tear sends half of leaves its unused bytes as a sender's buffer held
    // them, not zeros.
    bool noisyTears = false;
    // Where a tear puts the keep-alive's head: this many bytes before the answer's end (0: half
    // its first packet), the packet that holds that place sent up to it, then the keep-alive to
    // the packet's length, then the rest whole. The same place in every shape of a request.
    int tearFromEnd = 0;
    // What every keep-alive (whole or torn) carries after its head: zeros, the same bytes each
    // time (a sender's buffer never cleared), or other bytes each time.
    enum class AliveFill { Zeros, Fixed, Changing };
    AliveFill aliveFill = AliveFill::Zeros;
    // Whole keep-alives inside answers of type `aliveType` (-1: none) from its answer
    // `aliveFrom` on (0 the first, counted over all connections), as a recorder sends them whose
    // keep-alive goes out on another thread: between two packets of each answer of more than one
    // packet, right after its master (AfterMaster) or after one drawn at random (Random); and,
    // with `aliveForLast`, one in place of answer `aliveFrom`'s last packet, which never goes.
    // Each goes to the request log as "alive".
    enum class AliveBetween { None, AfterMaster, Random };
    AliveBetween aliveBetween = AliveBetween::None;
    bool aliveForLast = false;
    int aliveType = -1;
    int aliveFrom = 0;
    // Trickle: that answer's first packet goes whole, then every packet after it (the answer's
    // others, keep-alives, later answers) goes out `trickleBytes` at a time, one piece every
    // `trickleMs`; logs "hang" when it begins. Pace: see above.
    int trickleBytes = 0;
    int trickleMs = 0;
};

// Serves connections, accepted by a CStdSocket listener it is the target of or handed over by
// serve(); each server ends with its connection. `paths` and `options` outlive the set.
class ServerSet : public MyLib::CStdSocket::ISocketNotification {
public:
    ServerSet(const MyDef::st_PB_PathInfo* paths, const ServerOptions& options);
    ~ServerSet() override;
    ServerSet(const ServerSet&) = delete;
    ServerSet& operator=(const ServerSet&) = delete;

    // Takes an accepted socket and serves it.
    void serve(MyLib::SOCKET socket);
    void m_S_OnSocketMsg(MyLib::CStdSocket::SOCKET_NOTIFICATION_MSG code, MyLib::SOCKET socket,
                         std::unique_ptr<MyLib::CStdSocket::SocketNotice>) override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace dud::rpbserve
