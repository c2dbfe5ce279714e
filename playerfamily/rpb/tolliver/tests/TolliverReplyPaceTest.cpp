// How long a client waits for a reply: the test recorder sends the reply's first packet whole
// and then everything (the reply's other packets, keep-alives) in pieces, or paces the reply's
// own bytes from its first on. A trickle fails the wait as too slow within a window or two, from
// the reply's first byte too (never as keep-alives only), a steady few KB/s is waited for to the
// end, a peer a little above the floor in the reply's own bytes finishes and one at half of it
// fails, and keep-alives alone hold a reply no longer than its first-byte bound. Short bounds
// stand in for the shipped ones, which one check keeps.

#include <recfixture/RecFixture.h>
#include <rpbrecorder/RpbRecorder.h>
#include <testsupport/TestEnvironment.h>
#include <tolliver/CRPBProc.h>

#include <platform/Tick.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace dud::test {
namespace {

namespace fs = std::filesystem;
using Reply = MyLib::CRPBProc::DirectReply;

TEST(ReplyBounds, AreTheShippedOnes) {
    constexpr MyLib::CRPBProc::ReplyBounds shipped = MyLib::CRPBProc::kReplyBounds;
    // The first byte within the serving side's message window (three receive time-outs of 10 s),
    // then 10 KiB over each 10 s.
    EXPECT_EQ(shipped.firstByteMs, 0);
    EXPECT_EQ(MyLib::CRPBProc::kMessageWindowTimeouts, 3);
    EXPECT_EQ(shipped.floor.windowMs, 10000);
    EXPECT_EQ(shipped.floor.floorBytesPerSecond, 1024);
    const MyLib::CRPBProc::ReplyBounds now = MyLib::CRPBProc::s_F_o_DefaultReplyBounds();
    EXPECT_EQ(now.firstByteMs, shipped.firstByteMs);
    EXPECT_EQ(now.floor.windowMs, shipped.floor.windowMs);
    EXPECT_EQ(now.floor.floorBytesPerSecond, shipped.floor.floorBytesPerSecond);
}

struct PaceCase {
    const char* name;
    const char* hang;
    int trickleBytes, trickleMs;   // after the first packet
    Reply reply;
    int64_t atLeastMs;             // the wait lasts at least this long
    // A window of 3 s holds two or three of a reply's packets at 1,050 B/s: a floor counted in
    // whole packets fails it in one window of two.
    MyLib::CRPBProc::ReplyBounds bounds = {2000, {1000, 1024}};
};

class ReplyPace : public testing::TestWithParam<PaceCase> {};

TEST_P(ReplyPace, OfAFileReply) {
    const PaceCase& c = GetParam();
    const std::string root = tempDir() + "/rpbpace_" + c.name;
    fs::remove_all(root);
    fs::create_directories(root);
    std::vector<uint8_t> bytes(12000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    const std::string source = root + "/data.bin", copy = root + "/copy.bin";
    std::ofstream(source, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

    RpbRecorderOptions o;
    o.roots = {root};
    o.keepAliveMs = 200;
    o.hangType = RPBDef::MSG_FILE;
    o.hang = c.hang;
    o.trickleBytes = c.trickleBytes;
    o.trickleMs = c.trickleMs;
    RpbRecorder recorder;
    ASSERT_TRUE(recorder.start(o));
    MyLib::CRPBProc client;
    // Keep-alives and trickles renew the connection: only the reply's own bounds end the wait.
    client.m_S_SetTimeouts(1000, 5000);
    client.m_S_SetReplyBounds(c.bounds);
    ASSERT_EQ(client.m_F_n_ConnectTo(nullptr, 1, "127.0.0.1", recorder.port(), 3000, 0), 1);
    const int64_t start = platform::monotonicMs();
    client.m_S_RequestFile(source.c_str(), copy.c_str());
    EXPECT_EQ(client.m_F_e_WaitDirect(nullptr, nullptr), c.reply);
    EXPECT_GE(platform::monotonicMs() - start, c.atLeastMs);
    if (c.reply == Reply::FileArrived)
        EXPECT_EQ(readFileBytes(copy), bytes);
    else
        EXPECT_FALSE(fs::exists(copy));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplyPace,
    testing::Values(
        // 100 B/s after the first packet: below the floor over the first whole window.
        PaceCase {"trickle", "trickle", 10, 100, Reply::TooSlow, 1000},
        // 3 KB/s: above the floor to the end, some 4 s for the reply's 11 KB after its first packet.
        PaceCase {"steady", "trickle", 150, 50, Reply::FileArrived, 3000},
        // Keep-alives and nothing of the reply: its first byte's bound.
        PaceCase {"keepAlivesOnly", "keepalives", 10, 100, Reply::NoFirstByte, 2000},
        // 10 B/s of the reply's own bytes from its first on: too slow over the first window,
        // not a reply that never began.
        PaceCase {"trickledFromTheFirstByte", "pace", 1, 100, Reply::TooSlow, 1000},
        // 1.05 and 0.5 times a floor of 1,000 B/s in the reply's own bytes, some 11 s and 6 s of
        // it, its packets' heads and keep-alives at once.
        PaceCase {"aLittleAboveTheFloor", "pace", 21, 20, Reply::FileArrived, 9000, {2000, {3000, 1000}}},
        PaceCase {"halfTheFloor", "pace", 10, 20, Reply::TooSlow, 3000, {2000, {3000, 1000}}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace dud::test
