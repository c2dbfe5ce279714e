#pragma once
// Owning pointers to the decoders, which are released with m_S_DeleteSelf rather than delete.

#include <murrowell/CFfmpegDecA.h>
#include <murrowell/CFfmpegDecV.h>

#include <memory>

namespace dud::murrowell {

struct DecoderRelease {
    void operator()(CFfmpegDecV* d) const { d->m_S_DeleteSelf(nullptr); }
    void operator()(CFfmpegDecA* d) const { d->m_S_DeleteSelf(nullptr); }
};

using VideoDecoderPtr = std::unique_ptr<CFfmpegDecV, DecoderRelease>;
using AudioDecoderPtr = std::unique_ptr<CFfmpegDecA, DecoderRelease>;

} // namespace dud::murrowell
