// The console playback library against test recorders in processes of their own on loopback:
// the same frames as the local loader, sixteen slots from two recorders on one clock, slider
// and jumps, an unreachable and a killed recorder, hostile replies; and the wire tables'
// conversion.

#include "CRemoteRecordSource.h"
#include "ConsoleSlotOutput.h"
#include "SlotRecords.h"

#include <dovrakin/CPlayback.h>

#include <consoleshared/CEnvObj.h>
#include <consoleshared/CShareMemSystem.h>
#include <pennisk/Pennisk.h>
#include <drumlet/RecordFormats.h>
#include <recfixture/RecFixture.h>
#include <sarnoth/ShareRecords.h>
#include <rpbrecorder/RpbRecorder.h>
#include <testsupport/ClosedPort.h>
#include <testsupport/FullListener.h>
#include <testsupport/TestEnvironment.h>
#include <testsupport/WaitFor.h>
#include <tolliver/RpbPackets.h>

#include <QCoreApplication>
#include <QImage>
#include <QObject>
#include <QString>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace dud::test {
namespace {

namespace fs = std::filesystem;
using dud::dovrakin::internal::ConsoleSlotOutput;
using dud::dovrakin::internal::RemoteTarget;

// Milliseconds since 1970: midnight plus ten hours of 3'600'000 ms. The recordings made by the
// fixture begin here, so the cases give frame times as offsets from it.
constexpr uint64_t kStart = 1406678400000 + 10 * 3'600'000;   // 2014-07-30 10:00 UTC

struct Owner : CPlaybackOwner {
    // Guards the three lists below: the engine reports from its threads, the test reads them.
    std::mutex mutex;
    std::vector<std::u16string> texts;
    std::vector<int> noRecording;
    // The number is the code that comes with the notice. The cases expect 2 for a recorder that
    // could not be reached and 1 for a connection that ended after it was up.
    std::vector<std::pair<int, stDef_ConnectionNotice>> connections;
    void m_S_OnPlaybackText(const std::u16string& text) override {
        std::lock_guard lock(mutex);
        texts.push_back(text);
    }
    void m_S_OnNoRecording(int slot) override {
        std::lock_guard lock(mutex);
        noRecording.push_back(slot);
    }
    void m_S_OnPlaybackMessage(int, intptr_t) override {}
    void m_S_OnConnection(int wParam, std::unique_ptr<stDef_ConnectionNotice> notice) override {
        std::lock_guard lock(mutex);
        // On a null notice the assertion leaves the method, so the copy below does not read
        // through it; the guard releases the mutex on that way out too.
        ASSERT_TRUE(notice);
        connections.emplace_back(wParam, *notice);
    }
    // Takes the mutex itself, so it must not be called by a thread that already holds it:
    // std::mutex is not recursive.
    size_t connectionCount() {
        std::lock_guard lock(mutex);
        return connections.size();
    }
};

// Events of the owner's thread (this one) run while waiting.
template <typename Pred>
bool pump(Pred pred, int timeoutMs) {
    // Events run before the predicate is tried, so it sees what they have just delivered. With a
    // predicate that stays false this is a fixed wait that still delivers events; the cases use
    // that to give an unwanted report time to arrive.
    return waitFor([&] {
        QCoreApplication::processEvents();
        return pred();
    }, timeoutMs, 10);
}

// Folds the pixels behind the header into one number, by xor and then multiply, so the order of
// the bytes counts as well as their values. The slot must hold a picture, since its size is taken
// from the header.
uint64_t checksum(const CShmPlaybackCamVideo::st_VideoDecInfo& video) {
    const auto* p = reinterpret_cast<const uint8_t*>(&video) + sizeof video;
    // One and a half bytes per pixel: 160 x 120 gives 19200 * 3 / 2 = 28800 bytes. The height must
    // not be negative, as it would become a huge unsigned size.
    const size_t n = static_cast<size_t>(video.stBmpInfo.biWidth) * video.stBmpInfo.biHeight * 3 / 2;
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < n; ++i)
        h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

class RemotePlayback : public testing::Test {
protected:
    void SetUp() override {
        // The slots' blocks as a new process has them: unmade, whatever a case before left.
        dud::dovrakin::forgetPlaybackBlocks();
        // The folder carries the case's name, so cases do not share recordings. A parameterised
        // case has a slash in its name, as in ACancelEndsTheWaitForIt/export, and so gets a folder
        // one level deeper. What an earlier run left is removed, because some cases compare whole
        // folders.
        base = tempDir() + "/dovrakin_" + testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(base);
        playback.m_S_SetOwner(&owner, &context);
        // With this maximum, slider position 1000 is the middle of the span.
        playback.m_S_SetMaxSlider(2000);
    }
    // Cases shorten or lengthen the time-outs new targets start with; the next case starts with
    // the shipped ones.
    void TearDown() override {
        auto& t = dud::dovrakin::internal::remoteTimeouts();
        t.connectMs = 3000;
        t.replyMs = 10000;
        t.keepAliveMs = 5000;
    }
    // A recording root with `cameras` channels of `seconds` of video each (and text on camera 0).
    std::vector<std::string> record(const std::string& name, int cameras, int seconds) {
        std::vector<std::string> roots {base + "/" + name};
        RecFixture fixture(roots);
        for (int c = 0; c < cameras; ++c) {
            VideoPlan plan;
            plan.channel = c;
            plan.startMs = kStart;
            plan.seconds = seconds;
            // The number in the name lets later checks tell which camera reached a slot: camera 4
            // must show up as Cam4, and the snapshot of camera 1 must have Cam1 in its file name.
            plan.camName = "Cam" + std::to_string(c);
            plan.width = 160;
            plan.height = 120;
            fixture.writeVideo(plan);
        }
        fixture.writeText(0, kStart, seconds);
        return roots;
    }
    bool startRecorder(RpbRecorder& recorder, const std::string& name, int cameras, int seconds,
                       RpbRecorderOptions options = {}) {
        // The recordings are on disk before the recorder starts. The options are a copy, so the
        // caller's stay as they were, and roots set by the caller are replaced.
        options.roots = record(name, cameras, seconds);
        return recorder.start(options);
    }
    // Slot i plays camera cameras[i] of the recorder on ports[i].
    CPlayback::stDef_SetPlayInfo playList(const std::vector<int>& cameras, const std::vector<int>& ports) {
        // Binds and clears the slots' blocks as well as filling in the list. Both vectors must
        // have the same length, at most 16, because ports and records are indexed by the camera's
        // position. The result holds pointers into the fixture (records, sound block, mask and
        // cancel token), so it must not be used after the fixture is gone.
        CPlayback::stDef_SetPlayInfo info;
        info.nChannel = static_cast<int>(cameras.size());
        for (size_t i = 0; i < cameras.size(); ++i) {
            const int slot = static_cast<int>(i);
            EXPECT_TRUE(records[i].map(slot)) << slot;
            auto* record = records[i].info.m_F_p_GetData();
            *record = {};
            record->nCamera = cameras[i];
            std::strcpy(record->szAddress, "127.0.0.1");
            std::strcpy(record->szPassword, "secret");
            record->nPort = ports[i];
            *records[i].video.m_F_p_GetData() = {};
            info.pInfo[i] = record;
            info.pVideo[i] = records[i].video.m_F_p_GetData();
            info.pText[i] = records[i].text.m_F_p_GetData();
        }
        audio.m_F_n_Init(true);
        info.pAudio = audio.m_F_p_GetData();
        // The window opens a second before the first frame and closes 60 s after it, while the
        // longest recording here lasts 30 s, so it covers each recording whole.
        info.nStartTime = kStart - 1000;
        info.nEndTime = kStart + 60'000;
        info.pRecordMask = mask.data();
        info.pCancel = &cancel;
        return info;
    }
    // The engine writes the slot from its own threads, so the time is read through the accessor
    // meant for readers on other threads, not as a plain field.
    uint64_t shown(int slot) { return CShmDecVideo::s_F_n_FrameTimeOf(*records[slot].video.m_F_p_GetData()); }
    uint8_t noVideo(int slot) { return dovrakin::noVideo(*records[slot].info.m_F_p_GetData()) ? 1 : 0; }

    std::string base;
    std::string mask = "11111";
    std::atomic<bool> keepGoing {true};   // the local engine's
    dud::platform::CancelToken cancel;
    Owner owner;
    QObject context;
    CEnvObj env;   // outlives the playback
    SlotRecords records[16];
    CShmPlaybackAudio audio;
    // Declared last and so destroyed first: the owner, context, environment, slot records and
    // cancel token that it was given by address are still there while it shuts down.
    CPlayback playback;
};

TEST_F(RemotePlayback, StepsThroughTheSameFramesAsTheLocalLoader) {
    RpbRecorder recorder;
    ASSERT_TRUE(startRecorder(recorder, "one", 3, 3));
    const std::vector<std::string> roots {base + "/one"};
    playback.m_S_SetSysInfo(nullptr, nullptr);
    playback.m_S_SetPlayInfo(playList({2}, {recorder.port()}));
    ASSERT_EQ(playback.vm_nChannel, 1);
    // The camera is asked for by slot; slot 1 is not in this play list and answers -1.
    EXPECT_EQ(playback.m_F_n_GetCamID(0), 2);
    EXPECT_EQ(playback.m_F_n_GetCamID(1), -1);

    // The same camera through the local loader, into a slot of its own.
    SlotRecords localSlot;
    // The play list uses slot 0 only, so with slot 15 the two engines write to separate blocks.
    ASSERT_TRUE(localSlot.map(15));
    localSlot.info.m_F_p_GetData()->nCamera = 2;
    // The folder is the one the recorder serves, so a difference between the two slots comes from
    // the way the frames travelled, not from the recording.
    std::vector<std::string> localRoots = roots;
    MyDef::st_PB_PathInfo paths {&localRoots, nullptr, nullptr};
    MyLib::CPlayBack local;
    local.m_S_SetSysInfo(nullptr, &paths);
    std::vector<std::unique_ptr<corvanel::SlotOutput>> outputs;
    outputs.push_back(std::make_unique<ConsoleSlotOutput>(localSlot.info.m_F_p_GetData(), localSlot.video.m_F_p_GetData(),
                                                          localSlot.text.m_F_p_GetData(), nullptr, RemoteTarget {}));
    // Start, end and mask are those playList gives the remote side. With another window the two
    // spans and their frames could not be compared.
    local.m_S_SetPlayInfo(std::move(outputs), kStart - 1000, kStart + 60'000, mask.data(), nullptr);

    EXPECT_EQ(playback.m_F_n_GetStartTime(), local.m_F_n_GetStartTime());
    EXPECT_EQ(playback.m_F_n_GetEndTime(), local.m_F_n_GetEndTime());
    playback.m_S_SetPlayTime(kStart, true);
    local.m_S_SetPlayTime(kStart, true);
    int pictures = 0;
    // Each pass compares what the slots show and then moves both engines one frame on. The first
    // pass therefore checks the jump to kStart, and the position after the twelfth step is not
    // compared, only its time is looked at below.
    for (int step = 0; step < 12; ++step) {
        SCOPED_TRACE(step);
        ASSERT_EQ(shown(0), localSlot.video.m_F_p_GetData()->nFrameTime);
        EXPECT_EQ(noVideo(0), localSlot.info.m_F_p_GetData()->byNoVideo);
        if (records[0].video.m_F_b_HasPicture()) {
            ++pictures;
            EXPECT_EQ(checksum(*records[0].video.m_F_p_GetData()), checksum(*localSlot.video.m_F_p_GetData()));
        }
        playback.m_S_SetControl(MyLib::CPlayBack::PBC_NEXT, nullptr);
        local.m_S_SetControl(MyLib::CPlayBack::PBC_NEXT, nullptr);
        EXPECT_EQ(playback.m_F_n_GetCurState(), MyLib::CPlayBack::PBC_PAUSE);
    }
    // Pixels are compared only where a picture is there, so without this floor the loop would also
    // pass on two slots that stay empty.
    EXPECT_GE(pictures, 10);
    EXPECT_GT(shown(0), kStart + 1000) << "the steps crossed a GOP";
    EXPECT_EQ(records[0].info.m_F_p_GetData()->szCamName.get(), u"Cam2");
    local.m_S_DelChild();
}

TEST_F(RemotePlayback, SixteenSlotsFromTwoRecordersFollowOnePlayClock) {
    RpbRecorder first, second;
    ASSERT_TRUE(startRecorder(first, "a", 8, 3));
    ASSERT_TRUE(startRecorder(second, "b", 8, 3));
    std::vector<int> cameras, ports;
    for (int i = 0; i < 16; ++i) {
        // Slots 0 to 7 take cameras 0 to 7 of the first recorder and slots 8 to 15 the same
        // numbers of the second. Slot 12 thus plays camera 12 % 8 = 4, which is why its name is
        // expected to be Cam4.
        cameras.push_back(i % 8);
        ports.push_back(i < 8 ? first.port() : second.port());
    }
    playback.m_S_SetSysInfo(nullptr, nullptr);
    playback.m_S_SetPlayInfo(playList(cameras, ports));
    ASSERT_EQ(playback.vm_nChannel, 16);
    // Slider: linear over the span, 0 and the maximum at its edges.
    const uint64_t start = playback.m_F_n_GetStartTime(), end = playback.m_F_n_GetEndTime();
    ASSERT_LT(start, end);
    EXPECT_EQ(playback.m_F_n_GetTmFormSliderPos(0), start);
    EXPECT_EQ(playback.m_F_n_GetTmFormSliderPos(2000), end);
    const uint64_t middle = playback.m_F_n_GetTmFormSliderPos(1000);
    EXPECT_NEAR(static_cast<double>(middle), (start + end) / 2.0, 1000.0);

    // The jump goes to 500 ms, while the wait below asks for pictures from 1000 ms on. A slot that
    // shows only the picture of the jump and does not play does not satisfy it.
    playback.m_S_SetPlayTime(kStart + 500, true);
    double speed = 1.0;
    playback.m_S_SetControl(MyLib::CPlayBack::PBC_PLAY, &speed);
    EXPECT_EQ(playback.m_F_n_GetCurState(), MyLib::CPlayBack::PBC_PLAY);
    // Every slot shows a picture of about the play time.
    ASSERT_TRUE(pump([&] {
        for (int i = 0; i < 16; ++i)
            if (!records[i].video.m_F_b_HasPicture() || shown(i) < kStart + 1000)
                return false;
        return true;
    }, 20000));
    playback.m_S_SetControl(MyLib::CPlayBack::PBC_PAUSE, nullptr);
    // Read after the pause, so the clock is not running on during the comparison. A picture may be
    // 250 ms ahead of it or 1500 ms behind: at kStart + 2000, times from kStart + 500 to kStart +
    // 2250 pass.
    const uint64_t now = playback.m_F_n_GetPlayTime();
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_LE(shown(i), now + 250);
        // The allowance is added to the picture's time rather than taken from the clock, as
        // unsigned times would wrap round below zero.
        EXPECT_GE(shown(i) + 1500, now);
        EXPECT_EQ(noVideo(i), 0);
    }
    EXPECT_EQ(records[12].info.m_F_p_GetData()->szCamName.get(), u"Cam4");
    // A jump shows the picture of the new time at once.
    playback.m_S_SetPlayTime(kStart + 2000, true);
    // Nothing is pumped after the jump, so the call itself must have filled the slots by the time
    // it returns. Slot 3 belongs to the first recorder and slot 11 to the second.
    EXPECT_EQ(shown(3), kStart + 2000);
    EXPECT_EQ(shown(11), kStart + 2000);
    playback.m_S_SetSliderPos(0);
    EXPECT_EQ(playback.m_F_n_GetPlayTime(), start);
    EXPECT_TRUE(owner.connections.empty());
}

TEST_F(RemotePlayback, AnUnreachableRecorderIsReportedOnceAndItsSlotsShowNoVideo) {
    ClosedPort closed;
    RpbRecorder live;
    ASSERT_TRUE(startRecorder(live, "live", 1, 2));
    playback.m_S_SetSysInfo(&env, nullptr);
    // Slots 0 and 1 share the closed port and slot 2 is on the live recorder. This should bring
    // two connection notices but a single text.
    playback.m_S_SetPlayInfo(playList({0, 1, 0}, {closed.port(), closed.port(), live.port()}));
    ASSERT_EQ(playback.vm_nChannel, 3);
    ASSERT_TRUE(pump([&] { return owner.connectionCount() == 2 && !owner.texts.empty(); }, dud::test::kHangMs));
    {
        // Held only while the lists are read. The owner's callbacks take the same mutex, so
        // holding it across the calls into the playback further down could block them.
        std::lock_guard lock(owner.mutex);
        for (const auto& [code, notice] : owner.connections) {
            EXPECT_EQ(code, 2);
            EXPECT_EQ(notice.sHost, "127.0.0.1");
            EXPECT_EQ(notice.nPort, closed.port());
            EXPECT_TRUE(notice.nConnection == 0 || notice.nConnection == 1);
        }
        ASSERT_EQ(owner.texts.size(), 1u) << "one text per recorder";
        EXPECT_NE(QString::fromStdU16String(owner.texts[0]).toStdString().find(std::to_string(closed.port())), std::string::npos);
    }
    playback.m_S_SetPlayTime(kStart + 500, true);
    // The slot may be without a picture or may carry the no-video flag; the one thing ruled out is
    // a picture that is shown as valid video.
    EXPECT_FALSE(records[0].video.m_F_b_HasPicture() && noVideo(0) == 0);
    EXPECT_TRUE(records[2].video.m_F_b_HasPicture());
    EXPECT_EQ(noVideo(2), 0);
}

TEST_F(RemotePlayback, AKilledRecorderReleasesItsSlotWhileTheOtherPlaysOn) {
    RpbRecorder doomed, steady;
    ASSERT_TRUE(startRecorder(doomed, "a", 1, 30));
    ASSERT_TRUE(startRecorder(steady, "b", 1, 30));
    playback.m_S_SetSysInfo(nullptr, nullptr);
    playback.m_S_SetPlayInfo(playList({0, 0}, {doomed.port(), steady.port()}));
    playback.m_S_SetPlayTime(kStart, true);
    double speed = 1.0;
    playback.m_S_SetControl(MyLib::CPlayBack::PBC_PLAY, &speed);
    // Both slots must have played past their first picture, so that the kill meets connections in
    // use.
    ASSERT_TRUE(pump([&] { return shown(0) >= kStart + 400 && shown(1) >= kStart + 400; }, dud::test::kHangMs));
    // SIGKILL cannot be caught, so the recorder gets no chance to say goodbye; the playback has to
    // notice the loss by itself.
    doomed.process().kill(SIGKILL);
    ASSERT_TRUE(pump([&] { return owner.connectionCount() == 1; }, dud::test::kHangMs));
    {
        std::lock_guard lock(owner.mutex);
        EXPECT_EQ(owner.connections[0].first, 1);
        EXPECT_EQ(owner.connections[0].second.nConnection, 0);
        EXPECT_EQ(owner.connections[0].second.nPort, doomed.port());
    }
    // Taken after the loss was reported, so the 1500 ms asked for are played without the killed
    // recorder. The 30 s recording leaves ample room for them.
    const uint64_t later = shown(1) + 1500;
    EXPECT_TRUE(pump([&] { return shown(1) >= later; }, dud::test::kHangMs)) << "the other recorder's slot plays on";
    // Looked at again after that further play, so a loss told a second time in the meantime would
    // be noticed.
    EXPECT_EQ(owner.connectionCount(), 1u);
}

// The set-up's cancel belongs to the caller's wait dialog, gone once the set-up ends: a
// connection lost later is still told, and nothing reads the caller's token then.
TEST_F(RemotePlayback, AConnectionLostAfterTheSetUpIsToldWhenTheSetUpsCancelIsGone) {
    RpbRecorder doomed;
    ASSERT_TRUE(startRecorder(doomed, "gone", 1, 30));
    playback.m_S_SetSysInfo(nullptr, nullptr);
    auto setUpCancel = std::make_unique<dud::platform::CancelToken>();
    CPlayback::stDef_SetPlayInfo info = playList({0}, {doomed.port()});
    // playList has put the fixture's token here, which lives as long as the playback does. This
    // case needs one it can destroy in between.
    info.pCancel = setUpCancel.get();
    playback.m_S_SetPlayInfo(info);
    ASSERT_EQ(playback.vm_nChannel, 1);
    // From here on the pointer handed over in the play list dangles, so the report of the loss
    // must come about without it.
    setUpCancel.reset();
    doomed.process().kill(SIGKILL);
    ASSERT_TRUE(pump([&] { return owner.connectionCount() == 1; }, dud::test::kHangMs));
    // The guard goes at the end of the body, before the fixture is destroyed, so a report made
    // while the playback shuts down can still take the mutex.
    std::lock_guard lock(owner.mutex);
    EXPECT_EQ(owner.connections[0].first, 1);
    EXPECT_EQ(owner.connections[0].second.nPort, doomed.port());
}

TEST_F(RemotePlayback, OnlyTheFocusedSlotIsHeardAndOnlyWhileTheAudioSourceIsPlayback) {
    RpbRecorder recorder;
    ASSERT_TRUE(startRecorder(recorder, "s", 2, 20));
    {
        // The sound goes into the folder the recorder already serves, before the set-up asks for
        // it, and for camera 1 only. Camera 0 stays silent, which the first half of the case
        // relies on.
        RecFixture fixture({base + "/s"});
        fixture.writeAudio({1, AudioCodec::G711ULaw, kStart, 20, 200, 60});
    }
    nsDUD::stDef_SYS_INFO* system = env.m_F_p_GetShmSystem(true);
    ASSERT_NE(system, nullptr);
    const auto focus = [&](int32_t slot) { consoleshared::setPlayerFocus(*system, slot); };
    focus(0);
    // 2 selects the playback as the audio source; the 1 set further down stands for another
    // source.
    consoleshared::setAudioSource(*system, 2);
    playback.m_S_SetSysInfo(&env, nullptr);
    playback.m_S_SetPlayInfo(playList({0, 1}, {recorder.port(), recorder.port()}));
    auto* sound = reinterpret_cast<dovrakin::internal::SoundBlock*>(audio.m_F_p_GetData());
    const auto soundTime = [&] { return dovrakin::internal::soundTime(*sound); };
    playback.m_S_SetPlayTime(kStart, true);
    double speed = 1.0;
    playback.m_S_SetControl(MyLib::CPlayBack::PBC_PLAY, &speed);
    // Camera 0 has no sound: while it has the focus nothing is heard.
    ASSERT_TRUE(pump([&] { return shown(1) >= kStart + 1500; }, dud::test::kHangMs));
    // By now slot 1 has played 1500 ms of a camera with sound, so sound let through from a slot
    // without the focus would have left its time in the block.
    EXPECT_EQ(soundTime(), 0u);
    focus(1);
    ASSERT_TRUE(pump([&] { return soundTime() != 0; }, dud::test::kHangMs));
    EXPECT_GT(sound->length, 0u);
    // Another audio source: the sound stops moving on.
    consoleshared::setAudioSource(*system, 1);
    // The first wait lets a block already on its way arrive. Only then is the time noted, and
    // after another second it must be the same.
    pump([] { return false; }, 300);
    const uint64_t stopped = soundTime();
    pump([] { return false; }, 1000);
    EXPECT_EQ(soundTime(), stopped);
}

// What ends the wait here is the cancel token handed over in the play list; the fixture's
// keepGoing flag plays no part.
TEST_F(RemotePlayback, SetUpStopsWaitingWhenTheKeepGoingFlagTurnsFalse) {
    RpbRecorder silent;
    RpbRecorderOptions options;
    options.stall = true;
    ASSERT_TRUE(startRecorder(silent, "k", 1, 2, options));
    // A reply time-out far past the hang bound: only the cancel ends the wait in time.
    dud::dovrakin::internal::remoteTimeouts().replyMs = dud::test::kPastHangMs;
    playback.m_S_SetSysInfo(nullptr, nullptr);
    // The set-up blocks this thread until it is done, so the cancel has to come from another one.
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cancel.cancel();
    });
    // The canceller's 300 ms may have begun before this reading, so the measured time can come out
    // slightly below 300. The lower bound of 250 allows for that and still shows that the set-up
    // was waiting.
    const int64_t before = platform::monotonicMs();
    playback.m_S_SetPlayInfo(playList({0}, {silent.port()}));
    const int64_t took = platform::monotonicMs() - before;
    canceller.join();
    EXPECT_GE(took, 250);
    EXPECT_LT(took, dud::test::kHangMs) << "long before the recorder's reply time-out";
    EXPECT_FALSE(records[0].video.m_F_b_HasPicture() && noVideo(0) == 0);
}

// A cancel ends the connect to a recorder that takes no connection at once, not at the
// connect's own time-out, and the owner hears nothing of the connection it gave up.
TEST_F(RemotePlayback, ACancelEndsTheConnect) {
    FullListener full;
    ASSERT_NE(full.port(), 0);
    auto& t = dud::dovrakin::internal::remoteTimeouts();
    // Here the wait is for the connection and not for an answer, so it is the connect time-out
    // that is moved past the hang bound.
    t.connectMs = dud::test::kPastHangMs;
    playback.m_S_SetSysInfo(nullptr, nullptr);
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cancel.cancel();
    });
    const int64_t before = platform::monotonicMs();
    playback.m_S_SetPlayInfo(playList({0}, {full.port()}));
    const int64_t took = platform::monotonicMs() - before;
    canceller.join();
    EXPECT_GE(took, 250) << "ended before the cancel";
    // Only a hang bound, far below the connect's own time-out.
    EXPECT_LT(took, dud::test::kHangMs);
    // A notice would reach the owner through this thread's events, so they are run for a while
    // first; otherwise the empty list would prove little.
    pump([] { return false; }, 300);
    std::lock_guard lock(owner.mutex);
    EXPECT_TRUE(owner.connections.empty()) << "a cancelled connect is no failed one";
}

TEST_F(RemotePlayback, SnapshotsOfOneAndAllSlotsAreSaved) {
    RpbRecorder recorder;
    ASSERT_TRUE(startRecorder(recorder, "p", 2, 2));
    playback.m_S_SetSysInfo(nullptr, nullptr);
    playback.m_S_SetPlayInfo(playList({0, 1}, {recorder.port(), recorder.port()}));
    playback.m_S_SetPlayTime(kStart + 400, true);
    ASSERT_TRUE(records[0].video.m_F_b_HasPicture());
    ASSERT_TRUE(records[1].video.m_F_b_HasPicture());
    const QString folder = QString::fromStdString(base + "/shots");
    ASSERT_TRUE(pennisk::setSnapshotFolder(folder));
    const auto name = [&](int slot) {
        // The slot holds the name as UTF-16 while the snapshot takes a byte string; going through
        // QString gives UTF-8.
        return QString::fromStdU16String(records[slot].info.m_F_p_GetData()->szCamName.get()).toStdString();
    };
    stDef_SnapshotOne one;
    one.nIndex = 1;
    const auto copyOf = [&](int slot, dud::common::PictureCopy& copy) {
        // A slot can be rewritten while it is being copied, so the copy reports whether it got a
        // whole picture, and only such a copy is accepted. Nothing is playing here, so the first
        // try is expected to succeed.
        return dud::common::copyPicture(CShmDecVideo::s_F_o_Live(records[slot].video.m_F_p_GetData(),
                                                                 CShmPlaybackCamVideo::vs_nPictureBytes),
                                        copy) == dud::common::PictureRead::Whole;
    };
    ASSERT_TRUE(copyOf(1, one.oPicture));
    one.sCamName = name(1);
    const auto single = pennisk::saveOne(one);
    ASSERT_EQ(single.files.size(), 1) << single.error.toStdString();
    EXPECT_TRUE(single.files[0].contains("Cam1"));
    stDef_SnapshotAll all;
    all.nCount = 2;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(copyOf(i, all.oPicture[i]));
        all.nCamIdx[i] = playback.m_F_n_GetCamID(i);
        all.sCamName[i] = name(i);
    }
    const auto both = pennisk::saveAll(all);
    ASSERT_EQ(both.files.size(), 2) << both.error.toStdString();
    // The files are read back from disk. One that cannot be decoded gives a null image of width 0
    // and fails the check against the recorded 160 x 120.
    for (const QString& file : both.files) {
        QImage image(file);
        EXPECT_EQ(image.width(), 160) << file.toStdString();
        EXPECT_EQ(image.height(), 120);
    }
}

// Maps each file's name to its contents, so comparing two maps checks names, number and bytes at
// once, whatever order the directory lists them in. The folder must exist, or the iterator throws;
// subfolders are not searched.
std::map<std::string, std::string> filesIn(const std::string& folder) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) {
        std::ifstream in(e.path(), std::ios::binary);
        out[e.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return out;
}

TEST_F(RemotePlayback, AnExportThroughTheRecorderWritesWhatTheLocalLoaderWrites) {
    RpbRecorder recorder;
    ASSERT_TRUE(startRecorder(recorder, "x", 2, 4));
    playback.m_S_SetSysInfo(nullptr, nullptr);
    fs::create_directories(base + "/remote");
    fs::create_directories(base + "/local");

    CShmPlaybackCamInfo::stDef_Info camera {};
    // No play list is set in this case: the export finds its recorder through the address and port
    // in this record.
    camera.nCamera = 0;   // the camera with text: cue texts too
    std::strcpy(camera.szAddress, "127.0.0.1");
    camera.nPort = recorder.port();
    std::atomic<int32_t> percent {0};
    CPlayback::stDef_ConvertToAvi order;
    order.sFolder = base + "/remote";
    order.nStartTime = kStart;
    order.nEndTime = kStart + 60'000;
    order.pCamInfo = &camera;
    order.pRecordMask = mask.data();
    order.pPercent = &percent;
    order.pCancel = &cancel;
    // Both exports get the same template, because the comparison covers file names as well as
    // contents.
    order.sNameTemplate = "Lab-<OriginalName>";
    EXPECT_TRUE(playback.m_F_b_ConvertToAvi(order));
    EXPECT_EQ(percent.load(), 100);

    std::vector<std::string> roots {base + "/x"};
    MyDef::st_PB_PathInfo paths {&roots, nullptr, nullptr};
    MyLib::CPlayBack local;
    local.m_S_SetSysInfo(nullptr, &paths);
    MyLib::PB_INFO_S localCamera {};
    localCamera.Channel = 0;
    std::atomic<int> localPercent {0};
    // The local export gets the same span, mask and template. Its stop flag is keepGoing, which
    // stays true, so it runs to its end.
    EXPECT_TRUE(local.m_F_b_ConvertToAvi((base + "/local").c_str(), kStart, kStart + 60'000, &localCamera, mask.data(),
                                         true, 0x40000000, &localPercent, &keepGoing, "Lab-<OriginalName>"));
    const auto remote = filesIn(base + "/remote");
    // Two empty folders would compare equal, so one of them is checked for files first.
    ASSERT_FALSE(remote.empty());
    EXPECT_EQ(remote, filesIn(base + "/local"));

    // A camera the recorder has no recording of: nothing exported, the owner told (slot -1).
    camera.nCamera = 5;
    // The recorder has cameras 0 and 1 only. The order already points at the camera record, so
    // changing its number is enough; the new folder keeps the files of the first export out of the
    // check.
    order.sFolder = base + "/none";
    fs::create_directories(order.sFolder);
    EXPECT_FALSE(playback.m_F_b_ConvertToAvi(order));
    EXPECT_TRUE(filesIn(order.sFolder).empty());
    std::lock_guard lock(owner.mutex);
    EXPECT_EQ(owner.noRecording, std::vector<int> {-1});
}

// A recorder that answers the tables but never a GOP, keeping the connection with keep-alives:
// a cancel 50 ms into the wait for the first GOPs ends an export, and a set-up (which shows the
// first pictures), long before the reply time-out.
struct GopWaitCase {
    // googletest finds this by its name and prints the case's name in messages instead of the raw
    // bytes of the struct.
    friend void PrintTo(const GopWaitCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    bool exporting;   // else a set-up
};

class NoGopAnswer : public RemotePlayback, public testing::WithParamInterface<GopWaitCase> {
protected:
    void SetUp() override {
        RemotePlayback::SetUp();
        // With the reply time-out past the hang bound, a return within the bound is the work of
        // the cancel. The base's TearDown puts the value back.
        dud::dovrakin::internal::remoteTimeouts().replyMs = dud::test::kPastHangMs;
    }
};

TEST_P(NoGopAnswer, ACancelEndsTheWaitForIt) {
    const std::string log = base + "/requests.log";
    RpbRecorder recorder;
    RpbRecorderOptions options;
    options.hangType = RPBDef::MSG_GOP_V;
    options.hang = "keepalives";
    options.requestLog = log;
    ASSERT_TRUE(startRecorder(recorder, "g", 1, 4, options));
    playback.m_S_SetSysInfo(nullptr, nullptr);

    std::atomic<int64_t> cancelledAt {0};
    // Lets the canceller stop polling the log when the call returns early, so that the join does
    // not wait out the full 15 seconds.
    std::atomic<bool> finished {false};
    std::thread canceller([&] {
        // The recorder holds back its first GOP answer: the caller waits for it.
        EXPECT_TRUE(waitFor([&] {
            // The log is opened anew for each try, because the recorder, a process of its own, may
            // have added to it since. A log that does not exist yet reads as empty and the wait
            // goes on.
            std::ifstream in(log);
            return finished || std::string(std::istreambuf_iterator<char>(in), {}).find("hang") != std::string::npos;
        }, 15000, 5));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Noted before the cancel is given, so the difference taken below covers the whole
        // reaction to it.
        cancelledAt = platform::monotonicMs();
        cancel.cancel();
    });
    const std::string folder = base + "/out";
    fs::create_directories(folder);
    if (GetParam().exporting) {
        CShmPlaybackCamInfo::stDef_Info camera {};
        std::strcpy(camera.szAddress, "127.0.0.1");
        camera.nPort = recorder.port();
        CPlayback::stDef_ConvertToAvi order;
        order.sFolder = folder;
        order.nStartTime = kStart;
        order.nEndTime = kStart + 60'000;
        order.pCamInfo = &camera;
        order.pRecordMask = mask.data();
        order.pCancel = &cancel;
        EXPECT_TRUE(playback.m_F_b_ConvertToAvi(order)) << "a cancel is no failure";
    } else {
        playback.m_S_SetPlayInfo(playList({0}, {recorder.port()}));
        EXPECT_EQ(playback.vm_nChannel, 0) << "a cancelled set-up is undone";
    }
    const int64_t returned = platform::monotonicMs();
    finished = true;
    canceller.join();
    ASSERT_NE(cancelledAt.load(), 0);
    // Only a hang bound, far below the reply time-out the wait would otherwise last.
    EXPECT_LT(returned - cancelledAt.load(), dud::test::kHangMs);
    // For the export this shows that a file already begun is removed. The set-up writes nothing
    // here, so its folder is empty in any case.
    EXPECT_TRUE(filesIn(folder).empty()) << "the file being written goes";
    pump([] { return false; }, 300);
    std::lock_guard lock(owner.mutex);
    EXPECT_TRUE(owner.connections.empty()) << "the caller ended its connection itself";
}

// The empty first argument leaves out the suite prefix, and the lambda supplies the ending, which
// gives names such as NoGopAnswer.ACancelEndsTheWaitForIt/export.
INSTANTIATE_TEST_SUITE_P(, NoGopAnswer,
                         testing::Values(GopWaitCase {"export", true}, GopWaitCase {"setUp", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// One way for a recorder to misbehave. The function sets it in the options before the recorder
// starts; being a plain function pointer, it can be given only lambdas that capture nothing.
struct HostileCase {
    friend void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    void (*apply)(RpbRecorderOptions&);
    bool lost;   // the connection ends (notice 1)
};

class HostileRecorder : public RemotePlayback, public testing::WithParamInterface<HostileCase> {
protected:
    void SetUp() override {
        RemotePlayback::SetUp();
        // Short enough for the hostile recorder, long enough for the good one on a busy machine.
        auto& t = dud::dovrakin::internal::remoteTimeouts();
        t.replyMs = 5000;
        // Lower than the reply time-out, so a recorder that falls silent loses its connection for
        // want of keep-alives before an answer is overdue. SilentRecorder has the two the other
        // way round, 1500 ms for the reply and 5000 ms for the keep-alive.
        t.keepAliveMs = 300;
    }
};

TEST_P(HostileRecorder, GivesNoVideoWhileTheOtherSlotPlays) {
    RpbRecorder hostile, fine;
    RpbRecorderOptions options;
    GetParam().apply(options);
    ASSERT_TRUE(startRecorder(hostile, "h", 1, 3, options));
    ASSERT_TRUE(startRecorder(fine, "f", 1, 3));
    playback.m_S_SetSysInfo(nullptr, nullptr);
    const int64_t before = platform::monotonicMs();
    playback.m_S_SetPlayInfo(playList({0, 0}, {hostile.port(), fine.port()}));
    EXPECT_LT(platform::monotonicMs() - before, 30000) << "set-up returns";
    // A recorder that fails does not shorten the play list, so the good recorder's slot keeps its
    // number 1.
    ASSERT_EQ(playback.vm_nChannel, 2);
    playback.m_S_SetPlayTime(kStart + 500, true);
    EXPECT_FALSE(records[0].video.m_F_b_HasPicture() && noVideo(0) == 0);
    EXPECT_TRUE(records[1].video.m_F_b_HasPicture());
    // The jump asks for 500 ms, where there is no frame, so the slot shows the one before it at
    // 400 ms.
    EXPECT_EQ(shown(1), kStart + 400);
    // Where the connection is not expected to end, the case asks nothing about notices. Where it
    // is, at least one must come, and none may name the good recorder's port.
    if (GetParam().lost) {
        EXPECT_TRUE(pump([&] { return owner.connectionCount() >= 1; }, dud::test::kHangMs));
        std::lock_guard lock(owner.mutex);
        for (const auto& [code, notice] : owner.connections)
            EXPECT_EQ(notice.nPort, hostile.port());
    }
}

INSTANTIATE_TEST_SUITE_P(, HostileRecorder,
                         testing::Values(HostileCase {"garbage", [](RpbRecorderOptions& o) { o.garbage = true; }, false},
                                         HostileCase {"stall", [](RpbRecorderOptions& o) { o.stall = true; }, true},
                                         HostileCase {"dropAfterOneAnswer", [](RpbRecorderOptions& o) { o.dropAfter = 1; },
                                                      true}),
                         [](const auto& info) { return std::string(info.param.name); });

class SilentRecorder : public RemotePlayback {
protected:
    void SetUp() override {
        RemotePlayback::SetUp();
        auto& t = dud::dovrakin::internal::remoteTimeouts();
        t.replyMs = 1500;
        t.keepAliveMs = 5000;   // the connection stays: only the reply time-out ends the wait
    }
};

TEST_F(SilentRecorder, IsToldOnceInTheOwnersLanguageWhileTheOtherPlays) {
    RpbRecorder silent, fine;
    RpbRecorderOptions options;
    options.stall = true;
    ASSERT_TRUE(startRecorder(silent, "s", 1, 3, options));
    ASSERT_TRUE(startRecorder(fine, "f", 1, 3));
    const std::string language = base + "/lang.xml";
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the environment reads it. The expected text below has the host in place of %1 and the
    // port in place of %2, and its first word shows that this file was used.
    std::ofstream(language) << "<root><PbRecorderNoAnswer str=\"Stumm %1 %2\"/></root>";
    ASSERT_NE(env.m_F_p_SetLangXml(language), nullptr);
    playback.m_S_SetSysInfo(&env, nullptr);
    // Slots 0 and 1 share the silent recorder, so a text sent per slot would show up as two.
    playback.m_S_SetPlayInfo(playList({0, 0, 0}, {silent.port(), silent.port(), fine.port()}));
    ASSERT_EQ(playback.vm_nChannel, 3);
    ASSERT_TRUE(pump([&] {
        // Locked inside the predicate, after the events have run. Held around the whole pump, the
        // mutex would still be taken when an event calls the owner on this same thread.
        std::lock_guard lock(owner.mutex);
        return !owner.texts.empty();
    }, 10000));
    pump([] { return false; }, 300);   // a second text would be on its way by now
    {
        std::lock_guard lock(owner.mutex);
        ASSERT_EQ(owner.texts.size(), 1u) << "one text per recorder";
        EXPECT_EQ(QString::fromStdU16String(owner.texts[0]).toStdString(),
                  "Stumm 127.0.0.1 " + std::to_string(silent.port()));
        for (const auto& [code, notice] : owner.connections)
            EXPECT_NE(code, 2) << "it was reached";
    }
    playback.m_S_SetPlayTime(kStart + 500, true);
    EXPECT_FALSE(records[0].video.m_F_b_HasPicture() && noVideo(0) == 0);
    EXPECT_TRUE(records[2].video.m_F_b_HasPicture());
}

TEST_F(SilentRecorder, ACancelledSetUpTellsNothing) {
    RpbRecorder silent;
    RpbRecorderOptions options;
    options.stall = true;
    ASSERT_TRUE(startRecorder(silent, "c", 1, 2, options));
    playback.m_S_SetSysInfo(nullptr, nullptr);
    // The token is cancelled before the set-up even starts, so no second thread is needed, and the
    // outcome does not depend on timing.
    cancel.cancel();
    playback.m_S_SetPlayInfo(playList({0}, {silent.port()}));
    pump([] { return false; }, 300);
    std::lock_guard lock(owner.mutex);
    EXPECT_TRUE(owner.texts.empty());
}

// ---- the wire tables

std::vector<uint8_t> wire(uint32_t count, size_t row, size_t rows, uint8_t fill = 'x') {
    // Builds a table as a recorder sends it: a 4-byte count, then the rows. The count is given
    // apart from the number of rows, so a table can claim more than it carries: a count of 5 with
    // 4 rows. The default fill leaves no zero byte in the rows, so a name in them has no end.
    std::vector<uint8_t> out(4 + rows * row, fill);
    std::memcpy(out.data(), &count, 4);
    return out;
}

TEST(WireTables, VideoRowsLandWhereTheEngineReadsThem) {
    // There is room for three rows but the count says two; the result must have two, so bytes
    // behind the counted rows are left alone.
    auto table = wire(2, RPBDef::kVideoProfileSize, 3, 0);
    for (int i = 0; i < 2; ++i) {
        uint8_t* r = table.data() + 4 + i * RPBDef::kVideoProfileSize;
        r[16] = static_cast<uint8_t>(0x10 + i);   // codec
        // Six bytes for five letters: the closing zero goes along.
        std::memcpy(r + 33, "Lobby", 6);
        // The width takes two bytes, low one first: 0x40 + 0x01 * 256 = 320. The height of 240
        // fits in its low byte, and the high one stays 0 from the fill.
        r[99] = 0x40;                             // width 320
        r[100] = 0x01;
        r[101] = 240;
    }
    const auto out = dud::dovrakin::internal::engineProfileTable(corvanel::kVideo, table.data(), table.size());
    ASSERT_EQ(out.size(), 4 + 2 * drumlet::kVideoRecordSize);
    EXPECT_EQ(drumlet::getU32(out.data()), 2u);
    // The second row is the telling one, because its place depends on the row size on both sides;
    // a wrong step from row to row would not show in the first.
    const uint8_t* second = out.data() + 4 + drumlet::kVideoRecordSize;
    EXPECT_EQ(second[16], 0x11);
    EXPECT_STREQ(reinterpret_cast<const char*>(second + 303), "Lobby");
    EXPECT_EQ(drumlet::getU16(second + 369), 320);
    EXPECT_EQ(drumlet::getU16(second + 371), 240);
}

TEST(WireTables, IndexEntriesKeepTimeAndProfileAndWaitForTheirLength) {
    auto table = wire(2, RPBDef::kIndexEntrySize, 3, 0);
    const uint64_t t = kStart + 1000;
    // The first entry is left zero and the second is filled: it starts at 4 + 10 = 14 with the
    // 8-byte time, and the profile follows at 22. In the converted table entries are 18 bytes
    // long, so the second starts at 4 + 18 = 22, with the profile 12 and the length 14 bytes into
    // it.
    std::memcpy(table.data() + 4 + 10, &t, 8);
    table[4 + 10 + 8] = 1;
    const auto out = dud::dovrakin::internal::engineIndexTable(table.data(), table.size());
    ASSERT_EQ(out.size(), 4 + 2 * 18u);
    EXPECT_EQ(drumlet::getU64(out.data() + 4 + 18), t);
    EXPECT_EQ(drumlet::getU16(out.data() + 4 + 18 + 12), 1);
    // The 10 bytes on the wire are taken up by time and profile, so the length starts as 0.
    EXPECT_EQ(drumlet::getU32(out.data() + 4 + 18 + 14), 0u);
}

struct RefusedCase {
    friend void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    int stream;   // 0: index table
    uint32_t count;
    size_t rows;
    uint8_t fill;
};

class RefusedTables : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedTables, AreNotUsed) {
    const RefusedCase& c = GetParam();
    // The row size has to match the stream, as the count is judged against the number of bytes
    // that follow it.
    const size_t row = c.stream == 0 ? RPBDef::kIndexEntrySize
                     : c.stream == corvanel::kVideo ? RPBDef::kVideoProfileSize
                     : c.stream == corvanel::kAudio ? RPBDef::kAudioProfileSize
                                                    : RPBDef::kTextProfileSize;
    const auto table = wire(c.count, row, c.rows, c.fill);
    const auto out = c.stream == 0 ? dud::dovrakin::internal::engineIndexTable(table.data(), table.size())
                                   : dud::dovrakin::internal::engineProfileTable(c.stream, table.data(), table.size());
    // Refused means no bytes at all, not even a count. That tells it apart from a valid table
    // without rows, which comes back as 4 bytes.
    EXPECT_TRUE(out.empty());
}

// In the first four cases the count claims more rows than follow; the text table has nothing
// behind its count. In the last one the count fits, and the table is refused because the name in
// its row has no closing zero.
INSTANTIATE_TEST_SUITE_P(, RefusedTables,
                         testing::Values(RefusedCase {"indexCountPastLength", 0, 5, 4, 0},
                                         RefusedCase {"indexHugeCount", 0, 0xFFFFFFF0u, 2, 0},
                                         RefusedCase {"audioCountPastLength", corvanel::kAudio, 3, 2, 0},
                                         RefusedCase {"textCountPastLength", corvanel::kText, 1, 0, 0},
                                         RefusedCase {"videoNameWithoutNul", corvanel::kVideo, 1, 2, 'x'}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WireTables, TooShortOrMissingIsRefusedAndTheSpanLimitPassesThrough) {
    // One byte short of the count itself, so there is nothing to read a number of rows from.
    const uint8_t three[3] = {};
    EXPECT_TRUE(dud::dovrakin::internal::engineIndexTable(three, 3).empty());
    EXPECT_TRUE(dud::dovrakin::internal::engineIndexTable(nullptr, 0).empty());
    // This count is a mark and not a number of rows, so it is not refused as running past the end.
    // It comes through as the bare 4 bytes, and the row behind it is dropped.
    const auto limit = wire(0xFFFFFFFFu, RPBDef::kVideoProfileSize, 1, 0);
    const auto out = dud::dovrakin::internal::engineProfileTable(corvanel::kVideo, limit.data(), limit.size());
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(drumlet::getU32(out.data()), 0xFFFFFFFFu);
    // An empty but well-formed table is a table.
    const auto none = wire(0, RPBDef::kTextProfileSize, 1, 0);
    EXPECT_EQ(dud::dovrakin::internal::engineProfileTable(corvanel::kText, none.data(), none.size()).size(), 4u);
}

} // namespace
} // namespace dud::test
