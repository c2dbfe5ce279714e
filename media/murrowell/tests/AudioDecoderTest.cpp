// The audio decoders against sound encoded by ffmpeg and decoded back by it: the PCM must match
// sample for sample, fit 16000 bytes, and damaged input must do no harm.

#include "MediaSamples.h"

#include <murrowell/CFfmpegDec_G711.h>
#include <murrowell/CFfmpegDec_G726.h>
#include <murrowell/DecoderPtr.h>

#include <testsupport/TestEnvironment.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>

using namespace dud::test;

namespace {

using dud::murrowell::AudioDecoderPtr;

// One row of the test table: how to make the decoder, how ffmpeg produces and reads back its
// input, and how much PCM to expect from it.
struct AudioSample {
    const char* name;
    std::function<CFfmpegDecA*()> make;
    std::vector<std::string> encode; // ffmpeg output options
    // Raw files have no header, so ffmpeg must be told the codeword size or the rate.
    std::vector<std::string> input;  // ffmpeg options to read the raw file back
    // With 3-bit codewords a byte holds 8/3 samples of two bytes each, which is 16/3 and is stored
    // as 16 and 3.
    int pcmBytesPerInputByte;
    int pcmPerInputDen = 1;          // 3- and 5-bit codewords: bytes of PCM per input byte as a ratio
};

const std::vector<AudioSample>& audioSamples() {
    static const std::vector<AudioSample> table = {
        {"G726_16k", [] { return new CFfmpegDec_G726(16000); },
         {"-c:a", "g726le", "-b:a", "16k", "-f", "g726le"},
         {"-f", "g726le", "-code_size", "2", "-sample_rate", "8000"}, 8, 1},
        {"G726BE_16k", [] { return new CFfmpegDec_G726(16000, dud::murrowell::G726Packing::BigEndian); },
         {"-c:a", "g726", "-b:a", "16k", "-f", "g726"},
         {"-f", "g726", "-code_size", "2", "-sample_rate", "8000"}, 8, 1},
        {"G726_24k", [] { return new CFfmpegDec_G726(24000); },
         {"-c:a", "g726le", "-b:a", "24k", "-f", "g726le"},
         {"-f", "g726le", "-code_size", "3", "-sample_rate", "8000"}, 16, 3},
        {"G726BE_24k", [] { return new CFfmpegDec_G726(24000, dud::murrowell::G726Packing::BigEndian); },
         {"-c:a", "g726", "-b:a", "24k", "-f", "g726"},
         {"-f", "g726", "-code_size", "3", "-sample_rate", "8000"}, 16, 3},
        {"G726_32k", [] { return new CFfmpegDec_G726(32000); },
         {"-c:a", "g726le", "-b:a", "32k", "-f", "g726le"},
         {"-f", "g726le", "-code_size", "4", "-sample_rate", "8000"}, 4, 1},
        {"G726BE_32k", [] { return new CFfmpegDec_G726(32000, dud::murrowell::G726Packing::BigEndian); },
         {"-c:a", "g726", "-b:a", "32k", "-f", "g726"},
         {"-f", "g726", "-code_size", "4", "-sample_rate", "8000"}, 4, 1},
        {"G726_40k", [] { return new CFfmpegDec_G726(40000); },
         {"-c:a", "g726le", "-b:a", "40k", "-f", "g726le"},
         {"-f", "g726le", "-code_size", "5", "-sample_rate", "8000"}, 16, 5},
        {"G726BE_40k", [] { return new CFfmpegDec_G726(40000, dud::murrowell::G726Packing::BigEndian); },
         {"-c:a", "g726", "-b:a", "40k", "-f", "g726"},
         {"-f", "g726", "-code_size", "5", "-sample_rate", "8000"}, 16, 5},
        {"G711_ULaw", [] { return new CFfmpegDec_G711(true); },
         {"-c:a", "pcm_mulaw", "-f", "mulaw"}, {"-f", "mulaw", "-ar", "8000", "-ac", "1"}, 2},
        {"G711_ALaw", [] { return new CFfmpegDec_G711(false); },
         {"-c:a", "pcm_alaw", "-f", "alaw"}, {"-f", "alaw", "-ar", "8000", "-ac", "1"}, 2},
        {"G711_ALawNamed", [] { return new CFfmpegDec_G711(dud::murrowell::G711Law::ALaw); },
         {"-c:a", "pcm_alaw", "-f", "alaw"}, {"-f", "alaw", "-ar", "8000", "-ac", "1"}, 2},
        {"G711_ULawNamed", [] { return new CFfmpegDec_G711(dud::murrowell::G711Law::ULaw); },
         {"-c:a", "pcm_mulaw", "-f", "mulaw"}, {"-f", "mulaw", "-ar", "8000", "-ac", "1"}, 2},
    };
    return table;
}

// One second of a 440 Hz tone, encoded, and ffmpeg's own decoding of it.
struct Encoded {
    Bytes coded;
    // PCM decoded from the coded file, not the original tone: the codecs are lossy, so only
    // another decoding can match exactly.
    Bytes reference;
};

Encoded encode(const AudioSample& s) {
    const std::string coded = dud::test::tempDir() + "/tone." + s.name;
    const std::string pcm = dud::test::tempDir() + "/tone.pcm";
    std::vector<std::string> args = {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000",
                                     "-t", "1", "-ac", "1"};
    args.insert(args.end(), s.encode.begin(), s.encode.end());
    args.push_back(coded);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(runFfmpeg(args));
    std::vector<std::string> back = s.input;
    back.insert(back.end(), {"-i", coded, "-f", "s16le", "-ac", "1", pcm});
    EXPECT_TRUE(runFfmpeg(back));
    return {readFile(coded), readFile(pcm)};
}

// GoogleTest finds this by argument-dependent lookup and prints the row's name in messages instead
// of its raw bytes.
void PrintTo(const AudioSample& s, std::ostream* os) { *os << s.name; }

class AudioDecoderTest : public testing::TestWithParam<AudioSample> {};

} // namespace

TEST_P(AudioDecoderTest, DecodesRingItemsToTheSamePcmAsFfmpeg) {
    const AudioSample& s = GetParam();
    const Encoded e = encode(s);
    // The lowest rate, 16 kbit/s, gives 2000 bytes for one second, so a smaller file means that
    // encoding failed.
    ASSERT_GT(e.coded.size(), 1000u);
    // One decoder takes all the pieces, because G.726 adapts from sample to sample; a new one for
    // each piece would drift from the reference.
    AudioDecoderPtr dec(s.make());
    Bytes pcm;
    std::vector<uint8_t> out(CFfmpegDecA::vs_nMaxOutSize);
    // Items of the audio ring hold up to 1600 payload bytes.
    // 600 bytes hold whole 3- and 5-bit codeword groups.
    for (size_t pos = 0; pos < e.coded.size(); pos += 600) {
        const size_t n = std::min<size_t>(600, e.coded.size() - pos);
        const int32_t rc = dec->m_F_n_Decoder(e.coded.data() + pos, int32_t(n), out.data());
        // Multiplying first keeps the division exact: 600 * 16 / 3 = 3200 bytes. The last piece
        // may be shorter; at 40 kbit/s it has 200 bytes and gives 640.
        ASSERT_EQ(rc, int32_t(n) * s.pcmBytesPerInputByte / s.pcmPerInputDen);
        pcm.insert(pcm.end(), out.begin(), out.begin() + rc);
    }
    EXPECT_EQ(pcm, e.reference);
    // The tone itself: ffmpeg's sine source peaks at an eighth of full scale.
    int peak = 0;
    // Joins two little-endian bytes, so 0x34 0x12 becomes 0x1234; the cast to int16_t brings back
    // the sign. The peak check catches silence, which a comparison of two silent outputs would let
    // through.
    for (size_t i = 0; i + 1 < pcm.size(); i += 2)
        peak = std::max(peak, std::abs(int(int16_t(pcm[i] | pcm[i + 1] << 8))));
    // An eighth of full scale is 32768 / 8 = 4096, which lies between the two limits.
    EXPECT_GT(peak, 3500);
    EXPECT_LT(peak, 5600); // 2-bit G.726 overshoots a little
}

TEST_P(AudioDecoderTest, OutputNeverExceedsSixteenThousandBytes) {
    const AudioSample& s = GetParam();
    AudioDecoderPtr dec(s.make());
    // Exactly the room, so that one byte too many is an overflow the address checker sees.
    std::vector<uint8_t> out(CFfmpegDecA::vs_nMaxOutSize);
    // As many input bytes as there is output room: even G.711, with the smallest ratio here, would
    // give twice the limit, so each codec has to be cut off.
    const Bytes input(size_t(CFfmpegDecA::vs_nMaxOutSize), 0x55);
    EXPECT_EQ(dec->m_F_n_Decoder(input.data(), int32_t(input.size()), out.data()),
              CFfmpegDecA::vs_nMaxOutSize);
}

TEST_P(AudioDecoderTest, DamagedInputDoesNoHarm) {
    AudioDecoderPtr dec(GetParam().make());
    std::vector<uint8_t> out(CFfmpegDecA::vs_nMaxOutSize);
    // The fixed seed repeats the same damaged inputs on every run, so a failure can be reproduced.
    std::mt19937 rng(99);
    for (int round = 0; round < 200; ++round) {
        // Lengths run from 1 to 5000 bytes, so some end inside a codeword group and some exceed
        // the output limit; 5000 bytes of 2-bit codewords would give 40000. The decoder is not
        // renewed, so each round starts from the state the last one left.
        Bytes bad(1 + rng() % 5000);
        for (uint8_t& b : bad)
            b = uint8_t(rng());
        const int32_t rc = dec->m_F_n_Decoder(bad.data(), int32_t(bad.size()), out.data());
        ASSERT_GE(rc, 0);
        ASSERT_LE(rc, CFfmpegDecA::vs_nMaxOutSize);
    }
    const uint8_t one = 0;
    // Null pointers and lengths of zero or less must return 0 before the codec is reached.
    EXPECT_EQ(dec->m_F_n_Decoder(nullptr, 10, out.data()), 0);
    EXPECT_EQ(dec->m_F_n_Decoder(&one, 0, out.data()), 0);
    EXPECT_EQ(dec->m_F_n_Decoder(&one, -1, out.data()), 0);
    EXPECT_EQ(dec->m_F_n_Decoder(&one, 1, nullptr), 0);
}

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Codecs, AudioDecoderTest, testing::ValuesIn(audioSamples()),
                         [](const testing::TestParamInfo<AudioSample>& i) { return i.param.name; });

TEST(AudioDecoderApiTest, G726BitRatesSetTheCodewordSize) {
    // The remaining 98 bytes are zero; only the length matters, as the test checks sizes and not
    // samples.
    const uint8_t input[100] = {0x12, 0x34};
    std::vector<uint8_t> out(CFfmpegDecA::vs_nMaxOutSize);
    struct Case {
        int32_t bitRate;
        int32_t pcmBytes;
    };
    // 100 bytes of 2-bit codewords are 400 samples; of 4-bit ones 200; 5-bit ones leave a part.
    for (const Case c : {Case{16000, 800}, Case{32000, 400}, Case{40000, 320}, Case{12345, 0},
                         Case{8000, 0}, Case{48000, 0}, Case{-32000, 0}}) {
        AudioDecoderPtr dec(new CFfmpegDec_G726(c.bitRate));
        EXPECT_EQ(dec->m_F_n_Decoder(input, sizeof input, out.data()), c.pcmBytes) << c.bitRate;
    }
}

TEST(AudioDecoderApiTest, SelfReleaseClearsTheHoldersPointer) {
    CFfmpegDecA* dec = new CFfmpegDec_G711(true);
    // Called on a raw pointer because the deleter of AudioDecoderPtr passes null and would not
    // exercise the clearing of the holder.
    dec->m_S_DeleteSelf(&dec);
    EXPECT_EQ(dec, nullptr);
}
