#include <platform/HttpReplyHead.h>

#include <cctype>
#include <limits>

namespace dud::platform {

namespace {
bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}
} // namespace

size_t replyBodyOffset(std::string_view reply) {
    size_t at = reply.find("\r\n\r\n");
    if (at != std::string_view::npos)
        return at + 4;
    at = reply.find("\n\n");
    return at == std::string_view::npos ? std::string_view::npos : at + 2;
}

int replyStatusCode(std::string_view reply) {
    const size_t end = reply.find("\r\n");
    if (end == std::string_view::npos)
        return -1;
    const std::string_view line = reply.substr(0, end);
    if (line.substr(0, 5) != "HTTP/")
        return -1;
    const size_t space = line.find(' ');
    if (space == std::string_view::npos || space + 4 > line.size())
        return -1;
    const std::string_view code = line.substr(space + 1, 3);
    for (char c : code)
        if (c < '0' || c > '9')
            return -1;
    if (space + 4 < line.size() && line[space + 4] != ' ')
        return -1;
    return (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
}

ReplyLength replyContentLength(std::string_view head) {
    ReplyLength result;
    size_t lineStart = head.find('\n'); // the status line carries no headers
    while (lineStart != std::string_view::npos && lineStart + 1 < head.size()) {
        ++lineStart;
        const size_t lineEnd = head.find('\n', lineStart);
        const std::string_view line =
            head.substr(lineStart, lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd - lineStart);
        lineStart = lineEnd;
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos || !equalsNoCase(trim(line.substr(0, colon)), "Content-Length"))
            continue;
        const std::string_view value = trim(line.substr(colon + 1));
        uint64_t bytes = 0;
        bool ok = !value.empty();
        for (char c : value) {
            const uint64_t digit = uint64_t(c - '0');
            if (c < '0' || c > '9' || bytes > (std::numeric_limits<uint64_t>::max() - digit) / 10) {
                ok = false;
                break;
            }
            bytes = bytes * 10 + digit;
        }
        if (!ok || (result.kind == ReplyLength::Kind::Valid && result.bytes != bytes))
            return {ReplyLength::Kind::Invalid, 0};
        result = {ReplyLength::Kind::Valid, bytes};
    }
    return result;
}

} // namespace dud::platform
