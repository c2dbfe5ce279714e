#include "StreamParsing.h"

namespace dud::skelldar::internal {

std::vector<NalUnit> splitAnnexB(const uint8_t* data, size_t size) {
    std::vector<NalUnit> units;
    if (!data || size < 4)
        return units;
    // Positions just after each start code.
    std::vector<size_t> starts;
    for (size_t i = 0; i + 2 < size;) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            starts.push_back(i + 3);
            i += 3;
        } else {
            ++i;
        }
    }
    for (size_t k = 0; k < starts.size(); ++k) {
        size_t begin = starts[k];
        size_t end = k + 1 < starts.size() ? starts[k + 1] - 3 : size;
        // A 4-byte start code leaves one zero byte at the end of the previous unit.
        while (end > begin && data[end - 1] == 0 && k + 1 < starts.size())
            --end;
        if (end > begin)
            units.push_back({data + begin, end - begin, data[begin] & 0x1F});
    }
    return units;
}

bool isMpeg4KeyFrame(const uint8_t* data, size_t size) {
    for (size_t i = 0; i + 4 < size; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && data[i + 3] == 0xB6)
            return (data[i + 4] >> 6) == 0;
    }
    return false;
}

bool hasMpeg4Config(const uint8_t* data, size_t size) {
    for (size_t i = 0; i + 3 < size; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && (data[i + 3] & 0xF0) == 0x20)
            return true;
    }
    return false;
}

std::string redactCredentials(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t scheme = text.find("://", pos);
        if (scheme == std::string_view::npos) {
            out.append(text.substr(pos));
            break;
        }
        const size_t hostStart = scheme + 3;
        out.append(text.substr(pos, hostStart - pos));
        // The authority ends at the first '/', whitespace or quote; credentials end at its last '@'.
        size_t authorityEnd = hostStart;
        while (authorityEnd < text.size() && text[authorityEnd] != '/' && text[authorityEnd] != ' ' &&
               text[authorityEnd] != '\'' && text[authorityEnd] != '"' && text[authorityEnd] != '\n')
            ++authorityEnd;
        const std::string_view authority = text.substr(hostStart, authorityEnd - hostStart);
        const size_t at = authority.rfind('@');
        if (at != std::string_view::npos) {
            out.append("***@");
            out.append(authority.substr(at + 1));
        } else {
            out.append(authority);
        }
        pos = authorityEnd;
    }
    return out;
}

std::string replacePort(const std::string& url, int port) {
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos)
        return url;
    const size_t hostStart = scheme + 3;
    size_t authorityEnd = url.find('/', hostStart);
    if (authorityEnd == std::string::npos)
        authorityEnd = url.size();
    const size_t at = url.rfind('@', authorityEnd);
    const size_t hostBegin = (at != std::string::npos && at >= hostStart) ? at + 1 : hostStart;
    size_t colon = url.find(':', hostBegin);
    if (url[hostBegin] == '[')  // IPv6 literal
        colon = url.find(':', url.find(']', hostBegin));
    const size_t hostEnd = (colon != std::string::npos && colon < authorityEnd) ? colon : authorityEnd;
    return url.substr(0, hostEnd) + ":" + std::to_string(port) + url.substr(authorityEnd);
}

} // namespace dud::skelldar::internal
