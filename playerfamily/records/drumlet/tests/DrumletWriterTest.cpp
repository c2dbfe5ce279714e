// The writers driven through real shared records: file switches, pre-alarm, modes and
// failures, checked by reading the trees back; and a fixture tree decoded through Murrowell.

#include "RecordingTimes.h"

#include <drumlet/CRecord.h>
#include <drumlet/CRecordProfile.h>
#include <lumbrith/Lumbrith.h>
#include <murrowell/CFfmpegDec_H264.h>
#include <murrowell/CFfmpegDec_MJPG.h>
#include <murrowell/CFfmpegDec_MPG4.h>
#include <recfixture/RecFixture.h>
#include <sarnoth/CEnvObj.h>
#include <sarnoth/CMyRegKey.h>
#include <testsupport/TestEnvironment.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace dud::test {
namespace {

using namespace dud::drumlet;

// The start times of the files with that extension, from their names.
std::vector<uint64_t> startsOf(const std::string& root, const std::string& extension) {
    std::vector<uint64_t> out;
    // The name holds six characters, such as VCH000, before the start time; stoull reads the
    // digits and stops at the dot.
    for (const std::string& path : filesWithExtension(root, extension))
        out.push_back(std::stoull(fileNameOf(path).substr(6)));
    std::sort(out.begin(), out.end());
    return out;
}

// The times are unsigned, so one before kT0 would wrap to a huge number and not turn negative.
std::vector<uint64_t> relative(std::vector<uint64_t> times) {
    for (auto& t : times)
        t -= kT0;
    return times;
}

// Frame headers of a data file: {offset, header}.
std::vector<std::pair<size_t, FrameHeader>> framesOf(const std::string& path) {
    const auto bytes = readFileBytes(path);
    std::vector<std::pair<size_t, FrameHeader>> out;
    // Behind the 96-byte file header, a step is the 20-byte frame header plus its data length. The
    // walk ends when no whole header fits, so a last frame whose data is cut short is still
    // listed. The header is copied out because a frame need not start at an aligned address.
    for (size_t p = kHeaderSize; p + sizeof(FrameHeader) <= bytes.size();) {
        FrameHeader f;
        std::memcpy(&f, &bytes[p], sizeof f);
        out.emplace_back(p, f);
        p += sizeof f + f.nLength;
    }
    return out;
}

// A case sets limits through the fixture's system() or camera(), sends frames, and usually lets
// the writer go out of scope before it reads the folder, since that closes the last file. The
// folder is named after the test, which keeps the cases apart.
class Writer : public testing::Test {
protected:
    Writer() : root(tempDir() + "/" + testing::UnitTest::GetInstance()->current_test_info()->name()), fixture({root}) {
        header = RecFixture::videoHeader(plan);
    }
    // One raw frame of `size` bytes at kT0 + ms.
    void frame(MyLib::CRecord& w, uint64_t ms, bool key, unsigned size = 50) {
        // On disk a frame takes 20 bytes plus size, so 70 by default. The header is handed over
        // with each call, which lets a case change the camera name or the channel between frames.
        std::vector<unsigned char> payload(size, static_cast<unsigned char>(ms / 1000));
        w.m_S_Write(MyLib::RECORD_VIDEO, &header, kT0 + ms, payload.data(), size, key, 0, 0);
    }
    // One key frame a second from 0 to seconds - 1; `before(s)` runs first.
    void seconds(MyLib::CRecord& w, int count, const std::function<void(int)>& before = {}) {
        for (int s = 0; s < count; ++s) {
            if (before)
                before(s);
            frame(w, static_cast<uint64_t>(s) * 1000, true);
        }
    }
    std::vector<CatalogueRecord> catalogue() {
        const auto bytes = readFileBytes(root + "/20140730UTC/CH000/v_fileindex");
        return parseCatalogue(MyLib::RECORD_VIDEO, bytes.data(), bytes.size(), true);
    }

    // Must stay declared before fixture: members are initialised in the order of declaration, and
    // the fixture is built from root.
    std::string root;
    RecFixture fixture;
    VideoPlan plan;
    MyLib::FILE_HEADER header {};
};

// With a span of 3000, the key frame exactly 3000 after the start of a file already switches. The
// frame at 2500 is the last one of the first file, so that file ends at 2500 and not at 3000.
TEST_F(Writer, SwitchesAtTheFirstKeyFrameAfterTheSpan) {
    fixture.system().FileSpanMs = 3000;
    {
        MyLib::CRecord w(&fixture.env());
        frame(w, 0, false);   // before any key frame: dropped
        for (int s = 0; s < 7; ++s) {
            frame(w, s * 1000, true);
            frame(w, s * 1000 + 500, false);
        }
    }
    EXPECT_EQ(relative(startsOf(root, ".img")), (std::vector<uint64_t> {0, 3000, 6000}));
    EXPECT_TRUE(filesWithExtension(root, ".img1").empty());
    const auto records = catalogue();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].endTm() - kT0, 2500u);
    EXPECT_EQ(records[2].endTm() - kT0, 6500u);
    // Key-offset chain and the index of the first file.
    const std::string first = root + "/20140730UTC/CH000/VCH000" + std::to_string(kT0) + ".img";
    const auto frames = framesOf(first);
    ASSERT_EQ(frames.size(), 6u);
    EXPECT_EQ(frames[0].first, 96u);
    // A frame names the offset of the latest key frame before it, and so does a key frame. At 70
    // bytes a frame the offsets are 96, 166, 236: frame 2 is a key frame and names 96, frame 3
    // names 236. The very first has none before it and holds 0.
    EXPECT_EQ(+frames[0].second.nKeyOffset, 0u);
    EXPECT_EQ(+frames[1].second.nKeyOffset, 96u);
    EXPECT_EQ(+frames[2].second.nKeyOffset, 96u);
    EXPECT_EQ(+frames[3].second.nKeyOffset, frames[2].first);
    const auto index = readFileBytes(replaceExtension(first, "dat"));
    const IndexRead entries = parseIndex(index.data(), index.size());
    // Three key frames give four entries, since the first is entered twice. Entry 3 is therefore
    // the third key frame, which is frame 4 of the file.
    ASSERT_EQ(entries.entries.size(), 4u);
    EXPECT_EQ(+entries.entries[3].nOffset, frames[4].first);
    EXPECT_EQ(records[0].fileSize(), std::filesystem::file_size(first));
}

TEST_F(Writer, SwitchesOnSizeAndOnTheUtcDay) {
    fixture.system().MaxFileSize = 100;
    {
        MyLib::CRecord w(&fixture.env());
        frame(w, 0, true, 10);     // 96 + 30: over 100 after the first frame
        // The file is already over the limit, yet this frame still goes into it because it is no
        // key frame. The switch waits for the one at 1000.
        frame(w, 200, false, 10);
        frame(w, 1000, true, 10);
    }
    EXPECT_EQ(relative(startsOf(root, ".img")), (std::vector<uint64_t> {0, 1000}));

    const std::string night = root + "night";
    fixture.setRoot(night);
    // Raised so that size does not cause the next switch, leaving the change of day as the reason.
    fixture.system().MaxFileSize = 1 << 20;
    const uint64_t beforeMidnight = 1406764799000;   // 2014-07-30 23:59:59 UTC
    {
        MyLib::CRecord w(&fixture.env());
        // Six frames half a second apart, with key frames on the full seconds. Midnight comes 1000
        // after the start and falls on a key frame, so the file of the new day begins exactly
        // there.
        for (uint64_t t = beforeMidnight; t < beforeMidnight + 3000; t += 500)
            w.m_S_Write(MyLib::RECORD_VIDEO, &header, t, reinterpret_cast<const unsigned char*>("abc"), 3,
                        t % 1000 == 0, 0, 0);
    }
    EXPECT_EQ(filesWithExtension(night + "/20140730UTC", ".img").size(), 1u);
    EXPECT_EQ(startsOf(night + "/20140731UTC", ".img"), (std::vector<uint64_t> {beforeMidnight + 1000}));
}

TEST_F(Writer, ACameraNameChangeOpensANewFileAtTheNextKeyFrame) {
    {
        MyLib::CRecord w(&fixture.env());
        frame(w, 0, true);
        std::strcpy(header.szCamName, "Renamed");
        frame(w, 500, false);   // not a key frame: still the old file
        frame(w, 1000, true);
    }
    const auto records = catalogue();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].camName(), "Cam");
    // The frame at 500 was sent with the new name already, but it lands in the old file, whose
    // record keeps the old name.
    EXPECT_EQ(records[0].endTm(), kT0 + 500);
    EXPECT_EQ(records[1].camName(), "Renamed");
}

TEST_F(Writer, ContinuousModeMarksEveryFrameAndStoresTheRoot) {
    {
        MyLib::CRecord w(&fixture.env());
        seconds(w, 2);
        EXPECT_EQ(w.m_F_n_GetAlarmTm(), kT0);   // state 0 to 1 at the first frame
        EXPECT_FALSE(w.m_F_n_IsTmpFile());
        EXPECT_EQ(w.m_F_n_GetFileOpenTm(), kT0);
        EXPECT_EQ(w.m_F_n_GetRecMode(), 0x81);
    }
    for (const auto& [offset, f] : framesOf(filesWithExtension(root, ".img").at(0)))
        EXPECT_EQ(f.nFlags & 0x7F, 1);
    EXPECT_TRUE(filesWithExtension(root, ".timg").empty());
    EXPECT_EQ(MyLib::CMyRegKey().m_F_s_ReadSZ("System", "LastRecordPath", ""), root);
}

struct PreAlarmCase {
    const char* label;
    int eventSecond;
    uint64_t preAlarmMs;
    std::vector<uint64_t> kept;   // starts of the ".img" files, relative
};

class PreAlarm : public Writer, public testing::WithParamInterface<PreAlarmCase> {};

// Before the event, files of 1 s pile up as pending ".timg" files. At the next switch after it,
// those that end later than the event time less the window become ".img" files, and the rest are
// deleted with their index. From the event on, the span of 3 s applies, counted from the start of
// the file then open.
TEST_P(PreAlarm, RecentPendingFilesBecomeRecordingsAtTheNextSwitch) {
    MyLib::CAM_INFO_S& cam = fixture.camera(0);
    cam.RecordMode = 2;
    cam.PreAlarmMs = GetParam().preAlarmMs;
    fixture.system().PreAlarmFileSpanMs = 1000;
    fixture.system().FileSpanMs = 3000;
    {
        MyLib::CRecord w(&fixture.env());
        // The event is set ahead of the frame, so the frame of that same second already carries
        // state 2.
        seconds(w, 10, [&](int s) { cam.EventActive = s >= GetParam().eventSecond ? 1 : 0; });
    }
    EXPECT_EQ(relative(startsOf(root, ".img")), GetParam().kept);
    EXPECT_TRUE(filesWithExtension(root, ".timg").empty());
    EXPECT_TRUE(filesWithExtension(root, ".tdat").empty());
    const auto records = catalogue();
    ASSERT_EQ(records.size(), GetParam().kept.size());
    for (size_t i = 0; i < records.size(); ++i) {
        // Each promoted file keeps its own times in its record.
        EXPECT_EQ(records[i].startTm(), kT0 + GetParam().kept[i]);
        EXPECT_TRUE(std::filesystem::exists(root + "/20140730UTC/CH000/" +
                                            replaceExtension(records[i].name(), "dat")));
    }
    // Frames before the event carry state 0, from the event on state 2.
    for (const std::string& path : filesWithExtension(root, ".img"))
        for (const auto& [offset, f] : framesOf(path))
            EXPECT_EQ(f.nFlags & 0x7F, f.nTime >= kT0 + GetParam().eventSecond * 1000u ? 2 : 0) << path;
}

// In "early" the cut is 2000 - 2000 = 0: the file of second 0 ends there and goes, while the one
// from 1000 runs on to 4000, and 7000 follows. In "late" the cut is 6000 - 2000 = 4000, so the
// file holding just the frame at 4000 is dropped, and the one from 5000 lasts until 8000.
INSTANTIATE_TEST_SUITE_P(
    Events, PreAlarm,
    testing::Values(PreAlarmCase {"early", 2, 2000, {1000, 4000, 7000}},
                    PreAlarmCase {"late", 6, 2000, {5000, 8000}},
                    // A window longer than the whole recording keeps everything, never wraps.
                    PreAlarmCase {"hugeWindow", 6, UINT64_MAX / 2, {0, 1000, 2000, 3000, 4000, 5000, 8000}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Writer, TheFirstPromotedIndexStartsAfterTheCut) {
    MyLib::CAM_INFO_S& cam = fixture.camera(0);
    cam.RecordMode = 3;
    cam.PreAlarmMs = 1500;
    // The pending span of 3000 is not used up when the event comes at 2000, so the event falls
    // inside the first file, and that file reaches back further than the window of 1500.
    fixture.system().PreAlarmFileSpanMs = 3000;
    fixture.system().FileSpanMs = 4000;
    {
        MyLib::CRecord w(&fixture.env());
        seconds(w, 9, [&](int s) { cam.EventActive = s >= 2 ? 1 : 0; });
    }
    // The pre-alarm file [0, 3000] is promoted; its start entry skips to the key frame after
    // 2000 - 1500 = 500.
    const std::string first = root + "/20140730UTC/CH000/VCH000" + std::to_string(kT0) + ".img";
    const auto index = readFileBytes(replaceExtension(first, "dat"));
    const IndexRead entries = parseIndex(index.data(), index.size());
    ASSERT_GE(entries.entries.size(), 3u);
    // The first entry, otherwise a copy of the second, now names the key frame at 1000. The
    // entries behind it still start with the frame at 0.
    EXPECT_EQ(+entries.entries[0].nTime, kT0 + 1000);
    EXPECT_EQ(+entries.entries[1].nTime, kT0);
}

TEST_F(Writer, SwitchingRecordingOffClosesAndDropsPendingFiles) {
    MyLib::CAM_INFO_S& cam = fixture.camera(0);
    cam.RecordMode = 2;
    // A window of 60 s outlasts the four seconds, so no pending file expires and four are there to
    // be dropped.
    cam.PreAlarmMs = 60'000;
    fixture.system().PreAlarmFileSpanMs = 1000;
    MyLib::CRecord w(&fixture.env());
    seconds(w, 4);
    EXPECT_EQ(filesWithExtension(root, ".timg").size(), 4u);
    // The writer acts on this at its next write: that call closes the open file, deletes the
    // pending ones and stores nothing of its own frame.
    fixture.system().RecordEnable = 0;
    frame(w, 4000, true);
    EXPECT_FALSE(w.m_F_n_IsOpen());
    EXPECT_TRUE(filesWithExtension(root, ".timg").empty());
    EXPECT_TRUE(filesWithExtension(root, ".img").empty());
}

TEST_F(Writer, CloseCounterPostponesSwitches) {
    fixture.system().FileSpanMs = 1000;
    {
        MyLib::CRecord w(&fixture.env());
        frame(w, 0, true);
        // The counter is static and so shared between writers. While it is set, the switches due
        // at 1000 and 2000 are put off. It has to be back at 0 before the case ends, or later
        // cases could find their switches postponed too.
        MyLib::CRecord::vm_nCloseCount = 5;
        frame(w, 1000, true);
        frame(w, 2000, true);
        MyLib::CRecord::vm_nCloseCount = 0;
        frame(w, 3000, true);
    }
    EXPECT_EQ(relative(startsOf(root, ".img")), (std::vector<uint64_t> {0, 3000}));
}

TEST_F(Writer, NothingIsWrittenWithoutRootCameraRecordOrWritableFolder) {
    // A channel above 64 has no camera record: frames are dropped.
    header.nChannel = 70;
    {
        MyLib::CRecord w(&fixture.env());
        seconds(w, 2);
        EXPECT_FALSE(w.m_F_n_IsOpen());
    }
    // Back to a channel that has a camera record, so that the empty root is what stops the frames.
    header.nChannel = 0;
    fixture.setRoot("");
    {
        MyLib::CRecord w(&fixture.env());
        seconds(w, 2);
    }
    EXPECT_TRUE(filesWithExtension(root, ".img").empty());

    // A root below a plain file cannot be created: the open failure is logged, nothing stays.
    const std::string blocker = root + "blocker";
    // The temporary stream closes the file at the end of the statement. A folder cannot be made
    // below a plain file, so the open fails whatever rights the user has.
    std::ofstream(blocker) << "x";
    fixture.setRoot(blocker + "/rec");
    {
        MyLib::CRecord w(&fixture.env());
        seconds(w, 2);
        EXPECT_FALSE(w.m_F_n_IsOpen());
    }
    std::vector<MyLib::st_SystemLogEntry> log;
    MyLib::CSystemLog(nullptr).m_S_ReadAll(log);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().nCode, 11);
    EXPECT_NE(log.back().strText.find(blocker), std::string::npos);
}

// ---- the audio and text writer

class AudioTextWriter : public Writer {
protected:
    // The width and height fields carry 64 and 8 here, and the catalogue record is later expected
    // to hold their quotient.
    MyLib::FILE_HEADER audioHeader() {
        MyLib::FILE_HEADER h {};
        std::strcpy(h.szCamName, "Mic");
        h.nWidth = 64;
        h.nHeight = 8;
        h.nEncoding = 1;
        h.nFourCC = fourCC("G711");
        return h;
    }
    // ms counts from kT0, whereas alarm is an absolute time, with 0 for none.
    void write(MyLib::CRecordAT& w, uint64_t ms, bool key, uint64_t alarm = 0) {
        const unsigned char payload[4] = {1, 2, 3, 4};
        w.m_S_Write(kT0 + ms, payload, 4, key, 1, alarm);
    }
};

TEST_F(AudioTextWriter, HeaderAndDoubleEntryComeWithTheFirstKeyFrame) {
    const MyLib::FILE_HEADER h = audioHeader();
    {
        MyLib::CRecordAT w(&fixture.env());
        // The file is named after the time given here, though its content and its catalogue record
        // begin with the first key frame, 100 ms later.
        w.m_S_OpenFile(MyLib::RECORD_AUDIO, &h, kT0, false, 0);
        write(w, 0, false);   // before the first key frame: no trace
        write(w, 100, true);
        write(w, 300, false);
        write(w, 500, true);
        w.m_S_CloseFile();
    }
    const std::string base = root + "/20140730UTC/CH000/ACH000" + std::to_string(kT0);
    const auto frames = framesOf(base + ".img");
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].first, 96u);
    EXPECT_EQ(+frames[0].second.nTime, kT0 + 100);
    // The key frame bit 0x80 together with the 1 that write() passes.
    EXPECT_EQ(+frames[0].second.nFlags, 0x81);
    EXPECT_EQ(+frames[2].second.nKeyOffset, 96u);
    const auto index = readFileBytes(base + ".dat");
    const IndexRead entries = parseIndex(index.data(), index.size());
    ASSERT_EQ(entries.entries.size(), 3u);
    EXPECT_EQ(+entries.entries[0].nTime, +entries.entries[1].nTime);
    EXPECT_EQ(+entries.entries[1].nOffset, 96u);
    const auto bytes = readFileBytes(root + "/20140730UTC/CH000/a_fileindex");
    const auto records = parseCatalogue(MyLib::RECORD_AUDIO, bytes.data(), bytes.size(), true);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].startTm(), kT0 + 100);
    EXPECT_EQ(records[0].endTm(), kT0 + 500);
    EXPECT_EQ(records[0].bytes[304], 8);   // 64 / 8
}

TEST_F(AudioTextWriter, OtherKindsGetTheLetterNAndNoCatalogue) {
    const MyLib::FILE_HEADER h = audioHeader();
    {
        MyLib::CRecordAT w(&fixture.env());
        w.m_S_OpenFile(MyLib::RECORD_VIDEO, &h, kT0, false, 0);
        write(w, 0, true);
    }
    // Without a catalogue the file keeps its open name for the repair pass to find.
    const auto files = filesWithExtension(root, ".img1");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(fileNameOf(files[0]).substr(0, 3), "NCH");
    EXPECT_FALSE(std::filesystem::exists(root + "/20140730UTC/CH000/v_fileindex"));
}

TEST_F(AudioTextWriter, AFileClosedBeforeAnyKeyFrameLeavesNothing) {
    const MyLib::FILE_HEADER h = audioHeader();
    {
        MyLib::CRecordAT w(&fixture.env());
        w.m_S_OpenFile(MyLib::RECORD_TEXT, &h, kT0, false, 0);
        write(w, 0, false);
        w.m_S_CloseFile();
    }
    EXPECT_TRUE(filesWithExtension(root, ".img1").empty());
    EXPECT_TRUE(filesWithExtension(root, ".img").empty());
    EXPECT_TRUE(filesWithExtension(root, ".dat").empty());
}

TEST_F(AudioTextWriter, ANewAlarmTimeMakesRecentPreAlarmFilesPermanent) {
    fixture.camera(0).PreAlarmMs = 1500;
    const MyLib::FILE_HEADER h = audioHeader();
    MyLib::CRecordAT w(&fixture.env());
    for (int s = 0; s < 4; ++s) {
        // Opening the next file closes the one before, so the loop needs no m_S_CloseFile. The
        // files have their last frames at 500, 1500, 2500 and 3500, and they stay pending because
        // no alarm time has been given yet.
        w.m_S_OpenFile(MyLib::RECORD_AUDIO, &h, kT0 + s * 1000, true, 0);
        write(w, s * 1000, true);
        write(w, s * 1000 + 500, true);
    }
    // The alarm at 3200 keeps what ends after 1700: the files of seconds 2 and 3.
    write(w, 3600, true, kT0 + 3200);
    w.m_S_CloseFile();
    EXPECT_EQ(relative(startsOf(root, ".img")), (std::vector<uint64_t> {2000, 3000}));
    EXPECT_TRUE(filesWithExtension(root, ".timg").empty());

    // With recording off, a write to the closed writer drops every pending file.
    w.m_S_OpenFile(MyLib::RECORD_AUDIO, &h, kT0 + 5000, true, kT0 + 3200);
    write(w, 5000, true, kT0 + 3200);
    w.m_S_CloseFile();
    // The alarm time equals the one seen before, so it is no new alarm, and this file stays
    // pending.
    EXPECT_EQ(filesWithExtension(root, ".timg").size(), 1u);
    fixture.system().RecordEnable = 0;
    write(w, 6000, true, kT0 + 3200);
    EXPECT_TRUE(filesWithExtension(root, ".timg").empty());
}

// ---- a fixture tree decodes back to its colours and its catalogues list it exactly

struct CodecCase {
    const char* label;
    VideoCodec codec;
};

class FixtureTree : public testing::TestWithParam<CodecCase> {};

// The object is released through its own m_S_DeleteSelf, which the deleter calls in place of
// delete. The casts give the branches of the conditional one common type. A codec other than H264
// and Mpeg4 ends up with the MJPG decoder.
std::unique_ptr<CFfmpegDecV, void (*)(CFfmpegDecV*)> decoderFor(VideoCodec codec) {
    CFfmpegDecV* d = codec == VideoCodec::H264    ? static_cast<CFfmpegDecV*>(new CFfmpegDec_H264(0, 0, false))
                     : codec == VideoCodec::Mpeg4 ? static_cast<CFfmpegDecV*>(new CFfmpegDec_MPG4(0, 0, false))
                                                  : static_cast<CFfmpegDecV*>(new CFfmpegDec_MJPG(0, 0, false));
    return {d, [](CFfmpegDecV* p) { p->m_S_DeleteSelf(nullptr); }};
}

TEST_P(FixtureTree, FramesDecodeToTheirColoursAndCataloguesListTheFiles) {
    const std::string root = tempDir() + "/tree" + GetParam().label;
    RecFixture fixture({root});
    // Four seconds at a span of 2000 make two files, which the catalogue must list in the same
    // order as the folder listing.
    fixture.system().FileSpanMs = 2000;
    VideoPlan plan;
    plan.codec = GetParam().codec;
    plan.channel = 5;
    plan.startMs = kT0;
    plan.seconds = 4;
    fixture.writeVideo(plan);

    MyLib::CRecordProfile_V profile;
    profile.m_S_SetSearchFolder(&fixture.roots());
    ASSERT_TRUE(profile.m_F_b_QueryRecord(kT0, kT0 + 10'000, "11111", 5));
    std::vector<std::string> listed;
    for (const auto& r : profile.m_F_r_GetRecInfoList())
        listed.push_back(r.name());
    EXPECT_EQ(listed, filesWithExtension(root, ".img"));
    ASSERT_EQ(listed.size(), 2u);

    std::vector<uint8_t> picture(320 * 240 * 3 / 2);
    int decoded = 0, keys = 0;
    for (const std::string& path : listed) {
        // A fresh decoder for each file shows that a file can be decoded without the one before
        // it.
        auto decoder = decoderFor(plan.codec);
        const auto bytes = readFileBytes(path);
        for (const auto& [offset, f] : framesOf(path)) {
            // The data starts behind the 20-byte frame header. A 320 x 240 picture in YV12 takes
            // 76800 bytes of Y and 19200 each of V and U, which makes the 115200 of the buffer.
            CFfmpegDecV::stDef_DecParam param {&bytes[offset + 20], static_cast<int32_t>(f.nLength), picture.data(),
                                               320 * 240, nullptr};
            if (!(f.nFlags & kKeyFrameBit))
                continue;
            ++keys;
            if (decoder->m_F_n_Decoder(param) <= 0)
                continue;
            ++decoded;
            // Colours go by the second since kT0 and not since the start of the file, so the
            // second file begins with the colour of second 2.
            const int second = static_cast<int>((f.nTime - kT0) / 1000);
            const Yuv want = colourOf(second);
            EXPECT_NEAR(picture[320 * 120 + 160], want.y, 6) << path << " second " << second;
            // Past the 76800 bytes of Y, the index 80 * 60 + 40 = 4840 is row 30, column 40 of a V
            // plane 160 wide. The tolerance of 6 leaves room for lossy coding.
            EXPECT_NEAR(picture[320 * 240 + 80 * 60 + 40], want.v, 6);   // YV12: V before U
        }
    }
    EXPECT_GE(keys, 4);   // at least every 1-second group's key frame
    // The loop skips key frames that fail to decode, so this comparison is what reports them.
    EXPECT_EQ(decoded, keys);
}

INSTANTIATE_TEST_SUITE_P(Codecs, FixtureTree,
                         testing::Values(CodecCase {"H264", VideoCodec::H264}, CodecCase {"Mpeg4", VideoCodec::Mpeg4},
                                         CodecCase {"Mjpeg", VideoCodec::Mjpeg}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(FixtureAudio, EveryCodecAndTextStreamIsWrittenAndCatalogued) {
    const std::string root = tempDir() + "/sound";
    RecFixture fixture({root});
    int channel = 0;
    for (AudioCodec codec : {AudioCodec::G711ALaw, AudioCodec::G711ULaw, AudioCodec::G726Rtp,
                             AudioCodec::G726BigEndian}) {
        AudioPlan plan;
        // A channel of its own for each codec keeps the streams apart, so a query finds exactly
        // one record.
        plan.channel = channel++;
        plan.codec = codec;
        plan.startMs = kT0;
        plan.seconds = 2;
        fixture.writeAudio(plan);
        MyLib::CRecordProfile_A profile;
        profile.m_S_SetSearchFolder(&fixture.roots());
        ASSERT_TRUE(profile.m_F_b_QueryRecord(kT0, kT0 + 5000, "11", plan.channel));
        ASSERT_EQ(profile.m_F_r_GetRecInfoList().size(), 1u);
        const auto& r = profile.m_F_r_GetRecInfoList().front();
        EXPECT_EQ(r.codec(), fourCCOf(codec));
        // Of the camera's record type, as its video: a search by type finds the sound with it.
        EXPECT_EQ(r.recordMode(), fixture.camera(plan.channel).RecordMode);
        // 2 s of 8000 samples a second in 200-ms frames.
        const size_t payload = codec == AudioCodec::G726Rtp || codec == AudioCodec::G726BigEndian ? 8000 : 16000;
        // Ten frames with 20 header bytes each follow the 96-byte file header. At one byte a
        // sample the total is 96 + 200 + 16000 = 16296; G726 takes half a byte here, which gives
        // 8296.
        EXPECT_EQ(r.fileSize(), 96 + 10 * 20 + payload);
    }
    fixture.writeText(9, kT0, 3);
    MyLib::CRecordProfile_T text;
    text.m_S_SetSearchFolder(&fixture.roots());
    ASSERT_TRUE(text.m_F_b_QueryRecord(kT0, kT0 + 5000, "11", 9));
    ASSERT_EQ(text.m_F_r_GetRecInfoList().size(), 1u);
    EXPECT_EQ(text.m_F_r_GetRecInfoList().front().streamValue(), 7u);
}

} // namespace
} // namespace dud::test

namespace dud::test {
namespace {

TEST(FixtureForms, VersionedIndexAndBackupDatabase) {
    const std::string root = tempDir() + "/forms";
    RecFixture fixture({root});
    VideoPlan plan;
    plan.startMs = kT0;
    plan.seconds = 3;
    fixture.writeVideo(plan);
    const auto files = filesWithExtension(root, ".img");
    ASSERT_EQ(files.size(), 1u);
    // Has to be read before the conversion, which replaces the ".dat" file in place.
    const auto plain = readFileBytes(replaceExtension(files[0], "dat"));
    ASSERT_TRUE(RecFixture::toVersionedIndex(files[0]));
    const auto bytes = readFileBytes(replaceExtension(files[0], "dat"));
    const IndexRead versioned = parseIndex(bytes.data(), bytes.size());
    EXPECT_TRUE(versioned.bVersioned);
    ASSERT_EQ(versioned.entries.size(), 3u);   // one per key frame, no start entry
    const IndexRead original = parseIndex(plain.data(), plain.size());
    for (size_t i = 0; i < 3; ++i) {
        // Shifted by one because the plain index begins with the doubled first key frame, which
        // the versioned one does not have.
        EXPECT_EQ(+versioned.entries[i].nOffset, +original.entries[i + 1].nOffset);
        EXPECT_EQ(+versioned.entries[i].nTime, +original.entries[i + 1].nTime);
    }
    // The last length runs from the last key frame to the end of the file, so it takes in the
    // frames that follow that key frame.
    EXPECT_EQ(versioned.lengths[2], std::filesystem::file_size(files[0]) - versioned.entries[2].nOffset);

    const std::string db = tempDir() + "/forms-backup/file.db";
    RecFixture::writeFileDb(db, root);
    MyLib::CRecordDB reader;
    reader.m_S_Open(db.c_str(), false);
    reader.m_S_GetAllRecord();
    ASSERT_EQ(reader.m_F_r_GetRecordList().size(), 1u);
    // Names in the database are relative to the root given to writeFileDb, so root and a slash
    // give the path on disk again.
    EXPECT_EQ(root + "/" + reader.m_F_r_GetRecordList()[0].szName, files[0]);
    EXPECT_EQ(reader.m_F_r_GetRecordList()[0].nStartMs, kT0);
}

} // namespace
} // namespace dud::test
