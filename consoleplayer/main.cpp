// The console player Quillet.

#include <consoleplayer/CQuilletApp.h>

#include <platform/LargeBlocks.h>

#include <QApplication>

int main(int argc, char** argv) {
    dud::platform::keepLargeBlocksMapped();
    QApplication qapp(argc, argv);
    qapp.setApplicationName("Quillet");
    CQuilletApp app;
    if (!app.InitInstance())
        return 0;
    return qapp.exec();
}
