/*
 * Checks the client's GET calls against a fake recorder on the loopback address, along with its
 * Base64, body-start and address helpers. The synchronous GET is judged by its result, by the
 * bytes it put on the wire and by what it left in the caller's memory object. The background GET
 * reports through one process-wide callback record, so those tests set its count to 0 first, wait
 * for the count or for the client's mode, and only then read the rest.
 */
#include <wendrop/CHTTP.h>

#include "FinishedCalls.h"
#include "LoopbackPeers.h"

#include <fakenvr/FakeNvr.h>
#include <platform/Tick.h>
#include <testsupport/WaitFor.h>

#include <gtest/gtest.h>

#include <atomic>

using dud::test::FakeNvr;
using dud::test::g_finished;
using dud::test::kHost;
using dud::test::onFinished;
using MyLib::CHTTP;

namespace {

// The whole request is compared byte for byte, so the order of the header lines and the missing
// blank after "Host:" are part of what is checked.
std::string expectedGet(const std::string& url, const std::string& cred) {
    return "GET /" + url + " HTTP/1.1\r\nAccept: image/jpeg,*/*\r\nConnection: Keep-Alive\r\nHost:127.0.0.1\r\n"
           "Authorization: Basic " + cred + "\r\n\r\n";
}

TEST(WendropText, Base64FollowsRfc4648) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},           {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xff\xfe", "//4="},
        {"admin:1234", "YWRtaW46MTIzNA=="},
    };
    for (const auto& [plain, encoded] : cases) {
        // Starting from "x" shows that the encoder appends to its output and does not replace it.
        std::string out = "x";
        CHTTP::s_S_Base64Encode(plain, out);
        EXPECT_EQ(out, std::string("x") + encoded) << plain;
    }
}

TEST(WendropText, BodyStartAndAddresses) {
    const char* crlf = "HTTP/1.1 200 OK\r\nA: b\r\n\r\nbody";
    EXPECT_STREQ(CHTTP::s_F_s_GetHTTPData(crlf), "body");
    // Bare LF line ends are accepted too: the body starts after the first empty line in either
    // form.
    EXPECT_STREQ(CHTTP::s_F_s_GetHTTPData("HTTP/1.1 200 OK\nA: b\n\nrest"), "rest");
    // A head that is not yet closed by an empty line has no body start, so the result is null and
    // not an empty string.
    EXPECT_EQ(CHTTP::s_F_s_GetHTTPData("HTTP/1.1 200 OK\r\n"), nullptr);
    EXPECT_EQ(CHTTP::s_F_s_GetHTTPData(nullptr), nullptr);

    EXPECT_EQ(CHTTP::GetIPAddress("127.0.0.1"), 0x7F000001ul);
    // The first octet lands in the top byte: 10, 1, 2, 3 becomes 0x0A, 0x01, 0x02, 0x03.
    EXPECT_EQ(CHTTP::GetIPAddress("10.1.2.3"), 0x0A010203ul);
    // The broadcast address gives the same value as a failed lookup, so a caller cannot tell the
    // two apart by the result.
    EXPECT_EQ(CHTTP::GetIPAddress("255.255.255.255"), 0xFFFFFFFFul);
    EXPECT_EQ(CHTTP::GetIPAddress(""), 0xFFFFFFFFul);
    EXPECT_EQ(CHTTP::GetIPAddress(nullptr), 0xFFFFFFFFul);
    EXPECT_EQ(CHTTP::GetIPAddress("no-such-host.invalid"), 0xFFFFFFFFul);
}

TEST(WendropGet, BodyAndRequestBytes) {
    FakeNvr nvr;
    const std::string doc = "<xml>hello</xml>";
    nvr.putFile("cgi/info.xml", doc);
    ASSERT_TRUE(nvr.start({"--user", "admin", "--password", "1234"}));
    CHTTP http;
    MyLib::CMemManage out;
    const long n = http.m_F_n_HTTPGetDataDirect(kHost, "admin", "1234", nvr.port(), "cgi/info.xml", &out, 3000);
    ASSERT_EQ(n, long(doc.size()));
    EXPECT_EQ(std::string(out.m_F_s_GetString()), doc);
    // The returned length counts the body alone, 16 bytes here, while the memory object reports
    // 21, so its size must not be used as the body length.
    EXPECT_EQ(out.m_F_n_GetMemSize(), doc.size() + 5);
    ASSERT_TRUE(nvr.waitForRequests(1));
    EXPECT_EQ(nvr.requests()[0], expectedGet("cgi/info.xml", "YWRtaW46MTIzNA=="));
}

struct FaultCase {
    const char* name;
    std::vector<std::string> args;
    long expected; // -100: a short, positive body
};

class WendropGetFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(WendropGetFault, Result) {
    FakeNvr nvr;
    nvr.putFile("doc.txt", std::string(400, 'a'));
    ASSERT_TRUE(nvr.start(GetParam().args));
    CHTTP http;
    MyLib::CMemManage out;
    const long n = http.m_F_n_HTTPGetDataDirect(kHost, "u", "p", nvr.port(), "doc.txt", &out, 3000);
    // A cut body has no fixed length, as it depends on how much arrived before the close; anything
    // from 1 to 399 of the 400 bytes passes.
    if (GetParam().expected == -100) {
        EXPECT_GT(n, 0);
        EXPECT_LT(n, 400);
    } else {
        EXPECT_EQ(n, GetParam().expected);
    }
}

// Only a 401 gives -4; the other refused replies share -3. A connection closed in mid-body still
// yields a positive count, so a caller sees the loss only by comparing lengths. A slow body that
// completes within the time-out arrives whole.
INSTANTIATE_TEST_SUITE_P(
    Replies, WendropGetFault,
    ::testing::Values(FaultCase {"unauthorized", {"--fault", "wrong-password"}, -4},
                      FaultCase {"notFound", {"--fault", "not-found"}, -3},
                      FaultCase {"noStatusLine", {"--fault", "no-status-line"}, -3},
                      FaultCase {"hugeLength", {"--fault", "huge-length"}, -3},
                      FaultCase {"closedMidBody", {"--fault", "close-mid-body"}, -100},
                      FaultCase {"slowDrip", {"--fault", "slow-drip", "--drip-ms", "1"}, 400}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WendropGet, BodyOverTheSettingIsRefused) {
    FakeNvr nvr;
    nvr.putFile("doc.txt", std::string(2000, 'b'));
    ASSERT_TRUE(nvr.start());
    CHTTP http;
    // The body of 2000 bytes is twice this limit. The reply is refused as a whole, with the memory
    // object left at size 0, and not cut down to 1000 bytes.
    http.m_nMaxBodyBytes = 1000;
    MyLib::CMemManage out;
    EXPECT_EQ(http.m_F_n_HTTPGetDataDirect(kHost, "", "", nvr.port(), "doc.txt", &out, 3000), -3);
    EXPECT_EQ(out.m_F_n_GetMemSize(), 0u);
}

TEST(WendropGet, UnsafeOrMissingArgumentsSendNothing) {
    FakeNvr nvr;
    ASSERT_TRUE(nvr.start());
    CHTTP http;
    MyLib::CMemManage out;
    const int port = nvr.port();
    EXPECT_EQ(http.m_F_n_HTTPGetDataDirect("", "u", "p", port, "a", &out, 1000), -1);
    EXPECT_EQ(http.m_F_n_HTTPGetDataDirect(kHost, "u", "p", port, "", &out, 1000), -1);
    EXPECT_EQ(http.m_F_n_HTTPGetDataDirect(kHost, "u", "p", -1, "a", &out, 1000), -1);
    // Written into the request line as it stands, this target would start a header line of its
    // own; the host and user below are checked for the same reason.
    EXPECT_EQ(http.m_F_n_HTTPGetDataDirect(kHost, "u", "p", port, "a\r\nX-Evil: 1", &out, 1000), -1);
    EXPECT_EQ(http.m_F_n_HTTPGetDataDirect("127.0.0.1\nX: y", "u", "p", port, "a", &out, 1000), -1);
    EXPECT_EQ(http.m_F_n_HTTPGetDataDirect(kHost, "u\r", "p", port, "a", &out, 1000), -1);
    // Here the arguments are good and only the connection fails, which sets -2 apart from the -1
    // of refused arguments.
    const dud::test::ClosedPort refusing;
    EXPECT_EQ(http.m_F_n_HTTPGetDataDirect(kHost, "u", "p", refusing.port(), "a", &out, 1000), -2);
    // Counting connections and not requests shows that the refused calls did not even connect to
    // the recorder.
    EXPECT_EQ(nvr.connections(), 0);
}

TEST(WendropAsyncGet, CallbackCarriesLengthAndUserValues) {
    FakeNvr nvr;
    nvr.putFile("snap.jpg", "JPEGDATA");
    // The reply is held back for 300 ms so that the calls below find the worker still running.
    ASSERT_TRUE(nvr.start({"--path-delay-ms", "snap.jpg", "300"}));
    g_finished.calls = 0;
    CHTTP http;
    http.m_S_Init(kHost, "a", "b", nvr.port());
    http.m_S_SetCallback(onFinished);
    http.m_nUserValue1 = 11;
    http.m_nUserValue2 = 22;
    const unsigned long first = http.m_F_n_HTTPGetData("snap.jpg", 3000);
    ASSERT_NE(first, 0ul);
    EXPECT_EQ(http.m_nMode.load(), 1);
    // While it runs, a second call returns the same worker and sends nothing.
    EXPECT_EQ(http.m_F_n_HTTPGetData("other.jpg", 3000), first);
    // Same target again: the running worker is left alone.
    http.m_S_Init(kHost, "a", "b", nvr.port());
    // The callback raises the count after storing its values, so once the count reads 1 the result
    // and both user values are in place.
    ASSERT_TRUE(dud::test::waitFor([] { return g_finished.calls.load() == 1; }, dud::test::kHangMs));
    // The result is the body length: "JPEGDATA" has 8 bytes.
    EXPECT_EQ(g_finished.result.load(), 8);
    EXPECT_EQ(g_finished.value2.load(), 22u);
    EXPECT_EQ(g_finished.value1.load(), 11u);
    // The mode is waited for separately, because the callback having been seen does not mean that
    // the worker has already set the mode back to 0.
    ASSERT_TRUE(dud::test::waitFor([&] { return http.m_nMode.load() == 0; }, dud::test::kHangMs));
    EXPECT_EQ(std::string(http.m_objReply.m_F_s_GetString()), "JPEGDATA");
    // One request in all: the call for "other.jpg" was neither sent nor queued for later.
    EXPECT_EQ(nvr.requests().size(), 1u);
}

TEST(WendropAsyncGet, FailuresAndNoConnection) {
    FakeNvr nvr;
    ASSERT_TRUE(nvr.start({"--fault", "wrong-password"}));
    g_finished.calls = 0;
    CHTTP http;
    http.m_S_Init(kHost, "a", "b", nvr.port());
    http.m_S_SetCallback(onFinished);
    ASSERT_NE(http.m_F_n_HTTPGetData("x", 3000), 0ul);
    ASSERT_TRUE(dud::test::waitFor([] { return g_finished.calls.load() == 1; }, dud::test::kHangMs));
    EXPECT_EQ(g_finished.result.load(), -4);

    const dud::test::ClosedPort refusing;
    CHTTP closed;
    closed.m_S_Init(kHost, "a", "b", refusing.port());
    closed.m_S_SetCallback(onFinished);
    // The worker starts before the connection is known to fail, so the call itself still returns
    // non-zero.
    ASSERT_NE(closed.m_F_n_HTTPGetData("x", 1000), 0ul);
    // With no callback to wait for, the mode going back to 0 is the sign that the attempt is over.
    ASSERT_TRUE(dud::test::waitFor([&] { return closed.m_nMode.load() == 0; }, dud::test::kHangMs));
    EXPECT_EQ(g_finished.calls.load(), 1); // no callback without a connection
    EXPECT_EQ(closed.m_F_n_HTTPGetData("", 1000), 0ul);
}

TEST(WendropAsyncGet, ReleaseWakesAWorkerOnASilentPeer) {
    dud::test::SilentPeer peer;
    CHTTP http;
    http.m_S_Init(kHost, "a", "b", peer.port());
    ASSERT_NE(http.m_F_n_HTTPGetData("x", dud::test::kPastHangMs), 0ul);
    // The clock starts just before the release, so the time measured is what m_S_Release needs to
    // wake the worker and end it.
    const int64_t start = dud::platform::monotonicMs();
    http.m_S_Release();
    EXPECT_LT(dud::platform::monotonicMs() - start, dud::test::kHangMs); // not the command's time-out
    // Read without waiting: the mode must already be 0 when m_S_Release returns.
    EXPECT_EQ(http.m_nMode.load(), 0);
}

} // namespace
