// Catalogue queries over several roots and both tree forms.

#include <drumlet/CRecordProfile.h>
#include <drumlet/RecordFormats.h>
#include <recfixture/RecFixture.h>
#include <testsupport/TestEnvironment.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace dud::test {
namespace {

namespace fs = std::filesystem;
using namespace dud::drumlet;
constexpr uint64_t kDay = 1406678400000;   // 2014-07-30 00:00 UTC

// Each test writes real data, index and catalogue files below two roots and then reads them back
// through a query. The order of `roots` matters, because it decides how records with equal start
// times are listed.
class Catalogue : public testing::Test {
protected:
    // Roots of their own: an earlier test of the same process leaves its records behind.
    void SetUp() override {
        fs::remove_all(rootA);
        fs::remove_all(rootB);
    }

    // A catalogue record of channel 4 with empty data and index files beside it (unless told).
    std::string add(const std::string& root, uint64_t start, uint64_t end, uint8_t mode = 1, uint16_t encoding = 24,
                     bool withIndex = true) {
        MyLib::FILE_HEADER h {};
        std::strcpy(h.szCamName, "Cam");
        // Has to match the channel in the path below and the one query() asks for, or the record
        // would not be found.
        h.nChannel = 4;
        h.nRecordMode = mode;
        h.nEncoding = encoding;
        h.nFourCC = fourCC("H264");
        h.nStartTm = start;
        h.nEndTm = end;
        const std::string path = dataFileBase(root, 4, 'V', start) + ".img";
        // The folders must exist before the stream opens, since an ofstream does not create them.
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(&h), sizeof h);
        // An empty index is enough here: these queries depend on the file being there, not on its
        // entries.
        if (withIndex)
            std::ofstream(replaceExtension(path, "dat")) << "";
        MyLib::CRecordProfile base;
        EXPECT_TRUE(base.m_F_b_AddRecord(path.c_str(), &h, 96));
        return path;
    }
    std::vector<std::string> query(uint64_t start, uint64_t end, const char* mask = "11111") {
        // A new profile for each call, because a failed query keeps the previous result and would
        // hide the failure.
        MyLib::CRecordProfile_V profile;
        profile.m_S_SetSearchFolder(&roots);
        EXPECT_TRUE(profile.m_F_b_QueryRecord(start, end, mask, 4));
        std::vector<std::string> names;
        for (const auto& r : profile.m_F_r_GetRecInfoList())
            names.push_back(r.name());
        return names;
    }

    std::string rootA = tempDir() + "/a";
    std::string rootB = tempDir() + "/b";
    std::vector<std::string> roots {rootA, rootB};
};

TEST_F(Catalogue, BoundariesMasksAndMissingIndexes) {
    const auto touchingStart = add(rootA, kDay + 1000, kDay + 2000);
    const auto touchingEnd = add(rootA, kDay + 5000, kDay + 6000);
    add(rootA, kDay + 7000, kDay + 8000);            // after the range
    const auto mode2 = add(rootA, kDay + 3000, kDay + 3500, 2);
    add(rootA, kDay + 3600, kDay + 3700, 1, 24, false);   // no ".dat": not listed
    // The first record ends exactly where the range begins and the last one starts exactly where
    // it ends; both are listed, so the limits are inclusive. mode2 was added last of the three but
    // stands in the middle: the list goes by start time, not by the order of adding.
    EXPECT_EQ(query(kDay + 2000, kDay + 5000), (std::vector<std::string> {touchingStart, mode2, touchingEnd}));
    // The mask is indexed by record mode: "01" admits mode 1 only, "001" mode 2 only and "1" mode
    // 0 only. A mode beyond the mask's end counts as not wanted.
    EXPECT_EQ(query(kDay + 2000, kDay + 5000, "01"), (std::vector<std::string> {touchingStart, touchingEnd}));
    EXPECT_EQ(query(kDay + 2000, kDay + 5000, "001"), (std::vector<std::string> {mode2}));
    EXPECT_TRUE(query(kDay + 2000, kDay + 5000, "1").empty());
}

TEST_F(Catalogue, BadQueriesLeaveTheLastResult) {
    add(rootA, kDay + 1000, kDay + 2000);
    MyLib::CRecordProfile_V profile;
    profile.m_S_SetSearchFolder(&roots);
    ASSERT_TRUE(profile.m_F_b_QueryRecord(kDay, kDay + 3000, "11", 4));
    ASSERT_EQ(profile.m_F_r_GetRecInfoList().size(), 1u);
    // In turn an empty time range, a negative channel, an empty mask and a zero start time. Each
    // must be refused before the stored list is touched, which the size check after them proves.
    EXPECT_FALSE(profile.m_F_b_QueryRecord(kDay + 5, kDay + 5, "11", 4));
    EXPECT_FALSE(profile.m_F_b_QueryRecord(kDay, kDay + 3000, "11", -1));
    EXPECT_FALSE(profile.m_F_b_QueryRecord(kDay, kDay + 3000, "", 4));
    EXPECT_FALSE(profile.m_F_b_QueryRecord(0, kDay + 3000, "11", 4));
    EXPECT_EQ(profile.m_F_r_GetRecInfoList().size(), 1u);
    // Neither a profile without roots nor a plain base object can answer the arguments that
    // succeeded above.
    MyLib::CRecordProfile_V noRoots;
    EXPECT_FALSE(noRoots.m_F_b_QueryRecord(kDay, kDay + 3000, "11", 4));
    MyLib::CRecordProfile base;
    EXPECT_FALSE(base.m_F_b_QueryRecord(kDay, kDay + 3000, "11", 4));
}

TEST_F(Catalogue, TwoRootsWithTheSameStartListTheLaterRootFirst) {
    const auto a = add(rootA, kDay + 1000, kDay + 2000);
    const auto b = add(rootB, kDay + 1000, kDay + 2000);
    const auto next = add(rootB, kDay + 3000, kDay + 4000);
    // rootB comes after rootA in `roots`, yet its record leads on the equal start time. The third
    // record shows that time still decides otherwise.
    EXPECT_EQ(query(kDay, kDay + 10'000), (std::vector<std::string> {b, a, next}));
}

TEST_F(Catalogue, TheOlderTreeWithoutUtcIsReadToo) {
    const auto path = add(rootA, kDay + 1000, kDay + 2000);
    RecFixture::toOldDayFolders(rootA);
    // Built from the folder as it is now plus the bare file name, so the query has to report where
    // the file lies and not the path it was added under.
    const std::string old = rootA + "/20140730/CH004/" + fileNameOf(path);
    EXPECT_EQ(query(kDay, kDay + 10'000), (std::vector<std::string> {old}));
}

TEST_F(Catalogue, ALargeEncodingValueIsReplacedFromTheDataFile) {
    const auto first = add(rootA, kDay + 1000, kDay + 2000, 1, 0);
    // Field 25 of the first record made larger than 16 bits: the data file's header says 0.
    const std::string catalogue = folderOf(first) + "v_fileindex";
    auto bytes = readFileBytes(catalogue);
    // 0x10000 is the smallest value that needs more than 16 bits. The record was added with
    // encoding 0, so the header in the data file still holds 0.
    putU64(bytes.data() + 25, 0x10000);
    std::ofstream(catalogue, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    MyLib::CRecordProfile_V profile;
    profile.m_S_SetSearchFolder(&roots);
    ASSERT_TRUE(profile.m_F_b_QueryRecord(kDay, kDay + 10'000, "11", 4));
    ASSERT_EQ(profile.m_F_r_GetRecInfoList().size(), 1u);
    EXPECT_EQ(profile.m_F_r_GetRecInfoList().front().streamValue(), 0u);
}

TEST_F(Catalogue, RootsBeyondTheTwentySixthAreNotSearched) {
    std::vector<std::string> many;
    for (int i = 0; i < 27; ++i)
        many.push_back(tempDir() + "/r" + std::to_string(i));
    // Index 25 is the twenty-sixth root, the last one searched. The record in the twenty-seventh
    // lies within the queried time as well, so only its root can keep it out.
    const auto inside = add(many[25], kDay + 1000, kDay + 2000);
    add(many[26], kDay + 3000, kDay + 4000);
    roots = many;
    EXPECT_EQ(query(kDay, kDay + 10'000), (std::vector<std::string> {inside}));
}

TEST_F(Catalogue, AFullPathTooLongForTheNameFieldIsSkipped) {
    const std::string deep = tempDir() + "/" + std::string(240, 'd');
    // Folders and file name add 42 characters to the root, so the full path is longer than 280.
    // add() itself expects the catalogue write to succeed; it is the query that has to leave the
    // record out.
    add(deep, kDay + 1000, kDay + 2000);
    roots = {deep};
    EXPECT_TRUE(query(kDay, kDay + 10'000).empty());
}

TEST_F(Catalogue, FirstRecordProbeAndCataloguePaths) {
    add(rootA, kDay + 1000, kDay + 2000);
    MyLib::CRecordProfile_V profile;
    profile.m_S_SetSearchFolder(&roots);
    // The record starts exactly at the end of this range, and that still counts. The next range
    // begins 1 ms after the start and finds nothing although the recording runs until kDay + 2000,
    // so the probe goes by start times alone.
    EXPECT_TRUE(profile.m_F_b_GetFirstRecordByTimeRange(kDay, kDay + 1000, 4));
    EXPECT_FALSE(profile.m_F_b_GetFirstRecordByTimeRange(kDay + 1001, kDay + 9000, 4));
    // A second stream's folder with a four-digit channel.
    const std::string second = rootB + "/20140730UTC/CH1004/VCH1004" + std::to_string(kDay + 500) + ".img1";
    fs::create_directories(fs::path(second).parent_path());
    std::ofstream(second) << "";
    // The file is empty and no catalogue was written for it, so the start time can only come from
    // its name, kDay + 500. It also shows that a four-digit channel and the ".img1" extension are
    // recognised.
    EXPECT_TRUE(profile.m_F_b_GetFirstRecordByTimeRange(kDay, kDay + 600, 1004));

    std::vector<std::string> paths;
    MyLib::CRecordProfile::m_S_GetFileIndex(&roots, kDay, kDay + 1000, 4, paths);
    // rootB has a folder for that day but none for channel 4, so only rootA's catalogue is named.
    EXPECT_EQ(paths, (std::vector<std::string> {rootA + "/20140730UTC/CH004/v_fileindex"}));
    std::vector<std::string> names;
    // The record ends at kDay + 2000, so a range starting there still touches it, while one
    // starting 1 ms later does not.
    MyLib::CRecordProfile::m_S_GetFileNemeFormIndex(paths[0].c_str(), kDay + 2000, kDay + 3000, "11", names);
    EXPECT_EQ(names.size(), 1u);
    names.clear();
    MyLib::CRecordProfile::m_S_GetFileNemeFormIndex(paths[0].c_str(), kDay + 2001, kDay + 3000, "11", names);
    EXPECT_TRUE(names.empty());
}

} // namespace
} // namespace dud::test
