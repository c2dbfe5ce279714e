#include "FirstBytes.h"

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
    const size_t end = seen.find("\r\n\r\n");
    if (end == std::string_view::npos)
        return length >= kMaxHead ? PortUse::Documents : PortUse::Undecided;
    return hasTunnelHeader(seen.substr(0, end + 2)) ? PortUse::RtspTunnel : PortUse::Documents;
}

} // namespace dud::demorecorder
