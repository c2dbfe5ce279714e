// Grabs the console player for the documentation: a recorder target on the loopback test
// recorder with four cameras of recordings, the selection dialog with those cameras ticked, then
// the four cameras playing in layout 1 with the status pane, tool bars and slider.
//   xvfb-run.sh 1280x800x24 env QT_QPA_PLATFORM=xcb QuilletShot <out folder>
// writes quillet-playing.png and quillet-select.png.

#include "QuilletOnRecorder.h"

#include <consoleplayer/CMainFrame.h>
#include <consoleplayer/CQuilletApp.h>
#include <consoleplayer/CQuilletView.h>
#include <consoleplayer/CWaitDlg.h>

#include <recfixture/RecFixture.h>
#include <rpbrecorder/RpbRecorder.h>
#include <testsupport/TestEnvironment.h>
#include <testsupport/EventPump.h>

#include <QApplication>

#include <cstdio>
#include <string>

namespace {

constexpr uint64_t kStart = 1406678400000 + 10 * 3'600'000;   // 2014-07-30 10:00 UTC

void pump(int ms) {
    dud::test::pumpEvents(ms);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: QuilletShot <out folder>\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    dud::test::setUpProcessEnvironment();
    QApplication qapp(argc, argv);
    qapp.setApplicationName("Quillet");

    const std::string root = dud::test::tempDir() + "/rec";
    {
        dud::test::RecFixture fixture({root});
        for (int c = 0; c < 4; ++c) {
            dud::test::VideoPlan plan;
            plan.channel = c;
            plan.startMs = kStart;
            plan.seconds = 120;
            plan.camName = "Cam" + std::to_string(c + 1);
            fixture.writeVideo(plan);
        }
    }
    dud::test::RpbRecorder recorder;
    if (!dud::test::startRecorder(recorder, root))
        return 1;
    dud::test::writeRecorderSystemXml("Warehouse", recorder.port(), {"Front gate", "Loading bay", "Lobby", "Car park"});

    CQuilletApp app;
    if (!app.InitInstance())
        return 1;
    CMainFrame* frame = app.m_F_p_Frame();
    frame->resize(1280, 800);
    CMainFrame::m_S_ParseCmdLine(app, "NVR_ID=1");
    pump(400);   // menus, tool bars and title

    dud::test::selectEveryCamera(frame, 1008, kStart, 1800, [&](QDialog* dlg) {
        pump(200);
        dlg->grab().save(out + "/quillet-select.png");
    });
    frame->m_S_OnCommand(2012);   // play
    pump(4000);
    frame->m_S_UpdateCommandUI();
    frame->grab().save(out + "/quillet-playing.png");
    std::printf("saved into %s\n", qPrintable(out));
    frame->close();
    return 0;
}
