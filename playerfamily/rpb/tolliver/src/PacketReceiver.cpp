#include <tolliver/PacketReceiver.h>

#include <tolliver/RpbPackets.h>

#include <oskavel/MyFunc.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace dud::tolliver {

using drumlet::getU16;
using drumlet::getU32;

namespace {

uint32_t capOf(uint8_t type) {
    switch (type) {
    case RPBDef::MSG_FILE: return 0xFFFFFFFFu;   // written to disk as it comes, never held
    case RPBDef::MSG_COMMAND: return PacketReceiver::kCommandCap;
    case RPBDef::MSG_GOP_V: case RPBDef::MSG_GOP_A: case RPBDef::MSG_GOP_T:
    case RPBDef::MSG_INDEX_V: case RPBDef::MSG_INDEX_A: case RPBDef::MSG_INDEX_T:
    case RPBDef::MSG_PROFILE_V: case RPBDef::MSG_PROFILE_A: case RPBDef::MSG_PROFILE_T:
    case RPBDef::MSG_REC_DATES: case RPBDef::MSG_REC_PERIODS: case RPBDef::MSG_DIRECT_17: case RPBDef::MSG_DIRECT_18:
        return PacketReceiver::kDataCap;
    default: return PacketReceiver::kCommandCap;
    }
}

bool knownType(uint8_t type) {
    switch (type) {
    case RPBDef::MSG_COMMAND: case RPBDef::MSG_FILE:
    case RPBDef::MSG_GOP_V: case RPBDef::MSG_GOP_A: case RPBDef::MSG_GOP_T:
    case RPBDef::MSG_INDEX_V: case RPBDef::MSG_INDEX_A: case RPBDef::MSG_INDEX_T:
    case RPBDef::MSG_PROFILE_V: case RPBDef::MSG_PROFILE_A: case RPBDef::MSG_PROFILE_T:
    case RPBDef::MSG_REC_DATES: case RPBDef::MSG_REC_PERIODS: case RPBDef::MSG_DIRECT_17: case RPBDef::MSG_DIRECT_18:
        return true;
    default: return false;
    }
}

// Whether the start code, or the part of it the packet's end leaves, begins at `at`.
bool codeAt(const uint8_t* p, size_t at) {
    return std::memcmp(p + at, RPBDef::kStartCode, std::min<size_t>(4, RPBDef::kPacketSize - at)) == 0;
}

// The first position from `from` on where a start code (or what the packet's end leaves of one)
// begins; the packet's size when none does.
size_t nextCode(const uint8_t* p, size_t from) {
    const uint8_t* end = p + RPBDef::kPacketSize;
    for (const uint8_t* at = p + from; at < end; ++at) {
        at = static_cast<const uint8_t*>(std::memchr(at, RPBDef::kStartCode[0], static_cast<size_t>(end - at)));
        if (!at)
            break;
        if (codeAt(p, static_cast<size_t>(at - p)))
            return static_cast<size_t>(at - p);
    }
    return RPBDef::kPacketSize;
}

// A packet sent in part ends where the next one begins, and that one may itself be only its
// first one to three bytes: steps back over such pieces before `at`, no further than `floor`.
size_t pieceStart(const uint8_t* p, size_t at, size_t floor) {
    for (bool stepped = true; stepped;) {
        stepped = false;
        for (size_t n = 1; n <= 3 && at >= floor + n; ++n)
            if (std::memcmp(p + at - n, RPBDef::kStartCode, n) == 0) {
                at -= n;
                stepped = true;
                break;
            }
    }
    return at;
}

// A keep-alive's whole head (start code, message 0, a master of the one byte 12) at `at`.
constexpr size_t kKeepAliveHead = RPBDef::kMasterHeader + 1;
bool keepAliveAt(const uint8_t* p, size_t at) {
    static constexpr uint8_t kHead[kKeepAliveHead] = {'$', 'S', 't', '#', 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0,
                                                      RPBDef::MSG_COMMAND, 1, 0, 0, 0, RPBDef::CMD_KEEP_ALIVE};
    return at + kKeepAliveHead <= RPBDef::kPacketSize && std::memcmp(p + at, kHead, kKeepAliveHead) == 0;
}

uint32_t u32In(const uint8_t* h, size_t at, size_t seen, bool& known) {
    known = at + 4 <= seen;
    return known ? getU32(h + at) : 0;
}

} // namespace

size_t PacketReceiver::tornAt(const uint8_t* p, std::vector<size_t>& heads) const {
    heads.clear();
    // Bytes past the used part have no meaning; a start code there is no sign of anything,
    // except in the packet the stream resumed with, which may itself be a piece.
    const uint8_t kind = p[8];
    const size_t used = kind == 0   ? RPBDef::kMasterHeader + std::min(getU32(p + 18), RPBDef::kMasterContent)
                        : kind == 1 ? RPBDef::kSlaveHeader + std::min(getU32(p + 17), RPBDef::kSlaveContent)
                                    : RPBDef::kMasterHeader;
    for (size_t at = nextCode(p, 4); at < RPBDef::kPacketSize; at = nextCode(p, at + 1)) {
        if (!m_bResumed && pieceStart(p, at, 4) >= used)
            continue;
        // The header that follows, as far as this packet holds it before a further piece begins.
        const uint8_t* h = p + at;
        const size_t further = at + 4 < RPBDef::kPacketSize ? nextCode(p, at + 4) : RPBDef::kPacketSize;
        const size_t seen = std::min(pieceStart(p, further, at + 4), at + RPBDef::kMasterHeader) - at;
        if (!headerFits(h, seen, p))
            continue;
        // A keep-alive's whole head inside the used part of a message's packet is the owner's to
        // judge from what follows it; anywhere else it is a tear.
        if (m_bResumed || at + kKeepAliveHead > used || !keepAliveAt(p, at) || !contentHead(p, at))
            return at;
        heads.push_back(at);
    }
    return 0;
}

bool PacketReceiver::contentHead(const uint8_t* p, size_t at) const {
    if (!m_handler.keepAliveHead)
        return false;
    // In the content of a master, which begins its message, or of a slave of the message being
    // received.
    if (p[8] == 0)
        return at >= RPBDef::kMasterHeader;
    return at >= RPBDef::kSlaveHeader && m_bActive && getU32(p + 4) == m_nMessage;
}

bool PacketReceiver::heads(const uint8_t* p, uint32_t base, uint32_t count) {
    const uint8_t* content = p + (p[8] == 0 ? RPBDef::kMasterHeader : RPBDef::kSlaveHeader);
    // The packet after a head's: its bytes show what followed the head in the message.
    for (Held& held : m_vHeads)
        if (held.head.packetEnd == base)
            held.head.bytes.insert(held.head.bytes.end(), content, content + count);
    for (const size_t at : m_vHeadsAt) {
        Held held {{}, at};
        KeepAliveHead& head = held.head;
        head.offset = base + static_cast<uint32_t>(at - static_cast<size_t>(content - p));
        head.total = m_nTotal;
        head.packetEnd = base + count;
        head.bytes.assign(p + at, content + count);
        if (!m_handler.headComparable || m_handler.headComparable(head.offset, head.total)) {
            m_vHeads.push_back(std::move(held));
            continue;
        }
        // Nothing the owner holds can compare with it: judged now, from its own packet's bytes.
        head.keepAlive = m_vKeepAlive;
        if (m_handler.keepAliveHead(head) == HeadIs::Content)
            continue;
        // Refused at sight: the stream goes on from the head, as after a tear.
        MyLib::g_S_Debug("Remote playback: a keep-alive's head at %u of message %u's %u bytes, stream out of step",
                         head.offset, m_nMessage, m_nTotal);
        m_nResumeAt = at;
        lostStep();
        return false;
    }
    return true;
}

std::optional<PacketReceiver::Held> PacketReceiver::judgeHeads() {
    std::vector<Held> heads;
    heads.swap(m_vHeads);
    std::optional<Held> refused;
    for (Held& held : heads) {
        held.head.keepAlive = m_vKeepAlive;
        if (m_handler.keepAliveHead(held.head) != HeadIs::Content && !refused)
            refused = std::move(held);
    }
    return refused;
}

bool PacketReceiver::keepAliveBetween(const uint8_t* p) {
    if (!m_bActive || m_bAliveBetween || !keepAliveAt(p, 0))
        return false;
    m_bAliveBetween = true;
    m_vKeepAlive.assign(p, p + RPBDef::kPacketSize);
    ++m_nMessages;
    if (m_handler.onMessage)
        m_handler.onMessage(RPBDef::MSG_COMMAND, std::vector<uint8_t> {RPBDef::CMD_KEEP_ALIVE});
    return true;
}

// Whether the `seen` bytes at `h` can be the head of a packet sent after `p`: a master whose sizes
// agree (a keep-alive, the next reply), or a slave whose offset is its index's, of the message `p`
// belongs to or of the one being received (of any, where the stream resumed after a tear: `p` is
// then a piece of another packet). Fields cut off are taken as fitting.
bool PacketReceiver::headerFits(const uint8_t* h, size_t seen, const uint8_t* p) const {
    if (seen <= 8)
        return true;
    bool known = false, knownMore = false;
    if (h[8] == 0) {
        const uint32_t total = u32In(h, 9, seen, known);
        const uint32_t slaves = u32In(h, 13, seen, knownMore);
        if (known && knownMore && slaves != slaveCount(total))
            return false;
        if (seen > 17) {
            const uint8_t type = h[17];
            if (!knownType(type) || (known && (total > capOf(type) || (type == RPBDef::MSG_COMMAND && total == 0))))
                return false;
        }
        const uint32_t count = u32In(h, 18, seen, knownMore);
        return !(known && knownMore && count != std::min(total, RPBDef::kMasterContent));
    }
    if (h[8] != 1)
        return false;
    const uint32_t number = getU32(h + 4);
    if (!m_bResumed && number != getU32(p + 4) && !(m_bActive && number == m_nMessage))
        return false;
    const uint32_t index = u32In(h, 9, seen, known);
    const uint32_t offset = u32In(h, 13, seen, knownMore);
    if (known && knownMore && uint64_t(offset) != contentStart(uint64_t {index} + 1))
        return false;
    const uint32_t count = u32In(h, 17, seen, known);
    return !(known && (count == 0 || count > RPBDef::kSlaveContent));
}

PacketReceiver::PacketReceiver(Handler handler, uint32_t maxMessage)
    : m_handler(std::move(handler)), m_nMaxMessage(maxMessage) {}

PacketReceiver::~PacketReceiver() { dropFile(); }

void PacketReceiver::dropFile() {
    if (m_pFile) {
        std::fclose(m_pFile);
        m_pFile = nullptr;
        std::remove(m_strFilePath.c_str());
    }
    if (m_bFile)
        m_bActive = false;
    m_bFile = false;
}

uint64_t PacketReceiver::replyOwed() const {
    if (m_bArriving)
        return m_nArrivingOwed;
    return m_bActive && m_nType != RPBDef::MSG_COMMAND ? m_nTotal - m_nBytes : 0;
}

void PacketReceiver::countArriving() {
    m_bArriving = false;
    const uint8_t* p = m_pending.data();
    const size_t have = m_pending.size();
    if (have < RPBDef::kSlaveHeader || std::memcmp(p, RPBDef::kStartCode, 4) != 0)
        return;
    size_t head = 0;
    uint32_t count = 0;
    uint64_t owed = 0;
    if (p[8] == 0) {
        // A master of a reply (never a command, a keep-alive's kind) whose sizes hold together.
        if (have < RPBDef::kMasterHeader)
            return;
        const uint32_t total = getU32(p + 9), slaves = getU32(p + 13);
        count = getU32(p + 18);
        if (p[17] == RPBDef::MSG_COMMAND || !knownType(p[17]) || count > RPBDef::kMasterContent || count > total ||
            slaves != slaveCount(total))
            return;
        head = RPBDef::kMasterHeader;
        owed = total;
    } else if (p[8] == 1) {
        // The next slave of the reply being received.
        count = getU32(p + 17);
        if (!m_bActive || m_nType == RPBDef::MSG_COMMAND || getU32(p + 4) != m_nMessage || getU32(p + 9) != m_nSeen ||
            getU32(p + 13) != m_nBytes || count > RPBDef::kSlaveContent || count > m_nTotal - m_nBytes)
            return;
        head = RPBDef::kSlaveHeader;
        owed = m_nTotal - m_nBytes;
    } else {
        return;
    }
    const uint32_t arrived = static_cast<uint32_t>(std::min<size_t>(have - head, count));
    if (arrived > m_nCounted) {
        m_nReplyBytes += arrived - m_nCounted;
        m_nCounted = arrived;
    }
    m_bArriving = true;
    m_nArrivingOwed = owed - m_nCounted;
}

bool PacketReceiver::feed(const uint8_t* data, size_t length) {
    m_pending.insert(m_pending.end(), data, data + length);
    size_t at = 0;
    bool ok = true;
    while (ok && m_pending.size() - at >= 4) {
        const auto begin = m_pending.begin() + static_cast<std::ptrdiff_t>(at);
        const auto found = std::search(begin, m_pending.end(), RPBDef::kStartCode, RPBDef::kStartCode + 4);
        if (found == m_pending.end()) {
            MyLib::g_S_Debug("Remote playback: %zu bytes without a start code dropped", m_pending.size() - at - 3);
            lostStep();
            at = m_pending.size() - 3;
            m_bResumed = true;
            break;
        }
        if (found != begin) {
            MyLib::g_S_Debug("Remote playback: stream out of step, %zu bytes skipped",
                             static_cast<size_t>(found - begin));
            lostStep();
            at = static_cast<size_t>(found - m_pending.begin());
            m_bResumed = true;
            m_nCounted = 0;
        }
        if (m_pending.size() - at < RPBDef::kPacketSize)
            break;
        const uint8_t* p = m_pending.data() + at;
        // A packet is handled as soon as its bytes are in; one cut short shows it by the next
        // packet's head inside its used part, and the stream goes on from that head.
        const size_t torn = tornAt(p, m_vHeadsAt);
        if (torn) {
            MyLib::g_S_Debug("Remote playback: a packet cut short after %zu bytes, stream out of step", torn);
            lostStep();
            at += torn;
            m_bResumed = true;
            m_nCounted = 0;
            continue;
        }
        m_bResumed = false;
        m_nResumeAt = 0;
        ok = packet(p);
        m_nCounted = 0;
        // A message refused for a keep-alive's head in this packet: what follows the head is
        // read as it is after a tear.
        if (m_nResumeAt) {
            at += m_nResumeAt;
            m_bResumed = true;
            continue;
        }
        at += RPBDef::kPacketSize;
    }
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(at));
    countArriving();
    return ok;
}

void PacketReceiver::lostStep() {
    // The heads of the message dropped are shown with what came of it: the owner learns where
    // they lay.
    judgeHeads();
    m_bAliveBetween = false;
    if (m_bActive)
        ++m_nMessages;
    dropFile();
    m_bActive = false;
    m_bOutOfStep = true;
    m_buffer.clear();
    if (m_handler.onLostStep)
        m_handler.onLostStep();
}

bool PacketReceiver::packet(const uint8_t* p) {
    ++m_nPackets;
    switch (p[8]) {
    case 0: return master(p);
    case 1: return slave(p);
    default:
        MyLib::g_S_Debug("Remote playback: packet of kind %u dropped", p[8]);
        lostStep();
        return true;
    }
}

bool PacketReceiver::master(const uint8_t* p) {
    const uint32_t number = getU32(p + 4), total = getU32(p + 9), slaves = getU32(p + 13), count = getU32(p + 18);
    const uint8_t type = p[17];
    const uint32_t cap = m_nMaxMessage ? std::min(m_nMaxMessage, capOf(type)) : capOf(type);
    if (count > RPBDef::kMasterContent || count > total || total > cap || slaves != slaveCount(total)) {
        MyLib::g_S_Debug("Remote playback: master of type %u with %u of %u bytes and %u slaves, connection closed",
                         type, count, total, slaves);
        return false;
    }
    if (keepAliveBetween(p))
        return true;
    // A new message while one is incomplete: the partial one (a file too) goes.
    if (m_bActive) {
        MyLib::g_S_Debug("Remote playback: message %u cut short by message %u, stream out of step", m_nMessage, number);
        lostStep();
    }
    dropFile();
    m_vHeads.clear();
    m_bAliveBetween = false;
    m_bOutOfStep = false;
    m_bActive = true;
    m_nMessage = number;
    m_nType = type;
    m_nTotal = total;
    m_nSlaves = slaves;
    m_nSeen = 0;
    m_nBytes = 0;
    m_buffer.clear();
    if (type != RPBDef::MSG_COMMAND)
        m_nReplyBytes += count - std::min(count, m_nCounted);
    const uint8_t* content = p + RPBDef::kMasterHeader;
    if (type == RPBDef::MSG_FILE) {
        m_bFile = true;
        m_eFileEnd = FileEnd::Refused;
        m_eFileFault = platform::DiskFault::None;
        const uint32_t nameLength = count >= 2 ? getU16(content) : 0xFFFFFFFFu;
        if (count < 3 || nameLength + 3 > count || content[2 + nameLength] != 0) {
            MyLib::g_S_Debug("Remote playback: file message without its whole name, refused");
        } else {
            const std::string name(reinterpret_cast<const char*>(content + 2), nameLength);
            if (name.find('\0') == std::string::npos && m_handler.acceptFile && m_handler.acceptFile(name, m_strFilePath)) {
                m_eFileEnd = FileEnd::Empty;
            } else
                MyLib::g_S_Debug("Remote playback: file \"%s\" was not asked for, refused", name.c_str());
        }
        m_nFileHead = fileRefused() ? count : nameLength + 3;
        m_nBytes = m_nFileHead;
        if (!append(content + m_nFileHead, count - m_nFileHead))
            return false;
    } else {
        // Room for what a few packets bring; the rest as it comes.
        m_buffer.shrink_to_fit();
        m_buffer.reserve(std::min<uint32_t>(total, 64u << 10));
        if (!append(content, count))
            return false;
        // What the connection's keep-alives carry past their head.
        if (type == RPBDef::MSG_COMMAND && total == 1 && content[0] == RPBDef::CMD_KEEP_ALIVE)
            m_vKeepAlive.assign(p, p + RPBDef::kPacketSize);
    }
    if (!heads(p, 0, count))
        return true;
    if (m_nSeen == m_nSlaves)
        complete();
    return true;
}

bool PacketReceiver::slave(const uint8_t* p) {
    const uint32_t number = getU32(p + 4), index = getU32(p + 9), offset = getU32(p + 13), count = getU32(p + 17);
    if (count > RPBDef::kSlaveContent) {
        MyLib::g_S_Debug("Remote playback: slave with %u bytes, connection closed", count);
        return false;
    }
    if (!m_bActive || number != m_nMessage) {
        // Its master never came whole, or it came inside another message: either lost step.
        if (!m_bOutOfStep) {
            MyLib::g_S_Debug("Remote playback: a slave of message %u, which is not being received, stream out of step",
                             number);
            lostStep();
        }
        return true;
    }
    if (index != m_nSeen || offset != m_nBytes) {
        MyLib::g_S_Debug("Remote playback: slave %u at %u where slave %u at %u was due, message %u dropped", index,
                         offset, m_nSeen, m_nBytes, m_nMessage);
        lostStep();
        return true;
    }
    ++m_nSeen;
    m_bAliveBetween = false;
    if (count > m_nTotal - m_nBytes) {
        MyLib::g_S_Debug("Remote playback: slave past the message's %u bytes, connection closed", m_nTotal);
        return false;
    }
    if (m_nType != RPBDef::MSG_COMMAND)
        m_nReplyBytes += count - std::min(count, m_nCounted);
    if (!append(p + RPBDef::kSlaveHeader, count))
        return false;
    if (!heads(p, offset, count))
        return true;
    if (m_nSeen == m_nSlaves)
        complete();
    return true;
}

bool PacketReceiver::append(const uint8_t* data, uint32_t count) {
    if (count == 0)
        return true;
    if (m_bFile) {
        if (!fileRefused()) {
            if (!m_pFile) {
                m_pFile = std::fopen(m_strFilePath.c_str(), "wb");
                if (!m_pFile) {
                    m_eFileFault = platform::diskFaultOf(errno);
                    MyLib::g_S_Debug("Remote playback: cannot create %s: %s", m_strFilePath.c_str(), platform::describe(m_eFileFault));
                    m_eFileEnd = FileEnd::Unwritable;
                } else {
                    m_eFileEnd = FileEnd::Written;
                }
            }
            if (m_pFile && std::fwrite(data, 1, count, m_pFile) != count) {
                m_eFileFault = platform::diskFaultOf(errno);
                MyLib::g_S_Debug("Remote playback: cannot write %s: %s", m_strFilePath.c_str(), platform::describe(m_eFileFault));
                dropFile();
                m_bFile = true;
                m_bActive = true;
                m_eFileEnd = FileEnd::Unwritable;
            }
        }
    } else {
        m_buffer.insert(m_buffer.end(), data, data + count);
    }
    m_nBytes += count;
    return true;
}

void PacketReceiver::complete() {
    if (m_nBytes != m_nTotal) {
        MyLib::g_S_Debug("Remote playback: message %u ended with %u of its %u bytes, dropped", m_nMessage, m_nBytes,
                         m_nTotal);
        lostStep();
        return;
    }
    // Handed on only where each keep-alive's head in it is content.
    if (const std::optional<Held> refused = judgeHeads()) {
        MyLib::g_S_Debug("Remote playback: a keep-alive's head at %u of message %u's %u bytes, stream out of step",
                         refused->head.offset, m_nMessage, m_nTotal);
        // In the packet just taken, what follows the head is read as it is after a tear: the
        // rest of a keep-alive the sender went on with is no bytes of the next reply.
        if (refused->head.packetEnd == m_nBytes)
            m_nResumeAt = refused->at;
        lostStep();
        return;
    }
    m_bActive = false;
    ++m_nMessages;
    if (m_bFile) {
        if (m_pFile && std::fclose(m_pFile) != 0) {
            // The last bytes may never have reached the disk.
            m_eFileFault = platform::diskFaultOf(errno);
            MyLib::g_S_Debug("Remote playback: cannot write %s: %s", m_strFilePath.c_str(), platform::describe(m_eFileFault));
            std::remove(m_strFilePath.c_str());
            m_eFileEnd = FileEnd::Unwritable;
        }
        m_pFile = nullptr;
        m_bFile = false;
        if (m_handler.onFileDone)
            m_handler.onFileDone(m_eFileEnd);
        return;
    }
    if (m_handler.onMessage)
        m_handler.onMessage(m_nType, std::move(m_buffer));
    m_buffer.clear();
}

} // namespace dud::tolliver
