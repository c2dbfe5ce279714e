// The console's smart search on a slot played from a test recorder: the real dialogs, the
// console environment, the engine feeding pictures and running the motion search.

#include <ferrolan/Ferrolan.h>

#include <consoleshared/CEnvObj.h>
#include <dovrakin/CPlayback.h>
#include <fennick/SearchEnvironment.h>
#include <recfixture/RecFixture.h>
#include <rpbrecorder/RpbRecorder.h>
#include <testsupport/EventPump.h>
#include <testsupport/ModalAnswerer.h>
#include <testsupport/TestEnvironment.h>
#include <testsupport/WaitFor.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace dud::test {
namespace {

namespace fs = std::filesystem;
constexpr uint64_t kT0 = 1406678400000 + 10 * 3'600'000;   // 2014-07-30 10:00 UTC
enum { kOk = 1, kMotionStart = 16000 };
using dud::test::kHangMs;

// The play pane's side of the searches, as the console player answers the callback.
struct Pane {
    CPlayback* playback = nullptr;
    CShmPlaybackCamVideo video;
    // Handed to the engine by address on event 3, so it lives here rather than in the callback.
    // found is only read on this side; its value comes from the running search.
    CPlayback::stDef_MotionSearch record {};
    std::vector<int> events;
    int feeds = 0;

    // Kind 0 asks for pictures and is answered by letting the engine feed the sequential dialog.
    // Kind 1 carries a motion search event, which is logged before it is acted on, so events holds
    // the order of arrival. The owner must be the Pane given to the search call, because it is
    // cast back unchecked by the language.
    static int callback(void* owner, int kind, void* dialog, int event) {
        auto* self = static_cast<Pane*>(owner);
        if (kind == 0) {
            ++self->feeds;
            self->playback->m_S_GetSequentialSeachGOP(dialog);
            return 0;
        }
        if (kind != 1)
            return 0;
        self->events.push_back(event);
        CPlayback& pb = *self->playback;
        const auto pause = [&] { pb.m_S_SetControl(MyLib::CPlayBack::PBC_PAUSE, nullptr); };
        auto* picture = self->video.m_F_p_GetData();
        switch (event) {
        case 0:
            gLib_S_SetImage(dialog, picture->stBmpInfo, self->video.m_F_p_GetPixels(), picture->nFrameTime, true);
            break;
        case 1: pause(); pb.m_S_SetPlayTime(self->record.found, true); break;
        case 2: pause(); pb.m_S_SetPlayTime(self->record.start, true); break;
        case 3:
            // Read from the dialog anew at each start, so a search started after a find can differ
            // from a first one.
            self->record.stepFirst = gLib_F_b_Find(dialog);
            self->record.dialog = dialog;
            pb.m_S_SetControl(MyLib::CPlayBack::PBC_MOTION, &self->record);
            break;
        case 4: pause(); pb.m_S_SetPlayTime(self->record.current, true); break;
        case 5:
            pause();
            self->record.current = self->record.start;
            pb.m_S_SetPlayTime(self->record.start, true);
            break;
        default: break;
        }
        return 0;
    }
};

// Plays a 20 second recording through slot 0 from a recorder on the local host. The order in SetUp
// matters: the files are written before the recorder starts, its port is read after that, and the
// camera record is filled before the play list points the engine to it.
class RemoteSearch : public testing::Test {
protected:
    void SetUp() override {
        root = tempDir() + "/ferrolan_" + testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(root);
        RecFixture fixture({root});
        VideoPlan plan;
        plan.channel = 2;
        plan.startMs = kT0;
        plan.seconds = 20;
        plan.width = 160;
        plan.height = 120;
        fixture.writeVideo(plan);
        RpbRecorderOptions options;
        options.roots = {root};
        ASSERT_TRUE(recorder.start(options));

        ASSERT_EQ(info.m_F_n_Init(0, true), 1);
        ASSERT_EQ(pane.video.m_F_n_Init(0, true), 1);
        ASSERT_EQ(text.m_F_n_Init(0, true), 1);
        auto* camera = info.m_F_p_GetData();
        camera->nCamera = 2;
        std::strcpy(camera->szAddress, "127.0.0.1");
        camera->nPort = recorder.port();
        CPlayback::stDef_SetPlayInfo list;
        list.nChannel = 1;
        list.pInfo[0] = camera;
        list.pVideo[0] = pane.video.m_F_p_GetData();
        list.pText[0] = text.m_F_p_GetData();
        list.nStartTime = kT0;
        // The play range reaches 40 seconds beyond the 20 seconds recorded.
        list.nEndTime = kT0 + 60'000;
        list.pRecordMask = mask.data();
        playback.m_S_SetSysInfo(&env, nullptr);
        playback.m_S_SetPlayInfo(list);
        ASSERT_EQ(playback.vm_nChannel, 1);
        playback.m_S_SetPlayTime(kT0, true);
        // The motion test takes its start time from this picture, so it must be there before the
        // test body runs.
        ASSERT_TRUE(pane.video.m_F_b_HasPicture());
        pane.playback = &playback;
    }

    std::string root;
    std::string mask = "11111";
    RpbRecorder recorder;
    CEnvObj env;
    CShmPlaybackCamInfo info;
    CShmPlaybackCamText text;
    Pane pane;
    // Declared last so that it is destroyed first: the play list gave it pointers into mask and
    // the slot's records.
    CPlayback playback;
};

// Samples every fourth pixel in both directions and looks for one brighter than grey 40. Pure
// green is excluded separately, since qGray gives it 255 * 16 / 32 = 127 and it would otherwise
// pass as picture.
bool drawsSomething(QWidget* view) {
    const QImage shot = view->grab().toImage();
    for (int y = 0; y < shot.height(); y += 4)
        for (int x = 0; x < shot.width(); x += 4)
            if (qGray(shot.pixel(x, y)) > 40 && shot.pixel(x, y) != qRgb(0, 255, 0))
                return true;
    return false;
}

TEST_F(RemoteSearch, SequentialSearchShowsTheRecordersPicturesAndReturnsThePickedTime) {
    ModalAnswerer answerer;
    // Registered before the search call, because that call blocks in the modal dialog and the
    // answer has to run meanwhile. A failed ASSERT in here leaves only the lambda, not the test.
    answerer.expectDialog("Sequential Search", [&](QDialog* d) {
        ASSERT_TRUE(pumpUntil([&] { return pane.feeds >= 1; }, kHangMs));
        auto* first = d->findChild<QWidget*>(QStringLiteral("FastView0"));
        auto* fourth = d->findChild<QWidget*>(QStringLiteral("FastView3"));
        ASSERT_NE(first, nullptr);
        ASSERT_NE(fourth, nullptr);
        EXPECT_TRUE(pumpUntil([&] { return drawsSomething(first); }, kHangMs)) << "a picture from the remote slot";
        QTest::mouseClick(fourth, Qt::LeftButton, {}, QPoint(20, 20));
        QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(20, 20));
        auto* ok = d->findChild<QPushButton*>(QStringLiteral("Button%1").arg(kOk));
        ASSERT_NE(ok, nullptr);
        EXPECT_TRUE(ok->isEnabled());
        ok->click();
    });
    const SearchTime picked = gLib_F_n_SequentialSearch(&env, playback.m_F_n_GetCamID(0), kT0, kT0 + 20'000, &pane,
                                                        &Pane::callback, nullptr);
    EXPECT_EQ(answerer.pending(), 0);
    // Also fails on 0, the result when no time was picked.
    EXPECT_GT(picked, kT0);
    EXPECT_LT(picked, kT0 + 20'000);
}

TEST_F(RemoteSearch, MotionSearchRunsOnTheRemoteSlotAndJumpsToWhatItFound) {
    pane.record.slot = 0;
    // The search starts from the frame on show. Event 3 passes this record on, so slot and start
    // must be filled before the dialog opens.
    pane.record.start = pane.video.m_F_p_GetData()->nFrameTime;
    ModalAnswerer answerer;
    answerer.expectDialog("Motion Search", [&](QDialog* d) {
        auto* reference = d->findChild<QWidget*>(QStringLiteral("ReferenceView"));
        ASSERT_NE(reference, nullptr);
        // Drags over nearly the whole reference view, leaving two pixels free on each side: in a
        // view 160 wide, x runs from 2 to 157.
        QTest::mousePress(reference, Qt::LeftButton, {}, QPoint(2, 2));
        QTest::mouseMove(reference, QPoint(reference->width() - 3, reference->height() - 3));
        QTest::mouseRelease(reference, Qt::LeftButton, {}, QPoint(reference->width() - 3, reference->height() - 3));
        auto* start = d->findChild<QPushButton*>(QStringLiteral("Button%1").arg(kMotionStart));
        ASSERT_NE(start, nullptr);
        start->click();
        // The engine searches the recorder's frames until a change of colour is found.
        ASSERT_TRUE(pumpUntil([&] {
            // Either event ends the wait; the check after it tells whether there was a find.
            return std::find(pane.events.begin(), pane.events.end(), 4) != pane.events.end() ||
                   std::find(pane.events.begin(), pane.events.end(), 5) != pane.events.end();
        }, kHangMs));
        EXPECT_TRUE(gLib_F_b_Find(d));
        d->findChild<QPushButton*>(QStringLiteral("Button%1").arg(kOk))->click();
    });
    gLib_S_MotionSearch(&env, &pane, &Pane::callback, nullptr);
    ASSERT_GE(pane.events.size(), 3u);
    EXPECT_EQ(pane.events[0], 0);
    EXPECT_EQ(pane.events[1], 3);
    EXPECT_EQ(pane.events.back(), 1);
    EXPECT_GT(pane.record.found, pane.record.start);
    EXPECT_LE(pane.record.found, kT0 + 20'000);
    // Compares whole seconds, so the playing time may differ slightly from the find: kT0 + 5040
    // and kT0 + 5960 agree, kT0 + 5990 and kT0 + 6010 do not.
    EXPECT_EQ(playback.m_F_n_GetPlayTime() / 1000, pane.record.found / 1000) << "jumped to the find";
}

TEST(ConsoleEnvironment, TextsFromTheConsoleLookupAndTheSaveFolderKept) {
    CEnvObj env;
    TIME_ZONE_INFORMATION zone {};
    const auto environment = ferrolan::makeConsoleEnvironment(&env, &zone);
    EXPECT_EQ(environment->text("NoSuchKey", "Fallback", 2165), "Fallback");
    EXPECT_EQ(environment->timeZone(), &zone);
    // Holds only while no folder is stored in the settings yet.
    EXPECT_EQ(environment->preSavePath(), "");
    environment->setPreSavePath("/tmp/searches");
    // A second adapter, without an environment object, reads the folder back, so it is kept in the
    // settings and not in the adapter or in CEnvObj.
    EXPECT_EQ(ferrolan::makeConsoleEnvironment(nullptr, nullptr)->preSavePath(), "/tmp/searches");
    EXPECT_EQ(ferrolan::makeConsoleEnvironment(nullptr, nullptr)->text("OK", "OK", 2165), "OK");
}

} // namespace
} // namespace dud::test
