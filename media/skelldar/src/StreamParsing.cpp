#include "StreamParsing.h"

#include <algorithm>
#include <cstring>

namespace dud::skelldar::internal {

size_t findStartCode(const uint8_t* data, size_t size, size_t from) {
    size_t at = from + 2;
    while (at < size) {
        const void* one = std::memchr(data + at, 1, size - at);
        if (!one)
            return size;
        at = static_cast<size_t>(static_cast<const uint8_t*>(one) - data);
        if (data[at - 1] == 0 && data[at - 2] == 0)
            return at - 2;
        ++at;
    }
    return size;
}

std::vector<NalUnit> splitAnnexB(const uint8_t* data, size_t size) {
    std::vector<NalUnit> units;
    forEachNal(data, size, [](const uint8_t*, size_t) {}, [&](const NalUnit& nal) { units.push_back(nal); });
    return units;
}

int leadingNalType(const uint8_t* data, size_t size) {
    if (!data || size < 4 || data[0] != 0 || data[1] != 0)
        return -1;
    if (data[2] == 1)
        return data[3] & 0x1F;
    if (data[2] == 0 && size >= 5 && data[3] == 1)
        return data[4] & 0x1F;
    return -1;
}

void CompletionGuess::beforePacket(bool startsUnit) {
    if (guessed_) {
        guessed_ = false;
        if (startsUnit) {
            ++streak_;
        } else {
            // The unit went on after all.
            if (trusted())
                off_ = true;
            streak_ = 0;
        }
    }
    if (startsUnit) {
        // The pictures of a stream keep their number of slices; until two agree, no guess.
        expectedSlices_ = slices_ > 0 && slices_ == lastSlices_ ? slices_ : 0;
        lastSlices_ = slices_;
        slices_ = 0;
    }
}

bool CompletionGuess::afterPacket(bool startsNal, int slices, size_t size) {
    // A fragment's size is what a packet holds; the first one carries the start code and the
    // NAL header (5 bytes) the others do not.
    constexpr size_t kFirstFragmentExtra = 5;
    if (!startsNal)
        fullFragment_ = std::max(fullFragment_, size);
    slices_ += slices;
    // Until a fragment was seen, a packet of whole units cannot be told from a first fragment.
    const size_t full = fullFragment_ + (startsNal ? kFirstFragmentExtra : 0);
    const bool nalEnds = fullFragment_ > 0 && size < full;
    guessed_ = !off_ && expectedSlices_ > 0 && slices_ >= expectedSlices_ && nalEnds;
    return guessed_ && trusted();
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
