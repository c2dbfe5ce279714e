#include "CPBMainWnd.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    CPBMainWnd wnd(nullptr);
    wnd.show();
    if (argc > 1)
        wnd.m_S_ParseCommandLine(argv[1]);
    return app.exec();
}
