// The live sound worker on ALSA's null device with its file plugin: the activated camera's u-law
// sound is played, another camera's after a switch, nothing while the console does not own the
// sound, and an unknown codec closes the device.

#include "LiveAudio.h"

#include <consoleshared/CShareMemSystem.h>
#include <consoleshared/CShmEncAudio.h>

#include <testsupport/TestEnvironment.h>
#include <testsupport/WaitFor.h>

#include <gtest/gtest.h>

#include <platform/Tick.h>

#include <QThread>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace dud::test {
namespace {

constexpr int kFrame = 400;

// Writes `items` complete items of `byte` into the ring (an item completes when the next opens).
void writeItems(CShmEncAudio_DUD& ring, uint8_t byte, int items) {
    const std::vector<uint8_t> frame(kFrame, byte);
    static uint64_t time = 1;
    for (int i = 0; i < items * 4 + 1; ++i)
        ring.m_F_n_Add(time++, frame.data(), kFrame);
}

// A fresh writer's ring of (recorder, camera, stream 0) announcing `codec`.
std::unique_ptr<CShmEncAudio_DUD> audioRing(int nvr, int cam, const char* codec) {
    auto ring = std::make_unique<CShmEncAudio_DUD>(nvr, cam, 0, true);
    ring->m_S_ResetBuf();
    ring->m_S_SetCodecName(codec);
    return ring;
}

std::vector<int16_t> played(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    if (!samples.empty())
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

class LiveSound : public ::testing::Test {
protected:
    void SetUp() override {
        file = tempDir() + "/live-" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".raw";
        std::remove(file.c_str());
        setenv("DUD_AUDIO_DEVICE", ("file:FILE=" + file + ",FORMAT=raw").c_str(), 1);
        std::memset(&sys, 0, sizeof sys);
        sys.byAudioSource = 1;
    }
    void TearDown() override { setenv("DUD_AUDIO_DEVICE", "null", 1); }
    // Runs steps until one asks to wait, as the worker would.
    void drain(dud::console::LiveAudio& audio) {
        for (int i = 0; i < 100 && audio.step() == 0; ++i) {
        }
    }

    std::string file;
    nsDUD::stDef_SYS_INFO sys;
};

TEST_F(LiveSound, PlaysTheActivatedCameraAndSwitches) {
    auto a = audioRing(1, 2, "PCMU");
    auto b = audioRing(1, 3, "PCMU");
    dud::console::LiveAudio audio(&sys);
    EXPECT_EQ(audio.step(), dud::console::LiveAudio::kIdleMs);   // no camera
    audio.setCamera(1, 2);
    writeItems(*a, 0x80, 2);   // u-law 0x80: a large positive sample
    drain(audio);
    EXPECT_EQ(audio.codec(), "PCMU");
    // The device takes the queued blocks on its own thread.
    ASSERT_TRUE(waitFor([&] { return audio.queuedBlocks() == 0; }, dud::test::kHangMs));

    audio.setCamera(1, 3);
    writeItems(*b, 0x00, 2);   // u-law 0x00: a large negative sample
    drain(audio);
    EXPECT_EQ(audio.decodersBuilt(), 1);   // same codec: the decoder stays
    ASSERT_TRUE(waitFor([&] { return audio.queuedBlocks() == 0; }, dud::test::kHangMs));
    audio.stop();

    const std::vector<int16_t> samples = played(file);
    ASSERT_GE(samples.size(), size_t(kFrame * 2));
    EXPECT_GT(samples.front(), 30000);
    EXPECT_LT(samples.back(), -30000);
}

TEST_F(LiveSound, AnotherOwnerSilencesWithoutReading) {
    auto ring = audioRing(2, 0, "G726-32");
    dud::console::LiveAudio audio(&sys);
    audio.setCamera(2, 0);
    sys.byAudioSource = 2;
    writeItems(*ring, 0x55, 1);
    EXPECT_EQ(audio.step(), dud::console::LiveAudio::kPollMs);
    EXPECT_EQ(audio.codec(), "");   // the ring was not even opened
    sys.byAudioSource = 1;
    EXPECT_EQ(audio.step(), 0u);    // the waiting item is read now
    EXPECT_EQ(audio.codec(), "G726-32");
}

TEST_F(LiveSound, AnUnknownCodecOrAMissingRingWaitsASecond) {
    auto ring = audioRing(3, 0, "AAC");
    dud::console::LiveAudio audio(&sys);
    audio.setCamera(3, 0);
    writeItems(*ring, 0x80, 1);
    EXPECT_EQ(audio.step(), dud::console::LiveAudio::kIdleMs);
    EXPECT_EQ(audio.decodersBuilt(), 0);
    audio.setCamera(4, 0);   // no ring
    EXPECT_EQ(audio.step(), dud::console::LiveAudio::kIdleMs);
    audio.setCamera(-1, -1);
    EXPECT_EQ(audio.step(), dud::console::LiveAudio::kIdleMs);
    EXPECT_EQ(audio.camera(), std::make_pair(-1, -1));
}

TEST_F(LiveSound, TheWorkerRunsOnItsOwn) {
    auto ring = audioRing(5, 1, "PCMU");
    dud::console::LiveAudio audio(&sys);
    ASSERT_TRUE(audio.start());
    audio.setCamera(5, 1);
    writeItems(*ring, 0x80, 3);
    const int64_t end = platform::monotonicMs() + 5000;
    while (played(file).size() < size_t(kFrame) && platform::monotonicMs() < end)
        QThread::msleep(20);
    audio.stop();
    EXPECT_GE(played(file).size(), size_t(kFrame));
}

} // namespace
} // namespace dud::test
