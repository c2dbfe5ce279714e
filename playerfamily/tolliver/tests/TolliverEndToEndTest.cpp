// A client in this process against the test recorder as a separate process over loopback:
// tables and GOP bytes identical to the local loader's, periods, dates, files, the span limit,
// keep-alive and loss, dropped connections and failed connects.

#include "RpbTestKit.h"

#include <drumlet/CLoadDataByFile.h>
#include <oskavel/MyFunc.h>
#include <recfixture/RecFixture.h>
#include <rpbrecorder/RpbRecorder.h>
#include <testsupport/TestEnvironment.h>
#include <testsupport/WaitFor.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace dud::test {
namespace {

namespace fs = std::filesystem;
constexpr uint64_t kStart = 1406678400000 + 10 * 3'600'000;   // 2014-07-30 10:00 UTC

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
    ASSERT_TRUE(waitFor([&] { return client.m_F_n_GetReplyCount() == 6; }, 10000));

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
    ASSERT_TRUE(waitFor([&] { return replies.gopCount(1) == 5; }, 10000));
    for (uint32_t g = 0; g < count; ++g) {
        std::vector<char> bytes(drumlet::getU32(index + 4 + g * 18 + 14));
        ASSERT_EQ(local.m_F_n_LoadVideoGOP(g, bytes.data(), static_cast<int>(bytes.size())), 0);
        std::lock_guard lock(replies.mutex);
        EXPECT_EQ(replies.gops[1][g], std::vector<uint8_t>(bytes.begin(), bytes.end())) << g;
    }
    // Beyond the table: an empty answer, marked.
    const unsigned long beyond = 99;
    client.m_S_RequestGOP(1, 1, &beyond);
    EXPECT_TRUE(waitFor([&] { return client.m_F_b_EmptyGOP(1); }, 5000));

    // The second stream's channel reads the main stream's tables.
    search.nChannel = 1003;
    client.m_S_RequestIndex(&search, true);
    ASSERT_TRUE(waitFor([&] { return client.m_F_n_GetReplyCount() == 6; }, 10000));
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
    ASSERT_TRUE(client.m_F_b_GetDirectData(&data, &length, nullptr));
    ASSERT_EQ(length, 19);
    EXPECT_EQ(drumlet::getU16(reinterpret_cast<uint8_t*>(data)), 3);
    EXPECT_EQ(drumlet::getU64(reinterpret_cast<uint8_t*>(data) + 3), kStart);

    SYSTEMTIME from {2014, 7, 0, 29, 0, 0, 0, 0}, to {2014, 7, 0, 31, 0, 0, 0, 0};
    client.m_S_RequestRecDates(from, to);
    ASSERT_TRUE(client.m_F_b_GetDirectData(&data, &length, nullptr));
    // The recording is at 10:00 UTC: the 30th in every zone within ten hours of UTC.
    ASSERT_EQ(length, 6);
    EXPECT_EQ(drumlet::getU16(reinterpret_cast<uint8_t*>(data)), 2014 | 7 << 12);
    EXPECT_EQ(drumlet::getU16(reinterpret_cast<uint8_t*>(data) + 2) & 0x1F, 30);

    // No answer comes to code 17 here: a go-on flag turned false ends the wait at once.
    client.m_S_RequestBackupDat("x", 1, 2);
    const volatile bool stop = false;
    const int64_t before = platform::monotonicMs();
    EXPECT_FALSE(client.m_F_b_GetDirectData(&data, &length, &stop));
    EXPECT_LT(platform::monotonicMs() - before, 5000);

    // A file below the root arrives where asked; one outside arrives empty and makes nothing.
    const auto files = filesWithExtension(root, ".img");
    ASSERT_FALSE(files.empty());
    const std::string got = tempDir() + "/got.img", refused = tempDir() + "/passwd";
    client.m_S_RequestFile(files[0].c_str(), got.c_str());
    ASSERT_TRUE(client.m_F_b_GetDirectData(nullptr, nullptr, nullptr));
    EXPECT_EQ(readFileBytes(got), readFileBytes(files[0]));
    client.m_S_RequestFile("/etc/passwd", refused.c_str());
    ASSERT_TRUE(client.m_F_b_GetDirectData(nullptr, nullptr, nullptr));
    EXPECT_FALSE(fs::exists(refused));

    // The backup list names the catalogues of the camera.
    const std::string list = tempDir() + "/list.txt";
    MyDef::st_PB_SearchInfo backup {kStart - 1000, kStart + 60'000, mask.data(), -1};
    client.m_S_RequestBackupInfo(list.c_str(), &backup, "0001");
    ASSERT_TRUE(client.m_F_b_GetDirectData(nullptr, nullptr, nullptr));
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
    ASSERT_TRUE(waitFor([&] { return client.m_F_n_GetReplyCount() == 1; }, 5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(client.m_F_n_GetReplyCount(), 1);
    std::lock_guard lock(replies.mutex);
    ASSERT_EQ(replies.profiles[1].size(), 107u);
    EXPECT_EQ(drumlet::getU32(replies.profiles[1].data()), 0xFFFFFFFFu);
}

TEST_F(EndToEnd, KeepAliveHoldsAndAStallIsALoss) {
    RpbRecorderOptions fast;
    fast.keepAliveMs = 150;
    fast.receiveTimeoutMs = 900;
    client.m_S_SetTimeouts(150, 900);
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
    stalled.m_S_SetTimeouts(150, 900);
    ASSERT_EQ(stalled.m_F_n_ConnectTo(&lost, 12, "127.0.0.1", quiet.port(), 3000, 0), 1);
    ASSERT_TRUE(waitFor([&] { return lost.count() == 1; }, 8000));
    EXPECT_EQ(lost.codes[0], MyLib::CStdSocket::SOCKET_CONNECTION_LOST);
    EXPECT_EQ(lost.notices[0].nId, 12);
    EXPECT_STREQ(lost.notices[0].szHost, "127.0.0.1");
    EXPECT_EQ(lost.notices[0].nPort, quiet.port());
    EXPECT_FALSE(stalled.m_F_b_CheckSocketValid());
    // From then on requests do nothing and direct waits fail at once.
    stalled.m_S_RequestRecDates({}, {});
    EXPECT_FALSE(stalled.m_F_b_GetDirectData(nullptr, nullptr, nullptr));
}

TEST_F(EndToEnd, DroppedConnectionsAndFailedConnects) {
    record();
    RpbRecorderOptions drop;
    drop.dropAfter = 2;
    ASSERT_TRUE(connect(drop));
    MyDef::st_PB_SearchInfo search {kStart - 1000, kStart + 60'000, mask.data(), 3};
    client.m_S_RequestIndex(&search, false);
    ASSERT_TRUE(waitFor([&] { return notices.count() == 1; }, 8000));
    EXPECT_EQ(notices.codes[0], MyLib::CStdSocket::SOCKET_CONNECTION_LOST);
    EXPECT_LE(client.m_F_n_GetReplyCount(), 2);

    // A port nobody listens on: notice 2, no threads, result 0.
    int freePort;
    {
        MyLib::CStdSocket probe(1);
        probe.m_F_n_CreateListenThread(0, nullptr);
        freePort = probe.m_F_n_GetListenPort();
    }
    MyLib::CRPBProc failing;
    Notices failed;
    EXPECT_EQ(failing.m_F_n_ConnectTo(&failed, 3, "127.0.0.1", freePort, 1000, 0), 0);
    ASSERT_EQ(failed.count(), 1u);
    EXPECT_EQ(failed.codes[0], MyLib::CStdSocket::SOCKET_CONNECT_FAILED);
    // A host of 300 characters or more is cut safely in a notice.
    const auto notice = MyLib::CStdSocket::SocketNotice::make(4, std::string(400, 'h'), 1, 5);
    EXPECT_EQ(std::string(notice->szHost), std::string(299, 'h'));
}

} // namespace
} // namespace dud::test
