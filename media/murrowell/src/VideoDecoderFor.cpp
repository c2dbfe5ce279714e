/*
 * Maps a recording's FourCC to a newly allocated decoder, which the caller then owns.
 */
#include <murrowell/VideoDecoderFor.h>

#include <murrowell/CFfmpegDec_H264.h>
#include <murrowell/CFfmpegDec_MJPG.h>
#include <murrowell/CFfmpegDec_MPG4.h>

#include <new>

namespace dud::murrowell {
namespace {

constexpr uint32_t fourCC(const char (&s)[5]) {
    // The first character lands in the lowest byte, so "H264" becomes 0x34363248. Going through
    // uint8_t keeps a negative char from spreading its sign into the higher bytes.
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

} // namespace

CFfmpegDecV* newVideoDecoder(uint32_t code) {
    switch (code) {
    case fourCC("H264"): return new (std::nothrow) CFfmpegDec_H264(0, 0, false);
    case fourCC("XVID"): return new (std::nothrow) CFfmpegDec_MPG4(0, 0, false);
    case fourCC("MJPG"): return new (std::nothrow) CFfmpegDec_MJPG(0, 0, false);
    default: return nullptr;
    }
}

} // namespace dud::murrowell
