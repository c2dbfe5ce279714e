// Two real processes: the child writes through the channel and record classes, this process
// reads back through the classes and, separately, through raw bytes at the fixed offsets (never
// through the record structs, so a layout mistake on both sides cannot pass).

#include "ChannelPattern.h"

#include <consoleshared/CShmEncAudio.h>
#include <consoleshared/CShmEncVideo.h>

#include <platform/SharedMemory.h>
#include <platform/Tick.h>
#include <testsupport/ChildProcess.h>
#include <testsupport/TestEnvironment.h>
#include <testsupport/WaitFor.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>

using dud::platform::SharedMemory;
using dud::test::ChildProcess;

namespace {

std::string childProgram() { return dud::test::testsBinDir() + "/HalvernChild"; }

template <typename T>
T rawAt(const SharedMemory& m, size_t offset) {
    T v;
    std::memcpy(&v, static_cast<const uint8_t*>(m.data()) + offset, sizeof(T));
    return v;
}

std::string rawText(const SharedMemory& m, size_t offset, size_t max) {
    const char* p = static_cast<const char*>(m.data()) + offset;
    return std::string(p, strnlen(p, max));
}

std::u16string rawWide(const SharedMemory& m, size_t offset, size_t units) {
    std::u16string s;
    for (size_t i = 0; i < units; ++i) {
        const auto c = rawAt<char16_t>(m, offset + 2 * i);
        if (!c)
            break;
        s.push_back(c);
    }
    return s;
}

// Maps what another process made, with its full size.
void openRaw(SharedMemory& m, const std::string& name, size_t expectedSize) {
    ASSERT_EQ(m.open(name, 0, false), SharedMemory::Result::Opened) << name;
    EXPECT_EQ(m.size(), expectedSize) << name;
}

} // namespace

TEST(CrossProcess, GroupsAndAudioWrittenByOneProcessAreReadBackFrameForFrame) {
    constexpr int kGroups = 10, kFrames = 6;  // more groups than the sub ring's 7 slots: it wraps
    ChildProcess child;
    ASSERT_TRUE(child.start(childProgram(), {"groups", "1", "4", "1", std::to_string(kGroups),
                                             std::to_string(kFrames)}));
    CShmEncVideo_DUD video(-1, 0, 0, false);
    CShmEncAudio_DUD audio(-1, 0, 0, false);
    int nextItem = 0;  // the next audio item this reader expects
    for (int g = 0; g < kGroups; ++g) {
        ASSERT_EQ(child.readLine(), "group " + std::to_string(g));
        if (g == 0) {
            video.m_S_Init(1, 4, 1, false);
            audio.m_S_Init(1, 4, 0, false);
            ASSERT_NE(video.m_F_p_GetData(), nullptr);
            ASSERT_NE(audio.m_F_p_GetData(), nullptr);
        }
        const nsRecord::st_FrameRef* fh = video.m_F_p_GetFrameNext(true, false);
        ASSERT_NE(fh, nullptr) << g;
        EXPECT_EQ(+fh->stHeader.nLen, 4u);
        EXPECT_EQ(+fh->stHeader.nTime, frameTime(g, 0) - 2);
        fh = video.m_F_p_GetFrameNext(true, false);
        ASSERT_NE(fh, nullptr);
        EXPECT_EQ(+fh->stHeader.nTime, frameTime(g, 0) - 1);
        for (int f = 0; f < kFrames; ++f) {
            fh = video.m_F_p_GetFrameNext(true, false);
            ASSERT_NE(fh, nullptr) << g << "/" << f;
            const auto want = framePayload(g, f, frameLength(g, f));
            ASSERT_EQ(+fh->stHeader.nLen, want.size());
            EXPECT_EQ(+fh->stHeader.nTime, frameTime(g, f));
            EXPECT_EQ(+fh->stHeader.nFlag & nsRecord::emFlag_KeyFrame, f == 0 ? nsRecord::emFlag_KeyFrame : 0u);
            EXPECT_EQ(std::memcmp(fh->pPayload, want.data(), want.size()), 0) << g << "/" << f;
        }
        EXPECT_EQ(video.m_F_p_GetFrameNext(true, false), nullptr) << "nothing new";

        // Audio: 4 frames of 400 bytes fill an item; an item is readable once the next opened.
        const int written = (g + 1) * kFrames;
        const int complete = (written - 1) / 4;
        for (; nextItem < complete; ++nextItem) {
            fh = audio.m_F_p_GetGopNext(nextItem == 0);
            ASSERT_NE(fh, nullptr) << "item " << nextItem;
            ASSERT_EQ(+fh->stHeader.nLen, 4u * kAudioFrame);
            EXPECT_EQ(+fh->stHeader.nTime, frameTime(nextItem * 4 / kFrames, nextItem * 4 % kFrames));
            const auto* bytes = fh->pPayload;
            for (int k = 0; k < 4; ++k) {
                const auto want = framePayload(nextItem * 4 + k, 0, kAudioFrame);
                EXPECT_EQ(std::memcmp(bytes + k * kAudioFrame, want.data(), kAudioFrame), 0)
                    << "item " << nextItem << " frame " << k;
            }
        }
        EXPECT_EQ(audio.m_F_p_GetGopNext(false), nullptr);
        child.writeLine("next");
    }
    ASSERT_EQ(child.readLine(), "done");
    child.writeLine("exit");
    EXPECT_EQ(child.waitExit(), 0);
}

TEST(CrossProcess, AReaderFollowingAFreeRunningWriterSeesOnlyWholeFramesInOrder) {
    constexpr int kGroups = 40, kFrames = 25;  // the sub ring wraps several times
    ChildProcess child;
    ASSERT_TRUE(child.start(childProgram(), {"stream", std::to_string(kGroups), std::to_string(kFrames)}));
    ASSERT_EQ(child.readLine(), "ready");
    CShmEncVideo_DUD video(1, 6, 1, false);
    ASSERT_NE(video.m_F_p_GetData(), nullptr);
    child.writeLine("go");
    int lastGroup = -1, lastFrame = -1, seen = 0;
    bool finished = false;
    const int64_t deadline = dud::platform::monotonicMs() + dud::test::kHangMs;
    while (!finished && dud::platform::monotonicMs() < deadline) {
        const nsRecord::st_FrameRef* fh = video.m_F_p_GetFrameNext(false, true);
        if (!fh) {
            usleep(50);
            continue;
        }
        // The time names the frame: its payload must be all there, and it must come after the
        // previous one (a new group only ever starts at its key frame).
        const uint64_t t = fh->stHeader.nTime - 1000000;
        const int g = static_cast<int>(t / 1000), f = static_cast<int>(t % 1000 / 10);
        ASSERT_LT(g, kGroups);
        const auto want = framePayload(g, f, frameLength(g, f));
        ASSERT_EQ(+fh->stHeader.nLen, want.size()) << g << "/" << f;
        ASSERT_EQ(std::memcmp(fh->pPayload, want.data(), want.size()), 0) << g << "/" << f;
        if (g == lastGroup)
            ASSERT_EQ(f, lastFrame + 1) << "no gap inside a group";
        else
            ASSERT_TRUE(g > lastGroup && f == 0) << g << "/" << f << " after " << lastGroup;
        lastGroup = g;
        lastFrame = f;
        ++seen;
        finished = lastGroup == kGroups - 1 && lastFrame == kFrames - 1;
    }
    EXPECT_TRUE(finished) << "read up to " << lastGroup << "/" << lastFrame;
    EXPECT_GT(seen, 100) << "a reader that keeps up sees most frames";
    EXPECT_EQ(child.readLine(), "done");
    child.writeLine("exit");
    EXPECT_EQ(child.waitExit(), 0);
}

TEST(CrossProcess, RawBytesOfMappingsWrittenByAnotherProcess) {
    ChildProcess child;
    ASSERT_TRUE(child.start(childProgram(), {"raw"}));
    ASSERT_EQ(child.readLine(), "ready");

    {   // Encoded video ring, sub stream: 7 slots of 3,628,800 bytes.
        SharedMemory m;
        openRaw(m, "DUD_VENC_0020051", 25408780);
        EXPECT_EQ(rawText(m, 0, 256), "Z0I=,aM4=");
        EXPECT_EQ(rawAt<uint64_t>(m, 256), 0x42e01fu);
        EXPECT_EQ(rawAt<uint64_t>(m, 264), 540u);
        EXPECT_EQ(rawAt<int32_t>(m, 272), 0) << "first key frame after a reset goes to slot 0";
        EXPECT_EQ(rawAt<uint32_t>(m, 280), 3u);
        EXPECT_EQ(rawAt<uint32_t>(m, 284), 2u);
        EXPECT_EQ(rawAt<uint8_t>(m, 288 + 2), 3);
        EXPECT_EQ(rawAt<uint8_t>(m, 544 + 1), 5);
        EXPECT_EQ(rawText(m, 800, 16), "H264");
        EXPECT_EQ(rawAt<int32_t>(m, 816), 2);
        const size_t gop0 = 820;                 // index record of slot 0
        const size_t data0 = 820 + 908 * 7;      // data area of slot 0
        EXPECT_EQ(rawAt<uint32_t>(m, gop0), 4u);
        EXPECT_EQ(rawAt<uint32_t>(m, gop0 + 4), 23u + 22u + 25u + 21u);
        const uint32_t offsets[] = {0, 23, 45, 70};
        const uint8_t types[] = {0, 1, 2, 3};
        const uint64_t times[] = {498, 499, 500, 540};
        const uint32_t flags[] = {0x100, 0x100, 0x180 | (5u << 16), 0};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(rawAt<uint32_t>(m, gop0 + 8 + 4 * i), offsets[i]) << i;
            EXPECT_EQ(rawAt<uint8_t>(m, gop0 + 728 + i), types[i]) << i;
            EXPECT_EQ(rawAt<uint64_t>(m, data0 + offsets[i] + 8), times[i]) << i;
            EXPECT_EQ(rawAt<uint32_t>(m, data0 + offsets[i] + 16), flags[i]) << i;
        }
        EXPECT_EQ(rawAt<uint64_t>(m, data0 + 45), 5u);
        EXPECT_EQ(rawAt<uint8_t>(m, data0 + 45 + 20 + 4), 9);
        EXPECT_EQ(rawAt<uint8_t>(m, data0 + 70 + 20), 7);
    }
    {   // Encoded audio ring.
        SharedMemory m;
        openRaw(m, "DUD_AENC_0020050_AE", 16400);
        EXPECT_EQ(rawAt<int32_t>(m, 0), 0);
        EXPECT_EQ(rawAt<int32_t>(m, 4), -1);
        EXPECT_EQ(rawText(m, 8, 16), "G726-32");
        EXPECT_EQ(rawAt<uint64_t>(m, 24), 720u);
        EXPECT_EQ(rawAt<uint64_t>(m, 32), 700u);
        EXPECT_EQ(rawAt<uint64_t>(m, 112), 23u);
        EXPECT_EQ(rawAt<uint64_t>(m, 192), 3u);
        EXPECT_EQ(rawAt<uint64_t>(m, 192 + 8), 700u);
        EXPECT_EQ(rawAt<uint32_t>(m, 192 + 16), 0x80u);
        EXPECT_EQ(rawAt<uint8_t>(m, 192 + 20), 0xA1);
        EXPECT_EQ(rawAt<uint8_t>(m, 192 + 22), 0xB1);
    }
    {   // Decoded picture, sub stream.
        SharedMemory m;
        openRaw(m, "DUD_VDEC_0020051", 777600 + 56);
        EXPECT_EQ(rawAt<uint64_t>(m, 0), 500u);
        EXPECT_EQ(rawAt<uint32_t>(m, 8), 40u);
        EXPECT_EQ(rawAt<int32_t>(m, 12), 16);
        EXPECT_EQ(rawAt<int32_t>(m, 16), 8);
        EXPECT_EQ(rawAt<uint16_t>(m, 20), 1);
        EXPECT_EQ(rawAt<uint16_t>(m, 22), 12);
        EXPECT_EQ(rawText(m, 24, 4), "YV12");
        EXPECT_EQ(rawAt<uint32_t>(m, 28), 192u);
        EXPECT_EQ(rawAt<uint8_t>(m, 48), 0x42);
        EXPECT_EQ(rawAt<uint8_t>(m, 48 + 191), 0x42);
        EXPECT_EQ(rawAt<uint8_t>(m, 48 + 192), 0);
    }
    {   // System record.
        SharedMemory m;
        openRaw(m, "DUD_SYS_INFO", 1389);
        EXPECT_EQ(rawAt<uint64_t>(m, 0), 0x1122334455667788ull);
        EXPECT_EQ(rawAt<uint32_t>(m, 44), 4242u);
        EXPECT_EQ(rawAt<uint8_t>(m, 50), 1);
        EXPECT_EQ(rawWide(m, 57, 32), u"admin");
        EXPECT_EQ(rawAt<char16_t>(m, 121), u'1');
        EXPECT_EQ(rawAt<char16_t>(m, 121 + 16), u'1') << "ninth right, no terminator";
        EXPECT_EQ(rawAt<uint8_t>(m, 139), 0xE0) << "time zone right after the rights";
        EXPECT_EQ(rawAt<int32_t>(m, 316), 15);
        EXPECT_EQ(rawAt<uint8_t>(m, 708), 2);
        EXPECT_EQ(rawAt<int32_t>(m, 709 + 16), 1920);
        EXPECT_EQ(rawAt<int32_t>(m, 709 + 16 + 12), 1080);
        EXPECT_EQ(rawWide(m, 869, 260), u"/opt/dud/");
    }
    {   // Watchdog table, demand table and the two opaque records.
        SharedMemory w, t, n, c;
        openRaw(w, "DUD_SW_WDT", 1584);
        EXPECT_EQ(rawWide(w, 520, 260), u"/opt/dud/Gallimont");
        EXPECT_EQ(rawAt<uint32_t>(w, 1560 + 4), 0xCAFEu);
        EXPECT_EQ(rawAt<uint32_t>(w, 1572 + 4), 10000u);
        openRaw(t, "DUD_RunTick", 16384);
        EXPECT_EQ(rawAt<uint32_t>(t, 4 * 133), 0xBEEFu);
        EXPECT_EQ(rawAt<uint32_t>(t, 8192 + 4 * 133), 0xBEEFu);
        openRaw(n, "DUD_NVR_INFO003", 2027);
        openRaw(c, "DUD_LIVE_CH_INFO017", 276);
    }
    child.writeLine("exit");
    EXPECT_EQ(child.waitExit(), 0);
}
