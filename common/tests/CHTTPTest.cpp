#include <common/CHTTP.h>

#include <fakenvr/FakeNvr.h>
#include <testsupport/ClosedPort.h>
#include <testsupport/TestEnvironment.h>
#include <testsupport/TricklingPeer.h>
#include <testsupport/WaitFor.h>

#include <platform/Tick.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <netdb.h>
#include <fstream>
#include <functional>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <chrono>
#include <thread>
#include <unistd.h>

using dud::test::kHangMs;
using dud::test::kPastHangMs;

using dud::test::FakeNvr;

namespace {

// A look-up of this name hangs, as one waiting for a name server that does not answer, until
// the test lets it go; every other name goes to the system.
constexpr const char* kStalledHost = "stalled.invalid";
struct StalledLookups {
    std::mutex mutex; // guards released, which wake signals
    std::condition_variable wake;
    bool released = false;
    std::atomic<int> entered{0};
    std::atomic<int> left{0};
} g_stalled;

} // namespace

extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** res) {
    if (node && std::strcmp(node, kStalledHost) == 0) {
        ++g_stalled.entered;
        {
            std::unique_lock lock(g_stalled.mutex);
            g_stalled.wake.wait_for(lock, std::chrono::milliseconds(kPastHangMs),
                                    [] { return g_stalled.released; });
        }
        ++g_stalled.left;
        return EAI_AGAIN;
    }
    using Real = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "getaddrinfo"));
    return real(node, service, hints, res);
}

namespace {

constexpr const char* kHost = "127.0.0.1";

std::string bodyText(const CMemManage& m, int32_t length) {
    return std::string(m.m_F_p_GetStrCHAR(), static_cast<size_t>(length));
}

// Everything written to standard error while it lives.
class StderrCapture {
public:
    StderrCapture() : path_(dud::test::tempDir() + "/stderr.txt") {
        saved_ = ::dup(STDERR_FILENO);
        const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    ~StderrCapture() { restore(); }
    std::string text() {
        restore();
        std::ifstream in(path_);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    void restore() {
        if (saved_ >= 0) {
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
            saved_ = -1;
        }
    }
    std::string path_;
    int saved_ = -1;
};

struct Finished {
    std::atomic<int> calls{0};
    std::atomic<int32_t> result{0};
    static void record(int32_t result, void* self, void* tag) {
        auto* f = static_cast<Finished*>(self);
        if (tag == &f->calls)
            f->result = result;
        ++f->calls;
    }
    bool waitForCall(int timeoutMs = kHangMs) {
        const int64_t deadline = dud::platform::monotonicMs() + timeoutMs;
        while (calls == 0 && dud::platform::monotonicMs() < deadline)
            usleep(2000);
        return calls > 0;
    }
};

} // namespace

TEST(CHTTP, DirectGetSendsTheRequestByteForByteAndZeroTerminatesTheBody) {
    FakeNvr nvr;
    nvr.putFile("cgi-bin/info.cgi", "0123456789");
    ASSERT_TRUE(nvr.start({"--user", "admin", "--password", "1234"}));
    CHTTP http;
    CMemManage body;
    ASSERT_EQ(http.m_F_n_HTTPGetDataDirect(kHost, "admin", "1234", nvr.port(), "cgi-bin/info.cgi?ch=1", &body, kHangMs),
              10);
    ASSERT_EQ(body.m_F_n_GetMemSize(), 15u);
    EXPECT_EQ(bodyText(body, 15), std::string("0123456789\0\0\0\0\0", 15));
    EXPECT_EQ(nvr.requests(), std::vector<std::string>{"GET /cgi-bin/info.cgi?ch=1 HTTP/1.1\r\n"
                                                       "Accept: image/jpeg,*/*\r\n"
                                                       "Connection: Keep-Alive\r\n"
                                                       "Host:127.0.0.1\r\n"
                                                       "Authorization: Basic YWRtaW46MTIzNA==\r\n\r\n"});
}

TEST(CHTTP, RepliesEndAtTheirLengthWithoutWaitingForTheKeepAliveServer) {
    FakeNvr nvr;
    nvr.putFile("a.xml", "<root/>");
    ASSERT_TRUE(nvr.start());
    CHTTP http;
    CMemManage body;
    char reply[512] = {};
    const int64_t start = dud::platform::monotonicMs();
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(http.m_F_n_HTTPGetDataDirect(kHost, "", "", nvr.port(), "a.xml", &body, kPastHangMs), 7);
    const int32_t n = http.m_F_n_HTTPPostDataDirect(kHost, "", "", nvr.port(), "a.xml", "x", 1, reply,
                                                    sizeof reply, kPastHangMs);
    // The fake never closes a connection: a client that waited for silence would wait out each
    // call's time-out, far past the hang bound.
    EXPECT_LT(dud::platform::monotonicMs() - start, kHangMs);
    ASSERT_GT(n, 7);
    EXPECT_EQ(std::string(reply, 15), "HTTP/1.1 200 OK");
    EXPECT_EQ(std::string(reply + n - 7, 7), "<root/>");
}

TEST(CHTTP, PostSendsHeadAndBodyAndCopiesTheRawReplyUpToTheCapacity) {
    FakeNvr nvr;
    nvr.putFile("cgi-bin/set.cgi", "<root>OK</root>");
    ASSERT_TRUE(nvr.start({"--user", "admin", "--password", ""}));
    CHTTP http;
    char reply[10];
    std::memset(reply, '#', sizeof reply);
    const std::string document = "<root><A v=\"1\"/></root>";
    EXPECT_EQ(http.m_F_n_HTTPPostDataDirect(kHost, "admin", "", nvr.port(), "cgi-bin/set.cgi", document.data(),
                                            int32_t(document.size()), reply, 8, kHangMs),
              8);
    EXPECT_EQ(std::string(reply, 10), "HTTP/1.1##");

    int32_t sent = -1;
    char full[512] = {};
    const int32_t n = http.m_F_n_HTTPPostDataDirectSplit(kHost, "admin", "", nvr.port(), "cgi-bin/set.cgi",
                                                         document.data(), int32_t(document.size()), full,
                                                         sizeof full, kHangMs, sent, kHangMs, 4);
    EXPECT_EQ(sent, int32_t(document.size()));
    ASSERT_GT(n, 15);
    EXPECT_EQ(std::string(full + n - 15, 15), "<root>OK</root>");

    const std::string expected = "POST /cgi-bin/set.cgi HTTP/1.0\r\n"
                                 "Content-Length: 23\r\n"
                                 "Connection: Keep-Alive\r\n"
                                 "Host:127.0.0.1\r\n"
                                 "Authorization: Basic YWRtaW46\r\n\r\n" +
                                 document;
    EXPECT_EQ(nvr.requests(), (std::vector<std::string>{expected, expected}));
}

TEST(CHTTP, ReplyFaultsGiveTheirResults) {
    struct Case {
        std::vector<std::string> args;
        int32_t result;
        uint64_t bufferSize; // 0: the caller's buffer is left as it was
    };
    const std::string doc = "0123456789";
    const Case cases[] = {
        {{"--fault", "wrong-password"}, -4, 0},
        {{"--fault", "not-found"}, -3, 0},
        {{"--fault", "no-status-line"}, -3, 0},
        // " 200 " in the body does not make a 503 a success.
        {{"--status", "503 Service Unavailable"}, -3, 0},
        {{"--fault", "huge-length"}, -3, 0},
        {{"--fault", "close-mid-body"}, 5, 15},
        {{"--fault", "no-length"}, 10, CHTTP::kUndeclaredBodyBytes + 5},
        {{"--fault", "slow-drip", "--drip-ms", "2"}, 10, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        FakeNvr nvr;
        nvr.putFile("doc.txt", c.args[1] == "503 Service Unavailable" ? "status 200 OK" : doc);
        ASSERT_TRUE(nvr.start(c.args));
        CHTTP http;
        CMemManage body(3);
        EXPECT_EQ(http.m_F_n_HTTPGetDataDirect(kHost, "u", "p", nvr.port(), "doc.txt", &body, 3000), c.result);
        EXPECT_EQ(body.m_F_n_GetMemSize(), c.bufferSize ? c.bufferSize : 3u);
        if (c.result > 0) {
            EXPECT_EQ(bodyText(body, c.result), doc.substr(0, size_t(c.result)));
        }
    }
}

TEST(CHTTP, UnsafeOrMissingArgumentsAreRefusedBeforeAnythingIsSent) {
    FakeNvr nvr;
    ASSERT_TRUE(nvr.start());
    struct Case {
        const char* host;
        const char* url;
        int32_t port;
    };
    const Case cases[] = {
        {kHost, "a.cgi HTTP/1.1\r\nX-Injected: 1", nvr.port()},
        {kHost, "a.cgi?x=1\n", nvr.port()},
        {kHost, "a b.cgi", nvr.port()},
        {"127.0.0.1\r\nX-Injected: 1", "a.cgi", nvr.port()},
        {"127.0.0.1 ", "a.cgi", nvr.port()},
        {"", "a.cgi", nvr.port()},
        {kHost, "", nvr.port()},
        {kHost, "a.cgi", -1},
    };
    CHTTP http;
    CMemManage body;
    char reply[64];
    char part[64];
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.host) + "|" + c.url);
        EXPECT_EQ(http.m_F_n_HTTPGetDataDirect(c.host, "u", "p", c.port, c.url, &body, 1000), -1);
        EXPECT_EQ(http.m_F_n_HTTPPostDataDirect(c.host, "u", "p", c.port, c.url, "x", 1, reply, 64, 1000), -1);
        http.m_S_Init(c.host, "u", "p", c.port);
        EXPECT_EQ(http.m_F_n_HTTPGetData(c.url, 1000), 0u);
        EXPECT_EQ(http.m_F_n_MultiPartStreamGet(c.url, part, sizeof part, 1000), 0);
    }
    EXPECT_EQ(http.m_F_n_HTTPPostDataDirect(kHost, "u", "p", nvr.port(), "a", nullptr, 1, reply, 64, 1000), -1);
    EXPECT_EQ(http.m_F_n_HTTPPostDataDirect(kHost, "u", "p", nvr.port(), "a", "x", 0, reply, 64, 1000), -1);
    EXPECT_EQ(nvr.connections(), 0);
}

TEST(CHTTP, NoListenerGivesMinusTwo) {
    CHTTP http;
    CMemManage body;
    char reply[16];
    const dud::test::ClosedPort closed;
    const int32_t port = closed.port();
    EXPECT_EQ(http.m_F_n_HTTPGetDataDirect(kHost, "u", "p", port, "a", &body, 1000), -2);
    EXPECT_EQ(http.m_F_n_HTTPPostDataDirect(kHost, "u", "p", port, "a", "x", 1, reply, 16, 1000), -2);
    http.m_S_Init(kHost, "u", "p", port);
    char part[16];
    EXPECT_EQ(http.m_F_n_MultiPartStreamGet("a", part, sizeof part, 1000), -2);
}

TEST(CHTTP, DiagnosticsNeverCarryThePasswordOrTheCredential) {
    FakeNvr nvr;
    nvr.putFile("a.cgi", "x");
    ASSERT_TRUE(nvr.start({"--user", "admin", "--password", "right"}));
    StderrCapture capture;
    CHTTP http;
    CMemManage body;
    char buf[64];
    EXPECT_EQ(http.m_F_n_HTTPGetDataDirect(kHost, "admin", "s3cretPw", nvr.port(), "a.cgi?pass=typed", &body, kHangMs),
              -4);
    const dud::test::ClosedPort closed;
    EXPECT_EQ(http.m_F_n_HTTPGetDataDirect(kHost, "admin", "s3cretPw", closed.port(), "a.cgi", &body, kHangMs), -2);
    http.m_S_Init(kHost, "admin", "s3cretPw", nvr.port());
    EXPECT_EQ(http.m_F_n_MultiPartStreamGet("a.cgi", buf, sizeof buf, kHangMs), -4);
    const std::string text = capture.text();
    EXPECT_NE(text.find("401"), std::string::npos) << text;
    for (const char* secret : {"s3cretPw", "Authorization", "YWRtaW46czNjcmV0UHc=", "typed"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in: " << text;
}

TEST(CHTTP, BackgroundGetReportsTheDeclaredLengthAndDropsCommandsWhileBusy) {
    FakeNvr nvr;
    nvr.putFile("ptz.cgi", "OK-moved");
    // Each reply byte alone, 3 ms apart: the first command is still running when the second comes.
    ASSERT_TRUE(nvr.start({"--fault", "slow-drip", "--drip-ms", "3"}));
    CHTTP http;
    http.m_S_Init(kHost, "u", "p", nvr.port());
    Finished finished;
    http.m_S_SetFinishedCallback(&Finished::record, &finished, &finished.calls);
    const uint32_t first = http.m_F_n_HTTPGetData("ptz.cgi?move=left", kHangMs);
    ASSERT_NE(first, 0u);
    EXPECT_EQ(http.m_F_n_HTTPGetData("ptz.cgi?move=right", kHangMs), first);
    ASSERT_TRUE(finished.waitForCall());
    EXPECT_EQ(finished.result, 8);
    usleep(100000);
    EXPECT_EQ(finished.calls, 1);
    ASSERT_EQ(nvr.requests().size(), 1u);
    EXPECT_EQ(nvr.requests()[0].substr(0, 27), "GET /ptz.cgi?move=left HTTP");

    // Once idle, the next command runs on a new thread.
    finished.calls = 0;
    const uint32_t second = http.m_F_n_HTTPGetData("ptz.cgi?move=stop", kHangMs);
    EXPECT_NE(second, first);
    ASSERT_TRUE(finished.waitForCall());
    EXPECT_TRUE(nvr.waitForRequests(2));
}

TEST(CHTTP, BackgroundGetReportsFailuresButNotAMissingConnection) {
    FakeNvr nvr;
    ASSERT_TRUE(nvr.start({"--fault", "wrong-password"}));
    CHTTP http;
    Finished finished;
    http.m_S_Init(kHost, "u", "p", nvr.port());
    http.m_S_SetFinishedCallback(&Finished::record, &finished, &finished.calls);
    ASSERT_NE(http.m_F_n_HTTPGetData("a.cgi", kHangMs), 0u);
    ASSERT_TRUE(finished.waitForCall());
    EXPECT_EQ(finished.result, -4);

    finished.calls = 0;
    const dud::test::ClosedPort closed;
    http.m_S_Init(kHost, "u", "p", closed.port());
    http.m_S_SetFinishedCallback(&Finished::record, &finished, &finished.calls);
    ASSERT_NE(http.m_F_n_HTTPGetData("a.cgi", kHangMs), 0u);
    http.m_S_Release(); // joins the thread
    EXPECT_EQ(finished.calls, 0);
}

TEST(CHTTP, InitStopsARunningBackgroundGetAtOnceWithoutItsCallback) {
    FakeNvr nvr;
    nvr.putFile("slow.cgi", std::string(200, 'x'));
    // 200 bytes 3 s apart: the drip and the command's time-out both last far past the hang bound.
    ASSERT_TRUE(nvr.start({"--fault", "slow-drip", "--drip-ms", "3000"}));
    CHTTP http;
    Finished finished;
    http.m_S_Init(kHost, "u", "p", nvr.port());
    http.m_S_SetFinishedCallback(&Finished::record, &finished, &finished.calls);
    ASSERT_NE(http.m_F_n_HTTPGetData("slow.cgi", kPastHangMs), 0u);
    ASSERT_TRUE(nvr.waitForRequests(1));
    const int64_t start = dud::platform::monotonicMs();
    http.m_S_Init(kHost, "u", "p", nvr.port());
    EXPECT_LT(dud::platform::monotonicMs() - start, kHangMs);   // not the drip's ten minutes
    EXPECT_EQ(finished.calls, 0);
    // The object is idle again: a new command starts.
    EXPECT_NE(http.m_F_n_HTTPGetData("slow.cgi", 30000), 0u);
}

TEST(CHTTP, AHostNameLookUpHoldsNeitherTheReleaseNorTheGetPastItsTimeOut) {
    auto waitUntil = [](const std::function<bool()>& done) {
        const int64_t deadline = dud::platform::monotonicMs() + kHangMs;
        while (!done() && dud::platform::monotonicMs() < deadline)
            usleep(2000);
        return done();
    };
    // No look-up is held as the case starts: a run before let all of its own go at its end.
    {
        std::lock_guard lock(g_stalled.mutex);
        g_stalled.released = false;
    }
    g_stalled.entered = 0;
    g_stalled.left = 0;
    CHTTP http;
    Finished finished;
    http.m_S_Init(kStalledHost, "u", "p", 80);
    http.m_S_SetFinishedCallback(&Finished::record, &finished, &finished.calls);
    // The look-up and the command's time-out both last far past the hang bound.
    const uint32_t first = http.m_F_n_HTTPGetData("ptz.cgi?move=left", kPastHangMs);
    ASSERT_NE(first, 0u);
    ASSERT_TRUE(waitUntil([] { return g_stalled.entered == 1; }));
    int64_t start = dud::platform::monotonicMs();
    http.m_S_Release();
    EXPECT_LT(dud::platform::monotonicMs() - start, kHangMs);   // not the look-up's
    EXPECT_EQ(g_stalled.left, 0);   // the release came while the look-up still hangs
    EXPECT_EQ(finished.calls, 0);

    // The command's own time-out bounds its look-up: the next command is taken after it.
    http.m_S_Init(kStalledHost, "u", "p", 80);
    const uint32_t second = http.m_F_n_HTTPGetData("ptz.cgi?move=right", 200);
    ASSERT_NE(second, 0u);
    start = dud::platform::monotonicMs();
    uint32_t third = second;
    EXPECT_TRUE(waitUntil([&] { return (third = http.m_F_n_HTTPGetData("ptz.cgi?move=stop", 200)) != second; }));
    EXPECT_GE(dud::platform::monotonicMs() - start, 150);
    EXPECT_NE(third, 0u);
    http.m_S_Release();
    EXPECT_EQ(finished.calls, 0);   // no connection: nothing to report

    // Let the abandoned look-ups finish before the process ends.
    {
        std::lock_guard lock(g_stalled.mutex);
        g_stalled.released = true;
    }
    g_stalled.wake.notify_all();
    EXPECT_TRUE(waitUntil([] { return g_stalled.left == g_stalled.entered; }));
}

TEST(CHTTP, MultipartReaderReturnsTheHeadRestThenEachPart) {
    FakeNvr nvr;
    nvr.putFile("events/1", "motion=1");
    nvr.putFile("events/2", "motion=0,2");
    ASSERT_TRUE(nvr.start({"--boundary", "BND", "--user", "u", "--password", "p"}));
    CHTTP http;
    http.m_S_Init(kHost, "u", "p", nvr.port());
    char part[128];
    auto next = [&] {
        const int32_t n = http.m_F_n_MultiPartStreamGet("events", part, sizeof part, kHangMs);
        return n > 1 ? std::string(part, size_t(n)) : "result " + std::to_string(n);
    };
    EXPECT_EQ(next(), "Connection: keep-alive\r\n\r\n");
    EXPECT_EQ(next(), "Content-Type: text/plain\r\nContent-Length: 8\r\n\r\nmotion=1\r\n");
    EXPECT_EQ(part[sizeof part - 1], '\0');
    // The last part has no delimiter after it while the stream is idle: the idle result.
    EXPECT_EQ(http.m_F_n_MultiPartStreamGet("events", part, sizeof part, 300), 1);
    EXPECT_EQ(nvr.connections(), 1);
    // The next call reconnects.
    EXPECT_EQ(next(), "Connection: keep-alive\r\n\r\n");
    EXPECT_EQ(nvr.connections(), 2);
}

TEST(CHTTP, StopWaitsEndsABlockedStreamReadAtOnceUntilRelease) {
    FakeNvr nvr;
    for (const char* name : {"events/1", "events/2"})
        nvr.putFile(name, "motion=1");
    std::filesystem::create_directories(nvr.root() + "/quiet");
    char part[128];
    CHTTP http;
    ASSERT_TRUE(nvr.start());
    http.m_S_Init(kHost, "u", "p", nvr.port());
    // The quiet stream sends its head and then nothing: the read waits for a delimiter.
    std::atomic<int32_t> result{99};
    std::thread reader([&] { result = http.m_F_n_MultiPartStreamGet("quiet", part, sizeof part, kPastHangMs); });
    ASSERT_TRUE(nvr.waitForRequests(1));
    const int64_t start = dud::platform::monotonicMs();
    http.m_S_StopWaits();
    reader.join();
    EXPECT_LT(dud::platform::monotonicMs() - start, kHangMs) << "the read waited for its time-out";
    EXPECT_EQ(result, 1);
    // Until the release every read ends at once, without a connection: none reaches the
    // recorder even when it is given time to take one.
    EXPECT_EQ(http.m_F_n_MultiPartStreamGet("events", part, sizeof part, 20000), -2);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(nvr.connections(), 1);
    http.m_S_Release();
    EXPECT_EQ(http.m_F_n_MultiPartStreamGet("events", part, sizeof part, kHangMs), 26); // rest of the head
}

TEST(CHTTP, MultipartFormatFaults) {
    FakeNvr nvr;
    nvr.putFile("big/1", std::string(300, 'a'));
    nvr.putFile("big/2", "b");
    nvr.putFile("plain.txt", "no parts here");
    ASSERT_TRUE(nvr.start());
    CHTTP http;
    http.m_S_Init(kHost, "u", "p", nvr.port());
    char part[100];
    ASSERT_EQ(http.m_F_n_MultiPartStreamGet("big", part, sizeof part, kHangMs), 26); // rest of the head
    EXPECT_EQ(http.m_F_n_MultiPartStreamGet("big", part, sizeof part, kHangMs), -5);
    // A reply without a boundary; then a new path closes the old stream and opens its own.
    EXPECT_EQ(http.m_F_n_MultiPartStreamGet("plain.txt", part, sizeof part, kHangMs), -5);
    EXPECT_EQ(http.m_F_n_MultiPartStreamGet("big", part, sizeof part, kHangMs), 26);
    EXPECT_EQ(nvr.connections(), 3);
}

TEST(CHTTP, MultipartQuotedBoundaryDelimitsParts) {
    FakeNvr nvr;
    nvr.putFile("events/1", "first");
    nvr.putFile("events/2", "second");
    ASSERT_TRUE(nvr.start({"--boundary", "q-B", "--quote-boundary"}));
    CHTTP http;
    http.m_S_Init(kHost, "u", "p", nvr.port());
    char part[128];
    const int32_t n = http.m_F_n_MultiPartStreamGet("events", part, sizeof part, kHangMs);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(part, size_t(n)), "Content-Type: text/plain\r\nContent-Length: 5\r\n\r\nfirst\r\n");
}

TEST(CHTTP, CredentialIsBase64OfUserColonPassword) {
    struct Case {
        const char* user;
        const char* password;
        const char* expected;
    };
    const Case cases[] = {
        {"", "", "Og=="},
        {"admin", "", "YWRtaW46"},
        {"a", "", "YTo="},
        {"ab", "", "YWI6"},
        {"admin", "1234", "YWRtaW46MTIzNA=="},
        {"\xff\xfe", "\x01", "//46AQ=="},
    };
    char out[256];
    for (const Case& c : cases) {
        CHTTP::Base64Encode(c.user, c.password, out);
        EXPECT_STREQ(out, c.expected) << c.user;
    }
    const std::string user(100, 'u');
    CHTTP::Base64Encode(user.c_str(), std::string(88, 'p').c_str(), out);
    EXPECT_EQ(std::strlen(out), 252u);
    CHTTP::Base64Encode(user.c_str(), std::string(89, 'p').c_str(), out);
    EXPECT_STREQ(out, "");
}

TEST(CHTTP, AddressesBodiesAndQueryValues) {
    EXPECT_EQ(CHTTP::GetIPAddress("127.0.0.1"), 0x7F000001u);
    EXPECT_EQ(CHTTP::GetIPAddress("localhost"), 0x7F000001u);
    EXPECT_EQ(CHTTP::GetIPAddress("255.255.255.255"), 0xFFFFFFFFu);
    EXPECT_EQ(CHTTP::GetIPAddress(std::string(128, '1').c_str()), 0xFFFFFFFFu);
    EXPECT_EQ(CHTTP::GetIPAddress(nullptr), 0xFFFFFFFFu);

    const char* crlf = "HTTP/1.1 200 OK\r\nA: b\r\n\r\nbody\n\nmore";
    EXPECT_STREQ(CHTTP::s_F_s_GetHTTPData(crlf), "body\n\nmore");
    EXPECT_STREQ(CHTTP::s_F_s_GetHTTPData("HTTP/1.0 200 OK\nA: b\n\nbody"), "body");
    EXPECT_EQ(CHTTP::s_F_s_GetHTTPData("HTTP/1.0 200 OK\r\nA: b\r\n"), nullptr);
    EXPECT_EQ(CHTTP::s_F_s_GetHTTPData(nullptr), nullptr);

    EXPECT_EQ(CHTTP::s_F_s_EncodeQueryValue("Cam 1&x=y/ü~._-"), "Cam%201%26x%3Dy%2F%C3%BC~._-");
    EXPECT_EQ(CHTTP::s_F_s_EncodeQueryValue(std::string("\r\n\0", 3)), "%0D%0A%00");
    EXPECT_EQ(CHTTP::s_F_s_EncodeQueryValue(""), "");
}

namespace {

struct TrickleCase {
    const char* name;
    std::string prefix;
    std::string drip;
    // Runs the exchange with a time-out of 500 ms and says whether its result is the failure expected.
    std::function<::testing::AssertionResult(CHTTP&, int32_t port)> call;
};

void PrintTo(const TrickleCase& c, std::ostream* os) { *os << c.name; }

const std::string kMinuteOfBytes(240, 'x');
const std::string kReply = "HTTP/1.1 200 OK\r\nContent-Length: 240\r\n\r\n";

::testing::AssertionResult is(int32_t result, int32_t expected) {
    if (result == expected)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "result " << result << ", expected " << expected;
}

class CHTTPTrickle : public ::testing::TestWithParam<TrickleCase> {};

} // namespace

// Every wait sees a byte well within the time-out; only the bound of the whole exchange ends it.
TEST_P(CHTTPTrickle, TheExchangeEndsWithinItsBoundWithTheFailureResult) {
    const TrickleCase& c = GetParam();
    dud::test::TricklingPeer recorder(c.prefix, c.drip);
    CHTTP http;
    http.m_S_Init(kHost, "u", "p", recorder.port());
    const int64_t start = dud::platform::monotonicMs();
    EXPECT_TRUE(c.call(http, recorder.port()));
    const int64_t took = dud::platform::monotonicMs() - start;
    // The trickle lasts a minute; the bound is 4 x 500 ms.
    EXPECT_LT(took, 30000) << "the call followed the trickle";
    EXPECT_GE(took, 500) << "it ended before any wait could pass";
}

INSTANTIATE_TEST_SUITE_P(
    All, CHTTPTrickle,
    ::testing::Values(
        TrickleCase{"HeadOfADirectGet", "", kReply + kMinuteOfBytes,
                    [](CHTTP& h, int32_t port) {
                        CMemManage body;
                        // A few bytes of the status line at most: no status.
                        return is(h.m_F_n_HTTPGetDataDirect(kHost, "u", "p", port, "a.xml", &body, 500),
                                  CHTTP::kBadReply);
                    }},
        TrickleCase{"BodyOfADirectGet", kReply, kMinuteOfBytes,
                    [](CHTTP& h, int32_t port) -> ::testing::AssertionResult {
                        CMemManage body;
                        const int32_t n = h.m_F_n_HTTPGetDataDirect(kHost, "u", "p", port, "a.xml", &body, 500);
                        if (n >= 0 && n < 240)
                            return ::testing::AssertionSuccess();
                        return ::testing::AssertionFailure() << "result " << n << ", expected a short body";
                    }},
        TrickleCase{"ReplyOfAPost", "", kReply + kMinuteOfBytes,
                    [](CHTTP& h, int32_t port) -> ::testing::AssertionResult {
                        char reply[512];
                        const int32_t n =
                            h.m_F_n_HTTPPostDataDirect(kHost, "u", "p", port, "set.cgi", "x", 1, reply, sizeof reply, 500);
                        if (n >= 0 && n < 12)
                            return ::testing::AssertionSuccess();
                        return ::testing::AssertionFailure() << "result " << n << ", expected no whole status line";
                    }},
        TrickleCase{"PartOfAMultipartStream",
                    "HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=BND\r\n\r\n--BND\r\n",
                    "Content-Type: text/plain\r\n\r\n" + kMinuteOfBytes,
                    [](CHTTP& h, int32_t) -> ::testing::AssertionResult {
                        char part[1024];
                        const int32_t head = h.m_F_n_MultiPartStreamGet("events", part, sizeof part, 500);
                        if (head <= 1)
                            return ::testing::AssertionFailure() << "the head's rest gave " << head;
                        return is(h.m_F_n_MultiPartStreamGet("events", part, sizeof part, 500), 1);
                    }}),
    [](const ::testing::TestParamInfo<TrickleCase>& info) { return std::string(info.param.name); });

// Parts that keep coming keep one connection, however long the stream lasts in all.
TEST(CHTTP, AMultipartStreamWhosePartsKeepComingStaysConnected) {
    FakeNvr nvr;
    for (int i = 0; i < 12; ++i)
        nvr.putFile("events/" + std::to_string(10 + i), "motion=" + std::to_string(i));
    ASSERT_TRUE(nvr.start({"--boundary", "BND", "--part-interval-ms", "250"}));
    CHTTP http;
    http.m_S_Init(kHost, "", "", nvr.port());
    char part[256];
    const int64_t start = dud::platform::monotonicMs();
    // The head's rest and eleven parts: the last one has no delimiter after it yet.
    for (int i = 0; i < 12; ++i)
        ASSERT_GT(http.m_F_n_MultiPartStreamGet("events", part, sizeof part, 500), 1) << i;
    EXPECT_GT(dud::platform::monotonicMs() - start, 4 * 500) << "longer than one call's bound in all";
    EXPECT_EQ(nvr.connections(), 1);
}
