#pragma once
// A request head read as RFC 9112 frames it: where it ends in the bytes received, and what it says
// (request line, the fields the recorder acts on, the body's length), or the status it is refused
// with. The parsing itself is Boost.Beast's, kept to RequestHead.cpp.

#include <nvrhttp/HeadEnd.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace dud::nvrhttp {

struct RequestHead {
    std::string method;
    std::string target;        // in origin form ("/path?query"), an absolute-form one's path taken
    uint64_t contentLength = 0;
    std::string authorization; // the first Authorization field's value, as sent
    bool close = false;        // the connection ends after the answer ("Connection: close", HTTP/1.0)
};

// Parses a whole head (as findHeadEnd, HeadEnd.h, found it) into `out`: 0, or the status it is
// refused with: 400 for a malformed head or length, for two Host fields, an HTTP/1.1 head
// without one or a Host value that is no host (and port), 411 for a body in a transfer coding, 501 for a method other than GET, HEAD and
// POST, 505 for an HTTP version other than 1.x.
int parseHead(std::string_view head, RequestHead& out);

} // namespace dud::nvrhttp
