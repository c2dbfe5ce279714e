// The test recorder when its peers use up its descriptors: 1,500 peers that come and go against
// room for 64 descriptors end nothing and report nothing (this build runs the sanitizers, whose
// check of a virtual call needs descriptors of its own), and a real client is served afterwards.
// Ended by its launcher while it sends a long file, with a backup list waiting behind it, it
// ends by itself and leaves no temporary file or folder behind. Told to hang at an answer, it
// hangs as told.
#include <rpbrecorder/RpbRecorder.h>

#include <oskavel/MyFunc.h>
#include <platform/HttpSocket.h>
#include <testsupport/TestEnvironment.h>
#include <testsupport/WaitFor.h>
#include <tolliver/CRPBProc.h>
#include <tolliver/RpbPackets.h>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/resource.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace dud::test {
namespace {

// Whether a client of the product gets an answer to a search.
bool answered(int port) {
    MyLib::CRPBProc client;
    if (client.m_F_n_ConnectTo(nullptr, 1, "127.0.0.1", port, 5000, 0) != 1)
        return false;
    const uint64_t now = MyLib::g_F_n_GetCurTm();
    std::string mask = "11111";
    MyDef::st_PB_SearchInfo search {now - 60'000, now, mask.data(), 0xFFFF};
    client.m_S_RequestRecPeriodsList(&search);
    const bool ok = client.m_F_b_GetDirectData(nullptr, nullptr);
    client.m_S_Uninit();
    return ok;
}

TEST(RpbRecorder, OutlivesPeersThatUseUpItsDescriptorsAndServesAgain) {
    constexpr int kPeers = 1500;
    // This process holds every peer at once.
    rlimit mine {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &mine), 0);
    if (mine.rlim_cur < kPeers + 64) {
        mine.rlim_cur = std::min<rlim_t>(mine.rlim_max, kPeers + 256);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &mine), 0) << std::strerror(errno);
    }
    ASSERT_GE(mine.rlim_cur, rlim_t(kPeers + 64)) << "the hard limit leaves no room for the peers";

    const std::string root = tempDir() + "/rpb-recorder-empty";
    std::filesystem::create_directories(root);
    RpbRecorder recorder;
    RpbRecorderOptions options;
    options.roots = {root};
    ASSERT_TRUE(recorder.start(options));
    const pid_t pid = recorder.process().pid();
    const rlimit low {64, 64};
    ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, &low, nullptr), 0) << std::strerror(errno);

    std::vector<std::unique_ptr<platform::HttpSocket>> peers;
    for (int i = 0; i < kPeers; ++i) {
        peers.push_back(std::make_unique<platform::HttpSocket>());
        ASSERT_TRUE(peers.back()->connect(INADDR_LOOPBACK, uint16_t(recorder.port()), 10'000)) << "peer " << i;
    }
    // Held a while, so the recorder meets them while it has nothing left, then all gone at once.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    peers.clear();

    // Still there a while after they went, and serving.
    EXPECT_EQ(recorder.process().waitExit(2000), -1) << "the recorder ended";
    EXPECT_TRUE(waitFor([&] { return answered(recorder.port()); }, dud::test::kHangMs));
    EXPECT_EQ(recorder.process().waitExit(0), -1) << "the recorder ended";
}

using Reply = MyLib::CRPBProc::DirectReply;

struct HangCase {
    const char* name;
    const char* hang;
    bool alive;   // the connection outlives the client's receive time-out
    MyLib::CRPBProc::DirectReply end;   // how the client's wait ends
};

class RpbRecorderHang : public testing::TestWithParam<HangCase> {};

// Hung at its first file answer, the recorder keeps a client's connection alive with keep-alives
// alone, or lets it run out with nothing (silent) or half a packet (cut), or ends it after that
// half in order (cutclose) or with a reset (cutreset); it logs the hang.
TEST_P(RpbRecorderHang, AtTheAnswerItIsToldOf) {
    const HangCase& c = GetParam();
    const std::string root = tempDir() + "/rpb-recorder-hang-" + c.name;
    std::filesystem::create_directories(root);
    std::ofstream(root + "/f.bin", std::ios::binary) << std::string(5000, 'x');
    const std::string log = root + ".log";
    std::filesystem::remove(log);
    RpbRecorder recorder;
    RpbRecorderOptions options;
    options.roots = {root};
    options.keepAliveMs = 200;
    options.requestLog = log;
    options.hangType = RPBDef::MSG_FILE;
    options.hang = c.hang;
    ASSERT_TRUE(recorder.start(options));

    MyLib::CRPBProc client;
    constexpr int kReceiveTimeoutMs = 800;
    client.m_S_SetTimeouts(5000, kReceiveTimeoutMs);
    ASSERT_EQ(client.m_F_n_ConnectTo(nullptr, 1, "127.0.0.1", recorder.port(), 5000, 0), 1);
    client.m_S_RequestFile((root + "/f.bin").c_str(), (root + "/copy.bin").c_str());
    // Well past the receive time-out: a connection still there then is kept alive.
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(4 * kReceiveTimeoutMs));
        client.m_S_Cancel();
    });
    EXPECT_EQ(client.m_F_e_WaitDirect(nullptr, nullptr), c.end);
    EXPECT_FALSE(client.m_F_b_GetDirectData(nullptr, nullptr));
    stopper.join();
    EXPECT_EQ(client.m_F_b_CheckSocketValid(), c.alive);
    EXPECT_FALSE(std::filesystem::exists(root + "/copy.bin"));
    std::ifstream in(log);
    std::string line;
    EXPECT_TRUE(std::getline(in, line) && line == "hang") << line;
    client.m_S_Uninit();
}

INSTANTIATE_TEST_SUITE_P(Modes, RpbRecorderHang,
                         testing::Values(HangCase {"keepalives", "keepalives", true, Reply::NoFirstByte},
                                         HangCase {"silent", "silent", false, Reply::TimedOut},
                                         HangCase {"cut", "cut", false, Reply::TimedOut},
                                         HangCase {"cutclose", "cutclose", false, Reply::PeerClosed},
                                         HangCase {"cutreset", "cutreset", false, Reply::PeerReset}),
                         [](const auto& info) { return std::string(info.param.name); });

// Told to tear an answer, the recorder sends half of its first packet, then the first half of a
// keep-alive, and goes on whole: the answer's next packet follows at once.
TEST(RpbRecorder, TearsTheAnswerItIsToldOfAndGoesOnWhole) {
    const std::string root = tempDir() + "/rpb-recorder-tear";
    std::filesystem::create_directories(root);
    std::ofstream(root + "/f.bin", std::ios::binary) << std::string(5000, 'x');
    RpbRecorder recorder;
    RpbRecorderOptions options;
    options.roots = {root};
    options.keepAliveMs = 60000;
    options.hangType = RPBDef::MSG_FILE;
    options.hang = "tear";
    ASSERT_TRUE(recorder.start(options));
    platform::HttpSocket peer;
    ASSERT_TRUE(peer.connect(INADDR_LOOPBACK, uint16_t(recorder.port()), 10'000));
    const auto request = tolliver::requestFile((root + "/f.bin").c_str(), "f.bin");
    tolliver::splitMessage(1, RPBDef::MSG_COMMAND, request.data(), static_cast<uint32_t>(request.size()),
                           [&](const uint8_t* p) { peer.sendAll(reinterpret_cast<const char*>(p), RPBDef::kPacketSize, 2000); });
    std::vector<std::vector<uint8_t>> whole;
    std::vector<uint8_t> content {5, 0, 'f', '.', 'b', 'i', 'n', 0};
    content.insert(content.end(), 5000, 'x');
    tolliver::splitMessage(0, RPBDef::MSG_FILE, content.data(), static_cast<uint32_t>(content.size()),
                           [&](const uint8_t* p) { whole.emplace_back(p, p + RPBDef::kPacketSize); });
    ASSERT_EQ(whole.size(), 4u);
    std::vector<uint8_t> alive;
    const uint8_t keepAlive = RPBDef::CMD_KEEP_ALIVE;
    tolliver::splitMessage(0, RPBDef::MSG_COMMAND, &keepAlive, 1, [&](const uint8_t* p) { alive.assign(p, p + RPBDef::kPacketSize); });
    // The next 1440 bytes, the keep-alives the connection began with passed over.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    const auto next = [&] {
        std::vector<uint8_t> got(RPBDef::kPacketSize);
        for (size_t have = 0; have < got.size() && std::chrono::steady_clock::now() < end;) {
            if (peer.waitReadable(100) != platform::HttpSocket::Wait::Ready)
                continue;
            const ssize_t n = peer.receive(reinterpret_cast<char*>(got.data() + have), got.size() - have);
            if (n == 0 || n == -2)
                return std::vector<uint8_t>();
            if (n > 0)
                have += static_cast<size_t>(n);
            if (have == got.size() && got == alive)
                have = 0;
        }
        return got;
    };
    // The file answer is a master and three slaves: half the master and half a keep-alive, then
    // the slaves whole. The recorder numbers its messages itself: compared past the number.
    const size_t half = RPBDef::kPacketSize / 2;
    const auto torn = next();
    EXPECT_TRUE(std::equal(torn.begin(), torn.begin() + 4, whole[0].begin()));
    EXPECT_TRUE(std::equal(torn.begin() + 8, torn.begin() + half, whole[0].begin() + 8));
    EXPECT_TRUE(std::equal(torn.begin() + half, torn.end(), alive.begin()));
    for (size_t i = 1; i < 4; ++i) {
        const auto slave = next();
        EXPECT_TRUE(std::equal(slave.begin(), slave.begin() + 4, whole[i].begin())) << i;
        EXPECT_TRUE(std::equal(slave.begin() + 8, slave.end(), whole[i].begin() + 8)) << i;
    }
}

TEST(RpbRecorder, EndsWhileSendingALongFileAndLeavesNoTemporaryFolder) {
    const std::string root = tempDir() + "/rpb-recorder-long";
    std::filesystem::create_directories(root);
    const std::string longFile = root + "/long.img";
    std::ofstream(longFile).close();
    std::filesystem::resize_file(longFile, 2ull << 30);   // sparse: nothing to write
    // The recorder's TMPDIR is this process's own.
    const std::filesystem::path tmp = std::getenv("TMPDIR");
    ASSERT_TRUE(std::filesystem::is_empty(tmp));
    platform::HttpSocket peer;
    {
        RpbRecorder recorder;
        RpbRecorderOptions options;
        options.roots = {root};
        options.embedded = true;   // lists of the recorder's own, written here
        ASSERT_TRUE(recorder.start(options));
        ASSERT_TRUE(peer.connect(INADDR_LOOPBACK, uint16_t(recorder.port()), 10'000));
        const auto ask = [&](const std::vector<uint8_t>& request) {
            tolliver::splitMessage(1, RPBDef::MSG_COMMAND, request.data(), static_cast<uint32_t>(request.size()),
                                   [&](const uint8_t* p) {
                                       peer.sendAll(reinterpret_cast<const char*>(p), RPBDef::kPacketSize, 2000);
                                   });
        };
        // The long file fills the connection, which this peer never reads, and a backup list
        // waits behind it.
        std::string mask = "11111";
        const uint64_t now = MyLib::g_F_n_GetCurTm();
        const MyDef::st_PB_SearchInfo search {now - 60'000, now, mask.data(), -1};
        ask(tolliver::requestFile(longFile.c_str(), "long.img"));
        ask(tolliver::requestBackupInfo((tempDir() + "/list.txt").c_str(), search, "1"));
        const auto listWaits = [&] {
            std::error_code ec;
            for (const auto& e : std::filesystem::recursive_directory_iterator(tmp, ec))
                if (e.is_regular_file())
                    return true;
            return false;
        };
        ASSERT_TRUE(waitFor(listWaits, dud::test::kHangMs));
        ASSERT_TRUE(recorder.process().running());
    }
    for (const auto& left : std::filesystem::directory_iterator(tmp))
        ADD_FAILURE() << "left behind: " << left.path();
}

} // namespace
} // namespace dud::test
