// The WAVE player on ALSA's null device behind its file plugin, which records what was played.

#include <oskavel/CPlayWaveFile.h>

#include "SoundTestKit.h"

#include <testsupport/TestEnvironment.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

using namespace MyLib;
using namespace dud::test;

namespace {

// Only the paths are set up here. A test writes its own sound file and, where it checks the
// output, directs the device into the recording, which is then compared byte by byte.
class CPlayWaveFileTest : public testing::Test {
protected:
    void SetUp() override {
        recording = tempDir() + "/played.raw";
        wave = tempDir() + "/sound.wav";
    }

    // Bytes recorded so far.
    size_t recorded() const {
        struct stat st {};
        return stat(recording.c_str(), &st) == 0 ? size_t(st.st_size) : 0;
    }

    // True when `played` is the sound repeated from its start, the last repetition possibly cut.
    static bool isRepetitionOf(const Bytes& played, const Bytes& sound) {
        // With a sound of 1600 bytes, byte 3205 of the recording has to equal byte 5 of the sound.
        // An empty recording passes too, so callers first wait until enough was played.
        for (size_t i = 0; i < played.size(); ++i)
            if (played[i] != sound[i % sound.size()])
                return false;
        return true;
    }

    std::string recording;
    std::string wave;
};

} // namespace

TEST_F(CPlayWaveFileTest, LoadReadsTheFormatAndSplitsTheDataInHalves) {
    struct Case {
        const char* name;
        size_t bytes;
        uint32_t declared;
        std::string extra;
        size_t first, second;
    };
    // The first half is the size divided by two and rounded down, so 1001 gives 500 and 501. A
    // declared size of 100000 is cut to the 700 bytes that are there, which gives 350 twice. The
    // extra chunk is a tag, a size of 4 and four bytes of content; the 12 is spelled out because
    // the text contains zero bytes.
    const std::vector<Case> cases = {
        {"odd length", 1001, 0, "", 500, 501},
        {"even length", 1000, 0, "", 500, 500},
        {"a chunk before the data", 600, 0, std::string("LIST\4\0\0\0abcd", 12), 300, 300},
        {"declared size past the end", 700, 100000, "", 350, 350},
    };
    for (const Case& c : cases) {
        const Bytes samples = noise(c.bytes);
        writeBytes(wave, waveFile(samples, 1, 8000, 8, c.declared, c.extra));
        CPlayWaveFile player;
        std::string error;
        player.m_S_LoadFile(wave.c_str(), error);
        EXPECT_EQ(error, "") << c.name;
        EXPECT_TRUE(player.m_F_b_IsLoaded()) << c.name;
        EXPECT_TRUE(player.m_F_b_IsStopped());
        EXPECT_EQ(player.m_F_o_GetFormat().nSamplesPerSec, 8000u);
        EXPECT_EQ(player.m_F_o_GetFormat().wBitsPerSample, 8);
        const CMemManage& a = player.m_F_o_GetHalf(0);
        const CMemManage& b = player.m_F_o_GetHalf(1);
        ASSERT_EQ(a.m_F_n_GetMemSize(), c.first) << c.name;
        ASSERT_EQ(b.m_F_n_GetMemSize(), c.second) << c.name;
        EXPECT_EQ(std::memcmp(a.m_F_p_GetMemPoint(), samples.data(), c.first), 0);
        EXPECT_EQ(std::memcmp(b.m_F_p_GetMemPoint(), samples.data() + c.first, c.second), 0);
    }
}

TEST_F(CPlayWaveFileTest, FilesWithoutUsableSoundGiveAnErrorAndNoDevice) {
    struct Case {
        const char* name;
        Bytes bytes;
        const char* errorStart;
    };
    Bytes noData = waveFile(noise(400), 1, 8000, 8);
    // In a plain header the data tag stands at byte 36, after 12 bytes of RIFF header and 24 of
    // format chunk. In capitals it is a different tag, as tags are compared with their letter
    // case.
    std::memcpy(noData.data() + 36, "DATA", 4);
    const Bytes whole = waveFile(noise(400), 1, 8000, 8);
    Bytes notPcm = whole;
    // The format tag starts at byte 20, behind the RIFF header and the 8 bytes that open the
    // format chunk.
    notPcm[20] = 0x55; // MP3's format tag
    // A cut at 30 ends inside the format chunk, and one at 40 right after the data tag, where its
    // size should follow. One byte of sound is too little because the first half would be 1 / 2 =
    // 0 bytes. A format other than PCM is read without complaint and fails only at the device,
    // hence the different text.
    const std::vector<Case> cases = {
        {"no data tag", noData, "Wave File Error : "},
        {"cut in the header", Bytes(whole.begin(), whole.begin() + 30), "Wave File Error : "},
        {"data tag at the very end", Bytes(whole.begin(), whole.begin() + 40), "Wave File Error : "},
        {"one byte of sound", waveFile(noise(1), 1, 8000, 8), "Wave File Error : "},
        {"not PCM", notPcm, "Open Device Error : "},
    };
    for (const Case& c : cases) {
        writeBytes(wave, c.bytes);
        CPlayWaveFile player;
        std::string error;
        player.m_S_LoadFile(wave.c_str(), error);
        EXPECT_EQ(error.rfind(c.errorStart, 0), 0u) << c.name << ": " << error;
        EXPECT_FALSE(player.m_F_b_IsLoaded()) << c.name;
        player.m_S_Play(false); // nothing without a device
        EXPECT_TRUE(player.m_F_b_IsStopped());
    }
    CPlayWaveFile player;
    std::string error;
    const std::string missing = tempDir() + "/missing.wav";
    player.m_S_LoadFile(missing.c_str(), error);
    EXPECT_EQ(error, "Open File Error : " + missing);
    EXPECT_FALSE(player.m_F_b_IsLoaded());
}

TEST_F(CPlayWaveFileTest, ASinglePlayPlaysBothHalvesOnceAndStops) {
    // The odd size gives unequal halves of 800 and 801 bytes, so a byte lost or doubled where they
    // meet would show in the recording.
    const Bytes samples = noise(1601);
    writeBytes(wave, waveFile(samples, 1, 8000, 8));
    const AudioDevice device(recordingDevice(recording));
    {
        // The inner scope destroys the player before the recording is read, so nothing is still
        // being written at that point.
        CPlayWaveFile player;
        std::string error;
        player.m_S_LoadFile(wave.c_str(), error);
        ASSERT_EQ(error, "");
        player.m_S_Play(false);
        // Playing counts from the moment of the call, not from the first sound. Otherwise the wait
        // below could end before anything was played.
        EXPECT_FALSE(player.m_F_b_IsStopped());
        ASSERT_TRUE(spinUntil([&] { return player.m_F_b_IsStopped(); }));
        player.m_S_Play(false); // from the beginning again
        ASSERT_TRUE(spinUntil([&] { return player.m_F_b_IsStopped(); }));
    }
    // The two plays must follow each other with no silence between them and no byte missing.
    Bytes twice = samples;
    twice.insert(twice.end(), samples.begin(), samples.end());
    EXPECT_EQ(readBytes(recording), twice);
}

TEST_F(CPlayWaveFileTest, ALoopGoesOnUntilStopAndPauseHoldsItsPlace) {
    const Bytes samples = noise(1600, 7);
    writeBytes(wave, waveFile(samples, 1, 8000, 8));
    const AudioDevice device(recordingDevice(recording));
    CPlayWaveFile player;
    std::string error;
    player.m_S_LoadFile(wave.c_str(), error);
    ASSERT_EQ(error, "");
    // Pausing while stopped must have no effect, or the next play would be taken as a resume.
    player.m_S_Pause();
    EXPECT_FALSE(player.m_F_b_IsPaused()) << "nothing to pause while stopped";
    player.m_S_Play(true);
    // Three full lengths include at least two returns from the end to the start, where a gap in
    // the loop would appear.
    ASSERT_TRUE(spinUntil([&] { return recorded() >= 3 * samples.size(); }));
    EXPECT_FALSE(player.m_F_b_IsStopped());

    player.m_S_Pause();
    EXPECT_TRUE(player.m_F_b_IsPaused());
    player.m_S_Stop();
    EXPECT_TRUE(player.m_F_b_IsPaused()) << "stop does not end a pause";
    EXPECT_FALSE(player.m_F_b_IsStopped());
    // The device may go on with what was queued before the pause, so it gets time to drain before
    // the first count is taken.
    spinFor(100);
    const size_t atPause = recorded();
    spinFor(200);
    EXPECT_LE(recorded(), atPause + samples.size()) << "at most what the device already held";

    player.m_S_Play(true); // resumes where it stood
    EXPECT_FALSE(player.m_F_b_IsPaused());
    // Counted anew from here, because the recording may have grown during the pause. Two more
    // lengths prove that the sound really went on.
    const size_t resumedAt = recorded();
    ASSERT_TRUE(spinUntil([&] { return recorded() >= resumedAt + 2 * samples.size(); }));
    player.m_S_Stop();
    EXPECT_TRUE(player.m_F_b_IsStopped());
    // Released before the recording is read, so that the output is finished. The comparison then
    // covers everything from the first play to the stop, and a lost, repeated or silent stretch at
    // the pause would shift the bytes after it.
    player.m_S_ReleaseAudioBuf();
    EXPECT_FALSE(player.m_F_b_IsLoaded());
    EXPECT_TRUE(isRepetitionOf(readBytes(recording), samples)) << "the loop ran on without a gap or a restart";
}

TEST_F(CPlayWaveFileTest, VolumeIsAppliedOnlyWhileADeviceIsOpen) {
    // Left samples run from 1000 to 1799 and right ones from -2000 to -2799. None is zero, so a
    // silenced channel cannot be mistaken for the original, and the differing signs reveal swapped
    // channels.
    std::vector<int16_t> pcm;
    for (int i = 0; i < 800; ++i)
        pcm.insert(pcm.end(), {int16_t(1000 + i), int16_t(-2000 - i)});
    Bytes samples(pcm.size() * 2);
    std::memcpy(samples.data(), pcm.data(), samples.size());
    writeBytes(wave, waveFile(samples, 2, 8000, 16));
    const AudioDevice device(recordingDevice(recording));
    CPlayWaveFile player;
    // Set before any file is loaded: the value is remembered and can be read back, but it must not
    // silence the first play.
    player.m_S_SetWaveVolume(0x00000000);
    EXPECT_EQ(player.m_F_n_GetVolume(), 0u);
    std::string error;
    player.m_S_LoadFile(wave.c_str(), error);
    ASSERT_EQ(error, "");
    player.m_S_Play(false);
    ASSERT_TRUE(spinUntil([&] { return player.m_F_b_IsStopped(); }));
    // The low 16 bits belong to the left channel and the high 16 to the right. The device opened
    // by the load is still open after the first play, so this time the volume takes effect.
    player.m_S_SetWaveVolume(0x0000FFFF); // left full, right silent
    player.m_S_Play(false);
    ASSERT_TRUE(spinUntil([&] { return player.m_F_b_IsStopped(); }));
    player.m_S_ReleaseAudioBuf();

    const Bytes played = readBytes(recording);
    ASSERT_EQ(played.size(), 2 * samples.size());
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), played.begin()))
        << "a volume set with no device open is not applied by a later load";
    // Looks at the second play only, which starts one sound length into the recording. Left
    // samples must come back unchanged, so 0xFFFF has to count as exactly full: scaling by 65535 /
    // 65536 and cutting off would turn 1000 into 999.
    for (size_t i = 0; i < pcm.size(); ++i) {
        int16_t s;
        std::memcpy(&s, played.data() + samples.size() + i * 2, 2);
        ASSERT_EQ(s, i % 2 == 0 ? pcm[i] : 0) << i;
    }
}

TEST_F(CPlayWaveFileTest, LoadingAnotherFileReleasesTheFirst) {
    // Half a second of sound, looped, so it is still playing when the second file is loaded. The
    // load itself has to stop it and free its buffers.
    writeBytes(wave, waveFile(noise(4000), 1, 8000, 8));
    const std::string second = tempDir() + "/second.wav";
    writeBytes(second, waveFile(noise(600, 3), 1, 8000, 8));
    CPlayWaveFile player;
    std::string error;
    player.m_S_LoadFile(wave.c_str(), error);
    player.m_S_Play(true);
    player.m_S_LoadFile(second.c_str(), error);
    EXPECT_EQ(error, "");
    EXPECT_TRUE(player.m_F_b_IsStopped());
    // Half of the 600 bytes of the second file; the first would have given 2000.
    EXPECT_EQ(player.m_F_o_GetHalf(0).m_F_n_GetMemSize(), 300u);
    spinFor(50); // reports of the first sound are left out
    EXPECT_TRUE(player.m_F_b_IsStopped());
    player.m_S_LoadFile((tempDir() + "/none.wav").c_str(), error);
    EXPECT_FALSE(player.m_F_b_IsLoaded()) << "a failed load leaves nothing loaded";
}

TEST_F(CPlayWaveFileTest, RandomAndTruncatedFilesNeverReadPastTheirEnd) {
    // The extra chunk is included so that cuts and changed bytes also hit the step that skips
    // chunks before the data.
    const Bytes good = waveFile(noise(300, 9), 1, 8000, 8, 0, std::string("LIST\4\0\0\0abcd", 12));
    std::vector<Bytes> inputs;
    // Starts with an empty file and grows by 7 bytes at a time, so the cuts fall inside the fields
    // of the header as well as between them.
    for (size_t cut = 0; cut < good.size(); cut += 7)
        inputs.emplace_back(good.begin(), good.begin() + std::ptrdiff_t(cut));
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        // Eight noise bytes make four changes. Each pair gives a position and the new value: 10
        // and 20 put 20 at byte 10 * 7 + 20 = 90. The remainder keeps the position inside the
        // file.
        Bytes b = good;
        const Bytes flips = noise(8, seed);
        for (size_t i = 0; i + 1 < flips.size(); i += 2)
            b[(flips[i] * 7 + flips[i + 1]) % b.size()] = flips[i + 1];
        inputs.push_back(b);
        // Pure noise from 13 to 520 bytes long, with no valid header to begin with.
        inputs.push_back(noise(seed * 13, seed));
    }
    for (const Bytes& input : inputs) {
        writeBytes(wave, input);
        CPlayWaveFile player;
        std::string error;
        player.m_S_LoadFile(wave.c_str(), error);
        // Either a clean load whose halves fit in the file, or an error and nothing loaded.
        if (error.empty()) {
            EXPECT_TRUE(player.m_F_b_IsLoaded());
            // A damaged header may declare more sound than there is, so the halves together must
            // not exceed the file.
            EXPECT_LE(player.m_F_o_GetHalf(0).m_F_n_GetMemSize() + player.m_F_o_GetHalf(1).m_F_n_GetMemSize(),
                      input.size());
        } else {
            EXPECT_FALSE(player.m_F_b_IsLoaded());
        }
    }
}
