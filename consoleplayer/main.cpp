// The console player Quillet.

#include <consoleplayer/CQuilletApp.h>

#include <platform/PlayerHeap.h>

#include <QApplication>

int main(int argc, char** argv) {
    // Before any thread allocates: the allocator's rules for the players.
    dud::platform::usePlayerHeap();
    QApplication qapp(argc, argv);
    qapp.setApplicationName("Quillet");
    CQuilletApp app;
    if (!app.InitInstance())
        return 0;
    return qapp.exec();
}
