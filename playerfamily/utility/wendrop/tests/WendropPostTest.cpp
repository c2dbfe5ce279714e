/*
 * Checks the client's POST calls against a fake recorder that logs what it receives. The
 * synchronous calls, in one piece or in chunks, must put identical bytes on the wire and hand back
 * the whole reply. The post thread is started with a head from the caller and then fed items
 * through a queue; depending on the start mode, the items follow that one head on a single
 * connection or each becomes a request of its own. Refused arguments are checked without any
 * recorder.
 */
#include <wendrop/CHTTP.h>

#include "LoopbackPeers.h"

#include <fakenvr/FakeNvr.h>

#include <algorithm>
#include <gtest/gtest.h>

using dud::test::FakeNvr;
using dud::test::kHost;
using MyLib::CHTTP;

namespace {

constexpr const char* kCred = "YWRtaW46MTIzNA=="; // admin:1234

std::string postHead(const std::string& url, size_t length) {
    return "POST /" + url + " HTTP/1.0\r\nContent-Length: " + std::to_string(length) +
           "\r\nConnection: Keep-Alive\r\nHost:127.0.0.1\r\nAuthorization: Basic " + kCred + "\r\n\r\n";
}

class WendropPost : public ::testing::TestWithParam<unsigned long> {};

// Chunk size 0: the one-piece POST; else the chunked one with that size.
TEST_P(WendropPost, RequestBytesAndReply) {
    FakeNvr nvr;
    nvr.putFile("cgi/set.cgi", "OK");
    ASSERT_TRUE(nvr.start());
    const std::string body = "<Setting><Name>front door</Name></Setting>";
    CHTTP http;
    std::string reply;
    long n = 0;
    if (GetParam() == 0) {
        n = http.m_F_n_HTTPPostDataDirect(kHost, "admin", "1234", nvr.port(), "cgi/set.cgi", body.data(),
                                          int(body.size()), reply, 3000);
    } else {
        // Starts at -1 so that the check below passes only if the call itself wrote the count.
        int sent = -1;
        n = http.m_F_n_HTTPPostDataDirectSplit(kHost, "admin", "1234", nvr.port(), "cgi/set.cgi", body.data(),
                                               int(body.size()), reply, sent, 3000, GetParam());
        EXPECT_EQ(sent, int(body.size()));
    }
    // The count covers the reply with its head, unlike the GET calls, which count the body alone.
    EXPECT_EQ(n, long(reply.size()));
    EXPECT_EQ(reply.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << reply;
    EXPECT_EQ(reply.substr(reply.size() - 2), "OK");
    ASSERT_TRUE(nvr.waitForRequests(1));
    EXPECT_EQ(nvr.requests()[0], postHead("cgi/set.cgi", body.size()) + body);
}

// The body has 42 bytes, so 1 gives single bytes, 7 divides it evenly into six chunks, and 4096 is
// larger than the whole.
INSTANTIATE_TEST_SUITE_P(Forms, WendropPost, ::testing::Values(0ul, 1ul, 7ul, 4096ul));

TEST(WendropPostArgs, RefusedAndUnreachable) {
    CHTTP http;
    std::string reply;
    // A value other than 0 beforehand shows that even a refused call resets the count.
    int sent = 5;
    EXPECT_EQ(http.m_F_n_HTTPPostDataDirect(kHost, "", "", 80, "a", nullptr, 3, reply, 100), -1);
    EXPECT_EQ(http.m_F_n_HTTPPostDataDirect(kHost, "", "", 80, "a", "abc", 0, reply, 100), -1);
    EXPECT_EQ(http.m_F_n_HTTPPostDataDirect(kHost, "", "", 80, "a\nb", "abc", 3, reply, 100), -1);
    EXPECT_EQ(http.m_F_n_HTTPPostDataDirectSplit("", "", "", 80, "a", "abc", 3, reply, sent, 100, 1), -1);
    EXPECT_EQ(sent, 0);
}

TEST(WendropPostThread, OneHeadThenTheItemsOnOneConnection) {
    FakeNvr nvr;
    ASSERT_TRUE(nvr.start());
    CHTTP http;
    http.m_S_Init(kHost, "admin", "1234", nvr.port());
    // The caller's head announces the whole stream so that the fake logs it as one request.
    ASSERT_EQ(http.m_F_n_StartPostThread("POST /audio HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 9\r\n", 0), 1ul);
    EXPECT_EQ(http.m_nMode.load(), 2);
    // A second start is refused while the first thread runs, and the items added below still go
    // out under the first head.
    EXPECT_EQ(http.m_F_n_StartPostThread("POST /x HTTP/1.1\r\n", 1), 0ul); // something runs
    http.m_S_AddPostData("abc", 3);
    http.m_S_AddPostData("defghi", 6);
    ASSERT_TRUE(nvr.waitForRequests(1));
    // The client adds only the Authorization line and the closing empty line; the length of 9 is
    // the caller's own and covers both items, 3 and 6 bytes.
    EXPECT_EQ(nvr.requests()[0], std::string("POST /audio HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 9\r\nAuthorization: Basic ") +
                                     kCred + "\r\n\r\nabcdefghi");
    EXPECT_EQ(nvr.connections(), 1);
    EXPECT_EQ(http.m_F_n_StopPostThread(), 1ul);
    EXPECT_EQ(http.m_nMode.load(), 0);
    EXPECT_EQ(http.m_F_n_PostQueueSize(), 0u);
}

TEST(WendropPostThread, GroupPostSendsOneRequestPerItem) {
    FakeNvr nvr;
    ASSERT_TRUE(nvr.start());
    CHTTP http;
    http.m_S_Init(kHost, "admin", "1234", nvr.port());
    ASSERT_EQ(http.m_F_n_StartPostThread("POST /event HTTP/1.1\r\nHost:127.0.0.1\r\n", 1), 1ul);
    EXPECT_EQ(http.m_nMode.load(), 3);
    // In this mode the client writes a Content-Length for each item, 5 and 7 here, so the caller's
    // head must not carry one.
    http.m_S_AddPostData("first", 5);
    http.m_S_AddPostData("second!", 7);
    ASSERT_TRUE(nvr.waitForRequests(2));
    // Each item goes out on a connection of its own, so the recorder may log them in either order.
    auto log = nvr.requests();
    // The two heads first differ at the length digit, so after sorting the request with 5 comes
    // before the one with 7.
    std::sort(log.begin(), log.end());
    const std::string head = "POST /event HTTP/1.1\r\nHost:127.0.0.1\r\nContent-Length: ";
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], head + "5\r\nAuthorization: Basic " + kCred + "\r\n\r\nfirst");
    EXPECT_EQ(log[1], head + "7\r\nAuthorization: Basic " + kCred + "\r\n\r\nsecond!");
    http.m_S_Release();
    EXPECT_EQ(http.m_nMode.load(), 0);
}

TEST(WendropPostThread, UnsafeHeadOrNoTargetIsRefused) {
    CHTTP http;
    EXPECT_EQ(http.m_F_n_StartPostThread("POST /a HTTP/1.1\r\n", 0), 0ul); // no host yet
    http.m_S_Init(kHost, "u", "p", 80);
    EXPECT_EQ(http.m_F_n_StartPostThread("POST /a HTTP/1.1\nX: y\r\n", 0), 0ul);
    // The empty line in the middle would end the head early and let the rest pass as a second
    // request.
    EXPECT_EQ(http.m_F_n_StartPostThread("POST /a HTTP/1.1\r\n\r\nGET /b HTTP/1.1\r\n", 1), 0ul);
    // The last line needs its CR LF as well, since the client appends its own header lines
    // directly behind it.
    EXPECT_EQ(http.m_F_n_StartPostThread("POST /a HTTP/1.1", 1), 0ul);
    EXPECT_EQ(http.m_nMode.load(), 0);
    EXPECT_FALSE(http.m_S_AddPostData(nullptr, 3));
}

} // namespace
