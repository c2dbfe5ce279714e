// Fuzz target of the RTSP side's request gate (libFuzzer style): the bytes are cut where they say,
// so the gate meets every split of a request, and each unit it frames becomes the library's
// message; the unit tests also run it over generated inputs.
#include "LibraryMessage.h"
#include "RequestGate.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    dud::demorecorder::RequestGate gate("Basic YWRtaW46YWRtaW4=");
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<dud::demorecorder::Framed> pass;
    dud::demorecorder::PeerKind kind = dud::demorecorder::PeerKind::Untold;
    for (size_t at = 0; at < bytes.size();) {
        const size_t n = 1 + uint8_t(bytes[at]) % 64;
        const dud::demorecorder::Verdict verdict = gate.take(bytes.substr(at, n), kind, pass);
        if (verdict.refused)
            break;
        kind = verdict.kind;
        at += n;
    }
    for (const dud::demorecorder::Framed& unit : pass)
        gst_rtsp_message_free(dud::demorecorder::libraryMessage(unit));
    return 0;
}
