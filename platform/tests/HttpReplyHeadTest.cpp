#include <platform/HttpReplyHead.h>

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace dud::platform;

TEST(HttpReplyHead, StatusComesFromTheStatusLineOnly) {
    const std::pair<std::string, int> cases[] = {
        {"HTTP/1.1 200 OK\r\n", 200},
        {"HTTP/1.0 401 Unauthorized\r\n\r\n", 401},
        {"HTTP/1.1 404\r\n", 404},
        {"HTTP/1.1 404 Not Found\r\nX: 200 \r\n\r\n 200 ", 404},
        {"HTTP/1.1 200 OK", -1},           // no line end yet
        {"HTTP/1.1 200 OK\n\n", -1},       // no CR LF
        {"garbage 200 OK\r\n", -1},
        {"HTTP/1.1 20 OK\r\n", -1},
        {"HTTP/1.1 2000 OK\r\n", -1},
        {"HTTP/1.1 2x0 OK\r\n", -1},
        {"HTTP/1.1\r\n", -1},
        {"", -1},
    };
    for (const auto& [text, code] : cases)
        EXPECT_EQ(replyStatusCode(text), code) << text;
}

TEST(HttpReplyHead, ContentLengthIsReadFromHeaderLinesInAnyCase) {
    using K = ReplyLength::Kind;
    const struct {
        const char* head;
        K kind;
        uint64_t bytes;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n", K::Valid, 10},
        {"HTTP/1.1 200 OK\r\ncontent-length:7\r\n\r\n", K::Valid, 7},
        {"HTTP/1.1 200 OK\r\nCONTENT-LENGTH:  0 \r\n\r\n", K::Valid, 0},
        {"HTTP/1.1 200 OK\nContent-Length: 3\n\n", K::Valid, 3},
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 5\r\n\r\n", K::Valid, 5},
        {"HTTP/1.1 200 OK\r\nX-Content-Length: 5\r\n\r\n", K::Absent, 0},
        {"HTTP/1.1 200 OK\r\n\r\n", K::Absent, 0},
        {"Content-Length: 5\r\n\r\n", K::Absent, 0},  // a status line is no header
        {"HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", K::Invalid, 0},
        {"HTTP/1.1 200 OK\r\nContent-Length: 1e3\r\n\r\n", K::Invalid, 0},
        {"HTTP/1.1 200 OK\r\nContent-Length: \r\n\r\n", K::Invalid, 0},
        {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n", K::Invalid, 0},
        {"HTTP/1.1 200 OK\r\nContent-Length: 18446744073709551615\r\n\r\n", K::Valid, 18446744073709551615ull},
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n", K::Invalid, 0},
    };
    for (const auto& c : cases) {
        const ReplyLength r = replyContentLength(c.head);
        EXPECT_EQ(r.kind, c.kind) << c.head;
        EXPECT_EQ(r.bytes, c.bytes) << c.head;
    }
}

TEST(HttpReplyHead, RandomAndTruncatedBytesAreSurvived) {
    const std::string good = "HTTP/1.1 200 OK\r\nContent-Length: 12\r\nContent-Type: text/xml\r\n\r\n<root></root>";
    for (size_t cut = 0; cut <= good.size(); ++cut) {
        const std::string part = good.substr(0, cut);
        const size_t body = replyBodyOffset(part);
        EXPECT_TRUE(body == std::string::npos || body <= part.size());
        const int status = replyStatusCode(part);
        EXPECT_TRUE(status == -1 || status == 200);
        replyContentLength(part);
    }
    std::mt19937 rng(1234);
    const char alphabet[] = "HTTP/1.0 2401\r\n:Content-Length\x00\xff";
    for (int i = 0; i < 2000; ++i) {
        std::string s(rng() % 64, '\0');
        for (char& c : s)
            c = alphabet[rng() % (sizeof alphabet - 1)];
        const size_t body = replyBodyOffset(s);
        EXPECT_TRUE(body == std::string::npos || body <= s.size());
        const int status = replyStatusCode(s);
        EXPECT_TRUE(status == -1 || (status >= 0 && status <= 999));
        const ReplyLength r = replyContentLength(s);
        EXPECT_TRUE(r.kind != ReplyLength::Kind::Absent || r.bytes == 0);
    }
}
