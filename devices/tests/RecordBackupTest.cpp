// Recording backups of both recorder kinds against the test recorder over loopback: recordings
// are written here field by field (data file, versioned key-frame index, catalogue), so sizes
// and counts are the test's own.

#include "PrivateTmpfs.h"
#include "backup/CRecBackup.h"

#include <devices/CWndNvrBase.h>
#include <devices/RecordBackup.h>

#include <drumlet/CLoadDataByFile.h>
#include <drumlet/CRecordProfile.h>
#include <drumlet/RecordFormats.h>
#include <recfixture/RecFixture.h>
#include <rpbrecorder/RpbRecorder.h>
#include <testsupport/ClosedPort.h>
#include <testsupport/FileSizeLimit.h>
#include <testsupport/FullListener.h>
#include <testsupport/LoopbackListener.h>
#include <testsupport/TestEnvironment.h>
#include <testsupport/WaitFor.h>
#include <tolliver/RpbPackets.h>

#include <gtest/gtest.h>

#include <platform/BinaryFile.h>
#include <platform/Debug.h>
#include <platform/PathParts.h>
#include <platform/Tick.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <numeric>
#include <sstream>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>


namespace dud::test {
namespace {

namespace fs = std::filesystem;
using drumlet::getU32;
using drumlet::getU64;
using drumlet::putU32;
using drumlet::putU64;

constexpr uint64_t kStart = 1406678400000 + 10 * 3'600'000;   // 2014-07-30 10:00 UTC
constexpr uint64_t kStep = 1000;                               // one GOP a second

struct Recording {
    std::string data, dat;
    std::vector<uint32_t> offsets, sizes;
};

// A data file of `sizes.size()` GOPs (GOP i filled with byte i), its versioned index and its
// catalogue record; with `startEntry` the index begins with the file's start entry, which shares
// the first GOP's time, offset and size.
Recording writeRecording(const std::string& root, int channel, char letter, const std::vector<uint32_t>& sizes,
                         const char* extension = ".img", bool startEntry = false) {
    Recording r;
    const std::string base = drumlet::dataFileBase(root, channel, letter, kStart);
    r.data = base + extension;
    r.dat = base + ".dat";
    fs::create_directories(fs::path(r.data).parent_path());
    MyLib::FILE_HEADER h {};
    std::strcpy(h.szCamName, "Cam");
    h.nChannel = static_cast<uint8_t>(channel);
    h.nRecordMode = 1;
    h.nWidth = 320;
    h.nHeight = 240;
    h.nFourCC = drumlet::fourCC("H264");
    h.nStartTm = kStart;
    h.nEndTm = kStart + kStep * sizes.size();
    std::vector<uint8_t> data(sizeof h);
    std::memcpy(data.data(), &h, sizeof h);
    std::vector<uint8_t> index(16);
    const CRecFunc::st_FileInfo info = CRecFunc::s_F_o_MakeFileInfo(1, "RecordDat");
    std::memcpy(index.data(), &info, 16);
    for (size_t i = 0; i < sizes.size(); ++i) {
        uint8_t e[16];
        putU64(e, kStart + kStep * i);
        putU32(e + 8, static_cast<uint32_t>(data.size()));
        putU32(e + 12, sizes[i]);
        r.offsets.push_back(static_cast<uint32_t>(data.size()));
        r.sizes.push_back(sizes[i]);
        if (startEntry && i == 0)
            index.insert(index.end(), e, e + 16);
        index.insert(index.end(), e, e + 16);
        data.insert(data.end(), sizes[i], static_cast<uint8_t>(i + 1));
    }
    std::ofstream(r.data, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    std::ofstream(r.dat, std::ios::binary).write(reinterpret_cast<const char*>(index.data()), static_cast<std::streamsize>(index.size()));
    MyLib::CRecordProfile().m_F_b_AddRecord(r.data.c_str(), &h, static_cast<int>(data.size()));
    return r;
}

std::vector<std::string> lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

size_t countStarting(const std::vector<std::string>& all, const std::string& head) {
    return static_cast<size_t>(std::count_if(all.begin(), all.end(), [&](const std::string& l) { return l.rfind(head, 0) == 0; }));
}

// The lines of `log` that tell of a backup's failure.
std::vector<std::string> failureLines(const std::string& log) {
    std::vector<std::string> out;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.find("Backup: ") != std::string::npos &&
            (line.find(" not backed up: ") != std::string::npos || line.find(" refused: ") != std::string::npos))
            out.push_back(line);
    return out;
}

std::vector<std::string> filesBelow(const std::string& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(folder, ec))
        if (e.is_regular_file())
            out.push_back(fs::relative(e.path(), folder).string());
    std::sort(out.begin(), out.end());
    return out;
}

// The files of a backup folder and their bytes.
std::map<std::string, std::vector<uint8_t>> folderBytes(const std::string& folder) {
    std::map<std::string, std::vector<uint8_t>> out;
    for (const std::string& f : filesBelow(folder))
        out[f] = readFileBytes(folder + "/" + f);
    return out;
}

// The video GOPs the playback loader finds below `root` for the channel: times and bytes.
struct Loaded {
    std::vector<uint64_t> times;
    std::vector<std::vector<uint8_t>> gops;
};
Loaded loadVideo(const std::string& root, int channel) {
    std::vector<std::string> roots {root};
    MyDef::st_PB_PathInfo paths {&roots, nullptr, nullptr};
    MyLib::CLoadDataByFile loader;
    loader.m_S_SetPathInfo(&paths);
    std::string mask = "11111";
    MyDef::st_PB_SearchInfo search {kStart, kStart + 3600'000, mask.data(), channel};
    loader.m_S_LoadIndex(&search);
    Loaded out;
    const uint8_t* table = loader.m_F_p_GetIndexTable_V();
    for (uint32_t i = 0; table && i < getU32(table); ++i) {
        out.times.push_back(getU64(table + 4 + 18 * i));
        std::vector<uint8_t> gop(getU32(table + 4 + 18 * i + 14));
        EXPECT_EQ(loader.m_F_n_LoadVideoGOP(i, reinterpret_cast<char*>(gop.data()), static_cast<int>(gop.size())), 0);
        out.gops.push_back(std::move(gop));
    }
    return out;
}

class RecordBackup : public testing::Test {
protected:
    void SetUp() override {
        std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');
        // Named from the test folder, where the test and its recorder run: a PC backup's paths
        // must fit the player's catalogue records wherever the test folder lies, however deep.
        m_cwd = fs::current_path();
        fs::current_path(tempDir());
        root = "r_" + name;
        target = "t_" + name;
        fs::remove_all(root);
        fs::remove_all(target);
        fs::create_directories(target);
        log = tempDir() + "/bk_log_" + name;
        std::remove(log.c_str());
    }
    void TearDown() override {
        recorder.reset();
        fs::current_path(m_cwd);
    }
    // Replaces any recorder started before.
    bool startRecorder(RpbRecorderOptions o) {
        o.roots = {root};
        o.requestLog = log;
        recorder.reset();
        recorder = std::make_unique<RpbRecorder>();
        const bool started = recorder->start(o);
        port = recorder->port();
        return started;
    }
    // `channels` and `map` stay the caller's.
    stDef_RecordBackupInfo order(const std::string& channels, const std::vector<std::string>* map = nullptr,
                                 uint64_t start = kStart, uint64_t end = kStart + 3600'000) {
        stDef_RecordBackupInfo info;
        info.sTargetFolder = target;
        info.sBackupName = name;
        info.nStartTm = start;
        info.nEndTm = end;
        info.pRecordType = types.c_str();
        info.pChannel = channels.c_str();
        info.sAddress = "127.0.0.1";
        info.nPort = port;
        info.pChannelMap = map;
        info.pProgress = &progress;
        info.pCancel = &cancel;
        info.pOutcome = &outcome;
        return info;
    }
    int backup(int type, const std::string& channels, std::vector<std::string> map = {},
               uint64_t start = kStart, uint64_t end = kStart + 3600'000) {
        const stDef_RecordBackupInfo info = order(channels, &map, start, end);
        CWndNvrBase* nvr = CWndNvrBase::s_F_p_CreateNvrObject(type, nullptr, nullptr);
        const int result = nvr->m_F_n_RecordBackup(info);
        CWndNvrBase::s_S_ReleaseNvrObject(&nvr);
        return result;
    }
    static std::string channelMask(const std::vector<int>& on) {
        std::string mask(64, '0');
        for (int c : on)
            mask[static_cast<size_t>(c)] = '1';
        return mask;
    }
    std::string folder() const { return target + "/" + name; }
    // A backup named "whole" from a recorder started with `o`; its files and their bytes. The
    // backup folder is "B" again after it.
    std::map<std::string, std::vector<uint8_t>> backupWhole(int type, const std::string& channels, RpbRecorderOptions o) {
        EXPECT_TRUE(startRecorder(o));
        name = "whole";
        EXPECT_EQ(backup(type, channels), 1);
        auto bytes = folderBytes(folder());
        name = "B";
        return bytes;
    }
    // Channel 2 recorded with groups of `sizes` and backed up whole from a recorder of the kind
    // `type` (1 embedded) started with `o`, which keeps the kind.
    std::map<std::string, std::vector<uint8_t>> recordAndBackUpWhole(int type, const std::vector<uint32_t>& sizes,
                                                                     RpbRecorderOptions& o) {
        writeRecording(root, 2, 'V', sizes);
        o.embedded = type == 1;
        return backupWhole(type, channelMask({2}), o);
    }
    // The day folder of a PC backup (the recorder's root, named from "/", flattened).
    std::string pcDay() const { return folder() + "/" + devices::internal::flattenRoot("/" + root) + "_Reord/20140730UTC"; }
    std::string embeddedFolder(int channel) const {
        char ch[8];
        std::snprintf(ch, sizeof ch, "CH%03d", channel);
        return folder() + "/disk0_record/20140730UTC/" + ch;
    }
    // Every GOP the local copy holds matches the recorder's; returns how many it holds.
    static size_t checkCopy(const Recording& remote, const std::string& localData, const std::string& localDat) {
        const std::vector<uint8_t> rData = readFileBytes(remote.data);
        const std::vector<uint8_t> lData = readFileBytes(localData);
        const std::vector<uint8_t> lDat = readFileBytes(localDat);
        if (lData.size() < 16 + 96 || lDat.size() < 16) {
            ADD_FAILURE() << localData << " or its index is missing or short";
            return 0;
        }
        EXPECT_TRUE(CRecFunc::s_F_b_ChkFileInfo(lDat.data(), "RecordDat"));
        EXPECT_TRUE(CRecFunc::s_F_b_ChkFileInfo(lData.data(), "RecordImg"));
        // The recorder's header follows the block.
        EXPECT_TRUE(std::equal(rData.begin(), rData.begin() + 96, lData.begin() + 16));
        EXPECT_EQ(lDat.size(), 16 + 16 * remote.sizes.size());
        size_t held = 0;
        for (size_t i = 0; i < remote.sizes.size(); ++i) {
            const uint8_t* e = &lDat[16 + 16 * i];
            EXPECT_EQ(getU64(e), kStart + kStep * i);
            const uint32_t offset = getU32(e + 8), size = getU32(e + 12);
            if (offset == 0 && size == 0)
                continue;
            ++held;
            EXPECT_EQ(size, remote.sizes[i]);
            EXPECT_LE(offset + size, lData.size());
            EXPECT_TRUE(std::equal(lData.begin() + offset, lData.begin() + offset + size, rData.begin() + remote.offsets[i]))
                << "GOP " << i;
        }
        return held;
    }

    fs::path m_cwd;
    std::string root, target, log;
    std::string name = "B";   // the backup folder's
    std::string types = "11111";
    std::unique_ptr<RpbRecorder> recorder;
    int port = 0;
    dud::devices::BackupProgress progress;
    platform::CancelToken cancel;
    dud::devices::BackupOutcome outcome;   // of the last backup
};

// ---- embedded

TEST_F(RecordBackup, EmbeddedCopiesMissingGopsAndASecondRunFetchesNoneAgain) {
    const Recording video = writeRecording(root, 2, 'V', {300, 200, 250, 100});
    RpbRecorderOptions o;
    o.embedded = true;
    ASSERT_TRUE(startRecorder(o));
    ASSERT_EQ(backup(1, channelMask({2})), 1);

    const std::string local = embeddedFolder(2) + "/" + fs::path(video.data).filename().string();
    // The first record is the file's reference and is not fetched itself.
    EXPECT_EQ(checkCopy(video, local, drumlet::replaceExtension(local, "dat")), 3u);
    std::vector<std::string> asked = lines(log);
    EXPECT_EQ(countStarting(asked, "18 "), 4u);   // the header, then one video GOP a request
    EXPECT_EQ(countStarting(asked, "17 "), 1u);
    EXPECT_TRUE(fs::exists(embeddedFolder(2) + "/v_fileindex"));
    const std::string ini = lines(folder() + "/backup.ini").at(1);
    EXPECT_EQ(ini.size(), 5u + 344);
    EXPECT_EQ(filesBelow(target).size(), 4u) << "catalogue, data, index, backup.ini and no marker";
    EXPECT_NE(progress.get().find("%"), std::string::npos);

    // Read through the playback loader, the copy gives the recorder's table and bytes.
    const Loaded original = loadVideo(root, 2), copy = loadVideo(folder() + "/disk0_record", 2);
    ASSERT_GE(original.times.size(), 3u);
    EXPECT_EQ(copy.times, original.times);
    EXPECT_EQ(copy.gops, original.gops);

    ASSERT_EQ(backup(1, channelMask({2})), 1);
    asked = lines(log);
    EXPECT_EQ(countStarting(asked, "18 "), 4u) << "nothing fetched again";
    ASSERT_EQ(countStarting(asked, "17 "), 2u);
    EXPECT_EQ(asked.back().substr(asked.back().rfind(' ') - 2), " 4 400") << "the index asked from its end";
    EXPECT_EQ(checkCopy(video, local, drumlet::replaceExtension(local, "dat")), 3u);
}

TEST_F(RecordBackup, EmbeddedIndexBatchesOfExactly400AskAgain) {
    const Recording video = writeRecording(root, 1, 'V', std::vector<uint32_t>(800, 8));
    RpbRecorderOptions o;
    o.embedded = true;
    ASSERT_TRUE(startRecorder(o));
    // A range that holds only the first GOPs keeps the GOP requests few.
    ASSERT_EQ(backup(1, channelMask({1}), {}, kStart, kStart + 2 * kStep), 1);
    const std::vector<std::string> asked = lines(log);
    ASSERT_EQ(countStarting(asked, "17 "), 3u);   // 400, 400, then an empty batch
    EXPECT_NE(asked[0].find(" 0 400"), std::string::npos);
    EXPECT_NE(asked[1].find(" 400 400"), std::string::npos);
    EXPECT_NE(asked[2].find(" 800 400"), std::string::npos);
    const std::string local = embeddedFolder(1) + "/" + fs::path(video.data).filename().string();
    EXPECT_EQ(checkCopy(video, local, drumlet::replaceExtension(local, "dat")), 2u);
}

TEST_F(RecordBackup, EmbeddedAudioGopsComeInBatchesAndTwoItemsAreSteppedApart) {
    const Recording audio = writeRecording(root, 4, 'A', {10, 100, 50});
    RpbRecorderOptions o;
    o.embedded = true;
    ASSERT_TRUE(startRecorder(o));
    ASSERT_EQ(backup(1, channelMask({4})), 1);
    const std::vector<std::string> asked = lines(log);
    EXPECT_EQ(countStarting(asked, "18 "), 2u);
    EXPECT_EQ(asked.back().substr(asked.back().size() - 4), " 1 2") << "both GOPs in one request";
    const std::string local = embeddedFolder(4) + "/" + fs::path(audio.data).filename().string();
    EXPECT_EQ(checkCopy(audio, local, drumlet::replaceExtension(local, "dat")), 2u);
}

struct VersionCase {
    const char* name;
    bool lines;
    int dat, img;
    int result;
    size_t batches;   // index and GOP requests seen
    const char* says = "";   // what the one failure line says
};

class EmbeddedVersions : public RecordBackup, public testing::WithParamInterface<VersionCase> {};

TEST_P(EmbeddedVersions, DecideBeforeAnyDownload) {
    writeRecording(root, 2, 'V', {30, 30});
    RpbRecorderOptions o;
    o.embedded = true;
    o.versionLines = GetParam().lines;
    o.datVersion = GetParam().dat;
    o.imgVersion = GetParam().img;
    ASSERT_TRUE(startRecorder(o));
    testing::internal::CaptureStderr();
    EXPECT_EQ(backup(1, channelMask({2})), GetParam().result);
    const std::vector<std::string> failures = failureLines(testing::internal::GetCapturedStderr());
    EXPECT_EQ(lines(log).size(), GetParam().batches);
    // A failure is its one line, which outlives any flood of others.
    ASSERT_EQ(failures.size(), GetParam().result == 0 ? 1u : 0u) << testing::PrintToString(failures);
    if (!failures.empty()) {
        EXPECT_NE(failures[0].find(GetParam().says), std::string::npos) << failures[0];
    }
    if (GetParam().result == 0 && GetParam().lines) {
        EXPECT_TRUE(fs::is_directory(folder()));
        EXPECT_TRUE(filesBelow(target).empty()) << "the backup folder and nothing else";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, EmbeddedVersions,
                         testing::Values(VersionCase {"supported", true, 1, 0, 1, 3},
                                         VersionCase {"newerIndex", true, 2, 0, 0, 0, " refused: vm_nFileVerDat(2) > g_nFileVerRecDat(1)"},
                                         VersionCase {"newerData", true, 1, 1, 0, 0, " refused: vm_nFileVerImg(1) > g_nFileVerRecImg(0)"},
                                         VersionCase {"bothNewer", true, 2, 1, 0, 0,
                                                      " refused: vm_nFileVerDat(2) > g_nFileVerRecDat(1), vm_nFileVerImg(1) > g_nFileVerRecImg(0)"},
                                         // Without version lines the check passes, the first index fails.
                                         VersionCase {"noLines", false, 0, 0, 0, 0, " refused: index version -1"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecordBackup, EmbeddedStopMidwayKeepsCompletedFilesAndResumes) {
    const Recording video = writeRecording(root, 3, 'V', {40, 41, 42, 43, 44, 45});
    RpbRecorderOptions o;
    o.embedded = true;
    o.stopAfterBatches = 4;   // index, header, two GOPs
    ASSERT_TRUE(startRecorder(o));
    EXPECT_EQ(backup(1, channelMask({3})), 0);
    const std::string local = embeddedFolder(3) + "/" + fs::path(video.data).filename().string();
    EXPECT_EQ(checkCopy(video, local, drumlet::replaceExtension(local, "dat")), 2u);

    std::remove(log.c_str());
    o.stopAfterBatches = -1;
    ASSERT_TRUE(startRecorder(o));
    ASSERT_EQ(backup(1, channelMask({3})), 1);
    EXPECT_EQ(countStarting(lines(log), "18 "), 3u) << "only the three missing GOPs";
    EXPECT_EQ(checkCopy(video, local, drumlet::replaceExtension(local, "dat")), 5u);
}

TEST_F(RecordBackup, EmbeddedCancelKeepsCompletedFiles) {
    const Recording first = writeRecording(root, 2, 'V', {30, 31, 32});
    writeRecording(root, 3, 'V', {30, 31});
    RpbRecorderOptions o;
    o.embedded = true;
    o.stallAfterFiles = 1;   // the second catalogue never comes
    ASSERT_TRUE(startRecorder(o));
    std::thread canceller([&] {
        // Channel 2 is done (index, header, two GOPs) and channel 3's catalogue is awaited.
        EXPECT_TRUE(waitFor([&] { return lines(log).size() == 4 && progress.get() == "v_fileindex.index"; }, dud::test::kHangMs));
        cancel.cancel();
    });
    EXPECT_EQ(backup(1, channelMask({2, 3})), 0);
    canceller.join();
    const std::string local = embeddedFolder(2) + "/" + fs::path(first.data).filename().string();
    EXPECT_EQ(checkCopy(first, local, drumlet::replaceExtension(local, "dat")), 2u);
    EXPECT_FALSE(fs::exists(embeddedFolder(3)));
}

// ---- stopping against a recorder that does not answer

struct HangCase {
    const char* name;
    int answerType;   // the answer the recorder hangs at, and which of its kind
    int answerAt;
    const char* hang;
    std::vector<int> channels = {2, 3};   // one catalogue each
};

class EmbeddedCancelWhileHung : public RecordBackup, public testing::WithParamInterface<HangCase> {};

// Whatever the recorder does (keep-alives and nothing else, half a reply, nothing at all),
// cancelling ends the backup well before its 10 s receive time-out, at every stage of the first
// of two catalogues and of the last one, and fails it with one line that says so; no data file
// stays without its head, and a later backup into the folder completes what the cancel cut.
TEST_P(EmbeddedCancelWhileHung, EndsTheBackupSoon) {
    const HangCase& c = GetParam();
    const std::map<int, Recording> recordings {{2, writeRecording(root, 2, 'V', {30, 31, 32})},
                                               {3, writeRecording(root, 3, 'V', {30, 31})}};
    RpbRecorderOptions o;
    o.embedded = true;
    o.keepAliveMs = 200;
    o.hangType = c.answerType;
    o.hangAt = c.answerAt;
    o.hang = c.hang;
    ASSERT_TRUE(startRecorder(o));
    testing::internal::CaptureStderr();
    auto running = std::async(std::launch::async, [&] { return backup(1, channelMask(c.channels)); });
    // A recorder that never reaches its answer still has the backup cancelled and ended below.
    const bool hung = waitFor([&] { return countStarting(lines(log), "hang") == 1; }, 30000);
    EXPECT_TRUE(hung) << "the recorder never reached the answer";
    // Long enough for the wait to see keep-alives come in.
    if (hung)
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    cancel.cancel();
    // Only a hang bound; the recorder's end frees a backup that missed it.
    const bool ended = running.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    EXPECT_TRUE(ended) << "still running 5 s after the cancel";
    if (!ended)
        recorder.reset();
    EXPECT_EQ(running.get(), 0);
    const std::vector<std::string> failures = failureLines(testing::internal::GetCapturedStderr());
    ASSERT_EQ(failures.size(), 1u) << testing::PrintToString(failures);
    EXPECT_NE(failures[0].find(": cancelled"), std::string::npos) << failures[0];
    for (const std::string& f : filesBelow(folder())) {
        if (fs::path(f).extension() != ".img")
            continue;
        const std::vector<uint8_t> bytes = readFileBytes(folder() + "/" + f);
        EXPECT_TRUE(bytes.size() >= 16 + 96 && CRecFunc::s_F_b_ChkFileInfo(bytes.data(), "RecordImg")) << f;
    }

    RpbRecorderOptions plain;
    plain.embedded = true;
    ASSERT_TRUE(startRecorder(plain));
    cancel.rearm();
    ASSERT_EQ(backup(1, channelMask(c.channels)), 1);
    for (int channel : c.channels) {
        const Recording& r = recordings.at(channel);
        const std::string local = embeddedFolder(channel) + "/" + fs::path(r.data).filename().string();
        EXPECT_EQ(checkCopy(r, local, drumlet::replaceExtension(local, "dat")), r.sizes.size() - 1) << channel;
    }
}

constexpr int kFileAnswer = RPBDef::MSG_FILE;
constexpr int kIndexAnswer = RPBDef::MSG_DIRECT_17;
constexpr int kGopAnswer = RPBDef::MSG_DIRECT_18;

INSTANTIATE_TEST_SUITE_P(
    Cases, EmbeddedCancelWhileHung,
    testing::Values(HangCase {"listKeepAlives", kFileAnswer, 0, "keepalives"}, HangCase {"listCut", kFileAnswer, 0, "cut"},
                    HangCase {"listGone", kFileAnswer, 0, "silent"},
                    HangCase {"catalogueKeepAlives", kFileAnswer, 1, "keepalives"},
                    HangCase {"catalogueCut", kFileAnswer, 1, "cut"}, HangCase {"catalogueGone", kFileAnswer, 1, "silent"},
                    HangCase {"indexKeepAlives", kIndexAnswer, 0, "keepalives"},
                    HangCase {"indexCut", kIndexAnswer, 0, "cut"}, HangCase {"indexGone", kIndexAnswer, 0, "silent"},
                    HangCase {"headerKeepAlives", kGopAnswer, 0, "keepalives"},
                    HangCase {"headerCut", kGopAnswer, 0, "cut"}, HangCase {"headerGone", kGopAnswer, 0, "silent"},
                    HangCase {"groupKeepAlives", kGopAnswer, 1, "keepalives"},
                    HangCase {"groupCut", kGopAnswer, 1, "cut"}, HangCase {"groupGone", kGopAnswer, 1, "silent"},
                    // The only catalogue: what the cancel cut is as unfinished as in the first of two
                    // (at the second group, once the first is there).
                    HangCase {"onlyIndexKeepAlives", kIndexAnswer, 0, "keepalives", {2}},
                    HangCase {"onlyIndexCut", kIndexAnswer, 0, "cut", {2}},
                    HangCase {"onlyIndexGone", kIndexAnswer, 0, "silent", {2}},
                    HangCase {"onlyHeaderKeepAlives", kGopAnswer, 0, "keepalives", {2}},
                    HangCase {"onlyHeaderCut", kGopAnswer, 0, "cut", {2}},
                    HangCase {"onlyHeaderGone", kGopAnswer, 0, "silent", {2}},
                    HangCase {"onlyGroupKeepAlives", kGopAnswer, 2, "keepalives", {2}},
                    HangCase {"onlyGroupCut", kGopAnswer, 2, "cut", {2}},
                    HangCase {"onlyGroupGone", kGopAnswer, 2, "silent", {2}},
                    // The last of two: channel 2 is whole (its header and two groups) when channel 3's
                    // index, header or first group is awaited.
                    HangCase {"lastIndexKeepAlives", kIndexAnswer, 1, "keepalives"},
                    HangCase {"lastHeaderKeepAlives", kGopAnswer, 3, "keepalives"},
                    HangCase {"lastGroupKeepAlives", kGopAnswer, 4, "keepalives"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- resuming cut-short files

struct CutCase {
    const char* name;
    int64_t dataLength;   // the data file cut to this length; -1: after `whole` groups
    int whole;            // groups whole in the data file (with -1 above)
    bool halfMore;        // and half of the next one
    int recorded;         // groups whose records were written
    bool firstCopied;     // the first group's record also written over the first record
    bool unnamedBytes;    // the cut leaves bytes no record names
};

class EmbeddedResumesCutFiles : public RecordBackup, public testing::WithParamInterface<CutCase> {};

// A backup stopped at any write of a data file resumes to the files an uninterrupted backup
// writes: block and header, every record naming its whole group, the same bytes but those no
// record names; the player's loader reads the recorder's groups from it.
TEST_P(EmbeddedResumesCutFiles, ToWholeFiles) {
    const CutCase& c = GetParam();
    // The start entry makes the first GOP's record the one copied over the first record.
    const Recording video = writeRecording(root, 2, 'V', {300, 200, 250, 100, 150}, ".img", true);
    RpbRecorderOptions o;
    o.embedded = true;
    ASSERT_TRUE(startRecorder(o));
    ASSERT_EQ(backup(1, channelMask({2})), 1);
    const std::string data = embeddedFolder(2) + "/" + fs::path(video.data).filename().string();
    const std::string dat = drumlet::replaceExtension(data, "dat");
    const std::vector<uint8_t> refData = readFileBytes(data), refDat = readFileBytes(dat);
    const size_t records = (refDat.size() - 16) / 16;
    ASSERT_EQ(records, 6u);
    const auto groupEnd = [&](int groups) {
        return groups == 0 ? uint64_t {16 + 96} : uint64_t {getU32(&refDat[16 + 16 * groups + 8])} + getU32(&refDat[16 + 16 * groups + 12]);
    };

    // The files as the cut left them, from the uninterrupted backup's.
    std::vector<uint8_t> cutData = refData, cutDat = refDat;
    uint64_t length = c.dataLength >= 0 ? static_cast<uint64_t>(c.dataLength) : groupEnd(c.whole);
    if (c.halfMore)
        length += getU32(&refDat[16 + 16 * (c.whole + 1) + 12]) / 2;
    cutData.resize(static_cast<size_t>(length));
    for (size_t i = 0; i < records; ++i) {
        const bool kept = i == 0 ? c.firstCopied : static_cast<int>(i) <= c.recorded;
        if (!kept)
            std::fill(cutDat.begin() + static_cast<std::ptrdiff_t>(16 + 16 * i + 8), cutDat.begin() + static_cast<std::ptrdiff_t>(16 + 16 * i + 16), 0);
    }
    std::ofstream(data, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(cutData.data()), static_cast<std::streamsize>(cutData.size()));
    std::ofstream(dat, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(cutDat.data()), static_cast<std::streamsize>(cutDat.size()));

    ASSERT_EQ(backup(1, channelMask({2})), 1);
    const std::vector<uint8_t> newData = readFileBytes(data), newDat = readFileBytes(dat);
    ASSERT_EQ(newDat.size(), refDat.size());
    ASSERT_GE(newData.size(), 16u + 96);
    EXPECT_TRUE(std::equal(refData.begin(), refData.begin() + 16 + 96, newData.begin())) << "block and header";
    EXPECT_TRUE(std::equal(refDat.begin(), refDat.begin() + 16, newDat.begin()));
    for (size_t i = 0; i < records; ++i) {
        const uint8_t* n = &newDat[16 + 16 * i];
        const uint8_t* r = &refDat[16 + 16 * i];
        EXPECT_EQ(getU64(n), getU64(r)) << "record " << i;
        const uint32_t offset = getU32(n + 8), size = getU32(n + 12);
        ASSERT_EQ(size, getU32(r + 12)) << "record " << i;
        ASSERT_GE(offset, 16u + 96) << "record " << i;
        ASSERT_LE(uint64_t {offset} + size, newData.size()) << "record " << i;
        EXPECT_TRUE(std::equal(newData.begin() + offset, newData.begin() + offset + size, refData.begin() + getU32(r + 8)))
            << "record " << i;
    }
    if (!c.unnamedBytes) {
        EXPECT_TRUE(newData == refData);
        EXPECT_TRUE(newDat == refDat);
    }
    const Loaded original = loadVideo(root, 2), copy = loadVideo(folder() + "/disk0_record", 2);
    ASSERT_EQ(original.times.size(), 5u);
    EXPECT_EQ(copy.times, original.times);
    EXPECT_TRUE(copy.gops == original.gops);
}

INSTANTIATE_TEST_SUITE_P(Cases, EmbeddedResumesCutFiles,
                         testing::Values(CutCase {"empty", 0, 0, false, 0, false, false},
                                         CutCase {"blockAlone", 16, 0, false, 0, false, false},
                                         CutCase {"blockAndPartOfTheHeader", 16 + 40, 0, false, 0, false, false},
                                         CutCase {"headerAndNoGroup", -1, 0, false, 0, false, false},
                                         CutCase {"groupWithoutItsRecord", -1, 1, false, 0, false, true},
                                         CutCase {"partOfAGroup", -1, 1, true, 1, true, true},
                                         CutCase {"recordWithoutItsCopyOverTheFirst", -1, 1, false, 1, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct HostileCase {
    const char* name;
    bool ragged, overrun, wrongIndex;
};

class EmbeddedHostile : public RecordBackup, public testing::WithParamInterface<HostileCase> {};

// Spoilt replies fail the backup without reading or writing past what arrived (the sanitizer
// build watches the bytes).
TEST_P(EmbeddedHostile, SpoiltRepliesFail) {
    const Recording video = writeRecording(root, 2, 'V', {30, 30, 30});
    RpbRecorderOptions o;
    o.embedded = true;
    o.raggedIndex = GetParam().ragged;
    o.gopOverrun = GetParam().overrun;
    o.gopWrongIndex = GetParam().wrongIndex;
    ASSERT_TRUE(startRecorder(o));
    testing::internal::CaptureStderr();
    EXPECT_EQ(backup(1, channelMask({2})), 0);
    const std::string diagnostics = testing::internal::GetCapturedStderr();
    // A header that overruns its reply is refused naming the local file it was meant for.
    if (GetParam().overrun) {
        EXPECT_NE(diagnostics.find(embeddedFolder(2) + "/" + fs::path(video.data).filename().string() + " refused"), std::string::npos) << diagnostics;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, EmbeddedHostile,
                         testing::Values(HostileCase {"raggedIndex", true, false, false},
                                         HostileCase {"gopOverrun", false, true, false},
                                         HostileCase {"gopBeyondTheIndex", false, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct WhyCase {
    const char* name;
    int stopAfterBatches;   // the recorder ends the connection at this index or GOP request
    int silentAt;           // or goes silent at this GOP answer (-1 neither)
    bool killed;            // and is killed then
    bool ragged, overrun, wrongIndex;
    const char* file;       // the local file the line names: "dat" or "img"
    const char* cause;      // what the line says of it
    const char* hang = "silent";   // how the recorder answers nothing at silentAt
    int silentType = RPBDef::MSG_DIRECT_18;   // the answers silentAt counts
};

class EmbeddedFailureSaysWhy : public RecordBackup, public testing::WithParamInterface<WhyCase> {};

// Every failure of a data file is one line naming the local file and the cause.
TEST_P(EmbeddedFailureSaysWhy, InOneLine) {
    const WhyCase& c = GetParam();
    // Groups and an index whose replies run past the half packet a tear keeps.
    const Recording video = writeRecording(root, 2, 'V', std::vector<uint32_t>(50, 800));
    RpbRecorderOptions o;
    o.embedded = true;
    o.stopAfterBatches = c.stopAfterBatches;
    o.raggedIndex = c.ragged;
    o.gopOverrun = c.overrun;
    o.gopWrongIndex = c.wrongIndex;
    if (c.silentAt >= 0) {
        o.hangType = c.silentType;
        o.hangAt = c.silentAt;
        o.hang = c.hang;
    }
    ASSERT_TRUE(startRecorder(o));
    testing::internal::CaptureStderr();
    auto running = std::async(std::launch::async, [&] { return backup(1, channelMask({2})); });
    if (c.killed && waitFor([&] { return countStarting(lines(log), "hang") == 1; }, 30000))
        recorder->process().kill(SIGKILL);
    // A silent recorder is given up after the client's 10 s receive time-out.
    const bool ended = running.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    if (!ended)
        cancel.cancel();
    EXPECT_EQ(running.get(), 0);
    if (c.killed) {
        // A killed recorder cannot remove its connections' temporary folders: the test does.
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(std::getenv("TMPDIR"), ec))
            if (e.path().filename().string().rfind("dud-rpb-", 0) == 0)
                fs::remove_all(e.path(), ec);
    }
    const std::vector<std::string> failures = failureLines(testing::internal::GetCapturedStderr());
    ASSERT_TRUE(ended);
    ASSERT_EQ(failures.size(), 1u) << testing::PrintToString(failures);
    const std::string data = embeddedFolder(2) + "/" + fs::path(video.data).filename().string();
    const std::string file = std::string(c.file) == "dat" ? drumlet::replaceExtension(data, "dat") : data;
    EXPECT_EQ(failures[0].find("Backup: " + file + " "), failures[0].find("Backup: ")) << failures[0];
    EXPECT_NE(failures[0].find(c.cause), std::string::npos) << failures[0];
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EmbeddedFailureSaysWhy,
    testing::Values(WhyCase {"indexConnectionLost", 0, -1, false, false, false, false, "dat", "not backed up: connection lost"},
                    WhyCase {"headerConnectionLost", 1, -1, false, false, false, false, "img", "not backed up: connection lost"},
                    WhyCase {"groupConnectionLost", 2, -1, false, false, false, false, "img", "not backed up: connection lost"},
                    WhyCase {"groupRecorderKilled", -1, 1, true, false, false, false, "img", "not backed up: connection lost"},
                    // Silent for the receive time-out: the wait ends on it, whatever the client
                    // does with the connection meanwhile.
                    WhyCase {"groupNoReply", -1, 1, false, false, false, false, "img",
                             "not backed up: no reply: nothing at all from the recorder for the receive time-out"},
                    // A reply cut short by the recorder's orderly close, and by its reset: each named.
                    WhyCase {"groupCutByAClose", -1, 1, false, false, false, false, "img",
                             "not backed up: connection lost: the recorder closed it", "cutclose"},
                    WhyCase {"groupCutByAReset", -1, 1, false, false, false, false, "img",
                             "not backed up: connection lost: the recorder reset it", "cutreset"},
                    WhyCase {"indexCutByAReset", -1, 0, false, false, false, false, "dat",
                             "not backed up: connection lost: the recorder reset it", "cutreset", kIndexAnswer},
                    // Every reply torn, the one asked again on a new connection too: the stream lost
                    // step where the reply was.
                    WhyCase {"groupOutOfStep", -1, 1, false, false, false, false, "img", "not backed up: reply out of step",
                             "tearevery"},
                    WhyCase {"indexOutOfStep", -1, 0, false, false, false, false, "dat", "not backed up: reply out of step",
                             "tearevery", kIndexAnswer},
                    WhyCase {"indexRefused", -1, -1, false, true, false, false, "dat", "refused: an index batch"},
                    WhyCase {"headerRefused", -1, -1, false, false, true, false, "img", "refused: its header claims"},
                    WhyCase {"groupRefused", -1, -1, false, false, false, true, "img", "refused: GOP item"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- replies the stream seems to lose step in

// The offset in a message's content that lies at `position` of its packet `packet` (0 the master).
size_t contentAt(size_t packet, size_t position) {
    return tolliver::contentStart(packet) + position - (packet == 0 ? RPBDef::kMasterHeader : RPBDef::kSlaveHeader);
}

struct LikeACutCase {
    const char* name;
    int type;                       // 1 embedded, 0 PC
    char letter;                    // the stream: 'V' one group a request, 'A' groups in batches
    std::vector<uint32_t> sizes;
    size_t group;                   // the group whose bytes hold the start code
    size_t packet, position;        // where the code lies in the first reply that carries it
    bool masterAfter = false;       // the byte 8 further on is 0, so the code reads as a master's head
    bool keepAlive = false;         // a keep-alive's whole head, not only the start code
    size_t packet2 = 0, position2 = 0;   // a second keep-alive's head (packet 0: none)
    bool zerosAfter = false;        // the group's bytes after the head are zeros, as a keep-alive's are
    bool refused = false;           // no shape can prove the head content: the line names it
};

class ContentLikeACut : public RecordBackup, public testing::WithParamInterface<LikeACutCase> {};

// A recording whose bytes hold the start code where a packet cut short would show the next
// packet's head (the last places a packet's content has) is backed up whole: the reply refused
// for it is asked once more with its bytes elsewhere in the packets. A keep-alive's whole head is
// refused at first sight too, and taken as content when the reply asked in the other shape holds
// it at the same place of the recording's bytes and the bytes after it there prove it: asked twice
// (more for two heads).
TEST_P(ContentLikeACut, IsBackedUpWhole) {
    const LikeACutCase& c = GetParam();
    const int channel = 5;
    Recording r = writeRecording(root, channel, c.letter, c.sizes);
    const std::string name = fs::path(r.data).filename().string();
    const std::string local = c.type == 1 ? embeddedFolder(channel) + "/" + name
                                          : pcDay() + "/CH005/" + name;
    // Where the reply's content begins in the data file.
    int64_t start = 0;
    if (c.type == 0) {
        start = -static_cast<int64_t>(3 + local.size());   // the file's name in front of its bytes
    } else {
        start = r.offsets[c.group] - 8;   // the item's index and count in front of its bytes
        if (c.letter == 'A')
            for (size_t g = 1; g < c.group; ++g)
                start -= 9 + r.sizes[g];   // the groups before it in the batch (the first is the reference)
    }
    const int64_t at = start + static_cast<int64_t>(contentAt(c.packet, c.position));
    const int64_t groupEnd = static_cast<int64_t>(r.offsets[c.group] + r.sizes[c.group]);
    ASSERT_GE(at, static_cast<int64_t>(r.offsets[c.group]));
    ASSERT_LE(at + (c.keepAlive ? 23 : 9), groupEnd);
    std::vector<uint8_t> bytes = readFileBytes(r.data);
    if (c.zerosAfter)
        std::fill(bytes.begin() + at, bytes.begin() + groupEnd, 0);
    std::memcpy(&bytes[static_cast<size_t>(at)], "$St#", 4);
    const uint8_t head[] = {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, RPBDef::MSG_COMMAND, 1, 0, 0, 0, RPBDef::CMD_KEEP_ALIVE};
    if (c.keepAlive)
        std::memcpy(&bytes[static_cast<size_t>(at) + 4], head, sizeof head);
    if (c.packet2) {
        const int64_t second = start + static_cast<int64_t>(contentAt(c.packet2, c.position2));
        ASSERT_LE(second + 23, groupEnd);
        std::memcpy(&bytes[static_cast<size_t>(second)], "$St#", 4);
        std::memcpy(&bytes[static_cast<size_t>(second) + 4], head, sizeof head);
    }
    if (c.masterAfter)
        bytes[static_cast<size_t>(at) + 8] = 0;
    std::ofstream(r.data, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    RpbRecorderOptions o;
    o.embedded = c.type == 1;
    ASSERT_TRUE(startRecorder(o));
    testing::internal::CaptureStderr();
    const int result = backup(c.type, channelMask({channel}));
    const std::string diagnostics = testing::internal::GetCapturedStderr();
    // Followed by what a keep-alive carries, or in both shapes' last packets, the head shows
    // nothing in any shape: the group is refused with a line saying where, and not named whole.
    if (c.refused) {
        EXPECT_EQ(result, 0);
        const std::vector<std::string> failures = failureLines(diagnostics);
        ASSERT_EQ(failures.size(), 1u) << testing::PrintToString(failures);
        EXPECT_NE(failures[0].find("Backup: " + local + " not backed up: reply out of step: a keep-alive's head at byte "),
                  std::string::npos)
            << failures[0];
        EXPECT_EQ(checkCopy(r, local, drumlet::replaceExtension(local, "dat")), 0u);
        return;
    }
    ASSERT_EQ(result, 1) << testing::PrintToString(failureLines(diagnostics));
    EXPECT_NE(diagnostics.find(": reply out of step, asked once more"), std::string::npos) << "the bytes refused once";
    // A keep-alive's head: refused once, then content; no third ask.
    if (c.keepAlive && !c.packet2) {
        size_t asks = 0;
        for (size_t at = diagnostics.find(": reply out of step, asked once more"); at != std::string::npos;
             at = diagnostics.find(": reply out of step, asked once more", at + 1))
            ++asks;
        EXPECT_EQ(asks, 1u);
    }
    if (c.type == 0) {
        EXPECT_TRUE(readFileBytes(local) == bytes);
        return;
    }
    // The first group is the reference, never fetched itself.
    EXPECT_EQ(checkCopy(r, local, drumlet::replaceExtension(local, "dat")), c.sizes.size() - 1);
    EXPECT_EQ(readFileBytes(local).size(), 16 + 96 + std::accumulate(c.sizes.begin() + 1, c.sizes.end(), size_t {0}))
        << "nothing but the groups of the range";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ContentLikeACut,
    testing::Values(LikeACutCase {"groupCodeAt1433OfTheMaster", 1, 'V', {300, 2000, 200}, 1, 0, 1433},
                    LikeACutCase {"groupCodeAt1431OfASlave", 1, 'V', {300, 6000, 200}, 1, 2, 1431},
                    LikeACutCase {"groupCodeAt1435OfASlave", 1, 'V', {300, 200, 4000}, 2, 1, 1435},
                    LikeACutCase {"groupCodeAt1426ReadAsAMaster", 1, 'V', {300, 4000, 200}, 1, 1, 1426, true},
                    LikeACutCase {"lastGroupOfABatch", 1, 'A', {300, 100, 2000, 50}, 2, 0, 1433},
                    LikeACutCase {"firstGroupOfABatch", 1, 'A', {300, 3000, 100}, 1, 1, 1433},
                    LikeACutCase {"pcDataFile", 0, 'V', {3000, 4000}, 1, 4, 1433},
                    LikeACutCase {"pcDataFileCodeReadAsAMaster", 0, 'V', {3000, 4000}, 1, 4, 1428, true},
                    LikeACutCase {"groupKeepAliveHead", 1, 'V', {300, 4000, 200}, 1, 0, 500, false, true},
                    LikeACutCase {"pcDataFileKeepAliveHead", 0, 'V', {3000, 4000}, 1, 3, 700, false, true},
                    // In the last packet in both shapes: nothing after it can tell.
                    LikeACutCase {"groupKeepAliveHeadInTheLastPacket", 1, 'V', {300, 2000, 200}, 1, 1, 300, false, true, 0, 0,
                                  false, true},
                    // Two heads: each judged where the other shape shows it.
                    LikeACutCase {"groupTwoKeepAliveHeads", 1, 'V', {300, 4000, 200}, 1, 0, 500, false, true, 2, 300},
                    LikeACutCase {"pcDataFileTwoKeepAliveHeads", 0, 'V', {3000, 4000}, 1, 3, 700, false, true, 4, 300},
                    LikeACutCase {"groupKeepAliveHeadFollowedByZeros", 1, 'V', {300, 2000, 200}, 1, 1, 300, false, true, 0, 0,
                                  true, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct TearOnceCase {
    const char* name;
    int type;
    int answerType, answerAt;   // the answer torn
    std::vector<uint32_t> sizes;   // replies past the half packet the tear keeps
    int channels = 1;              // recorded alike (sixteen make a list that long)
    bool noisy = false;            // the keep-alive after the tear leaves its unused bytes not zeros
};

class TornOnce : public RecordBackup, public testing::WithParamInterface<TearOnceCase> {};

// A reply torn once (half a packet, then half a keep-alive) is asked once more on a new
// connection and the backup is the one an untorn backup writes.
TEST_P(TornOnce, IsAskedOnceMore) {
    const TearOnceCase& c = GetParam();
    std::vector<int> channels;
    for (int channel = 2; channel < 2 + c.channels; ++channel) {
        writeRecording(root, channel, 'V', c.sizes);
        channels.push_back(channel);
    }
    RpbRecorderOptions o;
    o.embedded = c.type == 1;
    const auto whole = backupWhole(c.type, channelMask(channels), o);
    o.hangType = c.answerType;
    o.hangAt = c.answerAt;
    o.hang = "tear";
    o.noisyTears = c.noisy;
    ASSERT_TRUE(startRecorder(o));
    ASSERT_EQ(backup(c.type, channelMask(channels)), 1);
    EXPECT_EQ(countStarting(lines(log), "tear"), 1u);
    EXPECT_TRUE(folderBytes(folder()) == whole);
}

INSTANTIATE_TEST_SUITE_P(Cases, TornOnce,
                         testing::Values(TearOnceCase {"embeddedList", 1, kFileAnswer, 0, {30, 30}, 16},
                                         TearOnceCase {"embeddedIndex", 1, kIndexAnswer, 0, std::vector<uint32_t>(60, 10)},
                                         TearOnceCase {"embeddedGroup", 1, kGopAnswer, 1, {300, 2000, 2000}},
                                         TearOnceCase {"pcList", 0, kFileAnswer, 0, {30, 30}, 16},
                                         TearOnceCase {"pcDataFile", 0, kFileAnswer, 2, {300, 2000, 200}},
                                         // The keep-alive's head inside the used part, other bytes after it and
                                         // the next packet whole: a tear all the same.
                                         TearOnceCase {"embeddedListNoisy", 1, kFileAnswer, 0, {30, 30}, 16, true},
                                         TearOnceCase {"embeddedIndexNoisy", 1, kIndexAnswer, 0, std::vector<uint32_t>(60, 10), 1, true},
                                         TearOnceCase {"embeddedGroupNoisy", 1, kGopAnswer, 1, {300, 2000, 2000}, 1, true},
                                         TearOnceCase {"pcDataFileNoisy", 0, kFileAnswer, 2, {300, 2000, 200}, 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- a tear at the same place of the bytes in every shape

// Content bytes of the last packet of a message of `total` bytes.
uint32_t lastPacketContent(uint32_t total) {
    return total - static_cast<uint32_t>(tolliver::contentStart(tolliver::slaveCount(total)));
}

struct SamePlaceCase {
    const char* name;
    int type;                      // 1 embedded, 0 PC
    int answerAt;                  // the answer torn first (of its type), and every one after it
    const char* what;              // "group", "catalogue" or "file": what that answer holds
    bool lastPacket;               // the keep-alive's head in the reply's last packet (else in one before it)
    const char* fill;              // what the keep-alives carry after their heads
    bool noisy = false;            // the torn ones carry fixed bytes whatever the whole ones carry
};

class SamePlaceTear : public RecordBackup, public testing::WithParamInterface<SamePlaceCase> {};

// A recorder (or what lies between) tears a reply at the same place of its bytes each time it is
// asked, in every shape: the reply's packet holding that place is sent up to it and a keep-alive
// fills the rest. The backup never takes the keep-alive for the recording's bytes: it fails with
// one line naming the file and the byte where the reply holds the head, and a fault-free resume
// writes what an untorn backup writes.
TEST_P(SamePlaceTear, IsNeverTakenForContent) {
    const SamePlaceCase& c = GetParam();
    const std::vector<uint32_t> sizes {300, 2000, 2500};
    const Recording r = writeRecording(root, 2, 'V', sizes);
    RpbRecorderOptions o;
    o.embedded = c.type == 1;
    const auto whole = backupWhole(c.type, channelMask({2}), o);
    // The reply's length in each shape: a group is asked alone and behind the first, the
    // reference; a file under its name and under one twelve characters longer.
    const std::string what = c.what;
    const std::string dataName = fs::path(r.data).filename().string();
    const std::string local = what == "group" ? embeddedFolder(2) + "/" + dataName
                              : what == "file" ? pcDay() + "/CH002/" + dataName
                              : c.type == 1    ? embeddedFolder(2) + "/v_fileindex.index"
                                               : pcDay() + "/CH002/v_fileindex.index";
    uint32_t totals[2] = {9 + sizes[1], 9 + sizes[0] + 9 + sizes[1]};
    uint32_t copied = sizes[1];   // the bytes being copied, at the reply's end
    if (what != "group") {
        const std::string source = what == "file" ? r.data : (fs::path(r.data).parent_path() / "v_fileindex").string();
        copied = static_cast<uint32_t>(readFileBytes(source).size());
        totals[0] = static_cast<uint32_t>(local.size() + 3) + copied;
        totals[1] = totals[0] + 12;
    }
    // The head that many bytes before the reply's end, among the bytes being copied: in both
    // shapes' last packets, or in both shapes' packets before those, whole inside their used parts.
    const uint32_t last = std::min({lastPacketContent(totals[0]), lastPacketContent(totals[1]), copied});
    const uint32_t fromEnd = c.lastPacket ? last / 2 + 12 : std::max(lastPacketContent(totals[0]), lastPacketContent(totals[1])) + 100;
    ASSERT_GE(fromEnd, 40u);
    ASSERT_LE(fromEnd + 1, copied);
    for (const uint32_t total : totals) {
        const uint32_t offset = total - fromEnd;
        ASSERT_GE(tolliver::packetEnd(offset, total), offset + 24) << "the head inside the used part";
        EXPECT_EQ(tolliver::packetEnd(offset, total) == total, c.lastPacket);
    }
    o.hangType = what == "group" ? kGopAnswer : kFileAnswer;
    o.hangAt = c.answerAt;
    o.hang = "tearevery";
    o.tearFromEnd = static_cast<int>(fromEnd);
    o.aliveFill = c.fill;
    o.noisyTears = c.noisy;
    ASSERT_TRUE(startRecorder(o));
    testing::internal::CaptureStderr();
    const int result = backup(c.type, channelMask({2}));
    const std::vector<std::string> failures = failureLines(testing::internal::GetCapturedStderr());
    EXPECT_EQ(result, 0) << "a keep-alive's bytes taken for the recording's";
    ASSERT_EQ(failures.size(), 1u) << testing::PrintToString(failures);
    // Where the last reply, asked in the second shape, holds it.
    EXPECT_NE(failures[0].find("Backup: " + local + " not backed up: reply out of step: a keep-alive's head at byte " +
                               std::to_string(totals[1] - fromEnd) + " of the reply's " + std::to_string(totals[1])),
              std::string::npos)
        << failures[0];
    EXPECT_GE(countStarting(lines(log), "tear"), 2u) << "asked in both shapes";
    // Resumed from a recorder that tears nothing.
    RpbRecorderOptions clean;
    clean.embedded = c.type == 1;
    ASSERT_TRUE(startRecorder(clean));
    ASSERT_EQ(backup(c.type, channelMask({2})), 1);
    EXPECT_TRUE(folderBytes(folder()) == whole);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SamePlaceTear,
    testing::Values(SamePlaceCase {"groupLastPacketZeros", 1, 1, "group", true, "zeros"},
                    SamePlaceCase {"groupLastPacketFixed", 1, 1, "group", true, "fixed"},
                    SamePlaceCase {"groupLastPacketChanging", 1, 1, "group", true, "changing"},
                    SamePlaceCase {"groupMidReplyZeros", 1, 1, "group", false, "zeros"},
                    SamePlaceCase {"groupMidReplyFixed", 1, 1, "group", false, "fixed"},
                    SamePlaceCase {"groupMidReplyChanging", 1, 1, "group", false, "changing"},
                    SamePlaceCase {"catalogueLastPacketZeros", 1, 1, "catalogue", true, "zeros"},
                    SamePlaceCase {"catalogueLastPacketFixed", 1, 1, "catalogue", true, "fixed"},
                    SamePlaceCase {"catalogueLastPacketChanging", 1, 1, "catalogue", true, "changing"},
                    SamePlaceCase {"pcFileLastPacketZeros", 0, 2, "file", true, "zeros"},
                    SamePlaceCase {"pcFileLastPacketFixed", 0, 2, "file", true, "fixed"},
                    SamePlaceCase {"pcFileLastPacketChanging", 0, 2, "file", true, "changing"},
                    SamePlaceCase {"pcFileMidReplyZeros", 0, 2, "file", false, "zeros"},
                    SamePlaceCase {"pcFileMidReplyFixed", 0, 2, "file", false, "fixed"},
                    SamePlaceCase {"pcFileMidReplyChanging", 0, 2, "file", false, "changing"},
                    // Torn keep-alives that carry other bytes than the whole ones: the same bytes
                    // after the head in both shapes are the tear's own, never content's proof.
                    SamePlaceCase {"groupLastPacketNoisy", 1, 1, "group", true, "zeros", true},
                    SamePlaceCase {"catalogueLastPacketNoisy", 1, 1, "catalogue", true, "zeros", true},
                    SamePlaceCase {"pcFileLastPacketNoisy", 0, 2, "file", true, "zeros", true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- whole keep-alives between a reply's packets

struct AliveCase {
    const char* name;
    int type;              // 1 embedded, 0 PC
    int answerType;        // the answers that carry them
    const char* between;   // "master": right after each one's master; "random": after a packet drawn at random
    int from;              // the first answer of the type that carries one
    bool forLast = false;  // that answer's last packet never goes: a keep-alive stands in its place
};

class KeepAliveBetweenPackets : public RecordBackup, public testing::WithParamInterface<AliveCase> {};

// A recorder whose keep-alive goes out on another thread puts a whole keep-alive between two
// packets of a reply: it is the connection's, and the reply goes on (each reply and each ask
// again carrying one). One that stands in place of a reply's last packet leaves that reply out
// of step: it is asked again, never taken as too slow. The backup is the one an undisturbed
// recorder gives.
TEST_P(KeepAliveBetweenPackets, CostsNothing) {
    const AliveCase& c = GetParam();
    for (int channel : {2, 3})
        writeRecording(root, channel, 'V', {300, 2000, 2500, 1500});
    RpbRecorderOptions o;
    o.embedded = c.type == 1;
    const auto whole = backupWhole(c.type, channelMask({2, 3}), o);
    o.aliveBetween = c.between;
    o.aliveType = c.answerType;
    o.aliveFrom = c.from;
    o.aliveForLast = c.forLast;
    // The next keep-alive soon after one in place of a packet.
    o.keepAliveMs = 300;
    ASSERT_TRUE(startRecorder(o));
    testing::internal::CaptureStderr();
    const int result = backup(c.type, channelMask({2, 3}));
    const std::string diagnostics = testing::internal::GetCapturedStderr();
    ASSERT_EQ(result, 1) << testing::PrintToString(failureLines(diagnostics));
    EXPECT_GE(countStarting(lines(log), "alive"), 2u) << "keep-alives between packets of more than one reply";
    EXPECT_EQ(diagnostics.find(": reply out of step, asked once more") != std::string::npos, c.forLast)
        << "asked again only for the reply that lacks its last packet";
    EXPECT_TRUE(folderBytes(folder()) == whole);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeepAliveBetweenPackets,
    testing::Values(AliveCase {"groupsAfterTheMaster", 1, kGopAnswer, "master", 0},
                    AliveCase {"groupsAtRandom", 1, kGopAnswer, "random", 0},
                    AliveCase {"pcFilesAfterTheMaster", 0, kFileAnswer, "master", 0},
                    AliveCase {"pcFilesAtRandom", 0, kFileAnswer, "random", 0},
                    AliveCase {"groupInPlaceOfTheLastPacket", 1, kGopAnswer, "master", 1, true},
                    AliveCase {"pcFileInPlaceOfTheLastPacket", 0, kFileAnswer, "master", 2, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct IndexCase {
    const char* name;
    std::function<void(std::vector<uint8_t>& index)> change;   // of the recorder's versioned index
    int result;
    const char* says = "";   // what the failure line says
    size_t held = 0;         // groups the copy holds
};

class EmbeddedIndexRecords : public RecordBackup, public testing::WithParamInterface<IndexCase> {};

// Index records from the second on follow in file order with a time each: a batch that breaks
// that (cut and padded, or no index at all) fails the backup with its line, and a later run
// takes none of it either. The first record may point later, after a pre-alarm, and a gap
// (no group) stays a gap.
TEST_P(EmbeddedIndexRecords, FollowInFileOrder) {
    const IndexCase& c = GetParam();
    const Recording video = writeRecording(root, 2, 'V', {30, 31, 32, 33, 34});
    std::vector<uint8_t> index = readFileBytes(video.dat);
    c.change(index);
    std::ofstream(video.dat, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(index.data()), static_cast<std::streamsize>(index.size()));
    RpbRecorderOptions o;
    o.embedded = true;
    ASSERT_TRUE(startRecorder(o));
    const std::string local = embeddedFolder(2) + "/" + fs::path(video.data).filename().string();
    const std::string dat = drumlet::replaceExtension(local, "dat");
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        testing::internal::CaptureStderr();
        EXPECT_EQ(backup(1, channelMask({2})), c.result);
        const std::vector<std::string> failures = failureLines(testing::internal::GetCapturedStderr());
        if (c.result == 1) {
            EXPECT_TRUE(failures.empty()) << testing::PrintToString(failures);
            continue;
        }
        ASSERT_EQ(failures.size(), 1u) << testing::PrintToString(failures);
        EXPECT_NE(failures[0].find("Backup: " + dat + " refused: " + c.says), std::string::npos) << failures[0];
        EXPECT_EQ(readFileBytes(dat).size(), 16u) << "no record of the batch kept";
    }
    if (c.result == 1) {
        EXPECT_EQ(checkCopy(video, local, dat), c.held);
    }
}

// Record r of a versioned index.
uint8_t* recordOf(std::vector<uint8_t>& index, size_t r) { return &index[16 + 16 * r]; }

INSTANTIATE_TEST_SUITE_P(
    Cases, EmbeddedIndexRecords,
    testing::Values(IndexCase {"paddedWithZeros", [](auto& i) { i.resize(i.size() + 3 * 16, 0); }, 0, "index record 5 has no time"},
                    IndexCase {"aZeroTime", [](auto& i) { putU64(recordOf(i, 3), 0); }, 0, "index record 3 has no time"},
                    IndexCase {"anOffsetGoesBack",
                               [](auto& i) { std::memcpy(recordOf(i, 3) + 8, recordOf(i, 1) + 8, 8); }, 0,
                               "index record 3 lies at offset"},
                    IndexCase {"anOffsetRepeated",
                               [](auto& i) { std::memcpy(recordOf(i, 4) + 8, recordOf(i, 3) + 8, 8); }, 0,
                               "index record 4 lies at offset"},
                    // After a pre-alarm the first record points at a later group.
                    IndexCase {"theFirstPointsLater", [](auto& i) { std::memcpy(recordOf(i, 0) + 8, recordOf(i, 3) + 8, 8); }, 1, "", 4},
                    IndexCase {"aGap", [](auto& i) { std::memset(recordOf(i, 2) + 8, 0, 8); }, 1, "", 3}),
    [](const auto& info) { return std::string(info.param.name); });

// A backup's failure line reaches the log while other lines spend each second's diagnostic
// budget as soon as it begins (as the lines a backup writes for each new data file do).
TEST_F(RecordBackup, AFailureLineReachesTheLogWhileOtherLinesSpendTheBudget) {
    writeRecording(root, 2, 'V', {30, 31, 32});
    RpbRecorderOptions o;
    o.embedded = true;
    o.raggedIndex = true;
    ASSERT_TRUE(startRecorder(o));
    testing::internal::CaptureStderr();
    std::atomic<bool> flooding {true};
    std::thread flood([&] {
        for (int burst = 0; flooding; ++burst) {
            for (int i = 0; i <= platform::kDebugLinesPerSecond; ++i)
                platform::debugLine("flood " + std::to_string(burst) + "." + std::to_string(i));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const int result = backup(1, channelMask({2}));
    flooding = false;
    flood.join();
    const std::string diagnostics = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 0);
    EXPECT_NE(diagnostics.find(" diagnostic lines dropped)"), std::string::npos) << "the flood did not spend the budget";
    const std::vector<std::string> failures = failureLines(diagnostics);
    ASSERT_EQ(failures.size(), 1u) << testing::PrintToString(failures);
    EXPECT_NE(failures[0].find(" refused: an index batch"), std::string::npos) << failures[0];
}

// A cancel ends the connect to a recorder that takes no connection, not the connect's 30 s.
TEST_F(RecordBackup, CancelEndsTheConnect) {
    FullListener full;
    ASSERT_NE(full.port(), 0);
    port = full.port();
    for (int type : {0, 1}) {
        SCOPED_TRACE(type);
        cancel.rearm();
        testing::internal::CaptureStderr();
        const int64_t begun = platform::monotonicMs();
        auto running = std::async(std::launch::async, [&] { return backup(type, channelMask({2})); });
        std::this_thread::sleep_for(std::chrono::seconds(1));
        // Still connecting: the recorder never answered.
        EXPECT_EQ(running.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
        cancel.cancel();
        // A bound that only catches the connect's own 30 s.
        const bool ended = running.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        EXPECT_TRUE(ended) << "still connecting 5 s after the cancel";
        EXPECT_EQ(running.get(), 0);
        EXPECT_GE(platform::monotonicMs() - begun, 1000) << "ended before the cancel";
        const std::vector<std::string> failures = failureLines(testing::internal::GetCapturedStderr());
        ASSERT_EQ(failures.size(), 1u) << testing::PrintToString(failures);
        EXPECT_NE(failures[0].find("Backup: " + folder() + "/BackupInfo"), std::string::npos) << failures[0];
        EXPECT_NE(failures[0].find(" not backed up: cancelled"), std::string::npos) << failures[0];
    }
}

// A cancel as the recorder takes the connection ends the pause after the connect: no request
// goes out after it, and the backup fails with one line saying so.
TEST_F(RecordBackup, CancelInThePauseAfterTheConnectSendsNothing) {
    const LoopbackListener listener(4);
    ASSERT_NE(listener.port(), 0);
    port = listener.port();
    for (int type : {0, 1}) {
        SCOPED_TRACE(type);
        cancel.rearm();
        testing::internal::CaptureStderr();
        auto running = std::async(std::launch::async, [&] { return backup(type, channelMask({2})); });
        const int peer = listener.accept();
        ASSERT_GE(peer, 0) << "the backup never connected";
        cancel.cancel();
        // Everything the backup sends until it ends the connection (only a hang bound).
        std::vector<uint8_t> received;
        char buffer[4096];
        for (pollfd p {peer, POLLIN, 0}; ::poll(&p, 1, 10000) == 1;) {
            const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            received.insert(received.end(), buffer, buffer + n);
        }
        ::close(peer);
        EXPECT_EQ(running.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(running.get(), 0);
        // The keep-alive a connection begins with may leave before the cancel: no request does.
        size_t requests = received.size() % RPBDef::kPacketSize;
        for (size_t at = 0; at + RPBDef::kPacketSize <= received.size(); at += RPBDef::kPacketSize) {
            const uint8_t* packet = &received[at];
            const bool keepAlive = packet[8] == 0 && packet[17] == RPBDef::MSG_COMMAND && getU32(packet + 9) == 1 &&
                                   packet[22] == RPBDef::CMD_KEEP_ALIVE;
            requests += keepAlive ? 0 : 1;
        }
        EXPECT_EQ(requests, 0u) << "a request went out after the cancel (" << received.size() << " bytes)";
        const std::vector<std::string> failures = failureLines(testing::internal::GetCapturedStderr());
        ASSERT_EQ(failures.size(), 1u) << testing::PrintToString(failures);
        EXPECT_NE(failures[0].find(" not backed up: cancelled"), std::string::npos) << failures[0];
    }
}

// A cancel while the reply to the backup list is awaited from a recorder that sends only
// keep-alives ends the wait at once.
TEST_F(RecordBackup, CancelEndsTheWaitForTheList) {
    RpbRecorderOptions o;
    o.keepAliveMs = 200;
    o.hangType = kFileAnswer;
    o.hangAt = 0;
    o.hang = "keepalives";
    for (int type : {0, 1}) {
        SCOPED_TRACE(type);
        cancel.rearm();
        std::remove(log.c_str());
        ASSERT_TRUE(startRecorder(o));
        testing::internal::CaptureStderr();
        auto running = std::async(std::launch::async, [&] { return backup(type, channelMask({2})); });
        ASSERT_TRUE(waitFor([&] { return countStarting(lines(log), "hang") == 1; }, dud::test::kHangMs));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));   // keep-alives come meanwhile
        cancel.cancel();
        // Only a hang bound, below the 10 s receive time-out the keep-alives renew.
        EXPECT_EQ(running.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        EXPECT_EQ(running.get(), 0);
        const std::vector<std::string> failures = failureLines(testing::internal::GetCapturedStderr());
        ASSERT_EQ(failures.size(), 1u) << testing::PrintToString(failures);
        EXPECT_NE(failures[0].find(" not backed up: cancelled"), std::string::npos) << failures[0];
    }
}

// A recorder whose list reply is torn and which then takes no connection: the backup's line
// names the refused connection, not the torn reply.
TEST_F(RecordBackup, AReconnectRefusedAfterATornReplyIsNamed) {
    for (int type : {0, 1}) {
        SCOPED_TRACE(type);
        LoopbackListener listener(4);
        ASSERT_NE(listener.port(), 0);
        port = listener.port();
        testing::internal::CaptureStderr();
        auto running = std::async(std::launch::async, [&] { return backup(type, channelMask({2})); });
        const int peer = listener.accept();
        ASSERT_GE(peer, 0) << "the backup never connected";
        // Nobody listens any more: a connect is refused.
        listener.refuse();
        // Packets until the list is asked for (only a hang bound).
        std::vector<uint8_t> received;
        bool asked = false;
        char buffer[4096];
        for (pollfd p {peer, POLLIN, 0}; !asked && ::poll(&p, 1, 20000) == 1;) {
            const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            received.insert(received.end(), buffer, buffer + n);
            for (size_t at = 0; at + RPBDef::kPacketSize <= received.size(); at += RPBDef::kPacketSize)
                asked = asked || (received[at + 8] == 0 && received[at + 22] == RPBDef::CMD_BACKUP_INFO);
        }
        ASSERT_TRUE(asked);
        // Half of a list reply's first packet, then half of a keep-alive: a sender that gave up
        // on two sends.
        std::vector<uint8_t> list(3000, 'x');
        std::vector<uint8_t> torn;
        tolliver::splitMessage(0, RPBDef::MSG_FILE, list.data(), static_cast<uint32_t>(list.size()), [&](const uint8_t* packet) {
            if (torn.empty())
                torn.assign(packet, packet + RPBDef::kPacketSize / 2);
        });
        const uint8_t keepAlive = RPBDef::CMD_KEEP_ALIVE;
        tolliver::splitMessage(0, RPBDef::MSG_COMMAND, &keepAlive, 1, [&](const uint8_t* packet) {
            torn.insert(torn.end(), packet, packet + RPBDef::kPacketSize / 2);
        });
        ASSERT_EQ(::send(peer, torn.data(), torn.size(), MSG_NOSIGNAL), static_cast<ssize_t>(torn.size()));
        // Only a hang bound.
        EXPECT_EQ(running.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        ::close(peer);
        EXPECT_EQ(running.get(), 0);
        const std::vector<std::string> failures = failureLines(testing::internal::GetCapturedStderr());
        ASSERT_EQ(failures.size(), 1u) << testing::PrintToString(failures);
        EXPECT_NE(failures[0].find("Backup: " + folder() + "/BackupInfo"), std::string::npos) << failures[0];
        EXPECT_NE(failures[0].find(" not backed up: no connection: connection refused"), std::string::npos) << failures[0];
    }
}

// A recorder that sends a reply's first packet and then trickles (a hundred bytes a second, keep-
// alives too), or that sends a reply's own bytes at 10 B/s from its first on, fails the backup
// with one line saying it sends too slowly, whichever file it was; one that sends steadily at a
// few KB/s is backed up as a recorder sending at once is. Bounds a thousand times shorter than
// those shipped (one window of 1 s) stand in for them.
struct PaceCase {
    const char* name;
    int type;
    int answerType, answerAt;
    int trickleBytes, trickleMs;
    int result;
    const char* hang = "trickle";
};

class BackupPace : public RecordBackup, public testing::WithParamInterface<PaceCase> {
protected:
    void SetUp() override {
        RecordBackup::SetUp();
        CRPBProc::s_S_SetDefaultReplyBounds({3000, {1000, 1024}});
    }
    void TearDown() override {
        CRPBProc::s_S_SetDefaultReplyBounds(CRPBProc::kReplyBounds);
        RecordBackup::TearDown();
    }
};

TEST_P(BackupPace, TooSlowFailsSteadyDoesNot) {
    const PaceCase& c = GetParam();
    RpbRecorderOptions o;
    const auto whole = recordAndBackUpWhole(c.type, {30, 6000, 30}, o);
    o.hangType = c.answerType;
    o.hangAt = c.answerAt;
    o.hang = c.hang;
    o.trickleBytes = c.trickleBytes;
    o.trickleMs = c.trickleMs;
    ASSERT_TRUE(startRecorder(o));
    testing::internal::CaptureStderr();
    EXPECT_EQ(backup(c.type, channelMask({2})), c.result);
    const std::vector<std::string> failures = failureLines(testing::internal::GetCapturedStderr());
    if (c.result == 1) {
        EXPECT_TRUE(failures.empty()) << testing::PrintToString(failures);
        EXPECT_TRUE(folderBytes(folder()) == whole);
        return;
    }
    ASSERT_EQ(failures.size(), 1u) << testing::PrintToString(failures);
    EXPECT_NE(failures[0].find(" not backed up: the recorder sends too slowly"), std::string::npos) << failures[0];
}

INSTANTIATE_TEST_SUITE_P(Cases, BackupPace,
                         testing::Values(PaceCase {"embeddedGroupTrickles", 1, kGopAnswer, 1, 10, 100, 0},
                                         PaceCase {"pcDataFileTrickles", 0, kFileAnswer, 2, 10, 100, 0},
                                         PaceCase {"embeddedGroupSteady", 1, kGopAnswer, 1, 150, 50, 1},
                                         PaceCase {"pcDataFileSteady", 0, kFileAnswer, 2, 150, 50, 1},
                                         PaceCase {"embeddedListFromItsFirstByte", 1, kFileAnswer, 0, 1, 100, 0, "pace"},
                                         PaceCase {"embeddedCatalogueFromItsFirstByte", 1, kFileAnswer, 1, 1, 100, 0, "pace"},
                                         PaceCase {"embeddedIndexFromItsFirstByte", 1, kIndexAnswer, 0, 1, 100, 0, "pace"},
                                         PaceCase {"embeddedHeaderFromItsFirstByte", 1, kGopAnswer, 0, 1, 100, 0, "pace"},
                                         PaceCase {"embeddedGroupFromItsFirstByte", 1, kGopAnswer, 1, 1, 100, 0, "pace"},
                                         PaceCase {"pcListFromItsFirstByte", 0, kFileAnswer, 0, 1, 100, 0, "pace"},
                                         PaceCase {"pcCatalogueFromItsFirstByte", 0, kFileAnswer, 1, 1, 100, 0, "pace"},
                                         PaceCase {"pcDataFileFromItsFirstByte", 0, kFileAnswer, 2, 1, 100, 0, "pace"},
                                         PaceCase {"pcIndexFileFromItsFirstByte", 0, kFileAnswer, 3, 1, 100, 0, "pace"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A catalogue the list names and the recorder then cannot send (it sends no bytes, as for a
// file deleted meanwhile) is no catalogue: the backup fails with a line naming it, for both
// kinds, and keeps no catalogue copy.
TEST_F(RecordBackup, ACatalogueThatNeverArrivesFailsTheBackup) {
    const Recording video = writeRecording(root, 2, 'V', {30, 31});
    // The catalogue lies outside the recorder's roots behind a link: listed, but not served.
    const fs::path catalogue = fs::path(video.data).parent_path() / "v_fileindex";
    const fs::path outside = tempDir() + "/bk_outside_catalogue";
    fs::remove(outside);
    fs::rename(catalogue, outside);
    fs::create_symlink(outside, catalogue);
    for (int type : {0, 1}) {
        SCOPED_TRACE(type);
        fs::remove_all(folder());
        RpbRecorderOptions o;
        o.embedded = type == 1;
        ASSERT_TRUE(startRecorder(o));
        testing::internal::CaptureStderr();
        EXPECT_EQ(backup(type, channelMask({2})), 0);
        const std::vector<std::string> failures = failureLines(testing::internal::GetCapturedStderr());
        ASSERT_EQ(failures.size(), 1u) << testing::PrintToString(failures);
        EXPECT_NE(failures[0].find("/20140730UTC/CH002/v_fileindex.index not backed up: the reply holds no file"),
                  std::string::npos)
            << failures[0];
        for (const std::string& f : filesBelow(folder()))
            EXPECT_EQ(f.find("v_fileindex"), std::string::npos) << f;
    }
    fs::remove(outside);
}

// A list in the backup folder that is not this backup's (another backup's, read at the same
// time) is left alone, and the backup reads and removes only its own. A backup killed while it
// held its list leaves the list behind: a later backup into the folder removes the lists whose
// backups no longer run (nobody holds their locks), and leaves those of running backups.
TEST_F(RecordBackup, AnotherBackupsListIsLeftAlone) {
    writeRecording(root, 2, 'V', {30, 31});
    for (int type : {0, 1}) {
        SCOPED_TRACE(type);
        fs::remove_all(folder());
        fs::create_directories(folder());
        const std::string others = folder() + "/BackupInfo.txt";
        for (const char* list : {"BackupInfo.txt", "BackupInfo-4000000-1.txt", "BackupInfo-4000000-2.txt",
                                 "BackupInfo-4000000-2.lock", "BackupInfo-4000000-3.txt.part4000000-7",
                                 "BackupInfo-4000000-4.txt", "BackupInfo-x-1.txt"})
            std::ofstream(folder() + "/" + list) << "/mnt/partRec/disk0/20140730UTC/CH009/v_fileindex\n";
        const std::vector<uint8_t> before = readFileBytes(others);
        platform::BinaryFile running;
        ASSERT_TRUE(running.open(folder() + "/BackupInfo-4000000-4.lock", platform::BinaryFile::Mode::ReadWriteKept));
        RpbRecorderOptions o;
        o.embedded = type == 1;
        ASSERT_TRUE(startRecorder(o));
        ASSERT_EQ(backup(type, channelMask({2})), 1);
        EXPECT_EQ(readFileBytes(others), before);
        std::vector<std::string> lists;
        for (const std::string& f : filesBelow(folder()))
            if (f.rfind("BackupInfo", 0) == 0)
                lists.push_back(f);
        EXPECT_EQ(lists, (std::vector<std::string> {"BackupInfo-4000000-4.lock", "BackupInfo-4000000-4.txt",
                                                    "BackupInfo-x-1.txt", "BackupInfo.txt"}))
            << "ours is removed once read, and those of backups no longer running";
    }
}

// A list that cannot be opened is no empty list: reading it fails with a line naming it.
TEST(RecordBackupLists, AListThatCannotBeOpenedFails) {
    struct EmbeddedList : CRecBackup_Embedded {
        using CRecBackup_Embedded::m_F_b_ReadBackupInfo;
        using CRecBackup_Embedded::m_sInfoFile;
    };
    struct PcList : CRecBackup_PC {
        using CRecBackup_PC::m_F_b_ReadBackupInfo;
        using CRecBackup_PC::m_sInfoFile;
    };
    const std::string missing = tempDir() + "/no_such_list.txt";
    std::remove(missing.c_str());
    EmbeddedList embedded;
    PcList pc;
    embedded.m_sInfoFile = pc.m_sInfoFile = missing;
    for (const auto& read : {std::function<bool()>([&] { return embedded.m_F_b_ReadBackupInfo(); }),
                             std::function<bool()>([&] { return pc.m_F_b_ReadBackupInfo(); })}) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(read());
        const std::vector<std::string> failures = failureLines(testing::internal::GetCapturedStderr());
        ASSERT_EQ(failures.size(), 1u) << testing::PrintToString(failures);
        EXPECT_NE(failures[0].find("Backup: " + missing + " not backed up: "), std::string::npos) << failures[0];
    }
}

// A ".dat" another holder has (a player reading it, another backup) is left as it is, with its
// data file; the backup that skipped it fails once it is still held at the end, and succeeds once
// let go, with the folder an uninterrupted backup writes.
TEST_F(RecordBackup, EmbeddedLeavesWhatAnotherHolderHasAndIsNotWholeWithoutIt) {
    const Recording held = writeRecording(root, 2, 'V', {30, 31, 32, 33});
    writeRecording(root, 3, 'V', {40, 41});
    RpbRecorderOptions o;
    o.embedded = true;
    ASSERT_TRUE(startRecorder(o));
    name = "whole";
    ASSERT_EQ(backup(1, channelMask({2, 3})), 1);
    const auto whole = folderBytes(folder());

    // Channel 2 half done: its index, header and one group.
    name = "B";
    o.stopAfterBatches = 3;
    ASSERT_TRUE(startRecorder(o));
    ASSERT_EQ(backup(1, channelMask({2, 3})), 0);
    const std::string data = embeddedFolder(2) + "/" + fs::path(held.data).filename().string();
    const std::string dat = drumlet::replaceExtension(data, "dat");
    const std::vector<uint8_t> dataBefore = readFileBytes(data), datBefore = readFileBytes(dat);
    ASSERT_FALSE(dataBefore.empty());
    ASSERT_FALSE(datBefore.empty());

    o.stopAfterBatches = -1;
    ASSERT_TRUE(startRecorder(o));
    {
        platform::BinaryFile reader;
        ASSERT_TRUE(reader.open(dat, platform::BinaryFile::Mode::ReadOnly));
        testing::internal::CaptureStderr();
        EXPECT_EQ(backup(1, channelMask({2, 3})), 0) << "not whole while the file is held";
        const std::string diagnostics = testing::internal::GetCapturedStderr();
        EXPECT_NE(diagnostics.find(dat + " open error"), std::string::npos) << diagnostics;
        const std::vector<std::string> failures = failureLines(diagnostics);
        ASSERT_EQ(failures.size(), 1u) << testing::PrintToString(failures);
        EXPECT_NE(failures[0].find(dat + " not backed up: "), std::string::npos) << failures[0];
        EXPECT_EQ(readFileBytes(data), dataBefore) << "left as it is";
        EXPECT_EQ(readFileBytes(dat), datBefore) << "left as it is";
        const auto now = folderBytes(folder());
        const std::string other = "disk0_record/20140730UTC/CH003/" + fs::path(drumlet::dataFileBase(root, 3, 'V', kStart)).filename().string() + ".img";
        ASSERT_EQ(now.count(other), 1u);
        EXPECT_TRUE(now.at(other) == whole.at(other)) << "the other channel is backed up meanwhile";
    }
    ASSERT_EQ(backup(1, channelMask({2, 3})), 1);
    EXPECT_TRUE(folderBytes(folder()) == whole);
}

// A catalogue another backup is fetching into the folder is not fetched into the same copy,
// which the two would write at once: the backup that finds it held fails with a line, and the
// next completes the folder.
TEST_F(RecordBackup, EmbeddedCatalogueAnotherHolderFetchesFailsTheBackup) {
    writeRecording(root, 2, 'V', {30, 31});
    RpbRecorderOptions o;
    o.embedded = true;
    ASSERT_TRUE(startRecorder(o));
    name = "whole";
    ASSERT_EQ(backup(1, channelMask({2})), 1);
    const auto whole = folderBytes(folder());

    name = "B";
    const std::string claimed = embeddedFolder(2) + "/v_fileindex.index";
    fs::create_directories(embeddedFolder(2));
    {
        platform::BinaryFile other;
        ASSERT_TRUE(other.open(claimed, platform::BinaryFile::Mode::ReadWriteKept));
        testing::internal::CaptureStderr();
        EXPECT_EQ(backup(1, channelMask({2})), 0);
        const std::vector<std::string> failures = failureLines(testing::internal::GetCapturedStderr());
        ASSERT_EQ(failures.size(), 1u) << testing::PrintToString(failures);
        EXPECT_NE(failures[0].find(claimed + " not backed up: in use by another holder"), std::string::npos)
            << failures[0];
        EXPECT_EQ(fs::file_size(claimed), 0u) << "nothing written into the other holder's copy";
    }
    ASSERT_EQ(backup(1, channelMask({2})), 1);
    EXPECT_TRUE(folderBytes(folder()) == whole);
}

// Two backups of one range into one folder, the second started while the first runs: any that
// reports success leaves the folder an uninterrupted backup writes, and a third completes it.
TEST_F(RecordBackup, EmbeddedTwoBackupsIntoOneFolder) {
    for (int channel : {1, 2, 3, 4})
        writeRecording(root, channel, 'V', std::vector<uint32_t>(60, 200));
    RpbRecorderOptions o;
    o.embedded = true;
    ASSERT_TRUE(startRecorder(o));
    const std::string channels = channelMask({1, 2, 3, 4});
    name = "whole";
    ASSERT_EQ(backup(1, channels), 1);
    const auto whole = folderBytes(folder());

    name = "B";
    auto first = std::async(std::launch::async, [&] { return backup(1, channels); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const int second = backup(1, channels);
    const int firstResult = first.get();
    EXPECT_TRUE(firstResult == 1 || second == 1) << "neither of the two succeeded";
    EXPECT_TRUE(folderBytes(folder()) == whole) << firstResult << " " << second;
    ASSERT_EQ(backup(1, channels), 1);
    EXPECT_TRUE(folderBytes(folder()) == whole);
}

// A head rewrite cut short leaves no valid block in front of another header's bytes: the next
// run fetches the head again and the file is the one an uninterrupted backup writes.
TEST_F(RecordBackup, EmbeddedHeadRewriteCutShortIsFetchedAgain) {
    const Recording video = writeRecording(root, 2, 'V', {30, 31, 32});
    RpbRecorderOptions o;
    o.embedded = true;
    ASSERT_TRUE(startRecorder(o));
    ASSERT_EQ(backup(1, channelMask({2})), 1);
    const std::string data = embeddedFolder(2) + "/" + fs::path(video.data).filename().string();
    const std::string dat = drumlet::replaceExtension(data, "dat");
    const std::vector<uint8_t> whole = readFileBytes(data);
    ASSERT_GT(whole.size(), 16u + 96);

    // An invalid block in front of another recording's header.
    std::vector<uint8_t> old = whole;
    std::fill(old.begin(), old.begin() + 16, 0);
    std::fill(old.begin() + 16, old.begin() + 16 + 96, 0xEE);
    std::ofstream(data, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(old.data()), static_cast<std::streamsize>(old.size()));

    {
        const std::string channel = channelMask({2});
        CRecBackup_Embedded worker;
        ASSERT_TRUE(worker.m_F_b_GetBackupInfo(order(channel)));
        ASSERT_EQ(worker.m_F_r_GetCatalogues().size(), 1u);
        const std::string catalogue = worker.m_F_r_GetCatalogues()[0];
        const std::string remote = platform::folderOf(catalogue) + fs::path(data).filename().string();
        devices::internal::RawFile dataFile, datFile;
        ASSERT_TRUE(dataFile.open(data));
        ASSERT_TRUE(datFile.open(dat));
        // The head's write ends 40 bytes into the header.
        FileSizeLimit cut(16 + 40);
        ASSERT_TRUE(cut.set());
        EXPECT_FALSE(worker.m_F_b_BackupImg(remote, data, dataFile, datFile));
    }
    ASSERT_EQ(backup(1, channelMask({2})), 1);
    EXPECT_TRUE(readFileBytes(data) == whole) << "the head fetched again";
}

struct HoldingCase {
    const char* name;
    bool plainIndex;       // the writers' own index, not the versioned form
    bool indexGone;        // the recorder lost the index of the file its catalogue names
    uint64_t from;         // the range, after the recording's start
    int result;
    size_t held;           // GOPs the copy holds
};

class EmbeddedHolding : public RecordBackup, public testing::WithParamInterface<HoldingCase> {};

// A backup holds the GOPs of the range whichever index form the recorder keeps; one that holds
// none of a range with recordings has failed, one of a range without recordings has not.
TEST_P(EmbeddedHolding, WhatTheRangeHolds) {
    const HoldingCase& c = GetParam();
    std::string data;
    {
        RecFixture fixture({root});
        VideoPlan plan;
        plan.channel = 2;
        plan.startMs = kStart;
        plan.seconds = 6;
        fixture.writeVideo(plan);
        data = drumlet::dataFileBase(root, 2, 'V', kStart) + ".img";
    }
    if (!c.plainIndex) {
        ASSERT_TRUE(RecFixture::toVersionedIndex(data));
    }
    if (c.indexGone) {
        ASSERT_TRUE(fs::remove(drumlet::replaceExtension(data, "dat")));
    }
    RpbRecorderOptions o;
    o.embedded = true;
    ASSERT_TRUE(startRecorder(o));
    EXPECT_EQ(backup(1, channelMask({2}), {}, kStart + c.from, kStart + 3600'000), c.result);
    const Loaded copy = loadVideo(folder() + "/disk0_record", 2);
    EXPECT_EQ(copy.times.size(), c.held);
    if (c.held > 0 && !c.indexGone) {
        Loaded original = loadVideo(root, 2);
        const auto first = std::find(original.times.begin(), original.times.end(), copy.times.front());
        ASSERT_NE(first, original.times.end());
        const size_t skip = static_cast<size_t>(first - original.times.begin());
        original.times.erase(original.times.begin(), original.times.begin() + static_cast<std::ptrdiff_t>(skip));
        original.gops.erase(original.gops.begin(), original.gops.begin() + static_cast<std::ptrdiff_t>(skip));
        EXPECT_EQ(copy.times, original.times);
        EXPECT_TRUE(copy.gops == original.gops);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, EmbeddedHolding,
                         testing::Values(
                             // Six 1-second GOPs. The plain index starts with the file's start entry;
                             // the versioned form made of it has none, so its first GOP is the
                             // reference, which no reader plays.
                             HoldingCase {"plainIndex", true, false, 0, 1, 6},
                             HoldingCase {"plainIndexFromTheThirdGop", true, false, 2 * kStep, 1, 4},
                             HoldingCase {"versionedIndex", false, false, 0, 1, 5},
                             HoldingCase {"indexGone", true, true, 0, 0, 0},
                             // Inside the file's period, after its last GOP.
                             HoldingCase {"noGopInTheRange", true, false, 5500, 1, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Catalogue paths that would leave the backup folder are skipped; the good one is still copied.
TEST_F(RecordBackup, EmbeddedRecorderNamesStayInsideTheBackupFolder) {
    writeRecording(root, 2, 'V', {30, 30});
    RpbRecorderOptions o;
    o.embedded = true;
    o.listLines = {"/mnt/partRec/disk0/20140730UTC/../v_fileindex", "/mnt/partRec/../../../x/CH002/v_fileindex",
                   "/mnt/partRec/disk0/a:b/CH002/v_fileindex"};
    ASSERT_TRUE(startRecorder(o));
    ASSERT_EQ(backup(1, channelMask({2})), 1);
    const std::vector<std::string> files = filesBelow(target);
    EXPECT_EQ(files.size(), 4u);
    for (const std::string& f : files)
        EXPECT_TRUE(f == "B/backup.ini" || f.rfind("B/disk0_record/20140730UTC/CH002/", 0) == 0) << f;
    EXPECT_TRUE(filesBelow(tempDir() + "/x").empty());
}

// ---- PC

// A copy plays only where the player's catalogue records hold its paths: a backup whose paths
// do not fit fails with a line saying so and leaves nothing behind. The test folder's depth decides
// the first case; the deep target never fits.
TEST_F(RecordBackup, PcCopiesWholeFilesUnderTheMappedChannel) {
    const Recording video = writeRecording(root, 5, 'V', {60, 70});
    writeRecording(root, 6, 'V', {60});   // not selected
    ASSERT_TRUE(startRecorder({}));
    const std::string testFolder = target;
    for (const std::string& below : {std::string(), "/" + std::string(130, 'd') + "/" + std::string(130, 'e')}) {
        target = testFolder + below;
        fs::create_directories(target);
        const std::string day = pcDay();
        const std::string name = fs::path(video.data).filename().string();
        const std::string local = day + "/CH002/" + name;
        SCOPED_TRACE(local);
        testing::internal::CaptureStderr();
        const int result = backup(0, channelMask({5}), {"CH005_CH005", "CH005_CH002"});
        const std::vector<std::string> failures = failureLines(testing::internal::GetCapturedStderr());
        if (local.size() >= drumlet::kNameSize) {
            EXPECT_EQ(result, 0);
            ASSERT_EQ(failures.size(), 1u) << testing::PrintToString(failures);
            EXPECT_NE(failures[0].find("Backup: " + local + " not backed up: its path is longer than a catalogue record holds"),
                      std::string::npos)
                << failures[0];
            EXPECT_EQ(filesBelow(target), std::vector<std::string> {"B/backup.ini"});
            continue;
        }
        ASSERT_EQ(result, 1);
        EXPECT_TRUE(failures.empty()) << testing::PrintToString(failures);
        EXPECT_EQ(readFileBytes(local), readFileBytes(video.data));
        EXPECT_EQ(readFileBytes(day + "/CH002/" + drumlet::replaceExtension(name, "dat")), readFileBytes(video.dat));
        EXPECT_EQ(readFileBytes(day + "/CH002/v_fileindex"), readFileBytes(fs::path(video.data).parent_path() / "v_fileindex"));
        EXPECT_FALSE(fs::exists(day + "/CH005"));
        EXPECT_FALSE(fs::exists(day + "/CH006"));

        // The backup plays as the recorder's recording does (the channel folder renamed).
        const Loaded original = loadVideo(root, 5), copy = loadVideo(fs::path(day).parent_path().string(), 2);
        ASSERT_FALSE(original.times.empty());
        EXPECT_EQ(copy.times, original.times);
        EXPECT_EQ(copy.gops, original.gops);
    }
}

// A data file the recorder names without an extension arrives as a file: only the folders of a
// file's path are made, never a folder of its name.
TEST_F(RecordBackup, PcDataFileWithoutAnExtensionArrivesAsAFile) {
    const Recording video = writeRecording(root, 5, 'V', {60, 70}, "");
    ASSERT_TRUE(startRecorder({}));
    ASSERT_EQ(backup(0, channelMask({5})), 1);
    const std::string channel = pcDay() + "/CH005/";
    const std::string name = fs::path(video.data).filename().string();
    ASSERT_EQ(name.find('.'), std::string::npos);
    EXPECT_TRUE(fs::is_regular_file(channel + name));
    EXPECT_EQ(readFileBytes(channel + name), readFileBytes(video.data));
    EXPECT_EQ(readFileBytes(channel + name + ".dat"), readFileBytes(video.dat));
}

TEST_F(RecordBackup, PcFailureDeletesEverythingItWrote) {
    const Recording video = writeRecording(root, 5, 'V', {60, 70});
    RpbRecorderOptions o;
    o.dropAfter = 2;   // the list and the catalogue, then the connection goes
    ASSERT_TRUE(startRecorder(o));
    testing::internal::CaptureStderr();
    EXPECT_EQ(backup(0, channelMask({5})), 0);
    const std::vector<std::string> failures = failureLines(testing::internal::GetCapturedStderr());
    ASSERT_EQ(failures.size(), 1u) << testing::PrintToString(failures);
    EXPECT_NE(failures[0].find("/CH005/" + fs::path(video.data).filename().string() + " not backed up: connection lost"),
              std::string::npos)
        << failures[0];
    EXPECT_EQ(filesBelow(target), std::vector<std::string> {"B/backup.ini"});
}

TEST_F(RecordBackup, PcCancelDeletesEverythingItWrote) {
    const Recording video = writeRecording(root, 5, 'V', {60, 70});
    RpbRecorderOptions o;
    o.stallAfterFiles = 2;   // the catalogue and the data file; the index never comes
    ASSERT_TRUE(startRecorder(o));
    const std::string dat = fs::path(video.dat).filename().string();
    std::thread canceller([&] {
        // The index file is being waited for: the user gives up.
        EXPECT_TRUE(waitFor([&] { return progress.get() == dat; }, dud::test::kHangMs));
        cancel.cancel();
    });
    testing::internal::CaptureStderr();
    EXPECT_EQ(backup(0, channelMask({5})), 0);
    canceller.join();
    const std::vector<std::string> failures = failureLines(testing::internal::GetCapturedStderr());
    ASSERT_EQ(failures.size(), 1u) << testing::PrintToString(failures);
    EXPECT_NE(failures[0].find("/CH005/" + dat + " not backed up: cancelled"), std::string::npos) << failures[0];
    EXPECT_EQ(progress.get(), dat);
    EXPECT_EQ(filesBelow(target), std::vector<std::string> {"B/backup.ini"});
}

TEST_F(RecordBackup, PcRangeTheRecorderRefusesFails) {
    writeRecording(root, 5, 'V', {60});
    ASSERT_TRUE(startRecorder({}));
    EXPECT_EQ(backup(0, channelMask({5}), {}, kStart, kStart + 100'000'000), 0);
    EXPECT_TRUE(filesBelow(target).empty());
}

// A recorder that refuses the connection fails the backup with one line that says so and why.
TEST_F(RecordBackup, UnreachableRecorderLeavesTheEmptyBackupFolder) {
    ClosedPort closed;
    ASSERT_NE(closed.port(), 0);
    port = closed.port();
    for (int type : {0, 1}) {
        SCOPED_TRACE(type);
        testing::internal::CaptureStderr();
        EXPECT_EQ(backup(type, channelMask({2})), 0);
        const std::vector<std::string> failures = failureLines(testing::internal::GetCapturedStderr());
        ASSERT_EQ(failures.size(), 1u) << testing::PrintToString(failures);
        EXPECT_NE(failures[0].find("Backup: " + folder() + "/BackupInfo"), std::string::npos) << failures[0];
        EXPECT_NE(failures[0].find(" not backed up: no connection: connection refused"), std::string::npos) << failures[0];
        EXPECT_TRUE(fs::is_directory(folder()));
        EXPECT_TRUE(filesBelow(target).empty());
    }
}

// A backup folder that cannot be made, below a regular file, fails naming that folder; the
// recorder, which answers, is not blamed.
TEST_F(RecordBackup, AFolderThatCannotBeMadeIsNamedAndTheRecorderNotBlamed) {
    target += "/a-file";
    std::ofstream(target) << "not a folder";
    for (int type : {0, 1}) {
        SCOPED_TRACE(type);
        RpbRecorderOptions o;
        o.embedded = type == 1;
        ASSERT_TRUE(startRecorder(o));
        testing::internal::CaptureStderr();
        const int result = backup(type, channelMask({2}));
        const std::string diagnostics = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, 0);
        const std::vector<std::string> failures = failureLines(diagnostics);
        ASSERT_EQ(failures.size(), 1u) << diagnostics;
        EXPECT_NE(failures[0].find("Backup: " + folder() + " not backed up: cannot be made or written: a part of its path is not a folder"),
                  std::string::npos)
            << failures[0];
    }
}

// ---- the disk the backup is written to

// A backup into a folder that is a file system of its own (a small tmpfs in a mount namespace of
// the case's process, so real writes meet a real full or read-only disk): the one failure line
// names what happened, the caller is handed the same disk fault, and once the disk takes writes
// again a rerun finishes with the files an uninterrupted backup writes. Each case mounts in a
// mount namespace of its own and takes its tmpfs away again, so the cases share one process.
struct DiskCase {
    const char* name;
    int type;                // 1 embedded, 0 PC
    const char* options;     // the tmpfs's at the first run
    bool readOnly;
    const char* said;        // in the failure line
    platform::DiskFault fault;
};

class BackupDisk : public RecordBackup, public testing::WithParamInterface<DiskCase> {
protected:
    void TearDown() override {
        // The next case, and the removal of this case's folders, see the folder itself again.
        EXPECT_TRUE(disk.unmount()) << std::strerror(errno);
        RecordBackup::TearDown();
    }
    PrivateTmpfs disk;
};

TEST_P(BackupDisk, TheLineNamesItAndARerunFinishes) {
    const DiskCase& c = GetParam();
    // Groups larger than the small disk holds.
    RpbRecorderOptions o;
    const auto whole = recordAndBackUpWhole(c.type, {40000, 40000, 40000}, o);
    ASSERT_FALSE(whole.empty());
    if (!disk.mount(target, c.options, c.readOnly))
        GTEST_SKIP() << "no mount namespace of its own for this process: " << std::strerror(errno);
    testing::internal::CaptureStderr();
    EXPECT_EQ(backup(c.type, channelMask({2})), 0);
    const std::vector<std::string> failures = failureLines(testing::internal::GetCapturedStderr());
    ASSERT_EQ(failures.size(), 1u) << testing::PrintToString(failures);
    EXPECT_NE(failures[0].find(std::string(" not backed up: ") + c.said), std::string::npos) << failures[0];
    EXPECT_EQ(outcome.cause, devices::BackupOutcome::Cause::Disk) << outcome.words;
    EXPECT_EQ(outcome.disk, c.fault) << outcome.words;
    EXPECT_NE(failures[0].find(outcome.words), std::string::npos) << outcome.words;
    // Room again: what stayed is what the rerun goes on from.
    ASSERT_TRUE(disk.remount("size=16m")) << std::strerror(errno);
    EXPECT_EQ(backup(c.type, channelMask({2})), 1);
    EXPECT_EQ(outcome.cause, devices::BackupOutcome::Cause::Completed) << outcome.words;
    EXPECT_TRUE(folderBytes(folder()) == whole);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BackupDisk,
    testing::Values(DiskCase {"embeddedReadOnly", 1, "size=1m", true, "cannot be made or written: the disk is read-only",
                              platform::DiskFault::ReadOnly},
                    DiskCase {"pcReadOnly", 0, "size=1m", true, "cannot be made or written: the disk is read-only",
                              platform::DiskFault::ReadOnly},
                    DiskCase {"embeddedFull", 1, "size=64k", false, "cannot be written: no room left on the disk",
                              platform::DiskFault::NoRoom},
                    DiskCase {"pcFull", 0, "size=64k", false, "cannot be written: no room left on the disk",
                              platform::DiskFault::NoRoom}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- backup lists

struct PcList : CRecBackup_PC {
    bool read(const std::string& text, const std::string& channels) {
        m_sInfoFile = tempDir() + "/pc_list.txt";
        std::ofstream(m_sInfoFile, std::ios::binary) << text;
        m_sChannel = channels;
        return m_F_b_ReadBackupInfo();
    }
};

TEST(RecordBackupLists, PcLinesNeedASelectedChannelInRangeWithEitherSeparator) {
    std::string channels(64, '0');
    channels[1] = '1';
    channels[5] = '1';
    channels[63] = '1';
    PcList list;
    // 4294967297 is 2^32 + 1: a reader that wraps at 32 bits takes it for the selected channel 1.
    ASSERT_TRUE(list.read("D:\\20140730\\CH005\\v_fileindex\r\n\r\nD:\\20140730\\CH006\\v_fileindex\n"
                          "D:\\20140730\\CH070\\v_fileindex\r/r/20140730UTC/CH063/a_fileindex\n"
                          "/r/20140730UTC/CH4294967297/v_fileindex\nD:\\20140730\\CH-4294967295\\v_fileindex\n"
                          "OVER MAX_PB_BACKUP_SECONS\n",
                          channels));
    EXPECT_EQ(list.m_F_r_GetCatalogues(),
              (std::vector<std::string> {"D:\\20140730\\CH005\\v_fileindex", "/r/20140730UTC/CH063/a_fileindex"}));
    EXPECT_FALSE(fs::exists(tempDir() + "/pc_list.txt"));

    PcList refused;
    EXPECT_FALSE(refused.read("OVER MAX_PB_BACKUP_SECONS\n", channels)) << "a refused range is no empty backup";
    PcList empty;
    EXPECT_TRUE(empty.read("", channels));
    EXPECT_TRUE(empty.m_F_r_GetCatalogues().empty());
}

struct EmbeddedList : CRecBackup_Embedded {
    bool read(const std::string& text) {
        m_sInfoFile = tempDir() + "/embedded_list.txt";
        std::ofstream(m_sInfoFile, std::ios::binary) << text;
        return m_F_b_ReadBackupInfo();
    }
};

TEST(RecordBackupLists, EmbeddedVersionLinesAndCatalogues) {
    EmbeddedList list;
    ASSERT_TRUE(list.read("ImgVer=0\r\nDatVer=1\n/mnt/partRec/sda1/20140730/CH001/v_fileindex\n"));
    EXPECT_EQ(list.m_F_n_GetDatVersion(), 1);
    EXPECT_EQ(list.m_F_n_GetImgVersion(), 0);
    EXPECT_EQ(list.m_F_r_GetCatalogues(), std::vector<std::string> {"/mnt/partRec/sda1/20140730/CH001/v_fileindex"});
    EmbeddedList none;
    EXPECT_TRUE(none.read("DatVer=1\nImgVer=0\n"));
    EXPECT_TRUE(none.m_F_r_GetCatalogues().empty());
    // Versions past the 16 bits they are kept in stay too new; wrapped, 65537 would read as 1.
    for (const char* text : {"DatVer=1\nImgVer=1\n", "DatVer=65537\nImgVer=0\n", "DatVer=1\nImgVer=65536\n",
                             "DatVer=4294967297\nImgVer=0\n"}) {
        EmbeddedList newer;
        EXPECT_FALSE(newer.read(text)) << text;
    }
}

struct CutListCase {
    const char* name;
    int type;
    std::string text;
};

class CutLists : public testing::TestWithParam<CutListCase> {};

// A line that is no catalogue path (as a list cut and padded with zeros shows) fails the list
// with its line: the catalogues it lost are no empty part of the range.
TEST_P(CutLists, FailTheList) {
    const CutListCase& c = GetParam();
    testing::internal::CaptureStderr();
    bool read = true;
    std::string path;
    if (c.type == 0) {
        PcList list;
        read = list.read(c.text, std::string(64, '1'));
        path = tempDir() + "/pc_list.txt";
    } else {
        EmbeddedList list;
        read = list.read(c.text);
        path = tempDir() + "/embedded_list.txt";
    }
    const std::vector<std::string> failures = failureLines(testing::internal::GetCapturedStderr());
    EXPECT_FALSE(read);
    ASSERT_EQ(failures.size(), 1u) << testing::PrintToString(failures);
    EXPECT_NE(failures[0].find("Backup: " + path + " refused: a line that is no catalogue path"), std::string::npos) << failures[0];
    EXPECT_FALSE(fs::exists(path));
}

const std::string kZeros(40, '\0');

INSTANTIATE_TEST_SUITE_P(
    Cases, CutLists,
    testing::Values(CutListCase {"pcNoChannelFolder", 0, "D:\\20140730\\CH005\\v_fileindex\nno channel here\n"},
                    CutListCase {"pcCutInALine", 0, "D:\\20140730\\CH005\\v_fileindex\nD:\\20140730\\CH0" + kZeros},
                    CutListCase {"pcCutAfterALine", 0, "D:\\20140730\\CH005\\v_fileindex\n" + kZeros},
                    CutListCase {"pcCutAtItsEnd", 0, "D:\\20140730\\CH005\\v_fileindex\nD:\\20140730\\CH006"},
                    CutListCase {"pcCutAtItsEndWithSlashes", 0, "/r/20140730UTC/CH005/v_fileindex\n/r/20140730UTC/CH006/"},
                    CutListCase {"embeddedCutInAName", 1,
                                 "ImgVer=0\nDatVer=1\n/mnt/partRec/disk0/20140730UTC/CH002/v_fileindex\n"
                                 "/mnt/partRec/disk0/20140730UTC/CH003/v_fil" + kZeros},
                    CutListCase {"embeddedCutInAFolder", 1,
                                 "ImgVer=0\nDatVer=1\n/mnt/partRec/disk0/20140730UTC/CH002/v_fileindex\n/mnt/partRec/disk0/2014" + kZeros},
                    CutListCase {"embeddedCutAfterALine", 1,
                                 "ImgVer=0\nDatVer=1\n/mnt/partRec/disk0/20140730UTC/CH002/v_fileindex\n" + kZeros},
                    CutListCase {"embeddedCutAtItsEnd", 1,
                                 "ImgVer=0\nDatVer=1\n/mnt/partRec/disk0/20140730UTC/CH002/v_fileindex\n/mnt/partRec/disk0/20140730UTC/CH003"},
                    CutListCase {"embeddedElsewhere", 1, "DatVer=1\n/elsewhere/disk0/20140730UTC/CH002/v_fileindex\n"},
                    CutListCase {"embeddedTooShort", 1, "DatVer=1\n/mnt/partRec/v_fileindex\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- names

TEST(RecordBackupNames, PlainNamesChannelMapAndRootFolders) {
    using devices::internal::isPlainName;
    EXPECT_TRUE(isPlainName("CH002"));
    EXPECT_TRUE(isPlainName("VCH002.img"));
    for (const char* bad : {"", ".", "..", "a/b", "a\\b", "C:", "x:y"})
        EXPECT_FALSE(isPlainName(bad)) << bad;
    EXPECT_FALSE(isPlainName(std::string("a\0b", 3)));

    CRecBackup_PC worker;
    const std::vector<std::string> map {"CH005_CH005", "_CH001", "CH007", "CH003_../x", "CH005_CH002", "CH001_CH004"};
    worker.m_S_SetChannelMap(&map);
    EXPECT_EQ(worker.m_F_s_ApplyChannelMap("/B/r/20140730/CH005/v_fileindex"), "/B/r/20140730/CH002/v_fileindex");
    EXPECT_EQ(worker.m_F_s_ApplyChannelMap("/B/r/20140730/CH003/v_fileindex"), "/B/r/20140730/CH003/v_fileindex");
    EXPECT_EQ(worker.m_F_n_FindChannelMap("/B/CH001/x"), 1);
    EXPECT_EQ(worker.m_F_n_FindChannelMap("CH001/x"), -1);

    EXPECT_EQ(devices::internal::flattenRoot("/mnt/partRec/sda1"), "sda1");
    EXPECT_EQ(devices::internal::flattenRoot("/tmp/rec"), "_tmp_rec");
    EXPECT_EQ(devices::internal::flattenRoot("D:\\rec"), "D_rec");
}

} // namespace
} // namespace dud::test
