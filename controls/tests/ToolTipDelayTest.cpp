// The custom controls' tool tips come after their own delays: 200 ms for a bitmap button, 100 ms
// for the bitmap-strip slider and its thumb. The test fires the delay's timer itself.

#include <controls/CBitSlider.h>
#include <controls/CBitWnd.h>
#include <controls/CWzpButton.h>

#include <QApplication>
#include <QEnterEvent>
#include <QTest>
#include <QTimer>
#include <QTimerEvent>
#include <QToolTip>

#include <testsupport/WaitFor.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

struct TipCase {
    friend void PrintTo(const TipCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    int delayMs;
    QString text;
    // Makes the control (kept alive by `owner`) and returns the widget the mouse comes onto.
    std::function<QWidget*(std::unique_ptr<QWidget>& owner)> make;
};

void enter(QWidget* w, QPoint at) {
    const QPointF local(at);
    QEnterEvent event(local, local, QPointF(w->mapToGlobal(at)));
    QApplication::sendEvent(w, &event);
}

void fire(QTimer* timer) {
    QTimerEvent event(timer->timerId());
    QApplication::sendEvent(timer, &event);
}

const TipCase kCases[] = {
    {"Button", 200, QStringLiteral("Play"),
     [](std::unique_ptr<QWidget>& owner) -> QWidget* {
         auto* button = new CWzpButton;
         owner.reset(button);
         button->resize(40, 20);
         button->SetToolTipText(QStringLiteral("Play"));
         return button;
     }},
    {"Slider", 100, QStringLiteral("50%"),
     [](std::unique_ptr<QWidget>& owner) -> QWidget* {
         auto* slider = new CBitSlider;
         owner.reset(slider);
         slider->resize(200, 20);
         slider->setRange(0, 100);
         slider->setValue(50);
         return slider;
     }},
    {"SliderThumb", 100, QStringLiteral("30%"),
     [](std::unique_ptr<QWidget>& owner) -> QWidget* {
         auto* slider = new CBitSlider;
         owner.reset(slider);
         slider->resize(200, 20);
         slider->setRange(0, 100);
         slider->BuildThumbItem(7002u, 20, 20);   // a strip of the test pictures
         slider->setValue(30);
         return slider->m_F_p_Thumb();
     }},
};

class ToolTipDelay : public ::testing::TestWithParam<TipCase> {
protected:
    void TearDown() override { QToolTip::hideText(); }
};

TEST_P(ToolTipDelay, ShowsOnlyWhenItsTimerFiresAndGoesWhenTheMouseLeaves) {
    const TipCase& c = GetParam();
    std::unique_ptr<QWidget> owner;
    QWidget* target = c.make(owner);
    ASSERT_NE(target, nullptr);
    owner->show();
    auto* timer = target->findChild<QTimer*>(QStringLiteral("ToolTipDelay"));
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isSingleShot());
    EXPECT_EQ(timer->interval(), c.delayMs);
    EXPECT_FALSE(timer->isActive());

    // Qt's own tool tip event shows nothing: the control's delay decides.
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), target->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(target, &help);
    EXPECT_FALSE(QToolTip::isVisible());

    enter(target, QPoint(5, 5));
    EXPECT_TRUE(timer->isActive());
    EXPECT_FALSE(QToolTip::isVisible()) << "nothing before the delay";
    fire(timer);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), c.text);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(target, &leave);
    EXPECT_FALSE(timer->isActive());
    // Qt lets a tip fade out on its own timer.
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, dud::test::kHangMs));

    // A press before the delay ends it without a tip.
    enter(target, QPoint(6, 6));
    ASSERT_TRUE(timer->isActive());
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(6, 6), target->mapToGlobal(QPointF(6, 6)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    EXPECT_FALSE(timer->isActive());
    EXPECT_FALSE(QToolTip::isVisible());
}

INSTANTIATE_TEST_SUITE_P(Controls, ToolTipDelay, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ToolTipDelayText, ABitmapButtonSetTwiceKeepsOneDelay) {
    CWzpButton button;
    button.SetToolTipText(QStringLiteral("a"));
    button.SetToolTipText(QStringLiteral("b"));
    EXPECT_EQ(button.findChildren<QTimer*>(QStringLiteral("ToolTipDelay")).size(), 1);
    EXPECT_EQ(button.toolTip(), QStringLiteral("b"));
}

} // namespace
