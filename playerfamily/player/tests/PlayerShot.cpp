// The player playing a 16-camera recording, for the documentation: the 4 x 4 layout, then the
// 6-pane layout with its first pane zoomed. Grabs the real main window twice.
//   tests/support/scripts/xvfb-run.sh 1024x768x24 env QT_QPA_PLATFORM=xcb PlayerShot <out-prefix>

#include "BuildPaths.h"
#include "CPBMainWnd.h"
#include "CPBWndCtrl.h"
#include "CPBWndView.h"

#include <recfixture/RecFixture.h>
#include <sarnoth/CMyRegKey.h>
#include <sarnoth/ShareRecords.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>

#include <cstdio>

// Records the cameras, starts play, then lets a timer take both pictures while the event loop
// runs. Returns 2 for wrong arguments, 1 if a picture could not be saved, otherwise 0.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: PlayerShot <out-prefix>\n");
        return 2;
    }
    QApplication app(argc, argv);
    const std::string prefix = argv[1];
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    dud::test::RecFixture fixture({root});
    constexpr uint64_t kStart = 1'577'934'245'000;   // 2020-01-02 03:04:05 UTC
    // All 16 recordings start together and last 12 seconds, the same span the command line below
    // asks for, 03:04:05 to 03:04:17.
    for (int channel = 0; channel < 16; ++channel) {
        dud::test::VideoPlan plan;
        plan.channel = channel;
        plan.startMs = kStart;
        plan.seconds = 12;
        plan.camName = "Camera " + std::to_string(channel + 1);
        fixture.writeVideo(plan);
    }
    dud::player::setPlayerFolder(DUD_BIN_DIR);
    // Stored before the window is built, so the player does not stop to ask for a folder.
    MyLib::CMyRegKey().m_S_WriteSZ("InstallPlayer", "SelPath", root.c_str());
    std::snprintf(fixture.system().ProgramFolder, sizeof fixture.system().ProgramFolder, "%s/", DUD_BIN_DIR);

    CPBMainWnd wnd(&fixture.env());
    wnd.m_S_InitWindow();
    wnd.move(0, 0);
    wnd.show();
    wnd.m_S_LoadPlainFolder(root.c_str());
    wnd.m_S_ParseCommandLine("utc=1&syear=2020&smon=1&sday=2&shour=3&smin=4&ssec=5&eyear=2020&emon=1&eday=2"
                             "&ehour=3&emin=4&esec=17");
    int step = 0;
    bool ok = true;
    QTimer timer;
    // Runs at 3 and 6 seconds, both inside the recorded span at normal speed. The captured locals
    // stay alive because main is still in exec().
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++step;
        if (step == 1) {
            // The save stands before "&& ok" so that it runs even after an earlier failure.
            ok = wnd.grab().save(QString::fromStdString(prefix + "-16.png")) && ok;
            wnd.OnCommand(dud::player::kCmdLayout1 + 2);
            MyLib::CPBWndView* view = wnd.m_F_p_Grid()->m_F_p_GetView(0);
            view->m_S_OnCommand(MyLib::CPBWndView::kCmdZoom);
            const QPoint at(view->width() / 3, view->height() / 3);
            // Three wheel notches of 120 units each, at a point a third of the way into the pane.
            for (int i = 0; i < 3; ++i) {
                QWheelEvent event(QPointF(at), QPointF(view->mapToGlobal(at)), QPoint(), QPoint(0, 120), Qt::NoButton,
                                  Qt::NoModifier, Qt::NoScrollPhase, false);
                QApplication::sendEvent(view, &event);
            }
        } else {
            ok = wnd.grab().save(QString::fromStdString(prefix + "-zoom.png")) && ok;
            app.exit(ok ? 0 : 1);
        }
    });
    timer.start(3000);
    return app.exec();
}
