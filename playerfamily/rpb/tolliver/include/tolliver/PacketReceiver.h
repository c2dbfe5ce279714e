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
// cannot be told from a tear, and is refused the same way.
//
// A keep-alive's whole head inside the used part of a message's packet is the owner's to judge,
// once. One the owner holds nothing to compare with is judged at sight, from its own packet's
// bytes. Any other is judged when its message ends: the message is taken on as if the head were
// content, and the head is shown to the owner with the bytes that followed it, to the end of the
// packet after its own (fewer where the message ended or was dropped before). The message is
// handed on only where the owner takes every one of its heads for content; refused for a head in
// the packet just taken, the stream goes on from that head, as after a tear. A message dropped
// meanwhile shows its heads all the same. Nothing waits for bytes after a packet.
//
// A whole keep-alive packet between two packets of a message is the connection's, sent beside
// the message: it is handed on as a keep-alive and the message goes on, the keep-alive adding
// nothing to it. A second one before the message's next packet stands where that packet was due:
// like any other master there, it ends the message.

#include <tolliver/TolliverExport.h>

#include <platform/DiskFault.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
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
    };
    // Where packets end is the receiver's to know: a head comes placed in the content with the
    // end of its packet's used part, and the bytes after it, so an owner that saw the same place
    // in another shape (the bytes moved in the packets) compares without framing them again.
    struct KeepAliveHead {
        uint32_t offset = 0;      // in the message's content
        uint32_t total = 0;       // the message's length
        uint32_t packetEnd = 0;   // where the used part of the head's packet ends, in the content
        // The content from the head on: to the end of the packet after the head's (fewer where
        // the message ended, or was dropped, before).
        std::vector<uint8_t> bytes;
        // The last whole keep-alive packet the connection brought before the head was judged
        // (empty: none did).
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
        // A keep-alive's whole head inside a message's packets, with the bytes that followed it
        // (none: each is a tear). Called once a head: when its message ends or is dropped, or at
        // once where headComparable says the owner holds nothing to compare it with.
        std::function<HeadIs(const KeepAliveHead& head)> keepAliveHead;
        // Whether the owner holds a head from elsewhere (another shape of the message) at the
        // place of a head at `offset` of a message of `total` bytes (none: it may hold any).
        std::function<bool(uint32_t offset, uint32_t total)> headComparable;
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
    // Keeps the keep-alive heads of the packet just taken (its content `count` bytes from `base`
    // of the message), or judges those the owner cannot compare at once, and gives this packet's
    // bytes to the heads of the packet before; false when the message was dropped for a head.
    bool heads(const uint8_t* p, uint32_t base, uint32_t count);
    // A head kept until its message ends, with its place in its packet.
    struct Held {
        KeepAliveHead head;
        size_t at = 0;
    };
    // Shows the owner the heads of the message that ends; the first it did not take for
    // content (none: it took all).
    std::optional<Held> judgeHeads();
    // A whole keep-alive between two packets of the message being received, taken as the
    // connection's: false when it is no such keep-alive.
    bool keepAliveBetween(const uint8_t* p);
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
    // places in it, from tornAt), and those of its packets so far, to be judged when it ends;
    // where the stream goes on in the packet being taken when one there was refused.
    std::vector<size_t> m_vHeadsAt;
    std::vector<Held> m_vHeads;
    size_t m_nResumeAt = 0;
    std::vector<uint8_t> m_vKeepAlive;
    bool m_bAliveBetween = false;   // a keep-alive came since the last packet of the message being received
};

} // namespace dud::tolliver
