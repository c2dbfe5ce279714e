// The PCM player against ALSA's null device and its file plugin, which records what is played.

#include <common/CWaveOut.h>

#include <platform/Tick.h>
#include <platform/WindowMessages.h>

#include <testsupport/TestEnvironment.h>
#include <testsupport/WaitFor.h>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

WAVEFORMATEX pcm8k(uint16_t channels = 1, uint16_t bits = 16) {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = 8000;
    f.nBlockAlign = uint16_t(channels * bits / 8);
    f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
    f.wBitsPerSample = bits;
    return f;
}

// Waits until `done` holds; the bound only catches a hang.
template <class F>
bool waitFor(F done) {
    const int64_t end = dud::platform::monotonicMs() + dud::test::kHangMs;
    while (!done()) {
        if (dud::platform::monotonicMs() > end)
            return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

Bytes pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(seed + i * 7);
    return b;
}

Bytes readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Points the sound device setting somewhere for one test and back to ALSA's null device after.
class AudioDevice {
public:
    explicit AudioDevice(const std::string& name) { setenv("DUD_AUDIO_DEVICE", name.c_str(), 1); }
    ~AudioDevice() { setenv("DUD_AUDIO_DEVICE", "null", 1); }
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;
};

// Plays into a raw file through ALSA's file plugin.
std::string recordingDevice(const std::string& path) { return "file:FILE=" + path + ",FORMAT=raw"; }

} // namespace

TEST(CWaveOutTest, OpenRefusesFormatsAndDevicesThatCannotPlay) {
    struct Case {
        const char* name;
        WAVEFORMATEX format;
        bool opens;
    };
    auto with = [](auto change) {
        WAVEFORMATEX f = pcm8k();
        change(f);
        return f;
    };
    const std::vector<Case> cases = {
        {"mono 16-bit", pcm8k(), true},
        {"stereo 8-bit", pcm8k(2, 8), true},
        {"not PCM", with([](WAVEFORMATEX& f) { f.wFormatTag = 2; }), false},
        {"no channels", with([](WAVEFORMATEX& f) { f.nChannels = 0; }), false},
        {"three channels", pcm8k(3, 16), false},
        {"12 bits", with([](WAVEFORMATEX& f) { f.wBitsPerSample = 12; }), false},
        {"no rate", with([](WAVEFORMATEX& f) { f.nSamplesPerSec = 0; }), false},
        {"wrong alignment", with([](WAVEFORMATEX& f) { f.nBlockAlign = 4; }), false},
    };
    const AudioDevice null("null");
    for (const Case& c : cases) {
        CWaveOut out;
        EXPECT_EQ(out.m_F_n_WaveOpen(&c.format, 0), c.opens) << c.name;
        EXPECT_EQ(out.m_F_n_IsOpen(), c.opens) << c.name;
    }
    CWaveOut out;
    EXPECT_FALSE(out.m_F_n_WaveOpen(nullptr, 0));

    const AudioDevice missing("no-such-sound-device");
    const WAVEFORMATEX f = pcm8k();
    EXPECT_FALSE(out.m_F_n_WaveOpen(&f, 0));
    EXPECT_FALSE(out.m_F_n_IsOpen());
    out.m_S_WavePlay(nullptr, 0);
    EXPECT_EQ(out.m_F_n_UseBuf(), 0);
    EXPECT_NE(out.m_F_b_GetBufPoint(100), nullptr) << "the slot buffers work while closed";
}

TEST(CWaveOutTest, PlaysBlocksInOrderWithSilenceWhereNoDataCame) {
    const std::string file = dud::test::tempDir() + "/played.raw";
    const AudioDevice device(recordingDevice(file));
    const WAVEFORMATEX f = pcm8k();
    CWaveOut out;
    ASSERT_TRUE(out.m_F_n_WaveOpen(&f, 0));
    const Bytes a = pattern(800, 1);
    const Bytes b = pattern(1000, 2);
    out.m_S_WavePlay(a.data(), uint32_t(a.size()));
    out.m_S_WavePlay(nullptr, 0);
    // The zero-copy path: decode into the next slot's buffer and queue it.
    uint8_t* slot = out.m_F_b_GetBufPoint(uint32_t(b.size()));
    ASSERT_NE(slot, nullptr);
    std::copy(b.begin(), b.end(), slot);
    out.m_S_WavePlay(slot, uint32_t(b.size()));
    EXPECT_TRUE(waitFor([&] { return out.m_F_n_UseBuf() == 0; }));
    out.m_S_WaveClose();

    Bytes expected = a;
    expected.insert(expected.end(), CWaveOut::vs_nMuteBuf, 0);
    expected.insert(expected.end(), b.begin(), b.end());
    EXPECT_EQ(readAll(file), expected);
}

TEST(CWaveOutTest, VolumeScalesEachChannel) {
    const std::string file = dud::test::tempDir() + "/volume.raw";
    const AudioDevice device(recordingDevice(file));
    const WAVEFORMATEX f = pcm8k(2, 16);
    CWaveOut out;
    ASSERT_TRUE(out.m_F_n_WaveOpen(&f, 0));
    out.m_S_SetWaveVolume(0x0000FFFF); // left full, right silent
    std::vector<int16_t> samples;
    for (int i = 0; i < 400; ++i)
        samples.insert(samples.end(), {int16_t(1000 + i), int16_t(-2000 - i)});
    out.m_S_WavePlay(reinterpret_cast<const uint8_t*>(samples.data()),
                     uint32_t(samples.size() * 2));
    EXPECT_TRUE(waitFor([&] { return out.m_F_n_UseBuf() == 0; }));
    out.m_S_WaveClose();

    const Bytes played = readAll(file);
    ASSERT_EQ(played.size(), samples.size() * 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        const int16_t s = int16_t(played[i * 2] | played[i * 2 + 1] << 8);
        ASSERT_EQ(s, i % 2 == 0 ? samples[i] : 0) << i;
    }
}

TEST(CWaveOutTest, OwnerWindowIsToldOfEveryFinishedBlock) {
    const AudioDevice null("null");
    dud::platform::MessageEndpoint window;
    ASSERT_TRUE(window.listen());
    int done = 0;
    QObject::connect(&window, &dud::platform::MessageEndpoint::messageReceived,
                     [&](quint32 kind, const QByteArray&) { done += kind == CWaveOut::vs_nMsgWomDone; });
    const WAVEFORMATEX f = pcm8k();
    CWaveOut out;
    ASSERT_TRUE(out.m_F_n_WaveOpen(&f, window.id()));
    for (int i = 0; i < 5; ++i)
        out.m_S_WavePlay(nullptr, 0);
    EXPECT_TRUE(waitFor([&] { return done == 5; }));
    EXPECT_EQ(out.m_F_n_UseBuf(), 0);
}

TEST(CWaveOutTest, CloseStopsPlayingAndAReopenGoesOn) {
    const AudioDevice null("null");
    const WAVEFORMATEX f = pcm8k();
    CWaveOut out;
    ASSERT_TRUE(out.m_F_n_WaveOpen(&f, 0));
    out.m_S_WavePlay(nullptr, 0);
    out.m_S_WaveClose();
    EXPECT_FALSE(out.m_F_n_IsOpen());
    EXPECT_EQ(out.m_F_n_UseBuf(), 0);
    out.m_S_WavePlay(nullptr, 0);
    EXPECT_EQ(out.m_F_n_UseBuf(), 0) << "nothing is queued while closed";
    out.m_S_WaveClose(); // harmless twice

    ASSERT_TRUE(out.m_F_n_WaveOpen(&f, 0));
    const Bytes a = pattern(320, 3);
    out.m_S_WavePlay(a.data(), uint32_t(a.size()));
    EXPECT_TRUE(waitFor([&] { return out.m_F_n_UseBuf() == 0; }));
}

// A device that stops taking sound (a FIFO nobody reads, behind the file plugin) keeps blocks
// queued: the ring then holds eight, refuses a ninth rather than overwrite one in play, and a
// close still ends at once.
TEST(CWaveOutTest, AFullRingRefusesMoreBlocks) {
    const std::string fifo = dud::test::tempDir() + "/stuck.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    fcntl(reader, F_SETPIPE_SZ, 4096);
    const AudioDevice device(recordingDevice(fifo));
    const WAVEFORMATEX f = pcm8k();
    CWaveOut out;
    ASSERT_TRUE(out.m_F_n_WaveOpen(&f, 0));
    for (int i = 0; i < 40 && out.m_F_n_UseBuf() < CWaveOut::vs_nMaxBuf; ++i) {
        out.m_S_WavePlay(nullptr, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(out.m_F_n_UseBuf(), CWaveOut::vs_nMaxBuf);
    out.m_S_WavePlay(nullptr, 0);
    EXPECT_EQ(out.m_F_n_UseBuf(), CWaveOut::vs_nMaxBuf) << "a ninth block is refused";
    EXPECT_EQ(out.m_F_b_GetBufPoint(100), nullptr) << "a queued slot is not handed out";

    // Let the device move again so that the player can see the stop.
    std::atomic<bool> closed{false};
    std::thread drain([&] {
        char buf[4096];
        while (!closed.load())
            if (read(reader, buf, sizeof buf) <= 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    out.m_S_WaveClose();
    closed = true;
    drain.join();
    close(reader);
    EXPECT_EQ(out.m_F_n_UseBuf(), 0);
}
