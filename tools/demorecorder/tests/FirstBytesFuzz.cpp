// Fuzz target of the HTTP port's first-bytes classifier (libFuzzer style): a tunnel's head it cuts
// lies within the bytes, ends with its empty line and names its cookie; the unit tests also run it
// over generated inputs.
#include "FirstBytes.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const dud::demorecorder::Sorted sorted = dud::demorecorder::classify(reinterpret_cast<const char*>(data), size);
    if (sorted.use != dud::demorecorder::PortUse::RtspTunnel)
        return 0;
    bool cookie = false;
    sorted.head.value("x-sessioncookie", &cookie);
    const std::string_view head(reinterpret_cast<const char*>(data), sorted.headBytes);
    if (sorted.headBytes > size || !head.ends_with("\r\n\r\n") || !cookie || sorted.head.first.empty())
        __builtin_trap();
    return 0;
}
