// The recorder dialogs' commands of the main frame and the apply sequence that follows their OK.
#include <console/CMainFrame.h>

#include <console/CDivisionView.h>
#include <console/CNVRView.h>
#include <console/CWndDivManager_Live.h>
#include <console/SystemXml.h>

#include "../ConsoleTexts.h"
#include "CNvrMangDlg.h"
#include "CNvrSettingDlg.h"
#include "ConfigRepair.h"

#include <common/CXmlObj.h>
#include <consoleshared/CEnvObj.h>
#include <consoleshared/Prompts.h>
#include <emap/Marrowin.h>

using dud::console::ConsoleTexts;

// The dialog works on its own document. The shared one changes only when runOnCopy returns true
// and m_S_ApplyRecorderChange commits the result.
void CMainFrame::OnNvrManagement() {
    CXmlObj* system = CAppEnv::s_objEnv.m_F_p_GetMemSysXML();
    if (!system || !system->m_F_b_IsOpen())
        return;
    CNvrMangDlg dlg(this);
    if (dud::console::runOnCopy(*system, dlg))
        m_S_ApplyRecorderChange(dlg.m_F_r_Document());
}

void CMainFrame::OnNvrSetting() {
    CXmlObj* system = CAppEnv::s_objEnv.m_F_p_GetMemSysXML();
    const QString key = m_F_p_GetNvrView()->m_F_s_GetSelectedKey();
    // With no recorder selected there is nothing to set, so no dialog opens.
    if (!system || !system->m_F_b_IsOpen() || key.isEmpty())
        return;
    CNvrSettingDlg dlg(this);
    dlg.m_S_SetNvrKey(key);
    if (dud::console::runOnCopy(*system, dlg))
        m_S_ApplyRecorderChange(dlg.m_F_r_Document());
}

// The order matters: commit, save, repair, then the map, and the views last, because each step
// reads what the one before left in the system document. A failed commit ends the sequence before
// anything is saved or refilled.
void CMainFrame::m_S_ApplyRecorderChange(CXmlObj& dialogDocument) {
    CXmlObj* system = CAppEnv::s_objEnv.m_F_p_GetMemSysXML();
    if (!system || !dud::console::commitEdit(dialogDocument, *system))
        return;
    dud::console::cancelEdit(dialogDocument);
    dud::console::saveSystemXml(this);
    // repairConfig returns true for an open document whether or not it changed anything, so this
    // second save follows each repair that ran.
    if (dud::console::repairConfig(*system))
        dud::console::saveSystemXml(this);
    // The map only loses the icons of cameras that are gone; with no configuration it is let be.
    const std::string mapPath = CAppEnv::s_objEnv.m_F_s_GetConfigFolder() + "Map.xml";
    CXmlObj map;
    // A map that does not load skips the whole block, so no map file is created here.
    if (map.m_F_b_LoadXMLFile(mapPath) && dud::console::pruneMapNodes(map, *system)) {
        if (!map.m_F_b_Save(mapPath))
            dud::consoleshared::Prompts::show(
                this, ConsoleTexts::text("Error", "Error"),
                ConsoleTexts::text("MapSaveFailed", "The map could not be saved to %1.")
                    .arg(QString::fromStdString(mapPath)));
        gLib_S_UpdateEMap(false);
    }
    // The trees are filled after the repair, so they list the remaining members and the rewritten
    // counts.
    m_F_p_GetNvrView()->m_S_FillTree();
    if (m_F_p_GetDivisionView())
        m_F_p_GetDivisionView()->m_S_FillTree();
    if (m_F_p_GetGroupView())
        m_F_p_GetGroupView()->m_S_FillTree();
    if (CWndDivManager_Live* wall = m_F_p_GetDivManager())
        wall->m_S_ClearCamera();
    m_S_NotifyServicesReload();
    m_S_SetFocusCamera(-1, -1);
}
