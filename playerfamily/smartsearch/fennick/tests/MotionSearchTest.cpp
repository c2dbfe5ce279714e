// The motion search: region drawing, the level tables, Start's refusal without a region, and
// detection from an engine thread while the dialog runs; and the player family's detector on
// decoded fixture pictures.

#include "CMotionSearchDlg.h"
#include "FixtureFrames.h"
#include "SearchDialogKit.h"

#include <fennick/SmartSearch.h>
#include <sarnoth/CMotionEngine.h>
#include <testsupport/EventPump.h>
#include <testsupport/ModalAnswerer.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>

#include <atomic>
#include <mutex>
#include <thread>

namespace dud::test {
namespace {

using MyLib::CMotionSearchDlg;
using MyLib::CSSView;

// Control ids of the dialog's buttons, as passed to button(). Pause has its own button, while
// continuing goes through the Start button again.
enum { kStart = 16000, kStop = 16001, kDefault = 16009, kPause = 16015 };

// Points are in the view's own coordinates. The events are delivered before each call returns, so
// the region can be checked straight after the drag.
void drag(CSSView* view, QPoint from, QPoint to) {
    QTest::mousePress(view, Qt::LeftButton, {}, from);
    QTest::mouseMove(view, to);
    QTest::mouseRelease(view, Qt::LeftButton, {}, to);
}

// Cells 0 .. count-1 of the block grid, row by row.
std::vector<int> firstCells(int count) {
    // A count of 0 gives an empty list, which leaves a frame unchanged when passed to
    // withChangedCells.
    std::vector<int> cells;
    for (int i = 0; i < count; ++i)
        cells.push_back(i);
    return cells;
}

// Runs the dialog without its modal loop: the tests call start() and stop() directly, and owner
// and callback are null. Frame 0 is the reference, so frame 0 itself is a quiet frame and changed
// copies of it are motion.
class MotionDialog : public ::testing::Test {
protected:
    void SetUp() override {
        dialog.init();
        dialog.setImage(frames[0].header.bmi, frames[0].pixels.data(), kT0, true);
    }
    // Detection as the engine runs it: on its own thread.
    bool detectOnThread(const FixtureFrame& frame, uint64_t time) {
        bool result = false;
        // The join blocks the GUI thread until detect() returns, so detect() must not wait for
        // that thread or the test would hang. It also makes reading the result afterwards safe
        // without a lock.
        std::thread engine([&] { result = dialog.detect(frame.pixels.data(), frame.header.bmi, time); });
        engine.join();
        return result;
    }

    std::vector<FixtureFrame> frames = decodedFixtureFrames(2);
    std::unique_ptr<dud::fennick::SearchEnvironment> env = dud::fennick::makePlayerEnvironment(nullptr, nullptr);
    // Declared after the environment it is built on, because members are constructed in this order
    // and destroyed in reverse.
    CMotionSearchDlg dialog {*env, nullptr, nullptr};
};

class MotionLevelTest : public MotionDialog, public ::testing::WithParamInterface<int> {};

// Tests the exact boundary of each level: one block fewer than required lets the search go on, the
// required number stops it and sets the found flag.
TEST_P(MotionLevelTest, RequiredBlocksStopTheSearch) {
    const int level = GetParam();
    // Levels count from 1 but the table is indexed from 0, so level 5 reads entry 4.
    const int required = CMotionSearchDlg::kLevels[size_t(level - 1)].required;
    // The region grows outwards to whole cells, so this drag covers all 32 x 24 blocks and no
    // changed cell falls outside it.
    drag(dialog.referenceView(), QPoint(1, 1), QPoint(319, 239));   // QTest takes (0, 0) as the centre
    dialog.sensitivitySlider()->setValue(level);
    EXPECT_EQ(dialog.levelLabel()->text(), QString("Level %1").arg(level));
    dialog.start();
    ASSERT_FALSE(dialog.settingsEnabled());
    EXPECT_FALSE(detectOnThread(frames[0], kT0 + 100));
    EXPECT_FALSE(detectOnThread(withChangedCells(frames[0], firstCells(required - 1)), kT0 + 200));
    EXPECT_FALSE(dialog.found());
    EXPECT_TRUE(detectOnThread(withChangedCells(frames[0], firstCells(required)), kT0 + 300));
    EXPECT_TRUE(dialog.found());
    const auto hits = dialog.hitFlags();
    // The changed cells are numbered 0 to required - 1, so the last of them is marked and the one
    // after it is not.
    EXPECT_EQ(hits[size_t(required - 1)], 1);
    EXPECT_EQ(hits[size_t(required)], 0);
    EXPECT_EQ(dialog.resultView()->header().biWidth, 320) << "the frame that stopped the search";
}

INSTANTIATE_TEST_SUITE_P(Levels, MotionLevelTest, ::testing::Values(1, 2, 3, 4, 5));

// Stopping and finding are separate results: detect() returns true to end the search, while
// found() stays false because no motion was measured.
TEST_F(MotionDialog, OtherSizeStopsWithEveryBlockMarked) {
    drag(dialog.referenceView(), QPoint(1, 1), QPoint(15, 15));
    dialog.start();
    const auto big = decodedFixtureFrames(1, 640, 480);
    EXPECT_TRUE(detectOnThread(big[0], kT0 + 100));
    EXPECT_FALSE(dialog.found());
    const auto hits = dialog.hitFlags();
    // 768 is the full 32 x 24 grid. The region drawn above covers only four cells, so the marks
    // here do not depend on it.
    EXPECT_EQ(std::count(hits.begin(), hits.end(), 1), 768);
    // A header that does not match its data is never read, and stops the search as well.
    FixtureFrame lying = frames[1];
    // A 320 x 240 picture needs 115200 bytes, so the claimed 100 contradicts the header's own
    // dimensions. The pixel buffer itself is still complete.
    lying.header.bmi.biSizeImage = 100;
    EXPECT_TRUE(detectOnThread(lying, kT0 + 200));
    EXPECT_FALSE(dialog.found());
}

TEST_F(MotionDialog, ShowSearchImagePutsEveryCheckedFrameInTheResultView) {
    drag(dialog.referenceView(), QPoint(1, 1), QPoint(100, 100));
    dialog.start();
    EXPECT_FALSE(detectOnThread(frames[0], kT0 + 100));
    EXPECT_EQ(dialog.resultView()->header().biWidth, 0) << "quiet frames are not shown by default";
    dialog.stop();
    dialog.showSearchImageCheck()->setChecked(true);
    dialog.start();
    EXPECT_FALSE(detectOnThread(frames[0], kT0 + 200));
    EXPECT_EQ(dialog.resultView()->header().biWidth, 320);
    // The frame was checked on another thread, and the label changes only once the GUI thread
    // handles events, hence the pump. The result view's header above can be read at once.
    EXPECT_TRUE(pumpUntil([&] { return dialog.currentTimeLabel()->text() == "22:13:20.200"; }));
}

TEST_F(MotionDialog, RegionCellsAddAndDelete) {
    // Both ends snap outwards to the 10-pixel grid: x 3 goes down to 0 and x 35 lies in the cell
    // ending at 39, which gives a width of 40.
    drag(dialog.referenceView(), QPoint(3, 4), QPoint(35, 25));   // cells x 0..39, y 0..29
    EXPECT_EQ(dialog.referenceView()->region(), QRegion(0, 0, 40, 30));
    dialog.deleteRadio()->setChecked(true);
    drag(dialog.referenceView(), QPoint(12, 12), QPoint(25, 19));   // x 10..29, y 10..19
    EXPECT_EQ(dialog.referenceView()->region(), QRegion(0, 0, 40, 30).subtracted(QRegion(10, 10, 20, 10)));
    // Only the enabled blocks are watched: motion in the deleted cells is not seen.
    dialog.sensitivitySlider()->setValue(5);
    dialog.start();
    // Cells 33 and 34 are row 1, columns 1 and 2, exactly the 20 x 10 area just deleted. Cell 35
    // is the next column and still selected. The test relies on level 5 stopping at a single
    // changed block.
    EXPECT_FALSE(detectOnThread(withChangedCells(frames[0], {33, 34}), kT0 + 1));
    EXPECT_TRUE(detectOnThread(withChangedCells(frames[0], {35}), kT0 + 2)) << "cell (30, 10) is still in";
}

// Covers three ways to have no usable region: none drawn, one wiped, and one that misses the
// picture. The dialog must stay in its settings state each time.
TEST_F(MotionDialog, StartWithoutARegionIsRefused) {
    ModalAnswerer answerer;
    // The answer has to be queued before start(), which shows the message box and does not return
    // until it is closed.
    answerer.expectBox("", "Please select detect region!!");
    dialog.start();
    EXPECT_TRUE(dialog.settingsEnabled());
    // Drawn, then wiped with Default.
    drag(dialog.referenceView(), QPoint(50, 50), QPoint(90, 90));
    dialog.button(kDefault)->click();
    EXPECT_TRUE(dialog.referenceView()->region().isEmpty());
    answerer.expectBox("", "Please select detect region!!");
    dialog.start();
    // A region entirely outside the reference area.
    drag(dialog.referenceView(), QPoint(330, 10), QPoint(350, 30));
    EXPECT_FALSE(dialog.referenceView()->region().isEmpty());
    answerer.expectBox("", "Please select detect region!!");
    dialog.start();
    // Nothing pending means that each expected box really appeared; a start() that went through
    // silently would leave one over.
    EXPECT_TRUE(pumpUntil([&] { return answerer.pending() == 0; }));
    EXPECT_TRUE(dialog.settingsEnabled());
}

TEST(MotionSearchTest, NoReferencePictureMeansNoRegion) {
    auto env = dud::fennick::makePlayerEnvironment(nullptr, nullptr);
    CMotionSearchDlg dialog(*env, nullptr, nullptr);
    dialog.init();
    const auto frames = decodedFixtureFrames(1);
    // A reference whose header overstates nothing but lies about its size is refused.
    BITMAPINFOHEADER lying = frames[0].header.bmi;
    // Far below the 115200 bytes that 320 x 240 needs, so the picture is not taken as a reference.
    lying.biSizeImage = 1000;
    dialog.setImage(lying, frames[0].pixels.data(), kT0, true);
    // Without a reference, drawing is switched off. The drag below therefore leaves no region, and
    // Start is refused for that reason.
    EXPECT_FALSE(dialog.referenceView()->regionEditing());
    drag(dialog.referenceView(), QPoint(1, 1), QPoint(100, 100));
    EXPECT_TRUE(dialog.referenceView()->region().isEmpty());
    ModalAnswerer answerer;
    answerer.expectBox("", "Please select detect region!!");
    dialog.start();
    EXPECT_TRUE(pumpUntil([&] { return answerer.pending() == 0; }));
}

// The player's side of a motion search: the reference on (1, 0), an engine thread on (1, 3).
struct MotionCaller {
    std::vector<FixtureFrame> frames = decodedFixtureFrames(2);
    std::mutex lock; // guards events
    // Callback events in order of arrival. The tests show 0 on opening, 3 on start or continue, 4
    // on pause, 5 on stop, 1 on OK and 2 on Cancel.
    std::vector<int> events;
    // One thread per start or continue. The test joins them after the modal call has returned, and
    // a thread still joinable at destruction would end the process.
    std::vector<std::thread> engines;
    // This and the found flag are sampled inside event 3, so they show what an engine would read
    // at the moment it is started.
    std::atomic<int> intervalAtStart {0};
    std::atomic<bool> foundAtStart {false};
    std::atomic<int> detections {0};

    // Static because the library takes a plain function pointer; the owner argument carries the
    // object.
    static int callback(void* owner, int kind, void* handle, int event) {
        auto* self = static_cast<MotionCaller*>(owner);
        EXPECT_EQ(kind, 1);
        {
            // The lock covers only the push and is released before the calls back into the library
            // below.
            std::lock_guard guard(self->lock);
            self->events.push_back(event);
        }
        // The reference must be handed over while event 0 is handled, before the user can draw a
        // region on it.
        if (event == 0)
            gLib_S_SetImage(handle, self->frames[0].header.bmi, self->frames[0].pixels.data(), kT0, true);
        if (event == 3) {
            // Read before the new thread is added: the size is 0 at the first start and 1 when the
            // search continues.
            const bool resumed = self->engines.size() == 1;
            self->intervalAtStart = gLib_F_n_GetIntervalTime(handle);
            self->foundAtStart = gLib_F_b_Find(handle);
            // Handle and the resumed flag are captured by value because both are gone from the
            // stack when the callback returns, while the thread runs on.
            self->engines.emplace_back([self, handle, resumed] { self->run(handle, resumed); });
        }
        return 0;
    }
    // First run: three quiet frames, then one with motion and a pause. Resumed: quiet frames
    // until the check times run out, then a stop.
    void run(void* handle, bool resumed) {
        // Cells 70 and 71 are row 2, columns 6 and 7; 102 and 103 lie right below them. Together
        // they fill x 60 to 79 and y 20 to 39, the region the test draws.
        const FixtureFrame moving = withChangedCells(frames[0], {70, 71, 102, 103});
        for (int i = 0; i < 3; ++i) {
            // Frame times are 150, 300 and 450 ms after kT0, in step with the interval the test
            // sets; the moving frame follows at 600.
            EXPECT_FALSE(gLib_F_b_Detect(handle, frames[0].pixels.data(), frames[0].header.bmi, kT0 + 150 * (i + 1)));
            ++detections;
        }
        if (resumed) {
            gLib_S_Stop(handle);
            return;
        }
        EXPECT_TRUE(gLib_F_b_Detect(handle, moving.pixels.data(), moving.header.bmi, kT0 + 600));
        ++detections;
        // Detecting motion does not pause the dialog by itself: the engine has to ask, and event 4
        // follows from that request.
        gLib_S_Pause(handle);
    }
    std::vector<int> seen() {
        std::lock_guard guard(lock);
        return events;
    }
};

// Plays a whole session through the exported calls: open, start, motion and pause, continue, stop,
// OK. The dialog steps run inside the modal loop while the engine works on its own threads.
TEST(MotionSearchTest, EngineThreadFindsMotionPausesAndStops) {
    MotionCaller caller;
    ModalAnswerer answerer;
    // Queued before the search is called, because gLib_S_MotionSearch returns only after the
    // dialog has closed.
    answerer.expectDialog("Motion Search", [&](QDialog* d) {
        auto* dialog = qobject_cast<CMotionSearchDlg*>(d);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->referenceTimeLabel()->text(), "22:13:20.000");
        EXPECT_EQ(gLib_F_n_GetIntervalTime(dialog), 500);
        dialog->intervalSlider()->setValue(1);
        EXPECT_EQ(dialog->intervalLabel()->text(), "150 ms");
        EXPECT_EQ(gLib_F_n_GetIntervalTime(dialog), 500) << "changes only at Start";
        dialog->sensitivitySlider()->setValue(5);
        drag(dialog->referenceView(), QPoint(60, 20), QPoint(79, 39));   // cells 70, 71, 102, 103
        dialog->button(kStart)->click();
        // Event 3 is raised during the click itself, so the sampled values are ready without
        // pumping events.
        EXPECT_EQ(caller.intervalAtStart.load(), 150);
        EXPECT_FALSE(caller.foundAtStart.load());
        // These two checks belong before the pump below: once events are handled, the engine's
        // pause can end the running state.
        EXPECT_FALSE(dialog->button(kOk)->isEnabled());
        EXPECT_TRUE(dialog->button(kPause)->isEnabled());
        // Three events are 0, 3 and 4. Waiting on the count keeps the test independent of how fast
        // the engine thread is.
        ASSERT_TRUE(pumpUntil([&] { return caller.seen().size() == 3; }));
        EXPECT_EQ(caller.seen().back(), 4);
        EXPECT_EQ(dialog->button(kStart)->text(), "Continue");
        EXPECT_TRUE(gLib_F_b_Find(dialog));
        EXPECT_EQ(dialog->resultView()->header().biWidth, 320);
        EXPECT_EQ(dialog->hitFlags()[70], 1);
        // Cell 69 is the left neighbour of the region, so it must stay unmarked.
        EXPECT_EQ(dialog->hitFlags()[69], 0);
        EXPECT_TRUE(pumpUntil([&] { return dialog->currentTimeLabel()->text() == "22:13:20.600"; }));
        // Continue clears the right view first; the engine then runs out and stops.
        dialog->button(kStart)->click();
        EXPECT_EQ(dialog->resultView()->header().biWidth, 0);
        // The flag from the first run is still set when event 3 of the second run arrives, so
        // continuing does not clear it.
        EXPECT_TRUE(caller.foundAtStart.load());
        ASSERT_TRUE(pumpUntil([&] { return caller.seen().size() == 5; }));
        EXPECT_EQ(dialog->button(kStart)->text(), "Start");
        EXPECT_TRUE(gLib_F_b_Find(dialog)) << "the found flag outlives a stop";
        dialog->button(kOk)->click();
    });
    gLib_S_MotionSearch(nullptr, &caller, &MotionCaller::callback, nullptr);
    // The threads use the caller's frames and counters, so they must have finished before the
    // caller goes out of scope and before the total is read.
    for (std::thread& engine : caller.engines)
        engine.join();
    EXPECT_EQ(caller.seen(), std::vector<int>({0, 3, 4, 3, 5, 1}));
    // Four calls in the first run, three quiet and one moving, plus three quiet ones after
    // continuing.
    EXPECT_EQ(caller.detections.load(), 7);
}

TEST(MotionSearchTest, CancelCallsBackAndTheHandleDies) {
    MotionCaller caller;
    void* handle = nullptr;
    ModalAnswerer answerer;
    answerer.expectDialog("Motion Search", [&](QDialog* d) {
        // Kept beyond the dialog's life on purpose; below it serves only as a value that the
        // registry no longer knows.
        handle = d;
        d->reject();
    });
    gLib_S_MotionSearch(nullptr, &caller, &MotionCaller::callback, nullptr);
    EXPECT_EQ(caller.seen(), std::vector<int>({0, 2}));
    const FixtureFrame& f = caller.frames[0];
    EXPECT_FALSE(gLib_F_b_Detect(handle, f.pixels.data(), f.header.bmi, kT0));
    EXPECT_EQ(gLib_F_n_GetIntervalTime(handle), 0);
    gLib_S_Pause(handle);
    gLib_S_Stop(handle);
    // Gives anything the two calls might have queued for the closed dialog a chance to run while
    // the test is still watching.
    QApplication::processEvents();
}

// The player family's detector is the shared one: on decoded pictures it gives what its own
// tests expect of synthetic planes.
TEST(PlayerMotionEngineTest, DecodedPicturesGiveTheSharedDetectorsResults) {
    const auto frames = decodedFixtureFrames(2);
    const BITMAPINFOHEADER& h = frames[0].header.bmi;
    MyLib::CMotionEngine engine;
    // With no region data the whole picture is watched, which is why a selection is reported next.
    engine.m_S_SetParameter(&h, frames[0].pixels.data(), 2, 30, 10, 10, nullptr, 0, false);
    EXPECT_TRUE(engine.m_S_IsSelectRgn());
    EXPECT_EQ(engine.m_S_MotionDetect(frames[0].pixels.data()), 0) << "the same picture";
    // Another colour changes every block; with check-all all 768 are marked.
    ASSERT_GT(std::abs(int(frames[0].pixels[0]) - int(frames[1].pixels[0])), 30);
    EXPECT_EQ(engine.m_S_MotionDetect(frames[1].pixels.data()), 1);
    // Without check-all, detection ends at the tenth hit although all 768 blocks differ. Hit
    // counts are therefore complete only with check-all on.
    EXPECT_EQ(engine.m_F_n_GetHitCount(), 10) << "stops at the required count";
    engine.m_S_SetCheckAll(true);
    EXPECT_EQ(engine.m_S_MotionDetect(frames[1].pixels.data()), 1);
    EXPECT_EQ(engine.m_F_n_GetHitCount(), 768);
    // One changed cell inside a one-cell region.
    std::vector<uint8_t> region(sizeof(RGNDATAHEADER) + sizeof(RECT));
    RGNDATAHEADER head;
    head.nCount = 1;
    // Right and bottom are exclusive, so this is exactly one cell: x 100 to 109, y 50 to 59, block
    // 170.
    const RECT cell {100, 50, 110, 60};   // block 5 * 32 + 10
    std::memcpy(region.data(), &head, sizeof head);
    std::memcpy(region.data() + sizeof head, &cell, sizeof cell);
    engine.m_S_SetParameter(&h, frames[0].pixels.data(), 5, 15, 15, 1, region.data(), uint32_t(region.size()), false);
    // Block 169 is the direct left neighbour, x 90 to 99, so an edge that was off by one cell
    // would show here.
    EXPECT_EQ(engine.m_S_MotionDetect(withChangedCells(frames[0], {169}).pixels.data()), 0) << "outside the region";
    EXPECT_EQ(engine.m_S_MotionDetect(withChangedCells(frames[0], {170}).pixels.data()), 1);
    EXPECT_EQ(engine.m_F_b_Getm_HitArray()[170], 1);
}

} // namespace
} // namespace dud::test
