/*
 * Checks the AVI writer by recording into a temporary folder and reading the results back. A small
 * RIFF parser collects headers, chunks and index while checking that sizes and offsets agree, and
 * the tests compare what it returns with expected values; one test also opens the file with
 * libavformat. Further tests follow the writer's video, audio and text clocks, the subtitle file
 * written beside the AVI, refused input, a failing disk and a moved writer. Files are parsed after
 * CloseAviFile, when the headers and index can be expected to be complete.
 */
#include <oskavel/CRecordToAvi.h>

#include <recfixture/RecFixture.h>

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <QTemporaryDir>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace dud::test {
namespace {

using MyLib::BYTE;
using MyLib::CRecordToAvi;

// Copies through memcpy because the offset need not be aligned for a 32-bit read. The bytes are
// taken in host order, which matches RIFF on a little-endian machine. There is no bounds check, so
// the caller must know that four bytes are there.
uint32_t rd32(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, &b[at], 4);
    return v;
}
uint16_t rd16(const std::vector<uint8_t>& b, size_t at) {
    uint16_t v;
    std::memcpy(&v, &b[at], 2);
    return v;
}
// Takes exactly four bytes, zeros included, so an empty handler compares equal to a string of four
// zero characters and not to "".
std::string cc(const std::vector<uint8_t>& b, size_t at) { return std::string(reinterpret_cast<const char*>(&b[at]), 4); }

// A RIFF AVI read by hand, checking the structure on the way.
struct ParsedAvi {
    struct Strh {
        std::string type, handler;
        uint32_t flags, scale, rate, start, length, quality, sampleSize;
        int16_t frame[4];
        std::vector<uint8_t> strf;
        std::string name;
    };
    struct Chunk {
        std::string id;
        size_t pos;     // of its header
        uint32_t size;
    };
    struct Index {
        std::string id;
        uint32_t flags, offset, size;
    };
    uint32_t usPerFrame = 0, flags = 0, totalFrames = 0, streams = 0, width = 0, height = 0;
    std::vector<Strh> strh;
    std::vector<Chunk> movi;
    std::vector<Index> idx;
    // File offset of the "movi" code itself. Index offsets count from here, so the first chunk of
    // the list has offset 4.
    size_t moviFourcc = 0;
    std::vector<uint8_t> bytes;

    // Turns an index offset into the chunk whose header starts there, or null if none does. The
    // pointer leads into movi and is good until that vector changes.
    const Chunk* chunkAt(uint32_t offset) const {
        for (const Chunk& c : movi)
            if (c.pos == moviFourcc + offset)
                return &c;
        return nullptr;
    }
};

// Walks the top-level chunks once and descends into the header and movie lists. Mismatches are
// recorded with EXPECT, so parsing goes on and the caller still gets what was read; a file shorter
// than 12 bytes returns early with the fields at their defaults.
ParsedAvi parseAvi(const std::string& path) {
    ParsedAvi a;
    a.bytes = readFileBytes(path);
    const auto& b = a.bytes;
    EXPECT_GE(b.size(), 12u);
    if (b.size() < 12)
        return a;
    EXPECT_EQ(cc(b, 0), "RIFF");
    // The RIFF size leaves out its own eight bytes of code and size.
    EXPECT_EQ(rd32(b, 4), b.size() - 8);
    EXPECT_EQ(cc(b, 8), "AVI ");
    size_t at = 12;
    while (at + 8 <= b.size()) {
        const std::string id = cc(b, at);
        const uint32_t size = rd32(b, at + 4);
        EXPECT_LE(at + 8 + size, b.size()) << id;
        if (id == "LIST" && cc(b, at + 8) == "hdrl") {
            // A list carries a four-byte type after its header, so its children start at 12, while
            // its end is still counted from 8.
            size_t h = at + 12;
            while (h < at + 8 + size) {
                const std::string hid = cc(b, h);
                const uint32_t hs = rd32(b, h + 4);
                if (hid == "avih") {
                    EXPECT_EQ(hs, 56u);
                    // Offsets here include the eight header bytes: h + 8 is the first field of the
                    // avih data, and h + 24 lies 16 bytes into it.
                    a.usPerFrame = rd32(b, h + 8);
                    a.flags = rd32(b, h + 20);
                    a.totalFrames = rd32(b, h + 24);
                    a.streams = rd32(b, h + 32);
                    a.width = rd32(b, h + 40);
                    a.height = rd32(b, h + 44);
                } else if (hid == "LIST" && cc(b, h + 8) == "strl") {
                    ParsedAvi::Strh s{};
                    size_t k = h + 12;
                    while (k < h + 8 + hs) {
                        const std::string kid = cc(b, k);
                        const uint32_t ks = rd32(b, k + 4);
                        const size_t d = k + 8;
                        if (kid == "strh") {
                            EXPECT_EQ(ks, 56u);
                            s.type = cc(b, d);
                            s.handler = cc(b, d + 4);
                            s.flags = rd32(b, d + 8);
                            // Two 16-bit fields are read as one number, which is zero only if both
                            // are.
                            EXPECT_EQ(rd32(b, d + 12), 0u); // priority, language
                            EXPECT_EQ(rd32(b, d + 16), 0u); // initial frames
                            s.scale = rd32(b, d + 20);
                            s.rate = rd32(b, d + 24);
                            s.start = rd32(b, d + 28);
                            s.length = rd32(b, d + 32);
                            EXPECT_EQ(rd32(b, d + 36), 0u); // suggested buffer
                            s.quality = rd32(b, d + 40);
                            s.sampleSize = rd32(b, d + 44);
                            // Four signed 16-bit values at 48, 50, 52 and 54 fill the 56 bytes
                            // checked above.
                            for (int f = 0; f < 4; ++f)
                                s.frame[f] = int16_t(rd16(b, d + 48 + 2 * f));
                        } else if (kid == "strf") {
                            s.strf.assign(b.begin() + long(d), b.begin() + long(d + ks));
                        } else if (kid == "strn") {
                            // Read up to the first zero byte, so the chunk has to contain its
                            // terminator.
                            s.name = reinterpret_cast<const char*>(&b[d]);
                        }
                        // Chunks are padded to an even length, but the stored size does not count
                        // the pad. A 17-byte chunk therefore moves the walk by 8 + 17 + 1 = 26
                        // bytes.
                        k += 8 + ks + ks % 2;
                    }
                    a.strh.push_back(s);
                }
                h += 8 + hs + hs % 2;
            }
        } else if (id == "LIST" && cc(b, at + 8) == "movi") {
            a.moviFourcc = at + 8;
            size_t m = at + 12;
            while (m < at + 8 + size) {
                const uint32_t ms = rd32(b, m + 4);
                a.movi.push_back({cc(b, m), m, ms});
                m += 8 + ms + ms % 2;
            }
            // The chunks must end exactly where the list does; a wrong size or a forgotten pad
            // byte shows up here.
            EXPECT_EQ(m, at + 8 + size);
        } else if (id == "idx1") {
            // An index entry is 16 bytes: code, flags, offset and size. The condition stops before
            // an incomplete last entry.
            for (size_t e = at + 8; e + 16 <= at + 8 + size; e += 16)
                a.idx.push_back({cc(b, e), rd32(b, e + 4), rd32(b, e + 8), rd32(b, e + 12)});
        }
        at += 8 + size + size % 2;
    }
    EXPECT_EQ(at, b.size());
    // Every index entry names a chunk of the list, in order.
    EXPECT_EQ(a.idx.size(), a.movi.size());
    // Both sizes bound the loop because the check above does not stop the function when they
    // differ.
    for (size_t k = 0; k < a.idx.size() && k < a.movi.size(); ++k) {
        const ParsedAvi::Chunk* c = a.chunkAt(a.idx[k].offset);
        // Comparing addresses proves that entry k leads to chunk k itself, not to another chunk
        // with the same code and size.
        EXPECT_EQ(c, &a.movi[k]);
        EXPECT_EQ(a.idx[k].id, a.movi[k].id);
        EXPECT_EQ(a.idx[k].size, a.movi[k].size);
    }
    return a;
}

// Fields not set here stay zero. The full-file test expects these bytes back unchanged in the
// video stream's format chunk.
MyLib::BITMAPINFO h264Format(int w, int h) {
    MyLib::BITMAPINFO bi{};
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = h;
    bi.bmiHeader.biBitCount = 24;
    bi.bmiHeader.biCompression = dudFourCC('H', '2', '6', '4');
    bi.bmiHeader.biSizeImage = uint32_t(w * h * 3);
    return bi;
}

// Mono 16-bit sound: 8000 samples of 2 bytes make 16000 bytes a second, so 16 bytes last one
// millisecond.
WAVEFORMATEX pcm8k() {
    WAVEFORMATEX wf{};
    wf.wFormatTag = WAVE_FORMAT_PCM;
    wf.nChannels = 1;
    wf.nSamplesPerSec = 8000;
    wf.nAvgBytesPerSec = 16000;
    wf.nBlockAlign = 2;
    wf.wBitsPerSample = 16;
    return wf;
}

// Binary mode keeps the bytes as they are on disk for exact comparison. A file that cannot be
// opened gives an empty string, not an error.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Gives each test its own temporary folder. The folder is a fixture member, so it outlives the
// writers declared in the test body and is removed after they are gone.
class AviWriter : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::string path(const std::string& name) const { return dir.filePath(QString::fromStdString(name)).toStdString(); }
};

// Two seconds of H.264 at 5 fps with a skipped frame, text every second, audio set up after the
// first frames and fed in blocks that do not end on a sample.
TEST_F(AviWriter, FullFileParsesAndOpensInLibavformat) {
    const auto frames = encodeVideo(VideoCodec::H264, 10, 5, 1);
    CRecordToAvi avi;
    const MyLib::BITMAPINFO bi = h264Format(320, 240);
    ASSERT_TRUE(avi.m_F_n_CreateAviFile(path("full").c_str(), &bi, 5, nullptr));
    EXPECT_EQ(avi.m_F_s_GetFileName(), path("full.avi"));
    avi.m_S_SetStartTime(1'000'000);
    uint32_t payload = 0;
    for (int k = 0; k < 3; ++k) {
        avi.m_S_WriteVideo(frames[k].bytes.data(), int(frames[k].bytes.size()), frames[k].key);
        payload += uint32_t(frames[k].bytes.size());
    }
    const WAVEFORMATEX wf = pcm8k();
    avi.m_S_SetAudioInfo(&wf);
    std::vector<uint8_t> sound(1601, 0x11); // 800 samples and one stray byte
    avi.m_S_WriteAudio(sound.data(), int(sound.size()));
    avi.m_S_WriteAudio(sound.data(), int(sound.size()));
    // Each block counts as 800 whole samples, or 100 ms; the stray byte adds no time.
    EXPECT_EQ(avi.m_F_n_GetNextAudioTime(), 1'000'000 + 200);
    // A null frame still takes its place in the stream: it advances the clock by 200 ms and counts
    // towards the ten frames expected below.
    avi.m_S_WriteVideo(nullptr, 0, false); // frame 3 skipped
    for (int k = 4; k < 10; ++k) {
        avi.m_S_WriteVideo(frames[k].bytes.data(), int(frames[k].bytes.size()), frames[k].key);
        payload += uint32_t(frames[k].bytes.size());
    }
    const char line[] = "Cam 1 2024-01-01";
    // The size includes the terminating zero, 17 bytes in all. That is odd, so the text chunks
    // also exercise the padding.
    avi.m_S_WriteText(reinterpret_cast<const BYTE*>(line), sizeof line);
    avi.m_S_WriteText(reinterpret_cast<const BYTE*>(line), sizeof line);
    // Payload alone is counted, without chunk headers or pad bytes. The sound adds 2 * 1600 bytes,
    // not 2 * 1601.
    EXPECT_EQ(avi.m_F_n_GetWriteSzie(), payload + 3200 + 2 * sizeof line);
    EXPECT_EQ(avi.m_F_n_GetNextVideoTime(), 1'000'000 + 2000);
    EXPECT_EQ(avi.m_F_n_GetNextTextTime(), 1'000'000 + 2000);
    EXPECT_TRUE(avi.m_F_b_n_IsMultipleFPS());
    avi.m_S_CloseAviFile();
    EXPECT_FALSE(avi.m_F_b_Create());
    EXPECT_FALSE(avi.m_F_b_Failed());

    const ParsedAvi a = parseAvi(path("full.avi"));
    EXPECT_EQ(a.usPerFrame, 200000u);
    EXPECT_EQ(a.flags, 0x10u);
    EXPECT_EQ(a.totalFrames, 10u);
    EXPECT_EQ(a.streams, 3u);
    EXPECT_EQ(a.width, 320u);
    EXPECT_EQ(a.height, 240u);
    ASSERT_EQ(a.strh.size(), 3u);
    // type, handler, flags, scale, rate, start, length, quality, sample size, frame, format, name
    const std::string noHandler(4, '\0');
    const std::vector<uint8_t> videoFormat(reinterpret_cast<const uint8_t*>(&bi),
                                           reinterpret_cast<const uint8_t*>(&bi) + 44);
    const std::vector<uint8_t> audioFormat(reinterpret_cast<const uint8_t*>(&wf),
                                           reinterpret_cast<const uint8_t*>(&wf) + 18);
    // Rate divided by scale gives units per second: 50000 / 10000 is 5 frames, 16000 / 2 is 8000
    // samples. The lengths use the same units, so the video has 10 including the skipped frame and
    // the audio 1600. Audio comes last because it was set up after the file was created, which
    // also makes its chunk code start with 02.
    const ParsedAvi::Strh want[3] = {
        {"vids", "H264", 0, 10000, 50000, 0, 10, 0, 0, {0, 0, 320, 240}, videoFormat, "Video"},
        {"txts", "DRAW", 0, 1, 1, 0, 2, 0, 0, {0, 0, 320, 240}, std::vector<uint8_t>(4, 0), "Text"},
        {"auds", noHandler, 0, 2, 16000, 0, 1600, 10000, 2, {0, 0, 0, 0}, audioFormat, "Audio"}};
    for (int k = 0; k < 3; ++k) {
        const ParsedAvi::Strh& g = a.strh[size_t(k)];
        const ParsedAvi::Strh& w = want[k];
        EXPECT_EQ(g.type, w.type) << k;
        EXPECT_EQ(g.handler, w.handler) << k;
        EXPECT_EQ(std::vector<uint32_t>({g.flags, g.scale, g.rate, g.start, g.length, g.quality, g.sampleSize}),
                  std::vector<uint32_t>({w.flags, w.scale, w.rate, w.start, w.length, w.quality, w.sampleSize}))
            << k;
        EXPECT_EQ(std::vector<int16_t>(g.frame, g.frame + 4), std::vector<int16_t>(w.frame, w.frame + 4)) << k;
        EXPECT_EQ(g.strf, w.strf) << k;
        EXPECT_EQ(g.name, w.name) << k;
    }

    // Chunks in writing order; the skipped frame is an empty chunk; key flags in the index.
    std::vector<std::string> ids;
    for (const auto& c : a.movi)
        ids.push_back(c.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"00dc", "00dc", "00dc", "02wb", "02wb", "00dc", "00dc", "00dc",
                                             "00dc", "00dc", "00dc", "00dc", "01tx", "01tx"}));
    EXPECT_EQ(a.movi[3].size, 1600u);
    EXPECT_EQ(a.movi[5].size, 0u);
    for (size_t k = 0; k < a.idx.size(); ++k) {
        // Maps an index entry back to its source frame. Entries 0 to 2 are frames 0 to 2, two
        // audio chunks follow, entry 5 is the skipped frame, and from 6 on the frame is k - 2, so
        // entry 11 is frame 9. Sound and text are expected to be marked as key.
        const bool key = a.idx[k].id != "00dc" ? true : (k < 3 ? frames[k].key : (k == 5 ? false : frames[k - 2].key));
        EXPECT_EQ(a.idx[k].flags, key ? 0x10u : 0u) << k;
    }

    // libavformat's view of the same file.
    AVFormatContext* fmt = nullptr;
    ASSERT_EQ(avformat_open_input(&fmt, path("full.avi").c_str(), nullptr, nullptr), 0);
    ASSERT_GE(avformat_find_stream_info(fmt, nullptr), 0);
    ASSERT_EQ(fmt->nb_streams, 3u);
    EXPECT_EQ(fmt->streams[0]->codecpar->codec_type, AVMEDIA_TYPE_VIDEO);
    EXPECT_EQ(fmt->streams[0]->codecpar->codec_id, AV_CODEC_ID_H264);
    EXPECT_EQ(fmt->streams[0]->nb_frames, 10);
    // Rescaled to milliseconds, so the check does not depend on the time base libavformat picks.
    EXPECT_EQ(av_rescale_q(fmt->streams[0]->duration, fmt->streams[0]->time_base, {1, 1000}), 2000);
    EXPECT_EQ(fmt->streams[2]->codecpar->codec_type, AVMEDIA_TYPE_AUDIO);
    EXPECT_EQ(fmt->streams[2]->codecpar->sample_rate, 8000);
    std::map<int, int> packets, keys;
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(fmt, pkt) == 0) {
        ++packets[pkt->stream_index];
        if (pkt->flags & AV_PKT_FLAG_KEY)
            ++keys[pkt->stream_index];
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&fmt);
    EXPECT_EQ(packets[0], 9); // the empty chunk is no packet
    int wantKeys = 0;
    for (int k = 0; k < 10; ++k)
        wantKeys += k != 3 && frames[k].key;
    EXPECT_EQ(keys[0], wantKeys);
    EXPECT_EQ(packets[2], 2);

    // Cue times start from zero although the recording's start time was 1'000'000. Cues are
    // numbered from 1 and end one millisecond before the next begins.
    EXPECT_EQ(readText(path("full.srt")),
              "1\n00:00:00,000-->00:00:00,999\nCam 1 2024-01-01\n\n2\n00:00:01,000-->00:00:01,999\nCam 1 2024-01-01\n\n");
}

// A frame rate and the lengths in milliseconds expected for the first steps of the video clock.
// The list may be shorter than a second's worth of frames; the test compares as many steps as it
// holds.
struct ClockCase {
    int fps;
    std::vector<int> firstSteps;
};
class AviVideoClock : public ::testing::TestWithParam<ClockCase> {};

TEST_P(AviVideoClock, StepsAddUpToOneSecondPerFpsFrames) {
    const ClockCase c = GetParam();
    QTemporaryDir dir;
    CRecordToAvi avi;
    const MyLib::BITMAPINFO bi = h264Format(64, 48);
    ASSERT_TRUE(avi.m_F_n_CreateAviFile(dir.filePath("c.avi").toUtf8().constData(), &bi, c.fps, nullptr));
    avi.m_S_SetStartTime(0);
    std::vector<int> steps;
    int64_t last = 0;
    // Runs for two seconds of frames, with every third one skipped, to show that a skipped frame
    // moves the clock just like a written one.
    for (int k = 0; k < 2 * c.fps; ++k) {
        if (k % 3 == 2)
            avi.m_S_WriteVideo(nullptr, 0, false);
        else {
            const uint8_t b = 1;
            avi.m_S_WriteVideo(&b, 1, k == 0);
        }
        steps.push_back(int(avi.m_F_n_GetNextVideoTime() - last));
        last = avi.m_F_n_GetNextVideoTime();
        EXPECT_EQ(avi.m_F_b_n_IsMultipleFPS(), (k + 1) % c.fps == 0);
    }
    // Rounded steps must not drift: at 7 fps, six steps of 143 ms and one of 142 ms make exactly
    // 1000.
    EXPECT_EQ(last, 2000);
    EXPECT_EQ(std::vector<int>(steps.begin(), steps.begin() + long(c.firstSteps.size())), c.firstSteps);
    // The step without a frame uses the current count (a multiple of fps: the longer step).
    avi.m_S_CalNextVideoTime();
    // At 30 fps this is 33 + 1 = 34 ms; at 25 fps nothing remains after the division and the step
    // is 40 ms.
    EXPECT_EQ(avi.m_F_n_GetNextVideoTime() - last, 1000 / c.fps + (1000 % c.fps > 0 ? 1 : 0));
}

// 25 and 40 divide 1000 evenly and need one step length. 30 and 7 do not, so their lists reach far
// enough to include a shorter step.
INSTANTIATE_TEST_SUITE_P(Rates, AviVideoClock,
                         ::testing::Values(ClockCase{25, {40, 40, 40}}, ClockCase{40, {25, 25, 25}},
                                           ClockCase{30, {34, 34, 34, 34, 34, 34, 34, 34, 34, 33}},
                                           ClockCase{7, {143, 143, 143, 143, 143, 142, 143}}));

// Whatever 64-bit start time a caller hands over, every clock only moves forward and stops at
// the end of the range (the sanitizer build turns a wrapped sum into a failure).
struct ClockEndCase {
    int64_t start;
    int64_t audioEnd;   // after 40 s 390 ms of sound and then the largest count of samples there is
};
// Found by googletest when it prints a parameter, so a case is shown by its start time.
void PrintTo(const ClockEndCase& c, std::ostream* os) { *os << c.start; }
class AviClockEnds : public ::testing::TestWithParam<ClockEndCase> {};

TEST_P(AviClockEnds, ClocksNeverWrap) {
    const int64_t start = GetParam().start;
    QTemporaryDir dir;
    CRecordToAvi avi;
    const MyLib::BITMAPINFO bi = h264Format(64, 48);
    ASSERT_TRUE(avi.m_F_n_CreateAviFile(dir.filePath("e.avi").toUtf8().constData(), &bi, 40, nullptr));
    const WAVEFORMATEX wf = pcm8k();
    avi.m_S_SetAudioInfo(&wf);
    avi.m_S_SetStartTime(start);
    const std::vector<uint8_t> pcm(16000, 0);
    const uint8_t frame = 1;
    int64_t video = start, audio = start, text = start;
    // Each round moves the video clock three steps and the text clock two, mixing real writes with
    // the calls that advance the time alone.
    for (int k = 0; k < 40; ++k) {
        avi.m_S_WriteVideo(&frame, 1, k == 0);
        avi.m_S_WriteVideo(nullptr, 0, false);
        avi.m_S_CalNextVideoTime();
        avi.m_S_WriteAudio(pcm.data(), int(pcm.size()));
        // 80 samples are 10 ms, so 39 rounds add 390 ms to the 40 seconds written. The last round
        // passes the largest count to push the clock to its limit.
        avi.m_S_CalNextAudioTime(k == 39 ? std::numeric_limits<long>::max() : 80);
        avi.m_S_WriteText(reinterpret_cast<const BYTE*>("t"), 2);
        avi.m_S_CalNextTextTime();
        EXPECT_GE(avi.m_F_n_GetNextVideoTime(), video);
        EXPECT_GE(avi.m_F_n_GetNextAudioTime(), audio);
        EXPECT_GE(avi.m_F_n_GetNextTextTime(), text);
        video = avi.m_F_n_GetNextVideoTime();
        audio = avi.m_F_n_GetNextAudioTime();
        text = avi.m_F_n_GetNextTextTime();
    }
    // 120 frame steps of 25 ms and 80 text steps, or the end of the range.
    EXPECT_EQ(video, start > INT64_MAX - 3000 ? INT64_MAX : start + 3000);
    EXPECT_EQ(text, start > INT64_MAX - 80'000 ? INT64_MAX : start + 80'000);
    EXPECT_EQ(audio, GetParam().audioEnd);
    avi.m_S_CloseAviFile();
    EXPECT_FALSE(avi.m_F_b_Failed());
}

// The expected ends treat the last audio step as INT64_MAX milliseconds. From INT64_MIN that gives
// -1, plus 40'390 is 40'389, which still fits; starting at -1 or later the sum passes the range
// and must stop at INT64_MAX.
INSTANTIATE_TEST_SUITE_P(Starts, AviClockEnds,
                         ::testing::Values(ClockEndCase{INT64_MIN, 40'389}, ClockEndCase{INT64_MIN + 1, 40'390},
                                           ClockEndCase{-1, INT64_MAX}, ClockEndCase{0, INT64_MAX},
                                           ClockEndCase{INT64_MAX - 1000, INT64_MAX},
                                           ClockEndCase{INT64_MAX, INT64_MAX}));

TEST_F(AviWriter, NamesAndSubtitleHeader) {
    const MyLib::BITMAPINFO bi = h264Format(64, 48);
    struct Case { std::string given, avi, srt; };
    // An .avi ending is recognised in any of these spellings and kept, and .srt takes its place in
    // the subtitle name. Another ending is treated as part of the name, so a.mp4 becomes
    // a.mp4.avi.
    for (const Case& c : {Case{"clip", "clip.avi", "clip.srt"}, Case{"CLIP.AVI", "CLIP.AVI", "CLIP.srt"},
                          Case{"x.Avi", "x.Avi", "x.srt"}, Case{"a.mp4", "a.mp4.avi", "a.mp4.srt"}}) {
        CRecordToAvi avi;
        const char bom[] = "\xEF\xBB\xBF";
        ASSERT_TRUE(avi.m_F_n_CreateAviFile(path(c.given).c_str(), &bi, 10, bom));
        EXPECT_EQ(avi.m_F_s_GetFileName(), path(c.avi));
        avi.m_S_CloseAviFile();
        EXPECT_TRUE(std::filesystem::exists(path(c.avi)));
        // The last argument of the create call opens the subtitle file unchanged, and that file
        // exists even though no cue was written.
        EXPECT_EQ(readText(path(c.srt)), "\xEF\xBB\xBF") << c.given;
    }
}

TEST_F(AviWriter, CueHoursDoNotWrap) {
    const MyLib::BITMAPINFO bi = h264Format(64, 48);
    CRecordToAvi avi;
    ASSERT_TRUE(avi.m_F_n_CreateAviFile(path("long").c_str(), &bi, 1, ""));
    std::string want;
    const char text[] = "T";
    // One cue a second for 25 hours and two more, 90002 in all; the last has k = 90001 and starts
    // at 25:00:01.
    for (int k = 0; k < 25 * 3600 + 2; ++k) {
        avi.m_S_WriteText(reinterpret_cast<const BYTE*>(text), 2);
        {
            char cue[96];
            const int h = k / 3600, m = k / 60 % 60, s = k % 60;
            std::snprintf(cue, sizeof cue, "%d\n%02d:%02d:%02d,000-->%02d:%02d:%02d,999\nT\n\n", k + 1, h, m, s, h, m,
                          s);
            want += cue;
        }
    }
    avi.m_S_CloseAviFile();
    const std::string got = readText(path("long.srt"));
    // These two cues are spelled out by hand, so a mistake in the formula above cannot hide the
    // same mistake in the writer.
    EXPECT_NE(got.find("3601\n01:00:00,000-->01:00:00,999\nT\n\n"), std::string::npos);
    EXPECT_NE(got.find("90002\n25:00:01,000-->25:00:01,999\nT\n\n"), std::string::npos);
    EXPECT_TRUE(got == want); // byte for byte; not printed, it is long
}

TEST_F(AviWriter, RefusedInputsAndFailures) {
    const MyLib::BITMAPINFO bi = h264Format(64, 48);
    CRecordToAvi avi;
    // The missing folder is not created, and after the refusal the writer reports no file name.
    EXPECT_FALSE(avi.m_F_n_CreateAviFile(path("nofolder/x").c_str(), &bi, 10, nullptr));
    EXPECT_EQ(avi.m_F_s_GetFileName(), "");
    EXPECT_FALSE(avi.m_F_n_CreateAviFile(path("y").c_str(), &bi, 0, nullptr));
    EXPECT_FALSE(avi.m_F_n_CreateAviFile(path("y").c_str(), nullptr, 10, nullptr));
    // Without a file every call does nothing.
    const WAVEFORMATEX wf = pcm8k();
    avi.m_S_SetAudioInfo(&wf);
    avi.m_S_WriteVideo(reinterpret_cast<const BYTE*>("x"), 1, true);
    EXPECT_EQ(avi.m_F_n_GetWriteSzie(), 0u);
    EXPECT_FALSE(avi.m_F_b_Create());

    // An unusable audio format gives the whole file up, subtitle file included.
    ASSERT_TRUE(avi.m_F_n_CreateAviFile(path("bad").c_str(), &bi, 10, nullptr));
    WAVEFORMATEX broken = wf;
    // With a block size of zero, bytes cannot be turned into a count of samples.
    broken.nBlockAlign = 0;
    avi.m_S_SetAudioInfo(&broken);
    EXPECT_FALSE(avi.m_F_b_Create());
    EXPECT_FALSE(std::filesystem::exists(path("bad.avi")));
    EXPECT_FALSE(std::filesystem::exists(path("bad.srt")));

    // A subtitle name that cannot be a file: the AVI is written, the cues skipped.
    std::filesystem::create_directory(path("nosub.srt"));
    ASSERT_TRUE(avi.m_F_n_CreateAviFile(path("nosub").c_str(), &bi, 10, nullptr));
    avi.m_S_WriteText(reinterpret_cast<const BYTE*>("a"), 2);
    avi.m_S_WriteVideo(reinterpret_cast<const BYTE*>("x"), 1, true);
    avi.m_S_CloseAviFile();
    EXPECT_FALSE(avi.m_F_b_Failed());
    const ParsedAvi a = parseAvi(path("nosub.avi"));
    // The text chunk is still stored in the AVI next to the video chunk; what is lost is the
    // separate subtitle file.
    EXPECT_EQ(a.movi.size(), 2u);
}

// A full disk, played by the file size limit: the writer reports the failure and stays sane.
TEST_F(AviWriter, WriteErrorIsReported) {
    const MyLib::BITMAPINFO bi = h264Format(64, 48);
    CRecordToAvi avi;
    ASSERT_TRUE(avi.m_F_n_CreateAviFile(path("full").c_str(), &bi, 10, nullptr));
    // By default this signal ends the process when a write passes the limit. Ignored, the write
    // returns an error that the writer can notice.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit lim = old;
    // Lowers the soft limit alone, so the old value can be restored later. Twenty frames of 10000
    // bytes go far beyond these 65536.
    lim.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
    std::vector<uint8_t> frame(10000, 7);
    for (int k = 0; k < 20; ++k)
        avi.m_S_WriteVideo(frame.data(), int(frame.size()), true);
    // Closed while the limit still holds, so data held back until now fails as well. The limit is
    // lifted before the next file is created.
    avi.m_S_CloseAviFile();
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_TRUE(avi.m_F_b_Failed());
    // A new file starts clean.
    ASSERT_TRUE(avi.m_F_n_CreateAviFile(path("next").c_str(), &bi, 10, nullptr));
    EXPECT_FALSE(avi.m_F_b_Failed());
}

TEST_F(AviWriter, MovedWriterKeepsTheFile) {
    const MyLib::BITMAPINFO bi = h264Format(64, 48);
    CRecordToAvi first;
    ASSERT_TRUE(first.m_F_n_CreateAviFile(path("m").c_str(), &bi, 10, nullptr));
    // The open file passes to the second writer, which must be able to add a frame and finish the
    // headers. The three-byte frame also needs a pad byte, which the parser checks.
    CRecordToAvi second(std::move(first));
    second.m_S_WriteVideo(reinterpret_cast<const BYTE*>("abc"), 3, true);
    EXPECT_TRUE(second.m_F_b_Create());
    second.m_S_CloseAviFile();
    EXPECT_EQ(parseAvi(path("m.avi")).totalFrames, 1u);
}

} // namespace
} // namespace dud::test
