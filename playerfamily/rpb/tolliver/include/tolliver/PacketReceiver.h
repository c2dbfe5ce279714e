#pragma once
// Puts messages back together from the bytes of a remote playback connection. Every byte is the
// peer's: a packet is read only from bytes that arrived, a stream that slipped is brought back
// into step at the next start code, and a message whose sizes cannot be honest (content counts
// above a packet's room or beyond the total, a total above its type's cap, a slave count that
// does not fit the total) ends the connection. File messages are written only to a local path
// the owner accepts for the name in the message. A message's buffer grows with the bytes that
// arrive, never with what its master claims.
//
// A message in which the stream lost step is dropped, never handed on, and the owner is told:
// bytes skipped to find a start code, a packet cut short, a slave of a message not being
// received, a slave whose index or offset is not the next one, another master before the message
// ended, pieces that do not add up to the total.
//
// A packet is handled as soon as its 1440 bytes are in. Its bytes past the used part have no
// meaning. A packet cut short holds the head of the next packet the peer sent (or that head's
// first one to three bytes at its end) inside its used part: a start code there followed by
// header fields that fit what the stream can hold next marks the packet as cut short, and the
// stream goes on from that start code. The packet the stream goes on with may itself be a
// piece: there such a head counts wherever it lies. Content that itself holds such a head
// cannot be told from a tear, and is refused the same way. A keep-alive's whole head inside the
// used part of a message's packet is the owner's to judge from the bytes that follow it: shown the
// head with the rest of its packet, the owner takes it as content, or refuses it (the stream then
// goes on from the head, as after a tear), or waits for the packet after it, and is shown the head
// again with that packet's bytes once it is in (a wait then is a refusal). Nothing waits for bytes
// after a packet otherwise.

#include <tolliver/TolliverExport.h>

#include <platform/DiskFault.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace dud::tolliver {

class TOLLIVER_EXPORT PacketReceiver {
public:
    // How a file message ended, as the receiver saw it.
    enum class FileEnd {
        Written,      // its bytes are in the accepted file, closed
        Empty,        // no bytes: no file made
        Refused,      // a name not accepted (or not whole): nothing written
        Unwritable,   // the accepted file could not be made or written: it is gone
    };
    // What the owner takes a keep-alive's head inside a message for.
    enum class HeadIs {
        Content,
        Tear,        // the bytes show a tear
        Undecided,   // nothing to tell it by
        Wait,        // the packet after the head's may tell (only while `more`)
    };
    struct KeepAliveHead {
        uint32_t offset = 0;      // in the message's content
        uint32_t total = 0;       // the message's length
        uint32_t packetEnd = 0;   // where the used part of the head's packet ends, in the content
        // The content from the head on: to the end of its packet's used part, and of the packet
        // after it once that is in.
        std::vector<uint8_t> bytes;
        bool more = false;   // the packet after it is still to come
        // The last whole keep-alive packet that came before it (empty: none did).
        std::vector<uint8_t> keepAlive;
    };
    struct Handler {
        // A whole message other than a file.
        std::function<void(uint8_t type, std::vector<uint8_t>&& content)> onMessage;
        // The local path for a file message's name; false refuses it (nothing is written).
        std::function<bool(const std::string& name, std::string& localPath)> acceptFile;
        // A file message ended, and how.
        std::function<void(FileEnd)> onFileDone;
        // The stream lost step: the message being received, if any, was dropped.
        std::function<void()> onLostStep;
        // A keep-alive's whole head inside a message's packet, with the bytes that follow it
        // (none: each is a tear).
        std::function<HeadIs(const KeepAliveHead& head)> keepAliveHead;
    };
    // Caps of a message's total length.
    static constexpr uint32_t kCommandCap = 64u << 10;
    static constexpr uint32_t kDataCap = 64u << 20;

    // `maxMessage`: when nonzero, the cap of every message's total, files included (an end that
    // takes only commands); otherwise the caps by type.
    explicit PacketReceiver(Handler handler, uint32_t maxMessage = 0);
    ~PacketReceiver();
    PacketReceiver(const PacketReceiver&) = delete;
    PacketReceiver& operator=(const PacketReceiver&) = delete;

    // Takes the next bytes of the stream; false when the connection must be closed.
    bool feed(const uint8_t* data, size_t length);
    // Packets handled so far (those dropped included).
    uint64_t packets() const { return m_nPackets; }
    // Messages ended so far (handed on, files, or dropped incomplete by a new master).
    uint64_t messages() const { return m_nMessages; }
    // Content bytes of messages other than commands taken so far: a reply's own bytes, never a
    // keep-alive's, counted as they come, inside a packet too, once its head shows it the reply's.
    uint64_t replyBytes() const { return m_nReplyBytes; }
    // What the message other than a command being received (or one whose first packet is
    // coming) still owes of its total, bytes counted as they come (0: none).
    uint64_t replyOwed() const;
    // Part of a packet or of a message has come and its end has not.
    bool busy() const { return m_bActive || !m_pending.empty(); }
    // Bytes held for messages being put back together.
    size_t heldBytes() const { return m_buffer.capacity() + m_pending.capacity(); }
    // Closes and deletes a file being received.
    void dropFile();
    // Why the last file message that ended Unwritable could not be made or written.
    platform::DiskFault fileFault() const { return m_eFileFault; }

private:
    // Where the packet at `p` was cut short (the next packet's start code), 0 when whole; the
    // places of the keep-alive heads for the owner to judge go to `heads`.
    size_t tornAt(const uint8_t* p, std::vector<size_t>& heads) const;
    bool headerFits(const uint8_t* h, size_t seen, const uint8_t* p) const;
    // Whether the keep-alive's head at `at` of the packet `p` goes to the owner: it lies in the
    // content of a message being received.
    bool contentHead(const uint8_t* p, size_t at) const;
    // Shows the owner the keep-alive heads of the packet just taken (its content `count` bytes
    // from `base` of the message), and again those that waited for it; false when the message
    // was dropped for one.
    bool heads(const uint8_t* p, uint32_t base, uint32_t count);
    // Shows the owner a head; what it said.
    HeadIs judge(KeepAliveHead& head) const;
    bool packet(const uint8_t* p);
    bool master(const uint8_t* p);
    bool slave(const uint8_t* p);
    bool append(const uint8_t* data, uint32_t count);
    void complete();
    // Counts what came of the packet the stream holds in part, when its head shows it a
    // reply's: a master of another kind than a command, or the next slave of the reply.
    void countArriving();
    // Drops the message being received (a file too) and tells the owner.
    void lostStep();

    Handler m_handler;
    uint32_t m_nMaxMessage;
    std::vector<uint8_t> m_pending;
    uint64_t m_nPackets = 0;
    uint64_t m_nMessages = 0;
    bool m_bActive = false;       // a message is being received
    bool m_bOutOfStep = false;    // lost step, no master since: its slaves go without a word
    bool m_bResumed = false;      // the next packet is where the stream was brought back into step
    uint32_t m_nMessage = 0;
    uint8_t m_nType = 0;
    uint32_t m_nTotal = 0;
    uint32_t m_nSlaves = 0;
    uint32_t m_nSeen = 0;
    uint32_t m_nBytes = 0;
    std::vector<uint8_t> m_buffer;
    uint64_t m_nReplyBytes = 0;
    uint32_t m_nCounted = 0;        // of the packet the stream begins with, content bytes counted
    bool m_bArriving = false;       // that packet is a reply's, owing m_nArrivingOwed
    uint64_t m_nArrivingOwed = 0;
    bool m_bFile = false;
    // How the file message ends unless bytes come; Refused and Unwritable write nothing more.
    FileEnd m_eFileEnd = FileEnd::Empty;
    platform::DiskFault m_eFileFault = platform::DiskFault::None;
    bool fileRefused() const { return m_eFileEnd == FileEnd::Refused || m_eFileEnd == FileEnd::Unwritable; }
    uint32_t m_nFileHead = 0;     // name length + 3
    std::string m_strFilePath;
    std::FILE* m_pFile = nullptr;
    // Keep-alive heads of the message being received: those of the packet being taken (their
    // places in it, from tornAt), those waiting for the packet after theirs, and where the stream
    // goes on in the packet being taken when one was refused at sight.
    std::vector<size_t> m_vHeadsAt;
    std::vector<KeepAliveHead> m_vWaiting;
    size_t m_nResumeAt = 0;
    std::vector<uint8_t> m_vKeepAlive;
};

} // namespace dud::tolliver
