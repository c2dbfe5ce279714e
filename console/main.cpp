// The console program DUD.

#include <console/CCMSApp.h>

#include <common/AppWindows.h>

#include <QApplication>

// Starts the console and runs its event loop; CCMSApp is declared after QApplication, so its
// windows are destroyed first.
int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    qapp.setApplicationName("DUD");
    dud::common::setUpAppWindows();
    CCMSApp app;
    if (!app.InitInstance())
        return app.m_F_n_ExitCode();
    return qapp.exec();
}
