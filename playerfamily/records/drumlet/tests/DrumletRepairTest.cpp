// Repair, the two passes that find unclosed files, and deletion with companions.

#include "RecordingTimes.h"

#include <drumlet/CMyFile.h>
#include <drumlet/CRecordFn.h>
#include <drumlet/RecordFormats.h>
#include <lumbrith/Lumbrith.h>
#include <recfixture/RecFixture.h>
#include <testsupport/ChildProcess.h>
#include <testsupport/TestEnvironment.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "BuildPaths.h"

namespace dud::test {
namespace {

namespace fs = std::filesystem;
using namespace dud::drumlet;
// A closed fixture file of 3 s at 5 fps, and its bytes and index.
class Repair : public testing::Test {
protected:
    // Takes the closed file from disk as the reference: a repair is right when its output equals
    // these bytes. The assertion is fatal because files[0] is used next, and it keeps the case
    // from running on no file or the wrong one.
    void SetUp() override {
        source = tempDir() + "/source";
        RecFixture fixture({source});
        VideoPlan plan;
        plan.startMs = kT0;
        plan.seconds = 3;
        fixture.writeVideo(plan);
        const auto files = filesWithExtension(source, ".img");
        ASSERT_EQ(files.size(), 1u);
        data = readFileBytes(files[0]);
        index = readFileBytes(replaceExtension(files[0], "dat"));
        name = fileNameOf(files[0]);
    }
    // An unclosed copy (end time 0, no index) at root/<day>/CH000/<name>1.
    std::string unclosedCopy(const std::string& root, const std::string& day, std::vector<uint8_t> bytes = {}) {
        // Empty bytes stand for the whole reference file, so a zero-length file cannot be asked
        // for. Bytes passed in must reach to 96, as the end time at 88 takes eight of them.
        if (bytes.empty())
            bytes = data;
        putU64(bytes.data() + 88, 0);
        const std::string path = root + "/" + day + "/CH000/" + name + "1";
        writeBytes(path, bytes);
        return path;
    }
    uint64_t endTime() const { return getU64(data.data() + 88); }

    std::string source;
    std::vector<uint8_t> data;
    std::vector<uint8_t> index;
    std::string name;
};

// The copy differs from the reference in its end time and its missing index, and equality with
// both afterwards shows that the repair changes nothing else. The file keeps its ".img1" name
// here; the renaming is seen in the passes over the folders.
TEST_F(Repair, RebuildsTheIndexAndTheEndTime) {
    const std::string path = unclosedCopy(tempDir() + "/r", "20140730UTC");
    MyLib::FILE_HEADER header {};
    MyLib::CRecordFn::m_S_FixRecord(path.c_str(), header);
    EXPECT_EQ(header.nEndTm, endTime());
    EXPECT_EQ(header.nStartTm, kT0);
    EXPECT_EQ(readFileBytes(path), data);
    EXPECT_EQ(readFileBytes(replaceExtension(path, "dat")), index);
    const auto log = systemLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().nCode, 7);
    EXPECT_EQ(log.back().strText, "Fix " + path);
}

TEST_F(Repair, DamagedLengthsStopTheScan) {
    // The last frame cut short still sets the end time.
    std::vector<uint8_t> cut(data.begin(), data.end() - 3);
    std::string path = unclosedCopy(tempDir() + "/cut", "20140730UTC", cut);
    MyLib::FILE_HEADER header {};
    EXPECT_TRUE(fixRecord(path.c_str(), header));
    EXPECT_EQ(header.nEndTm, endTime());

    // A length that would run far past the end (or past 4 GiB) ends the scan at that frame.
    std::vector<uint8_t> damaged = data;
    // A frame is a 20-byte header, with the length in its first four bytes and the time at byte 8,
    // followed by the data, so the second frame lies at 96 + 20 + firstLength. In 32 bits
    // 0xFFFFFFF0 + 20 wraps to 4, and a scan adding that way would step on inside the file.
    const uint32_t firstLength = getU32(&damaged[96]);
    const size_t second = 96 + 20 + firstLength;
    putU32(&damaged[second], 0xFFFFFFF0u);
    path = unclosedCopy(tempDir() + "/long", "20140730UTC", damaged);
    EXPECT_TRUE(fixRecord(path.c_str(), header));
    // The header of the damaged frame is otherwise whole, so its time is the last one taken.
    EXPECT_EQ(header.nEndTm, getU64(&damaged[second + 8]));
    const auto rebuilt = readFileBytes(replaceExtension(path, "dat"));
    EXPECT_EQ(rebuilt.size(), 24u);   // the first key frame, twice

    // Only a header: an empty index, the end time stays 0.
    path = unclosedCopy(tempDir() + "/bare", "20140730UTC", std::vector<uint8_t>(data.begin(), data.begin() + 96));
    EXPECT_TRUE(fixRecord(path.c_str(), header));
    // The variable still held the end time of the file before, so 0 shows that the call sets it
    // anew.
    EXPECT_EQ(header.nEndTm, 0u);
    EXPECT_TRUE(readFileBytes(replaceExtension(path, "dat")).empty());
}

TEST_F(Repair, OnlyTodaySkipsAFileItsWriterHolds) {
    const std::string root = tempDir() + "/today";
    const std::string held = unclosedCopy(root, "20140730UTC");
    std::vector<uint8_t> other = data;
    const std::string free = root + "/20140730UTC/CH001/V" + name.substr(1) + "1";
    putU64(other.data() + 88, 0);
    writeBytes(free, other);
    ChildProcess child;
    ASSERT_TRUE(child.start(DRUMLET_CHILD, {"hold", held}));
    // The pass may start only after the other process reports its hold; before that the file would
    // look abandoned and be repaired.
    ASSERT_TRUE(child.waitForLine("held"));

    std::vector<std::string> roots {root};
    // Repair, renaming and the catalogue entry go together: the free file loses its trailing 1 and
    // gets one record in its own folder, while no catalogue appears beside the held one.
    findImg1AndFix(roots, 20140730, true);
    EXPECT_TRUE(fs::exists(held));   // left alone, no record
    EXPECT_FALSE(fs::exists(root + "/20140730UTC/CH000/v_fileindex"));
    EXPECT_FALSE(fs::exists(free));
    const std::string finalName = free.substr(0, free.size() - 1);
    EXPECT_EQ(readFileBytes(finalName), data);
    const auto catalogue = readFileBytes(root + "/20140730UTC/CH001/v_fileindex");
    const auto records = parseCatalogue(MyLib::RECORD_VIDEO, catalogue.data(), catalogue.size(), true);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].endTm(), endTime());
    EXPECT_EQ(records[0].name(), fileNameOf(finalName));
    child.writeLine("");
    EXPECT_EQ(child.waitExit(), 0);

    // Another day's folder is not today's business.
    findImg1AndFix(roots, 20140731, true);
    // The holder has exited by now, so the day asked for is the sole reason the file is passed
    // over.
    EXPECT_TRUE(fs::exists(held));
}

TEST_F(Repair, BeforeTodayTakesOnlyDayFolderNames) {
    const std::string root = tempDir() + "/before";
    std::vector<std::string> taken, left;
    // The split is a string comparison: "20140729UTC" sorts before "20140730", but "20140730UTC"
    // continues past it and sorts after, so the current day is expected to be left alone.
    for (const char* day : {"20140729UTC", "20140729", "20140730UTC"})
        (std::string(day) < "20140730" ? taken : left).push_back(unclosedCopy(root, day));
    // Seven digits, a foreign suffix, no digits at all, and nine digits before UTC: a day folder
    // has eight digits, alone or followed by UTC.
    for (const char* day : {"2014072", "20140729abc", "notes", "201407290UTC"})
        left.push_back(unclosedCopy(root, day));
    std::vector<std::string> roots {root};
    findImg1AndFix(roots, 20140730, false);
    for (const std::string& path : taken) {
        EXPECT_FALSE(fs::exists(path)) << path;
        EXPECT_TRUE(fs::exists(path.substr(0, path.size() - 1))) << path;
    }
    for (const std::string& path : left)
        EXPECT_TRUE(fs::exists(path)) << path;
}

struct DeleteCase {
    const char* label;
    const char* named;                  // the file passed in
    std::vector<const char*> present;   // files made first
    // Must be given in sorted order, because the names found are sorted before the comparison.
    std::vector<const char*> remaining;
};

class Delete : public testing::TestWithParam<DeleteCase> {};

TEST_P(Delete, RemovesTheFileItsCompanionsAndEmptyFolders) {
    const std::string folder = tempDir() + "/del/" + GetParam().label + "/20140730UTC/CH000/";
    fs::create_directories(folder);
    // Emptied parents are removed upwards, and this file keeps the climb from going past the "del"
    // folder.
    std::ofstream(tempDir() + "/del/keep") << "x";
    for (const char* f : GetParam().present)
        std::ofstream(folder + f) << "x";
    EXPECT_TRUE(MyLib::CRecordFn::m_F_n_DelFile((folder + GetParam().named).c_str()));
    std::vector<std::string> remaining;
    // The folder itself may be gone, and iterating a missing one would throw.
    if (fs::exists(folder))
        for (const auto& e : fs::directory_iterator(folder))
            remaining.push_back(e.path().filename().string());
    std::sort(remaining.begin(), remaining.end());
    EXPECT_EQ(remaining, std::vector<std::string>(GetParam().remaining.begin(), GetParam().remaining.end()));
    if (GetParam().remaining.empty()) {
        EXPECT_FALSE(fs::exists(tempDir() + "/del/" + GetParam().label));   // emptied parents go too
    }
    EXPECT_TRUE(fs::exists(tempDir() + "/del/keep"));
}

// What goes along depends on the extension: ".img" takes ".dat", ".timg" takes ".tdat", and
// ".img1" takes both the ".img" and the ".dat" of its name. Case does not matter, so ".TIMG" acts
// as ".timg" and leaves x.dat.
INSTANTIATE_TEST_SUITE_P(
    Files, Delete,
    testing::Values(DeleteCase {"img", "x.img", {"x.img", "x.dat", "y.img"}, {"y.img"}},
                    DeleteCase {"timg", "x.timg", {"x.timg", "x.tdat", "x.img"}, {"x.img"}},
                    DeleteCase {"img1", "x.img1", {"x.img1", "x.img", "x.dat"}, {}},
                    DeleteCase {"upper", "x.TIMG", {"x.TIMG", "x.tdat", "x.dat"}, {"x.dat"}}),
    [](const auto& info) { return std::string(info.param.label); });

// A file that is not there counts as deleted: the result is true, and the log line is written
// nevertheless.
TEST(DeleteMissing, IsSuccessWithANote) {
    const std::string path = tempDir() + "/nothing/x.img";
    EXPECT_TRUE(MyLib::CRecordFn::m_F_n_DelFile(path.c_str()));
    const auto log = systemLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().nCode, 7);
    EXPECT_EQ(log.back().strText, "Delete " + path);
}

} // namespace
} // namespace dud::test
