// A server endpoint in this process answering file requests of a raw loopback peer: the packets
// are exactly those the framing cuts from the whole content, the file is read as its packets
// leave and no further once the peer is gone, a file cut short while it is sent ends the
// connection, and a file longer than the length field can carry is answered as an unreadable one
// without being read.

#include "RpbTestKit.h"

#include <platform/HttpSocket.h>
#include <platform/TcpListener.h>
#include <testsupport/TestEnvironment.h>
#include <testsupport/WaitFor.h>

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <optional>
#include <unistd.h>

namespace dud::test {
namespace {

namespace fs = std::filesystem;
using namespace dud::tolliver;
using Bytes = std::vector<uint8_t>;
using Packet = std::vector<uint8_t>;

constexpr uint64_t kGiB = 1ull << 30;

// The read position of this process's descriptor open on `path`; nullopt when none is open.
std::optional<uint64_t> readPosition(const std::string& path) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc/self/fd", ec)) {
        char target[PATH_MAX] = {};
        const ssize_t n = ::readlink(e.path().c_str(), target, sizeof target - 1);
        if (n <= 0 || std::string(target, static_cast<size_t>(n)) != path)
            continue;
        std::ifstream info("/proc/self/fdinfo/" + e.path().filename().string());
        std::string key;
        uint64_t pos = 0;
        if (info >> key >> pos && key == "pos:")
            return pos;
    }
    return std::nullopt;
}

// A sparse file of `size` bytes: nothing is written, nothing needs reading to make it.
void sparseFile(const std::string& path, uint64_t size) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).close();
    fs::resize_file(path, size);
}

uint32_t u32At(const Packet& p, size_t at) { return drumlet::getU32(p.data() + at); }

class FileAnswer : public ServedPeer {
protected:
    FileAnswer() : ServedPeer("served") {}

    void ask(const std::string& path) {
        const Bytes request = requestFile(path.c_str(), kName);
        splitMessage(1, RPBDef::MSG_COMMAND, request.data(), static_cast<uint32_t>(request.size()),
                     [&](const uint8_t* p) { peer.sendAll(reinterpret_cast<const char*>(p), RPBDef::kPacketSize, 2000); });
    }
    // The next whole packet from the server; nullopt on close or after `timeoutMs`.
    std::optional<Packet> nextPacket(int timeoutMs) {
        const int64_t end = platform::monotonicMs() + timeoutMs;
        Packet packet(RPBDef::kPacketSize);
        size_t have = 0;
        while (have < packet.size()) {
            if (platform::monotonicMs() >= end)
                return std::nullopt;
            if (peer.waitReadable(100) != platform::HttpSocket::Wait::Ready)
                continue;
            const ssize_t n = peer.receive(reinterpret_cast<char*>(packet.data() + have), packet.size() - have);
            if (n == 0 || n == -2)
                return std::nullopt;
            if (n > 0)
                have += static_cast<size_t>(n);
        }
        return packet;
    }
    // The master of the next file message, keep-alives passed by.
    std::optional<Packet> fileMaster(int timeoutMs) {
        for (;;) {
            std::optional<Packet> p = nextPacket(timeoutMs);
            if (!p || ((*p)[8] == 0 && (*p)[17] == RPBDef::MSG_FILE))
                return p;
        }
    }
    // The file message's packets as they came, master first.
    std::vector<Packet> fileMessage(int timeoutMs) {
        std::vector<Packet> packets;
        std::optional<Packet> master = fileMaster(timeoutMs);
        if (!master)
            return packets;
        const uint32_t slaves = u32At(*master, 13);
        packets.push_back(std::move(*master));
        while (packets.size() <= slaves)
            if (std::optional<Packet> p = nextPacket(timeoutMs))
                packets.push_back(std::move(*p));
            else
                break;
        return packets;
    }
    // The packets the framing cuts from a file message of these file bytes under our name.
    static std::vector<Packet> framed(uint32_t number, const Bytes& fileBytes) {
        const std::string name = kName;
        Bytes content {static_cast<uint8_t>(name.size()), 0};
        content.insert(content.end(), name.begin(), name.end());
        content.push_back(0);
        content.insert(content.end(), fileBytes.begin(), fileBytes.end());
        std::vector<Packet> packets;
        splitMessage(number, RPBDef::MSG_FILE, content.data(), static_cast<uint32_t>(content.size()),
                     [&](const uint8_t* p) { packets.emplace_back(p, p + RPBDef::kPacketSize); });
        return packets;
    }

    static constexpr const char* kName = "D:\\copy\\clip.img";
};

// File lengths around the packet boundaries (the name takes 19 bytes of the master), a file
// outside the roots and a folder below them (both unreadable: no file bytes).
struct WireCase {
    const char* label;
    int64_t length;   // -1: outside the roots, -2: a folder below them
};

class FileAnswerWire : public FileAnswer, public testing::WithParamInterface<WireCase> {};

TEST_P(FileAnswerWire, PacketsAreThoseOfTheWholeContent) {
    const WireCase c = GetParam();
    std::string path = root + "/clip.img";
    Bytes bytes;
    if (c.length == -1) {
        path = tempDir() + "/outside.img";
        std::ofstream(path) << "not ours";
    } else if (c.length == -2) {
        path = root + "/folder.img";
        fs::create_directories(path);
    } else {
        for (int64_t i = 0; i < c.length; ++i)
            bytes.push_back(static_cast<uint8_t>(i * 7 + i / 251));
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), c.length);
    }
    ask(path);
    const std::vector<Packet> got = fileMessage(10000);
    ASSERT_FALSE(got.empty());
    const std::vector<Packet> want = framed(u32At(got[0], 4), bytes);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(got[i], want[i]) << "packet " << i;
}

INSTANTIATE_TEST_SUITE_P(Lengths, FileAnswerWire,
                         testing::Values(WireCase {"Empty", 0}, WireCase {"OneByte", 1},
                                         WireCase {"FillsTheMaster", 1417 - 19},
                                         WireCase {"OneByteIntoASlave", 1417 - 19 + 1},
                                         WireCase {"FillsOneSlave", 1417 - 19 + 1418},
                                         WireCase {"ManySlavesAndBlocks", 300'000},
                                         WireCase {"OutsideTheRoots", -1}, WireCase {"AFolder", -2}),
                         [](const testing::TestParamInfo<WireCase>& i) { return i.param.label; });

// The total length field is 32 bits: a longer file (with the name) cannot be announced, so it
// is answered as unreadable at once instead of being read first.
TEST_F(FileAnswer, TooLongForTheLengthFieldIsAnsweredUnreadableAtOnce) {
    const uint64_t headBytes = std::string(kName).size() + 3;
    for (const uint64_t length : {uint64_t {0x1'0000'0000} - headBytes + 1, 5 * kGiB}) {
        const std::string path = root + "/huge.img";
        sparseFile(path, length);
        ask(path);
        // Only a hang bound: reading the file first would take minutes.
        const std::vector<Packet> got = fileMessage(60000);
        ASSERT_FALSE(got.empty()) << length;
        EXPECT_EQ(got, framed(u32At(got[0], 4), {})) << length;
        EXPECT_EQ(u32At(got[0], 9), headBytes);
        EXPECT_EQ(u32At(got[0], 13), 0u);
    }
}

// The first packet leaves while most of the file is unread; once the peer is gone the reading
// stops, far from the end, and the file is closed.
TEST_F(FileAnswer, ReadsAsItSendsAndStopsWhenThePeerGoes) {
    const uint64_t length = 3 * kGiB;
    const std::string path = root + "/long.img";
    sparseFile(path, length);
    ask(path);
    const std::optional<Packet> master = fileMaster(60000);
    ASSERT_TRUE(master);
    EXPECT_EQ(u32At(*master, 9), length + std::string(kName).size() + 3);
    const std::optional<uint64_t> atFirst = readPosition(path);
    ASSERT_TRUE(atFirst) << "the file is not open any more when its first packet arrives";
    EXPECT_LT(*atFirst, length / 3);

    peer.close();
    ASSERT_TRUE(waitFor([&] { return notices.count() > 0; }, 30000));
    uint64_t furthest = 0;
    ASSERT_TRUE(waitFor(
        [&] {
            const std::optional<uint64_t> at = readPosition(path);
            furthest = std::max(furthest, at.value_or(0));
            return !at;
        },
        30000, 1));
    EXPECT_LT(furthest, length / 3);
}

// A file cut short while it is sent cannot be finished as announced: the connection ends before
// the peer has all of it, so the peer keeps no short file as whole.
TEST_F(FileAnswer, AFileCutShortWhileSentEndsTheConnection) {
    const std::string path = root + "/shrinking.img";
    sparseFile(path, 256ull << 20);
    ask(path);
    const std::optional<Packet> master = fileMaster(60000);
    ASSERT_TRUE(master);
    const uint32_t slaves = u32At(*master, 13);
    fs::resize_file(path, 1000);
    uint32_t got = 0;
    while (const std::optional<Packet> p = nextPacket(30000)) {
        ASSERT_EQ((*p)[8], 1) << "the connection went on after the file was cut short";
        ++got;
    }
    EXPECT_LT(got, slaves);
    EXPECT_TRUE(waitFor([&] { return notices.count() > 0; }, 30000));
}

} // namespace
} // namespace dud::test
