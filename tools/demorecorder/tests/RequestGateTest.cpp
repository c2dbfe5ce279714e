// The RTSP side's request gate: what of a peer's bytes it lets the library read, split however
// they come, and what a refused peer hears.
#include "RequestGate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using dud::demorecorder::RequestGate;

const char* const kAccount = "Basic YWRtaW46YWRtaW4=";   // admin:admin

struct Outcome {
    std::string passed;
    bool refused = false;
    std::string answer;
};

// `bytes` taken `step` at a time (0: at once).
Outcome through(const std::string& bytes, size_t step = 0) {
    RequestGate gate(kAccount);
    Outcome o;
    for (size_t at = 0; at < bytes.size() && !o.refused; at += step ? step : bytes.size())
        o.refused = !gate.take(std::string_view(bytes).substr(at, step ? step : bytes.size()), o.passed);
    o.answer = gate.answer();
    return o;
}

std::string base64(const std::string& bytes) {
    static const char* const digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
        if (i + 1 < bytes.size())
            v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size())
            v |= uint8_t(bytes[i + 2]);
        out += digits[v >> 18 & 63];
        out += digits[v >> 12 & 63];
        out += i + 1 < bytes.size() ? digits[v >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? digits[v & 63] : '=';
    }
    return out;
}

const std::string kOptions = "OPTIONS rtsp://127.0.0.1/stream/CH0 RTSP/1.0\r\nCSeq: 7\r\n\r\n";
const std::string kPost = "POST /stream/CH0 HTTP/1.0\r\nx-sessioncookie: abc\r\nContent-Length: 32767\r\n\r\n";

std::string announce(const std::string& length, bool account) {
    return "ANNOUNCE rtsp://127.0.0.1/stream/CH0 RTSP/1.0\r\nCSeq: 3\r\nContent-Type: application/sdp\r\n" +
           std::string(account ? "Authorization: " + std::string(kAccount) + "\r\n" : "") + "Content-Length: " + length +
           "\r\n\r\n";
}

std::string endlessHead(size_t lines) {
    std::string head = "DESCRIBE rtsp://127.0.0.1/stream/CH0 RTSP/1.0\r\nCSeq: 9\r\n";
    for (size_t i = 0; i < lines; ++i)
        head += "X-Line: " + std::to_string(i) + "\r\n";
    return head;
}

TEST(RequestGate, PassesWhatItMayAndRefusesTheRestWithItsAnswerHoweverTheBytesAreSplit) {
    const std::string data = std::string("$\x01\x00\x03", 4) + "abc";
    const std::string body(100, 'b');
    const struct {
        const char* name;
        std::string bytes;
        std::string passed;   // what the library may read
        const char* answer;   // the refusal's status line, nullptr when none
    } cases[] = {
        {"requests, their line ends and interleaved data", "\r\n" + kOptions + data + kOptions, "\r\n" + kOptions + data + kOptions,
         nullptr},
        {"a head held until it ends", kOptions.substr(0, 30), "", nullptr},
        {"bare LF line ends", "OPTIONS * RTSP/1.0\nCSeq: 1\n\n", "OPTIONS * RTSP/1.0\nCSeq: 1\n\n", nullptr},
        {"a body with the account", announce("100", true) + body + kOptions, announce("100", true) + body + kOptions, nullptr},
        {"a body without the account", announce("100", false) + body, "", "RTSP/1.0 401 "},
        {"2 GB announced without the account", announce("2147483648", false), "", "RTSP/1.0 401 "},
        {"a body past the bound", announce(std::to_string(RequestGate::kMostBody + 1), true), "", "RTSP/1.0 413 "},
        {"a length past any number", announce("99999999999999999999999", true), "", "RTSP/1.0 413 "},
        {"an empty body needs no account", announce("0", false) + kOptions, announce("0", false) + kOptions, nullptr},
        {"header lines without end", endlessHead(2000), "", "RTSP/1.0 400 "},
        {"one line without end", "DESCRIBE rtsp://127.0.0.1/" + std::string(RequestGate::kMostHead, 'x'), "", "RTSP/1.0 400 "},
        {"after a request passed", kOptions + endlessHead(2000), kOptions, "RTSP/1.0 400 "},
        {"an HTTP head without end", "GET / HTTP/1.0\r\n" + std::string(RequestGate::kMostHead, 'h'), "", "HTTP/1.0 400 "},
        {"a tunnel's GET half passes its head alone",
         "GET /stream/CH0 HTTP/1.0\r\nx-sessioncookie: abc\r\n\r\n" + endlessHead(2000),
         "GET /stream/CH0 HTTP/1.0\r\nx-sessioncookie: abc\r\n\r\n", nullptr},
        {"a tunnel's POST half passes what it carries", kPost + base64(kOptions + kOptions), kPost + base64(kOptions + kOptions),
         nullptr},
    };
    for (const auto& c : cases) {
        for (const size_t step : {size_t(0), size_t(1), size_t(7), size_t(1000)}) {
            const Outcome o = through(c.bytes, step);
            EXPECT_EQ(o.passed, c.passed) << c.name << ", " << step << " at a time";
            EXPECT_EQ(o.refused, c.answer != nullptr) << c.name << ", " << step << " at a time";
            if (c.answer) {
                EXPECT_EQ(o.answer.rfind(c.answer, 0), 0u) << c.name << ": " << o.answer;
                EXPECT_NE(o.answer.find("\r\nConnection: close\r\n\r\n"), std::string::npos) << o.answer;
            }
        }
    }
    // The refusal names the request, and a 401 its scheme.
    EXPECT_NE(through(announce("100", false)).answer.find("\r\nCSeq: 3\r\n"), std::string::npos);
    EXPECT_NE(through(announce("100", false)).answer.find("\r\nWWW-Authenticate: Basic "), std::string::npos);
}

TEST(RequestGate, RefusesATunnelsPostHalfWhoseRequestsPassTheBoundsWithoutAnAnswer) {
    const struct {
        const char* name;
        std::string carried;
    } cases[] = {
        {"header lines without end", endlessHead(2000)},
        {"a body without the account", announce("100", false) + std::string(100, 'b')},
        {"a body past the bound", announce(std::to_string(RequestGate::kMostBody + 1), true)},
    };
    for (const auto& c : cases) {
        for (const size_t step : {size_t(0), size_t(3), size_t(1000)}) {
            const Outcome o = through(kPost + base64(kOptions + c.carried), step);
            EXPECT_TRUE(o.refused) << c.name << ", " << step << " at a time";
            EXPECT_EQ(o.answer, "") << c.name;
            EXPECT_LE(o.passed.size(), kPost.size() + base64(kOptions + c.carried).size()) << c.name;
        }
    }
}

TEST(RequestGate, FuzzTargetTakesArbitraryBytes) {
    std::mt19937 random(7);
    const std::vector<std::string> seeds {kOptions, kPost + base64(kOptions), announce("100", true), endlessHead(50)};
    for (int i = 0; i < 2000; ++i) {
        std::string bytes = seeds[size_t(i) % seeds.size()];
        for (int flips = 0; flips < 8; ++flips)
            bytes[random() % bytes.size()] = char(random());
        EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
    }
}

} // namespace
