#pragma once
// Reading the head of an HTTP reply: where the body starts, the status code of the status line,
// and the declared Content-Length. The text is outside data: nothing here trusts it.

#include <platform/DudPlatformExport.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace dud::platform {

// Offset of the body: after the first CR LF CR LF, else after the first LF LF; npos when neither.
DUDPLATFORM_EXPORT size_t replyBodyOffset(std::string_view reply);

// The code of a complete status line "HTTP/<version> <3 digits>[ reason]" CR LF at the start of
// `reply`; -1 when there is none.
DUDPLATFORM_EXPORT int replyStatusCode(std::string_view reply);

struct ReplyLength {
    enum class Kind { Absent, Valid, Invalid };
    Kind kind = Kind::Absent;
    uint64_t bytes = 0;
};
// The Content-Length header of `head` (name in any case); Invalid when it is not a plain decimal
// number that fits 64 bits, or when two headers disagree.
DUDPLATFORM_EXPORT ReplyLength replyContentLength(std::string_view head);

} // namespace dud::platform
