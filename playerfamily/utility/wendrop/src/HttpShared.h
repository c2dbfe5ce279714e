#pragma once
// What the parts of the player family's HTTP client share: target checks, the credential,
// connecting and reading a reply head.

#include <platform/HttpSocket.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace dud::wendrop::internal {

constexpr size_t kDirectHeadLimit = 4999;     // the synchronous GET's buffer less its terminator
constexpr size_t kBackgroundHeadLimit = 999;  // the background GET's
constexpr size_t kPostReplyLimit = 4999;
constexpr size_t kStreamBufferBytes = 1024;

inline std::string text(const char* s) { return s ? std::string(s) : std::string(); }

// A text written into a request head as it stands: a CR or LF would start a line of its own.
inline bool safeInHead(std::string_view s) { return s.find_first_of("\r\n") == std::string_view::npos; }

// A request head of whole lines: each ends in CR LF, no bare CR or LF, no empty line (which
// would end the head before the lines the client adds).
inline bool safeInHeadLines(std::string_view s) {
    size_t start = 0;
    while (start < s.size()) {
        const size_t end = s.find("\r\n", start);
        if (end == std::string_view::npos || end == start || !safeInHead(s.substr(start, end - start)))
            return false;
        start = end + 2;
    }
    return true;
}

// "Basic" credential of user and password.
std::string credential(const std::string& user, const std::string& password);

// "GET /url HTTP/1.1 ..." as the family sends it.
std::string getRequest(const std::string& url, const std::string& host, const std::string& cred);

// Connects within the time-out; false (socket closed) on failure.
bool openConnection(dud::platform::HttpSocket& socket, const std::string& host, int port, int timeoutMs);

// -4 for status 401, else -3.
int failedStatus(int status);

} // namespace dud::wendrop::internal
