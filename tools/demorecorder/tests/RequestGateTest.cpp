// The RTSP side's request gate: what of a peer's bytes it lets the library read, split however
// they come, framed by its one rule and written anew, and what a refused peer hears.
#include "LibraryMessage.h"
#include "RequestGate.h"

#include <gtest/gtest.h>

#include <gst/gst.h>

#include <glib.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

// Defined in RequestGateFuzz.cpp and declared by hand here, so the signature and the C linkage
// have to stay equal to the definition's or the test no longer links to it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using dud::demorecorder::PeerKind;
using dud::demorecorder::RequestGate;
using dud::demorecorder::Verdict;

// The whole value of an Authorization header, scheme included, given to the gate and put into the
// requests below. The fuzz target holds its own copy of this literal: change one alone and the
// seeds at the end no longer show the account its gate expects.
const char* const kAccount = "Basic YWRtaW46YWRtaW4=";   // admin:admin

// What a test can compare once a peer's bytes are through. The fields from refused to kind are
// those of the last verdict, while passed and answered grow over the units framed.
struct Outcome {
    std::string passed;     // the units passed on to the library
    std::string answered;   // the status lines of the requests answered in their turn, not passed on
    bool refused = false;
    std::string answer;
    PeerKind kind = PeerKind::Untold;
    std::string cookie;
};

// A peer's bytes through its gate, the verdicts kept as the relay keeps them.
struct Peer {
    // The gate is told the peer's kind with each call instead of being asked for it, so the kind
    // kept in o has to be handed back unchanged.
    RequestGate gate {kAccount};
    Outcome o;
    // The gate appends to this across calls. A test that looks at single units has to do so before
    // outcome(), which empties it.
    std::vector<dud::demorecorder::Framed> units;
    // Gives the gate the kind from the verdict before, then stores the new one. True means the
    // peer is kept, which also holds when a request was answered 401 and not passed on.
    bool take(std::string_view bytes) { return keep(gate.take(bytes, o.kind, units)); }
    // The head is moved into the gate, so the caller's lines are spent afterwards.
    bool takeHead(dud::demorecorder::HeadLines head) { return keep(gate.takeHead(std::move(head), o.kind, units)); }
    bool keep(Verdict verdict) {
        // The cookie is taken from the one verdict that turns the kind from Untold to something
        // else, and later verdicts leave it alone. This must run before o.kind is overwritten
        // below, or the change could not be seen.
        if (o.kind == PeerKind::Untold && verdict.kind != PeerKind::Untold)
            o.cookie = verdict.cookie;
        o.kind = verdict.kind;
        // Overwritten by each verdict, so the loops that feed a peer stop at the first refusal to
        // keep its answer.
        o.refused = verdict.refused;
        o.answer = verdict.answer;
        return !o.refused;
    }
    // What it passed and answered so far.
    Outcome outcome() {
        // Sorts the units into two strings, each in the order framed; how passed and answered
        // units alternate is not kept. Of an answer just the status line is taken, with its CRLF,
        // so that cases need not spell out its headers.
        for (const dud::demorecorder::Framed& unit : units) {
            if (unit.answeredHere())
                o.answered += unit.answer.substr(0, unit.answer.find("\r\n") + 2);
            else
                o.passed += unit.wire();
        }
        // Emptied because passed and answered are kept in o: a second call would otherwise add the
        // same units again.
        units.clear();
        return o;
    }
};

// `bytes` taken `step` at a time (0: at once).
Outcome through(const std::string& bytes, size_t step = 0) {
    Peer peer;
    // A step of 0 advances by the whole size, so the loop runs once. With 10 bytes and a step of 7
    // the pieces are 7 and 3 bytes, as substr stops at the end. Empty input gives the gate
    // nothing, and bytes after a refusal are not offered.
    for (size_t at = 0; at < bytes.size() && !peer.o.refused; at += step ? step : bytes.size())
        peer.take(std::string_view(bytes).substr(at, step ? step : bytes.size()));
    return peer.outcome();
}

// Encodes what a tunnel's POST half carries. Tests join the plain bytes first and encode once, so
// that padding comes only at the end of the text.
std::string base64(const std::string& bytes) {
    static const char* const digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // Three bytes fill 24 bits, the first one highest. The cast to uint8_t keeps a char above
        // 0x7f from being sign-extended over the other bits.
        uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
        if (i + 1 < bytes.size())
            v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size())
            v |= uint8_t(bytes[i + 2]);
        // The shift binds before the mask, so each digit is six bits from the top: "abc" is
        // 0x616263, which gives 24, 22, 9 and 35, or "YWJj".
        out += digits[v >> 18 & 63];
        out += digits[v >> 12 & 63];
        // A group cut short is padded: "a" alone gives "YQ==", two bytes give one '='.
        out += i + 1 < bytes.size() ? digits[v >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? digits[v & 63] : '=';
    }
    return out;
}

// Written just as the gate writes a head anew (CRLF ends, one blank after the colon), because
// tests compare it byte for byte with what was passed.
const std::string kOptions =
    "OPTIONS rtsp://127.0.0.1/stream/CH0 RTSP/1.0\r\nCSeq: 7\r\nAuthorization: " + std::string(kAccount) + "\r\n\r\n";
const std::string kBareOptions = "OPTIONS rtsp://127.0.0.1/stream/CH0 RTSP/1.0\r\nCSeq: 8\r\n\r\n";   // no account
// Shows no account, so that the requests carried have to. Its length is far more than the two
// short requests some tests carry, and those are expected to pass without waiting for the rest.
const std::string kPost = "POST /stream/CH0 HTTP/1.0\r\nx-sessioncookie: abc\r\nContent-Length: 32767\r\n\r\n";

// The head alone; a caller adds the body. The length is text, not a number, so that cases can
// announce one too large for an integer or write zero as "00".
std::string announce(const std::string& length, bool account) {
    return "ANNOUNCE rtsp://127.0.0.1/stream/CH0 RTSP/1.0\r\nCSeq: 3\r\nContent-Type: application/sdp\r\n" +
           std::string(account ? "Authorization: " + std::string(kAccount) + "\r\n" : "") + "Content-Length: " + length +
           "\r\n\r\n";
}

// Stops before the empty line that would end the head. 2000 lines come to about 26,900 bytes,
// which the gate has to refuse by a bound, as the end is never seen.
std::string endlessHead(size_t lines) {
    std::string head = "DESCRIBE rtsp://127.0.0.1/stream/CH0 RTSP/1.0\r\nCSeq: 9\r\n";
    for (size_t i = 0; i < lines; ++i)
        head += "X-Line: " + std::to_string(i) + "\r\n";
    return head;
}

TEST(RequestGate, PassesWhatItMayAndRefusesTheRestWithItsAnswerHoweverTheBytesAreSplit) {
    // '$', channel 1 and a length of 3 in two bytes, high byte first. The size 4 is needed because
    // a zero byte would end a C string, and "abc" stands apart because its letters are hex digits
    // and would be read into the \x03 escape.
    const std::string data = std::string("$\x01\x00\x03", 4) + "abc";
    // As long as the "100" the cases announce, so the request after it starts exactly where the
    // body ends.
    const std::string body(100, 'b');
    const struct {
        const char* name;
        std::string bytes;
        std::string passed;   // what the library may read
        const char* answer;   // the refusal's status line ("" for a refusal without a word), nullptr when none
    } cases[] = {
        {"requests, the empty lines before them and interleaved data", "\r\n\n" + kOptions + data + "\r\n" + data + kOptions,
         kOptions + data + data + kOptions, nullptr},
        {"a head held until it ends", kOptions.substr(0, 30), "", nullptr},
        {"bare LF line ends, blanks around a value", "OPTIONS * RTSP/1.0\nCSeq:  1 \nAuthorization: " + std::string(kAccount) + "\n\n",
         "OPTIONS * RTSP/1.0\r\nCSeq: 1\r\nAuthorization: " + std::string(kAccount) + "\r\n\r\n", nullptr},
        {"a body with the account", announce("100", true) + body + kOptions, announce("100", true) + body + kOptions, nullptr},
        {"a body without the account", announce("100", false) + body, "", "RTSP/1.0 401 "},
        {"2 GB announced without the account", announce("2147483648", false), "", "RTSP/1.0 401 "},
        {"a body past the bound", announce(std::to_string(RequestGate::kMostBody + 1), true), "", "RTSP/1.0 413 "},
        {"a length past any number", announce("99999999999999999999999", true), "", "RTSP/1.0 413 "},
        {"an empty body without the account is answered, the peer kept", announce("0", false) + kOptions, kOptions, nullptr},
        {"data before the account was shown", data + kOptions, "", ""},
        {"data after a request without the account", kBareOptions + data, "", ""},
        {"a tunnel's head after a request", kOptions + "GET /stream/CH0 HTTP/1.0\r\nx-sessioncookie: abc\r\n\r\n", kOptions,
         "RTSP/1.0 400 "},
        {"a tunnel's head after data", kOptions + data + "POST /stream/CH0 HTTP/1.0\r\nx-sessioncookie: abc\r\n\r\n",
         kOptions + data, "RTSP/1.0 400 "},
        {"header lines without end", endlessHead(2000), "", "RTSP/1.0 400 "},
        {"one line without end", "DESCRIBE rtsp://127.0.0.1/" + std::string(RequestGate::kMostHead, 'x'), "", "RTSP/1.0 400 "},
        {"after a request passed", kOptions + endlessHead(2000), kOptions, "RTSP/1.0 400 "},
        {"an HTTP head without end", "GET / HTTP/1.0\r\n" + std::string(RequestGate::kMostHead, 'h'), "", "HTTP/1.0 400 "},
        {"a tunnel's GET half passes nothing",
         "GET /stream/CH0 HTTP/1.0\r\nx-sessioncookie: abc\r\n\r\n" + endlessHead(2000), "", nullptr},
        {"an HTTP head of no tunnel", "GET / HTTP/1.0\r\n\r\n", "", "HTTP/1.0 400 "},
        {"a request line of two parts", "OPTIONS RTSP/1.0\r\nCSeq: 1\r\n\r\n", "", "RTSP/1.0 400 "},
        {"a request line of four parts", "OPTIONS * * RTSP/1.0\r\nCSeq: 1\r\n\r\n", "", "RTSP/1.0 400 "},
        {"a request line of another protocol", "OPTIONS * SIP/2.0\r\nCSeq: 1\r\n\r\n", "", "RTSP/1.0 400 "},
    };
    for (const auto& c : cases) {
        // The outcome must not depend on the split: at once, at each byte boundary, in small
        // pieces that cut across lines, and in large ones.
        for (const size_t step : {size_t(0), size_t(1), size_t(7), size_t(1000)}) {
            const Outcome o = through(c.bytes, step);
            EXPECT_EQ(o.passed, c.passed) << c.name << ", " << step << " at a time";
            EXPECT_EQ(o.refused, c.answer != nullptr) << c.name << ", " << step << " at a time";
            if (c.answer && *c.answer) {
                // rfind from position 0 can match only at the start, so this is a prefix test; the
                // code is checked and the reason phrase left open.
                EXPECT_EQ(o.answer.rfind(c.answer, 0), 0u) << c.name << ": " << o.answer;
                // Connection: close must be the last header, followed at once by the empty line.
                EXPECT_NE(o.answer.find("\r\nConnection: close\r\n\r\n"), std::string::npos) << o.answer;
            } else if (c.answer) {
                // Interleaved data has no CSeq to answer to, so its refusal is expected to be
                // silent.
                EXPECT_EQ(o.answer, "") << c.name;
            }
        }
    }
    // A tunnel's POST half passes what it carries, however it comes.
    for (const size_t step : {size_t(0), size_t(1), size_t(7), size_t(1000)}) {
        // At one byte a time the base64 groups arrive in parts, so the gate has to hold an
        // unfinished group until the next call.
        const Outcome o = through(kPost + base64(kOptions + kOptions), step);
        EXPECT_FALSE(o.refused) << step << " at a time";
        EXPECT_EQ(o.passed, kOptions + kOptions) << step << " at a time";
    }
    // Every request without the account is answered 401 in its turn and not passed on; the peer is kept.
    for (const size_t step : {size_t(0), size_t(1), size_t(7)}) {
        // The last request lacks the account although the one before it showed it: showing it once
        // does not cover later requests, unlike interleaved data.
        const Outcome o = through(kBareOptions + kOptions + kBareOptions, step);
        EXPECT_FALSE(o.refused) << step << " at a time";
        EXPECT_EQ(o.passed, kOptions) << step << " at a time";
        EXPECT_EQ(o.answered, "RTSP/1.0 401 Unauthorized\r\nRTSP/1.0 401 Unauthorized\r\n") << step << " at a time";
    }
    {
        Peer peer;
        const std::vector<dud::demorecorder::Framed>& units = peer.units;
        EXPECT_TRUE(peer.take(kBareOptions));
        // An answered request still makes a unit, so that its 401 keeps its place among the
        // others. Asserted, as the lines below index it.
        ASSERT_EQ(units.size(), 1u);
        // The CSeq of kBareOptions, echoed so the peer can match the answer to its request.
        EXPECT_NE(units[0].answer.find("\r\nCSeq: 8\r\n"), std::string::npos) << units[0].answer;
        EXPECT_NE(units[0].answer.find("\r\nWWW-Authenticate: Basic "), std::string::npos) << units[0].answer;
        // Here lies the difference from a refusal: the peer may try again on the same connection,
        // so neither the text nor the unit's flag may close it.
        EXPECT_EQ(units[0].answer.find("Connection: close"), std::string::npos) << units[0].answer;
        EXPECT_FALSE(units[0].close);
    }
    // A POST half's data is taken once the account was shown, by its own head or a request it carried.
    const std::string postWithAccount =
        "POST /stream/CH0 HTTP/1.0\r\nx-sessioncookie: abc\r\nAuthorization: " + std::string(kAccount) + "\r\n\r\n";
    // No request comes before the data here, so the account in the POST head alone has to open the
    // way for it.
    EXPECT_EQ(through(postWithAccount + base64(data)).passed, data);
    EXPECT_EQ(through(kPost + base64(kOptions + data)).passed, kOptions + data);
    // Neither the head nor a request showed the account, so the data is refused without a word, as
    // it is outside a tunnel.
    const Outcome bare = through(kPost + base64(data));
    EXPECT_TRUE(bare.refused);
    EXPECT_EQ(bare.answer, "");
    // The refusal names the request, and a 401 its scheme.
    EXPECT_NE(through(announce("100", false)).answer.find("\r\nCSeq: 3\r\n"), std::string::npos);
    EXPECT_NE(through(announce("100", false)).answer.find("\r\nWWW-Authenticate: Basic "), std::string::npos);
}

// The library reads nothing the gate did not frame: what the two would read differently is refused.
TEST(RequestGate, FramesEveryRequestByOneRuleAndRefusesWhatItCannotFrame) {
    // Left without its empty line, so that each case can add the header in question and end the
    // head itself.
    const std::string describe =
        "DESCRIBE rtsp://127.0.0.1/stream/CH0 RTSP/1.0\r\nCSeq: 4\r\nAuthorization: " + std::string(kAccount) + "\r\n";
    // More than twice the head's bound, so that a run of empty lines must be refused by its size.
    // After a doubtful length, the same bytes could be read as a body or as empty lines.
    const std::string lfs(2 * RequestGate::kMostHead + 1, '\n');
    // The last case is the one that passes: "00" and "0" are the same length under names that
    // differ only in case, so the head is framed and written with a single Content-Length: 0.
    const struct {
        const char* name;
        std::string bytes;
        std::string passed;   // what the library may read
        bool refused = true;  // with 400
    } cases[] = {
        {"a length with a sign", describe + "Content-Length: +100\r\n\r\n" + lfs, ""},
        {"a length after a lone CR", describe + "X-A: a\rContent-Length: 100\r\n\r\n" + lfs, ""},
        {"a length on a continued line", describe + "Content-Length:\r\n 100000\r\n\r\n" + lfs, ""},
        {"a continued line", describe + "X-A: a\r\n\tb\r\n\r\n", ""},
        {"two lengths that differ", describe + "Content-Length: 0\r\nContent-Length: 5\r\n\r\n", ""},
        {"a length that is no number", describe + "Content-Length: 1 0\r\n\r\n", ""},
        {"a line without a colon", describe + "Content-Length 100\r\n\r\n", ""},
        {"a name with a blank", describe + "Content-Length : 0\r\n\r\n", ""},
        {"a lone CR in the request line", "DESCRIBE rtsp://127.0.0.1/\r RTSP/1.0\r\n\r\n", ""},
        {"empty lines without end", lfs, ""},
        {"empty lines without end after a request", kOptions + lfs, kOptions},
        {"empty lines between CRLFs without end", std::string(10'000, '\r') + "\n", ""},
        {"the same length twice", describe + "Content-Length: 00\r\ncontent-length: 0\r\n\r\n", describe + "Content-Length: 0\r\n\r\n", false},
    };
    for (const auto& c : cases) {
        for (const size_t step : {size_t(0), size_t(1), size_t(7), size_t(4096)}) {
            const Outcome o = through(c.bytes, step);
            const bool refused = c.refused;
            EXPECT_EQ(o.refused, refused) << c.name << ", " << step << " at a time";
            // Checked for refusals too: a request framed before the bad one stays passed, and
            // nothing of the bad one may show.
            EXPECT_EQ(o.passed, c.passed) << c.name << ", " << step << " at a time";
            if (refused) {
                EXPECT_EQ(o.answer.rfind("RTSP/1.0 400 ", 0), 0u) << c.name << ": " << o.answer;
            }
            // Carried by a tunnel's POST half, the same is refused the same, its answer for the GET half.
            const Outcome carried = through(kPost + base64(c.bytes), step);
            // The step now cuts the encoded text, so the decoded bytes reach the framing in other
            // pieces than in the plain run.
            EXPECT_EQ(carried.refused, refused) << c.name << ", tunnelled, " << step << " at a time";
            EXPECT_EQ(carried.passed, c.passed) << c.name << ", tunnelled, " << step << " at a time";
            if (refused) {
                // The answer is RTSP although the connection began with an HTTP head, since it is
                // a carried request that is refused.
                EXPECT_EQ(carried.answer.rfind("RTSP/1.0 400 ", 0), 0u) << c.name << ", tunnelled: " << carried.answer;
            }
        }
    }
}

TEST(RequestGate, RefusesATunnelsPostHalfWhoseRequestsPassTheBoundsWithTheAnswerForItsGetHalf) {
    const struct {
        const char* name;
        std::string carried;
        const char* answer;
    } cases[] = {
        {"header lines without end", endlessHead(2000), "RTSP/1.0 400 "},
        {"a body without the account", announce("100", false) + std::string(100, 'b'), "RTSP/1.0 401 "},
        {"a body past the bound", announce(std::to_string(RequestGate::kMostBody + 1), true), "RTSP/1.0 413 "},
    };
    for (const auto& c : cases) {
        // Pieces of 3 cut through the base64 groups of four.
        for (const size_t step : {size_t(0), size_t(3), size_t(1000)}) {
            Peer gate;
            // A good request goes first in each case, which is why exactly one unit is expected
            // below.
            const std::string bytes = kPost + base64(kOptions + c.carried);
            const std::vector<dud::demorecorder::Framed>& passed = gate.units;
            bool refused = false;
            for (size_t at = 0; at < bytes.size() && !refused; at += step ? step : bytes.size())
                refused = !gate.take(std::string_view(bytes).substr(at, step ? step : bytes.size()));
            EXPECT_TRUE(refused) << c.name << ", " << step << " at a time";
            // Each verdict replaces the kind, so the refusing one has to name TunnelPost again.
            // With the cookie kept from the head, that tells which GET half the answer is for.
            EXPECT_EQ(gate.o.kind, PeerKind::TunnelPost) << c.name;
            EXPECT_EQ(gate.o.cookie, "abc") << c.name;
            EXPECT_EQ(gate.o.answer.rfind(c.answer, 0), 0u) << c.name << ": " << gate.o.answer;
            // Asserted before passed[0] is read. The units are looked at directly, since outcome()
            // would have emptied them.
            ASSERT_EQ(passed.size(), 1u) << c.name;
            EXPECT_EQ(passed[0].wire(), kOptions) << c.name;
        }
    }
    // A GET half is told apart, and any other peer is no tunnel's.
    Peer get;
    EXPECT_TRUE(get.take("GET /stream/CH0 HTTP/1.0\r\nx-sessioncookie: abc\r\n\r\n"));
    EXPECT_EQ(get.o.kind, PeerKind::TunnelGet);
    EXPECT_EQ(get.o.cookie, "abc");
    Peer other;
    EXPECT_TRUE(other.take(kOptions));
    EXPECT_EQ(other.o.kind, PeerKind::Rtsp);
}

// A tunnel's head framed and cut before the gate (by the HTTP port) is taken as cut: the peer goes on
// as if the head had come to the gate, and what follows it is framed here. Only a tunnel's half is
// taken so (another head gets 400 in HTTP), a malformed one gets 400 in HTTP, and the bound is the
// framer's: a head the gate would hold past its own is still a tunnel's.
TEST(RequestGate, TakesATunnelsHeadFramedBeforeItAsFramed) {
    const std::string data = std::string("$\x01\x00\x03", 4) + "abc";
    const std::string postWithAccount =
        "POST /stream/CH0 HTTP/1.0\r\nx-sessioncookie: abc\r\nAuthorization: " + std::string(kAccount) + "\r\n\r\n";
    // No expected values here: each case goes through both ways in, and the two outcomes have to
    // agree, refusals included.
    const struct {
        const char* name;
        std::string head, after;
    } same[] = {
        {"a GET half", "GET /stream/CH0 HTTP/1.0\r\nx-sessioncookie: abc\r\n\r\n", endlessHead(2000)},
        {"a POST half", kPost, base64(kOptions + kOptions)},
        {"a POST half showing the account", postWithAccount, base64(data)},
        {"a POST half whose data comes before the account", kPost, base64(data)},
        {"a POST half carrying a request it cannot frame", kPost, base64(kOptions + endlessHead(2000))},
        {"a continued line", "GET /stream/CH0 HTTP/1.0\r\nx-sessioncookie: abc\r\nX-A: a\r\n b\r\n\r\n", ""},
        {"an HTTP head of no tunnel's half", "PUT /stream/CH0 HTTP/1.0\r\nx-sessioncookie: abc\r\n\r\n", ""},
    };
    // Cuts the head as the HTTP port would, hands it over as lines, then feeds what follows. The
    // verdict is read from the peer, so the results of takeHead and take are not used.
    const auto framedBefore = [](const std::string& head, const std::string& after, Peer& gate) {
        dud::demorecorder::HeadLines lines;
        EXPECT_TRUE(dud::demorecorder::cutHead(head, lines)) << head;
        gate.takeHead(std::move(lines));
        // Pieces of 5 do not line up with base64 groups. Nothing is fed if the head itself was
        // refused.
        for (size_t at = 0; at < after.size() && !gate.o.refused; at += 5)
            gate.take(std::string_view(after).substr(at, 5));
        return gate.outcome();
    };
    for (const auto& c : same) {
        Peer here, before;
        // All at once here and in pieces on the other side, so the agreement does not hang on a
        // like split.
        here.take(c.head + c.after);
        const Outcome framedHere = here.outcome();
        const Outcome o = framedBefore(c.head, c.after, before);
        EXPECT_EQ(o.passed, framedHere.passed) << c.name;
        EXPECT_EQ(o.refused, framedHere.refused) << c.name;
        // The whole answer is compared, headers included, not just its status line.
        EXPECT_EQ(o.answer, framedHere.answer) << c.name;
        EXPECT_EQ(o.kind, framedHere.kind) << c.name;
        EXPECT_EQ(o.cookie, framedHere.cookie) << c.name;
    }
    // A head past the gate's own bound, framed within the framer's, and an RTSP request line with a
    // cookie, which is no tunnel's head.
    const std::string longGet = "GET /stream/CH0 HTTP/1.0\r\nx-sessioncookie: abc\r\nX-Pad: " +
                                std::string(RequestGate::kMostHead, 'p') + "\r\n\r\n";
    // The X-Pad value alone is kMostHead characters, so the head as a whole is past the gate's
    // bound.
    Peer longHead;
    EXPECT_FALSE(framedBefore(longGet, "", longHead).refused);
    EXPECT_EQ(longHead.o.kind, PeerKind::TunnelGet);
    const std::string rtspLine = "OPTIONS * RTSP/1.0\r\nCSeq: 2\r\nx-sessioncookie: abc\r\nAuthorization: " +
                                 std::string(kAccount) + "\r\n\r\n";
    Peer rtsp;
    // The same request line would be taken from a peer's bytes. Handed over as a cut head it is
    // refused, and kOptions after it is not fed, so passed stays empty.
    const Outcome o = framedBefore(rtspLine, kOptions, rtsp);
    EXPECT_TRUE(o.refused);
    EXPECT_EQ(o.passed, "");
    EXPECT_EQ(o.answer.rfind("HTTP/1.0 400 ", 0), 0u) << o.answer;
    // Only as the peer's first head.
    Peer late;
    // This request settles the kind as Rtsp, after which the gate has to turn down a tunnel's head
    // that it takes from a fresh peer.
    ASSERT_TRUE(late.take(kOptions));
    dud::demorecorder::HeadLines lines;
    // The cut itself succeeds, so the refusal below comes from the order and not from a malformed
    // head.
    ASSERT_TRUE(dud::demorecorder::cutHead(kPost, lines));
    EXPECT_FALSE(late.takeHead(std::move(lines)));
    EXPECT_EQ(late.o.answer.rfind("HTTP/1.0 400 ", 0), 0u) << late.o.answer;
}

// What the gate framed reaches the library as the same message, and what the library sends reaches
// the peer as RTSP writes it, its body's length told once.
TEST(LibraryMessage, CarriesTheFramedRequestInAndTheServersAnswerOut) {
    // GStreamer has to be initialised before the buffer below is made; null arguments mean there
    // is no command line to read.
    gst_init(nullptr, nullptr);
    Peer gate;
    const std::vector<dud::demorecorder::Framed>& units = gate.units;
    // A body of 3 bytes with interleaved data right behind it: had the body's end been misjudged,
    // there would not be two units. The data passes because the request showed the account.
    ASSERT_TRUE(gate.take(announce("3", true) + "v=0" + std::string("$\x02\x00\x02", 4) + "ab"));
    ASSERT_EQ(units.size(), 2u);

    // The message belongs to the caller and is freed below. The uri, header values and body read
    // from it point into it and are valid only until then.
    GstRTSPMessage* request = dud::demorecorder::libraryMessage(units[0]);
    GstRTSPMethod method = GST_RTSP_INVALID;
    const gchar* uri = nullptr;
    GstRTSPVersion version = GST_RTSP_VERSION_INVALID;
    ASSERT_EQ(gst_rtsp_message_parse_request(request, &method, &uri, &version), GST_RTSP_OK);
    EXPECT_EQ(method, GST_RTSP_ANNOUNCE);
    EXPECT_STREQ(uri, "rtsp://127.0.0.1/stream/CH0");
    EXPECT_EQ(version, GST_RTSP_VERSION_1_0);
    gchar* value = nullptr;
    ASSERT_EQ(gst_rtsp_message_get_header(request, GST_RTSP_HDR_CSEQ, &value, 0), GST_RTSP_OK);
    EXPECT_STREQ(value, "3");
    ASSERT_EQ(gst_rtsp_message_get_header(request, GST_RTSP_HDR_CONTENT_TYPE, &value, 0), GST_RTSP_OK);
    EXPECT_STREQ(value, "application/sdp");
    guint8* body = nullptr;
    guint size = 0;
    ASSERT_EQ(gst_rtsp_message_get_body(request, &body, &size), GST_RTSP_OK);
    // Built with the size, not as a C string, so a terminating zero counted in the body would show
    // as a difference.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(body), size), "v=0");
    gst_rtsp_message_free(request);

    GstRTSPMessage* data = dud::demorecorder::libraryMessage(units[1]);
    guint8 channel = 0;
    ASSERT_EQ(gst_rtsp_message_parse_data(data, &channel), GST_RTSP_OK);
    EXPECT_EQ(channel, 2);
    // Writing the message out again must give the bytes that came in: channel 2, length 2, "ab".
    EXPECT_EQ(dud::demorecorder::peerBytes(data), std::string("$\x02\x00\x02", 4) + "ab");
    gst_rtsp_message_free(data);

    // An answer as the server makes it: a stale length of its own gives way to its body's.
    GstRTSPMessage* answer = nullptr;
    // With no request given, GStreamer copies no headers from one, so CSeq and Session are added
    // by hand.
    gst_rtsp_message_new_response(&answer, GST_RTSP_STS_OK, "OK", nullptr);
    gst_rtsp_message_add_header(answer, GST_RTSP_HDR_CSEQ, "3");
    gst_rtsp_message_add_header(answer, GST_RTSP_HDR_CONTENT_LENGTH, "99");
    gst_rtsp_message_add_header(answer, GST_RTSP_HDR_SESSION, "abc;timeout=60");
    gst_rtsp_message_set_body(answer, reinterpret_cast<const guint8*>("v=0\r\n"), 5);
    // The 99 is gone and the length is written once, as the 5 bytes of the body, after the other
    // headers.
    EXPECT_EQ(dud::demorecorder::peerBytes(answer),
              "RTSP/1.0 200 OK\r\nCSeq: 3\r\nSession: abc;timeout=60\r\nContent-Length: 5\r\n\r\nv=0\r\n");
    gst_rtsp_message_free(answer);
    // Interleaved data in a buffer of the stream's, as the server sends it.
    GstRTSPMessage* packet = nullptr;
    gst_rtsp_message_new_data(&packet, 1);
    // 300 is 0x012c, so both length bytes differ from zero and from each other, and a swapped
    // order would show.
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, 300, nullptr);
    gst_buffer_memset(buffer, 0, 'p', 300);
    // The message takes over the buffer, so it is not unreferenced here; freeing the message
    // releases it.
    gst_rtsp_message_take_body_buffer(packet, buffer);
    EXPECT_EQ(dud::demorecorder::peerBytes(packet), std::string("$\x01\x01\x2c", 4) + std::string(300, 'p'));
    gst_rtsp_message_free(packet);
}

TEST(RequestGate, FuzzTargetTakesArbitraryBytes) {
    // A fixed seed makes each run use the same inputs, so a failure can be repeated.
    std::mt19937 random(7);
    // Near-valid inputs for tunnel, body, long head, interleaved data and continued line, so that
    // changed bytes still reach the later steps of the framing and not just the request line.
    const std::vector<std::string> seeds {kOptions, kPost + base64(kOptions), announce("100", true), endlessHead(50),
                                          "\r\n\n" + kOptions + std::string("$\x01\x00\x02", 4) + "ab", announce("00", false) + "X-A: a\r\n b\r\n\r\n"};
    for (int i = 0; i < 2000; ++i) {
        std::string bytes = seeds[size_t(i) % seeds.size()];
        // Replaces up to eight whole bytes; fewer differ when a position is drawn twice or the new
        // value equals the old.
        for (int flips = 0; flips < 8; ++flips)
            bytes[random() % bytes.size()] = char(random());
        // The target returns 0 on each of its paths, so what is tested is that it comes back at
        // all, without a crash in the gate or in making and freeing the messages.
        EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
    }
}

} // namespace
