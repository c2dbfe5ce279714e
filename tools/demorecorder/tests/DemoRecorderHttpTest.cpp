// The demo recorder's HTTP port under a local peer that swaps a folder in its document folder for
// a link out while asking for what lies below it, under an upload sent in a coding it does not
// read, and under requests whose lines end otherwise than in CR LF.
#include <demorecorder/DemoRecorder.h>
#include <platform/HttpSocket.h>
#include <platform/Tick.h>

#include <testsupport/WaitFor.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <string>
#include <thread>

namespace {

using dud::platform::HttpSocket;
using dud::platform::monotonicMs;

// What the HTTP port answers `request` (which asks it to close), read until it closes or 20 s pass.
std::string ask(int port, const std::string& request) {
    // Connecting and sending may each take up to kHangMs, and reading has a bound of its own. When
    // either of the first two fails, the reply is empty, which fails every status check below.
    HttpSocket socket;
    std::string reply;
    if (!socket.connect(INADDR_LOOPBACK, uint16_t(port), dud::test::kHangMs) ||
        !socket.sendAll(request.data(), request.size(), dud::test::kHangMs))
        return reply;
    char buffer[4096];
    // The deadline is set once, before the first turn, so a port that sends a byte now and then
    // cannot stretch it. Waiting in slices of 100 ms overruns it by about one slice at most.
    for (const int64_t until = monotonicMs() + dud::test::kHangMs; monotonicMs() < until;) {
        const HttpSocket::Wait wait = socket.waitReadable(100);
        if (wait == HttpSocket::Wait::Failed)
            break;
        // A slice that ends with nothing to read gives -1, which neither ends the loop nor adds to
        // the reply. Only 0 and -2 from receive() end the reading, and what came before them is
        // kept.
        const ssize_t n = wait == HttpSocket::Wait::Ready ? socket.receive(buffer, sizeof buffer) : -1;
        if (n == 0 || n == -2)
            break;
        if (n > 0)
            reply.append(buffer, size_t(n));
    }
    return reply;
}

// The demo's account (admin:admin).
const std::string kAccount = "Authorization: Basic YWRtaW46YWRtaW4=\r\n";

// The target goes without its leading slash: "swap/secret.txt" asks for "/swap/secret.txt". The
// account is a whole header line with its CR LF, or empty to send none; the last CR LF ends the
// head either way.
std::string get(int port, const std::string& target, const std::string& account = kAccount) {
    return ask(port, "GET /" + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + account + "\r\n");
}

// One recorder serves the whole suite, so what one test stores the next one sees. Tests that check
// for a change therefore compare with a reply they took themselves at their start.
class DemoRecorderHttp : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        recorder = new dud::test::DemoRecorder;
        ASSERT_TRUE(recorder->start({"--cameras", "1", "--recorded-minutes", "1"})) << recorder->error();
    }
    static void TearDownTestSuite() {
        delete recorder;
        recorder = nullptr;
    }
    static inline dud::test::DemoRecorder* recorder = nullptr;
};

TEST_F(DemoRecorderHttp, NeverAnswersWithAFileOutsideWhileAFolderInItIsSwappedForALinkOut) {
    const std::string data = std::filesystem::canonical(recorder->dataFolder()).string();
    const std::string documents = data + "/http";
    std::filesystem::create_directories(data + "/outside");
    std::ofstream(data + "/outside/secret.txt") << "not-a-document";
    std::filesystem::create_directories(documents + "/swap");
    std::ofstream(documents + "/swap/secret.txt") << "a-document";
    // The link's target is absolute, as canonical() made the data folder's path; a relative one
    // would be resolved from the folder that holds the link.
    std::filesystem::create_symlink(data + "/outside", documents + "/spare");
    // The peer: "swap" and "spare" trade places all the time.
    std::atomic<bool> stop {false};
    std::atomic<int> swaps {0};
    // RENAME_EXCHANGE trades the two names in one step, so "swap" is at every moment either the
    // folder or the link, and never absent. Only the exchanges that succeed are counted.
    std::thread peer([&] {
        const std::string swap = documents + "/swap", spare = documents + "/spare";
        while (!stop)
            swaps += ::renameat2(AT_FDCWD, swap.c_str(), AT_FDCWD, spare.c_str(), RENAME_EXCHANGE) == 0;
    });
    int inside = 0, outside = 0;
    // At least 300 requests are made, and up to 3000 while none has met the folder: if the first
    // hit is request 450, the loop ends there.
    for (int i = 0; i < 300 || (inside == 0 && i < 3000); ++i) {
        const std::string reply = get(recorder->httpPort(), "swap/secret.txt");
        inside += reply.find("a-document") != std::string::npos;
        // "not-a-document" contains "a-document", so a reply from outside raises both counts. The
        // count of inside replies means what it says only because the outside one must be 0.
        outside += reply.find("not-a-document") != std::string::npos;
    }
    // Nothing between the thread's start and this join may leave the test early, as an ASSERT
    // would: destroying a thread not yet joined ends the process.
    stop = true;
    peer.join();
    EXPECT_EQ(outside, 0);
    EXPECT_GT(inside, 0) << "the document below was never answered";
    // Without one successful exchange the link never stood at "swap", and the zero above would
    // show nothing.
    EXPECT_GT(swaps, 0);
}

TEST_F(DemoRecorderHttp, RefusesASettingsDocumentSentChunkedAndKeepsTheOneItHas) {
    const std::string target = "cgi-bin/SyncSetting.cgi?action=CameraXML";
    // The whole reply is kept, head and body, so the comparison at the end also covers the
    // headers.
    const std::string before = get(recorder->httpPort(), target);
    ASSERT_EQ(before.rfind("HTTP/1.1 200 ", 0), 0u) << before;
    const std::string document = "<root><Camera count=\"1\"><Cam000 Name=\"Renamed\"/></Camera></root>";
    // A chunk's size is written in hex: the document's 64 bytes give "40".
    char size[16];
    std::snprintf(size, sizeof size, "%zx", document.size());
    // The body is well formed, one chunk and then the empty one that ends it, so the coding alone
    // is left as the reason to refuse it.
    const std::string reply =
        ask(recorder->httpPort(), "POST /cgi-bin/SyncSetting.cgi?action=UpdateCamera HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                  "Connection: close\r\nTransfer-Encoding: chunked\r\n" + kAccount + "\r\n" +
                                      std::string(size) + "\r\n" + document + "\r\n0\r\n\r\n");
    EXPECT_EQ(reply.rfind("HTTP/1.1 411 ", 0), 0u) << reply;
    EXPECT_EQ(get(recorder->httpPort(), target), before);
}

TEST_F(DemoRecorderHttp, RefusesARequestWhoseLinesEndOtherwiseThanInCrLf) {
    // Unanswered, the port would close them once their first bytes had not told (after 5 s).
    // The framing is refused before the account is looked at.
    for (const char* request : {"GET /cgi-bin/param.cgi?action=systeminfo HTTP/1.1\nHost: 127.0.0.1\n\n",
                                "GET /cgi-bin/param.cgi?action=systeminfo HTTP/1.1\rHost: 127.0.0.1"}) {
        // Neither request asks for the connection to be closed, so ask() returns early only if the
        // port closes it after refusing.
        const std::string reply = ask(recorder->httpPort(), request);
        EXPECT_EQ(reply.rfind("HTTP/1.1 400 ", 0), 0u) << reply;
    }
}

TEST_F(DemoRecorderHttp, AnswersAndTakesDocumentsOnlyFromTheAccount) {
    const std::string system = "cgi-bin/SyncSetting.cgi?action=SystemXML";
    const std::string before = get(recorder->httpPort(), system);
    ASSERT_EQ(before.rfind("HTTP/1.1 200 ", 0), 0u) << before;
    const struct {
        const char* what;
        std::string account;
    } strangers[] = {
        {"no credentials", ""},
        {"a wrong password", "Authorization: Basic YWRtaW46d3Jvbmc=\r\n"},   // admin:wrong
        {"another user", "Authorization: Basic cm9vdDphZG1pbg==\r\n"},       // root:admin
    };
    const std::string document = "<root><system><account Password=\"taken\"/></system></root>";
    for (const auto& s : strangers) {
        // The last target names no document: a stranger hears 401 there too, not a 404 that would
        // tell which names exist.
        for (const char* target : {"cgi-bin/SyncSetting.cgi?action=SystemXML", "cgi-bin/param.cgi?action=systeminfo",
                                   "cgi-bin/config.cgi?action=list&group=motion&camera=0",
                                   "cgi-bin/motiondata.cgi?camera=0", "nothing-here"}) {
            const std::string reply = get(recorder->httpPort(), target, s.account);
            EXPECT_EQ(reply.rfind("HTTP/1.1 401 ", 0), 0u) << s.what << ", " << target << ": " << reply.substr(0, 200);
            EXPECT_EQ(reply.find("Password"), std::string::npos) << s.what << ", " << target;
        }
        // The length is stated and right, unlike in the chunked upload above, so the account is
        // what the refusal turns on.
        const std::string posted =
            ask(recorder->httpPort(), "POST /cgi-bin/SyncSetting.cgi?action=UpdateSystem HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                      "Connection: close\r\n" + s.account + "Content-Length: " +
                                          std::to_string(document.size()) + "\r\n\r\n" + document);
        EXPECT_EQ(posted.rfind("HTTP/1.1 401 ", 0), 0u) << s.what << ": " << posted;
        // Read back with the right account after each stranger, so a stored document is laid to
        // the one who sent it.
        EXPECT_EQ(get(recorder->httpPort(), system), before) << s.what << ": the document was stored";
    }
}

} // namespace
