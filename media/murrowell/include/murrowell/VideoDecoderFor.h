#pragma once
// The video decoder for the FourCC a recording names its frames with.

#include <murrowell/CFfmpegDecV.h>

#include <cstdint>

namespace dud::murrowell {

// A new decoder for "H264", "XVID" or "MJPG" frames (FourCC as four little-endian bytes), released
// with m_S_DeleteSelf; null, meaning no picture, for any other FourCC.
MURROWELL_EXPORT CFfmpegDecV* newVideoDecoder(uint32_t fourCC);

} // namespace dud::murrowell
