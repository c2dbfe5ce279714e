#pragma once
// What the time-bar tests share: times of day, a week list on screen with seven rows, a pointer
// that goes through the window system's path (press, grab, double-click synthesis) one event at a
// time without running the event loop, and a clock the tests move by hand.

#include "setup/src/CTimeListCtrl.h"
#include "setup/src/CTimeStateBar.h"
#include "setup/src/CTimeStateWnd.h"
#include "setup/src/TimeBarRules.h"

#include <QTest>
#include <QTreeWidgetItem>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace dud::test {

constexpr uint64_t at(int hour, int minute = 0) { return uint64_t(hour) * 3600000 + uint64_t(minute) * 60000; }

using Range = std::pair<uint64_t, uint64_t>;

inline std::vector<Range> periodsOf(const CTimeStateBar& bar) {
    std::vector<Range> out;
    for (const CTimeStateBar::TIME_STATE& s : bar.m_arrState)
        out.emplace_back(s.nStart, s.nEnd);
    return out;
}

inline int insert(CTimeStateBar& bar, uint64_t start, uint64_t end, uint32_t color = 0xD8A878) {
    CTimeStateBar::TIME_STATE record;
    record.nStart = start;
    record.nEnd = end;
    record.nColor = color;
    return bar.m_F_n_InsertState(record);
}

// The record modes' segment colours as the schedule keeps them (COLORREF).
inline constexpr uint32_t kModeColors[4] = {0xD8A878, 0x69C56B, 0xD97DAF, 0x535FEC};

// A clock the band's pace is measured with, moved by the test.
struct ManualTick {
    static inline uint32_t now = 5000;
    ManualTick() { dud::devices::internal::setTickSource([] { return now; }); }
    ~ManualTick() { dud::devices::internal::setTickSource(nullptr); }
    static void advance(uint32_t ms) { now += ms; }
};

// Mouse events delivered synchronously through the top-level window, as the window system sends
// them; the event loop runs only when the test asks.
class Pointer {
public:
    explicit Pointer(QWidget* topLevel) : window_(topLevel->windowHandle()) {}

    void moveTo(QPoint global) { send(global, QEvent::MouseMove, Qt::NoButton); }
    void press(QPoint global) {
        buttons_ |= Qt::LeftButton;
        send(global, QEvent::MouseButtonPress, Qt::LeftButton);
    }
    void release(QPoint global) {
        buttons_ &= ~Qt::LeftButton;
        send(global, QEvent::MouseButtonRelease, Qt::LeftButton);
        timestamp_ += 5000; // the next press is no double-click
    }
    void doubleClick(QPoint global) {
        press(global);
        buttons_ &= ~Qt::LeftButton;
        send(global, QEvent::MouseButtonRelease, Qt::LeftButton);
        press(global);
        release(global);
    }

private:
    void send(QPoint global, QEvent::Type type, Qt::MouseButton button) {
        timestamp_ += 10;
        qt_handleMouseEvent(window_, window_->mapFromGlobal(QPointF(global)), QPointF(global), buttons_, button,
                            type, Qt::NoModifier, int(timestamp_));
    }

    QWindow* window_;
    Qt::MouseButtons buttons_;
    uint64_t timestamp_ = 100000;
};

inline QPoint globalOf(const QWidget* w, QPoint local) { return w->mapToGlobal(local); }

// A week list on screen with its seven days, the shared drag-select state reset.
class WeekListTest : public ::testing::Test {
protected:
    void SetUp() override {
        CTimeStateBar::s_S_ResetSelection(nullptr);
        CTimeStateWnd::s_S_SetFocusWnd(nullptr);
        list = std::make_unique<CTimeListCtrl>();
        for (const char* day : {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"})
            list->addTopLevelItem(new QTreeWidgetItem(QStringList{day}));
        list->resize(CTimeListCtrl::kDayColumnWidth + CTimeListCtrl::kBarColumnWidth + 30, 260);
        list->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(list.get()));
        pointer = std::make_unique<Pointer>(list.get());
        // Qt keeps the pointer's last place for the whole process and drops a move to that place,
        // so a case's first move to where the case before left the pointer would never arrive.
        pointer->moveTo(list->mapToGlobal(QPoint(0, 0)));
    }

    CTimeStateBar& bar(int row) { return *list->m_arrBars.at(size_t(row)); }
    // The bar-client x of a time of day, rounded up so that the time under it is that time.
    static int xOf(const CTimeStateBar& b, uint64_t t) {
        const uint64_t w = uint64_t(b.width());
        return int((t * w + dud::devices::internal::kDayMs - 1) / dud::devices::internal::kDayMs);
    }
    QPoint onBar(int row, uint64_t t, int dy = 0) {
        CTimeStateBar& b = bar(row);
        return globalOf(&b, QPoint(xOf(b, t), b.height() / 2 + dy));
    }

    std::unique_ptr<CTimeListCtrl> list;
    std::unique_ptr<Pointer> pointer;
};

} // namespace dud::test
