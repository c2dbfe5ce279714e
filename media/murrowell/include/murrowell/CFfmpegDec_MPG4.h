#pragma once
// The MPEG-4 Part 2 video decoder.

#include <murrowell/CFfmpegDecV.h>

class MURROWELL_EXPORT CFfmpegDec_MPG4 : public CFfmpegDecV {
public:
    // Callers pass (0, 0, false); see CFfmpegDecV.
    CFfmpegDec_MPG4(int32_t nReserved1, int32_t nReserved2, bool bReserved);
};
