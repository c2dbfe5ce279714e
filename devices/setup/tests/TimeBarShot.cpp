// A week of the Schedule page's list with periods of the four record modes, one period
// highlighted and a drag-select band on another day, grabbed for the documentation:
//   QT_QPA_PLATFORM=offscreen TimeBarShot <out.png>
#include "setup/src/CTimeListCtrl.h"
#include "setup/src/CTimeStateBar.h"
#include "setup/src/CTimeStateWnd.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTreeWidgetItem>

#include <cstdio>

namespace {

constexpr uint64_t at(int hour, int minute = 0) { return uint64_t(hour) * 3600000 + uint64_t(minute) * 60000; }

// The record modes' colours as the schedule keeps them (COLORREF, 0x00BBGGRR).
constexpr uint32_t kRoundTheClock = 0xD8A878, kMotion = 0x69C56B, kDigitalInput = 0xD97DAF, kEvent = 0x535FEC;

void add(CTimeStateBar* bar, uint64_t start, uint64_t end, uint32_t color) {
    CTimeStateBar::TIME_STATE record;
    record.nStart = start;
    record.nEnd = end;
    record.nColor = color;
    bar->m_F_n_InsertState(record);
}

void mouse(QWidget* w, QEvent::Type type, int x, Qt::MouseButtons buttons) {
    const QPointF local(x, w->height() / 2);
    QMouseEvent event(type, local, w->mapToGlobal(local), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: TimeBarShot <out.png>\n");
        return 2;
    }
    CTimeListCtrl list;
    for (const char* day : {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"})
        list.addTopLevelItem(new QTreeWidgetItem(QStringList{day}));
    list.show();
    const int rows = 7 * list.visualItemRect(list.topLevelItem(0)).height();
    list.resize(CTimeListCtrl::kDayColumnWidth + CTimeListCtrl::kBarColumnWidth + 2 * list.frameWidth(),
                list.header()->height() + rows + 2 * list.frameWidth());

    auto bar = [&](int row) { return list.m_arrBars.at(size_t(row)); };
    add(bar(0), 0, at(23, 59), kRoundTheClock);
    for (int row = 1; row <= 5; ++row) {
        add(bar(row), 0, at(7, 59), kRoundTheClock);
        add(bar(row), at(8), at(12), kMotion);
        add(bar(row), at(13), at(18), kMotion);
        add(bar(row), at(18, 1), at(23, 59), kEvent);
    }
    add(bar(6), at(9), at(11, 30), kDigitalInput);
    add(bar(6), at(20), at(22), kDigitalInput);
    // A drag-select between the two periods of Saturday.
    CTimeStateBar* saturday = bar(6);
    const int w = saturday->width();
    mouse(saturday, QEvent::MouseButtonPress, w * 13 / 24, Qt::LeftButton);
    mouse(saturday, QEvent::MouseMove, w * 17 / 24, Qt::LeftButton);
    mouse(saturday, QEvent::MouseButtonRelease, w * 17 / 24, Qt::NoButton);
    // A press on a bar clears the highlight: the selected period is highlighted after it.
    list.setCurrentItem(list.topLevelItem(2));
    CTimeStateWnd::s_S_SetFocusWnd(bar(2)->m_arrState[1].pStateWnd);
    app.processEvents();

    if (!list.grab().save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "TimeBarShot: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
