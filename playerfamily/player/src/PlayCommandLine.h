#pragma once
// What to play, read from the player's command line (or the same text sent by another program).

#include <cstdint>
#include <string>

namespace dud::player {

struct PlayRequest {
    std::string camMask;   // 64 characters, '1' selects camera index
    std::string typeMask;  // 5 characters, '1' selects record mode index
    uint64_t start = 0;    // ms since 1970 UTC
    uint64_t end = 0;
    bool secondStream = false;
};

// Reads "key=value&key=value..." (case-insensitive); missing dates are today's local date. An empty
// text gives false and leaves `out` alone.
bool parsePlayCommandLine(const char* text, PlayRequest& out);

// The C run-time's atoi, without its overflow: leading blanks, a sign, digits; saturates at int range.
int leadingNumber(const char* text);

}  // namespace dud::player
