// The player's command line (the same text other programs send it) over arbitrary bytes: every
// text gives whole masks, and a camera or type is selected only by a number its list holds.
#include "PlayCommandLine.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);   // cut at a NUL, as the text is
    dud::player::PlayRequest request;
    if (!dud::player::parsePlayCommandLine(line.c_str(), request))
        return 0;
    if (request.camMask.size() != 64 || request.typeMask.size() != 5)
        std::abort();
    for (const std::string* mask : {&request.camMask, &request.typeMask})
        if (mask->find_first_not_of("01") != std::string::npos)
            std::abort();
    // A selected index is written in the text as digits, unless the list was empty (all).
    for (size_t i = 0; i < request.camMask.size(); ++i)
        if (request.camMask[i] == '1' && request.camMask != std::string(64, '1') &&
            line.find(std::to_string(i)) == std::string::npos)
            std::abort();
    return 0;
}
