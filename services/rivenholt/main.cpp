#include "CRivenholtDlg.h"

#include <serviceframe/ServiceMain.h>

#include <QApplication>

int main(int argc, char** argv) {
    switch (dud::serviceframe::takeInstanceLock("Zolv DUD New Rivenholt")) {
    case dud::serviceframe::InstanceStart::First: break;
    case dud::serviceframe::InstanceStart::AlreadyRunning: return 0;
    case dud::serviceframe::InstanceStart::Failed: return 1;
    }
    dud::serviceframe::routeFatalErrors();
    // A hidden service: it never shows a window, so it needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    dud::serviceframe::endOnTermination(app);
    CRivenholtDlg dlg;
    if (!dlg.m_F_b_Init())
        return 1;
    dlg.m_S_LoadCamCount();
    return app.exec();
}
