#include "FirstBytes.h"

#include <nvrhttp/HeadEnd.h>

#include <string_view>

namespace dud::demorecorder {

namespace {

constexpr std::string_view kPlaybackStart = "$St#";

Sorted sorted(PortUse use) {
    Sorted s;
    s.use = use;
    return s;
}

} // namespace

Sorted classify(const char* bytes, size_t length) {
    const std::string_view seen(bytes, length);
    const size_t prefix = length < kPlaybackStart.size() ? length : kPlaybackStart.size();
    if (seen.substr(0, prefix) == kPlaybackStart.substr(0, prefix))
        return sorted(length >= kPlaybackStart.size() ? PortUse::Playback : PortUse::Undecided);
    // The head ends where the documents side would end it; one it refuses (a line not ending in
    // CR LF) goes there at once to be answered with its status, not waited on for a CR LF.
    size_t looked = 0;
    const nvrhttp::HeadEnd end = nvrhttp::findHeadEnd(seen, looked, kMaxHead);
    switch (end.state) {
    case nvrhttp::HeadEnd::State::Refused: return sorted(PortUse::Documents);
    case nvrhttp::HeadEnd::State::NeedMore:
        return sorted(length >= kMaxHead ? PortUse::Documents : PortUse::Undecided);
    case nvrhttp::HeadEnd::State::Whole: break;
    }
    // Cut once, and a tunnel's goes on as cut: a malformed one too, refused there as a tunnel's.
    Sorted s;
    bool tunnel = false;
    if (cutHead(seen.substr(0, end.length), s.head))
        s.head.value("x-sessioncookie", &tunnel);
    if (!tunnel)
        return sorted(PortUse::Documents);
    s.use = PortUse::RtspTunnel;
    s.headBytes = end.length;
    return s;
}

} // namespace dud::demorecorder
