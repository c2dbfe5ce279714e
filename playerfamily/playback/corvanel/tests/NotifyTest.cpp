// Message 2024 through the token table, and the local slot output's bounds.

#include "SharedSlotOutput.h"

#include <corvanel/PlaybackNotify.h>
#include <sarnoth/ShareRecords.h>

#include <testsupport/WaitFor.h>

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace dud::test {
namespace {

using namespace dud::corvanel;

// One call as the receiver saw it, with the thread it ran on, so the test can check where calls
// are delivered as well as what they carry.
struct Received {
    std::thread::id thread;
    int wParam;
    intptr_t lParam;
};

TEST(PlaybackNotify, PostedCallsRunLaterOnTheReceiversThreadAndSentOnesBeforeReturning) {
    auto system = std::make_unique<MyLib::SYS_INFO_S>();
    QObject receiver;
    std::vector<Received> got;
    // got has no lock: calls are expected on this thread alone, even those that start on the
    // engine thread.
    const uint32_t token = registerPlaybackReceiver(&receiver, [&](uint32_t message, int wParam, intptr_t lParam) {
        EXPECT_EQ(message, kPlaybackMessage);
        got.push_back({std::this_thread::get_id(), wParam, lParam});
    });
    // The notifier is given only the system record, so the token in MainWnd is its way to the
    // receiver.
    system->MainWnd = token;
    auto notifier = makeTokenNotifier(system.get());

    notifier->send(kPlaybackNoRecording, 4);   // same thread: at once
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].lParam, 4);

    // The post is queued ahead of the send, which fixes the order checked below: got[1] is the
    // ended message, got[2] the one with -1.
    std::thread engineThread([&] {
        notifier->post(kPlaybackEnded, 0);
        notifier->send(kPlaybackNoRecording, -1);   // blocks until the receiver's loop ran it
    });
    // Events must be processed before the join. The send blocks the engine thread until this
    // thread's loop has run the call, so joining first would deadlock.
    EXPECT_TRUE(waitFor(
        [&] {
            QCoreApplication::processEvents();
            return got.size() == 3;
        },
        10'000, 1));
    engineThread.join();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1].wParam, kPlaybackEnded);
    EXPECT_EQ(got[2].lParam, -1);
    for (const Received& r : got)
        EXPECT_EQ(r.thread, std::this_thread::get_id());

    unregisterPlaybackReceiver(token);
    notifier->post(kPlaybackEnded, 0);
    notifier->send(kPlaybackEnded, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(got.size(), 3u) << "nothing reaches an unregistered token";
}

// The post is made while the token is still valid, and the receiver goes before the event loop
// runs. No call may arrive, so a post must not run at once even on the receiver's own thread, and
// the token has to be checked again at delivery.
TEST(PlaybackNotify, AQueuedCallForATokenGoneMeanwhileIsDropped) {
    auto system = std::make_unique<MyLib::SYS_INFO_S>();
    QObject receiver;
    int calls = 0;
    system->MainWnd = registerPlaybackReceiver(&receiver, [&](uint32_t, int, intptr_t) { ++calls; });
    auto notifier = makeTokenNotifier(system.get());
    notifier->post(kPlaybackEnded, 0);
    unregisterPlaybackReceiver(system->MainWnd);
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
}

TEST(SharedSlotOutput, PicturesLargerThanTheRecordAreRefusedAndTextAndSoundAreBounded) {
    auto info = std::make_unique<MyLib::PB_INFO_S>();
    auto video = std::make_unique<MyLib::VIDEO_D_S>();
    auto text = std::make_unique<MyLib::TEXT_S>();
    auto audio = std::make_unique<MyLib::AUDIO_D_S>();
    internal::SharedSlotOutput out(info.get(), video.get(), text.get(), audio.get());

    BITMAPINFOHEADER header {};
    header.biWidth = 2592;
    header.biHeight = 1944;
    std::vector<uint8_t> big(2592 * 2048 * 3 / 2, 9);   // a 5-megapixel picture
    // 2592 x 1944 at 1.5 bytes a pixel is 7,558,272 bytes, which fits; 2592 x 2048 needs 7,962,624
    // and is refused.
    EXPECT_TRUE(out.putPicture(header, big.data(), 2592 * 1944 * 3 / 2));
    EXPECT_EQ(video->Bih.biWidth, 2592);
    header.biHeight = 2048;
    EXPECT_FALSE(out.putPicture(header, big.data(), big.size()));
    EXPECT_EQ(video->Bih.biHeight, 1944) << "nothing of the refused picture is written";

    // Sound is cut, not refused: 20,000 bytes come in and 16,000 are kept, still with their time.
    std::vector<uint8_t> pcm(20'000, 3);
    out.setSound(77, pcm.data(), pcm.size());
    EXPECT_EQ(audio->Length, 16'000u);
    EXPECT_EQ(audio->Time, 77u);

    const std::string name(100, 'n');
    out.setCamName(name);
    // Reading the name as a C string gives exactly 64 characters, so a zero byte has to follow the
    // last one kept.
    EXPECT_EQ(std::string(info->CamName), std::string(64, 'n'));
}

} // namespace
} // namespace dud::test
