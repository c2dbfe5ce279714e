#include "COstrebelDlg.h"

#include <serviceframe/ServiceMain.h>

#include <consoleshared/CEnvObj.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
    switch (dud::serviceframe::takeInstanceLock("Zolv DUD New WDT")) {
    case dud::serviceframe::InstanceStart::First: break;
    case dud::serviceframe::InstanceStart::AlreadyRunning: return 0;
    case dud::serviceframe::InstanceStart::Failed: return 1;
    }
    QCoreApplication app(argc, argv);
    dud::serviceframe::endOnTermination(app);
    CAppEnv::s_objEnv.m_F_p_GetShmSystem(true);
    COstrebelDlg dlg;
    if (!dlg.m_F_b_Init())
        return 1;
    dlg.m_S_Start();
    return app.exec();
}
