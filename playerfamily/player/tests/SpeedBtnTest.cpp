// The speed dial on its own: it reports to the owner through the callbacks it was given.

#include "CSpeedBtn.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dud::test {
namespace {

// An owner that keeps the speed index and writes down every call.
struct DialOwner {
    // Matches the index that 270 degrees gives below, so a first release there changes nothing.
    int index = 2;
    uint32_t tick = 1000;
    std::vector<std::string> calls;
    // Owns the dial through Qt's parent relation and deletes it. It is declared after the values
    // the callbacks use, so those outlive the dial.
    QWidget parent;
    CSpeedBtn* dial = nullptr;

    DialOwner() {
        dial = new CSpeedBtn(&parent, {[this] { return index; },
                                       [this](int degrees) {
                                           calls.push_back("angle " + std::to_string(degrees));
                                           // Two answers are enough for the tests: 270 degrees is
                                           // index 2, and every other angle is index 4.
                                           index = degrees == 270 ? 2 : 4;
                                       },
                                       [this](short delta) {
                                           calls.push_back("step " + std::to_string(delta));
                                           index += delta > 0 ? 1 : -1;
                                       },
                                       [this] { calls.push_back("apply " + std::to_string(index)); },
                                       [this] { return tick; }});
        // Puts the centre at (50, 50), which the release points are measured from.
        dial->resize(100, 100);
    }
    // Sends a press and a release at the same point, in the dial's own coordinates. sendEvent
    // delivers directly, so the calls are recorded on return.
    void release(QPoint at) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(dial, &press);
        QMouseEvent up(QEvent::MouseButtonRelease, QPointF(at), QPointF(at), Qt::LeftButton, Qt::NoButton,
                       Qt::NoModifier);
        QCoreApplication::sendEvent(dial, &up);
    }
    // One wheel notch is 120 units, which the owner receives as a step of 1 or -1.
    void wheel(int delta) {
        QWheelEvent event(QPointF(0, 0), QPointF(0, 0), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(dial, &event);
    }
};

TEST(SpeedDial, ReleaseTellsTheOwnerTheAngleAndAppliesOnlyAChange) {
    DialOwner owner;
    owner.release(QPoint(10, 50)); // left of the centre: 270 degrees, the index it had
    owner.release(QPoint(50, 10)); // straight up: 0 degrees
    EXPECT_EQ(owner.calls, (std::vector<std::string> {"angle 270", "angle 0", "apply 4"}));
}

TEST(SpeedDial, WheelStepsAtOnceAndAppliesTheSeriesHalfASecondAfterItsLastStep) {
    DialOwner owner;
    owner.wheel(120);
    owner.tick += 300;
    owner.wheel(120);
    // The pending index is the one held before the series began; the owner itself has already gone
    // from 2 over 3 to 4.
    EXPECT_EQ(owner.dial->m_F_n_PendingIndex(), 2);
    // The tick is now the delay plus 300 past the first step, but exactly the delay past the
    // second. Nothing being applied shows that the wait counts from the last step.
    owner.tick += CSpeedBtn::vs_nWheelDelayMs;
    owner.dial->m_S_OnWheelTimer(); // exactly the delay: not yet
    EXPECT_EQ(owner.calls, (std::vector<std::string> {"step 1", "step 1"}));
    owner.tick += 1;
    owner.dial->m_S_OnWheelTimer();
    EXPECT_EQ(owner.calls, (std::vector<std::string> {"step 1", "step 1", "apply 4"}));
    EXPECT_EQ(owner.dial->m_F_n_PendingIndex(), -1);
}

TEST(SpeedDial, WheelBeyondEitherEndAsksNothing) {
    DialOwner owner;
    owner.index = CSpeedBtn::vs_nSpeedCount - 1;
    owner.wheel(120);
    owner.index = 0;
    owner.wheel(-120);
    // Well past the delay, so a series started by mistake would be applied here.
    owner.tick += 10 * CSpeedBtn::vs_nWheelDelayMs;
    owner.dial->m_S_OnWheelTimer();
    EXPECT_TRUE(owner.calls.empty());
    EXPECT_EQ(owner.dial->m_F_n_PendingIndex(), -1);
}

} // namespace
} // namespace dud::test
