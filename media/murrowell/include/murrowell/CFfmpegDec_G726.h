#pragma once
// The G.726 decoder, with codewords packed as RTP carries them ("G726-32" and its kin): the first
// sample in the least significant bits of each byte.

#include <murrowell/AudioVariants.h>
#include <murrowell/CFfmpegDecA.h>

class MURROWELL_EXPORT CFfmpegDec_G726 : public CFfmpegDecA {
public:
    // nBitRate: 16000, 24000, 32000 or 40000. Any other rate gives a decoder that decodes nothing.
    explicit CFfmpegDec_G726(int32_t nBitRate);
    // The same with the packing named: Rtp is what the one-argument form decodes.
    CFfmpegDec_G726(int32_t nBitRate, dud::murrowell::G726Packing packing);
};
