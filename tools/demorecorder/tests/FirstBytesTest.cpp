// The demo recorder's HTTP port tells playback, tunnelled RTSP and document requests apart by
// their first bytes, waiting while they do not tell yet.
#include "FirstBytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using dud::demorecorder::classify;
using dud::demorecorder::kMaxHead;
using dud::demorecorder::PortUse;

PortUse of(const std::string& bytes) {
    return classify(bytes.data(), bytes.size()).use;
}

TEST(FirstBytes, TellsEachUseOnceItsBytesTell) {
    const std::string tunnelGet = "GET /stream/CH0 HTTP/1.1\r\nX-SessionCookie: 4a7b\r\n"
                                  "Accept: application/x-rtsp-tunnelled\r\n\r\n";
    const std::string tunnelPost = "POST /stream/CH0 HTTP/1.1\r\nx-sessioncookie: 4a7b\r\n"
                                   "Content-Type: application/x-rtsp-tunnelled\r\nContent-Length: 32767\r\n\r\nREFT";
    const std::string document = "GET /cgi-bin/param.cgi?action=systeminfo HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const struct {
        std::string bytes;
        PortUse use;
    } cases[] = {
        {"", PortUse::Undecided},
        {"$", PortUse::Undecided},
        {"$St", PortUse::Undecided},
        {std::string("$St#\0\0\0\1", 8), PortUse::Playback},
        {tunnelGet, PortUse::RtspTunnel},
        {tunnelPost, PortUse::RtspTunnel},
        {document, PortUse::Documents},
        // A header whose value names the cookie is not the header.
        {"GET / HTTP/1.1\r\nReferer: x-sessioncookie:1\r\n\r\n", PortUse::Documents},
        // The head is not complete yet: the cookie may still come.
        {"GET /stream/CH0 HTTP/1.1\r\nAccept: */*\r\n", PortUse::Undecided},
        {"$Sx", PortUse::Undecided},
        {std::string(kMaxHead, 'a'), PortUse::Documents},
        // A line end other than CR LF: the documents side refuses it, whatever follows.
        {"GET / HTTP/1.1\nHost: 127.0.0.1\n\n", PortUse::Documents},
        {"GET / HTTP/1.1\nHost", PortUse::Documents},
        {"\n", PortUse::Documents},
        {"GET / HTTP/1.1\rHost", PortUse::Documents},
        {"GET /stream/CH0 HTTP/1.0\nx-sessioncookie: 4a7b\n\n", PortUse::Documents},
        // A CR whose LF may still come.
        {"GET / HTTP/1.1\r", PortUse::Undecided},
    };
    for (const auto& c : cases)
        EXPECT_EQ(of(c.bytes), c.use) << c.bytes;
}

TEST(FirstBytes, EveryPrefixOfATunnelRequestWaitsUntilItsHeadEnds) {
    const std::string request = "GET /stream/SCH3 HTTP/1.0\r\nx-sessioncookie: 77\r\nPragma: no-cache\r\n\r\n";
    for (size_t n = 0; n < request.size(); ++n)
        EXPECT_EQ(classify(request.data(), n).use, PortUse::Undecided) << n;
    EXPECT_EQ(of(request), PortUse::RtspTunnel);
}

// A tunnel's head is framed here once and goes on cut into its lines, with the length of its bytes
// (those after it left for the side it goes to); a head whose lines are not all header lines goes
// on too, told so, for that side to refuse as a tunnel's.
TEST(FirstBytes, CutsATunnelsHeadOnceForTheSideItGoesTo) {
    const struct {
        const char* name;
        std::string head, after;
        std::string first;
        size_t headers;
        bool wellFormed;
    } cases[] = {
        {"a GET half", "GET /stream/CH0 HTTP/1.0\r\nx-sessioncookie:  4a7b \r\nAccept: application/x-rtsp-tunnelled\r\n\r\n", "",
         "GET /stream/CH0 HTTP/1.0", 2, true},
        {"a POST half and what it carries", "POST /stream/CH0 HTTP/1.0\r\nX-SESSIONCOOKIE: 4a7b\r\n\r\n", "T1BUSU9OUyAq",
         "POST /stream/CH0 HTTP/1.0", 1, true},
        {"an empty line before it", "\r\nGET /stream/CH0 HTTP/1.0\r\nx-sessioncookie: 4a7b\r\n\r\n", "", "GET /stream/CH0 HTTP/1.0",
         1, true},
        {"a continued line after the cookie", "GET /stream/CH0 HTTP/1.0\r\nx-sessioncookie: 4a7b\r\nX-A: a\r\n b\r\n\r\n", "",
         "GET /stream/CH0 HTTP/1.0", 2, false},
        {"a line without a colon before the cookie", "GET /stream/CH0 HTTP/1.0\r\nX-A a\r\nx-sessioncookie: 4a7b\r\n\r\n", "",
         "GET /stream/CH0 HTTP/1.0", 1, false},
        {"an RTSP request line", "OPTIONS * RTSP/1.0\r\nCSeq: 1\r\nx-sessioncookie: 4a7b\r\n\r\n", "", "OPTIONS * RTSP/1.0", 2, true},
    };
    for (const auto& c : cases) {
        const std::string bytes = c.head + c.after;
        const dud::demorecorder::Sorted sorted = classify(bytes.data(), bytes.size());
        ASSERT_EQ(sorted.use, PortUse::RtspTunnel) << c.name;
        EXPECT_EQ(sorted.headBytes, c.head.size()) << c.name;
        EXPECT_EQ(sorted.head.first, c.first) << c.name;
        EXPECT_EQ(sorted.head.headers.size(), c.headers) << c.name;
        EXPECT_EQ(sorted.head.value("x-sessioncookie"), "4a7b") << c.name;
        EXPECT_EQ(sorted.head.wellFormed, c.wellFormed) << c.name;
    }
    // A head of no tunnel is not cut for anyone.
    const std::string head = "GET / HTTP/1.0\r\nHost: a\r\n\r\n";
    const dud::demorecorder::Sorted document = classify(head.data(), head.size());
    EXPECT_EQ(document.use, PortUse::Documents);
    EXPECT_EQ(document.headBytes, 0u);
    EXPECT_TRUE(document.head.first.empty());
}

TEST(FirstBytes, FuzzTargetTakesArbitraryBytes) {
    std::mt19937 random(61);
    for (int round = 0; round < 2000; ++round) {
        std::vector<uint8_t> bytes(random() % 300);
        for (uint8_t& b : bytes)
            b = uint8_t(random() % 4 == 0 ? "\r\n$S:"[random() % 5] : random());
        EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0);
    }
}

} // namespace
