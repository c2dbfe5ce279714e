#include <rpbserve/RpbServer.h>

#include <oskavel/MyFunc.h>
#include <platform/CancelToken.h>
#include <platform/Tick.h>
#include <tolliver/CRPBProc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace dud::rpbserve {

namespace {

class Server;

// Learns which servers' connections ended.
class Retirement {
public:
    virtual ~Retirement() = default;
    virtual void retire(Server* server) = 0;
};

class Server : public MyLib::CRPBProc, private MyLib::CStdSocket::ISocketNotification {
public:
    Server(MyLib::SOCKET socket, const MyDef::st_PB_PathInfo* paths, const ServerOptions& options, Retirement& owner)
        : CRPBProc(socket, paths), m_options(options), m_owner(owner), m_random(std::random_device {}()) {
        m_S_SetTimeouts(options.keepAliveMs, options.receiveTimeoutMs);
    }
    // The send thread calls our override: it must end before this part of the object does.
    ~Server() override { m_S_Uninit(); }
    void start() { m_S_Init(this); }

    // Closes the connection once it has asked for nothing for idleCloseMs up to `nowMs` while
    // nothing of ours waited to be sent (a long answer is not idleness); its end is retired as
    // any other.
    void closeIfIdle(int64_t nowMs) {
        if (m_F_n_GetQueuedBytes() != 0)
            m_nLastAskedMs = nowMs;
        if (m_bIdleClosed || nowMs - m_nLastAskedMs.load() < m_options.idleCloseMs)
            return;
        m_bIdleClosed = true;
        MyLib::g_S_Debug("Remote playback: nothing asked for %d ms, connection closed", m_options.idleCloseMs);
        m_S_AbortConnection();
    }

private:
    // The end of the connection (on the receive thread, or at start when it cannot be served).
    void m_S_OnSocketMsg(MyLib::CStdSocket::SOCKET_NOTIFICATION_MSG code, MyLib::SOCKET,
                         std::unique_ptr<MyLib::CStdSocket::SocketNotice>) override {
        if (code == MyLib::CStdSocket::SOCKET_CONNECTION_LOST)
            m_owner.retire(this);
    }

protected:
    void m_S_SendPacket(const uint8_t* packet) override {
        if (m_options.stall || m_bSilent || hangs(packet))
            return;
        if (m_options.garbage) {
            uint8_t noise[RPBDef::kPacketSize];
            for (uint8_t& b : noise)
                b = static_cast<uint8_t>(m_random() % 35);   // never a '$'
            CRPBProc::m_S_SendPacket(noise);
            return;
        }
        const bool answer = packet[8] == 0 && packet[17] != RPBDef::MSG_COMMAND;
        if (answer && m_options.dropAfter >= 0 && m_nAnswers++ >= m_options.dropAfter) {
            m_S_AbortConnection();
            return;
        }
        const Alive alive = aliveAbout(packet);
        if (alive == Alive::InPlace) {
            sendKeepAlive();
            return;
        }
        sendFilled(packet);
        if (alive == Alive::After)
            sendKeepAlive();
    }

    // Runs on the receive thread, one command at a time.
    bool m_F_b_OwnCommand(const uint8_t* content, size_t length) override {
        if (asksForSomething(content[0]))
            m_nLastAskedMs = dud::platform::monotonicMs();
        const BackupOptions& b = m_options.backup;
        switch (content[0]) {
        case RPBDef::CMD_BACKUP_INFO:
            return b.embedded && answerList(content, length);
        case RPBDef::CMD_FILE:
            // A recorder path comes back here as the root's path, and is counted then.
            if (b.embedded && redirectFile(content, length))
                return true;
            if (b.stallAfterFiles >= 0 && m_nFiles++ >= b.stallAfterFiles)
                m_bSilent = true;
            return false;
        case RPBDef::CMD_BACKUP_DAT: case RPBDef::CMD_BACKUP_IMG: {
            if (!b.answer && !b.embedded)
                return false;
            if (b.stopAfter >= 0 && m_nBatches >= b.stopAfter) {
                m_S_AbortConnection();
                return true;
            }
            if (b.stallAfter >= 0 && m_nBatches >= b.stallAfter)
                m_bSilent = true;
            std::vector<uint8_t> reply;
            std::string line;
            const bool index = content[0] == RPBDef::CMD_BACKUP_DAT;
            const bool read = index ? answerIndexBatch(m_options.roots, b, content, length, reply, line, &m_batchFiles)
                                    : answerGopBatch(m_options.roots, b, content, length, reply, line, &m_batchFiles);
            if (!read)
                return true;
            log(line);
            ++m_nBatches;
            m_S_Queue(index ? RPBDef::MSG_DIRECT_17 : RPBDef::MSG_DIRECT_18, reply);
            return true;
        }
        default:
            return false;
        }
    }

private:
    // A packet as it goes, a keep-alive with the bytes after its head the options give.
    void sendFilled(const uint8_t* packet) {
        if (m_options.aliveFill != ServerOptions::AliveFill::Zeros && isKeepAlive(packet)) {
            uint8_t filled[RPBDef::kPacketSize];
            fillKeepAlive(packet, filled, m_options.aliveFill);
            CRPBProc::m_S_SendPacket(filled);
            return;
        }
        CRPBProc::m_S_SendPacket(packet);
    }
    void sendKeepAlive() {
        log("alive");
        dud::tolliver::splitMessage(0, RPBDef::MSG_COMMAND, &kKeepAlive, 1, [&](const uint8_t* alive) { sendFilled(alive); });
    }
    // Where a whole keep-alive goes about `packet` of an answer, as the options say (by one
    // writer at a time).
    enum class Alive { None, After, InPlace };
    Alive aliveAbout(const uint8_t* packet) {
        if (m_options.aliveType < 0)
            return Alive::None;
        if (packet[8] == 0) {
            if (packet[17] == RPBDef::MSG_COMMAND)
                return Alive::None;
            m_bAliveIn = false;
            const uint32_t slaves = dud::drumlet::getU32(packet + 13);
            if (packet[17] != m_options.aliveType)
                return Alive::None;
            const int seen = s_nAliveSeen++;
            if (seen < m_options.aliveFrom || slaves == 0)
                return Alive::None;
            using Between = ServerOptions::AliveBetween;
            m_bAliveIn = true;
            m_nAliveMessage = dud::drumlet::getU32(packet + 4);
            m_nAliveSlaves = slaves;
            m_nAliveAfter = m_options.aliveBetween == Between::AfterMaster ? 0
                            : m_options.aliveBetween == Between::Random  ? static_cast<uint32_t>(m_random() % slaves)
                                                                          : slaves;
            m_bAliveForLast = m_options.aliveForLast && seen == m_options.aliveFrom;
            return m_nAliveAfter == 0 ? Alive::After : Alive::None;
        }
        if (!m_bAliveIn || dud::drumlet::getU32(packet + 4) != m_nAliveMessage)
            return Alive::None;
        // Its place in the answer, the master 0.
        const uint32_t place = dud::drumlet::getU32(packet + 9) + 1;
        if (place == m_nAliveSlaves && m_bAliveForLast)
            return Alive::InPlace;
        return place == m_nAliveAfter ? Alive::After : Alive::None;
    }
    // Whether the hang of the options holds `packet` back (it begins at the answer it names).
    bool hangs(const uint8_t* packet) {
        const bool master = packet[8] == 0;
        const bool once = m_options.hang == ServerOptions::Hang::TearOnce;
        const bool every = m_options.hang == ServerOptions::Hang::TearEvery;
        if (once || every) {
            // A later packet of the answer being torn: the one that holds the place.
            if (m_nTearIn > 0 && !master && dud::drumlet::getU32(packet + 4) == m_nTearMessage && --m_nTearIn == 0) {
                tear(packet, m_nTearAt);
                return true;
            }
            if (!master || packet[17] != m_options.hangType)
                return false;
            const int seen = s_nTearSeen++;
            if (once ? seen != m_options.hangAt : seen < m_options.hangAt)
                return false;
            if (m_options.tearFromEnd <= 0) {
                tear(packet, RPBDef::kPacketSize / 2);
                return true;
            }
            const uint32_t total = dud::drumlet::getU32(packet + 9);
            const uint32_t place = total - std::min<uint32_t>(total, static_cast<uint32_t>(m_options.tearFromEnd));
            if (place < RPBDef::kMasterContent) {
                tear(packet, RPBDef::kMasterHeader + place);
                return true;
            }
            m_nTearIn = 1 + static_cast<int>((place - RPBDef::kMasterContent) / RPBDef::kSlaveContent);
            m_nTearAt = RPBDef::kSlaveHeader + (place - RPBDef::kMasterContent) % RPBDef::kSlaveContent;
            m_nTearMessage = dud::drumlet::getU32(packet + 4);
            return false;
        }
        if (m_options.hang == ServerOptions::Hang::Pace) {
            const bool command = master && packet[17] == RPBDef::MSG_COMMAND;
            if (!m_bHung && master && packet[17] == m_options.hangType && m_nHangSeen++ == m_options.hangAt) {
                m_bHung = true;
                m_nPaced = dud::drumlet::getU32(packet + 4);
                m_nPaceNextMs = dud::platform::monotonicMs();
                log("hang");
            }
            if (!m_bHung || command || dud::drumlet::getU32(packet + 4) != m_nPaced)
                return false;
            pace(packet);
            return true;
        }
        if (m_options.hang == ServerOptions::Hang::Trickle) {
            if (m_bHung) {
                for (size_t at = 0; at < RPBDef::kPacketSize && !m_F_b_Stopping(); at += size_t(m_options.trickleBytes)) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(m_options.trickleMs));
                    m_F_n_SendSocket(reinterpret_cast<const char*>(packet) + at,
                                     long(std::min(size_t(m_options.trickleBytes), RPBDef::kPacketSize - at)), 10000);
                }
                return true;
            }
            if (master && packet[17] == m_options.hangType && m_nHangSeen++ == m_options.hangAt) {
                m_bHung = true;
                log("hang");
            }
            return false;
        }
        if (!m_bHung && master && packet[17] == m_options.hangType && m_nHangSeen++ == m_options.hangAt) {
            m_bHung = true;
            log("hang");
            using Hang = ServerOptions::Hang;
            const Hang h = m_options.hang;
            if (h == Hang::CutReply || h == Hang::CutThenKeepAlives || h == Hang::CutThenClose || h == Hang::CutThenReset)
                m_F_n_SendSocket(reinterpret_cast<const char*>(packet), RPBDef::kPacketSize / 2, 10000);
            if (h == Hang::CutThenClose)
                ::shutdown(m_F_n_GetSocket(), SHUT_WR);
            if (h == Hang::CutThenReset)
                resetConnection();
            return true;
        }
        if (!m_bHung)
            return false;
        const bool keepAlive = master && packet[17] == RPBDef::MSG_COMMAND && dud::drumlet::getU32(packet + 9) == 1 &&
                               packet[22] == RPBDef::CMD_KEEP_ALIVE;
        return !(keepAlive && (m_options.hang == ServerOptions::Hang::KeepAlives ||
                               m_options.hang == ServerOptions::Hang::CutThenKeepAlives));
    }
    // A reset now, while the socket stays ours: dissolving a TCP connection's association
    // (connect to AF_UNSPEC) resets it as a close without lingering would, and the receive
    // thread then meets its end as any other. Done on a duplicate of the descriptor, which the
    // receive thread does not read meanwhile: the socket is the same.
    void resetConnection() {
        const int fd = ::dup(m_F_n_GetSocket());
        if (fd < 0)
            return;
        const linger abort = {1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        sockaddr none {};
        none.sa_family = AF_UNSPEC;
        ::connect(fd, &none, sizeof none);
        ::close(fd);
    }
    // The paced answer's packet: its head at once, its used content a piece at a time on the
    // schedule, the rest at once.
    void pace(const uint8_t* packet) {
        const bool master = packet[8] == 0;
        const size_t head = master ? RPBDef::kMasterHeader : RPBDef::kSlaveHeader;
        const size_t room = master ? RPBDef::kMasterContent : RPBDef::kSlaveContent;
        const size_t used = head + std::min<size_t>(dud::drumlet::getU32(packet + (master ? 18 : 17)), room);
        const char* bytes = reinterpret_cast<const char*>(packet);
        m_F_n_SendSocket(bytes, long(head), 10000);
        for (size_t at = head; at < used && !m_F_b_Stopping();) {
            m_nPaceNextMs += m_options.trickleMs;
            while (!m_F_b_Stopping() && dud::platform::monotonicMs() < m_nPaceNextMs)
                std::this_thread::sleep_for(std::chrono::milliseconds(std::min<int64_t>(m_nPaceNextMs - dud::platform::monotonicMs(), 100)));
            const size_t n = std::min(size_t(m_options.trickleBytes), used - at);
            m_F_n_SendSocket(bytes + at, long(n), 10000);
            at += n;
        }
        m_F_n_SendSocket(bytes + used, long(RPBDef::kPacketSize - used), 10000);
    }
    // `packet` up to `at`, then a keep-alive to the packet's length.
    void tear(const uint8_t* packet, size_t at) {
        log("tear");
        m_F_n_SendSocket(reinterpret_cast<const char*>(packet), static_cast<long>(at), 10000);
        dud::tolliver::splitMessage(0, RPBDef::MSG_COMMAND, &kKeepAlive, 1, [&](const uint8_t* alive) {
            uint8_t noisy[RPBDef::kPacketSize];
            fillKeepAlive(alive, noisy, m_options.noisyTears ? ServerOptions::AliveFill::Fixed : m_options.aliveFill);
            m_F_n_SendSocket(reinterpret_cast<const char*>(noisy), static_cast<long>(RPBDef::kPacketSize - at), 10000);
        });
    }
    static bool isKeepAlive(const uint8_t* packet) {
        return packet[8] == 0 && packet[17] == RPBDef::MSG_COMMAND && dud::drumlet::getU32(packet + 9) == 1 &&
               packet[22] == RPBDef::CMD_KEEP_ALIVE;
    }
    // The keep-alive `alive` with the bytes after its head as `fill` says (never a start code:
    // neighbours differ by 11).
    static void fillKeepAlive(const uint8_t* alive, uint8_t* into, ServerOptions::AliveFill fill) {
        std::memcpy(into, alive, RPBDef::kPacketSize);
        if (fill == ServerOptions::AliveFill::Zeros)
            return;
        const unsigned shift = fill == ServerOptions::AliveFill::Changing ? 29u * static_cast<unsigned>(++s_nFills) : 0u;
        for (size_t i = RPBDef::kMasterHeader + 1; i < RPBDef::kPacketSize; ++i)
            into[i] = static_cast<uint8_t>(i * 11 + 1 + shift);
    }
    static constexpr uint8_t kKeepAlive = RPBDef::CMD_KEEP_ALIVE;
    static inline std::atomic<int> s_nFills {0};
    // The answer being torn at a later packet (by one writer at a time): its number, packets
    // still to go before the one torn, and where in it.
    int m_nTearIn = 0;
    uint32_t m_nTearMessage = 0;
    size_t m_nTearAt = 0;
    // The tears' count of answers, over all connections.
    static inline std::atomic<int> s_nTearSeen {0};
    // Keep-alives inside answers: the count of answers of their type over all connections, and
    // the answer being sent (by one writer at a time): its number, slaves, the packet a keep-alive
    // follows and whether one stands in place of its last.
    static inline std::atomic<int> s_nAliveSeen {0};
    bool m_bAliveIn = false;
    uint32_t m_nAliveMessage = 0;
    uint32_t m_nAliveSlaves = 0;
    uint32_t m_nAliveAfter = 0;
    bool m_bAliveForLast = false;
    // Keep-alives, drop-done and codes nobody answers keep no place.
    static bool asksForSomething(uint8_t code) {
        switch (code) {
        case RPBDef::CMD_REC_DATES: case RPBDef::CMD_REC_PERIODS: case RPBDef::CMD_INDEX: case RPBDef::CMD_INDEX_SUB:
        case RPBDef::CMD_GOP_V: case RPBDef::CMD_GOP_A: case RPBDef::CMD_GOP_T: case RPBDef::CMD_BACKUP_INFO:
        case RPBDef::CMD_FILE: case RPBDef::CMD_PLAYER_EXE: case RPBDef::CMD_DROP_BUFFER: case RPBDef::CMD_BACKUP_DAT:
        case RPBDef::CMD_BACKUP_IMG:
            return true;
        default:
            return false;
        }
    }
    bool answerList(const uint8_t* content, size_t length) {
        dud::tolliver::BackupRequest r;
        if (!dud::tolliver::parseBackupInfo(content, length, r))
            return true;
        // In the connection's folder: a list that never left goes with the connection.
        const std::string path = tempFile(".txt");
        if (path.empty())
            return true;
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            << embeddedList(m_options.roots, m_options.backup, r.nStart, r.nEnd, r.cameras);
        m_S_QueueFile(path, r.destination, true);
        return true;
    }
    // A file asked by its recorder path is served as the file of the root it names.
    bool redirectFile(const uint8_t* content, size_t length) {
        std::string remote, local;
        if (!dud::tolliver::parseFile(content, length, remote, local) ||
            remote.compare(0, std::strlen(kEmbeddedPrefix), kEmbeddedPrefix) != 0)
            return false;
        const std::string mapped = toLocalPath(m_options.roots, remote);
        const std::vector<uint8_t> again = dud::tolliver::requestFile(mapped.empty() ? "/nonexistent" : mapped.c_str(), local.c_str());
        m_S_Command(again.data(), again.size());
        return true;
    }
    void log(const std::string& line) {
        if (m_options.backup.requestLog.empty())
            return;
        // Opened once for the process (not per line: that would weigh on every round trip);
        // each line is flushed, readers look at it while we serve.
        static std::mutex mutex;
        static std::ofstream out;
        std::lock_guard lock(mutex);
        if (!out.is_open())
            out.open(m_options.backup.requestLog, std::ios::app);
        out << line << "\n" << std::flush;
    }

    const ServerOptions& m_options;
    Retirement& m_owner;
    std::mt19937 m_random;
    int m_nAnswers = 0;
    int m_nBatches = 0;
    BatchFiles m_batchFiles;   // the receive thread's only
    int m_nFiles = 0;
    std::atomic<bool> m_bSilent {false};
    // Answers of the hang's type seen (by one writer at a time), and the hang begun.
    std::atomic<int> m_nHangSeen {0};
    std::atomic<bool> m_bHung {false};
    // Pace: the paced answer's message number and when its next piece is due (by one writer at
    // a time).
    uint32_t m_nPaced = 0;
    int64_t m_nPaceNextMs = 0;
    // The last request (receive thread), or the last time the reaper saw answers waiting.
    std::atomic<int64_t> m_nLastAskedMs {dud::platform::monotonicMs()};
    bool m_bIdleClosed = false;   // the reaper's only
};

} // namespace

// Each accepted connection has its own server, ended with its connection by a thread of the set
// (a server's threads cannot join themselves).
struct ServerSet::Impl : Retirement {
    Impl(const MyDef::st_PB_PathInfo* p, const ServerOptions& o) : paths(p), options(o), reaper([this] { reap(); }) {}

    void retire(Server* server) override {
        {
            std::lock_guard lock(mutex);
            retired.push_back(server);
        }
        wake.notify_all();
    }
    // Takes a retired server that is listed (its start has returned); null when there is none.
    std::unique_ptr<Server> takeRetired() {
        for (auto it = retired.begin(); it != retired.end(); ++it) {
            const auto found = servers.find(*it);
            if (found == servers.end())
                continue;
            std::unique_ptr<Server> server = std::move(found->second);
            servers.erase(found);
            retired.erase(it);
            return server;
        }
        return nullptr;
    }
    void reap() {
        dud::platform::setThreadName("RpbServerReap");
        // Idle connections are looked for a few times within their allowance.
        const int64_t checkEveryMs = std::clamp(options.idleCloseMs / 4, 50, 1000);
        int64_t nextCheckMs = dud::platform::monotonicMs() + checkEveryMs;
        std::unique_lock lock(mutex);
        for (;;) {
            if (options.idleCloseMs > 0 && dud::platform::monotonicMs() >= nextCheckMs) {
                const int64_t now = dud::platform::monotonicMs();
                for (auto& [key, server] : servers)
                    server->closeIfIdle(now);
                nextCheckMs = now + checkEveryMs;
            }
            std::unique_ptr<Server> done;
            const auto ready = [&] { return stop || (done = takeRetired()) != nullptr; };
            if (options.idleCloseMs <= 0)
                wake.wait(lock, ready);
            else if (!wake.wait_for(lock, std::chrono::milliseconds(nextCheckMs - dud::platform::monotonicMs()), ready))
                continue;
            if (!done)
                return;
            // Its threads end (and its socket closes) outside the lock: another may be retiring.
            lock.unlock();
            done.reset();
            lock.lock();
        }
    }

    const MyDef::st_PB_PathInfo* paths;
    const ServerOptions& options;
    std::mutex mutex;   // guards the lists below and `stop`
    std::condition_variable wake;
    std::map<Server*, std::unique_ptr<Server>> servers;
    std::deque<Server*> retired;
    bool stop = false;
    std::thread reaper;
};

ServerSet::ServerSet(const MyDef::st_PB_PathInfo* paths, const ServerOptions& options)
    : m_impl(new Impl(paths, options)) {}

ServerSet::~ServerSet() {
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->stop = true;
    }
    m_impl->wake.notify_all();
    m_impl->reaper.join();
    std::map<Server*, std::unique_ptr<Server>> servers;
    {
        std::lock_guard lock(m_impl->mutex);
        servers.swap(m_impl->servers);
    }
}

void ServerSet::serve(MyLib::SOCKET socket) {
    auto server = std::make_unique<Server>(socket, m_impl->paths, m_impl->options, static_cast<Retirement&>(*m_impl));
    Server* key = server.get();
    key->start();   // may retire it at once; it is reaped once it is listed
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->servers.emplace(key, std::move(server));
    }
    m_impl->wake.notify_all();
}

void ServerSet::m_S_OnSocketMsg(MyLib::CStdSocket::SOCKET_NOTIFICATION_MSG code, MyLib::SOCKET socket,
                                std::unique_ptr<MyLib::CStdSocket::SocketNotice>) {
    if (code == MyLib::CStdSocket::SOCKET_ACCEPTED && socket != MyLib::INVALID_SOCKET)
        serve(socket);
}

} // namespace dud::rpbserve
