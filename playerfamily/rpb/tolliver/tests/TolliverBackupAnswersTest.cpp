// The test recorder's answers to index batches (17) and GOP batches (18) over a real connection:
// records from the asked one on, GOP items with their trailing byte, the data-file header, the
// embedded paths and the switches that spoil the replies.

#include "RpbTestKit.h"

#include <drumlet/RecordFormats.h>
#include <recfixture/RecFixture.h>
#include <rpbrecorder/RpbRecorder.h>
#include <testsupport/TestEnvironment.h>
#include <tolliver/CRPBProc.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace dud::test {
namespace {

namespace fs = std::filesystem;
using drumlet::getU32;

class BackupAnswers : public testing::Test {
protected:
    void SetUp() override {
        root = tempDir() + "/rpbb_" + testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(root);
        RecFixture fixture({root});
        VideoPlan plan;
        plan.channel = 2;
        plan.startMs = kStart;
        plan.seconds = 6;
        fixture.writeVideo(plan);
        const auto images = filesWithExtension(root, ".img");
        ASSERT_EQ(images.size(), 1u);
        dataPath = images[0];
        ASSERT_TRUE(RecFixture::toVersionedIndex(dataPath));
        datPath = drumlet::replaceExtension(dataPath, "dat");
        index = readFileBytes(datPath);
        ASSERT_GE(index.size(), 16u + 5 * 16);
    }
    void connect(RpbRecorderOptions o = {}) {
        o.roots = {root};
        o.backupAnswers = true;
        ASSERT_TRUE(recorder.start(o));
        ASSERT_EQ(client.m_F_n_ConnectTo(nullptr, 1, "127.0.0.1", recorder.port(), 3000, 0), 1);
    }
    std::vector<uint8_t> reply() {
        char* data = nullptr;
        int length = 0;
        EXPECT_TRUE(client.m_F_b_GetDirectData(&data, &length));
        return data ? std::vector<uint8_t>(data, data + length) : std::vector<uint8_t>();
    }
    std::vector<uint8_t> records(size_t first, size_t n) const {
        return {index.begin() + 16 + 16 * first, index.begin() + 16 + 16 * (first + n)};
    }
    std::string embedded(const std::string& path) const { return "/mnt/partRec/disk0" + path.substr(root.size()); }

    std::string root, dataPath, datPath;
    std::vector<uint8_t> index;
    RpbRecorder recorder;
    MyLib::CRPBProc client;
};

TEST_F(BackupAnswers, IndexBatchesStartAtTheAskedRecordAndStopAtTheCount) {
    connect();
    const size_t total = (index.size() - 16) / 16;
    client.m_S_RequestBackupDat(datPath.c_str(), 0, 400);
    EXPECT_EQ(reply(), records(0, total));
    client.m_S_RequestBackupDat(datPath.c_str(), 2, 2);
    EXPECT_EQ(reply(), records(2, 2));
    client.m_S_RequestBackupDat(embedded(datPath).c_str(), 1, 400);
    EXPECT_EQ(reply(), records(1, total - 1));
    client.m_S_RequestBackupDat(datPath.c_str(), static_cast<int>(total), 400);
    EXPECT_TRUE(reply().empty());
    // Nothing outside the roots is served.
    client.m_S_RequestBackupDat("/mnt/partRec/disk0/../../etc/passwd", 0, 400);
    EXPECT_TRUE(reply().empty());
}

TEST_F(BackupAnswers, GopItemsCarryIndexCountBytesAndOneMoreByte) {
    connect();
    const std::vector<uint8_t> data = readFileBytes(dataPath);
    const unsigned long asked[2] = {3, 1};
    client.m_S_RequestBackupImg(embedded(dataPath).c_str(), asked, 2);
    const std::vector<uint8_t> r = reply();
    size_t at = 0;
    for (unsigned long i : asked) {
        ASSERT_LE(at + 8, r.size());
        EXPECT_EQ(getU32(&r[at]), i);
        const uint32_t size = getU32(&r[at + 4]);
        const uint32_t offset = getU32(&index[16 + 16 * i + 8]);
        EXPECT_EQ(size, getU32(&index[16 + 16 * i + 12]));
        ASSERT_LE(at + 9 + size, r.size());
        EXPECT_TRUE(std::equal(r.begin() + at + 8, r.begin() + at + 8 + size, data.begin() + offset));
        at += 9 + size;
    }
    EXPECT_EQ(at, r.size());

    const unsigned long header = 0xFFFFFFFFu;
    client.m_S_RequestBackupImg(dataPath.c_str(), &header, 1);
    const std::vector<uint8_t> h = reply();
    ASSERT_EQ(h.size(), 8u + 96);
    EXPECT_EQ(getU32(&h[4]), 96u);
    EXPECT_TRUE(std::equal(h.begin() + 8, h.end(), data.begin()));
}

// The writers' own plain index (12-byte entries) is served as the same 16-byte records: each
// group runs to the next greater offset (the start entry shares the first key frame's), the last
// one to the data file's end.
TEST_F(BackupAnswers, APlainIndexIsServedAsRecordsWithTheLengthsOfItsGroups) {
    RecFixture fixture({root});
    VideoPlan plan;
    plan.channel = 4;
    plan.startMs = kStart;
    plan.seconds = 6;
    fixture.writeVideo(plan);
    const std::string plainData = drumlet::dataFileBase(root, 4, 'V', kStart) + ".img";
    const std::string plainDat = drumlet::replaceExtension(plainData, "dat");
    const std::vector<uint8_t> data = readFileBytes(plainData);
    const drumlet::IndexRead plain = [&] {
        const std::vector<uint8_t> bytes = readFileBytes(plainDat);
        return drumlet::parseIndex(bytes.data(), bytes.size());
    }();
    ASSERT_FALSE(plain.bVersioned);
    ASSERT_EQ(plain.entries.size(), 7u);   // the start entry and six key frames
    connect();

    client.m_S_RequestBackupDat(embedded(plainDat).c_str(), 0, 400);
    const std::vector<uint8_t> r = reply();
    ASSERT_EQ(r.size(), 16 * plain.entries.size());
    const std::vector<uint8_t> gops(data.begin() + drumlet::kHeaderSize, data.end());
    for (size_t i = 0; i < plain.entries.size(); ++i) {
        SCOPED_TRACE("record " + std::to_string(i));
        const uint64_t time = plain.entries[i].nTime;   // packed: read by value
        const uint32_t offset = plain.entries[i].nOffset;
        EXPECT_EQ(drumlet::getU64(&r[16 * i]), time);
        EXPECT_EQ(getU32(&r[16 * i + 8]), offset);
        // The start entry shares its offset with the first key frame's: its group is that one.
        const size_t next = i == 0 ? 2 : i + 1;
        const uint32_t end = next < plain.entries.size() ? plain.entries[next].nOffset : static_cast<uint32_t>(data.size());
        EXPECT_EQ(getU32(&r[16 * i + 12]), end - offset);
    }
    // Asked from the middle on.
    client.m_S_RequestBackupDat(embedded(plainDat).c_str(), 5, 400);
    EXPECT_EQ(reply(), std::vector<uint8_t>(r.begin() + 5 * 16, r.end()));

    // Every group asked for comes whole: together they are the file after its header.
    std::vector<uint8_t> joined;
    for (unsigned long i = 1; i < plain.entries.size(); ++i) {
        client.m_S_RequestBackupImg(embedded(plainData).c_str(), &i, 1);
        const std::vector<uint8_t> item = reply();
        ASSERT_GE(item.size(), 9u);
        EXPECT_EQ(getU32(&item[0]), i);
        EXPECT_EQ(item.size(), 9u + getU32(&item[4]));
        joined.insert(joined.end(), item.begin() + 8, item.end() - 1);
    }
    EXPECT_TRUE(joined == gops);
}

TEST_F(BackupAnswers, SpoilingSwitches) {
    RpbRecorderOptions o;
    o.raggedIndex = true;
    o.gopOverrun = true;
    o.stopAfterBatches = 2;
    connect(o);
    client.m_S_RequestBackupDat(datPath.c_str(), 0, 3);
    EXPECT_EQ(reply().size(), 3u * 16 + 5);
    const unsigned long one = 0;
    client.m_S_RequestBackupImg(dataPath.c_str(), &one, 1);
    const std::vector<uint8_t> r = reply();
    ASSERT_GE(r.size(), 8u);
    EXPECT_GT(getU32(&r[4]) + 9, r.size());
    // The third batch closes the connection instead of answering.
    client.m_S_RequestBackupDat(datPath.c_str(), 0, 3);
    char* data = nullptr;
    int length = 0;
    EXPECT_FALSE(client.m_F_b_GetDirectData(&data, &length));
}

TEST_F(BackupAnswers, StallAfterBatchesLeavesTheNextWaitWithoutAReply) {
    RpbRecorderOptions o;
    o.stallAfterBatches = 1;
    client.m_S_SetTimeouts(200, 1000);
    connect(o);
    client.m_S_RequestBackupDat(datPath.c_str(), 0, 1);
    EXPECT_EQ(reply(), records(0, 1));
    client.m_S_RequestBackupDat(datPath.c_str(), 1, 1);
    char* data = nullptr;
    int length = 0;
    EXPECT_FALSE(client.m_F_b_GetDirectData(&data, &length));
}

} // namespace
} // namespace dud::test
