#include "CRemoteRecordSource.h"

#include <platform/Tick.h>

#include <drumlet/RecordFormats.h>
#include <oskavel/MyFunc.h>
#include <tolliver/CRPBProc.h>
#include <tolliver/RpbPackets.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace dud::dovrakin::internal {

using dud::corvanel::kAudio;
using dud::corvanel::kText;
using dud::corvanel::kVideo;
using dud::drumlet::getU32;

namespace {

constexpr size_t kEntry = sizeof(RPBDef::struct_INDEX_ENTRY);
static_assert(kEntry == 18);

size_t wireRow(int stream) {
    return stream == kVideo ? RPBDef::kVideoProfileSize
         : stream == kAudio ? RPBDef::kAudioProfileSize
                            : RPBDef::kTextProfileSize;
}

size_t engineRow(int stream) {
    return stream == kVideo ? dud::drumlet::kVideoRecordSize
         : stream == kAudio ? dud::drumlet::kAudioRecordSize
                            : dud::drumlet::kTextRecordSize;
}

void putU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The rows the count claims, when they fit the received length.
bool countFits(const uint8_t* wire, size_t length, size_t row, uint32_t& count) {
    if (!wire || length < 4)
        return false;
    count = getU32(wire);
    return static_cast<uint64_t>(count) * row <= length - 4;
}

int kindOf(int stream) { return stream; }   // the protocol's kinds are the engine's stream numbers

} // namespace

RemoteTimeouts& remoteTimeouts() {
    static RemoteTimeouts timeouts;
    return timeouts;
}

std::vector<uint8_t> engineProfileTable(int stream, const uint8_t* wire, size_t length) {
    if (stream < kVideo || stream > kText)
        return {};
    // A span over the protocol's limit: the video table says so with count -1 and nothing else.
    if (stream == kVideo && wire && length >= 4 && getU32(wire) == 0xFFFFFFFF)
        return {0xFF, 0xFF, 0xFF, 0xFF};
    uint32_t count = 0;
    const size_t in = wireRow(stream), out = engineRow(stream);
    if (!countFits(wire, length, in, count))
        return {};
    std::vector<uint8_t> table(4 + static_cast<size_t>(count) * out, 0);
    putU32(table.data(), count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* r = wire + 4 + static_cast<size_t>(i) * in;
        uint8_t* o = table.data() + 4 + static_cast<size_t>(i) * out;
        std::memcpy(o, r, 33);   // start, end, codec, size, mode, stream value
        if (stream == kVideo) {
            // The camera name (66 bytes) must end inside its field.
            if (!std::memchr(r + 33, 0, 66))
                return {};
            std::memcpy(o + 303, r + 33, 66);
            std::memcpy(o + 369, r + 99, 4);   // width, height
        } else if (stream == kAudio) {
            std::memcpy(o + 303, r + 33, 4);   // channels, bits, rate
        }
    }
    return table;
}

std::vector<uint8_t> engineIndexTable(const uint8_t* wire, size_t length) {
    uint32_t count = 0;
    if (!countFits(wire, length, RPBDef::kIndexEntrySize, count))
        return {};
    std::vector<uint8_t> table(4 + static_cast<size_t>(count) * kEntry, 0);
    putU32(table.data(), count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* r = wire + 4 + static_cast<size_t>(i) * RPBDef::kIndexEntrySize;
        uint8_t* o = table.data() + 4 + static_cast<size_t>(i) * kEntry;
        std::memcpy(o, r, 8);        // time
        std::memcpy(o + 12, r + 8, 2);   // profile row; offset and length stay 0 until fetched
    }
    return table;
}

CRemoteRecordSource::CRemoteRecordSource(RemoteTarget target, NoticeSink sink)
    : m_target(std::move(target)), m_fnSink(std::move(sink)) {}

CRemoteRecordSource::~CRemoteRecordSource() {
    m_pCancelLink.reset();
    if (m_pClient) {
        m_bLost = true;   // notices raised while closing are ours, not the owner's
        m_pClient->m_S_Uninit();
    }
}

bool CRemoteRecordSource::m_F_b_Connected() const { return m_pClient && !m_bLost.load(); }

std::vector<uint32_t> CRemoteRecordSource::m_F_v_BatchTimes() const {
    std::lock_guard lock(m_mutex);
    return m_vBatchTimes;
}

void CRemoteRecordSource::m_S_OnSocketMsg(MyLib::CStdSocket::SOCKET_NOTIFICATION_MSG code, MyLib::SOCKET,
                                          std::unique_ptr<MyLib::CStdSocket::SocketNotice> notice) {
    if (code != MyLib::CStdSocket::SOCKET_CONNECTION_LOST && code != MyLib::CStdSocket::SOCKET_CONNECT_FAILED)
        return;
    if (m_bLost.exchange(true))
        return;
    {
        std::lock_guard lock(m_mutex);
        m_cvReply.notify_all();
    }
    // A cancelled set-up ended its connection itself: nothing for the owner.
    if (m_fnSink && keepGoing())
        m_fnSink(code, std::move(notice));
}

bool CRemoteRecordSource::connect() {
    if (m_bTried)
        return m_F_b_Connected();
    m_bTried = true;
    if (m_target.host.empty())
        return false;
    m_pClient = std::make_unique<MyLib::CRPBProc>();
    m_pClient->m_pCallbackUser = this;
    m_pClient->m_pReplyCallback = &CRemoteRecordSource::onReply;
    m_pClient->m_S_SetTimeouts(m_target.keepAliveMs, std::max(m_target.replyTimeoutMs, 2 * m_target.keepAliveMs));
    if (m_target.cancel)
        m_pCancelLink = std::make_unique<dud::platform::CancelToken::Subscription>(
            *m_target.cancel, [this, client = m_pClient.get()] {
                client->m_S_Cancel();
                std::lock_guard lock(m_mutex);
                m_cvReply.notify_all();
            });
    // The slot's port is used as given and the remote playback protocol is spoken on it; the
    // recorder's user and password are not part of that protocol.
    return m_pClient->m_F_n_ConnectTo(this, m_target.connectionId, m_target.host.c_str(), m_target.port,
                                      m_target.connectTimeoutMs, 0) == 1;
}

void CRemoteRecordSource::onReply(void* user, char* data, int length, int code, int kind) {
    auto* self = static_cast<CRemoteRecordSource*>(user);
    if (kind < kVideo || kind > kText || length < 0 || (length > 0 && !data))
        return;
    const auto* bytes = reinterpret_cast<const uint8_t*>(data);
    std::lock_guard lock(self->m_mutex);
    if (code == -1 || code == -2) {
        if (!self->m_bAskingTables)
            return;
        auto& wire = code == -1 ? self->m_aWireProfile[kind] : self->m_aWireIndex[kind];
        wire.assign(bytes, bytes + length);
        (code == -1 ? self->m_aGotProfile : self->m_aGotIndex)[kind] = true;
    } else if (code >= 0) {
        const auto key = std::make_pair(kind, static_cast<uint32_t>(code));
        // Only GOPs asked for and not yet answered; an empty answer ends the wait without data.
        if (self->m_setAsked.erase(key) == 0)
            return;
        if (length > 0)
            self->m_mapGops[key].assign(bytes, bytes + length);
    } else {
        return;
    }
    self->m_cvReply.notify_all();
}

void CRemoteRecordSource::loadIndex(const MyDef::st_PB_SearchInfo& search) {
    for (int s = kVideo; s <= kText; ++s) {
        m_aProfile[s].clear();
        m_aIndex[s].clear();
    }
    if (!connect())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_aGotProfile = {};
        m_aGotIndex = {};
        m_bAskingTables = true;
    }
    // Low bit-rate slots ask with code 16 and camera + 1000; the recorder answers them with the
    // main stream's tables when it has no other.
    m_pClient->m_S_RequestIndex(&search, search.nChannel >= 1000);
    const int64_t deadline = dud::platform::monotonicMs() + m_target.replyTimeoutMs;
    std::unique_lock lock(m_mutex);
    const auto complete = [&] {
        bool all = true;
        for (int s = kVideo; s <= kText; ++s)
            all = all && m_aGotProfile[s] && m_aGotIndex[s];
        const bool tooLong = m_aGotProfile[kVideo] && m_aWireProfile[kVideo].size() >= 4 &&
                             getU32(m_aWireProfile[kVideo].data()) == 0xFFFFFFFF;
        return all || tooLong;
    };
    // A reply, a loss and a cancel each wake the wait.
    while (!complete() && !m_bLost && keepGoing() && dud::platform::monotonicMs() < deadline)
        m_cvReply.wait_for(lock, std::chrono::milliseconds(std::max<int64_t>(deadline - dud::platform::monotonicMs(), 1)));
    m_bAskingTables = false;
    if (!complete()) {
        lock.unlock();
        MyLib::g_S_Debug("Playback: no tables from %s:%d", m_target.host.c_str(), m_target.port);
        // Not a cancelled set-up: the recorder was reached but did not answer, which the owner
        // hears of, as black panes alone would look like a play with nothing in it.
        if (keepGoing() && m_fnSink)
            m_fnSink(vs_nNoAnswer, MyLib::CStdSocket::SocketNotice::make(m_target.connectionId, m_target.host,
                                                                         m_target.port, MyLib::INVALID_SOCKET));
        return;
    }
    for (int s = kVideo; s <= kText; ++s) {
        m_aProfile[s] = engineProfileTable(s, m_aWireProfile[s].data(), m_aWireProfile[s].size());
        m_aIndex[s] = engineIndexTable(m_aWireIndex[s].data(), m_aWireIndex[s].size());
        m_aWireProfile[s].clear();
        m_aWireIndex[s].clear();
    }
    if (m_aProfile[kVideo].size() == 4 && getU32(m_aProfile[kVideo].data()) == 0xFFFFFFFF)
        return;
    for (int s = kVideo; s <= kText; ++s) {
        if (m_aProfile[s].empty() || m_aIndex[s].empty()) {
            MyLib::g_S_Debug("Playback: refused the tables of %s:%d", m_target.host.c_str(), m_target.port);
            for (int k = kVideo; k <= kText; ++k) {
                m_aProfile[k].clear();
                m_aIndex[k].clear();
            }
            return;
        }
    }
}

const uint8_t* CRemoteRecordSource::profileTable(int stream) const {
    return stream >= kVideo && stream <= kText && !m_aProfile[stream].empty() ? m_aProfile[stream].data() : nullptr;
}

const uint8_t* CRemoteRecordSource::indexTable(int stream) const {
    return stream >= kVideo && stream <= kText && !m_aIndex[stream].empty() ? m_aIndex[stream].data() : nullptr;
}

void CRemoteRecordSource::prepareGops(int stream, const std::vector<int>& gops) {
    if (stream < kVideo || stream > kText || m_aIndex[stream].empty() || !m_F_b_Connected())
        return;
    std::vector<uint8_t>& table = m_aIndex[stream];
    const uint32_t count = getU32(table.data());
    std::vector<unsigned long> wanted;
    {
        std::lock_guard lock(m_mutex);
        for (const int g : gops) {
            const auto key = std::make_pair(kindOf(stream), static_cast<uint32_t>(g));
            if (g >= 0 && static_cast<uint32_t>(g) < count && !m_mapGops.count(key) &&
                std::find(wanted.begin(), wanted.end(), static_cast<unsigned long>(g)) == wanted.end())
                wanted.push_back(static_cast<unsigned long>(g));
        }
    }
    for (size_t from = 0; from < wanted.size() && m_F_b_Connected() && keepGoing(); from += vs_nBatch) {
        const size_t n = std::min<size_t>(vs_nBatch, wanted.size() - from);
        const int64_t started = dud::platform::monotonicMs();
        const int64_t deadline = started + m_target.replyTimeoutMs;
        std::unique_lock lock(m_mutex);
        for (size_t i = 0; i < n; ++i)
            m_setAsked.insert({kindOf(stream), static_cast<uint32_t>(wanted[from + i])});
        lock.unlock();
        m_pClient->m_S_RequestGOP(kindOf(stream), static_cast<unsigned long>(n), wanted.data() + from);
        lock.lock();
        const auto pending = [&] {
            for (size_t i = 0; i < n; ++i)
                if (m_setAsked.count({kindOf(stream), static_cast<uint32_t>(wanted[from + i])}))
                    return true;
            return false;
        };
        // A reply, a loss and a cancel each wake the wait.
        while (pending() && !m_bLost && keepGoing() && dud::platform::monotonicMs() < deadline)
            m_cvReply.wait_for(lock, std::chrono::milliseconds(std::max<int64_t>(deadline - dud::platform::monotonicMs(), 1)));
        // What did not come in time gives no data; a late answer is no longer asked for.
        for (size_t i = 0; i < n; ++i)
            m_setAsked.erase({kindOf(stream), static_cast<uint32_t>(wanted[from + i])});
        m_vBatchTimes.push_back(static_cast<uint32_t>(dud::platform::monotonicMs() - started));
    }
    // The lengths of what arrived, for the engine to size its buffers.
    std::lock_guard lock(m_mutex);
    for (const int g : gops) {
        if (g < 0 || static_cast<uint32_t>(g) >= count)
            continue;
        const auto it = m_mapGops.find({kindOf(stream), static_cast<uint32_t>(g)});
        putU32(table.data() + 4 + static_cast<size_t>(g) * kEntry + 14,
               it == m_mapGops.end() ? 0 : static_cast<uint32_t>(it->second.size()));
    }
}

int CRemoteRecordSource::loadGop(int stream, uint32_t gop, char* buffer, int size) {
    std::lock_guard lock(m_mutex);
    const auto it = m_mapGops.find({kindOf(stream), gop});
    if (it == m_mapGops.end())
        return 1;
    const bool fits = buffer && size >= 0 && it->second.size() == static_cast<size_t>(size);
    if (fits)
        std::memcpy(buffer, it->second.data(), it->second.size());
    m_mapGops.erase(it);
    return fits ? 0 : 1;
}

} // namespace dud::dovrakin::internal
