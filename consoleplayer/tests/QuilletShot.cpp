// Grabs the console player for the documentation: a recorder target on the loopback test
// recorder with four cameras of recordings, the selection dialog with those cameras ticked, then
// the four cameras playing in layout 1 with the status pane, tool bars and slider.
//   xvfb-run.sh 1280x800x24 env QT_QPA_PLATFORM=xcb QuilletShot <out folder>
// writes quillet-playing.png and quillet-select.png.

#include <consoleplayer/CMainFrame.h>
#include <consoleplayer/CQuilletApp.h>
#include <consoleplayer/CQuilletView.h>
#include <consoleplayer/CSimpleSearchDlg.h>
#include <consoleplayer/CWaitDlg.h>

#include <consoleshared/CEnvObj.h>
#include <consoleshared/CWinAES_DUD.h>

#include <recfixture/RecFixture.h>
#include <rpbrecorder/RpbRecorder.h>
#include <testsupport/TestEnvironment.h>
#include <testsupport/WaitFor.h>

#include <QApplication>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

constexpr uint64_t kStart = 1406678400000 + 10 * 3'600'000;   // 2014-07-30 10:00 UTC

void pump(int ms) {
    dud::test::waitFor([] {
        QCoreApplication::processEvents();
        return false;
    }, ms, 10);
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
    dud::test::RpbRecorderOptions options;
    options.roots = {root};
    if (!recorder.start(options)) {
        std::fprintf(stderr, "the test recorder did not start\n");
        return 1;
    }
    std::string cams;
    const char* names[4] = {"Front gate", "Loading bay", "Lobby", "Car park"};
    for (int c = 0; c < 4; ++c)
        cams += "<C00" + std::to_string(c) + " Enable=\"1\" Name=\"" + names[c] + "\"/>";
    std::ofstream(CAppEnv::s_objEnv.m_F_s_GetConfigFolder() + "system.xml")
        << "<root><System Language=\"lang_eng.xml\"/><NVR><N001 Type=\"0\" Name=\"Warehouse\" IP=\"127.0.0.1\" "
           "UID=\"admin\" PWD=\"" + CWinAES_DUD::s_F_s_Encrypt("secret") + "\" PlayBackPort=\"" +
               std::to_string(recorder.port()) + "\" CamCount=\"4\">" + cams + "</N001></NVR></root>";

    CQuilletApp app;
    if (!app.InitInstance())
        return 1;
    CMainFrame* frame = app.m_F_p_Frame();
    frame->resize(1280, 800);
    CMainFrame::m_S_ParseCmdLine(app, "NVR_ID=1");
    pump(400);   // menus, tool bars and title

    bool selected = false;
    QTimer picker;
    QObject::connect(&picker, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dlg = qobject_cast<CSimpleSearchDlg*>(w);
            if (!dlg || !dlg->isVisible() || selected)
                continue;
            selected = true;
            const QDateTime start = QDateTime::fromMSecsSinceEpoch(qint64(kStart), Qt::UTC);
            dlg->m_F_p_Start()->setDateTime(QDateTime(start.date(), start.time(), Qt::UTC));
            dlg->m_F_p_End()->setDateTime(QDateTime(start.date(), start.time().addSecs(1800), Qt::UTC));
            for (int i = 0; i < dlg->m_F_p_List()->topLevelItemCount(); ++i)
                dlg->m_F_p_List()->topLevelItem(i)->setCheckState(0, Qt::Checked);
            dlg->m_F_p_RecordType(0)->setChecked(true);
            pump(200);
            dlg->grab().save(out + "/quillet-select.png");
            dlg->m_F_p_OK()->click();
        }
    });
    picker.start(50);
    frame->m_S_OnCommand(1008);
    picker.stop();
    frame->m_S_OnCommand(2012);   // play
    pump(4000);
    frame->m_S_UpdateCommandUI();
    frame->grab().save(out + "/quillet-playing.png");
    std::printf("saved into %s\n", qPrintable(out));
    frame->close();
    return 0;
}
