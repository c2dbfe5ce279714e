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

// The NAL units of an Annex B buffer (3- or 4-byte start codes); bytes before the first start
// code are ignored. Empty units are skipped.
std::vector<NalUnit> splitAnnexB(const uint8_t* data, size_t size);

// Gathers the packets of one access unit (they share a time stamp) up to a cap. A unit that
// would pass the cap is dropped with the rest of its packets, and its memory is given back, so a
// stream whose unit never ends cannot take more than the cap.
class UnitGatherer {
public:
    enum class Took { Gathered, Dropped, Overflowed };

    explicit UnitGatherer(size_t cap) : cap_(cap) {}

    // Takes one packet. When it begins a new unit (another time stamp, or `startsUnit`), the unit
    // gathered so far is handed to `finished(data, size)` first. Overflowed: this packet made the
    // unit pass the cap and the unit is gone; Dropped: a later packet of such a unit.
    template <typename Finished>
    Took take(int64_t pts, bool startsUnit, const uint8_t* data, size_t size, Finished&& finished) {
        const bool next = pts != pts_ || startsUnit;
        if (!unit_.empty() && next) {
            finished(unit_.data(), unit_.size());
            unit_.clear();
        }
        pts_ = pts;
        if (dropping_ && !next)
            return Took::Dropped;
        dropping_ = false;
        if (size > cap_ - unit_.size()) {
            reset();
            dropping_ = true;
            return Took::Overflowed;
        }
        unit_.insert(unit_.end(), data, data + size);
        return Took::Gathered;
    }

    // Forgets the unit being gathered and gives its memory back.
    void reset() {
        std::vector<uint8_t>().swap(unit_);
        dropping_ = false;
    }

    size_t capacity() const { return unit_.capacity(); }
    size_t size() const { return unit_.size(); }

private:
    size_t cap_;
    std::vector<uint8_t> unit_;
    int64_t pts_ = 0;
    bool dropping_ = false;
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
