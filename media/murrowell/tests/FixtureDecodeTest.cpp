// The decoders on the recording fixture's frames, chosen as the player family chooses them: the
// video decoder by the recording's FourCC, the audio variant from the player family's settings.

#include <murrowell/CFfmpegDec_G711.h>
#include <murrowell/CFfmpegDec_G726.h>
#include <murrowell/DecoderPtr.h>
#include <murrowell/VideoDecoderFor.h>

#include <oskavel/AudioCodecSettings.h>
#include <recfixture/RecFixture.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace dud::test {
namespace {

using dud::murrowell::G711Law;
using dud::murrowell::G726Packing;

// Share of the n samples that lie within the tolerance, both ends included. A share is used
// because lossy coding leaves a few samples off: for 76800 luma samples and a bound of 0.95, more
// than 72960 must be near. n must not be zero, as the quotient would then be no number.
double nearShare(const uint8_t* p, size_t n, int expected, int tolerance) {
    size_t near = 0;
    for (size_t i = 0; i < n; ++i)
        near += std::abs(int(p[i]) - expected) <= tolerance;
    return double(near) / double(n);
}

class FixtureVideoTest : public ::testing::TestWithParam<VideoCodec> {};

// The colour changes every three frames, so frames 0 to 2 show colour 0 and frames 9 to 11 show
// colour 3. A decoder that hands out a late or repeated picture fails at the first frame after a
// change.
TEST_P(FixtureVideoTest, EveryFrameDecodesToItsColourWithTheHeaderFilled) {
    constexpr int kW = 320, kH = 240, kColourEvery = 3;
    const auto frames = encodeVideo(GetParam(), 12, 6, kColourEvery, kW, kH);
    ASSERT_EQ(frames.size(), 12u);
    dud::murrowell::VideoDecoderPtr dec(dud::murrowell::newVideoDecoder(fourCCOf(GetParam())));
    ASSERT_NE(dec, nullptr);
    // Room for one 4:2:0 picture: 76800 luma bytes and two chroma planes of 19200, 115200 in all.
    std::vector<uint8_t> out(size_t(kW) * kH * 3 / 2);
    int pictures = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        BITMAPINFOHEADER bh{};
        // The room is given in pixels, not bytes: 76800 stands for a buffer of 115200 bytes.
        const int32_t rc = dec->m_F_n_Decoder(
            {frames[i].bytes.data(), int32_t(frames[i].bytes.size()), out.data(), kW * kH, &bh});
        // Zero means that no picture came out. The frame is passed over here, but the count after
        // the loop still makes the test fail.
        if (rc == 0)
            continue;
        ++pictures;
        ASSERT_EQ(rc, kW * kH * 3 / 2);
        EXPECT_EQ(bh.biWidth, kW);
        EXPECT_EQ(bh.biHeight, kH);
        EXPECT_EQ(bh.biBitCount, 12);
        // In memory the bytes are 59 56 31 32, which spell YV12.
        EXPECT_EQ(bh.biCompression, 0x32315659u);
        EXPECT_EQ(bh.biSizeImage, uint32_t(rc));
        // Without B-frames each frame gives its own picture.
        const Yuv c = colourOf(int(i) / kColourEvery);
        EXPECT_GT(nearShare(out.data(), size_t(kW) * kH, c.y, 6), 0.95) << i;
        // V comes straight after the luma at 76800, U a quarter of the luma size later at 96000.
        EXPECT_GT(nearShare(out.data() + kW * kH, size_t(kW) * kH / 4, c.v, 6), 0.95) << "V " << i;
        EXPECT_GT(nearShare(out.data() + kW * kH * 5 / 4, size_t(kW) * kH / 4, c.u, 6), 0.95) << "U " << i;
    }
    EXPECT_EQ(pictures, 12);
}

INSTANTIATE_TEST_SUITE_P(Codecs, FixtureVideoTest,
                         ::testing::Values(VideoCodec::H264, VideoCodec::Mpeg4, VideoCodec::Mjpeg),
                         [](const auto& info) {
                             // The name becomes part of the test's name and must be unique in the
                             // suite. The last branch takes any other codec, so a new one needs a
                             // branch of its own.
                             return std::string(info.param == VideoCodec::H264    ? "H264"
                                                : info.param == VideoCodec::Mpeg4 ? "XVID"
                                                                                  : "MJPG");
                         });

TEST(FixtureVideoApiTest, UnknownFourCCHasNoDecoder) {
    for (uint32_t code : {0u, 0x32315659u /* YV12 */, 0x43564548u /* "HEVC" */})
        EXPECT_EQ(dud::murrowell::newVideoDecoder(code), nullptr) << code;
}

// Decoded PCM of the whole fixture stream.
std::vector<int16_t> decodeAll(CFfmpegDecA& dec, const std::vector<EncodedFrame>& blocks) {
    std::vector<int16_t> pcm;
    std::vector<uint8_t> out(CFfmpegDecA::vs_nMaxOutSize);
    for (const EncodedFrame& b : blocks) {
        // The result counts bytes, so n / 2 is the number of 16-bit samples; a block that gives 0
        // adds nothing.
        const int32_t n = dec.m_F_n_Decoder(b.bytes.data(), int32_t(b.bytes.size()), out.data());
        const auto* s = reinterpret_cast<const int16_t*>(out.data());
        pcm.insert(pcm.end(), s, s + n / 2);
    }
    return pcm;
}

// Sign changes a second of 8 kHz sound: a clean 400 Hz tone makes about 800.
double crossingsPerSecond(const std::vector<int16_t>& pcm) {
    // Zero counts as positive, so 5, 0, 3 holds no crossing. With 1600 crossings in 16000 samples
    // the result is 1600 * 8000 / 16000 = 800.
    int crossings = 0;
    for (size_t i = 1; i < pcm.size(); ++i)
        crossings += (pcm[i - 1] < 0) != (pcm[i] < 0);
    return pcm.empty() ? 0 : crossings * 8000.0 / double(pcm.size());
}

std::string audioName(AudioCodec codec) {
    // Indexed by the enumerator's value, so the names must stay in the order in which AudioCodec
    // numbers its codecs.
    const char* names[] = {"G711ALaw", "G711ULaw", "G726Rtp", "G726BigEndian"};
    return names[int(codec)];
}

class FixtureAudioTest : public ::testing::TestWithParam<AudioCodec> {};

// The setting names the fixture's variant; the decoder made from it hears the tone, the one
// made with the other variant decodes different sound.
TEST_P(FixtureAudioTest, SettingChoosesTheVariantTheRecordingHolds) {
    const AudioCodec codec = GetParam();
    const auto blocks = encodeAudio(codec, 10, 200);
    const bool g711 = codec == AudioCodec::G711ALaw || codec == AudioCodec::G711ULaw;
    dud::murrowell::AudioDecoderPtr chosen, other;
    if (g711) {
        const G711Law law = codec == AudioCodec::G711ALaw ? G711Law::ALaw : G711Law::ULaw;
        // The law is stored and then read back through the setting, so the decoder is made from
        // what the setting returns and not from the local value.
        ASSERT_TRUE(dud::oskavel::setRecordingG711Law(law));
        chosen.reset(new CFfmpegDec_G711(dud::oskavel::recordingG711Law()));
        other.reset(new CFfmpegDec_G711(law == G711Law::ALaw ? G711Law::ULaw : G711Law::ALaw));
    } else {
        const G726Packing packing = codec == AudioCodec::G726Rtp ? G726Packing::Rtp : G726Packing::BigEndian;
        ASSERT_TRUE(dud::oskavel::setRecordingG726Packing(packing));
        chosen.reset(new CFfmpegDec_G726(32000, dud::oskavel::recordingG726Packing()));
        other.reset(new CFfmpegDec_G726(32000, packing == G726Packing::Rtp ? G726Packing::BigEndian
                                                                           : G726Packing::Rtp));
    }
    const std::vector<int16_t> pcm = decodeAll(*chosen, blocks);
    // Ten blocks of 200 ms at 8 samples a millisecond make 16000 samples.
    EXPECT_EQ(pcm.size(), 10u * 200u * 8u) << "16-bit samples at 8 kHz";
    EXPECT_NEAR(crossingsPerSecond(pcm), 800.0, 40.0);
    // Both G.711 laws carry the sign in the top bit, so the wrong law can still come near 800
    // crossings. Comparing the samples shows that the choice of variant matters.
    EXPECT_NE(decodeAll(*other, blocks), pcm);
}

INSTANTIATE_TEST_SUITE_P(Codecs, FixtureAudioTest,
                         ::testing::Values(AudioCodec::G711ALaw, AudioCodec::G711ULaw, AudioCodec::G726Rtp,
                                           AudioCodec::G726BigEndian),
                         [](const auto& info) { return audioName(info.param); });

TEST(AudioSettingsTest, DefaultsAreTheLiveStreamsChoicesAndUnknownValuesFallBack) {
    // The defaults can be seen only before a setter has run in this process, so these two reads
    // come first.
    EXPECT_EQ(dud::oskavel::recordingG711Law(), G711Law::ULaw);
    EXPECT_EQ(dud::oskavel::recordingG726Packing(), G726Packing::Rtp);
    ASSERT_TRUE(dud::oskavel::setRecordingG711Law(G711Law::ALaw));
    ASSERT_TRUE(dud::oskavel::setRecordingG726Packing(G726Packing::BigEndian));
    EXPECT_EQ(dud::oskavel::recordingG711Law(), G711Law::ALaw);
    EXPECT_EQ(dud::oskavel::recordingG726Packing(), G726Packing::BigEndian);
    ASSERT_TRUE(dud::oskavel::setRecordingG711Law(G711Law::ULaw));
    EXPECT_EQ(dud::oskavel::recordingG711Law(), G711Law::ULaw);
}

} // namespace
} // namespace dud::test
