#include <devices/CCamObjPages.h>

namespace {
CCamObjPages* g_pPages = nullptr; // GUI thread only
} // namespace

CCamObjPages::~CCamObjPages() {
    if (g_pPages == this)
        g_pPages = nullptr;
}

void CCamObjPages::s_S_Register(CCamObjPages* pages) {
    g_pPages = pages;
}

CCamObjPages* CCamObjPages::s_F_p_Get() {
    return g_pPages;
}
