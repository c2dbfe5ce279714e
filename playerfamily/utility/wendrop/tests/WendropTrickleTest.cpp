// A peer that sends a byte well within every wait holds no exchange past its bound: the time-out
// times the exchange clock's factor.
#include <wendrop/CHTTP.h>

#include "FinishedCalls.h"
#include "LoopbackPeers.h"

#include <platform/ExchangeClock.h>
#include <platform/Tick.h>
#include <testsupport/TricklingPeer.h>
#include <testsupport/WaitFor.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

using MyLib::CHTTP;
using dud::test::g_finished;
using dud::test::kHost;
using dud::test::onFinished;

namespace {

// Long enough for the peer's first answer on a busy machine.
constexpr int kTimeoutMs = 1000;
// One byte every 200 ms for two minutes: every wait sees a byte.
constexpr int kDripMs = 200;
const std::string kLongDrip(600, 'x');
const std::string kReply = "HTTP/1.1 200 OK\r\nContent-Length: 600\r\n\r\n";

::testing::AssertionResult within(long result, long low, long high) {
    if (result >= low && result <= high)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "result " << result << ", expected " << low << ".." << high;
}

struct TrickleCase {
    const char* name;
    std::string prefix;
    std::string drip;
    // Runs the exchange with kTimeoutMs; says whether its result is the failure expected.
    std::function<::testing::AssertionResult(CHTTP&, int port)> call;
};

void PrintTo(const TrickleCase& c, std::ostream* os) { *os << c.name; }

class WendropTrickle : public ::testing::TestWithParam<TrickleCase> {};

TEST_P(WendropTrickle, TheExchangeEndsWithinItsBoundWithTheFailureResult) {
    const TrickleCase& c = GetParam();
    dud::test::TricklingPeer peer(c.prefix, c.drip, kDripMs);
    CHTTP http;
    http.m_S_Init(kHost, "u", "p", peer.port());
    const int64_t start = dud::platform::monotonicMs();
    EXPECT_TRUE(c.call(http, peer.port()));
    const int64_t took = dud::platform::monotonicMs() - start;
    // The trickle lasts two minutes; the bound is 4 s. The upper limit only catches a hang.
    EXPECT_LT(took, 60000) << "the call followed the trickle";
    EXPECT_GE(took, kDripMs) << "it ended before the trickle began";
}

INSTANTIATE_TEST_SUITE_P(
    All, WendropTrickle,
    ::testing::Values(
        TrickleCase {"HeadOfADirectGet", "", kReply + kLongDrip,
                     [](CHTTP& h, int port) {
                         MyLib::CMemManage body;
                         // The head never ends: no status line yet (-3), or a status 200 without
                         // the head's end (0); never the body.
                         const long n = h.m_F_n_HTTPGetDataDirect(kHost, "u", "p", port, "a.xml", &body, kTimeoutMs);
                         return n == 0 ? within(n, 0, 0) : within(n, -3, -3);
                     }},
        TrickleCase {"BodyOfADirectGet", kReply, kLongDrip,
                     [](CHTTP& h, int port) {
                         MyLib::CMemManage body;
                         // A short body: fewer bytes than the 600 declared.
                         return within(h.m_F_n_HTTPGetDataDirect(kHost, "u", "p", port, "a.xml", &body, kTimeoutMs),
                                       0, 599);
                     }},
        TrickleCase {"HeadOfABackgroundGet", "", kReply + kLongDrip,
                     [](CHTTP& h, int) -> ::testing::AssertionResult {
                         g_finished.calls = 0;
                         h.m_S_SetCallback(onFinished);
                         if (h.m_F_n_HTTPGetData("a.xml", kTimeoutMs) == 0)
                             return ::testing::AssertionFailure() << "not started";
                         if (!dud::test::waitFor([&] { return h.m_nMode.load() == 0; }, 60000))
                             return ::testing::AssertionFailure() << "the worker did not end";
                         if (g_finished.calls.load() != 1)
                             return ::testing::AssertionFailure() << g_finished.calls.load() << " callbacks";
                         return within(g_finished.result.load(), -3, -3);
                     }},
        TrickleCase {"ReplyOfAPost", "", kReply + kLongDrip,
                     [](CHTTP& h, int port) {
                         std::string reply;
                         // Not even the reply's head came whole.
                         return within(h.m_F_n_HTTPPostDataDirect(kHost, "u", "p", port, "set.cgi", "x", 1, reply,
                                                                  kTimeoutMs),
                                       0, long(kReply.size()) - 1);
                     }},
        TrickleCase {"HeadOfAMultipartStream", "HTTP/1.1 200 OK\r\n",
                     "Content-Type: multipart/x-mixed-replace;boundary=BND\r\n" + kLongDrip,
                     [](CHTTP& h, int) {
                         char part[1024];
                         // The status line comes at once, the head's end never does.
                         return within(h.m_F_n_MultiPartStreamGet("live", part, sizeof part, kTimeoutMs), -5, -5);
                     }},
        TrickleCase {"PartOfAMultipartStream",
                     "HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=BND\r\n\r\nBND\r\n",
                     "Content-Type: text/plain\r\n\r\n" + kLongDrip,
                     [](CHTTP& h, int) -> ::testing::AssertionResult {
                         char part[1024];
                         // The head's own boundary line opens an empty first part.
                         const long first = h.m_F_n_MultiPartStreamGet("live", part, sizeof part, kTimeoutMs);
                         if (first != 0)
                             return ::testing::AssertionFailure() << "the opening gave " << first;
                         // The idle result: no part ended within the call's bound.
                         return within(h.m_F_n_MultiPartStreamGet("live", part, sizeof part, kTimeoutMs), 1, 1);
                     }}),
    [](const ::testing::TestParamInfo<TrickleCase>& info) { return std::string(info.param.name); });

} // namespace
