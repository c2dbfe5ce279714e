#pragma once
// Where a request head ends in the bytes received, as RFC 9112 frames it: the one rule of the
// recorders' HTTP side, which also tells the demo recorder's port when a head is whole.

#include <cstddef>
#include <string_view>

namespace dud::nvrhttp {

struct HeadEnd {
    enum class State { NeedMore, Whole, Refused };
    State state = State::NeedMore;
    size_t length = 0; // Whole: the head's bytes, its blank line included
    int status = 0;    // Refused: 400 for a lone CR or LF, 431 for a head longer than `most`
};

// Looks at `bytes` (which begin with a head) from `seen` on, the bytes before it having been
// looked at by earlier calls; `seen` is moved past what was looked at. A line must end in CR LF.
HeadEnd findHeadEnd(std::string_view bytes, size_t& seen, size_t most);

} // namespace dud::nvrhttp
