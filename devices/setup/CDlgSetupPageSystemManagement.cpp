/*
 * Builds a tabbed dialog of six recorder management pages and gives the window, its buttons and
 * its tabs their texts in the recorder's language. The constructor makes the pages and adds them
 * as tabs, onInitDialog labels them once the dialog comes up, and the destructor deletes them. Tab
 * position ties these steps together: the label table and the page order have to agree.
 */
#include <devices/CDlgSetupPageSystemManagement.h>

#include "SetupTexts.h"
#include "SystemManagementPages.h"

#include "src/CWaitCursor.h"

#include <devices/CWndNvrEmbedded.h>

#include <QPushButton>
#include <QTabWidget>

using dud::devices::setupText;

namespace {

// Tab labels by index: key and English default (the recorder's own spelling of the fourth).
constexpr const char* kTabTexts[6][2] = {
    {"SystemManagement", "System Management"}, {"DiskManagement", "Disk Management"},
    {"Snapshot", "Snapshot"},                   {"EventSnapshot", "Enent Snapshot"},
    {"SambaServer", "Samba Server"},           {"Joystick", "Joystick"},
};

} // namespace

CDlgSetupPageSystemManagement::CDlgSetupPageSystemManagement(CWndNvrEmbedded* pNvrEmbedded, const QString& caption,
                                                             uint32_t nStartPage)
    : PropertySheet(caption, pNvrEmbedded ? pNvrEmbedded->m_F_p_GetWnd() : nullptr, nStartPage),
      m_pNvrEmbedded(pNvrEmbedded), m_pEnvObj(pNvrEmbedded ? pNvrEmbedded->m_F_p_GetEnv() : nullptr) {
    setObjectName(QStringLiteral("CDlgSetupPageSystemManagement"));
    m_pPageSystem = new CDlgSetupPageSystemManagement_System(pNvrEmbedded);
    m_pPageDisk = new CDlgSetupPageSystemManagement_Disk(pNvrEmbedded);
    m_pPageSnapshot = new CDlgSetupPageSystemManagement_Snapshot(pNvrEmbedded);
    m_pPageEvent = new CDlgSetupPageSystemManagement_Event(pNvrEmbedded);
    m_pPageServer = new CDlgSetupPageSystemManagement_Server(pNvrEmbedded);
    m_pPageJoystick = new CDlgSetupPageSystemManagement_Joystick(pNvrEmbedded);
    // The order of these calls sets the tab indexes, and kTabTexts is read by the same indexes, so
    // a page moved here needs its label moved too.
    addPage(m_pPageSystem);
    addPage(m_pPageDisk);
    addPage(m_pPageSnapshot);
    addPage(m_pPageEvent);
    addPage(m_pPageServer);
    addPage(m_pPageJoystick);
}

CDlgSetupPageSystemManagement::~CDlgSetupPageSystemManagement() {
    // Removing tabs moves the current one; no page is to start up now.
    tabControl()->blockSignals(true);
    delete m_pPageSystem;
    delete m_pPageDisk;
    delete m_pPageSnapshot;
    delete m_pPageEvent;
    delete m_pPageServer;
    delete m_pPageJoystick;
}

void CDlgSetupPageSystemManagement::onInitDialog() {
    CWaitCursor wait;
    setWindowTitle(setupText(m_pNvrEmbedded, "SystemManagement", "System Management"));
    okButton()->setText(setupText(m_pNvrEmbedded, "OK", "OK"));
    cancelButton()->setText(setupText(m_pNvrEmbedded, "Cancel", "Cancel"));
    setActivePage(0);
    // Bounded by both the tabs present and the six labels, so neither the tab control nor the
    // table is indexed past its end.
    for (int32_t i = 0; i < pageCount() && i < 6; ++i)
        tabControl()->setTabText(i, setupText(m_pNvrEmbedded, kTabTexts[i][0], kTabTexts[i][1]));
    // All six tabs in sight.
    tabControl()->setUsesScrollButtons(false);
    // Comes last because the size depends on the final labels and on the scroll buttons being off.
    adjustSize();
}
