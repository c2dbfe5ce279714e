// The console player Quillet.

#include <consoleplayer/CQuilletApp.h>

#include <common/AppWindows.h>

#include <platform/HeapArenas.h>

#include <QApplication>

int main(int argc, char** argv) {
    // Before any thread allocates: the playback threads share the heap.
    dud::platform::shareHeapArenas();
    QApplication qapp(argc, argv);
    qapp.setApplicationName("Quillet");
    dud::common::setUpAppWindows();
    CQuilletApp app;
    if (!app.InitInstance())
        return 0;
    return qapp.exec();
}
