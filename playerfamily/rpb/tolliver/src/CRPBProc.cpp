#include <tolliver/CRPBProc.h>

#include <oskavel/MyFunc.h>
#include <platform/BinaryFile.h>
#include <platform/CancelToken.h>
#include <platform/Tick.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace MyLib {

using dud::platform::HttpSocket;
using dud::platform::tickCountMs;
using dud::platform::tickElapsedMs;
namespace rpb = dud::tolliver;

namespace {
constexpr int kSendTimeoutMs = 10000;
constexpr size_t kReceiveChunkPackets = 8;
// How long the receive thread waits for bytes before it looks at its time-outs again.
constexpr int kReceiveSliceMs = 100;
// After the owner's last read while waiting, the receive thread stays aside this long, so the
// next request's reply finds the owner reading again.
constexpr uint32_t kOwnerLeaseMs = 20;
std::atomic<int> g_nServerConnections {0};
// Private names of files being received are unique within the process.
std::atomic<uint64_t> g_nFileParts {0};
// A file answer is read this much at a time, as its packets go.
constexpr size_t kFileBlockBytes = 64 * 1024;
// The bounds clients start with (tests shorten them).
std::mutex g_muReplyBounds;
CRPBProc::ReplyBounds g_replyBounds = CRPBProc::kReplyBounds;

// A regular file read front to back in blocks, shared for reading only (no writer meanwhile).
class FileBlocks {
public:
    bool open(const char* path) {
        std::error_code ec;
        // Anything else (a pipe, a device) could block the send thread or never end.
        if (!std::filesystem::is_regular_file(path, ec) || !m_file.open(path, dud::platform::BinaryFile::Mode::ReadOnly))
            return false;
        const int64_t end = m_file.seek(0, 2);
        if (end < 0 || m_file.seek(0, 0) != 0) {
            m_file.close();
            return false;
        }
        m_nSize = static_cast<uint64_t>(end);
        return true;
    }
    uint64_t size() const { return m_nSize; }
    // The next `count` bytes; false when the file ends before them or cannot be read.
    bool next(uint8_t* into, size_t count) {
        while (count > 0) {
            if (m_nAt == m_nEnd) {
                if (m_block.empty())
                    m_block.resize(kFileBlockBytes);
                const int64_t n = m_file.read(m_block.data(), m_block.size());
                if (n <= 0)
                    return false;
                m_nAt = 0;
                m_nEnd = static_cast<size_t>(n);
            }
            const size_t take = std::min(count, m_nEnd - m_nAt);
            std::memcpy(into, m_block.data() + m_nAt, take);
            m_nAt += take;
            into += take;
            count -= take;
        }
        return true;
    }

private:
    dud::platform::BinaryFile m_file;
    std::vector<uint8_t> m_block;
    size_t m_nAt = 0;
    size_t m_nEnd = 0;
    uint64_t m_nSize = 0;
};
} // namespace

int CRPBProc::m_S_ServerConnections() { return g_nServerConnections.load(); }

void CRPBProc::s_S_SetDefaultReplyBounds(const ReplyBounds& bounds) {
    std::lock_guard lock(g_muReplyBounds);
    g_replyBounds = bounds;
}

CRPBProc::ReplyBounds CRPBProc::s_F_o_DefaultReplyBounds() {
    std::lock_guard lock(g_muReplyBounds);
    return g_replyBounds;
}

void CRPBProc::m_S_SetReplyBounds(const ReplyBounds& bounds) { m_oReplyBounds = bounds; }

void CRPBProc::m_S_TakeHeadsAsContent(std::function<HeadIs(const KeepAliveHead&)> judge,
                                      std::function<bool(uint32_t offset, uint32_t total)> comparable) {
    std::lock_guard lock(m_muReply);
    m_fnJudgeHead = std::move(judge);
    m_fnHeadComparable = std::move(comparable);
}

bool CRPBProc::headComparable(uint32_t offset, uint32_t total) {
    std::lock_guard lock(m_muReply);
    if (!m_fnJudgeHead)
        return false;
    return !m_fnHeadComparable || m_fnHeadComparable(offset, total);
}

std::vector<CRPBProc::Head> CRPBProc::m_F_v_Heads() const {
    std::lock_guard lock(m_muReply);
    return m_vHeads;
}

CRPBProc::HeadIs CRPBProc::keepAliveHead(const KeepAliveHead& head) {
    std::lock_guard lock(m_muReply);
    const HeadIs is = m_fnJudgeHead ? m_fnJudgeHead(head) : HeadIs::Undecided;
    m_vHeads.push_back({head, is});
    return is;
}

CRPBProc::CRPBProc() : CStdSocket(0) {}

CRPBProc::CRPBProc(SOCKET socket, const MyDef::st_PB_PathInfo* paths) : CStdSocket(2), m_pPathInfo(paths), m_bServer(true) {
    // Connected as it is made.
    m_eEnd = DirectReply::Running;
    m_S_SetConnectedSocket(socket);
    m_oLoader.m_S_SetPathInfo(paths);
}

CRPBProc::~CRPBProc() {
    m_S_Uninit();
    if (!m_strTempFolder.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_strTempFolder, ec);
    }
}

void CRPBProc::m_S_SetTimeouts(int keepAliveMs, int receiveTimeoutMs) {
    m_nKeepAlive = keepAliveMs;
    m_nReceiveTimeout = receiveTimeoutMs;
}

int CRPBProc::m_F_n_ConnectTo(ISocketNotification* target, int id, const char* host, int port, int timeoutMs,
                              int spare) {
    m_nId = id;
    m_strHost = host ? host : "";
    m_nPort = port;
    // A cancel fires the socket's stop token, which ends the connect's wait at once.
    HttpSocket::Connect how = HttpSocket::Connect::Failed;
    int result = CStdSocket::m_F_n_ConnectTo(host, port, timeoutMs, spare, &how);
    m_S_SetWndNotification(target);
    if (result) {
        m_S_SetStop(false);
        // A new connection, nothing ended yet; a cancel stays for good.
        endedAnew(DirectReply::Running);
        // A cancel between the connect and here cleared nothing it set: the stop is set again.
        if (m_F_b_Cancelled()) {
            stop();
            m_S_AbortConnection();
            m_S_ForceCloseSocket();
            result = 0;
            how = HttpSocket::Connect::Stopped;
        }
    }
    m_eConnect = how;
    if (!result) {
        // A cancel recorded itself first.
        endedAnew(DirectReply::NoConnection);
        g_S_Debug("Remote playback: no connection to %s:%d: %s", m_strHost.c_str(), port, HttpSocket::describe(how));
        m_S_PostSocketMsg(SOCKET_CONNECT_FAILED, INVALID_SOCKET,
                          SocketNotice::make(m_nId, m_strHost, m_nPort, INVALID_SOCKET));
        return 0;
    }
    startThreads();
    return result;
}

void CRPBProc::m_S_Cancel() {
    // A cancel is the end, whatever was recorded before it.
    m_eEnd = DirectReply::Cancelled;
    // It ends the reply awaited too, unless that came whole.
    replyEnded(DirectReply::Cancelled);
    // The stop first, so a poll the token wakes finds a stop and not a lost connection.
    stop();
    m_S_Wake();
}

bool CRPBProc::m_F_b_Pause(int ms) { return !m_F_b_WaitWake(ms); }

void CRPBProc::m_S_Init(ISocketNotification* target) {
    m_S_SetWndNotification(target);
    if (m_bServer && !m_bServerSlot.load()) {
        if (g_nServerConnections.fetch_add(1) >= kMaxServerConnections) {
            g_nServerConnections.fetch_sub(1);
            g_S_Debug("Remote playback: %d connections served already, another one closed", kMaxServerConnections);
            const SOCKET socket = m_F_n_GetSocket();
            ended(DirectReply::ConnectionLost);
            stop();
            m_S_AbortConnection();
            m_S_PostSocketMsg(SOCKET_CONNECTION_LOST, socket, SocketNotice::make(m_nId, m_strHost, m_nPort, socket));
            return;
        }
        m_bServerSlot = true;
    }
    m_S_SetStop(false);
    startThreads();
}

void CRPBProc::releaseServerSlot() {
    if (m_bServerSlot.exchange(false))
        g_nServerConnections.fetch_sub(1);
}

bool CRPBProc::ended(DirectReply why) {
    DirectReply running = DirectReply::Running;
    return m_eEnd.compare_exchange_strong(running, why);
}

void CRPBProc::endedAnew(DirectReply state) {
    DirectReply before = m_eEnd.load();
    while (before != DirectReply::Cancelled && !m_eEnd.compare_exchange_weak(before, state)) {
    }
}

void CRPBProc::stop() {
    m_S_SetStop(true);
    // Under each lock, so a wait that just found the flag clear is already waiting.
    {
        std::lock_guard lock(m_muQueue);
    }
    m_cvItems.notify_all();
    m_cvRoom.notify_all();
    {
        std::lock_guard lock(m_muReply);
    }
    m_cvReply.notify_all();
    {
        std::lock_guard lock(m_muRead);
    }
    m_cvRead.notify_all();
}

void CRPBProc::lostStep() {
    // Only a client waits for what was lost; its wait ends now rather than at its time-out.
    if (!m_bServer)
        replyEnded(DirectReply::OutOfStep);
}

void CRPBProc::replyEnded(DirectReply how) {
    // A stream that loses step once cancelled was cut by the cancel.
    if (how == DirectReply::OutOfStep && m_F_b_Cancelled())
        how = DirectReply::Cancelled;
    {
        std::lock_guard lock(m_muReply);
        // A reply that comes whole after a lost step is the reply, and a cancel after one is what
        // ended the wait; a lost step or a cancel after a reply is not about it.
        if (how == DirectReply::OutOfStep || how == DirectReply::Cancelled) {
            if (m_oReplyEnd && (how == DirectReply::OutOfStep || *m_oReplyEnd != DirectReply::OutOfStep))
                return;
        } else {
            ++m_nReplyCount;
        }
        m_oReplyEnd = how;
    }
    m_cvReply.notify_all();
}

void CRPBProc::countReply() { replyEnded(DirectReply::Arrived); }

dud::platform::DiskFault CRPBProc::m_F_e_WriteFault() const {
    std::lock_guard lock(m_muReply);
    return m_eWriteFault;
}

size_t CRPBProc::m_F_n_GetQueuedBytes() const {
    std::lock_guard lock(m_muQueue);
    return m_nQueued;
}

size_t CRPBProc::m_F_n_GetQueuedPeak() const {
    std::lock_guard lock(m_muQueue);
    return m_nQueuedPeak;
}

void CRPBProc::startThreads() {
    m_nLastActivity = m_nLastReceive = m_nLastSend = tickCountMs();
    if (!m_pReceiver) {
        m_pReceiver = std::make_unique<rpb::PacketReceiver>(
            rpb::PacketReceiver::Handler {
                [this](uint8_t type, std::vector<uint8_t>&& content) { m_F_n_NewDataArrive(type, content); },
                [this](const std::string& name, std::string& path) { return acceptFile(name, path); },
                [this](rpb::PacketReceiver::FileEnd end) { fileDone(end); },
                [this] { lostStep(); },
                [this](const rpb::PacketReceiver::KeepAliveHead& head) { return keepAliveHead(head); },
                [this](uint32_t offset, uint32_t total) { return headComparable(offset, total); },
            },
            m_bServer ? kServerMessageCap : 0);
        // Several packets a read: a message of a few packets costs one wait, not one per packet.
        m_vReceiveBuffer.resize(kReceiveChunkPackets * RPBDef::kPacketSize);
    }
    if (!m_thReceive.joinable())
        m_thReceive = std::thread([this] { receiveLoop(); });
    if (!m_thSend.joinable())
        m_thSend = std::thread([this] { sendLoop(); });
}

void CRPBProc::m_S_Uninit() {
    ended(DirectReply::Closed);
    stop();
    m_S_Wake();
    m_S_AbortConnection();
    if (m_thReceive.joinable())
        m_thReceive.join();
    if (m_thSend.joinable())
        m_thSend.join();
    m_S_ForceCloseSocket();
    clearQueue();
    releaseServerSlot();
    m_oLoader.m_S_RemoveAllBuffer();
}

void CRPBProc::pushItem(std::unique_ptr<QueueItem> item) { m_listSend.m_F_n_AddTail(item.release()); }

std::unique_ptr<CRPBProc::QueueItem> CRPBProc::popItem() {
    return std::unique_ptr<QueueItem>(static_cast<QueueItem*>(m_listSend.m_F_p_RemoveHead()));
}

void CRPBProc::clearQueue() {
    {
        std::lock_guard lock(m_muQueue);
        while (const std::unique_ptr<QueueItem> item = popItem())
            m_nQueued -= std::min<size_t>(m_nQueued, item->content.m_F_n_GetMemSize());
    }
    m_cvRoom.notify_all();
}

// ---- sending

void CRPBProc::m_S_SendPacket(const uint8_t* packet) {
    const char* bytes = reinterpret_cast<const char*>(packet);
    if (!m_bServer) {
        m_F_n_SendSocket(bytes, static_cast<long>(RPBDef::kPacketSize), kSendTimeoutMs);
        return;
    }
    SendFailure why = SendFailure::None;
    if (!m_F_b_CheckSocketValid() ||
        m_F_b_SendWhole(bytes, static_cast<long>(RPBDef::kPacketSize), kSendTimeoutMs, &why))
        return;
    // A peer that does not take our answers holds a connection and its queue: it goes.
    if (!m_F_b_Stopping()) {
        switch (why) {
        case SendFailure::Idle:
            g_S_Debug("Remote playback: the peer took nothing for %d ms, connection closed", kSendTimeoutMs);
            break;
        case SendFailure::PeerReset:
            g_S_Debug("Remote playback: the peer reset the connection while an answer was sent");
            break;
        case SendFailure::PeerClosed:
            g_S_Debug("Remote playback: the peer closed the connection while an answer was sent");
            break;
        default:
            g_S_Debug("Remote playback: a packet could not be sent, connection closed");
            break;
        }
    }
    m_S_AbortConnection();
}

void CRPBProc::m_S_SplitDataToPackage(uint32_t number, uint8_t type, const uint8_t* content, uint32_t length) {
    rpb::splitMessage(number, type, content, length, [this](const uint8_t* packet) { m_S_SendPacket(packet); });
}

void CRPBProc::m_S_SplitFileToPackage(uint32_t number, const char* source, const char* name) {
    // The name's length (two bytes, low first), the name and a zero.
    const size_t nameLength = std::min<size_t>(std::strlen(name), 0xFFFF);
    std::vector<uint8_t> head(2 + nameLength + 1, 0);
    head[0] = static_cast<uint8_t>(nameLength);
    head[1] = static_cast<uint8_t>(nameLength >> 8);
    std::copy(name, name + nameLength, head.begin() + 2);
    FileBlocks file;
    uint64_t fileLength = 0;
    if (!file.open(source))
        g_S_Debug("Remote playback: %s cannot be read, sent empty", source);
    else if (file.size() > 0xFFFFFFFFu - head.size())
        // The total length field is 32 bits: refused as an unreadable file, nothing read.
        g_S_Debug("Remote playback: %s is too large for one message, sent as unreadable", source);
    else
        fileLength = file.size();
    bool shortRead = false;
    const auto fill = [&](uint8_t* into, uint32_t offset, uint32_t count) {
        const size_t fromHead = offset < head.size() ? std::min<size_t>(count, head.size() - offset) : 0;
        if (fromHead)
            std::memcpy(into, head.data() + offset, fromHead);
        if (fromHead == count)
            return true;
        shortRead = !file.next(into + fromHead, count - fromHead);
        return !shortRead;
    };
    // Read only while the peer takes it: a connection that ended stops the reading.
    const auto send = [this](const uint8_t* packet) {
        m_S_SendPacket(packet);
        return !m_F_b_Stopping() && m_F_b_CheckSocketValid();
    };
    rpb::splitPieces(number, RPBDef::MSG_FILE, static_cast<uint32_t>(head.size() + fileLength), fill, send);
    if (shortRead) {
        // Its length went out already: the peer must not keep a file cut short as whole.
        g_S_Debug("Remote playback: %s ended before its announced length, connection closed", source);
        m_S_AbortConnection();
    }
}

bool CRPBProc::claimWriter(std::unique_lock<std::mutex>& lock) {
    ++m_nWriterWaits;
    m_cvItems.wait(lock, [&] { return m_F_b_Stopping() || !m_bWriting; });
    --m_nWriterWaits;
    if (m_F_b_Stopping())
        return false;
    m_bWriting = true;
    return true;
}

void CRPBProc::releaseWriter() {
    {
        std::lock_guard lock(m_muQueue);
        m_bWriting = false;
    }
    m_cvItems.notify_all();
}

void CRPBProc::writeKeepAlive() {
    const uint8_t keepAlive = RPBDef::CMD_KEEP_ALIVE;
    m_S_SplitDataToPackage(0, RPBDef::MSG_COMMAND, &keepAlive, 1);
    m_nLastSend = tickCountMs();
}

void CRPBProc::m_S_SendEmptyData() {
    {
        // Never inside another thread's message.
        std::unique_lock lock(m_muQueue);
        if (!claimWriter(lock))
            return;
    }
    writeKeepAlive();
    releaseWriter();
}

bool CRPBProc::mayWriteAtOnce(int type, size_t length) {
    // Files are read from disk as they are sent: always the send thread's. A message that might
    // wait for room would hold the caller (the owner, or the receive thread of a server).
    if (type == RPBDef::MSG_FILE || m_bWriting || m_listSend.m_F_n_GetCount() != 0 || length > kDirectWriteBytes)
        return false;
    const size_t wire = (1 + static_cast<size_t>(rpb::slaveCount(static_cast<uint32_t>(length)))) * RPBDef::kPacketSize;
    return wire <= kDirectWriteBytes && m_F_b_SendDrained();
}

void CRPBProc::m_S_Queue(int type, const std::vector<uint8_t>& content) {
    const size_t size = content.size();
    {
        // Room first: an item goes in while the queue holds less than the limit with it, or
        // nothing at all (so one item larger than the limit still leaves).
        std::unique_lock lock(m_muQueue);
        m_cvRoom.wait(lock, [&] { return m_F_b_Stopping() || m_nQueued == 0 || m_nQueued + size <= kMaxQueuedBytes; });
        if (m_F_b_Stopping())
            return;   // nothing leaves any more
        if (mayWriteAtOnce(type, size)) {
            // Nothing is before it and nobody writes: this thread writes it, as the send thread
            // would, without waking it.
            m_bWriting = true;
            m_nQueued += size;
            m_nQueuedPeak = std::max(m_nQueuedPeak, m_nQueued);
            lock.unlock();
            m_S_SplitDataToPackage(static_cast<uint32_t>(m_nMessage.load()), static_cast<uint8_t>(type), content.data(),
                                   static_cast<uint32_t>(size));
            ++m_nMessage;
            m_nLastSend = tickCountMs();
            lock.lock();
            m_nQueued -= std::min(m_nQueued, size);
            m_bWriting = false;
            // Items queued meanwhile wait for the send thread, a keep-alive for the socket;
            // otherwise the send thread sleeps on (a wake-up per message would cost what was
            // spared).
            const bool wake = m_nWriterWaits > 0 || m_listSend.m_F_n_GetCount() != 0;
            lock.unlock();
            if (wake)
                m_cvItems.notify_all();
            m_cvRoom.notify_all();
            return;
        }
        auto item = std::make_unique<QueueItem>();
        item->nType = type;
        if (size && item->content.m_F_p_MemAlloc(static_cast<unsigned>(size)))
            std::memcpy(item->content.m_F_p_GetMemPoint(), content.data(), size);
        m_nQueued += item->content.m_F_n_GetMemSize();
        m_nQueuedPeak = std::max(m_nQueuedPeak, m_nQueued);
        pushItem(std::move(item));
    }
    m_cvItems.notify_all();
}

void CRPBProc::m_S_QueueFile(const std::string& source, const std::string& name, bool deleteAfter) {
    // The command, whether the file is removed once sent, four bytes left zero, then its path and
    // the name it is sent by, each ended by a zero (as the writer's loop reads it).
    std::vector<uint8_t> content(6 + source.size() + 1 + name.size() + 1, 0);
    content[0] = RPBDef::CMD_FILE;
    content[1] = deleteAfter ? 1 : 0;
    std::copy(source.begin(), source.end(), content.begin() + 6);
    std::copy(name.begin(), name.end(), content.begin() + 6 + std::ptrdiff_t(source.size()) + 1);
    m_S_Queue(RPBDef::MSG_FILE, content);
}

void CRPBProc::sendLoop() {
    dud::platform::setThreadName(m_bServer ? "RpbServerSend" : "RpbClientSend");
    m_S_SendEmptyData();
    for (;;) {
        std::unique_ptr<QueueItem> item;
        bool keepAlive = false;
        {
            std::unique_lock lock(m_muQueue);
            // Sleeps until an item comes (and the socket is free), a keep-alive is due or a stop.
            while (!m_F_b_Stopping()) {
                if (m_bWriting) {
                    ++m_nWriterWaits;
                    m_cvItems.wait(lock);
                    --m_nWriterWaits;
                    continue;
                }
                if ((item = popItem()))
                    break;
                const uint32_t idle = tickElapsedMs(tickCountMs(), m_nLastSend);
                const uint32_t interval = static_cast<uint32_t>(std::max(m_nKeepAlive.load(), 0));
                if (idle > interval) {
                    keepAlive = true;
                    break;
                }
                m_cvItems.wait_for(lock, std::chrono::milliseconds(interval - idle + 1));
            }
            if (m_F_b_Stopping()) {
                if (item)
                    m_nQueued -= std::min<size_t>(m_nQueued, item->content.m_F_n_GetMemSize());
                break;
            }
            m_bWriting = true;
        }
        if (keepAlive) {
            writeKeepAlive();
            releaseWriter();
            continue;
        }
        const uint8_t* content = item->content.m_F_p_GetMemPoint();
        const uint32_t size = item->content.m_F_n_GetMemSize();
        if (item->nType == RPBDef::MSG_FILE && size > 6) {
            const char* source = reinterpret_cast<const char*>(content + 6);
            const size_t sourceLength = strnlen(source, size - 6);
            const size_t nameAt = 6 + sourceLength + 1;
            if (nameAt < size) {
                const std::string name(reinterpret_cast<const char*>(content + nameAt), strnlen(reinterpret_cast<const char*>(content + nameAt), size - nameAt));
                const std::string path(source, sourceLength);
                m_S_SplitFileToPackage(static_cast<uint32_t>(m_nMessage.load()), path.c_str(), name.c_str());
                if (content[1])
                    std::remove(path.c_str());
            }
        } else {
            m_S_SplitDataToPackage(static_cast<uint32_t>(m_nMessage.load()), static_cast<uint8_t>(item->nType), content, size);
        }
        item.reset();
        ++m_nMessage;
        m_nLastSend = tickCountMs();
        {
            std::lock_guard lock(m_muQueue);
            m_nQueued -= std::min<size_t>(m_nQueued, size);
            m_bWriting = false;
        }
        m_cvRoom.notify_all();
        m_cvItems.notify_all();
    }
    // Nothing leaves after a stop: what waited goes now, not with the object.
    clearQueue();
}

// ---- receiving

bool CRPBProc::acceptFile(const std::string& name, std::string& localPath) {
    std::lock_guard lock(m_muFiles);
    // Only a name this object asked for, written where it asked; never a name of the peer's choosing.
    const auto it = m_setAsked.find(name);
    if (it == m_setAsked.end())
        return false;
    // Written under a private name beside it and moved into place when whole: a file found at
    // the path (an empty claim, an earlier copy, another writer's) is never taken for this one.
    m_strFileTarget = *it;
    m_strFilePart = *it + ".part" + std::to_string(::getpid()) + "-" + std::to_string(++g_nFileParts);
    localPath = m_strFilePart;
    m_setAsked.erase(it);
    return true;
}

void CRPBProc::fileDone(rpb::PacketReceiver::FileEnd end) {
    std::string target, part;
    {
        std::lock_guard lock(m_muFiles);
        target.swap(m_strFileTarget);
        part.swap(m_strFilePart);
    }
    using End = rpb::PacketReceiver::FileEnd;
    DirectReply outcome = end == End::Empty ? DirectReply::NoFile
                          : end == End::Refused ? DirectReply::FileRefused
                                                : DirectReply::Unwritable;
    dud::platform::DiskFault fault = end == End::Unwritable ? m_pReceiver->fileFault() : dud::platform::DiskFault::None;
    if (end == End::Written) {
        outcome = DirectReply::FileArrived;
        if (std::rename(part.c_str(), target.c_str()) != 0) {
            fault = dud::platform::diskFaultOf(errno);
            g_S_Debug("Remote playback: %s cannot be put in place: %s", target.c_str(), dud::platform::describe(fault));
            std::remove(part.c_str());
            outcome = DirectReply::Unwritable;
        }
    }
    {
        std::lock_guard lock(m_muReply);
        m_eWriteFault = fault;
    }
    replyEnded(outcome);
}

void CRPBProc::receiveLoop() {
    dud::platform::setThreadName(m_bServer ? "RpbServerRecv" : "RpbClientRecv");
    const rpb::PacketReceiver& receiver = *m_pReceiver;
    bool lost = false;
    // Server role: when the message being received began (or the last one ended).
    uint32_t messageSince = tickCountMs();
    uint64_t messagesSeen = 0;
    while (!m_F_b_Stopping()) {
        const std::optional<ReadTurn> turn = waitOutOwner();
        if (!turn)
            break;
        if (*turn == ReadTurn::LostByOwner) {
            lost = true;   // the owner recorded how
            break;
        }
        if (!m_F_b_CheckSocketValid()) {
            // Reset under us (our own side gave up on the peer): nothing more can arrive.
            lost = !m_F_b_Stopping() && ended(DirectReply::ConnectionLost);
            break;
        }
        // Bytes are taken only once it is known that the owner does not read them itself.
        const HttpSocket::Wait wait = m_F_e_WaitReadable(kReceiveSliceMs);
        if (wait == HttpSocket::Wait::Stopped)
            break;   // whoever stopped us recorded why
        std::optional<DirectReply> end;
        if (wait == HttpSocket::Wait::Failed)
            end = DirectReply::ConnectionLost;
        if (wait == HttpSocket::Wait::Ready) {
            {
                std::lock_guard lock(m_muRead);
                if (ownerReads())
                    continue;   // the owner takes what woke us
                if (m_eTurn == ReadTurn::LostByOwner)
                    continue;   // told at the top of the loop
                passTurn(ReadTurn::ThreadReads);
            }
            end = takeBytes();
            // A peer that leaves with our answers unread resets: said, whichever thread meets it.
            if (end == DirectReply::PeerReset && m_bServer && !m_F_b_Stopping())
                g_S_Debug("Remote playback: the peer reset the connection, connection closed");
            {
                std::lock_guard lock(m_muRead);
                passTurn(m_eTurn == ReadTurn::OwnerWaits ? ReadTurn::OwnerReads : ReadTurn::Thread);
            }
        }
        if (end) {
            // Framing the peer broke is its fault whatever else happens; an end during a stop
            // is the stop's, recorded by whoever stopped us.
            lost = (*end == DirectReply::Broken || !m_F_b_Stopping()) && ended(*end);
            break;
        }
        if (m_F_b_Stopping())
            break;
        if (tickElapsedMs(tickCountMs(), m_nLastReceive) > static_cast<uint32_t>(m_nReceiveTimeout.load())) {
            // Nothing, keep-alives included, for the receive time-out.
            lost = ended(DirectReply::TimedOut);
            break;
        }
        if (!m_bServer)
            continue;
        // A peer trickling a message keeps the receive time-out fresh; the message itself must end.
        const uint32_t now = tickCountMs();
        if (!receiver.busy() || receiver.messages() != messagesSeen) {
            messagesSeen = receiver.messages();
            messageSince = now;
        } else if (tickElapsedMs(now, messageSince) >
                   static_cast<uint32_t>(kMessageWindowTimeouts * m_nReceiveTimeout.load())) {
            g_S_Debug("Remote playback: a message not finished within %d ms, connection closed",
                      kMessageWindowTimeouts * m_nReceiveTimeout.load());
            lost = ended(DirectReply::TimedOut);
            break;
        }
    }
    const SOCKET socket = m_F_n_GetSocket();
    // Stopped first, so an owner that reads now begins no further file.
    if (lost)
        stop();
    dropFileOwned();
    releaseServerSlot();
    if (!lost)
        return;
    m_S_AbortConnection();
    m_S_Wake();
    // Also when our own side reset the connection (then without its socket), so the owner
    // learns that this endpoint is over.
    m_S_PostSocketMsg(SOCKET_CONNECTION_LOST, socket, SocketNotice::make(m_nId, m_strHost, m_nPort, socket));
}

int CRPBProc::m_F_n_NewDataArrive(uint8_t type, std::vector<uint8_t>& content) {
    char* data = reinterpret_cast<char*>(content.data());
    const int length = static_cast<int>(content.size());
    switch (type) {
    case RPBDef::MSG_COMMAND:
        // A client answers nothing: a recorder must not make it serve its own files.
        if (m_bServer)
            m_S_Command(content.data(), content.size());
        break;
    case RPBDef::MSG_GOP_V: case RPBDef::MSG_GOP_A: case RPBDef::MSG_GOP_T: {
        const int kind = type == RPBDef::MSG_GOP_V ? 1 : type == RPBDef::MSG_GOP_A ? 2 : 3;
        if (content.size() < 8) {
            m_bEmptyGOP[kind - 1] = true;
            break;
        }
        const uint32_t index = dud::drumlet::getU32(content.data());
        const uint32_t gopLength = dud::drumlet::getU32(content.data() + 4);
        if (gopLength > content.size() - 8) {
            g_S_Debug("Remote playback: GOP %u claims %u bytes of %zu, dropped", index, gopLength, content.size() - 8);
            break;
        }
        if (m_pReplyCallback)
            m_pReplyCallback(m_pCallbackUser, data + 8, static_cast<int>(gopLength), static_cast<int>(index), kind);
        break;
    }
    case RPBDef::MSG_INDEX_V: case RPBDef::MSG_INDEX_A: case RPBDef::MSG_INDEX_T:
    case RPBDef::MSG_PROFILE_V: case RPBDef::MSG_PROFILE_A: case RPBDef::MSG_PROFILE_T: {
        const bool index = type == RPBDef::MSG_INDEX_V || type == RPBDef::MSG_INDEX_A || type == RPBDef::MSG_INDEX_T;
        const int kind = type == RPBDef::MSG_INDEX_V || type == RPBDef::MSG_PROFILE_V   ? 1
                         : type == RPBDef::MSG_INDEX_A || type == RPBDef::MSG_PROFILE_A ? 2
                                                                                          : 3;
        if (length > 0 && m_pReplyCallback)
            m_pReplyCallback(m_pCallbackUser, data, length, index ? -2 : -1, kind);
        countReply();
        break;
    }
    case RPBDef::MSG_REC_DATES: case RPBDef::MSG_REC_PERIODS: case RPBDef::MSG_DIRECT_17: case RPBDef::MSG_DIRECT_18: {
        {
            std::lock_guard lock(m_muReply);
            m_oReply.m_S_DelMem();
            if (length > 0 && m_oReply.m_F_p_MemAlloc(static_cast<unsigned>(length)))
                std::memcpy(m_oReply.m_F_p_GetMemPoint(), data, content.size());
        }
        replyEnded(DirectReply::Arrived);
        break;
    }
    default:
        break;
    }
    return 0;
}

std::optional<CRPBProc::DirectReply> CRPBProc::takeBytes() {
    long n = 0;
    switch (m_F_e_ReceiveReady(m_vReceiveBuffer.data(), static_cast<long>(m_vReceiveBuffer.size()), n)) {
    case HttpSocket::Received::Bytes: break;
    case HttpSocket::Received::Nothing: return std::nullopt;
    case HttpSocket::Received::Closed: return DirectReply::PeerClosed;
    case HttpSocket::Received::Reset: return DirectReply::PeerReset;
    case HttpSocket::Received::Failed: return DirectReply::ConnectionLost;
    }
    m_nLastReceive = m_nLastActivity = tickCountMs();
    const bool fed = m_pReceiver->feed(reinterpret_cast<const uint8_t*>(m_vReceiveBuffer.data()), static_cast<size_t>(n));
    m_nReplyOwed = m_pReceiver->replyOwed();
    m_nReplyMoved = m_pReceiver->replyBytes();
    if (!fed)
        return DirectReply::Broken;
    return std::nullopt;
}

void CRPBProc::passTurn(ReadTurn to) {
    const ReadTurn from = m_eTurn;
    m_eTurn = to;
    // The file a receive thread that ended left to the owner goes once the owner's read is over.
    if (from == ReadTurn::OwnerReadsAlone && to != ReadTurn::OwnerReadsAlone)
        m_pReceiver->dropFile();
    if (to == ReadTurn::OwnerLease)
        m_nOwnerLast = tickCountMs();
    // Only the owner waiting for its turn and the receive thread waiting for a loss to tell are
    // woken: the thread aside sleeps out the owner's reads and lease (a wake-up a reply would cost
    // what stepping aside spares).
    if ((from == ReadTurn::OwnerWaits && to == ReadTurn::OwnerReads) || to == ReadTurn::LostByOwner)
        m_cvRead.notify_all();
}

bool CRPBProc::ownerReads() const {
    switch (m_eTurn) {
    case ReadTurn::OwnerWaits: case ReadTurn::OwnerReads: case ReadTurn::OwnerReadsAlone: return true;
    case ReadTurn::OwnerLease: return tickElapsedMs(tickCountMs(), m_nOwnerLast) < kOwnerLeaseMs;
    case ReadTurn::Thread: case ReadTurn::ThreadReads: case ReadTurn::LostByOwner: break;
    }
    return false;
}

std::optional<CRPBProc::ReadTurn> CRPBProc::waitOutOwner() {
    std::unique_lock lock(m_muRead);
    while (!m_F_b_Stopping() && m_eTurn != ReadTurn::LostByOwner && ownerReads()) {
        // The owner does not call when it is done (a wake-up a request would cost what was
        // spared): the lease runs out by itself.
        const uint32_t since = tickElapsedMs(tickCountMs(), m_nOwnerLast);
        const uint32_t left = m_eTurn != ReadTurn::OwnerLease || since >= kOwnerLeaseMs ? kOwnerLeaseMs : kOwnerLeaseMs - since;
        m_cvRead.wait_for(lock, std::chrono::milliseconds(left + 1));
    }
    if (m_F_b_Stopping())
        return std::nullopt;
    // A lease that ran out is the thread's turn again.
    if (m_eTurn == ReadTurn::OwnerLease)
        passTurn(ReadTurn::Thread);
    return m_eTurn;
}

void CRPBProc::dropFileOwned() {
    std::lock_guard lock(m_muRead);
    // The owner may be writing the file this moment: it drops it when its read ends.
    if (m_eTurn == ReadTurn::OwnerReads || m_eTurn == ReadTurn::OwnerWaits)
        passTurn(ReadTurn::OwnerReadsAlone);
    else
        m_pReceiver->dropFile();
}

void CRPBProc::readWhileWaiting() {
    // A callback is promised the receive thread; a server's owner never waits here.
    if (m_bServer || m_pReplyCallback || !m_pReceiver)
        return;
    {
        std::unique_lock lock(m_muRead);
        if (m_eTurn == ReadTurn::LostByOwner)
            return;
        passTurn(m_eTurn == ReadTurn::ThreadReads ? ReadTurn::OwnerWaits
                 : m_eTurn == ReadTurn::OwnerReadsAlone ? ReadTurn::OwnerReadsAlone
                                                        : ReadTurn::OwnerReads);
        m_cvRead.wait(lock, [&] { return m_eTurn != ReadTurn::OwnerWaits || m_F_b_Stopping(); });
        // Stopped while the receive thread still reads: the turn stays with it, nothing is read.
        if (m_eTurn == ReadTurn::OwnerWaits) {
            passTurn(ReadTurn::ThreadReads);
            return;
        }
    }
    bool lost = false;
    const auto replyOpen = [&] {
        std::lock_guard lock(m_muReply);
        return !m_oReplyEnd;
    };
    while (replyOpen() && !m_F_b_Stopping() && m_F_b_CheckSocketValid()) {
        int waitMs = 0;
        if (replyPace(waitMs) != DirectReply::Arrived)
            break;   // the wait below says how
        // A cancel wakes the poll through the socket's stop token.
        const HttpSocket::Wait wait = m_F_e_WaitReadable(waitMs);
        if (wait == HttpSocket::Wait::Stopped)
            break;   // whoever stopped us recorded why
        if (wait == HttpSocket::Wait::TimedOut)
            continue;   // the pace above says whether the wait goes on
        const std::optional<DirectReply> end =
            wait == HttpSocket::Wait::Ready ? takeBytes() : std::optional<DirectReply>(DirectReply::ConnectionLost);
        if (end) {
            // As the receive thread records an end it meets.
            lost = (*end == DirectReply::Broken || !m_F_b_Stopping()) && ended(*end);
            break;
        }
    }
    {
        // The receive thread ends the connection and tells of it, as for a loss it saw itself.
        std::lock_guard lock(m_muRead);
        passTurn(lost ? ReadTurn::LostByOwner : ReadTurn::OwnerLease);
    }
}

bool CRPBProc::m_F_b_GetDirectData(char** data, int* length) {
    // A file reply without bytes is a delivered reply all the same; a file that could not be
    // written, or one not asked for, is not.
    const DirectReply reply = m_F_e_WaitDirect(data, length);
    return reply == DirectReply::Arrived || reply == DirectReply::FileArrived || reply == DirectReply::NoFile;
}

CRPBProc::DirectReply CRPBProc::replyPace(int& waitMs) {
    const int64_t now = dud::platform::monotonicMs();
    const uint32_t receiveTimeout = static_cast<uint32_t>(std::max(m_nReceiveTimeout.load(), 0));
    const uint32_t silent = tickElapsedMs(tickCountMs(), m_nLastActivity);
    // Nothing at all, keep-alives included, for the receive time-out.
    if (silent > receiveTimeout)
        return DirectReply::TimedOut;
    waitMs = static_cast<int>(receiveTimeout - silent + 1);
    const int64_t moved = static_cast<int64_t>(m_nReplyMoved.load() - m_nMovedAtAsk);
    const int64_t owed = static_cast<int64_t>(m_nReplyOwed.load());
    if (moved == 0) {
        // Keep-alives hold a connection, not a reply: its first byte has a bound of its own.
        const int64_t bound = m_oReplyBounds.firstByteMs > 0 ? m_oReplyBounds.firstByteMs
                                                              : int64_t {kMessageWindowTimeouts} * receiveTimeout;
        if (now - m_nAskedMs > bound)
            return DirectReply::NoFirstByte;
        waitMs = static_cast<int>(std::min<int64_t>(waitMs, bound - (now - m_nAskedMs) + 1));
        return DirectReply::Arrived;
    }
    if (!m_oPace.keepsUp(now, moved, owed))
        return DirectReply::TooSlow;
    if (const int64_t end = m_oPace.windowEndMs(); end >= 0)
        waitMs = static_cast<int>(std::min<int64_t>(waitMs, std::max<int64_t>(end - now, 0) + 1));
    return DirectReply::Arrived;
}

CRPBProc::DirectReply CRPBProc::m_F_e_WaitDirect(char** data, int* length) {
    bool open = false;
    {
        std::lock_guard lock(m_muReply);
        open = !m_oReplyEnd;
    }
    // A socket reset under us with nothing recorded is our own side's end: the connection is lost.
    const auto connectionEnd = [this] {
        ended(DirectReply::ConnectionLost);
        return m_eEnd.load();
    };
    if (open && !m_F_b_CheckSocketValid())
        return connectionEnd();
    if (open)
        readWhileWaiting();
    std::unique_lock lock(m_muReply);
    while (!m_oReplyEnd) {
        // A loss and a cancel set the stop flag and wake us, each recorded before; the socket
        // check covers a stop before the wait.
        if (m_eEnd.load() != DirectReply::Running || !m_F_b_CheckSocketValid() || m_F_b_Stopping())
            return connectionEnd();
        int waitMs = 0;
        lock.unlock();
        const DirectReply pace = replyPace(waitMs);
        lock.lock();
        if (pace != DirectReply::Arrived && !m_oReplyEnd) {
            if (pace == DirectReply::TooSlow)
                g_S_Debug("Remote playback: the reply came slower than %lld bytes in %lld ms, given up",
                          static_cast<long long>(m_oReplyBounds.floor.floorBytesPerSecond * m_oReplyBounds.floor.windowMs / 1000),
                          static_cast<long long>(m_oReplyBounds.floor.windowMs));
            return pace;
        }
        if (!m_oReplyEnd)
            m_cvReply.wait_for(lock, std::chrono::milliseconds(waitMs));
    }
    if (*m_oReplyEnd != DirectReply::Arrived)
        return *m_oReplyEnd;
    // The owner reads its copy while the receive thread may already take the next reply.
    m_vReplyCopy.assign(m_oReply.m_F_p_GetMemPoint(), m_oReply.m_F_p_GetMemPoint() + m_oReply.m_F_n_GetMemSize());
    if (data)
        *data = m_vReplyCopy.empty() ? nullptr : reinterpret_cast<char*>(m_vReplyCopy.data());
    if (length)
        *length = static_cast<int>(m_vReplyCopy.size());
    return DirectReply::Arrived;
}

// ---- requests

void CRPBProc::request(const std::vector<uint8_t>& content, bool resetReplies) {
    if (!m_F_b_CheckSocketValid())
        return;
    m_nLastActivity = tickCountMs();
    if (resetReplies) {
        std::lock_guard lock(m_muReply);
        m_nReplyCount = 0;
        m_oReplyEnd.reset();
        m_vHeads.clear();
        m_eWriteFault = dud::platform::DiskFault::None;
    }
    // The reply's bounds count from here.
    m_nAskedMs = dud::platform::monotonicMs();
    m_nMovedAtAsk = m_nReplyMoved.load();
    m_oPace = dud::platform::ProgressFloor(m_oReplyBounds.floor);
    m_S_Queue(RPBDef::MSG_COMMAND, content);
}

void CRPBProc::m_S_RequestRecDates(SYSTEMTIME start, SYSTEMTIME end) { request(rpb::requestRecDates(start, end), true); }

void CRPBProc::m_S_RequestRecPeriodsList(const MyDef::st_PB_SearchInfo* search) {
    if (search)
        request(rpb::requestSearch(RPBDef::CMD_REC_PERIODS, *search), true);
}

void CRPBProc::m_S_RequestIndex(const MyDef::st_PB_SearchInfo* search, bool second) {
    if (search)
        request(rpb::requestSearch(second ? RPBDef::CMD_INDEX_SUB : RPBDef::CMD_INDEX, *search), true);
}

void CRPBProc::m_S_RequestGOP(int kind, unsigned long count, const unsigned long* indices) {
    if (kind < 1 || kind > 3 || (count && !indices))
        return;
    static constexpr uint8_t codes[3] = {RPBDef::CMD_GOP_V, RPBDef::CMD_GOP_A, RPBDef::CMD_GOP_T};
    m_bEmptyGOP[kind - 1] = false;
    request(rpb::requestGOP(codes[kind - 1], static_cast<uint32_t>(count), indices), false);
}

void CRPBProc::m_S_RequestBackupInfo(const char* destination, const MyDef::st_PB_SearchInfo* search,
                                     const char* cameraMask) {
    if (!destination || !search || !m_F_b_CheckSocketValid())
        return;
    {
        std::lock_guard lock(m_muFiles);
        m_setAsked.insert(destination);
    }
    request(rpb::requestBackupInfo(destination, *search, cameraMask), true);
}

void CRPBProc::m_S_RequestFile(const char* remotePath, const char* localName) {
    if (!remotePath || !localName || !m_F_b_CheckSocketValid())
        return;
    {
        std::lock_guard lock(m_muFiles);
        m_setAsked.insert(localName);
    }
    request(rpb::requestFile(remotePath, localName), true);
}

void CRPBProc::m_S_RequestPlayerExe(const char* destination, const char* languageLibrary) {
    if (!destination || !languageLibrary || !m_F_b_CheckSocketValid())
        return;
    {
        std::lock_guard lock(m_muFiles);
        m_setAsked.insert(destination);
    }
    request(rpb::requestPlayerExe(destination, languageLibrary), true);
}

void CRPBProc::m_S_RequestDropBuffer() { request(rpb::requestShort(RPBDef::CMD_DROP_BUFFER), false); }
void CRPBProc::m_S_ResponseDropBufferDone() { request(rpb::requestShort(RPBDef::CMD_DROP_DONE), false); }

void CRPBProc::m_S_RequestBackupDat(const char* name, int first, int second) {
    if (name)
        request(rpb::requestBackupDat(name, first, second), true);
}

void CRPBProc::m_S_RequestBackupImg(const char* name, const unsigned long* values, int n) {
    if (name && n >= 0 && (n == 0 || values))
        request(rpb::requestBackupImg(name, values, n), true);
}

} // namespace MyLib
