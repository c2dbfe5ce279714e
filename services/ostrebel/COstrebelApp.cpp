#include "COstrebelApp.h"

#include "COstrebelDlg.h"

#include <consoleshared/CEnvObj.h>

#include <QCoreApplication>

COstrebelApp::COstrebelApp() : CServiceAppBase("Zolv DUD New WDT", false) {}

int COstrebelApp::m_F_n_RunDialog() {
    CAppEnv::s_objEnv.m_F_p_GetShmSystem(true);
    COstrebelDlg dlg;
    if (!dlg.m_F_b_Init())
        return 1;
    dlg.m_S_Start();
    return QCoreApplication::exec();
}
