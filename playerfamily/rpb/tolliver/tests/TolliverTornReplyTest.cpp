// The test recorder tearing a backup answer: half of its first packet, then whole keep-alives
// only. The client never takes the torn answer for a whole one: its wait fails as soon as the
// keep-alives show the stream out of step, long before the receive time-out.

#include <drumlet/RecordFormats.h>
#include <recfixture/RecFixture.h>
#include <rpbrecorder/RpbRecorder.h>
#include <testsupport/TestEnvironment.h>
#include <tolliver/CRPBProc.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace dud::test {
namespace {

namespace fs = std::filesystem;
constexpr uint64_t kStart = 1406678400000 + 10 * 3'600'000;
constexpr int kReceiveTimeoutMs = 60000;

struct TornCase {
    const char* name;
    int answerType;
};

class TornBackupAnswer : public testing::TestWithParam<TornCase> {};

TEST_P(TornBackupAnswer, FailsItsWaitAndIsNotHandedOn) {
    const std::string root = tempDir() + "/rpbtorn_" + GetParam().name;
    fs::remove_all(root);
    RecFixture fixture({root});
    VideoPlan plan;
    plan.channel = 2;
    plan.startMs = kStart;
    plan.seconds = 60;
    fixture.writeVideo(plan);
    const auto images = filesWithExtension(root, ".img");
    ASSERT_EQ(images.size(), 1u);
    ASSERT_TRUE(RecFixture::toVersionedIndex(images[0]));
    const std::string dat = drumlet::replaceExtension(images[0], "dat");
    // 50 records: one packet whose content runs past the half the recorder sends, so a
    // receiver that read the keep-alive after it as the packet's rest would hand on wrong bytes.
    constexpr int kRecords = 50;
    ASSERT_GE(readFileBytes(dat).size(), 16u + 16 * kRecords);

    RpbRecorderOptions o;
    o.roots = {root};
    o.backupAnswers = true;
    o.keepAliveMs = 200;
    o.hangType = GetParam().answerType;
    o.hangAt = 0;
    o.hang = "cutkeepalives";
    RpbRecorder recorder;
    ASSERT_TRUE(recorder.start(o));
    MyLib::CRPBProc client;
    client.m_S_SetTimeouts(1000, kReceiveTimeoutMs);
    ASSERT_EQ(client.m_F_n_ConnectTo(nullptr, 1, "127.0.0.1", recorder.port(), 3000, 0), 1);
    const unsigned long groups[2] = {0, 1};
    const auto start = std::chrono::steady_clock::now();
    if (GetParam().answerType == RPBDef::MSG_DIRECT_17)
        client.m_S_RequestBackupDat(dat.c_str(), 0, kRecords);
    else
        client.m_S_RequestBackupImg(images[0].c_str(), groups, 2);
    char* data = nullptr;
    int length = 0;
    EXPECT_FALSE(client.m_F_b_GetDirectData(&data, &length)) << "a torn answer of " << length << " bytes";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kReceiveTimeoutMs / 2));
    // The keep-alives go on: the connection itself stays.
    EXPECT_TRUE(client.m_F_b_CheckSocketValid());
}

INSTANTIATE_TEST_SUITE_P(Cases, TornBackupAnswer,
                         testing::Values(TornCase {"indexBatch", RPBDef::MSG_DIRECT_17},
                                         TornCase {"groupBatch", RPBDef::MSG_DIRECT_18}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace dud::test
