// The HTTP reply-head reader (both HTTP clients, the recorders' replies) over arbitrary bytes:
// no read outside the text, and results that stay within it.
#include <platform/HttpReplyHead.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view reply(reinterpret_cast<const char*>(data), size);
    const size_t body = dud::platform::replyBodyOffset(reply);
    if (body != std::string_view::npos && body > size)
        std::abort();
    const int status = dud::platform::replyStatusCode(reply);
    if (status != -1 && (status < 0 || status > 999))
        std::abort();
    const std::string_view head = body == std::string_view::npos ? reply : reply.substr(0, body);
    const dud::platform::ReplyLength length = dud::platform::replyContentLength(head);
    if (length.kind != dud::platform::ReplyLength::Kind::Valid && length.bytes != 0)
        std::abort();
    return 0;
}
