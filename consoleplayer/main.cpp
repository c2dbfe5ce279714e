// The console player Quillet.

#include <consoleplayer/CQuilletApp.h>

#include <QApplication>

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    qapp.setApplicationName("Quillet");
    CQuilletApp app;
    if (!app.InitInstance())
        return 0;
    return qapp.exec();
}
