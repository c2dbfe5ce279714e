/*
 * Runs the decoder dialog: after m_F_b_Init succeeds, m_S_LoadCamCount starts the work timer for
 * the event loop.
 */
#include "CGallimontApp.h"

#include "CGallimontDlg.h"

#include <QCoreApplication>

CGallimontApp::CGallimontApp() : CServiceAppBase("Zolv DUD New Gallimont", true) {}

int CGallimontApp::m_F_n_RunDialog() {
    CGallimontDlg dlg;
    if (!dlg.m_F_b_Init())
        return 1;
    dlg.m_S_LoadCamCount();
    return QCoreApplication::exec();
}
