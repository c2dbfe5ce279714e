#include <devices/CNvrSetupSheets.h>

namespace {
CNvrSetupSheets* g_pSheets = nullptr; // GUI thread only
} // namespace

CNvrSetupSheets::~CNvrSetupSheets() {
    if (g_pSheets == this)
        g_pSheets = nullptr;
}

void CNvrSetupSheets::s_S_Register(CNvrSetupSheets* sheets) {
    g_pSheets = sheets;
}

CNvrSetupSheets* CNvrSetupSheets::s_F_p_Get() {
    return g_pSheets;
}
