#pragma once
// A request head read as RFC 9112 frames it: where it ends in the bytes received, and what it says
// (request line, the fields the recorder acts on, the body's length), or the status it is refused
// with. The parsing itself is Boost.Beast's, kept to RequestHead.cpp.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace dud::nvrhttp {

struct RequestHead {
    std::string method;
    std::string target;
    uint64_t contentLength = 0;
    std::string authorization; // the first Authorization field's value, as sent
    bool close = false;        // "Connection: close"
};

// Where a head ends in the bytes received so far.
struct HeadEnd {
    enum class State { NeedMore, Whole, Refused };
    State state = State::NeedMore;
    size_t length = 0; // Whole: the head's bytes, its blank line included
    int status = 0;    // Refused: 400 for a lone CR or LF, 431 for a head longer than `most`
};

// Looks at `bytes` (which begin with a head) from `seen` on, the bytes before it having been
// looked at by earlier calls; `seen` is moved past what was looked at. A line must end in CR LF.
HeadEnd findHeadEnd(std::string_view bytes, size_t& seen, size_t most);

// Parses a whole head (as findHeadEnd found it) into `out`: 0, or the status it is refused with:
// 400 for a malformed head or length, 411 for a body in a transfer coding, 501 for a method
// other than GET, HEAD and POST, 505 for an HTTP version other than 1.x.
int parseHead(std::string_view head, RequestHead& out);

} // namespace dud::nvrhttp
