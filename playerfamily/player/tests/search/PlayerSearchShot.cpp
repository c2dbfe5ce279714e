// Makes the screenshots of the search sheet after a day search and of a backup's wait dialog:
// PlayerSearchShot <folder> writes player-search.png and player-backup.png there.
#include "CMyListCtrl.h"
#include "CPBSearchDlg.h"
#include "CPBSearchSheet.h"
#include "CTimeListCtrl.h"
#include "CWaitDlg.h"
#include "SearchTimes.h"

#include <controls/CMyMonthCalCtrl.h>
#include <lumbrith/Lumbrith.h>
#include <recfixture/RecFixture.h>
#include <sarnoth/CEnvObj.h>
#include <sarnoth/CMyRegKey.h>
#include <sarnoth/ShareRecords.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QPainter>
#include <QProgressBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <cstring>

namespace {

using dud::test::kHour;
using dud::test::kMay3;

// Runs the event loop for the given number of milliseconds, so that pending layout, painting and
// timers are handled before a picture is taken.
void settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The window with a title strip as a window manager draws it (offscreen windows have none).
QImage withTitle(QWidget& w) {
    // The widget is drawn into a pixmap first, since its size decides that of the picture: the
    // same width and 28 pixels more in height for the strip.
    const QPixmap body = w.grab();
    QImage out(body.width(), body.height() + 28, QImage::Format_RGB32);
    out.fill(QColor(60, 60, 70));
    QPainter p(&out);
    p.setPen(Qt::white);
    p.drawText(QRect(10, 0, out.width() - 20, 28), Qt::AlignVCenter | Qt::AlignLeft, w.windowTitle());
    p.drawPixmap(0, 28, body);
    return out;
}

} // namespace

// Everything shown is made up here: recordings and events first, then the search sheet, then the
// wait dialog. The sheet finds the data when it searches, so the data must be complete before
// that.
int main(int argc, char** argv) {
    QTemporaryDir config;
    // Set before the application object exists, so that settings looked up through this variable
    // go to the temporary folder and not to the user's own.
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QTemporaryDir recordings;
    std::vector<std::string> roots {recordings.path().toStdString()};
    dud::test::RecFixture fixture(roots);
    MyLib::SYS_INFO_S& sys = fixture.system();
    // With a zone of zeros local time is UTC, and the hours in the pictures are the hours written
    // below.
    sys.TimeZone = TIME_ZONE_INFORMATION {};
    // The mask holds characters, not numbers. It is cleared to '0' for 64 cameras, then the first
    // 16 are switched on.
    std::memset(sys.CamMask, '0', 64);
    std::memset(sys.CamMask, '1', 16);
    // 90000 seconds are 25 hours, a little more than a whole day.
    for (int& s : sys.MaxPlaySecs)
        s = 90000;
    auto record = [&](int channel, uint64_t start, int seconds) {
        dud::test::VideoPlan p;
        p.channel = channel;
        p.startMs = start;
        p.seconds = seconds;
        // One frame per second, each starting its own group, keeps recordings of up to 80 minutes
        // quick to make.
        p.fps = 1;
        p.gopFrames = 1;
        fixture.writeVideo(p);
    };
    // Start and length both grow with the channel, so the bars are staggered: channel 3 begins at
    // 12:00 and runs 2400 + 1800 = 4200 seconds, or 70 minutes.
    for (int channel : {0, 1, 3, 4})
        record(channel, kMay3 + (6 + 2 * channel) * kHour, 2400 + 600 * channel);
    record(1, kMay3 + 14 * kHour, 3600);
    // These short recordings on other days give the calendar more than one day to mark.
    record(0, kMay3 + 7 * 24 * kHour + 9 * kHour, 60); // May 10
    record(2, kMay3 + 13 * 24 * kHour + 9 * kHour, 60); // May 16
    MyLib::CEventLog log(&fixture.env());
    for (auto [channel, hour] : {std::pair {0, 6}, {1, 8}, {3, 12}, {4, 15}}) {
        MyLib::CEventLog::EVENT_LOG_TABLE event {};
        // An event begins 20 minutes past its hour and lasts 25 minutes, so that of channel 0 runs
        // from 06:20 to 06:45.
        event.nStart = kMay3 + uint64_t(hour) * kHour + 20 * 60000;
        event.nEnd = event.nStart + 25 * 60000;
        event.nType = 1;
        event.strSource = "C" + std::to_string(channel);
        event.nChannel = channel;
        log.m_S_AddLog(event);
    }
    MyLib::CMyRegKey().m_S_WriteSZ("system", "PlayerSelect", "0,1,3,");

    MyDef::st_PB_PathInfo paths {&roots, nullptr, nullptr};
    CPBSearchSheet sheet(&fixture.env(), true, 1, "Backup(/srv/recordings)", nullptr);
    CPBSearchDlg* page = sheet.m_F_p_Normal();
    page->m_S_SetPathInfo(&paths);
    page->setDestination("/media/usb-backup");
    sheet.resize(980, 760);
    sheet.show();
    // Marking and searching take no date of their own, so the month and the day are chosen before
    // both calls.
    page->m_F_p_Calendar()->m_F_p_Calendar()->setCurrentPage(2024, 5);
    page->m_F_p_Calendar()->m_F_p_Calendar()->setSelectedDate(QDate(2024, 5, 3));
    page->m_S_MarkRecordDays();
    page->m_S_Search();
    MyLib::CTimeListCtrl* list = page->m_F_p_TimeList();
    list->m_S_Zoom(true);
    // The selection is in milliseconds from the start of the day: 07:30:00 to 11:00:59.999, the
    // end taking in its whole minute.
    list->m_nSelStart = 7 * kHour + 30 * 60000;
    list->m_nSelEnd = 11 * kHour + 59999;
    // Writing the two fields directly sends no signal, so both signals are emitted by hand to let
    // the page follow the new selection.
    emit list->selectionChanged(-1, 0);
    emit list->stateChanged(1, 0);
    settle(300);
    withTitle(sheet).save(out + "/player-search.png");

    MyLib::CWaitDlg wait(&fixture.env());
    wait.m_S_SetCaption("Backup");
    // The name fits the sample data: after VCH001 come the milliseconds of May 3, 08:00 UTC, when
    // the first recording of channel 1 begins.
    wait.m_F_r_CurrentItem().set("VCH0011714723200000.img");
    wait.m_F_p_Bar()->setValue(30);
    wait.show();
    // A little over a second lets timers with a period of one second fire before the picture is
    // taken.
    settle(1100);
    withTitle(wait).save(out + "/player-backup.png");
    return 0;
}
