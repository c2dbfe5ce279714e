#pragma once
// A play slot's recordings on a recorder, read through the remote playback protocol: one
// connection per object (the server's GOP indices refer to the last table build of their
// connection). The wire tables become the engine's tables; GOPs are fetched by index in small
// batches and each one's length is learnt from its reply. Every reply is outside data: tables
// whose count does not fit their length or whose names lack a NUL are refused, GOP replies for
// indices not asked are skipped. A time-out, a lost connection or a cancel gives "no data".

#include <corvanel/PlaybackPorts.h>
#include <oskavel/CStdSocket.h>
#include <platform/CancelToken.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace MyLib {
class CRPBProc;
}

namespace dud::dovrakin::internal {

struct RemoteTarget {
    std::string host;
    int port = 0;
    int connectionId = 0;            // the play slot, or -1
    // The set-up's or the export's own cancel (may be null), held by every source made for it:
    // it ends the connect and the waits for the tables and for GOPs at once.
    std::shared_ptr<const dud::platform::CancelToken> cancel;
    int connectTimeoutMs = 3000;
    int replyTimeoutMs = 10000;      // tables, and each GOP batch
    int keepAliveMs = 5000;
};

// The time-outs new targets start with (tests shorten them before a set-up).
struct RemoteTimeouts {
    std::atomic<int> connectMs {3000};
    std::atomic<int> replyMs {10000};
    std::atomic<int> keepAliveMs {5000};
};
RemoteTimeouts& remoteTimeouts();

// Wire table -> engine table (count, then rows of the engine's size); empty when refused.
std::vector<uint8_t> engineProfileTable(int stream, const uint8_t* wire, size_t length);
std::vector<uint8_t> engineIndexTable(const uint8_t* wire, size_t length);

class CRemoteRecordSource : public dud::corvanel::RecordingSource,
                            private MyLib::CStdSocket::ISocketNotification {
public:
    // Notices of the connection (1 lost, 2 connect failed), on the thread that raised them.
    using NoticeSink = std::function<void(int code, std::unique_ptr<MyLib::CStdSocket::SocketNotice>)>;
    // The sink's code (besides the socket's lost and failed connections) for a recorder that was
    // reached but sent no tables within the reply time-out.
    static constexpr int vs_nNoAnswer = 100;

    CRemoteRecordSource(RemoteTarget target, NoticeSink sink);
    ~CRemoteRecordSource() override;

    void loadIndex(const MyDef::st_PB_SearchInfo& search) override;
    const uint8_t* profileTable(int stream) const override;
    const uint8_t* indexTable(int stream) const override;
    void prepareGops(int stream, const std::vector<int>& gops) override;
    int loadGop(int stream, uint32_t gop, char* buffer, int size) override;

    bool m_F_b_Connected() const;
    // GOP batch round trips so far and the time each took (ms), for measurements.
    std::vector<uint32_t> m_F_v_BatchTimes() const;

    static constexpr int vs_nBatch = 8;

private:
    static void onReply(void* user, char* data, int length, int code, int kind);
    void m_S_OnSocketMsg(MyLib::CStdSocket::SOCKET_NOTIFICATION_MSG code, MyLib::SOCKET socket,
                         std::unique_ptr<MyLib::CStdSocket::SocketNotice> notice) override;
    bool connect();
    bool keepGoing() const { return !m_target.cancel || !m_target.cancel->isCancelled(); }

    RemoteTarget m_target;
    NoticeSink m_fnSink;
    std::unique_ptr<MyLib::CRPBProc> m_pClient;
    // Passes the target's cancel on to the client and to the waits for replies.
    std::unique_ptr<dud::platform::CancelToken::Subscription> m_pCancelLink;
    std::atomic<bool> m_bLost {false};
    bool m_bTried = false;

    mutable std::mutex m_mutex;   // guards everything below between the receive thread and the engine
    std::condition_variable m_cvReply;
    std::array<std::vector<uint8_t>, 4> m_aWireProfile, m_aWireIndex;   // by stream 1-3
    std::array<bool, 4> m_aGotProfile {}, m_aGotIndex {};
    bool m_bAskingTables = false;
    std::set<std::pair<int, uint32_t>> m_setAsked;
    std::map<std::pair<int, uint32_t>, std::vector<uint8_t>> m_mapGops;
    std::vector<uint32_t> m_vBatchTimes;

    // Built by loadIndex; afterwards only GOP lengths change, under the engine's load lock.
    std::array<std::vector<uint8_t>, 4> m_aProfile, m_aIndex;
};

} // namespace dud::dovrakin::internal
