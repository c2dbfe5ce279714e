#include "CPlayerApp.h"

#include <common/AppWindows.h>
#include <platform/HeapArenas.h>

#include <QApplication>

#include <string>

int main(int argc, char** argv) {
    // Before any thread allocates: the playback threads share the heap.
    dud::platform::shareHeapArenas();
    QApplication qtApp(argc, argv);
    dud::common::setUpAppWindows();
    CPlayerApp app;
    // The command line is the text after the program name, its words joined by single blanks.
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            commandLine += ' ';
        commandLine += argv[i];
    }
    if (!app.InitInstance(commandLine.c_str()))
        return 0;
    const int result = qtApp.exec();
    app.ExitInstance();
    return result;
}
