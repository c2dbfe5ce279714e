/*
 * Looks at H.264 NAL headers to tell whether a key frame arrives without its SPS, and gives bare
 * NAL units a start code. Slice contents are not parsed.
 */
#include "H264AnnexB.h"

namespace dud::murrowell::internal {

namespace {

constexpr uint8_t kNalIdr = 5;
constexpr uint8_t kNalSps = 7;

// Position just after the next 00 00 01 at or after `from`, or n when there is none.
size_t nextNalStart(const uint8_t* p, size_t n, size_t from) {
    for (size_t i = from; i + 3 <= n; ++i) {
        // A byte above 1 cannot belong to a start code, so the scan moves on three bytes: two here
        // and one in the loop.
        if (p[i + 2] > 1) {
            i += 2; // no start code can end before i + 3
            continue;
        }
        if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1)
            return i + 3;
    }
    return n;
}

bool isSlice(uint8_t type) { return type >= 1 && type <= 5; }

} // namespace

bool h264HasStartCode(const uint8_t* p, size_t n) {
    if (n >= 3 && p[0] == 0 && p[1] == 0 && p[2] == 1)
        return true;
    return n >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 1;
}

bool h264IdrWithoutSps(const uint8_t* p, size_t n) {
    if (n == 0)
        return false;
    if (!h264HasStartCode(p, n))
        return (p[0] & 0x1f) == kNalIdr;
    // The low five bits of a NAL header are its type: 0x67 gives 7, an SPS, and 0x65 gives 5, an
    // IDR slice. Other units are passed over until an SPS or the first slice decides.
    for (size_t pos = nextNalStart(p, n, 0); pos < n; pos = nextNalStart(p, n, pos)) {
        const uint8_t type = p[pos] & 0x1f;
        if (type == kNalSps)
            return false;
        if (isSlice(type))
            return type == kNalIdr;
    }
    return false;
}

void h264AppendAnnexB(std::vector<uint8_t>& out, const uint8_t* p, size_t n) {
    if (!h264HasStartCode(p, n))
        out.insert(out.end(), {0, 0, 0, 1});
    out.insert(out.end(), p, p + n);
}

} // namespace dud::murrowell::internal
