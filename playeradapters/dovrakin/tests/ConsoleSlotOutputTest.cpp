// The engine's output into a console play slot against readers on another thread, as the console
// player's panes, its snapshot and its sound poll the slot. scripts/tsan.sh runs these under
// ThreadSanitizer, where a plain access on either side of a published field is reported.

#include "ConsoleSlotOutput.h"
#include "SlotRecords.h"

#include <dovrakin/CShmPlayback.h>

#include <testsupport/WaitFor.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace dud::test {
namespace {

constexpr int kRounds = 100;
using dud::test::kHangMs;

struct Round {
    uint64_t time;
    uint8_t kind;
    bool noVideo;
    uint8_t byte;        // every pixel and PCM byte of the round
    int32_t height;
    size_t soundBytes;
};

Round roundOf(int k) {
    return {uint64_t(1'000'000 + 40 * k), uint8_t(1 + k % 3), k % 2 == 0, uint8_t(k * 7), 16 + k % 5,
            size_t(100 + k)};
}

// Each round the writer publishes a picture, a sound block and the flags, then waits until the
// reader has checked them; a reader that sees a round's time must see the bytes it dates.
TEST(ConsoleSlotOutput, AReaderOnAnotherThreadSeesWhatEachPublishedTimeDates) {
    SlotRecords slot;
    ASSERT_TRUE(slot.map(9));
    CShmPlaybackAudio audio;
    ASSERT_EQ(audio.m_F_n_Init(true), 1);
    dovrakin::internal::ConsoleSlotOutput out(slot.info.m_F_p_GetData(), slot.video.m_F_p_GetData(),
                                              slot.text.m_F_p_GetData(), audio.m_F_p_GetData(), {});
    const auto& sound = *reinterpret_cast<const dovrakin::internal::SoundBlock*>(audio.m_F_p_GetData());

    std::atomic<int> checked {0};
    std::atomic<int> wrong {0};
    std::thread reader([&] {
        const CShmPlaybackCamInfo::stDef_Info& cam = *slot.info.m_F_p_GetData();
        for (int k = 1; k <= kRounds; ++k) {
            const Round r = roundOf(k);
            const bool arrived = waitFor(
                [&] {
                    // The sound first: it is written before the picture, so only its own time
                    // may publish it.
                    return dovrakin::internal::soundTime(sound) == r.time &&
                           CShmDecVideo::s_F_n_FrameTimeOf(*slot.video.m_F_p_GetData()) == r.time &&
                           dovrakin::recordKind(cam) == r.kind && dovrakin::noVideo(cam) == r.noVideo;
                },
                kHangMs, 1);
            const uint8_t* pixels = slot.video.m_F_p_GetPixels();
            if (!arrived || !slot.video.m_F_b_HasPicture() ||
                slot.video.m_F_p_GetData()->stBmpInfo.biHeight != r.height ||
                pixels[0] != r.byte || pixels[16 * r.height - 1] != r.byte || sound.length != r.soundBytes ||
                sound.pcm[0] != r.byte || sound.pcm[r.soundBytes - 1] != r.byte)
                wrong.fetch_add(1);
            checked.store(k);
            if (!arrived)
                return;
        }
    });
    for (int k = 1; k <= kRounds; ++k) {
        const Round r = roundOf(k);
        const corvanel::SlotOutput::PictureArea area = out.pictureArea();
        if (area.bytes < size_t(16 * r.height)) {
            ADD_FAILURE() << "no room for the picture";
            break;
        }
        std::fill_n(area.pixels, 16 * r.height, r.byte);
        BITMAPINFOHEADER header {};
        header.biSize = sizeof header;
        header.biWidth = 16;
        header.biHeight = r.height;
        out.pictureWritten(header);
        const std::vector<uint8_t> pcm(r.soundBytes, r.byte);
        out.setSound(r.time, pcm.data(), pcm.size());
        out.showFrame(r.time, r.kind, r.noVideo);
        if (!waitFor([&] { return checked.load() >= k; }, kHangMs, 1)) {
            ADD_FAILURE() << "the reader stopped at round " << checked.load() << " of " << k;
            break;
        }
    }
    reader.join();
    EXPECT_EQ(checked.load(), kRounds);
    EXPECT_EQ(wrong.load(), 0);
}

// The engine does not wait for the panes: it writes the next picture's header while a pane that
// saw the last one's time is still reading its header, through every way a header comes in; the
// time is cleared meanwhile, and the times published follow each other.
TEST(ConsoleSlotOutput, APictureWrittenWhileAReaderPollsTheSlot) {
    SlotRecords slot;
    ASSERT_TRUE(slot.map(10));
    *slot.video.m_F_p_GetData() = {};   // the slot outlives earlier tests in this process
    dovrakin::internal::ConsoleSlotOutput out(slot.info.m_F_p_GetData(), slot.video.m_F_p_GetData(),
                                              slot.text.m_F_p_GetData(), nullptr, {});
    std::atomic<bool> done {false};
    std::atomic<int> looks {0};
    int pictures = 0, backwards = 0;
    std::thread reader([&] {
        uint64_t last = 0;
        // At least one look after the writer is done, so the last picture is always seen.
        for (bool finished = false; !finished;) {
            finished = done.load();
            const uint64_t time = CShmDecVideo::s_F_n_FrameTimeOf(*slot.video.m_F_p_GetData());
            if (slot.video.m_F_b_HasPicture())
                ++pictures;
            // 0 is a picture being rewritten; the times published never go back.
            if (time != 0 && time < last)
                ++backwards;
            if (time != 0)
                last = time;
            looks.fetch_add(1, std::memory_order_relaxed);
        }
    });
    const std::vector<uint8_t> pixels(16 * 20 * 3 / 2, 0x55);
    // Until the reader has looked many times while pictures came, however the threads are run.
    const auto start = std::chrono::steady_clock::now();
    for (int k = 1; k <= 20 * kRounds || (looks.load(std::memory_order_relaxed) < 2000 &&
                                         std::chrono::steady_clock::now() - start < std::chrono::milliseconds(kHangMs));
         ++k) {
        BITMAPINFOHEADER header {};
        header.biWidth = 16;
        header.biHeight = 16 + k % 5;
        const uint64_t time = 1'000'000 + 40 * uint64_t(k);
        switch (k % 3) {
        case 0:
            out.pictureWritten(header);
            out.showFrame(time, 1, false);
            break;
        case 1:
            EXPECT_TRUE(out.putPicture(header, pixels.data(), pixels.size()));
            out.showFrame(time, 1, false);
            break;
        default:
            out.showBlank(time);
            break;
        }
    }
    done.store(true);
    reader.join();
    EXPECT_GT(pictures, 0);
    EXPECT_EQ(backwards, 0);
}

} // namespace
} // namespace dud::test
