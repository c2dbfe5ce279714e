#include "CGallimontDlg.h"

#include <serviceframe/ServiceMain.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
    switch (dud::serviceframe::takeInstanceLock("Zolv DUD New Gallimont")) {
    case dud::serviceframe::InstanceStart::First: break;
    case dud::serviceframe::InstanceStart::AlreadyRunning: return 0;
    case dud::serviceframe::InstanceStart::Failed: return 1;
    }
    dud::serviceframe::routeFatalErrors();
    QCoreApplication app(argc, argv);
    dud::serviceframe::endOnTermination(app);
    CGallimontDlg dlg;
    if (!dlg.m_F_b_Init())
        return 1;
    dlg.m_S_LoadCamCount();
    return app.exec();
}
