#pragma once
// Byte-level helpers for the elementary streams the client receives: NAL units of H.264 access
// units in Annex B form, MPEG-4 picture types, and credentials hidden in URLs for diagnostics.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dud::skelldar::internal {

struct NalUnit {
    const uint8_t* data;   // the unit without its start code
    size_t size;
    int type;              // nal_unit_type (low 5 bits of the first byte)
};

// The first start code (0 0 1) at or after `from`: the offset of its first zero, or `size` when
// there is none. memchr finds the candidates, so a buffer is scanned once at memchr's speed.
size_t findStartCode(const uint8_t* data, size_t size, size_t from);

// The NAL units of an Annex B buffer (3- or 4-byte start codes), one scan: `unit(NalUnit)` for
// each, in order. Bytes before the first start code are handed to `lead(data, size)` (a unit
// carried on from the previous buffer); empty units are skipped.
template <typename Lead, typename Unit>
void forEachNal(const uint8_t* data, size_t size, Lead&& lead, Unit&& unit) {
    if (!data)
        return;
    size_t at = findStartCode(data, size, 0);
    // A 4-byte start code leaves one zero byte before the three-byte one.
    auto trimmedEnd = [&](size_t begin, size_t end) {
        return end > begin && end < size && data[end - 1] == 0 ? end - 1 : end;
    };
    if (at > 0)
        lead(data, trimmedEnd(0, at));
    while (at < size) {
        const size_t begin = at + 3;
        const size_t next = findStartCode(data, size, begin);
        const size_t end = trimmedEnd(begin, next);
        if (end > begin)
            unit(NalUnit {data + begin, end - begin, data[begin] & 0x1F});
        at = next;
    }
}

// The NAL units of an Annex B buffer; bytes before the first start code are ignored.
std::vector<NalUnit> splitAnnexB(const uint8_t* data, size_t size);

// The type of the NAL unit a buffer begins with (after a 3- or 4-byte start code), or -1 when
// it does not begin with a start code: all some callers need, without a scan.
int leadingNalType(const uint8_t* data, size_t size);

// Gathers the pieces of one access unit (packets that share a time stamp) up to a cap in
// bytes. A unit that would pass the cap is dropped with the rest of its pieces, and its memory
// is given back, so a stream whose unit never ends cannot take more than the cap. `Piece` is
// movable and has size().
template <typename Piece>
class UnitGatherer {
public:
    enum class Took { Gathered, Dropped, Overflowed };

    explicit UnitGatherer(size_t cap) : cap_(cap) {}

    // Takes one piece. When it begins a new unit (another time stamp, or `startsUnit`), the unit
    // gathered so far is handed to `finished(std::vector<Piece>&)` first. Overflowed: this piece
    // made the unit pass the cap and the unit is gone; Dropped: a later piece of such a unit.
    template <typename Finished>
    Took take(int64_t pts, bool startsUnit, Piece&& piece, Finished&& finished) {
        const bool next = pts != pts_ || startsUnit;
        if (!pieces_.empty() && next)
            flush(finished);
        pts_ = pts;
        if (dropping_ && !next)
            return Took::Dropped;
        dropping_ = false;
        const size_t size = piece.size();
        if (size > cap_ - bytes_) {
            reset();
            dropping_ = true;
            return Took::Overflowed;
        }
        bytes_ += size;
        pieces_.push_back(std::move(piece));
        return Took::Gathered;
    }

    // Hands the unit gathered so far to `finished` now (it is known to be complete).
    template <typename Finished>
    void flush(Finished&& finished) {
        if (pieces_.empty())
            return;
        finished(pieces_);
        pieces_.clear();
        bytes_ = 0;
    }

    // Forgets the unit being gathered and gives its memory back.
    void reset() {
        std::vector<Piece>().swap(pieces_);
        bytes_ = 0;
        dropping_ = false;
    }

    // Bytes held by the unit being gathered.
    size_t size() const { return bytes_; }
    size_t pieces() const { return pieces_.size(); }
    size_t capacity() const { return pieces_.capacity(); }

private:
    size_t cap_;
    std::vector<Piece> pieces_;
    size_t bytes_ = 0;
    int64_t pts_ = 0;
    bool dropping_ = false;
};

// Tells when an H.264 access unit is complete before the next one begins. libavformat hands
// over one RTP payload a packet with the RTP time stamp but keeps the marker bit and the end of
// a fragmented NAL unit to itself; its own parser ends a unit only when the next one begins.
// What can be seen: payloaders cut a fragmented unit into equal fragments but the last, and a
// camera's pictures keep their number of slices. So a unit is guessed complete after a packet
// shorter than a full fragment (known once one was seen) that brings its last expected slice.
// Guesses are checked against the next packet (did a new unit begin?) and acted on only after a
// run of right ones; one wrong guess after that turns guessing off for the session.
class CompletionGuess {
public:
    static constexpr int vs_nTrustAfter = 10;

    // Before a packet of the stream is gathered: whether it begins a new unit, which settles the
    // previous guess.
    void beforePacket(bool startsUnit);
    // After the packet is gathered: `startsNal` it begins with a start code, `slices` the slice
    // NAL units it begins. True when the unit is now judged complete and guesses are trusted.
    bool afterPacket(bool startsNal, int slices, size_t size);

    bool trusted() const { return streak_ >= vs_nTrustAfter && !off_; }
    bool off() const { return off_; }

private:
    size_t fullFragment_ = 0;    // the largest packet seen that continued a NAL unit
    int expectedSlices_ = 0;     // 0 while the stream's pictures disagree
    int lastSlices_ = -1;        // slices of the previous unit
    int slices_ = 0;             // slices of the unit being gathered
    bool guessed_ = false;       // the unit was guessed complete after the last packet
    int streak_ = 0;             // right guesses in a row
    bool off_ = false;
};

// True when an MPEG-4 part 2 buffer holds an intra-coded VOP.
bool isMpeg4KeyFrame(const uint8_t* data, size_t size);
// True when it carries a video object layer header (start code 0x20-0x2F).
bool hasMpeg4Config(const uint8_t* data, size_t size);

// The URL with any "user:password@" replaced by "***@", for diagnostics.
std::string redactCredentials(std::string_view text);

// The URL with its port replaced (for tunnelling through another port of the same host).
std::string replacePort(const std::string& url, int port);

} // namespace dud::skelldar::internal
