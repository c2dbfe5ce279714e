#include <tolliver/PacketReceiver.h>

#include <tolliver/RpbPackets.h>

#include <oskavel/MyFunc.h>

#include <algorithm>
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

// Where the start code begins inside a packet, past its own; also a part of it that the packet's
// end cuts. 0 when nowhere.
size_t innerStartCode(const uint8_t* p) {
    const uint8_t* end = p + RPBDef::kPacketSize;
    for (const uint8_t* at = p + 4; at < end;) {
        at = static_cast<const uint8_t*>(std::memchr(at, RPBDef::kStartCode[0], static_cast<size_t>(end - at)));
        if (!at)
            return 0;
        if (std::memcmp(at, RPBDef::kStartCode, std::min<size_t>(4, static_cast<size_t>(end - at))) == 0)
            return static_cast<size_t>(at - p);
        ++at;
    }
    return 0;
}

} // namespace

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
            break;
        }
        if (found != begin) {
            MyLib::g_S_Debug("Remote playback: stream out of step, %zu bytes skipped",
                             static_cast<size_t>(found - begin));
            lostStep();
            at = static_cast<size_t>(found - m_pending.begin());
        }
        if (m_pending.size() - at < RPBDef::kPacketSize)
            break;
        const uint8_t* p = m_pending.data() + at;
        // The start code inside a packet is either its content or the next packet, which came
        // early because this one was cut short: told apart by where the stream goes on.
        if (const size_t inner = innerStartCode(p)) {
            if (m_pending.size() - at < RPBDef::kPacketSize + 4)
                break;
            if (std::memcmp(p + RPBDef::kPacketSize, RPBDef::kStartCode, 4) != 0) {
                MyLib::g_S_Debug("Remote playback: a packet cut short after %zu bytes, stream out of step", inner);
                lostStep();
                at += inner;
                continue;
            }
        }
        ok = packet(p);
        at += RPBDef::kPacketSize;
    }
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(at));
    return ok;
}

void PacketReceiver::lostStep() {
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
    // A new message while one is incomplete: the partial one (a file too) goes.
    if (m_bActive) {
        MyLib::g_S_Debug("Remote playback: message %u cut short by message %u, stream out of step", m_nMessage, number);
        lostStep();
    }
    dropFile();
    m_bOutOfStep = false;
    m_bActive = true;
    m_nMessage = number;
    m_nType = type;
    m_nTotal = total;
    m_nSlaves = slaves;
    m_nSeen = 0;
    m_nBytes = 0;
    m_buffer.clear();
    const uint8_t* content = p + RPBDef::kMasterHeader;
    if (type == RPBDef::MSG_FILE) {
        m_bFile = true;
        m_bFileRefused = true;
        const uint32_t nameLength = count >= 2 ? getU16(content) : 0xFFFFFFFFu;
        if (count < 3 || nameLength + 3 > count || content[2 + nameLength] != 0) {
            MyLib::g_S_Debug("Remote playback: file message without its whole name, refused");
        } else {
            const std::string name(reinterpret_cast<const char*>(content + 2), nameLength);
            if (name.find('\0') == std::string::npos && m_handler.acceptFile && m_handler.acceptFile(name, m_strFilePath))
                m_bFileRefused = false;
            else
                MyLib::g_S_Debug("Remote playback: file \"%s\" was not asked for, refused", name.c_str());
        }
        m_nFileHead = m_bFileRefused ? count : nameLength + 3;
        m_nBytes = m_nFileHead;
        if (!append(content + m_nFileHead, count - m_nFileHead))
            return false;
    } else {
        // Room for what a few packets bring; the rest as it comes.
        m_buffer.shrink_to_fit();
        m_buffer.reserve(std::min<uint32_t>(total, 64u << 10));
        if (!append(content, count))
            return false;
    }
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
    if (count > m_nTotal - m_nBytes) {
        MyLib::g_S_Debug("Remote playback: slave past the message's %u bytes, connection closed", m_nTotal);
        return false;
    }
    if (!append(p + RPBDef::kSlaveHeader, count))
        return false;
    if (m_nSeen == m_nSlaves)
        complete();
    return true;
}

bool PacketReceiver::append(const uint8_t* data, uint32_t count) {
    if (count == 0)
        return true;
    if (m_bFile) {
        if (!m_bFileRefused) {
            if (!m_pFile) {
                m_pFile = std::fopen(m_strFilePath.c_str(), "wb");
                if (!m_pFile) {
                    MyLib::g_S_Debug("Remote playback: cannot create %s", m_strFilePath.c_str());
                    m_bFileRefused = true;
                }
            }
            if (m_pFile && std::fwrite(data, 1, count, m_pFile) != count) {
                MyLib::g_S_Debug("Remote playback: cannot write %s", m_strFilePath.c_str());
                dropFile();
                m_bFile = true;
                m_bActive = true;
                m_bFileRefused = true;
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
    m_bActive = false;
    ++m_nMessages;
    if (m_bFile) {
        if (m_pFile) {
            std::fclose(m_pFile);
            m_pFile = nullptr;
        }
        m_bFile = false;
        if (m_handler.onFileDone)
            m_handler.onFileDone();
        return;
    }
    if (m_handler.onMessage)
        m_handler.onMessage(m_nType, std::move(m_buffer));
    m_buffer.clear();
}

} // namespace dud::tolliver
