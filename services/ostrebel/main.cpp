#include "COstrebelDlg.h"

#include <serviceframe/ServiceMain.h>

#include <consoleshared/CEnvObj.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
    if (!dud::serviceframe::takeInstanceLock("Zolv DUD New WDT"))
        return 0;
    QCoreApplication app(argc, argv);
    CAppEnv::s_objEnv.m_F_p_GetShmSystem(true);
    COstrebelDlg dlg;
    if (!dlg.m_F_b_Init())
        return 1;
    dlg.m_S_Start();
    return app.exec();
}
