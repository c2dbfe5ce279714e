// The console player Quillet.

#include <consoleplayer/CMainFrame.h>
#include <consoleplayer/CQuilletApp.h>

#include <QApplication>

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    CQuilletApp app;
    if (!app.m_F_n_TakeInstance())
        return 0;
    CMainFrame frame;
    CMainFrame::m_S_ParseCmdLine(app, QCoreApplication::arguments().mid(1).join(u' '));
    frame.m_S_SetTitle();
    frame.show();
    return qapp.exec();
}
