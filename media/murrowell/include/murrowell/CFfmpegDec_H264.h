#pragma once
// The H.264 video decoder.

#include <murrowell/CFfmpegDecV.h>

class MURROWELL_EXPORT CFfmpegDec_H264 : public CFfmpegDecV {
public:
    // Callers pass (0, 0, false); see CFfmpegDecV.
    CFfmpegDec_H264(int32_t nReserved1, int32_t nReserved2, bool bReserved);
};
