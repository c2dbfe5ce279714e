// GOP buffers, the GOP search and the frame decoder: the frame walk and its end time, frame at a
// time with the decode cursor, previous and next frames, damaged buffers and camera names.

#include "CorvanelTestKit.h"
#include "PlaybackSource.h"

#include <drumlet/RecordFormats.h>
#include <recfixture/RecFixture.h>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace dud::test {
namespace {

using MyLib::CFrameDecoder;
using MyLib::CGOPBuffer;
using MyLib::CPlayBackSource;
using dud::drumlet::fourCC;

// m_S_Init is given no bytes, only the codec and the next GOP's time, so the memory must be filled
// before it. An empty vector skips the allocation and leaves a buffer without memory.
std::unique_ptr<CGOPBuffer> bufferOf(const std::vector<uint8_t>& bytes, uint64_t next, uint32_t codec = 0) {
    auto gop = std::make_unique<CGOPBuffer>();
    if (!bytes.empty()) {
        gop->m_F_n_MemAlloc(static_cast<unsigned>(bytes.size()));
        std::memcpy(gop->m_F_p_GetMemPoint(), bytes.data(), bytes.size());
    }
    gop->m_S_Init(3, codec, next);
    return gop;
}

std::vector<uint64_t> every40ms(uint64_t from, int count) {
    std::vector<uint64_t> t;
    for (int i = 0; i < count; ++i)
        t.push_back(from + static_cast<uint64_t>(i) * 40);
    return t;
}

TEST(GopBuffer, EndTimeIsTheNextGopOrThreeSecondsAfterTheLastFrame) {
    // Frame 49 is the last, at 49 * 40 = 1960 ms, and the next GOP starts at 2000 ms.
    auto gop = bufferOf(gopBytes(every40ms(kT0, 50)), kT0 + 2000);
    EXPECT_EQ(gop->m_F_n_FrameCount(), 50);
    EXPECT_EQ(gop->m_nFirstTime, kT0);
    EXPECT_EQ(gop->m_nEndTime, kT0 + 2000);
    // 1999 ms lies after the last frame but before the end time, so the frame at 1960 ms still
    // answers. Times past the end or before the first frame get null.
    ASSERT_NE(gop->m_F_p_GetFrameAt(kT0 + 1999, nullptr), nullptr);
    EXPECT_EQ(gop->m_F_p_GetFrameAt(kT0 + 1999, nullptr)->time, kT0 + 1960);
    EXPECT_EQ(gop->m_F_p_GetFrameAt(kT0 + 2001, nullptr), nullptr);
    EXPECT_EQ(gop->m_F_p_GetFrameAt(kT0 - 1, nullptr), nullptr);

    // kNone means there is no next GOP, so the end is 1960 + 3000 = 4960 ms after kT0.
    auto last = bufferOf(gopBytes(every40ms(kT0, 50)), MyLib::CPlayBack::kNone);
    EXPECT_EQ(last->m_nEndTime, kT0 + 1960 + 3000);
}

// Whole frames only: a length that runs past the buffer, or a header cut short, ends the walk.
struct Damage {
    const char* name;
    size_t cutBytes;        // bytes removed from the end
    uint32_t hugeLengthAt;  // frame whose stored length becomes 0xFFFFFFF0 (-1: none)
    int frames;
};

class GopDamage : public testing::TestWithParam<Damage> {};

// The undamaged buffer is 5 frames of 30 bytes each, 150 in all, which is why hugeLengthAt is
// multiplied by 30 to reach a frame's length field.
TEST_P(GopDamage, OnlyWholeFramesAreKept) {
    const Damage& d = GetParam();
    std::vector<uint8_t> bytes = gopBytes(every40ms(kT0, 5), 10);
    // 0xFFFFFFF0 plus a 20-byte header wraps to 4 in 32-bit arithmetic, so a bounds check that
    // adds the two that way would take the frame for a short one.
    if (d.hugeLengthAt != 0xFFFFFFFF)
        dud::drumlet::putU32(&bytes[d.hugeLengthAt * 30], 0xFFFFFFF0u);
    bytes.resize(bytes.size() - d.cutBytes);
    auto gop = bufferOf(bytes, kT0 + 5000);
    EXPECT_EQ(gop->m_F_n_FrameCount(), d.frames);
    // Besides the count, each kept frame's payload has to end inside the buffer's memory.
    for (int i = 0; i < gop->m_F_n_FrameCount(); ++i)
        EXPECT_LE(gop->m_F_r_Frame(i).payload() + gop->m_F_r_Frame(i).length(),
                  gop->m_F_p_GetMemPoint() + gop->m_F_n_GetMemSize());
}

// Cutting 25 bytes leaves 125: four whole frames and 5 bytes of the fifth header. A bad length in
// frame 2 also loses the intact frames 3 and 4, because the walk finds each frame through the
// length of the one before; 2 remain. Cutting all 150 bytes leaves an empty buffer.
INSTANTIATE_TEST_SUITE_P(Walk, GopDamage,
                         testing::Values(Damage {"whole", 0, 0xFFFFFFFF, 5}, Damage {"lastPayloadCut", 1, 0xFFFFFFFF, 4},
                                         Damage {"lastHeaderCut", 25, 0xFFFFFFFF, 4},
                                         Damage {"hugeLengthInTheMiddle", 0, 2, 2},
                                         Damage {"hugeFirstLength", 0, 0, 0}, Damage {"nothing", 150, 0xFFFFFFFF, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GopBuffer, AFramelessBufferAnswersNothing) {
    auto gop = bufferOf({}, kT0);
    EXPECT_FALSE(gop->m_F_b_HasFrames());
    EXPECT_EQ(gop->m_F_p_GetFrameAt(kT0, nullptr), nullptr);
    EXPECT_EQ(gop->m_F_p_GetPrevFrame(nullptr), nullptr);
    EXPECT_EQ(gop->m_F_p_GetNextFrame(nullptr), nullptr);
}

// Real H.264 frames: the decode cursor decides what is decoded.
class GopDecoding : public testing::Test {
protected:
    // Builds one GOP of ten frames 200 ms apart, from kT0 to kT0 + 1800, with the next GOP at kT0
    // + 2000. Each frame is a 20-byte header followed by its payload: the payload length at offset
    // 0, the time at 8 and the type byte at 16. Header bytes not written here stay zero, since
    // resize clears what it adds.
    void SetUp() override {
        const auto frames = encodeVideo(VideoCodec::H264, 10, 10, 5);
        std::vector<uint8_t> bytes;
        for (size_t i = 0; i < frames.size(); ++i) {
            // The header is addressed by offset because growing the vector may move its storage.
            const size_t at = bytes.size();
            bytes.resize(at + 20);
            dud::drumlet::putU32(&bytes[at], static_cast<uint32_t>(frames[i].bytes.size()));
            dud::drumlet::putU64(&bytes[at + 8], kT0 + i * 200);
            // The low bits run 1, 2, 3, 4 and start again; the top bit marks a key frame.
            bytes[at + 16] = static_cast<uint8_t>(((i % 4) + 1) | (frames[i].key ? 0x80 : 0));
            bytes.insert(bytes.end(), frames[i].bytes.begin(), frames[i].bytes.end());
        }
        gop = bufferOf(bytes, kT0 + 2000, fourCC("H264"));
    }
    // Reads the decoder's current picture, so a frame must have been decoded first.
    uint8_t lumaNow() const { return decoder.m_F_p_Pixels()[0]; }

    std::unique_ptr<CGOPBuffer> gop;
    CFrameDecoder decoder;
};

TEST_F(GopDecoding, FrameAtDecodesUpToItOnceAndAgainFromTheKeyFrameWhenMovingBack) {
    ASSERT_EQ(gop->m_F_n_FrameCount(), 10);
    // 650 ms falls between frame 3 at 600 and frame 4 at 800, so frame 3 answers. Reaching it from
    // the key frame takes frames 0 to 3, four decodes, and leaves the cursor on 3.
    EXPECT_EQ(gop->m_F_p_GetFrameAt(kT0 + 650, &decoder)->time, kT0 + 600);
    EXPECT_EQ(decoder.m_F_n_Decoded(), 4);
    EXPECT_EQ(gop->m_nCursor, 3);
    gop->m_F_p_GetFrameAt(kT0 + 699, &decoder);
    EXPECT_EQ(decoder.m_F_n_Decoded(), 4) << "the frame at the cursor is not decoded again";
    // The tolerance of 12 allows for the loss of video coding; the test colours only need to be
    // told apart.
    EXPECT_NEAR(lumaNow(), colourOf(0).y, 12);
    // Moving forward continues from the cursor: frames 4 to 9 are six more decodes, ten in total.
    gop->m_F_p_GetFrameAt(kT0 + 1800, &decoder);
    EXPECT_EQ(decoder.m_F_n_Decoded(), 4 + 6);
    EXPECT_NEAR(lumaNow(), colourOf(1).y, 12);
    // Frame 1 lies behind the cursor at 9. The decoder cannot step backwards, so frames 0 and 1
    // are decoded again, which makes twelve.
    gop->m_F_p_GetFrameAt(kT0 + 200, &decoder);
    EXPECT_EQ(decoder.m_F_n_Decoded(), 10 + 2) << "back within the GOP decodes from frame 0";
    EXPECT_EQ(decoder.m_F_r_Header().biWidth, 320);
}

TEST_F(GopDecoding, PreviousAndNextFramesWalkTheCursor) {
    EXPECT_EQ(gop->m_F_p_GetPrevFrame(&decoder)->time, kT0 + 1800) << "no cursor: the last frame";
    EXPECT_EQ(gop->m_nCursor, 9);
    // A null answer at the last frame leaves the cursor on 9; the following step back therefore
    // gives frame 8 at 1600 ms.
    EXPECT_EQ(gop->m_F_p_GetNextFrame(&decoder), nullptr);
    EXPECT_EQ(gop->m_F_p_GetPrevFrame(&decoder)->time, kT0 + 1600);
    gop->m_F_p_GetFrameAt(kT0, &decoder);
    // The same holds at the front: the cursor stays on frame 0, so the next frame is frame 1 and
    // costs a single decode instead of a restart from the key frame.
    EXPECT_EQ(gop->m_F_p_GetPrevFrame(&decoder), nullptr);
    const int before = decoder.m_F_n_Decoded();
    EXPECT_EQ(gop->m_F_p_GetNextFrame(&decoder)->time, kT0 + 200);
    EXPECT_EQ(decoder.m_F_n_Decoded(), before + 1);
}

TEST(FrameDecoder, AnUnknownFourCCHasNoDecoderAndSetsNoVideo) {
    EngineRig rig;
    rig.info(0).NoVideo = 0;
    // Keeps only the no-video flag; the other calls are accepted and ignored, as nothing is
    // decoded here.
    class Out : public corvanel::SlotOutput {
    public:
        bool noVideo = false;
        Yqx_Def::CAM_FISHEYE_INFO_S fish {};
        int channel() const override { return 0; }
        bool secondStream() const override { return false; }
        Yqx_Def::CAM_FISHEYE_INFO_S* fisheye() override { return &fish; }
        bool putPicture(const BITMAPINFOHEADER&, const uint8_t*, size_t) override { return true; }
        void showFrame(uint64_t, uint8_t, bool) override {}
        void setNoVideo(bool v) override { noVideo = v; }
        void showBlank(uint64_t) override {}
        void setCamName(const std::string&) override {}
        uint64_t pictureTime() const override { return 0; }
        void setText(uint64_t, const char*, size_t) override {}
        void clearText() override {}
        uint64_t textTime() const override { return 0; }
        void setSound(uint64_t, const uint8_t*, size_t) override {}
    } out;
    CFrameDecoder decoder(&out);
    const uint8_t junk[16] = {1, 2, 3};
    EXPECT_FALSE(decoder.m_F_b_Decode(fourCC("DIVX"), junk, sizeof junk));
    EXPECT_TRUE(out.noVideo);
}

// ---- the GOP search over a source's index

class FindGop : public testing::TestWithParam<std::tuple<uint64_t, int, int>> {};

// The third parameter is the index the search starts from, and the answer never falls below it in
// these cases. With GOPs every 2000 ms, 1999 still belongs to GOP 0 and 2000 to GOP 1. A time far
// past the recording, 99 s, gives the last GOP, 3. Starting at 2, the time 2500 gives 2, although
// GOP 1 is the one that covers it.
TEST_P(FindGop, LastGopAtOrBeforeTheTime) {
    SyntheticRecording r;
    r.video.addRun(kT0, 4, 2000, 2);   // GOPs at 0, 2, 4, 6 s
    CPlayBackSource source(makeSyntheticSource({{0, r}}));
    source.m_S_Load({kT0, kT0 + 60'000, nullptr, 0});
    const auto [offset, from, expected] = GetParam();
    EXPECT_EQ(source.m_F_n_FindGOP(corvanel::kVideo, kT0 + offset, from), expected);
}

INSTANTIATE_TEST_SUITE_P(Index, FindGop,
                         testing::Values(std::tuple<uint64_t, int, int> {0, 0, 0}, std::tuple<uint64_t, int, int> {1999, 0, 0},
                                         std::tuple<uint64_t, int, int> {2000, 0, 1}, std::tuple<uint64_t, int, int> {5000, 0, 2},
                                         std::tuple<uint64_t, int, int> {6000, 0, 3}, std::tuple<uint64_t, int, int> {99'000, 0, 3},
                                         std::tuple<uint64_t, int, int> {2500, 2, 2}));

// Before a load each query has to give its own "nothing" value: -1, kNone or an empty name. After
// a load that finds no recording the source still counts as ready, so ready means the tables were
// built, not that they hold anything.
TEST(PlaybackSource, NoTablesGiveTheDefaults) {
    CPlayBackSource source(makeSyntheticSource({}));
    EXPECT_FALSE(source.m_F_b_Ready());
    EXPECT_EQ(source.m_F_n_FindGOP(corvanel::kVideo, kT0, 0), -1);
    EXPECT_EQ(source.m_F_n_GOPTime(corvanel::kVideo, 0), CPlayBackSource::kNone);
    EXPECT_EQ(source.m_F_s_GetCamNameOfGOP(0), "");
    source.m_S_Load({kT0, kT0 + 1000, nullptr, 4});
    EXPECT_TRUE(source.m_F_b_Ready());
    EXPECT_EQ(source.m_F_n_ProfileCount(corvanel::kVideo), -1) << "built and found nothing";
    EXPECT_EQ(source.m_F_n_FindGOP(corvanel::kVideo, kT0, 0), -1);
}

TEST(PlaybackSource, CameraNamesWithTheUtf8MarkerAreConverted) {
    SyntheticRecording r;
    r.video.addRun(kT0, 1, 2000, 2);
    // Local text is UTF-8 here: the conversion shows as a stray byte made valid.
    r.camName = "T\xc3\xbcr\xff";
    // With marker 24 the invalid byte FF comes back as EF BF BD, the UTF-8 form of the replacement
    // character, while the valid pair C3 BC is left alone. With marker 0 the stored bytes come
    // back unchanged.
    r.nameMarker = 24;
    CPlayBackSource utf8(makeSyntheticSource({{0, r}}));
    utf8.m_S_Load({kT0, kT0 + 1000, nullptr, 0});
    EXPECT_EQ(utf8.m_F_s_GetCamNameOfGOP(0), "T\xc3\xbcr\xef\xbf\xbd");
    EXPECT_EQ(utf8.m_F_s_GetCamNameOfGOP(1), "") << "out of range";
    r.nameMarker = 0;
    CPlayBackSource stored(makeSyntheticSource({{0, r}}));
    stored.m_S_Load({kT0, kT0 + 1000, nullptr, 0});
    EXPECT_EQ(stored.m_F_s_GetCamNameOfGOP(0), "T\xc3\xbcr\xff");
}

// The repeat is tried both inside one list and across two calls, where GOP 2 is already at the
// tail when it is asked for again.
TEST(PlaybackSource, TheSameGopTwiceInARowIsQueuedOnce) {
    SyntheticRecording r;
    r.video.addRun(kT0, 3, 2000, 2);
    CPlayBackSource source(makeSyntheticSource({{0, r}}));
    source.m_S_Load({kT0, kT0 + 1000, nullptr, 0});
    MyLib::GopQueue queue;
    source.m_S_LoadGOPs(corvanel::kVideo, {1, 1, 2}, queue);
    source.m_S_LoadGOPs(corvanel::kVideo, {2}, queue);
    ASSERT_EQ(queue.count(), 2);
    EXPECT_EQ(queue.head()->m_nGOP, 1);
    // GOP 2 starts at 4000 ms and its second frame is at 4200. No GOP follows, so its end is 3000
    // ms after that frame.
    EXPECT_EQ(queue.tailSpan()->endTime, kT0 + 4200 + 3000);
}

// The buffer gets no memory and no frames, only a number to recognise it by, which is enough to
// check the queue's order.
std::unique_ptr<CGOPBuffer> gopNumbered(int n) {
    auto gop = std::make_unique<CGOPBuffer>();
    gop->m_nGOP = n;
    return gop;
}

// The queue owns what it holds: whatever is left when it is cleared or goes is freed (the
// sanitizer build reports a leak otherwise), and a GOP taken out is the taker's.
TEST(GopQueue, HandsOutItsGopsInOrderAndFreesWhatIsLeft) {
    MyLib::GopQueue queue;
    // An empty queue answers with null or an empty optional, so a consumer can poll it without
    // checking the count first.
    EXPECT_EQ(queue.popHead(), nullptr);
    EXPECT_EQ(queue.head(), nullptr);
    EXPECT_FALSE(queue.tailSpan().has_value());
    for (int n = 0; n < 4; ++n)
        queue.pushTail(gopNumbered(n));
    EXPECT_EQ(queue.gops(), (std::vector<int> {0, 1, 2, 3}));
    EXPECT_EQ(queue.head()->m_nGOP, 0);
    EXPECT_EQ(queue.tailSpan()->gop, 3);
    const std::unique_ptr<CGOPBuffer> taken = queue.popHead();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->m_nGOP, 0);
    EXPECT_EQ(queue.count(), 3);
    queue.clear();
    EXPECT_EQ(queue.count(), 0);
    EXPECT_EQ(queue.gops(), std::vector<int> {});
    queue.pushTail(gopNumbered(7));   // left for the destructor
}

// A loader appends while the consumer takes from the head: every GOP arrives once, in order.
TEST(GopQueue, ALoaderAndAConsumerOnTwoThreadsLoseNothing) {
    constexpr int kGops = 2000;
    MyLib::GopQueue queue;
    std::thread loader([&] {
        for (int n = 0; n < kGops; ++n)
            queue.pushTail(gopNumbered(n));
    });
    std::vector<int> seen;
    // The guard bounds the polling: if a GOP were lost, the loop would end after 100 million tries
    // and the size check would fail, instead of the test hanging.
    for (int guard = 0; seen.size() < kGops && guard < 100'000'000; ++guard)
        if (const std::unique_ptr<CGOPBuffer> gop = queue.popHead())
            seen.push_back(gop->m_nGOP);
        else
            std::this_thread::yield();
    // The join comes before the assertions because a failing ASSERT returns from the test, and
    // destroying a thread that is still joinable terminates the program.
    loader.join();
    // The size is checked first because the loop below indexes seen up to kGops - 1.
    ASSERT_EQ(seen.size(), size_t(kGops));
    for (int n = 0; n < kGops; ++n)
        ASSERT_EQ(seen[n], n);
    EXPECT_EQ(queue.count(), 0);
}

} // namespace
} // namespace dud::test
