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
    return classify(bytes.data(), bytes.size());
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
        EXPECT_EQ(classify(request.data(), n), PortUse::Undecided) << n;
    EXPECT_EQ(of(request), PortUse::RtspTunnel);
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
