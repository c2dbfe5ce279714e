// Export of a played range to AVI over recording trees, read back with libavformat: names,
// the start moved back to its GOP, gaps cut or filled, a new file on a size change or at the
// size limit, sound decoded to PCM, subtitle cues, progress and cancellation.

#include "CorvanelTestKit.h"

#include <corvanel/PlaybackNotify.h>
#include <platform/CancelToken.h>
#include <recfixture/RecFixture.h>
#include <testsupport/FileSizeLimit.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <sys/resource.h>

namespace dud::test {
namespace {

namespace fs = std::filesystem;
using MyLib::CPlayBack;

// What readAvi() found in one exported file. The defaults double as the result for a file that
// cannot be opened, so a missing export shows up as zero counts and AV_CODEC_ID_NONE in the
// checks.
struct AviFacts {
    int videoChunks = 0;   // the header's frame count, empty frames included
    int videoPackets = 0;  // frames with data
    int keyFrames = 0;
    int audioBytes = 0;
    bool hasAudio = false;
    int sampleRate = 0;
    AVCodecID videoCodec = AV_CODEC_ID_NONE;
    AVCodecID audioCodec = AV_CODEC_ID_NONE;
    int width = 0;
};

// Takes stream properties from the container first, then reads the packets through to count them.
// With two streams of one kind the later one would win.
AviFacts readAvi(const std::string& path) {
    AviFacts facts;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) != 0)
        return facts;
    avformat_find_stream_info(fmt, nullptr);
    int video = -1, audio = -1;
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        const AVCodecParameters* p = fmt->streams[i]->codecpar;
        if (p->codec_type == AVMEDIA_TYPE_VIDEO) {
            video = static_cast<int>(i);
            // Empty frames carry no data and are left out of the packet count below, so the
            // filling of gaps can be seen only in this number from the container.
            facts.videoChunks = static_cast<int>(fmt->streams[i]->nb_frames);
            facts.videoCodec = p->codec_id;
            facts.width = p->width;
        } else if (p->codec_type == AVMEDIA_TYPE_AUDIO) {
            audio = static_cast<int>(i);
            facts.hasAudio = true;
            facts.sampleRate = p->sample_rate;
            facts.audioCodec = p->codec_id;
        }
    }
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(fmt, pkt) == 0) {
        // The size test keeps filler frames out of videoPackets, which therefore equals the number
        // of recorded frames that were copied.
        if (pkt->stream_index == video && pkt->size > 0) {
            ++facts.videoPackets;
            facts.keyFrames += (pkt->flags & AV_PKT_FLAG_KEY) ? 1 : 0;
        } else if (pkt->stream_index == audio) {
            facts.audioBytes += pkt->size;
        }
        // av_read_frame() hands over a new reference with each packet; without this release each
        // round of the loop would leak one.
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&fmt);
    return facts;
}

// Sorted, because a directory is iterated in no set order. The tests rely on it: for one base name
// ".avi" comes before ".srt", so element 0 is the first video file. A folder that cannot be opened
// gives an empty list through the error code instead of an exception.
std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Fixture with a recording rig, an empty output folder and a progress value. Tests that write
// through rig.fixture mostly export with run(); those with a synthetic source call the engine
// themselves, because run() sets the ports again with an empty source factory and would drop
// theirs.
class Export : public testing::Test {
protected:
    void SetUp() override {
        // A sibling of the first recording root, not a folder inside it, so exported files do not
        // mix with the recordings. Leftovers of an earlier run are removed first, since the tests
        // compare the complete file list.
        out = rig.roots[0] + "_out";
        fs::remove_all(out);
        fs::create_directories(out);
        // Channel counts from 0 while file names count from 1: channel 0 gives the "CH001" the
        // name tests expect.
        rig.info(0).Channel = 0;
    }
    // Start is in milliseconds, length in seconds. The height keeps a 4:3 picture: 320 gives 240,
    // 640 gives 480.
    VideoPlan plan(uint64_t start, int seconds, int width = 320) {
        VideoPlan p;
        p.startMs = start;
        p.seconds = seconds;
        p.width = width;
        p.height = width * 3 / 4;
        return p;
    }
    // Exports camera 0 from the recording trees with defaults that let a test name only what it
    // varies. The size limit of 64 MiB is far above these short clips, so a second file in a test
    // has another cause.
    bool run(uint64_t start, uint64_t end, const char* name = "", unsigned long maxSize = 64u << 20, bool audio = true,
             const std::atomic<bool>* keepGoing = nullptr) {
        // A local string, because the engine takes the mask as a writable char pointer and a
        // literal could not be passed.
        std::string mask = "11111";
        rig.engine.m_S_SetPorts({}, rig.notifier, nullptr);
        return rig.engine.m_F_b_ConvertToAvi(out.c_str(), start, end, &rig.info(0), mask.data(), audio, maxSize,
                                             &progress, keepGoing, name);
    }

    EngineRig rig;
    std::string out;
    // Starts at -1, a value outside 0 to 100, so a test can tell an export that reported 0 from
    // one that reported nothing. The engine writes it while a cancelling thread reads it, hence
    // the atomic.
    std::atomic<int> progress {-1};
};

TEST_F(Export, TheStartMovesBackToItsGopAndEveryFrameIsCopied) {
    rig.fixture->writeVideo(plan(kT0, 4));   // 5 fps, one key frame a second
    // The start at 1.3 s lies inside the GOP of 1.0 s. Frames after a key frame cannot be decoded
    // without it, so the export begins at 1.0 s, and the file name carries that time, not the
    // requested one.
    ASSERT_TRUE(run(kT0 + 1300, kT0 + 60'000));
    const std::vector<std::string> names = filesIn(out);
    ASSERT_EQ(names, (std::vector<std::string> {"CH00120140730100001000.avi", "CH00120140730100001000.srt"}))
        << "named from camera 1 and the GOP's time at 10:00:01.000";
    const AviFacts f = readAvi(out + "/" + names[0]);
    EXPECT_EQ(f.videoCodec, AV_CODEC_ID_H264);
    EXPECT_EQ(f.width, 320);
    // GOPs 1, 2 and 3 of the four remain, with five frames each.
    EXPECT_EQ(f.videoPackets, 15) << "from the key frame at 1 s";
    EXPECT_EQ(f.keyFrames, 3);
    // First frame at 1.0 s, last at 3.8 s: 2800 ms in steps of 25 ms are 112 steps, plus the first
    // frame makes 113. Of these 15 hold data and 98 are empty.
    EXPECT_EQ(f.videoChunks, 2800 / 25 + 1) << "40 frames a second: the gaps between frames filled";
    EXPECT_EQ(progress.load(), 100);
    const std::string cues = readText(out + "/" + names[1]);
    // A blank line ends a cue, so this compares the first one whole. The literal is split after
    // the byte order mark because a hex escape takes in each hex digit that follows, and the cue
    // number 1 would become part of it.
    EXPECT_EQ(cues.substr(0, cues.find("\n\n")), "\xEF\xBB\xBF" "1\n00:00:00,000-->00:00:00,999\n2014/07/30 10:00:01\nCam")
        << "a name marked UTF-8 opens the cues with the byte order mark";
    EXPECT_NE(cues.find("2014/07/30 10:00:03\nCam"), std::string::npos);
}

// Holes: over 5 s cut out of the timeline, shorter ones filled with empty frames.
struct GapCase {
    const char* name;
    // Start of the second recording in milliseconds after kT0; the first one's last frame lies at
    // 3800.
    uint64_t secondStart;
    int chunks;
};

class ExportGaps : public Export, public testing::WithParamInterface<GapCase> {};

TEST_P(ExportGaps, LongHolesAreCutAndShortOnesFilled) {
    const GapCase& c = GetParam();
    rig.fixture->writeVideo(plan(kT0, 4));
    rig.fixture->writeVideo(plan(kT0 + c.secondStart, 4));
    ASSERT_TRUE(run(kT0, kT0 + 60'000));
    // One video and one cue file: a hole, cut or filled, does not start a new file.
    ASSERT_EQ(filesIn(out).size(), 2u);
    const AviFacts f = readAvi(out + "/" + filesIn(out)[0]);
    // Both recordings are copied whole whatever the hole, 2 x 20 frames; only the count with empty
    // frames differs between the cases.
    EXPECT_EQ(f.videoPackets, 40);
    EXPECT_EQ(f.keyFrames, 8);
    EXPECT_EQ(f.videoChunks, c.chunks);
}

// At 24 s the hole is cut and each stretch counts for itself: 3800 / 25 + 1 = 153, twice, is 306.
// At 7 s the frames at 3.8 s and 7.0 s are 3.2 s apart, so one timeline runs to 10.8 s: 10800 / 25
// + 1 = 433.
INSTANTIATE_TEST_SUITE_P(Holes, ExportGaps,
                         testing::Values(GapCase {"twentySeconds", 24'000, 2 * (3800 / 25 + 1)},
                                         GapCase {"threeSeconds", 7000, (7000 + 3800) / 25 + 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Export, ASizeChangeStartsASecondFile) {
    rig.fixture->writeVideo(plan(kT0, 2));
    // Follows the first recording without a hole, so the picture size is what changes at 2 s. The
    // new file starts with this recording's first GOP and holds its ten frames.
    rig.fixture->writeVideo(plan(kT0 + 2000, 2, 640));
    ASSERT_TRUE(run(kT0, kT0 + 60'000, "clip.avi"));
    EXPECT_EQ(filesIn(out), (std::vector<std::string> {"clip_1.avi", "clip_1.srt", "clip_2.avi", "clip_2.srt"}));
    EXPECT_EQ(readAvi(out + "/clip_1.avi").width, 320);
    EXPECT_EQ(readAvi(out + "/clip_2.avi").width, 640);
    EXPECT_EQ(readAvi(out + "/clip_2.avi").videoPackets, 10);
}

TEST_F(Export, TheSizeLimitStartsFurtherFilesWithTheTemplatesExtension) {
    rig.fixture->writeVideo(plan(kT0, 6));
    // The limit is checked against whole GOPs: even a limit of 1 byte lets one GOP into a file, so
    // the export still moves forward.
    ASSERT_TRUE(run(kT0, kT0 + 60'000, "clip.mov", 1));   // every GOP reaches the limit
    std::vector<std::string> avis;
    for (const std::string& name : filesIn(out))
        if (name.ends_with(".mov") || name.ends_with(".avi"))
            avis.push_back(name);
    // At least three files, not an exact count; the sum of packets below is what proves the split
    // loses nothing. It also guards the access to element 0.
    ASSERT_GE(avis.size(), 3u);
    // The number goes before the template's extension, and the ".avi" comes after it.
    EXPECT_EQ(avis[0], "clip_1.mov.avi") << "the writer adds its own extension to another one";
    int packets = 0;
    for (const std::string& name : avis)
        packets += readAvi(out + "/" + name).videoPackets;
    // Six seconds at five frames a second.
    EXPECT_EQ(packets, 30) << "nothing lost between the files";
}

// A name template and the file it must lead to, the first in sorted order.
struct NameCase {
    const char* name;
    const char* templ;
    const char* first;
};

class ExportNames : public Export, public testing::WithParamInterface<NameCase> {};

TEST_P(ExportNames, FileNames) {
    const NameCase& c = GetParam();
    // 09:51:25.123 UTC; the recordings' zone is UTC here.
    rig.fixture->writeVideo(plan(kT0 - (8 * 60 + 34) * 1000 - 877, 1));
    // The range opens at 09:50:00, before the recording begins. The expected names carry
    // 09:51:25.123, so the time comes from the first GOP found and not from the requested start.
    ASSERT_TRUE(run(kT0 - 10 * 60'000, kT0, c.templ));
    ASSERT_FALSE(filesIn(out).empty());
    EXPECT_EQ(filesIn(out)[0], c.first);
}

// An empty template and the <OriginalName> placeholder use the camera and time name without a
// number, while a plain template gets "_1" before its extension, and ".avi" if it has none. In the
// last case the slashes become underscores, which keeps the file inside the output folder.
INSTANTIATE_TEST_SUITE_P(Templates, ExportNames,
                         testing::Values(NameCase {"empty", "", "CH00120140730095125123.avi"},
                                         NameCase {"original", "Door <OriginalName>", "Door CH00120140730095125123.avi"},
                                         NameCase {"prefixOnly", "clip", "clip_1.avi"},
                                         NameCase {"noEscape", "../up/clip.avi", ".._up_clip_1.avi"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct SoundCase {
    const char* name;
    AudioCodec codec;
};

class ExportSound : public Export, public testing::WithParamInterface<SoundCase> {};

TEST_P(ExportSound, SoundIsDecodedToPcm) {
    rig.fixture->writeVideo(plan(kT0, 4));
    rig.fixture->writeAudio({0, GetParam().codec, kT0, 4, 200, 60});
    ASSERT_TRUE(run(kT0, kT0 + 60'000));
    const AviFacts f = readAvi(out + "/" + filesIn(out)[0]);
    ASSERT_TRUE(f.hasAudio);
    EXPECT_EQ(f.audioCodec, AV_CODEC_ID_PCM_S16LE);
    EXPECT_EQ(f.sampleRate, 8000);
    // PCM at 8000 samples a second with two bytes each is 16000 bytes a second. The last video GOP
    // begins at 3 s, so between 3 and 4 seconds of sound are accepted, 48000 to 64000 bytes.
    EXPECT_GE(f.audioBytes, 3 * 16000) << "the sound up to the last video GOP";
    EXPECT_LE(f.audioBytes, 4 * 16000);
}

INSTANTIATE_TEST_SUITE_P(Codecs, ExportSound,
                         testing::Values(SoundCase {"ulaw", AudioCodec::G711ULaw}, SoundCase {"g726", AudioCodec::G726Rtp}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Export, WithoutSoundWantedNoAudioStream) {
    rig.fixture->writeVideo(plan(kT0, 2));
    rig.fixture->writeAudio({0, AudioCodec::G711ULaw, kT0, 2, 200, 60});
    // The name and size limit repeat the defaults just to reach the sound argument. The recording
    // does hold sound, so the missing stream comes from that argument.
    ASSERT_TRUE(run(kT0, kT0 + 60'000, "", 64u << 20, false));
    EXPECT_FALSE(readAvi(out + "/" + filesIn(out)[0]).hasAudio);
}

TEST_F(Export, NoRecordingIsReportedAndNothingWritten) {
    EXPECT_FALSE(run(kT0, kT0 + 60'000));
    const auto messages = rig.notifier->messages();
    // Exactly one message: the notifier must not be told again for the same empty range.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].wParam, corvanel::kPlaybackNoRecording);
    EXPECT_EQ(messages[0].lParam, -1);
    EXPECT_TRUE(filesIn(out).empty());
}

// Video copied as stored and sound in the given codec, 200 ms blocks.
SyntheticRecording syntheticExport(uint32_t audioCodec) {
    // Four GOPs of video 1000 ms apart with five frames each, and twenty sound blocks of 200 ms:
    // both cover the same 4 s.
    SyntheticRecording r;
    r.video.fourCC = dud::drumlet::fourCC("H264");
    r.video.addRun(kT0, 4, 1000, 5);   // payloads are copied, never decoded
    r.audio.fourCC = audioCodec;
    r.audio.addRun(kT0, 20, 200, 1);
    return r;
}

TEST_F(Export, SoundWithoutADecoderEndsTheExportAsIfCancelled) {
    const SyntheticRecording r = syntheticExport(dud::drumlet::fourCC("AAC "));
    // The factory holds its own copy of the recording and builds a new source on each call, so the
    // second export below starts from the same data without setting the ports again.
    rig.engine.m_S_SetPorts([r](const MyDef::st_PB_PathInfo*) { return makeSyntheticSource({{0, r}}); }, rig.notifier,
                            nullptr);
    std::string mask = "11111";
    // The result is true, as for a cancelled export. A caller can tell it from a finished one by
    // the progress, which stays under 100, and by the empty folder.
    EXPECT_TRUE(rig.engine.m_F_b_ConvertToAvi(out.c_str(), kT0, kT0 + 60'000, &rig.info(0), mask.data(), true,
                                              64u << 20, &progress, nullptr, ""));
    EXPECT_TRUE(filesIn(out).empty());
    EXPECT_LT(progress.load(), 100);
    // Without sound wanted the same recording exports.
    EXPECT_TRUE(rig.engine.m_F_b_ConvertToAvi(out.c_str(), kT0, kT0 + 60'000, &rig.info(0), mask.data(), false,
                                              64u << 20, &progress, nullptr, ""));
    EXPECT_EQ(filesIn(out).size(), 2u);
    EXPECT_EQ(progress.load(), 100);
}

// A source whose GOPs stop coming from one of a stream on (its recorder went away).
class GoneFrom : public corvanel::RecordingSource {
public:
    // Takes ownership of the source it wraps. The GOP number counts from 0 and is the first one
    // that fails.
    GoneFrom(std::unique_ptr<corvanel::RecordingSource> inner, int stream, uint32_t gop)
        : m_inner(std::move(inner)), m_stream(stream), m_gop(gop) {}
    void loadIndex(const MyDef::st_PB_SearchInfo& search) override { m_inner->loadIndex(search); }
    // The tables are passed through unchanged, so the index still lists the lost GOPs and the
    // export meets the failure only when it loads one.
    const uint8_t* profileTable(int stream) const override { return m_inner->profileTable(stream); }
    const uint8_t* indexTable(int stream) const override { return m_inner->indexTable(stream); }
    int loadGop(int stream, uint32_t gop, char* buffer, int size) override {
        // Later GOPs of that stream fail as well, while the other streams keep loading.
        if (stream == m_stream && gop >= m_gop)
            return dud::drumlet::kGopFileUnreadable;
        return m_inner->loadGop(stream, gop, buffer, size);
    }

private:
    std::unique_ptr<corvanel::RecordingSource> m_inner;
    int m_stream;
    uint32_t m_gop;
};

// The case names show the numbering: stream 1 is video and 2 is sound, and GOPs count from 0, so 2
// is the third and 5 the sixth.
struct GoneCase {
    const char* name;
    int stream;
    uint32_t gop;
};

class ExportGone : public Export, public testing::WithParamInterface<GoneCase> {};

// GOPs that do not come cut the file: the export has failed and leaves no file behind.
TEST_P(ExportGone, GopsThatStopComingFailTheExport) {
    const SyntheticRecording r = syntheticExport(dud::drumlet::fourCC("G711"));
    const GoneCase c = GetParam();
    rig.engine.m_S_SetPorts(
        [r, c](const MyDef::st_PB_PathInfo*) {
            return std::make_unique<GoneFrom>(makeSyntheticSource({{0, r}}), c.stream, c.gop);
        },
        rig.notifier, nullptr);
    std::string mask = "11111";
    // Unlike a cancellation or sound without a decoder this returns false, although the GOPs
    // before the failing one can still be loaded.
    EXPECT_FALSE(rig.engine.m_F_b_ConvertToAvi(out.c_str(), kT0, kT0 + 60'000, &rig.info(0), mask.data(), true,
                                               64u << 20, &progress, nullptr, ""));
    EXPECT_TRUE(filesIn(out).empty());
    EXPECT_LT(progress.load(), 100);
}

INSTANTIATE_TEST_SUITE_P(Streams, ExportGone,
                         testing::Values(GoneCase {"videoFromTheThirdGop", 1, 2}, GoneCase {"soundFromItsSixth", 2, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Export, AChannelCountChangeStartsANewFileAndLosesNoSound) {
    SyntheticRecording r;
    r.video.fourCC = dud::drumlet::fourCC("H264");
    r.video.addRun(kT0, 4, 1000, 5);   // payloads are copied, never decoded
    r.audio.fourCC = dud::drumlet::fourCC("G711");
    // Twenty blocks of 200 ms. Sound is decoded in this test, so the GOPs need real encoded data
    // in place of filler payloads.
    const auto blocks = encodeAudio(AudioCodec::G711ULaw, 20, 200);
    for (int i = 0; i < 20; ++i) {
        const uint64_t t = kT0 + static_cast<uint64_t>(i) * 200;
        // Builds a GOP with one frame whose payload has the block's size; the copy then overwrites
        // it from byte 20 on and leaves the bytes before that as they were. A payload of another
        // size would make the copy run past the end or leave filler behind.
        std::vector<uint8_t> gop = gopBytes({t}, static_cast<uint32_t>(blocks[i].bytes.size()));
        std::copy(blocks[i].bytes.begin(), blocks[i].bytes.end(), gop.begin() + 20);
        r.audio.times.push_back(t);
        r.audio.gops.push_back(std::move(gop));
        // Indexes the channels list set after the loop: entry 0 is one channel, entry 1 is two.
        // Block 10 lies at 2 s, on a video GOP boundary.
        r.audio.profileOf.push_back(i < 10 ? 0 : 1);   // mono, then two channels from 2 s on
    }
    r.audio.channels = {1, 2};
    rig.engine.m_S_SetPorts([r](const MyDef::st_PB_PathInfo*) { return makeSyntheticSource({{0, r}}); }, rig.notifier,
                            nullptr);
    std::string mask = "11111";
    ASSERT_TRUE(rig.engine.m_F_b_ConvertToAvi(out.c_str(), kT0, kT0 + 60'000, &rig.info(0), mask.data(), true,
                                              64u << 20, &progress, nullptr, "clip.avi"));
    ASSERT_EQ(filesIn(out), (std::vector<std::string> {"clip_1.avi", "clip_1.srt", "clip_2.avi", "clip_2.srt"}));
    const AviFacts first = readAvi(out + "/clip_1.avi"), second = readAvi(out + "/clip_2.avi");
    EXPECT_EQ(first.videoPackets + second.videoPackets, 20);
    // A block of 200 ms is 1600 samples, 3200 bytes as 16-bit PCM. The blocks after the change
    // have the same number of bytes, so the sum stays 20 x 3200 = 64000 whatever the channel
    // count.
    EXPECT_EQ(first.audioBytes + second.audioBytes, 20 * 3200) << "every block once, none lost or repeated";
    // The sum alone would also hold if the sound had stayed in the first file.
    EXPECT_GT(second.audioBytes, 0);
    EXPECT_EQ(progress.load(), 100);
}

// An export is cancelled through the caller's keep-going flag or through a cancel token.
struct ExportCancel {
    explicit ExportCancel(bool byToken) : token(byToken) {}
    bool token;
    std::atomic<bool> keepGoing {true};
    platform::CancelToken cancel;
    // Called from a second thread while convert() runs; the flag is atomic for that reason. The
    // flag means "go on", so stopping clears it, while the token is set.
    void stop() {
        if (token)
            cancel.cancel();
        else
            keepGoing = false;
    }
    // The two overloads differ in the argument after progress, a token or a pointer to the flag.
    // Both get the same range and limits, so a test expects the same outcome from either way.
    bool convert(CPlayBack& engine, const std::string& out, uint64_t start, uint64_t end, MyLib::PB_INFO_S* camera,
                 bool audio, std::atomic<int>* progress) {
        std::string mask = "11111";
        return token ? engine.m_F_b_ConvertToAvi(out.c_str(), start, end, camera, mask.data(), audio, 64u << 20,
                                                 progress, cancel, "")
                     : engine.m_F_b_ConvertToAvi(out.c_str(), start, end, camera, mask.data(), audio, 64u << 20,
                                                 progress, &keepGoing, "");
    }
};

class ExportCancelled : public Export, public testing::WithParamInterface<bool> {
protected:
    // Built anew for each test, so a token or flag that was stopped does not carry over into the
    // next one.
    ExportCancel way {GetParam()};
};

// Covers each TEST_P of this suite, also the one on long fills further down.
INSTANTIATE_TEST_SUITE_P(, ExportCancelled, testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "token" : "flag"); });

TEST_P(ExportCancelled, CancellingRemovesTheFileBeingWrittenAndItsCues) {
    rig.fixture->writeVideo(plan(kT0, 20));
    rig.engine.m_S_SetPorts({}, rig.notifier, nullptr);
    std::atomic<bool> finished {false};
    std::thread canceller([&] {
        // Waiting for 20 percent makes the cancel arrive while the export is under way. The
        // finished flag lets the thread leave if the export ends before that mark.
        while (!finished && progress.load() < 20)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        way.stop();
    });
    const bool result = way.convert(rig.engine, out, kT0, kT0 + 60'000, &rig.info(0), true, &progress);
    // Must come before the join: with progress stuck under 20 the thread would otherwise wait for
    // ever.
    finished = true;
    canceller.join();
    EXPECT_TRUE(result);
    // Shows the export was really stopped; if it had run to its end, a true result would say
    // nothing about cancelling.
    EXPECT_LT(progress.load(), 100);
    EXPECT_TRUE(filesIn(out).empty());
}

// Twenty seconds of video, five frames a GOP, the last GOP's frames stamped as given.
SyntheticRecording stampedRecording(const std::vector<uint64_t>& lastGop) {
    SyntheticRecording r;
    r.video.fourCC = dud::drumlet::fourCC("H264");
    r.video.addRun(kT0, 20, 1000, 5);   // payloads are copied, never decoded
    // Only the stamps inside the GOP change. Its entry in the times list stays at 19 s, so the
    // index and the frames can disagree, which is what the stamp cases need.
    r.video.gops.back() = gopBytes(lastGop);
    return r;
}

struct StampCase {
    const char* name;
    std::vector<uint64_t> lastGop;
    int chunks;   // frames in the file, empty ones included
};

class ExportStamps : public Export, public testing::WithParamInterface<StampCase> {};

// A stamp that jumps away is no reason to fill: the file keeps the recording's length, and a
// jump inside the range over 5 s is left out between frames as between GOPs.
TEST_P(ExportStamps, TheFileFollowsTheRecordingNotItsStamps) {
    const SyntheticRecording r = stampedRecording(GetParam().lastGop);
    rig.engine.m_S_SetPorts([r](const MyDef::st_PB_PathInfo*) { return makeSyntheticSource({{0, r}}); }, rig.notifier,
                            nullptr);
    std::string mask = "11111";
    ASSERT_TRUE(rig.engine.m_F_b_ConvertToAvi(out.c_str(), kT0, kT0 + 60'000, &rig.info(0), mask.data(), false,
                                              64u << 20, &progress, nullptr, "clip.avi"));
    ASSERT_EQ(filesIn(out), (std::vector<std::string> {"clip_1.avi", "clip_1.srt"}));
    const AviFacts f = readAvi(out + "/clip_1.avi");
    // Twenty GOPs of five frames: a frame with an impossible stamp is still copied, it just does
    // not stretch the timeline.
    EXPECT_EQ(f.videoPackets, 100);
    EXPECT_EQ(f.videoChunks, GetParam().chunks);
    EXPECT_EQ(progress.load(), 100);
}

constexpr uint64_t kDayMs = 86'400'000;
// Start of the last of the twenty GOPs; its ordinary frames run to 19.8 s.
constexpr uint64_t kLast = kT0 + 19'000;

// The first six cases expect the undisturbed length, 19800 / 25 + 1 = 793, with one stamp a day
// off, zero, or too large for a signed 64-bit value. In longGapLeftOut the jump of 6.2 s stays
// inside the exported minute and is cut: 769 + 17 = 786. The jump of 4.2 s in shortGapFilled is
// under 5 s and is filled: 23800 / 25 + 1 = 953.
INSTANTIATE_TEST_SUITE_P(
    Frames, ExportStamps,
    testing::Values(
        StampCase {"asRecorded", {kLast, kLast + 200, kLast + 400, kLast + 600, kLast + 800}, 19'800 / 25 + 1},
        StampCase {"dayAhead", {kLast, kLast + 200, kLast + 400 + kDayMs, kLast + 600, kLast + 800}, 19'800 / 25 + 1},
        StampCase {"dayBehind", {kLast, kLast + 200, kLast + 400 - kDayMs, kLast + 600, kLast + 800}, 19'800 / 25 + 1},
        StampCase {"pastSignedTime", {kLast, kLast + 200, uint64_t(INT64_MAX) + 1, kLast + 600, kLast + 800},
                   19'800 / 25 + 1},
        StampCase {"lastMillisecond", {kLast, UINT64_MAX, kLast + 400, kLast + 600, kLast + 800}, 19'800 / 25 + 1},
        StampCase {"zero", {kLast, kLast + 200, 0, kLast + 600, kLast + 800}, 19'800 / 25 + 1},
        // Frames 19.2 s and 25.4 s: the six seconds between them are left out.
        StampCase {"longGapLeftOut", {kLast, kLast + 200, kLast + 6400, kLast + 6600, kLast + 6800},
                   19'200 / 25 + 1 + 400 / 25 + 1},
        StampCase {"shortGapFilled", {kLast, kLast + 200, kLast + 4400, kLast + 4600, kLast + 4800},
                   23'800 / 25 + 1}),
    [](const auto& info) { return std::string(info.param.name); });

// One GOP whose frames lie 4.9 s apart for over a day: each is filled up to, so the fill runs
// on; a cancel stops it within the GOP.
TEST_P(ExportCancelled, ACancelStopsALongFillWithinItsGop) {
    SyntheticRecording r;
    r.video.fourCC = dud::drumlet::fourCC("H264");
    std::vector<uint64_t> times;
    // 4.9 s is just under the 5 s at which a hole is cut, so each step is filled with 4900 / 25 =
    // 196 frame slots, close to four million in total. That leaves the cancel ample time to arrive
    // inside the single GOP.
    for (uint64_t k = 0; k < 20'000; ++k)
        times.push_back(kT0 + k * 4900);
    r.video.times.push_back(kT0);
    r.video.gops.push_back(gopBytes(times));
    rig.engine.m_S_SetPorts([r](const MyDef::st_PB_PathInfo*) { return makeSyntheticSource({{0, r}}); }, rig.notifier,
                            nullptr);
    std::atomic<bool> finished {false};
    // Waits for the file and not for progress, since progress stays at 0 until the GOP is finished
    // and would give no sign that writing has begun.
    std::thread canceller([&] {
        // Once the file exists, its fill has begun.
        while (!finished && filesIn(out).empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        way.stop();
    });
    // Thirty days, so that the stamps, which reach over 27 hours, all lie inside the range and
    // none is passed over as a stray one.
    const bool result = way.convert(rig.engine, out, kT0, kT0 + 30 * kDayMs, &rig.info(0), false, &progress);
    finished = true;
    canceller.join();
    EXPECT_TRUE(result) << "a cancellation is no failure";
    EXPECT_EQ(progress.load(), 0) << "the GOP was never finished";
    EXPECT_TRUE(filesIn(out).empty()) << "the file being written and its cues are deleted";
}

TEST_F(Export, AFullDiskEndsTheExportKeepingTheFilesCompletedBefore) {
    SyntheticRecording r;
    r.video.fourCC = dud::drumlet::fourCC("H264");
    for (int g = 0; g < 6; ++g) {
        const uint64_t t = kT0 + static_cast<uint64_t>(g) * 1000;
        r.video.times.push_back(t);
        // The first GOP is small; each later one is larger than the disk has room for.
        r.video.gops.push_back(gopBytes({t, t + 200, t + 400, t + 600, t + 800}, g == 0 ? 100 : 100'000));
    }
    rig.engine.m_S_SetPorts([r](const MyDef::st_PB_PathInfo*) { return makeSyntheticSource({{0, r}}); }, rig.notifier,
                            nullptr);
    std::string mask = "11111";
    // Starts as true, so the check for false after the block needs the export to have reported the
    // failure.
    bool result = true;
    {
        // 262144 bytes stand in for the full disk: the first GOP fits, while a later one with five
        // frames of 100'000 bytes does not. The limit lives only for this block, around the export
        // and not around the checks.
        const FileSizeLimit limit(256 * 1024);
        ASSERT_TRUE(limit.set());
        // Every GOP reaches the size limit of 1 byte: one file each.
        result = rig.engine.m_F_b_ConvertToAvi(out.c_str(), kT0, kT0 + 60'000, &rig.info(0), mask.data(), false, 1,
                                               &progress, nullptr, "clip.avi");
    }
    EXPECT_FALSE(result) << "a failed write is reported";
    EXPECT_EQ(filesIn(out), (std::vector<std::string> {"clip_1.avi", "clip_1.srt"}))
        << "the failed file and its cues are deleted, and nothing follows them";
    EXPECT_EQ(readAvi(out + "/clip_1.avi").videoPackets, 5);
    // One GOP of six was finished, 16 percent in whole numbers; the failed second one does not
    // count.
    EXPECT_EQ(progress.load(), 100 / 6);
}

} // namespace
} // namespace dud::test
