// The video decoders against real streams made by ffmpeg: picture size, header, the YV12 plane
// order (Y, V, U) from a solid colour, the output bound and damaged input.

#include "MediaSamples.h"

#include <murrowell/CFfmpegDec_H264.h>
#include <murrowell/CFfmpegDec_MJPG.h>
#include <murrowell/CFfmpegDec_MPG4.h>
#include <murrowell/DecoderPtr.h>

#include <testsupport/TestEnvironment.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <tuple>

using namespace dud::test;

namespace {

constexpr int kW = 320;
constexpr int kH = 240;
// Decoders take their room in pixels. 76800 pixels need 115200 bytes as YV12, which is the value a
// successful decode returns.
constexpr int kPixels = kW * kH;
constexpr int kPictureBytes = kPixels * 3 / 2;
// Fills the output before a decode. It is 165 in decimal, far from the red samples expected below,
// so a byte that was written stands out.
constexpr uint8_t kGuard = 0xA5;
constexpr size_t kGuardBytes = 64;

enum class Codec { H264, Mpeg4, Jpeg };

// One row of the test table: how ffmpeg is to encode the stream, which decoder takes it and which
// samples must come out.
struct Sample {
    const char* name;
    Codec codec;
    std::vector<std::string> encode; // ffmpeg output options
    const char* file;
    // Red as the stream carries it: Y, Cb (U), Cr (V).
    int y, cb, cr;
};

// ffmpeg's colour source gives limited-range samples, JPEG full-range ones.
const std::vector<Sample>& samples() {
    // Some tests pick rows by position: 0 must stay the H.264 row and 2 the 4:2:0 JPEG one. The -g
    // 5 option puts key frames at 0 and 5, and -bf 0 rules out B-frames, so frames are stored in
    // the order they are shown. The static table also keeps references to its rows valid.
    static const std::vector<Sample> table = {
        {"H264", Codec::H264, {"-c:v", "libx264", "-g", "5", "-bf", "0", "-pix_fmt", "yuv420p", "-f", "h264"},
         "s.h264", 81, 90, 240},
        {"Mpeg4", Codec::Mpeg4, {"-c:v", "mpeg4", "-g", "5", "-bf", "0", "-q:v", "2", "-f", "m4v"},
         "s.m4v", 81, 90, 240},
        {"Jpeg420", Codec::Jpeg, {"-c:v", "mjpeg", "-pix_fmt", "yuvj420p", "-q:v", "2", "-f", "mjpeg"},
         "s420.mjpg", 76, 85, 255},
        {"Jpeg422", Codec::Jpeg, {"-c:v", "mjpeg", "-pix_fmt", "yuvj422p", "-q:v", "2", "-f", "mjpeg"},
         "s422.mjpg", 76, 85, 255},
    };
    return table;
}

// The parameter sets are filled for H.264 only; for the other codecs they stay empty.
struct Stream {
    Bytes sps, pps;
    std::vector<Bytes> frames;
};

// Encodes a plain red picture the given number of times and cuts the file into frames. Each call
// runs ffmpeg again and replaces the file of that row. The checks in here do not stop the test,
// since a function that returns a value cannot use the ASSERT macros.
Stream makeStream(const Sample& s, int frameCount = 10) {
    const std::string path = dud::test::tempDir() + "/" + s.file;
    std::vector<std::string> args = {"-f", "lavfi", "-i",
                                     "color=c=red:size=" + std::to_string(kW) + "x" +
                                         std::to_string(kH) + ":rate=25",
                                     "-frames:v", std::to_string(frameCount)};
    args.insert(args.end(), s.encode.begin(), s.encode.end());
    args.push_back(path);
    EXPECT_TRUE(runFfmpeg(args)) << s.name;
    const Bytes bytes = readFile(path);
    Stream out;
    switch (s.codec) {
    case Codec::H264: {
        H264Frames h = splitH264(bytes);
        out.sps = h.sps;
        out.pps = h.pps;
        out.frames = h.frames;
        // Using at() turns a stream without frames into an exception, which the test framework
        // reports, instead of a read past the end.
        EXPECT_TRUE(h.isKey.at(0));
        break;
    }
    case Codec::Mpeg4: out.frames = splitMpeg4(bytes); break;
    case Codec::Jpeg: out.frames = splitJpeg(bytes); break;
    }
    // One frame for each picture asked for shows that the cutter neither joined nor split any.
    EXPECT_EQ(out.frames.size(), size_t(frameCount)) << s.name;
    return out;
}

using dud::murrowell::VideoDecoderPtr;

VideoDecoderPtr makeDecoder(Codec c) {
    switch (c) {
    case Codec::H264: return VideoDecoderPtr(new CFfmpegDec_H264(0, 0, false));
    case Codec::Mpeg4: return VideoDecoderPtr(new CFfmpegDec_MPG4(0, 0, false));
    case Codec::Jpeg: return VideoDecoderPtr(new CFfmpegDec_MJPG(0, 0, false));
    }
    // Reached only with a value outside the enum.
    return nullptr;
}

// splitH264 takes the SPS and PPS out of the frames, so an H.264 decoder must be given them before
// its first key frame. The other codecs need no preparation.
VideoDecoderPtr makeReadyDecoder(Codec c, const Stream& s) {
    VideoDecoderPtr d = makeDecoder(c);
    if (c == Codec::H264) {
        EXPECT_TRUE(d->m_F_n_SetParamSets(s.sps.data(), int32_t(s.sps.size()), s.pps.data(),
                                          int32_t(s.pps.size())));
    }
    return d;
}

// An output buffer of `pixels` * 3 / 2 bytes followed by guard bytes.
struct Output {
    // The whole buffer is filled with the guard value, not just its tail, so a test can also see
    // that the picture area was left untouched. For 76800 pixels the room is 115200 bytes and the
    // buffer 115264.
    explicit Output(int pixels) : room(size_t(pixels) * 3 / 2), bytes(room + kGuardBytes, kGuard) {}
    uint8_t* data() { return bytes.data(); }
    // Looks only at the bytes behind the room; writes within it are allowed.
    bool guardIntact() const {
        for (size_t i = room; i < bytes.size(); ++i)
            if (bytes[i] != kGuard)
                return false;
        return true;
    }
    // Must be declared before bytes: members are set up in this order, and the length of bytes is
    // worked out from room.
    size_t room;
    std::vector<uint8_t> bytes;
};

// The capacity is passed apart from the buffer, in pixels, and must not exceed the number the
// Output was made with. A null out stands for decoding without a place for the picture.
int32_t decode(CFfmpegDecV& d, const Bytes& frame, Output* out, int capacity, BITMAPINFOHEADER* bh) {
    return d.m_F_n_Decoder({frame.data(), int32_t(frame.size()), out ? out->data() : nullptr,
                            capacity, bh});
}

// Share of the plane's samples within 4 of the expected value.
double nearShare(const uint8_t* p, size_t n, int expected) {
    size_t near = 0;
    for (size_t i = 0; i < n; ++i)
        near += std::abs(int(p[i]) - expected) <= 4;
    return double(near) / double(n);
}

// GoogleTest finds this by the type of its argument and prints the row's name in messages; without
// it the struct would appear as raw bytes.
void PrintTo(const Sample& s, std::ostream* os) { *os << s.name; }

class VideoDecoderTest : public testing::TestWithParam<Sample> {};

} // namespace

TEST_P(VideoDecoderTest, EveryFrameGivesAYv12PictureWithVBeforeU) {
    const Sample& s = GetParam();
    const Stream stream = makeStream(s);
    VideoDecoderPtr dec = makeReadyDecoder(s.codec, stream);
    int pictures = 0;
    for (const Bytes& frame : stream.frames) {
        // A new buffer for each frame, so samples left from the previous picture cannot pass for
        // this one.
        Output out(kPixels);
        BITMAPINFOHEADER bh{};
        const int32_t rc = decode(*dec, frame, &out, kPixels, &bh);
        // Checked before the result is looked at, because a decode that reports no picture must
        // not overrun either.
        ASSERT_TRUE(out.guardIntact());
        if (rc == 0)
            continue;
        ++pictures;
        ASSERT_EQ(rc, kPictureBytes);
        // 40 is the size of the BITMAPINFOHEADER structure itself.
        EXPECT_EQ(bh.biSize, 40u);
        EXPECT_EQ(bh.biWidth, kW);
        EXPECT_EQ(bh.biHeight, kH);
        EXPECT_EQ(bh.biPlanes, 1);
        EXPECT_EQ(bh.biBitCount, 12);
        EXPECT_EQ(bh.biCompression, 0x32315659u);
        EXPECT_EQ(bh.biSizeImage, uint32_t(kPictureBytes));
        const uint8_t* y = out.data();
        const uint8_t* v = y + kPixels;
        const uint8_t* u = v + kPixels / 4;
        EXPECT_GT(nearShare(y, kPixels, s.y), 0.99) << s.name;
        // Red has a V far from its U, 240 against 90 in H.264, so swapped planes fail both checks.
        // Of the 19200 samples in each plane more than 19008 must be near.
        EXPECT_GT(nearShare(v, kPixels / 4, s.cr), 0.99) << s.name;
        EXPECT_GT(nearShare(u, kPixels / 4, s.cb), 0.99) << s.name;
    }
    // Without B-frames and threads every frame comes out at once.
    EXPECT_EQ(pictures, int(stream.frames.size()));
}

TEST_P(VideoDecoderTest, PictureLargerThanTheOutputIsNotWritten) {
    const Sample& s = GetParam();
    const Stream stream = makeStream(s, 1);
    struct Case {
        int capacity;
        int32_t expected;
    };
    // One pixel short, a quarter of the need, and an exact fit. With 76799 pixels the room is
    // 115198 bytes, two short of the picture, which catches a bound that is off by one.
    for (const Case c : {Case{kPixels - 1, 0}, Case{kPixels / 4, 0}, Case{kPixels, kPictureBytes}}) {
        // A new decoder for each capacity, so a refused picture leaves nothing behind that could
        // sway the next case.
        VideoDecoderPtr dec = makeReadyDecoder(s.codec, stream);
        // Sized to the capacity under test, so the guard begins right where the decoder was told
        // to stop.
        Output out(c.capacity);
        BITMAPINFOHEADER bh{};
        bh.biSize = 0;   // a header the decoder must leave alone
        EXPECT_EQ(decode(*dec, stream.frames[0], &out, c.capacity, &bh), c.expected)
            << s.name << " capacity " << c.capacity;
        EXPECT_TRUE(out.guardIntact());
        if (c.expected == 0) {
            EXPECT_EQ(bh.biSize, 0u) << "header left alone";
            EXPECT_EQ(out.bytes[0], kGuard) << "nothing written";
        }
    }
}

// One decoder goes through all 300 damaged inputs, so harm done by one would show in a later
// round. A call may give nothing or a whole picture, but no size in between.
TEST_P(VideoDecoderTest, DamagedFramesAreSkippedAndTheStreamRecovers) {
    const Sample& s = GetParam();
    const Stream stream = makeStream(s, 6);
    VideoDecoderPtr dec = makeReadyDecoder(s.codec, stream);
    // The fixed seed gives the same damage on each run, so a failure can be repeated.
    std::mt19937 rng(1234);
    Output out(kPixels);
    BITMAPINFOHEADER bh{};
    for (int round = 0; round < 300; ++round) {
        // With six frames and three kinds of damage, the cut rounds use frames 1 and 4 and the
        // flipped ones 2 and 5. Random rounds do not use the frame.
        const Bytes& good = stream.frames[size_t(round) % stream.frames.size()];
        Bytes bad;
        switch (round % 3) {
        case 0: // random bytes
            bad.resize(1 + rng() % 3000);
            for (uint8_t& b : bad)
                b = uint8_t(rng());
            break;
        case 1: // cut short
            // Keeps between zero and all but one of the bytes; the empty case is skipped below.
            bad.assign(good.begin(), good.begin() + long(rng() % good.size()));
            break;
        default: // bits flipped behind the first bytes
            bad = good;
            // The first eight bytes stay whole so that the start of the frame is still recognised
            // and the damage reaches deeper code. The remainder needs a frame longer than eight
            // bytes.
            for (int i = 0; i < 8; ++i)
                bad[8 + rng() % (bad.size() - 8)] ^= uint8_t(1u << (rng() % 8));
            break;
        }
        if (bad.empty())
            continue;
        const int32_t rc = decode(*dec, bad, &out, kPixels, &bh);
        ASSERT_TRUE(rc == 0 || rc == kPictureBytes) << rc;
        ASSERT_TRUE(out.guardIntact());
    }
    // Garbage is left behind once a key frame comes again.
    EXPECT_EQ(decode(*dec, stream.frames[0], &out, kPixels, &bh), kPictureBytes);
    // The buffer was reused all along, so the colour is checked to show that this last picture
    // really is the red one.
    EXPECT_GT(nearShare(out.data(), kPixels, s.y), 0.99);
}

TEST_P(VideoDecoderTest, DecodingMayStartAtALaterKeyFrame) {
    // The decoder service starts at the newest key frame; every stream here has one at frame 5.
    const Sample& s = GetParam();
    const Stream stream = makeStream(s, 7);
    VideoDecoderPtr dec = makeReadyDecoder(s.codec, stream);
    Output out(kPixels);
    EXPECT_EQ(decode(*dec, stream.frames[5], &out, kPixels, nullptr), kPictureBytes);
    // Frame 6 follows the key frame at 5. For the codecs that predict between pictures, it decodes
    // only if the decoder kept that one as its reference.
    EXPECT_EQ(decode(*dec, stream.frames[6], &out, kPixels, nullptr), kPictureBytes);
}

INSTANTIATE_TEST_SUITE_P(Codecs, VideoDecoderTest, testing::ValuesIn(samples()),
                         [](const testing::TestParamInfo<Sample>& i) { return i.param.name; });

TEST(H264DecoderTest, KeyFrameNeedsTheStoredParameterSets) {
    const Stream stream = makeStream(samples()[0], 1);
    Output out(kPixels);
    {
        VideoDecoderPtr bare = makeDecoder(Codec::H264);
        // The frame comes from splitH264 without its SPS and PPS, and a decoder holding none
        // cannot know the picture's size.
        EXPECT_EQ(decode(*bare, stream.frames[0], &out, kPixels, nullptr), 0);
    }
    // The ring may hold the parameter sets with or without start codes.
    auto withoutStartCode = [](const Bytes& b) {
        // In 00 00 01 67 the third byte is 1 and three bytes go; in 00 00 00 01 67 it is 0 and
        // four go. The input must begin with a start code.
        size_t skip = b[2] == 1 ? 3 : 4;
        return Bytes(b.begin() + long(skip), b.end());
    };
    const Bytes sps = withoutStartCode(stream.sps);
    const Bytes pps = withoutStartCode(stream.pps);
    VideoDecoderPtr dec = makeDecoder(Codec::H264);
    ASSERT_TRUE(dec->m_F_n_SetParamSets(sps.data(), int32_t(sps.size()), pps.data(),
                                        int32_t(pps.size())));
    EXPECT_EQ(decode(*dec, stream.frames[0], &out, kPixels, nullptr), kPictureBytes);

    // A key frame that brings its own parameter sets needs none held.
    Bytes inBand = stream.sps;
    // The order counts: SPS, then the PPS that refers to it, then the slice. All three still have
    // their start codes, so joining them gives a valid stream.
    inBand.insert(inBand.end(), stream.pps.begin(), stream.pps.end());
    inBand.insert(inBand.end(), stream.frames[0].begin(), stream.frames[0].end());
    VideoDecoderPtr plain = makeDecoder(Codec::H264);
    EXPECT_EQ(decode(*plain, inBand, &out, kPixels, nullptr), kPictureBytes);
}

// A null pointer, a zero length, a negative length and a set of 5000 bytes are each refused,
// whichever of the two sets is at fault. The MPEG-4 and JPEG decoders refuse even a well-formed
// pair.
TEST(H264DecoderTest, ParameterSetsAreRefusedWhereTheyDoNotBelong) {
    const uint8_t set[] = {0x67, 0x42, 0x00, 0x1e};
    const std::vector<uint8_t> huge(5000, 0x67);
    VideoDecoderPtr h264 = makeDecoder(Codec::H264);
    EXPECT_FALSE(h264->m_F_n_SetParamSets(nullptr, 4, set, 4));
    EXPECT_FALSE(h264->m_F_n_SetParamSets(set, 0, set, 4));
    EXPECT_FALSE(h264->m_F_n_SetParamSets(set, 4, set, -1));
    EXPECT_FALSE(h264->m_F_n_SetParamSets(huge.data(), int32_t(huge.size()), set, 4));
    EXPECT_FALSE(makeDecoder(Codec::Mpeg4)->m_F_n_SetParamSets(set, 4, set, 4));
    EXPECT_FALSE(makeDecoder(Codec::Jpeg)->m_F_n_SetParamSets(set, 4, set, 4));
}

TEST(VideoDecoderApiTest, DecodeOnlyAndBadArgumentsWriteNothing) {
    const Stream stream = makeStream(samples()[2], 2);
    VideoDecoderPtr dec = makeDecoder(Codec::Jpeg);
    Output out(kPixels);
    const Bytes& f = stream.frames[0];
    EXPECT_EQ(dec->m_F_n_Decoder({nullptr, 100, out.data(), kPixels, nullptr}), 0);
    EXPECT_EQ(dec->m_F_n_Decoder({f.data(), 0, out.data(), kPixels, nullptr}), 0);
    EXPECT_EQ(dec->m_F_n_Decoder({f.data(), -5, out.data(), kPixels, nullptr}), 0);
    // Decoding with no place for the picture is allowed and reports 0, the same as no picture.
    EXPECT_EQ(dec->m_F_n_Decoder({f.data(), int32_t(f.size()), nullptr, 0, nullptr}), 0);
    EXPECT_EQ(dec->m_F_n_Decoder({f.data(), int32_t(f.size()), out.data(), 0, nullptr}), 0);
    // Still the guard value after the calls above that were given this buffer.
    EXPECT_EQ(out.bytes[0], kGuard);
    // The refused calls must leave the decoder usable, so the next good frame gives a full
    // picture.
    EXPECT_EQ(dec->m_F_n_Decoder({stream.frames[1].data(), int32_t(stream.frames[1].size()),
                                  out.data(), kPixels, nullptr}),
              kPictureBytes);
}

namespace {
// A JPEG frame whose baseline header declares another picture size.
Bytes withDeclaredSize(Bytes jpeg, uint16_t width, uint16_t height) {
    // After FF C0 come two length bytes and one precision byte, then height and width, high byte
    // first, at i + 5 to i + 8. The loop bound keeps the last of them inside the data. The frame
    // is taken by value, so the caller's copy keeps its true size.
    for (size_t i = 0; i + 8 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            jpeg[i + 5] = uint8_t(height >> 8);
            jpeg[i + 6] = uint8_t(height);
            jpeg[i + 7] = uint8_t(width >> 8);
            jpeg[i + 8] = uint8_t(width);
            return jpeg;
        }
    // Marks the test as failed but lets it go on with the unchanged frame.
    ADD_FAILURE() << "no baseline frame header";
    return jpeg;
}
} // namespace

TEST(VideoDecoderApiTest, DecodeIntoAsksForThePlaceOnceTheSizeIsKnown) {
    const Stream stream = makeStream(samples()[2], 2);
    VideoDecoderPtr dec = makeDecoder(Codec::Jpeg);
    std::vector<std::tuple<int, int, size_t>> asked;
    Output out(kPixels);
    // Stands in for a caller that finds room only when the picture's size is known; each request
    // is noted so that their number and values can be checked.
    const auto into = [&](int w, int h, size_t bytes) -> uint8_t* {
        asked.emplace_back(w, h, bytes);
        return out.data();
    };
    BITMAPINFOHEADER bh{};
    const Bytes& f = stream.frames[0];
    ASSERT_EQ(dec->m_F_n_DecodeInto(f.data(), int32_t(f.size()), into, &bh), kPictureBytes);
    // One picture makes one request, carrying the width, the height and the bytes needed: 320, 240
    // and 115200.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], std::make_tuple(kW, kH, size_t(kPictureBytes)));
    EXPECT_EQ(bh.biWidth, kW);
    EXPECT_TRUE(out.guardIntact());
    EXPECT_GT(nearShare(out.data(), kPixels, samples()[2].y), 0.99);

    // A refused picture writes nothing and leaves the header alone.
    BITMAPINFOHEADER untouched{};
    untouched.biSize = 0;   // a header the decoder must leave alone
    // A null place is how the caller turns a picture down.
    const auto refuse = [&](int, int, size_t) -> uint8_t* { return nullptr; };
    EXPECT_EQ(dec->m_F_n_DecodeInto(stream.frames[1].data(), int32_t(stream.frames[1].size()), refuse, &untouched), 0);
    EXPECT_EQ(untouched.biSize, 0u);
}

TEST(VideoDecoderApiTest, DeclaredSizesBeyondTheLimitGiveNoPictureAndAskForNoRoom) {
    const Stream stream = makeStream(samples()[2], 1);
    struct Case {
        uint16_t width, height;
    };
    const int side = CFfmpegDecV::vs_nMaxPictureSide;
    // Each case breaks a limit: both sides at the most the header can hold, one side just over,
    // and a large area. Only the header is changed, so the claimed size has no matching picture
    // data behind it.
    for (const Case c : {Case{65535, 65535}, Case{uint16_t(side + 8), 16}, Case{16, uint16_t(side + 8)},
                         Case{8192, 8192}}) {
        VideoDecoderPtr dec = makeDecoder(Codec::Jpeg);
        int asked = 0;
        std::vector<uint8_t> room;
        const auto into = [&](int, int, size_t bytes) -> uint8_t* {
            // Room would be made here from the declared size. The count staying at 0 shows that
            // the size is refused before the caller is asked for memory.
            ++asked;
            room.resize(bytes);
            return room.data();
        };
        const Bytes frame = withDeclaredSize(stream.frames[0], c.width, c.height);
        EXPECT_EQ(dec->m_F_n_DecodeInto(frame.data(), int32_t(frame.size()), into, nullptr), 0)
            << c.width << "x" << c.height;
        EXPECT_EQ(asked, 0) << c.width << "x" << c.height;
    }
    EXPECT_TRUE(CFfmpegDecV::s_F_b_SizeAccepted(7680, 4320));
    EXPECT_TRUE(CFfmpegDecV::s_F_b_SizeAccepted(side, 4320));
    EXPECT_FALSE(CFfmpegDecV::s_F_b_SizeAccepted(side + 1, 16));
    // The side alone is not the whole rule: the greatest side is accepted with a height of 4320
    // but not with itself, so the product of the two is bounded as well.
    EXPECT_FALSE(CFfmpegDecV::s_F_b_SizeAccepted(side, side));
    EXPECT_FALSE(CFfmpegDecV::s_F_b_SizeAccepted(0, 16));
}

TEST(VideoDecoderApiTest, SelfReleaseClearsTheHoldersPointer) {
    // A raw pointer, because the call takes the address of the holder's own variable and sets it
    // to null.
    CFfmpegDecV* dec = new CFfmpegDec_H264(0, 0, false);
    dec->m_S_DeleteSelf(&dec);
    EXPECT_EQ(dec, nullptr);
}

TEST(VideoDecoderApiTest, OddSizedPicturesRoundTheChromaPlanesUp) {
    // Halves are rounded up: (321 + 1) / 2 = 161 and (241 + 1) / 2 = 121. The picture takes 77361
    // + 2 * 19481 = 116323 bytes, while three halves of the luma would give only 116041.
    constexpr int w = 321, h = 241, cw = 161, ch = 121;
    constexpr int bytes = w * h + 2 * cw * ch;
    const Sample& jpeg = samples()[2];
    // The colour source makes even sizes only; an RGB crop gives the odd one.
    const std::string path = dud::test::tempDir() + "/odd.mjpg";
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "color=c=red:size=322x242:rate=25", "-vf",
                           "format=rgb24,crop=321:241:0:0", "-frames:v", "1", "-c:v", "mjpeg",
                           "-pix_fmt", "yuvj420p", "-q:v", "2", "-f", "mjpeg", path}));
    const std::vector<Bytes> frames = splitJpeg(readFile(path));
    ASSERT_EQ(frames.size(), 1u);
    VideoDecoderPtr dec = makeDecoder(Codec::Jpeg);
    // Room for the luma alone is not room for the rounded-up chroma planes.
    Output tight(w * h);
    EXPECT_EQ(decode(*dec, frames[0], &tight, w * h, nullptr), 0);
    EXPECT_TRUE(tight.guardIntact());

    // 78003 pixels give 117004 bytes, enough for the picture with 681 to spare.
    Output out(w * h + 2 * w);
    BITMAPINFOHEADER bh{};
    ASSERT_EQ(decode(*dec, frames[0], &out, w * h + 2 * w, &bh), bytes);
    EXPECT_EQ(bh.biWidth, w);
    EXPECT_EQ(bh.biHeight, h);
    EXPECT_EQ(bh.biSizeImage, uint32_t(bytes));
    EXPECT_GT(nearShare(out.data(), size_t(w) * h, jpeg.y), 0.99);
    // V begins at 77361 and U at 77361 + 19481 = 96842. Rounding down would shift the U plane and
    // mix the two colours.
    EXPECT_GT(nearShare(out.data() + w * h, size_t(cw) * ch, jpeg.cr), 0.99);
    EXPECT_GT(nearShare(out.data() + w * h + cw * ch, size_t(cw) * ch, jpeg.cb), 0.99);
    // guardIntact looks only behind the room, so the 681 spare bytes between the picture's end and
    // the room's end are checked here.
    EXPECT_TRUE(std::all_of(out.bytes.begin() + bytes, out.bytes.begin() + long(out.room),
                            [](uint8_t b) { return b == kGuard; }))
        << "nothing past the picture";
}
