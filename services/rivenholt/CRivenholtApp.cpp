#include "CRivenholtApp.h"

#include "CRivenholtDlg.h"

#include <QApplication>

CRivenholtApp::CRivenholtApp() : CServiceAppBase("Zolv DUD New Rivenholt", true) {}

std::unique_ptr<QCoreApplication> CRivenholtApp::m_F_p_MakeApplication(int& argc, char** argv) {
    // A hidden service: it never shows a window, so it needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QApplication>(argc, argv);
}

int CRivenholtApp::m_F_n_RunDialog() {
    CRivenholtDlg dlg;
    if (!dlg.m_F_b_Init())
        return 1;
    dlg.m_S_LoadCamCount();
    return QCoreApplication::exec();
}
