#pragma once
// The G.711 decoder.

#include <murrowell/AudioVariants.h>
#include <murrowell/CFfmpegDecA.h>

class MURROWELL_EXPORT CFfmpegDec_G711 : public CFfmpegDecA {
public:
    // bULaw: true for u-law ("PCMU"), false for A-law ("PCMA").
    explicit CFfmpegDec_G711(bool bULaw);
    explicit CFfmpegDec_G711(dud::murrowell::G711Law law);
};
