#include <emap/Marrowin.h>

#include <emap/CDlgEMap.h>
#include <emap/CDlgEMapManagement.h>

#include <QApplication>

#include <QPointer>

namespace {

// The one viewer; cleared by the viewer itself when it closes.
QPointer<CDlgEMap> g_pViewer;

} // namespace

// Outside any namespace: the resource initialiser is a global function.
static void initResources() {
    Q_INIT_RESOURCE(Marrowin);
}

void gLib_S_OpenEMap(CEnvObj* env) {
    initResources();
    if (g_pViewer)
        return;
    auto* viewer = new CDlgEMap;
    g_pViewer = viewer;
    if (!viewer->m_F_b_Create(env, &g_pViewer)) {
        // No window: the next call tries again with a new viewer.
        g_pViewer = nullptr;
        delete viewer;
        return;
    }
    viewer->showNormal();
}

void gLib_S_CloseEMap() {
    if (g_pViewer)
        g_pViewer->OnCloseViewer();
}

void gLib_S_EMap_Setting(CEnvObj* env) {
    initResources();
    if (!env)
        return;
    CDlgEMapManagement dialog(QApplication::activeWindow());
    dialog.m_S_Init(env);
    if (dialog.exec() == QDialog::Accepted && g_pViewer)
        g_pViewer->m_S_Update(false);
}

void gLib_S_UpdateEMap(bool labelsOnly) {
    initResources();
    if (g_pViewer)
        g_pViewer->m_S_Update(labelsOnly);
}

bool gLib_F_b_EMapDllPreTranslateMessage(void*) {
    return false;
}
