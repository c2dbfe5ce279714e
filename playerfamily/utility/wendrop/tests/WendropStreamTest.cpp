/*
 * Checks the multipart stream reader against a fake recorder and a silent peer, and the device
 * discovery against a UDP socket that plays the device. Each stream call yields one part and
 * leaves the connection open for the next, so those tests call repeatedly on one client and look
 * at the parts, the result codes and the number of connections. The discovery tests first point
 * the search at the loopback socket through the settings, then run the device on a thread of its
 * own while the search listens.
 */
#include <wendrop/CHTTP.h>

#include "LoopbackPeers.h"

#include <fakenvr/FakeNvr.h>
#include <oskavel/MyReg.h>
#include <platform/Tick.h>

#include <testsupport/WaitFor.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

using dud::test::FakeNvr;
using dud::test::kHost;
using MyLib::CHTTP;

namespace {

using MyLib::BYTE;
using MyLib::DWORD;

// A part comes back with its own header lines and the CR LF behind its data: the reader cuts two
// bytes before the next boundary text, which removes only the "--".
std::string part(const std::string& data) {
    return "Content-Type: text/plain\r\nContent-Length: " + std::to_string(data.size()) + "\r\n\r\n" + data + "\r\n";
}

TEST(WendropStream, PartsSplitAtTheBoundary) {
    FakeNvr nvr;
    nvr.putFile("live/a1", "first frame");
    nvr.putFile("live/a2", "second");
    nvr.putFile("live/a3", "third one");
    ASSERT_TRUE(nvr.start({"--boundary", "myb"}));
    CHTTP http;
    http.m_S_Init(kHost, "u", "p", nvr.port());
    char dest[512];
    // The first part is the rest of the reply head after the boundary's line.
    long n = http.m_F_n_MultiPartStreamGet("live", dest, sizeof dest, 3000);
    ASSERT_GT(n, 0);
    // The reader looks for "myb" and CR LF from the start of its buffer, which still holds the
    // reply head, so its first match is the header line that names the boundary. What follows up
    // to the first real boundary counts as a part.
    EXPECT_EQ(std::string(dest, size_t(n)), "Connection: keep-alive\r\n\r\n");
    for (const char* data : {"first frame", "second"}) {
        n = http.m_F_n_MultiPartStreamGet("live", dest, sizeof dest, 3000);
        ASSERT_GT(n, 0);
        EXPECT_EQ(std::string(dest, size_t(n)), part(data));
        // The reader zeroes the destination before copying, so a part shorter than the buffer ends
        // in a zero byte.
        EXPECT_EQ(dest[n], '\0');
    }
    // The last part has no boundary behind it: the stream goes idle.
    EXPECT_EQ(http.m_F_n_MultiPartStreamGet("live", dest, sizeof dest, 300), 1);
    // Four calls, the idle one included, shared a single connection.
    EXPECT_EQ(nvr.connections(), 1);
}

TEST(WendropStream, PartLongerThanTheDestination) {
    FakeNvr nvr;
    nvr.putFile("live/a1", std::string(200, 'x'));
    nvr.putFile("live/a2", "tail");
    ASSERT_TRUE(nvr.start({"--boundary", "myb"}));
    CHTTP http;
    http.m_S_Init(kHost, "u", "p", nvr.port());
    char dest[100];
    // The first part is the 26-byte rest of the reply head and fits into 100 bytes; the next has
    // 200 bytes of data plus its header lines and does not.
    ASSERT_GT(http.m_F_n_MultiPartStreamGet("live", dest, sizeof dest, 3000), 0);
    std::memset(dest, 'q', sizeof dest);
    EXPECT_EQ(http.m_F_n_MultiPartStreamGet("live", dest, sizeof dest, 3000), -5);
    EXPECT_EQ(dest[0], '\0'); // zeroed, nothing of the part copied
    EXPECT_EQ(dest[99], '\0');
}

TEST(WendropStream, Failures) {
    char dest[64];
    CHTTP none;
    // The missing host is noticed before anything is opened, and so is the null destination below;
    // both give 0 and not a negative code.
    EXPECT_EQ(none.m_F_n_MultiPartStreamGet("live", dest, sizeof dest, 100), 0); // no host
    FakeNvr nvr;
    ASSERT_TRUE(nvr.start({"--fault", "wrong-password"}));
    CHTTP http;
    http.m_S_Init(kHost, "u", "p", nvr.port());
    EXPECT_EQ(http.m_F_n_MultiPartStreamGet("live", nullptr, 10, 1000), 0);
    EXPECT_EQ(http.m_F_n_MultiPartStreamGet("live", dest, sizeof dest, 1000), -4);
    const dud::test::ClosedPort refusing;
    // The failed opening left no stream behind, so the next call connects anew and uses the
    // changed port.
    http.m_S_Init(kHost, "u", "p", refusing.port());
    EXPECT_EQ(http.m_F_n_MultiPartStreamGet("live", dest, sizeof dest, 1000), -2);
}

TEST(WendropStream, SilentPeerEndsWithinTheTimeOut) {
    dud::test::SilentPeer peer;
    CHTTP http;
    http.m_S_Init(kHost, "u", "p", peer.port());
    char dest[64];
    const int64_t start = dud::platform::monotonicMs();
    // The peer accepts the connection but sends nothing, so the opening ends with -3 for want of a
    // reply, not with the -2 of a failed connection.
    EXPECT_EQ(http.m_F_n_MultiPartStreamGet("live", dest, sizeof dest, 300), -3);
    const int64_t took = dud::platform::monotonicMs() - start;
    // The lower bound stays 50 ms under the time-out to allow for coarse timing; it shows that the
    // call really waited.
    EXPECT_GE(took, 250);
    EXPECT_LT(took, dud::test::kHangMs);
}

// A loopback UDP socket the discovery's search is aimed at (through its settings).
int discoveryResponder() {
    int port = 0;
    const int responder = dud::test::boundLoopback(SOCK_DGRAM, port);
    const std::string key = "SOFTWARE\\VUVARI\\Wendrop";
    // The length of 10 is the nine characters of the address and the terminating zero.
    MyLib::g_F_RegWrite(key.c_str(), MyLib::kRegSz, "SsdpAddress", reinterpret_cast<const BYTE*>("127.0.0.1"), 10);
    const DWORD p = static_cast<DWORD>(port);
    MyLib::g_F_RegWrite(key.c_str(), MyLib::kRegDword, "SsdpPort", reinterpret_cast<const BYTE*>(&p), sizeof p);
    // The socket passes to the caller, who closes it after joining the device thread.
    return responder;
}

// A device that answers the search three times, with two locations and one that is not XML.
TEST(WendropDiscovery, EachLocationOnce) {
    // The socket is bound before the search goes out, so the datagram waits in its queue even if
    // the device thread starts late.
    const int responder = discoveryResponder();
    std::string received;
    std::thread device([&] {
        char buffer[512];
        sockaddr_in from {};
        socklen_t len = sizeof from;
        // The sender's address is kept because the answers must go back to the port the search
        // came from.
        const ssize_t n = ::recvfrom(responder, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n <= 0)
            return;
        received.assign(buffer, size_t(n));
        // The third location repeats the first and the fourth lacks ".xml", so two of the four
        // remain. "Desc.XML" checks that the suffix matches in either case.
        for (const char* location : {"http://10.0.0.5:49152/Desc.XML", "http://10.0.0.6/rootDesc.xml",
                                     "http://10.0.0.5:49152/Desc.XML", "http://10.0.0.7/index.html"}) {
            const std::string answer = std::string("HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=100\r\nLOCATION: ") +
                                       location + "\r\nST: upnp:rootdevice\r\n\r\n";
            ::sendto(responder, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
        }
    });
    std::list<std::string> found;
    const int64_t start = dud::platform::monotonicMs();
    CHTTP::s_S_UPnP_Discover(found, 600);
    // The search listens for its full time even after answers have come, since it cannot know how
    // many devices will reply.
    EXPECT_GE(dud::platform::monotonicMs() - start, 600);
    // Joined before `received` is read, as the device thread writes it without a lock.
    device.join();
    ::close(responder);
    EXPECT_EQ(received, std::string(CHTTP::kSsdpSearch, CHTTP::kSsdpSearchLength));
    EXPECT_EQ(received.size(), 99u);
    // Locations stay in order of arrival and keep the device's spelling.
    const std::list<std::string> expected = {"http://10.0.0.5:49152/Desc.XML", "http://10.0.0.6/rootDesc.xml"};
    EXPECT_EQ(found, expected);
}

// A flood of distinct answers: the list stops at its bound.
TEST(WendropDiscovery, KeepsABoundedNumberOfLocations) {
    const int responder = discoveryResponder();
    // Four times the bound: the bound is reached even when a busy loopback drops answers.
    const size_t sent = 4 * CHTTP::kMaxDiscoveredLocations;
    std::thread device([&] {
        char buffer[512];
        sockaddr_in from {};
        socklen_t len = sizeof from;
        if (::recvfrom(responder, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len) <= 0)
            return;
        for (size_t i = 0; i < sent; ++i) {
            const std::string answer = "HTTP/1.1 200 OK\r\nLOCATION: http://10.0." + std::to_string(i / 250) + "." +
                                       std::to_string(i % 250 + 1) + "/desc.xml\r\n\r\n";
            ::sendto(responder, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
            // Paced, so that the loopback's receive buffer drops none.
            if (i % 16 == 15)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    std::list<std::string> found;
    CHTTP::s_S_UPnP_Discover(found, 5000);
    device.join();
    ::close(responder);
    EXPECT_EQ(found.size(), CHTTP::kMaxDiscoveredLocations);
    // std::unique compares only neighbours, so the list is sorted first; getting end() back means
    // that it found nothing to remove.
    found.sort();
    EXPECT_EQ(std::unique(found.begin(), found.end()), found.end());
}

} // namespace
