// Discovery of UPnP devices: one SSDP search, then every ".xml" location answered in time.
#include <wendrop/CHTTP.h>

#include "HttpShared.h"

#include <oskavel/MyReg.h>
#include <platform/Tick.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using MyLib::BYTE;
using MyLib::DWORD;

constexpr const char* kSettingsKey = "SOFTWARE\\VUVARI\\Wendrop";

// The search's target from the settings, 239.255.255.250:1900 by default.
sockaddr_in discoveryTarget() {
    // The default sits in the buffer before the settings are read, with zeros behind it. The read
    // is offered one byte less than the array, so the last byte stays zero and inet_pton gets a
    // terminated string.
    char address[64] = "239.255.255.250";
    MyLib::g_F_RegGetKeyValue(kSettingsKey, MyLib::kRegSz, "SsdpAddress", reinterpret_cast<BYTE*>(address),
                              DWORD(sizeof address - 1));
    DWORD port = 1900;
    DWORD stored = 0;
    // A stored port counts only from 1 to 65535, so the cast to uint16_t below cannot wrap: 65536
    // would become 0.
    if (MyLib::g_F_RegGetKeyValue(kSettingsKey, MyLib::kRegDword, "SsdpPort", reinterpret_cast<BYTE*>(&stored),
                                  DWORD(sizeof stored)) == MyLib::kErrorSuccess &&
        stored > 0 && stored <= 65535)
        port = stored;
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    // Text that is not a dotted IPv4 address, a host name for instance, falls back to the
    // multicast default.
    if (::inet_pton(AF_INET, address, &to.sin_addr) != 1)
        ::inet_pton(AF_INET, "239.255.255.250", &to.sin_addr);
    return to;
}

struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

namespace MyLib {

void CHTTP::s_S_UPnP_Discover(std::list<std::string>& out, int ms) {
    Fd sock {::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)};
    if (sock.fd < 0)
        return;
    const int one = 1;
    ::setsockopt(sock.fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    const sockaddr_in to = discoveryTarget();
    if (::sendto(sock.fd, kSsdpSearch, kSsdpSearchLength, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0)
        return;
    // A negative wait counts as 0, and the deadline runs from the moment the search has gone out.
    const int64_t end = dud::platform::monotonicMs() + std::max(ms, 0);
    for (;;) {
        const int64_t left = end - dud::platform::monotonicMs();
        if (left < 0)
            break;
        pollfd p {sock.fd, POLLIN, 0};
        // The extra millisecond keeps poll from being called with 0 when nothing is left; a wait
        // without an answer returns to the deadline check.
        if (::poll(&p, 1, int(left) + 1) <= 0)
            continue;
        char buffer[2048] = {};
        if (::recv(sock.fd, buffer, sizeof buffer - 1, 0) <= 0)
            continue;
        const std::string answer(buffer);
        const size_t at = answer.find("http://");
        if (at == std::string::npos)
            continue;
        std::string location = answer.substr(at);
        // Without a CR, find returns npos and the rest of the answer is kept whole.
        location = location.substr(0, location.find('\r'));
        std::string lower = location;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        // Lower case serves only the ".xml" test; duplicates are compared, and stored, as the
        // device spelled them.
        if (lower.find(".xml") != std::string::npos && out.size() < kMaxDiscoveredLocations &&
            std::find(out.begin(), out.end(), location) == out.end())
            out.push_back(location);
    }
}

} // namespace MyLib
