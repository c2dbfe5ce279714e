// A client in this process against the test recorder as a separate process over loopback:
// tables and GOP bytes identical to the local loader's, periods, dates, files, the span limit,
// keep-alive and loss, dropped connections and failed connects.

#include "RpbTestKit.h"

#include <drumlet/CLoadDataByFile.h>
#include <oskavel/MyFunc.h>
#include <recfixture/RecFixture.h>
#include <rpbrecorder/RpbRecorder.h>
#include <testsupport/ChildProcess.h>
#include <testsupport/ClosedPort.h>
#include <testsupport/TestEnvironment.h>
#include <testsupport/WaitFor.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <thread>

#include <platform/HttpSocket.h>
#include <platform/TcpListener.h>
#include <platform/Tick.h>
#include <sys/resource.h>

using dud::test::kHangMs;
using dud::test::kPastHangMs;

namespace dud::test {
namespace {

namespace fs = std::filesystem;

class EndToEnd : public testing::Test {
protected:
    void SetUp() override {
        root = tempDir() + "/rpb_" + testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(root);
        roots = {root};
    }
    void record() {
        RecFixture fixture(roots);
        VideoPlan plan;
        plan.channel = 3;
        plan.startMs = kStart;
        plan.seconds = 5;
        fixture.writeVideo(plan);
        fixture.writeAudio({3, AudioCodec::G711ULaw, kStart, 3, 200, 60});
        fixture.writeText(3, kStart, 3);
    }
    bool connect(RpbRecorderOptions options = {}) {
        options.roots = roots;
        if (!recorder.start(options))
            return false;
        replies.attach(client);
        return client.m_F_n_ConnectTo(&notices, 7, "127.0.0.1", recorder.port(), 3000, 0) == 1;
    }

    std::string root;
    std::vector<std::string> roots;
    RpbRecorder recorder;
    Notices notices;
    Replies replies;
    MyLib::CRPBProc client;
    std::string mask = "11111";
};

TEST_F(EndToEnd, TablesAndGopsMatchTheLocalLoader) {
    record();
    ASSERT_TRUE(connect());
    MyDef::st_PB_SearchInfo search {kStart - 1000, kStart + 60'000, mask.data(), 3};
    client.m_S_RequestIndex(&search, false);
    ASSERT_TRUE(waitFor([&] { return client.m_F_n_GetReplyCount() == 6; }, kHangMs));

    MyLib::CLoadDataByFile local;
    MyDef::st_PB_PathInfo paths {&roots, nullptr, nullptr};
    local.m_S_SetPathInfo(&paths);
    local.m_S_LoadIndex(&search);
    const uint8_t* index = local.m_F_p_GetIndexTable_V();
    const uint32_t count = drumlet::getU32(index);
    ASSERT_EQ(count, 5u);
    {
        std::lock_guard lock(replies.mutex);
        EXPECT_EQ(replies.indexes[1], wireIndex(index));
        EXPECT_EQ(replies.indexes[2], wireIndex(local.m_F_p_GetIndexTable_A()));
        EXPECT_EQ(replies.indexes[3], wireIndex(local.m_F_p_GetIndexTable_T()));
        EXPECT_EQ(replies.profiles[1], wireVideoProfile(local.m_F_p_GetProfileTable_V()));
        EXPECT_EQ(replies.profiles[2].size(), 4u + 2 * 37);
        EXPECT_EQ(replies.profiles[3].size(), 4u + 2 * 33);
    }

    // Every GOP in the order asked, byte for byte as the local loader reads it.
    std::vector<unsigned long> ids {4, 0, 2, 1, 3};
    client.m_S_RequestGOP(1, ids.size(), ids.data());
    ASSERT_TRUE(waitFor([&] { return replies.gopCount(1) == 5; }, kHangMs));
    for (uint32_t g = 0; g < count; ++g) {
        std::vector<char> bytes(drumlet::getU32(index + 4 + g * 18 + 14));
        ASSERT_EQ(local.m_F_n_LoadVideoGOP(g, bytes.data(), static_cast<int>(bytes.size())), 0);
        std::lock_guard lock(replies.mutex);
        EXPECT_EQ(replies.gops[1][g], std::vector<uint8_t>(bytes.begin(), bytes.end())) << g;
    }
    // Beyond the table: an empty answer, marked.
    const unsigned long beyond = 99;
    client.m_S_RequestGOP(1, 1, &beyond);
    EXPECT_TRUE(waitFor([&] { return client.m_F_b_EmptyGOP(1); }, kHangMs));

    // The second stream's channel reads the main stream's tables.
    search.nChannel = 1003;
    client.m_S_RequestIndex(&search, true);
    ASSERT_TRUE(waitFor([&] { return client.m_F_n_GetReplyCount() == 6; }, kHangMs));
    std::lock_guard lock(replies.mutex);
    EXPECT_EQ(replies.indexes[1], wireIndex(index));
}

TEST_F(EndToEnd, PeriodsDatesFilesAndTheSpanLimit) {
    record();
    ASSERT_TRUE(connect());
    MyDef::st_PB_SearchInfo search {kStart - 1000, kStart + 60'000, mask.data(), 0xFFFF};
    client.m_S_RequestRecPeriodsList(&search);
    char* data = nullptr;
    int length = 0;
    ASSERT_TRUE(client.m_F_b_GetDirectData(&data, &length));
    ASSERT_EQ(length, 19);
    EXPECT_EQ(drumlet::getU16(reinterpret_cast<uint8_t*>(data)), 3);
    EXPECT_EQ(drumlet::getU64(reinterpret_cast<uint8_t*>(data) + 3), kStart);

    SYSTEMTIME from {2014, 7, 0, 29, 0, 0, 0, 0}, to {2014, 7, 0, 31, 0, 0, 0, 0};
    client.m_S_RequestRecDates(from, to);
    ASSERT_TRUE(client.m_F_b_GetDirectData(&data, &length));
    // The recording is at 10:00 UTC: the 30th in every zone within ten hours of UTC.
    ASSERT_EQ(length, 6);
    EXPECT_EQ(drumlet::getU16(reinterpret_cast<uint8_t*>(data)), 2014 | 7 << 12);
    EXPECT_EQ(drumlet::getU16(reinterpret_cast<uint8_t*>(data) + 2) & 0x1F, 30);

    // No answer comes to code 17 here: a cancel from another thread ends the wait at once.
    {
        MyLib::CRPBProc cancelled;
        cancelled.m_S_SetTimeouts(5000, kPastHangMs);   // only the cancel ends the wait in time
        ASSERT_EQ(cancelled.m_F_n_ConnectTo(nullptr, 8, "127.0.0.1", recorder.port(), kHangMs, 0), 1);
        cancelled.m_S_RequestBackupDat("x", 1, 2);
        const int64_t before = platform::monotonicMs();
        std::thread canceller([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            cancelled.m_S_Cancel();
        });
        EXPECT_EQ(cancelled.m_F_e_WaitDirect(&data, &length), MyLib::CRPBProc::DirectReply::Cancelled);
        canceller.join();
        EXPECT_LT(platform::monotonicMs() - before, kHangMs);
    }

    // A file below the root arrives where asked; one outside arrives empty and makes nothing.
    const auto files = filesWithExtension(root, ".img");
    ASSERT_FALSE(files.empty());
    const std::string got = tempDir() + "/got.img", refused = tempDir() + "/passwd";
    using Reply = MyLib::CRPBProc::DirectReply;
    client.m_S_RequestFile(files[0].c_str(), got.c_str());
    ASSERT_EQ(client.m_F_e_WaitDirect(nullptr, nullptr), Reply::FileArrived);
    EXPECT_EQ(readFileBytes(got), readFileBytes(files[0]));
    client.m_S_RequestFile("/etc/passwd", refused.c_str());
    ASSERT_TRUE(client.m_F_b_GetDirectData(nullptr, nullptr)) << "a reply all the same";
    EXPECT_FALSE(fs::exists(refused));
    // A file already at the path (a holder's empty claim) is never taken for a reply without bytes.
    std::ofstream(refused).close();
    client.m_S_RequestFile("/etc/passwd", refused.c_str());
    EXPECT_EQ(client.m_F_e_WaitDirect(nullptr, nullptr), Reply::NoFile);
    EXPECT_EQ(fs::file_size(refused), 0u);
    fs::remove(refused);
    for (const auto& e : fs::directory_iterator(tempDir()))
        EXPECT_EQ(e.path().filename().string().find(".part"), std::string::npos) << e.path();

    // The backup list names the catalogues of the camera.
    const std::string list = tempDir() + "/list.txt";
    MyDef::st_PB_SearchInfo backup {kStart - 1000, kStart + 60'000, mask.data(), -1};
    client.m_S_RequestBackupInfo(list.c_str(), &backup, "0001");
    ASSERT_TRUE(client.m_F_b_GetDirectData(nullptr, nullptr));
    std::ifstream in(list);
    std::string line;
    int lines = 0;
    while (std::getline(in, line)) {
        EXPECT_NE(line.find("/CH003/"), std::string::npos) << line;
        ++lines;
    }
    EXPECT_EQ(lines, 3);   // video, audio and text catalogues of the day

    // Over 90000 seconds: one video profile table of count -1 and nothing else.
    MyDef::st_PB_SearchInfo tooLong {kStart, kStart + 26 * 3'600'000ull, mask.data(), 3};
    client.m_S_RequestIndex(&tooLong, false);
    ASSERT_TRUE(waitFor([&] { return client.m_F_n_GetReplyCount() == 1; }, kHangMs));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(client.m_F_n_GetReplyCount(), 1);
    std::lock_guard lock(replies.mutex);
    ASSERT_EQ(replies.profiles[1].size(), 107u);
    EXPECT_EQ(drumlet::getU32(replies.profiles[1].data()), 0xFFFFFFFFu);
}

TEST_F(EndToEnd, KeepAliveHoldsAndAStallIsALoss) {
    // The receive time-out twenty keep-alives long, so a busy machine cannot starve it.
    RpbRecorderOptions fast;
    fast.keepAliveMs = 50;
    fast.receiveTimeoutMs = 1000;
    client.m_S_SetTimeouts(50, 1000);
    ASSERT_TRUE(connect(fast));
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_EQ(notices.count(), 0u);
    EXPECT_TRUE(client.m_F_b_CheckSocketValid());

    MyLib::CRPBProc stalled;
    Notices lost;
    RpbRecorder quiet;
    RpbRecorderOptions stall = fast;
    stall.roots = roots;
    stall.stall = true;
    ASSERT_TRUE(quiet.start(stall));
    stalled.m_S_SetTimeouts(50, 1000);
    ASSERT_EQ(stalled.m_F_n_ConnectTo(&lost, 12, "127.0.0.1", quiet.port(), 3000, 0), 1);
    ASSERT_TRUE(waitFor([&] { return lost.count() == 1; }, kHangMs));
    EXPECT_EQ(lost.codes[0], MyLib::CStdSocket::SOCKET_CONNECTION_LOST);
    EXPECT_EQ(lost.notices[0].nId, 12);
    EXPECT_STREQ(lost.notices[0].szHost, "127.0.0.1");
    EXPECT_EQ(lost.notices[0].nPort, quiet.port());
    EXPECT_FALSE(stalled.m_F_b_CheckSocketValid());
    // From then on requests do nothing and direct waits fail at once.
    stalled.m_S_RequestRecDates({}, {});
    EXPECT_FALSE(stalled.m_F_b_GetDirectData(nullptr, nullptr));
}

TEST_F(EndToEnd, DroppedConnectionsAndFailedConnects) {
    record();
    RpbRecorderOptions drop;
    drop.dropAfter = 2;
    ASSERT_TRUE(connect(drop));
    MyDef::st_PB_SearchInfo search {kStart - 1000, kStart + 60'000, mask.data(), 3};
    client.m_S_RequestIndex(&search, false);
    ASSERT_TRUE(waitFor([&] { return notices.count() == 1; }, kHangMs));
    EXPECT_EQ(notices.codes[0], MyLib::CStdSocket::SOCKET_CONNECTION_LOST);
    EXPECT_LE(client.m_F_n_GetReplyCount(), 2);

    // A port nobody listens on: notice 2, no threads, result 0.
    const dud::test::ClosedPort closed;
    ASSERT_NE(closed.port(), 0);
    MyLib::CRPBProc failing;
    Notices failed;
    EXPECT_EQ(failing.m_F_n_ConnectTo(&failed, 3, "127.0.0.1", closed.port(), 1000, 0), 0);
    ASSERT_EQ(failed.count(), 1u);
    EXPECT_EQ(failed.codes[0], MyLib::CStdSocket::SOCKET_CONNECT_FAILED);
    // A host of 300 characters or more is cut safely in a notice.
    const auto notice = MyLib::CStdSocket::SocketNotice::make(4, std::string(400, 'h'), 1, 5);
    EXPECT_EQ(std::string(notice->szHost), std::string(299, 'h'));
}

// What the test recorder process holds: threads and descriptors.
struct Held {
    long threads = 0;
    long descriptors = 0;
    bool operator==(const Held&) const = default;
};
Held heldBy(pid_t pid) {
    Held h;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Threads:", 0) == 0)
            h.threads = std::stol(line.substr(8));
    h.descriptors = openDescriptors(pid);
    return h;
}

// A raw peer of the recorder: served when the server's first keep-alive comes, closed when the
// connection ends without one.
enum class Greeting { Served, Closed, Silent };
Greeting greet(platform::HttpSocket& peer, int port) {
    if (!peer.connect(0x7F000001, static_cast<uint16_t>(port), 2000))
        return Greeting::Closed;
    char packet[RPBDef::kPacketSize];
    size_t got = 0;
    const int64_t end = platform::monotonicMs() + kHangMs;
    while (got < 4 && platform::monotonicMs() < end) {
        if (peer.waitReadable(100) != platform::HttpSocket::Wait::Ready)
            continue;
        const ssize_t n = peer.receive(packet + got, sizeof packet - got);
        if (n == 0 || n == -2)
            return Greeting::Closed;
        if (n > 0)
            got += static_cast<size_t>(n);
    }
    return got >= 4 && std::memcmp(packet, "$St#", 4) == 0 ? Greeting::Served : Greeting::Silent;
}

TEST_F(EndToEnd, TheRecorderEndsEachServerWithItsConnection) {
    ASSERT_TRUE(connect());
    const pid_t pid = recorder.process().pid();
    client.m_S_Uninit();
    ASSERT_TRUE(waitFor([&] { return heldBy(pid).threads > 0; }, kHangMs));
    // The first connection has come and gone: what the recorder holds alone.
    ASSERT_TRUE(waitFor([&] {
        const Held a = heldBy(pid);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return a == heldBy(pid);
    }, 10000));
    const Held idle = heldBy(pid);
    {
        std::vector<std::unique_ptr<MyLib::CRPBProc>> clients;
        for (int i = 0; i < 5; ++i) {
            clients.push_back(std::make_unique<MyLib::CRPBProc>());
            ASSERT_EQ(clients.back()->m_F_n_ConnectTo(nullptr, i, "127.0.0.1", recorder.port(), 3000, 0), 1);
        }
        // Two threads and at least one descriptor a connection.
        ASSERT_TRUE(waitFor([&] { return heldBy(pid).threads == idle.threads + 10; }, kHangMs)) << heldBy(pid).threads;
        EXPECT_GE(heldBy(pid).descriptors, idle.descriptors + 5);
    }
    EXPECT_TRUE(waitFor([&] { return heldBy(pid) == idle; }, kHangMs))
        << heldBy(pid).threads << " threads, " << heldBy(pid).descriptors << " descriptors";
}

TEST_F(EndToEnd, OutOfDescriptorsTheRecorderClosesWhatItCannotServeAndRecovers) {
    RpbRecorderOptions options;
    options.roots = roots;
    ASSERT_TRUE(recorder.start(options));
    const pid_t pid = recorder.process().pid();
    const Held idle = heldBy(pid);
    {
        // One connection served and ended first: the sanitizers' check of a virtual call needs a
        // pipe the first time it meets a type, which a process without descriptors cannot make.
        platform::HttpSocket first;
        ASSERT_EQ(greet(first, recorder.port()), Greeting::Served);
    }
    ASSERT_TRUE(waitFor([&] { return heldBy(pid) == idle; }, kHangMs));
    // Room for a few connections only, beyond the descriptors the listener leaves free.
    const rlim_t room = static_cast<rlim_t>(heldBy(pid).descriptors + platform::TcpListener::kReserveDescriptors + 6);
    const rlimit low {room, room};
    ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, &low, nullptr), 0) << std::strerror(errno);
    std::vector<std::unique_ptr<platform::HttpSocket>> served;
    Greeting last = Greeting::Served;
    while (last == Greeting::Served && served.size() < 20) {
        served.push_back(std::make_unique<platform::HttpSocket>());
        last = greet(*served.back(), recorder.port());
    }
    // A peer it cannot serve hears its connection close rather than nothing.
    ASSERT_EQ(last, Greeting::Closed) << served.size();
    served.pop_back();
    ASSERT_FALSE(served.empty());
    platform::HttpSocket refused;
    EXPECT_EQ(greet(refused, recorder.port()), Greeting::Closed);
    EXPECT_TRUE(recorder.process().running());
    // Descriptors come back as the served peers leave; a new peer is served again.
    served.clear();
    EXPECT_TRUE(waitFor([&] {
        platform::HttpSocket again;
        return greet(again, recorder.port()) == Greeting::Served;
    }, 15000));
}

} // namespace
} // namespace dud::test
