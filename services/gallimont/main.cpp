#include "CGallimontDlg.h"

#include <serviceframe/ServiceMain.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
    if (!dud::serviceframe::takeInstanceLock("Zolv DUD New Gallimont"))
        return 0;
    dud::serviceframe::routeFatalErrors();
    QCoreApplication app(argc, argv);
    CGallimontDlg dlg;
    if (!dlg.m_F_b_Init())
        return 1;
    dlg.m_S_LoadCamCount();
    return app.exec();
}
