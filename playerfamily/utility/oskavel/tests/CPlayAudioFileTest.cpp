// The audio-file player on ALSA's null device behind its file plugin; the start tick and the
// limit run on a clock of the test's, the timers are the real ones.

#include <oskavel/CPlayAudioFile.h>

#include "SoundTestKit.h"

#include <testsupport/TestEnvironment.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>

using namespace MyLib;
using namespace dud::test;

namespace {

// Takes the tick count from a variable, so a test can jump seconds ahead and reach the limit
// without waiting for it.
class ClockedPlayer : public CPlayAudioFile {
public:
    DWORD now = 5000;

protected:
    DWORD m_F_n_GetTickCount() const override { return now; }
};

// Interleaved stereo 16-bit samples.
std::vector<int16_t> stereo(size_t frames, int16_t base) {
    // The left channel rises from the base and the right one falls from its negative, with periods
    // of 500 and 300 frames, so swapped or shifted channels do not match. With a base of 30000 the
    // values stay between -30299 and 30499 and fit 16 bits.
    std::vector<int16_t> s;
    for (size_t i = 0; i < frames; ++i)
        s.insert(s.end(), {int16_t(base + int(i % 500)), int16_t(-base - int(i % 300))});
    return s;
}

// Two bytes for each sample. The copy keeps the machine's byte order, which must be low byte first
// for WAVE data.
Bytes asBytes(const std::vector<int16_t>& s) {
    Bytes b(s.size() * 2);
    std::memcpy(b.data(), s.data(), b.size());
    return b;
}

class CPlayAudioFileTest : public testing::Test {
protected:
    void SetUp() override {
        recording = tempDir() + "/played.raw";
        // A quarter of a second at 8000 Hz mono (the player decodes it to 44100 Hz stereo): the
        // limits run on the test's clock, so the repetitions need not be long.
        sound = tempDir() + "/short.wav";
        // 2000 samples of two bytes, 4000 bytes in all.
        writeBytes(sound, waveFile(noise(8000 / 4 * 2), 1, 8000, 16));
        longSound = tempDir() + "/two-seconds.wav";
        writeBytes(longSound, waveFile(noise(2 * 8000 * 2), 1, 8000, 16));
    }

    // Gives 0 while the file does not exist, so a wait can start polling before any output was
    // made.
    size_t recorded() const {
        struct stat st {};
        return stat(recording.c_str(), &st) == 0 ? size_t(st.st_size) : 0;
    }

    std::string recording;
    std::string sound;
    std::string longSound;
};

} // namespace

TEST_F(CPlayAudioFileTest, AFileIsRenderedOnceAndALaterOneIsMixedIn) {
    // Both sounds already have the 44100 Hz stereo format the player decodes to, so the rendered
    // samples can be compared exactly. They last 0.1 and 0.2 seconds, which makes the later one
    // the longer.
    const std::vector<int16_t> a = stereo(4410, 1000);
    const std::vector<int16_t> b = stereo(8820, 30000);
    const std::string fileA = tempDir() + "/a.wav";
    const std::string fileB = tempDir() + "/b.wav";
    writeBytes(fileA, waveFile(asBytes(a), 2, 44100, 16));
    writeBytes(fileB, waveFile(asBytes(b), 2, 44100, 16));
    CPlayAudioFile player;
    // The text is filled beforehand to show that a successful call clears it.
    std::string error = "x";
    player.m_S_SetInfo(const_cast<char*>(fileA.c_str()), nullptr, 5, error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(player.m_F_n_GetLimitMs(), 5000u);
    EXPECT_EQ(player.m_F_o_GetSound(), a);
    // The limit is taken anew although the file is not. Rendered again, the file would be mixed
    // with itself and the samples would no longer match.
    player.m_S_SetInfo(const_cast<char*>(fileA.c_str()), nullptr, -1, error);
    EXPECT_EQ(player.m_F_n_GetLimitMs(), CPlayAudioFile::kNoLimit);
    EXPECT_EQ(player.m_F_o_GetSound(), a) << "the same file is rendered once";

    player.m_S_SetInfo(const_cast<char*>(fileB.c_str()), nullptr, 0, error);
    EXPECT_EQ(player.m_F_n_GetLimitMs(), 0u);
    const std::vector<int16_t>& mixed = player.m_F_o_GetSound();
    ASSERT_EQ(mixed.size(), b.size());
    for (size_t i = 0; i < b.size(); ++i) {
        // Past its end the shorter sound counts as silence. The sum is formed as int and then held
        // within 16 bits, as a wrapped sum would be heard as a loud click.
        const int sum = (i < a.size() ? a[i] : 0) + b[i];
        ASSERT_EQ(mixed[i], std::clamp(sum, -32768, 32767)) << i;
    }

    const std::string bad = tempDir() + "/bad.mp3";
    writeBytes(bad, noise(3000));
    player.m_S_SetInfo(const_cast<char*>(bad.c_str()), nullptr, 1, error);
    EXPECT_EQ(error, "") << "a file that cannot be rendered leaves no error text";
    EXPECT_EQ(player.m_F_o_GetSound().size(), b.size());
}

TEST_F(CPlayAudioFileTest, NoSoundOutputIsTheGraphError) {
    const AudioDevice missing("no-such-sound-device");
    CPlayAudioFile player;
    std::string error;
    player.m_S_SetInfo(const_cast<char*>(sound.c_str()), nullptr, 5, error);
    EXPECT_EQ(error, "Can't Create Graph Builder");
    player.m_S_Start();
    // Some time passes before the check, so a start that came late would be noticed too.
    spinFor(50);
    EXPECT_FALSE(player.m_F_b_IsRunning());
}

TEST_F(CPlayAudioFileTest, ALimitRepeatsTheFileASecondApartUntilItIsOver) {
    const AudioDevice device(recordingDevice(recording));
    ClockedPlayer player;
    std::string error;
    player.m_S_SetInfo(const_cast<char*>(sound.c_str()), nullptr, 5, error);
    ASSERT_EQ(error, "");
    // The size counts samples of two bytes each, so this is how many bytes one pass adds to the
    // recording.
    const size_t once = player.m_F_o_GetSound().size() * 2;
    // A quarter of a second at 44100 Hz with 4 bytes per frame is 44100 bytes. Nine tenths of
    // that, 39690, leaves room for a slightly shorter result of the conversion.
    ASSERT_GT(once, size_t(44100 * 4 / 4 * 9 / 10));
    // The pause between repetitions runs on real timers, so it is measured on the real clock and
    // not on the player's.
    const int64_t start = dud::platform::monotonicMs();
    player.m_S_Start();
    ASSERT_TRUE(spinUntil([&] { return recorded() >= 2 * once; }));
    EXPECT_GE(dud::platform::monotonicMs() - start, 1000) << "one second between repetitions";
    player.now += 4000; // within the limit: it goes on
    ASSERT_TRUE(spinUntil([&] { return recorded() >= 3 * once; }));
    // Together with the step before, 5001 ms have passed on the player's clock since the start,
    // against a limit of 5000.
    player.now += 1001; // past the 5 s
    spinFor(150);
    EXPECT_FALSE(player.m_F_b_IsRunning());
    const size_t played = recorded();
    spinFor(1200); // longer than the pause before a repetition
    EXPECT_LT(recorded() - played, once) << "no repetition after the limit (the device may still drain)";
    EXPECT_GE(played, 3 * once);
}

TEST_F(CPlayAudioFileTest, WithoutALimitItRepeatsUntilEnd) {
    const AudioDevice device(recordingDevice(recording));
    ClockedPlayer player;
    std::string error;
    player.m_S_SetInfo(const_cast<char*>(sound.c_str()), nullptr, -1, error);
    const size_t once = player.m_F_o_GetSound().size() * 2;
    player.m_S_Start();
    ASSERT_TRUE(spinUntil([&] { return recorded() >= 2 * once; }));
    // Nearly 28 hours on the player's clock, which any real limit used here would have ended.
    player.now += 100000000;
    ASSERT_TRUE(spinUntil([&] { return recorded() >= 3 * once; })) << "no limit: time does not matter";
    player.m_S_End();
    spinFor(100);
    EXPECT_FALSE(player.m_F_b_IsRunning());
    const size_t played = recorded();
    spinFor(1200);
    EXPECT_LT(recorded() - played, once) << "no repetition after the end (the device may still drain)";
}

TEST_F(CPlayAudioFileTest, ALimitOfZeroStopsAtTheFirstCheck) {
    const AudioDevice device(recordingDevice(recording));
    ClockedPlayer player;
    std::string error;
    // The two-second sound is still playing when the limit is checked, so the stop cuts into a
    // sound and does not merely prevent a repetition.
    player.m_S_SetInfo(const_cast<char*>(longSound.c_str()), nullptr, 0, error);
    ASSERT_EQ(error, "");
    const size_t once = player.m_F_o_GetSound().size() * 2;
    player.m_S_Start();
    ASSERT_TRUE(spinUntil([&] { return player.m_F_b_IsRunning(); }));
    // Until here the player's clock stood still and no time had passed since the start. One
    // millisecond is enough to go beyond a limit of 0.
    player.now += 1;
    ASSERT_TRUE(spinUntil([&] { return !player.m_F_b_IsRunning(); }, 3000));
    spinFor(1200);
    EXPECT_FALSE(player.m_F_b_IsRunning()) << "no repetition";
    EXPECT_LT(recorded(), once) << "cut short";
}
