// Fuzz target of the recorders' HTTP side's request head reader (libFuzzer style): the bytes as
// they come, looked at in two pieces, and the head found in them parsed.
#include "RequestHead.h"

#include <nvrhttp/HeadEnd.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    size_t seen = 0;
    dud::nvrhttp::HeadEnd end = dud::nvrhttp::findHeadEnd(bytes.substr(0, size / 2), seen, 4096);
    if (end.state == dud::nvrhttp::HeadEnd::State::NeedMore)
        end = dud::nvrhttp::findHeadEnd(bytes, seen, 4096);
    if (end.state == dud::nvrhttp::HeadEnd::State::Whole) {
        dud::nvrhttp::RequestHead head;
        dud::nvrhttp::parseHead(bytes.substr(0, end.length), head);
    }
    return 0;
}
