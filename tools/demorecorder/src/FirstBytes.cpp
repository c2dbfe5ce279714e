#include "FirstBytes.h"

#include <nvrhttp/HeadEnd.h>

#include <cctype>
#include <cstring>
#include <string_view>

namespace dud::demorecorder {

namespace {

constexpr std::string_view kPlaybackStart = "$St#";
constexpr std::string_view kTunnelHeader = "x-sessioncookie:";

bool startsLine(std::string_view head, size_t at) {
    return at >= 2 && head[at - 1] == '\n' && head[at - 2] == '\r';
}

bool hasTunnelHeader(std::string_view head) {
    for (size_t at = 0; at + kTunnelHeader.size() <= head.size(); ++at) {
        if (!startsLine(head, at))
            continue;
        size_t i = 0;
        while (i < kTunnelHeader.size() &&
               std::tolower(static_cast<unsigned char>(head[at + i])) == kTunnelHeader[i])
            ++i;
        if (i == kTunnelHeader.size())
            return true;
    }
    return false;
}

} // namespace

PortUse classify(const char* bytes, size_t length) {
    const std::string_view seen(bytes, length);
    const size_t prefix = length < kPlaybackStart.size() ? length : kPlaybackStart.size();
    if (seen.substr(0, prefix) == kPlaybackStart.substr(0, prefix))
        return length >= kPlaybackStart.size() ? PortUse::Playback : PortUse::Undecided;
    // The head ends where the documents side would end it; one it refuses (a line not ending in
    // CR LF) goes there at once to be answered with its status, not waited on for a CR LF.
    size_t looked = 0;
    const nvrhttp::HeadEnd end = nvrhttp::findHeadEnd(seen, looked, kMaxHead);
    switch (end.state) {
    case nvrhttp::HeadEnd::State::Refused: return PortUse::Documents;
    case nvrhttp::HeadEnd::State::NeedMore: return length >= kMaxHead ? PortUse::Documents : PortUse::Undecided;
    case nvrhttp::HeadEnd::State::Whole: break;
    }
    // Its lines, the blank one left out.
    return hasTunnelHeader(seen.substr(0, end.length - 2)) ? PortUse::RtspTunnel : PortUse::Documents;
}

} // namespace dud::demorecorder
