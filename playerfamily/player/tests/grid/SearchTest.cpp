// Smart search from a channel view against the real playback engine over a recording tree made
// at test time, and Fennick's real dialogs: the callback's events move the play position, a
// cancelled motion search returns to the frame it opened on, a sequential search closed without
// a result leaves the position.

#include "GridTestKit.h"

#include "CorvanelTestKit.h"

#include <testsupport/ModalAnswerer.h>
#include <testsupport/WaitFor.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QDateTime>
#include <QFileInfo>
#include <QTimeZone>
#include <QDir>
#include <QTemporaryDir>

#include <quessen/Quessen.h>

#include <gtest/gtest.h>

namespace dud::test {
namespace {

using MyLib::CPBWndView;
using MyLib::CPlayBack;

// The text is compared whole and the first matching child wins. A dialog without such a button
// gives nullptr, so a caller has to check the result before it clicks.
QPushButton* buttonOf(QDialog* dialog, const QString& text) {
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// Each test gets a playing engine with recordings of channel 4 and a grid kit on top of it. kit
// keeps pointers into rig, so rig is declared first and outlives it, and view is valid only while
// kit exists.
class ViewSearch : public ::testing::Test {
protected:
    // The recording is written before the engine is set up over the same 20 seconds. The engine
    // then starts at second 3, which leaves room on both sides for the jumps in the tests.
    void SetUp() override {
        VideoPlan plan;
        plan.channel = 4;
        plan.startMs = kT0;
        plan.seconds = 20;
        rig.fixture->writeVideo(plan);
        rig.setUp({4}, kT0, kT0 + 20'000, true);
        rig.engine.m_S_SetPlayTime(kT0 + 3000, true);
        // The picture arrives some time after the position is set. Without this wait the tests
        // could read the time of a picture that is not there yet.
        ASSERT_TRUE(waitFor([&] { return rig.shownTime(0) != 0; }, dud::test::kHangMs));
        kit = std::make_unique<GridKit>(&rig.env);
        kit->host.engine = &rig.engine;
        view = kit->view(0);
        ASSERT_NE(view->m_F_p_GetPicture(), nullptr);
    }
    // The kit goes first because its host still points at the engine in rig.
    void TearDown() override { kit.reset(); }

    EngineRig rig;
    std::unique_ptr<GridKit> kit;
    CPBWndView* view = nullptr;
};

TEST_F(ViewSearch, CallbackEventsPauseAndJump) {
    CPlayBack::struct_MOTION_SEARCH& search = kit->host.search;
    // The three times differ on purpose: start is second 2, current is second 5 and found is
    // second 8. The position after an event therefore tells which of them the callback used.
    search = {0, nullptr, false, kT0 + 2000, kT0 + 5000, kT0 + 8000};
    struct Step {
        int kind, event;
        uint64_t expected;
    };
    // The order of the rows matters. The last two expect second 2 because the cancel row before
    // them left the position there.
    const Step steps[] = {
        {1, 1, kT0 + 8000},   // OK: the hit
        {1, 4, kT0 + 5000},   // paused: the frame under test
        {1, 2, kT0 + 2000},   // cancel: where the search opened
        {1, 7, kT0 + 2000},   // unknown events and kinds change nothing
        {2, 1, kT0 + 2000},
    };
    double speed = 1.0;
    for (const Step& s : steps) {
        // Playback is started again before every event, so a paused state afterwards can come only
        // from the callback.
        rig.engine.m_S_SetControl(CPlayBack::PBC_PLAY, &speed);
        EXPECT_EQ(CPBWndView::s_F_n_SearchCallback(view, s.kind, nullptr, s.event), 0);
        EXPECT_EQ(rig.engine.m_F_n_GetPlayTime(), s.expected) << s.kind << "/" << s.event;
        // The pause is checked just for the known events of kind 1. The ignored rows promise
        // nothing but an unchanged position.
        if (s.kind == 1 && s.event <= 5) {
            EXPECT_EQ(rig.engine.m_F_n_GetCurState(), CPlayBack::PBC_PAUSE) << s.event;
        }
    }
    // Stop: current goes back to start, so a later pause returns there.
    search.current = kT0 + 9000;
    // Event 5 has to overwrite current, which was moved to second 9 just before, with start at
    // second 2.
    CPBWndView::s_F_n_SearchCallback(view, 1, nullptr, 5);
    EXPECT_EQ(search.current, search.start);
    EXPECT_EQ(rig.engine.m_F_n_GetPlayTime(), kT0 + 2000);
    // The position is moved away to second 6 first. If event 4 then lands on second 2, it has read
    // the value that the stop event stored in current.
    rig.engine.m_S_SetPlayTime(kT0 + 6000, true);
    CPBWndView::s_F_n_SearchCallback(view, 1, nullptr, 4);
    EXPECT_EQ(rig.engine.m_F_n_GetPlayTime(), kT0 + 2000);
}

TEST_F(ViewSearch, CancelledMotionSearchReturnsToTheOpeningFrame) {
    // The time is taken before the command, because the handler below moves playback and with it
    // the picture.
    const uint64_t opened = view->m_F_p_GetPicture()->Time;
    ModalAnswerer answers;
    answers.expectDialog("Motion Search", [&](QDialog* dialog) {
        // The search moved playback meanwhile.
        rig.engine.m_S_SetPlayTime(kT0 + 15'000, true);
        dialog->reject();
    });
    // The command returns after the dialog has closed, so the handler must be registered
    // beforehand and the results can be checked directly afterwards.
    view->m_S_OnCommand(CPBWndView::kCmdMotionSearch);
    EXPECT_EQ(answers.pending(), 0u);
    EXPECT_EQ(kit->host.pauses, 1);
    EXPECT_EQ(kit->host.search.slot, 0);
    EXPECT_EQ(kit->host.search.start, opened);
    EXPECT_EQ(kit->host.search.found, 0u);
    EXPECT_EQ(rig.engine.m_F_n_GetPlayTime(), opened);
    EXPECT_EQ(rig.engine.m_F_n_GetCurState(), CPlayBack::PBC_PAUSE);
}

TEST_F(ViewSearch, StartRunsTheEngineSearchAndStopReturnsToTheOpeningFrame) {
    // The values below are filled inside the handler and compared after the command, since the
    // search state while running exists only between Start and Stop.
    const uint64_t opened = view->m_F_p_GetPicture()->Time;
    ModalAnswerer answers;
    QDialog* shown = nullptr;
    void* handleAtStart = nullptr;
    int stateAtStart = -1;
    answers.expectDialog("Motion Search", [&](QDialog* dialog) {
        shown = dialog;
        // The reference picture came with the ready event: a region can be drawn on it.
        QWidget* reference = dialog->findChild<QWidget*>("ReferenceView");
        ASSERT_NE(reference, nullptr);
        // The drag from (60,20) to (79,39) marks a region of 20 by 20 pixels, both ends counted.
        // It is drawn before Start is clicked.
        QTest::mousePress(reference, Qt::LeftButton, {}, QPoint(60, 20));
        QTest::mouseMove(reference, QPoint(79, 39));
        QTest::mouseRelease(reference, Qt::LeftButton, {}, QPoint(79, 39));
        QPushButton* start = buttonOf(dialog, "Start");
        QPushButton* stop = buttonOf(dialog, "Stop");
        ASSERT_TRUE(start && stop);
        start->click();
        // The handle and the engine state are read between the two clicks. The final checks see a
        // paused engine, so PBC_MOTION could not be observed there.
        handleAtStart = kit->host.search.dialog;
        stateAtStart = rig.engine.m_F_n_GetCurState();
        stop->click();
        EXPECT_EQ(kit->host.search.current, kit->host.search.start);
        dialog->reject();
    });
    view->m_S_OnCommand(CPBWndView::kCmdMotionSearch);
    EXPECT_EQ(answers.pending(), 0u);
    // The dialog is closed by now, so shown serves as an address to compare and is not
    // dereferenced.
    EXPECT_EQ(handleAtStart, static_cast<void*>(shown));
    EXPECT_EQ(stateAtStart, CPlayBack::PBC_MOTION);
    EXPECT_EQ(rig.engine.m_F_n_GetPlayTime(), opened);
    EXPECT_EQ(rig.engine.m_F_n_GetCurState(), CPlayBack::PBC_PAUSE);
}

TEST_F(ViewSearch, SequentialSearchWithoutResultLeavesThePosition) {
    // The search pauses the host once, but with no result there is no jump: the position has to
    // equal the one read here.
    const uint64_t before = rig.engine.m_F_n_GetPlayTime();
    ModalAnswerer answers;
    answers.expectDialog("Sequential Search", [](QDialog* dialog) { dialog->reject(); });
    view->m_S_OnCommand(CPBWndView::kCmdSequentialSearch);
    EXPECT_EQ(answers.pending(), 0u);
    EXPECT_EQ(kit->host.pauses, 1);
    EXPECT_EQ(rig.engine.m_F_n_GetPlayTime(), before);
}

TEST_F(ViewSearch, SnapshotSavesThisViewsSlot) {
    QTemporaryDir folder;
    // The folder is redirected before the command, so the picture lands in the temporary folder
    // and is removed with it.
    ASSERT_TRUE(dud::quessen::setSnapshotFolder(folder.path()));
    // The system record's zone is all zeros: UTC.
    const QString stamp = QDateTime::fromMSecsSinceEpoch(qint64(view->m_F_p_GetPicture()->Time), Qt::UTC)
                              .toString("yyyyMMdd-hhmmss-zzz");
    // The name counts slots from one, so view 0 gives Slot01, and it carries the picture's own
    // time down to the millisecond. The message box below must show this same absolute path.
    const QString expected = QDir(folder.path()).absoluteFilePath("Slot01_" + stamp + ".jpg");
    ModalAnswerer answers;
    answers.expectBox("Snapshot", "Snapshot saved:\n" + expected);
    view->m_S_OnCommand(CPBWndView::kCmdSnapshot);
    EXPECT_EQ(answers.pending(), 0u);
    EXPECT_TRUE(QFileInfo::exists(expected));
}

// After the delete command neither search may pause the host or claim a slot, so slot keeps its
// idle value of -1. No ModalAnswerer is set up here: a dialog that opened would have nobody to
// close it.
TEST_F(ViewSearch, NothingWithoutAPicture) {
    view->m_S_OnCommand(CPBWndView::kCmdDelete);
    view->m_S_OnCommand(CPBWndView::kCmdMotionSearch);
    view->m_S_OnCommand(CPBWndView::kCmdSequentialSearch);
    EXPECT_EQ(kit->host.pauses, 0);
    EXPECT_EQ(kit->host.search.slot, -1);
}

} // namespace
} // namespace dud::test
