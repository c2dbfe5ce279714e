#pragma once
// The query of a request target taken apart: values by name, percent-decoded, a repeated name
// keeping its last value. Shared by the recorders' HTTP side and the test helper that reads its log.

#include <map>
#include <string>

namespace dud::nvrhttp {

inline int queryHexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

inline std::string percentDecoded(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && queryHexValue(text[i + 1]) >= 0 &&
            queryHexValue(text[i + 2]) >= 0) {
            out += char(queryHexValue(text[i + 1]) * 16 + queryHexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The values of "a=1&b=2" (the text after the "?"); a name without "=" gets the empty value.
inline std::map<std::string, std::string> decodeQuery(const std::string& query) {
    std::map<std::string, std::string> out;
    size_t start = 0;
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos)
            end = query.size();
        const std::string pair = query.substr(start, end - start);
        const size_t eq = pair.find('=');
        if (!pair.empty())
            out[percentDecoded(pair.substr(0, eq))] =
                eq == std::string::npos ? std::string() : percentDecoded(pair.substr(eq + 1));
        start = end + 1;
    }
    return out;
}

} // namespace dud::nvrhttp
