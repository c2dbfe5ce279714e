#pragma once
// The Motion JPEG (one JPEG picture a frame) video decoder.

#include <murrowell/CFfmpegDecV.h>

class MURROWELL_EXPORT CFfmpegDec_MJPG : public CFfmpegDecV {
public:
    // Callers pass (0, 0, false); see CFfmpegDecV.
    CFfmpegDec_MJPG(int32_t nReserved1, int32_t nReserved2, bool bReserved);
};
