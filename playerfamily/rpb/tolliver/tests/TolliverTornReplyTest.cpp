// The test recorder tearing a backup answer: half of its first packet, then whole keep-alives
// only, or then half a keep-alive and the rest of the stream whole. The client never takes the
// torn answer for a whole one: its wait fails as soon as the bytes show the stream out of step,
// long before the receive time-out. And answers whose bytes hold the start code come whole and
// at once, without waiting for whatever the recorder sends next.

#include "RpbTestKit.h"

#include <drumlet/RecordFormats.h>
#include <recfixture/RecFixture.h>
#include <rpbrecorder/RpbRecorder.h>
#include <testsupport/TestEnvironment.h>
#include <tolliver/CRPBProc.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace dud::test {
namespace {

namespace fs = std::filesystem;
constexpr int kReceiveTimeoutMs = 60000;

// One camera's recording of `seconds` below `root`, its one data file with a versioned index.
void recordCamera(const std::string& root, int seconds, std::vector<std::string>& images) {
    RecFixture fixture({root});
    VideoPlan plan;
    plan.channel = 2;
    plan.startMs = kStart;
    plan.seconds = seconds;
    fixture.writeVideo(plan);
    images = filesWithExtension(root, ".img");
    ASSERT_EQ(images.size(), 1u);
    ASSERT_TRUE(RecFixture::toVersionedIndex(images[0]));
}

struct TornAnswer {
    const char* name;
    int answerType;
    const char* hang;
    bool noisy = false;   // the keep-alive after the tear leaves its unused bytes not zeros
};

class TornBackupAnswer : public testing::TestWithParam<TornAnswer> {};

TEST_P(TornBackupAnswer, FailsItsWaitAndIsNotHandedOn) {
    const std::string root = tempDir() + "/rpbtorn_" + GetParam().name;
    fs::remove_all(root);
    std::vector<std::string> images;
    ASSERT_NO_FATAL_FAILURE(recordCamera(root, 60, images));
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
    o.hang = GetParam().hang;
    o.noisyTears = GetParam().noisy;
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
    // Torn where the recorder gave up: at the keep-alive's head, half a packet in.
    if (std::string(GetParam().hang) == "tear") {
        const auto heads = client.m_F_v_Heads();
        ASSERT_EQ(heads.size(), 1u);
        EXPECT_EQ(heads[0].seen.offset, RPBDef::kPacketSize / 2 - RPBDef::kMasterHeader);
        EXPECT_EQ(heads[0].is, MyLib::CRPBProc::HeadIs::Undecided);
    }
    // The keep-alives go on: the connection itself stays.
    EXPECT_TRUE(client.m_F_b_CheckSocketValid());
}

INSTANTIATE_TEST_SUITE_P(Cases, TornBackupAnswer,
                         testing::Values(TornAnswer {"indexBatch", RPBDef::MSG_DIRECT_17, "cutkeepalives"},
                                         TornAnswer {"groupBatch", RPBDef::MSG_DIRECT_18, "cutkeepalives"},
                                         TornAnswer {"indexBatchTornWithAKeepAlive", RPBDef::MSG_DIRECT_17, "tear"},
                                         TornAnswer {"groupBatchTornWithAKeepAlive", RPBDef::MSG_DIRECT_18, "tear"},
                                         // The keep-alive's head inside the packet's used part, other bytes
                                         // after it and a whole packet after those: still a tear.
                                         TornAnswer {"indexBatchTornWithANoisyKeepAlive", RPBDef::MSG_DIRECT_17, "tear", true},
                                         TornAnswer {"groupBatchTornWithANoisyKeepAlive", RPBDef::MSG_DIRECT_18, "tear", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The recorder's next packet is a keep-alive 30 s away: a reply whose last packet holds the start
// code is handed on when that packet is in, byte for byte.
class StartCodeInAnswer : public testing::Test {
protected:
    void SetUp() override {
        root = tempDir() + "/rpbcode_" + testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void connect(const RpbRecorderOptions& options) {
        ASSERT_TRUE(recorder.start(options));
        client.m_S_SetTimeouts(kKeepAliveMs, kReceiveTimeoutMs);
        ASSERT_EQ(client.m_F_n_ConnectTo(nullptr, 1, "127.0.0.1", recorder.port(), 3000, 0), 1);
    }
    static constexpr int kKeepAliveMs = 30000;
    // Far below the keep-alive a held packet would wait for, far above a loaded machine's turn.
    static constexpr auto kPrompt = std::chrono::seconds(10);
    std::string root;
    RpbRecorder recorder;
    MyLib::CRPBProc client;
};

// Writes the start code into `bytes` at `at`.
void putCode(std::vector<uint8_t>& bytes, size_t at) { std::memcpy(&bytes[at], "$St#", 4); }
void writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST_F(StartCodeInAnswer, AFileArrivesAtOnceAndWhole) {
    std::vector<uint8_t> bytes(3000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 13 + 5);
    for (const size_t at : {size_t(100), size_t(1500), size_t(2990)})
        putCode(bytes, at);
    const std::string source = root + "/data.bin", copy = root + "/copy.bin";
    writeFileBytes(source, bytes);
    RpbRecorderOptions o;
    o.roots = {root};
    o.keepAliveMs = kKeepAliveMs;
    connect(o);
    const auto start = std::chrono::steady_clock::now();
    client.m_S_RequestFile(source.c_str(), copy.c_str());
    ASSERT_EQ(client.m_F_e_WaitDirect(nullptr, nullptr), MyLib::CRPBProc::DirectReply::FileArrived);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kPrompt);
    EXPECT_EQ(readFileBytes(copy), bytes);
}

TEST_F(StartCodeInAnswer, AGroupBatchArrivesAtOnceAndWhole) {
    std::vector<std::string> images;
    ASSERT_NO_FATAL_FAILURE(recordCamera(root, 10, images));
    const auto index = readFileBytes(drumlet::replaceExtension(images[0], "dat"));
    // A group whose one-item answer (index, count, the bytes, one byte) has room in its last
    // packet for the start code among the group's bytes; the code goes there and at its start
    // (each followed by the group's own bytes).
    auto image = readFileBytes(images[0]);
    uint32_t record = 0, offset = 0, size = 0;
    size_t inLast = 0;
    for (uint32_t n = 0; 16 + 16 * (n + 1) <= index.size(); ++n) {
        offset = drumlet::getU32(&index[16 + 16 * n + 8]);
        size = drumlet::getU32(&index[16 + 16 * n + 12]);
        const uint32_t answer = 9 + size;
        const uint32_t lastStart =
            answer <= RPBDef::kMasterContent ? 0 : RPBDef::kMasterContent + (tolliver::slaveCount(answer) - 1) * RPBDef::kSlaveContent;
        inLast = lastStart > 8 ? lastStart - 8 : size / 2;
        if (size >= 100 && inLast >= 50 && inLast + 4 <= size) {
            record = n;
            break;
        }
        size = 0;
    }
    ASSERT_GT(size, 0u);
    ASSERT_LE(uint64_t(offset) + size, image.size());
    putCode(image, offset);
    putCode(image, offset + inLast);
    writeFileBytes(images[0], image);

    RpbRecorderOptions o;
    o.roots = {root};
    o.backupAnswers = true;
    o.keepAliveMs = kKeepAliveMs;
    connect(o);
    const unsigned long groups[1] = {record};
    const auto start = std::chrono::steady_clock::now();
    client.m_S_RequestBackupImg(images[0].c_str(), groups, 1);
    char* data = nullptr;
    int length = 0;
    ASSERT_EQ(client.m_F_e_WaitDirect(&data, &length), MyLib::CRPBProc::DirectReply::Arrived);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kPrompt);
    ASSERT_EQ(length, static_cast<int>(9 + size));
    const auto* got = reinterpret_cast<const uint8_t*>(data);
    EXPECT_EQ(drumlet::getU32(got), record);
    EXPECT_EQ(drumlet::getU32(got + 4), size);
    EXPECT_TRUE(std::equal(got + 8, got + 8 + size, image.begin() + offset));
}

// A file that holds a keep-alive's whole head is refused as torn at first sight, and the client
// says where; asked in another shape (a longer name moves every byte) with that place taken as
// content, it arrives whole. A tear asked again is taken only whole.
TEST_F(StartCodeInAnswer, AKeepAliveHeadInAFileIsContentOnlyAtTheSamePlaceInAnotherShape) {
    std::vector<uint8_t> bytes(5000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 13 + 5);
    std::vector<uint8_t> alive;
    tolliver::splitMessage(0, RPBDef::MSG_COMMAND, std::vector<uint8_t> {RPBDef::CMD_KEEP_ALIVE}.data(), 1,
                           [&](const uint8_t* p) { alive.assign(p, p + RPBDef::kMasterHeader + 1); });
    constexpr size_t kAt = 2100;
    std::copy(alive.begin(), alive.end(), bytes.begin() + kAt);
    const std::string source = root + "/data.bin", copy = root + "/copy.bin";
    const std::string moved = root + "/./././copy.bin";
    writeFileBytes(source, bytes);
    RpbRecorderOptions o;
    o.roots = {root};
    o.keepAliveMs = 1000;
    connect(o);
    client.m_S_RequestFile(source.c_str(), copy.c_str());
    ASSERT_EQ(client.m_F_e_WaitDirect(nullptr, nullptr), MyLib::CRPBProc::DirectReply::OutOfStep);
    EXPECT_FALSE(fs::exists(copy));
    const auto heads = client.m_F_v_Heads();
    ASSERT_EQ(heads.size(), 1u);
    // Where in the file's bytes: after the name's length, the name and its NUL.
    const int64_t place = int64_t(heads[0].seen.offset) - int64_t(copy.size() + 3);
    EXPECT_EQ(place, int64_t(kAt));

    // Asked again on a new connection, as the backup asks: what is left of a refused reply stays
    // behind with the old one.
    MyLib::CRPBProc again;
    again.m_S_SetTimeouts(kKeepAliveMs, kReceiveTimeoutMs);
    ASSERT_EQ(again.m_F_n_ConnectTo(nullptr, 1, "127.0.0.1", recorder.port(), 3000, 0), 1);
    // The same shape again: the head is where a tear would be too.
    const auto atPlace = [&](const MyLib::CRPBProc::KeepAliveHead& head) {
        return int64_t(head.offset) - int64_t(moved.size() + 3) == place ? MyLib::CRPBProc::HeadIs::Content
                                                                         : MyLib::CRPBProc::HeadIs::Undecided;
    };
    again.m_S_TakeHeadsAsContent(atPlace);
    again.m_S_RequestFile(source.c_str(), copy.c_str());
    EXPECT_EQ(again.m_F_e_WaitDirect(nullptr, nullptr), MyLib::CRPBProc::DirectReply::OutOfStep);
    EXPECT_FALSE(fs::exists(copy));
    // Another shape, the head at the same place of the file's bytes: content.
    MyLib::CRPBProc moving;
    moving.m_S_SetTimeouts(kKeepAliveMs, kReceiveTimeoutMs);
    ASSERT_EQ(moving.m_F_n_ConnectTo(nullptr, 1, "127.0.0.1", recorder.port(), 3000, 0), 1);
    moving.m_S_TakeHeadsAsContent(atPlace);
    moving.m_S_RequestFile(source.c_str(), moved.c_str());
    ASSERT_EQ(moving.m_F_e_WaitDirect(nullptr, nullptr), MyLib::CRPBProc::DirectReply::FileArrived);
    EXPECT_EQ(readFileBytes(copy), bytes);
}

} // namespace
} // namespace dud::test
