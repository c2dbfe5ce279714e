#include "ConsoleResources.h"

#include <QtGlobal>

// At global scope, as the resource's initialiser is.
static void initResources() {
    Q_INIT_RESOURCE(console);
    Q_INIT_RESOURCE(divisions);
}

void dud::console::initConsoleResources() { initResources(); }
