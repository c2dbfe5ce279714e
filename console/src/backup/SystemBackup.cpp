// The main frame's System Backup, System Restore and User Management commands.
#include <console/CMainFrame.h>

#include <console/CUserManagement.h>
#include <console/CWndDivManager_Live.h>
#include <console/SystemXml.h>

#include "../ConsoleTexts.h"
#include "BackupFiles.h"
#include "ConfigRestore.h"
#include "SevenZip.h"

#include <common/CXmlObj.h>
#include <consoleshared/CEnvObj.h>
#include <consoleshared/CShareMemSystem.h>
#include <consoleshared/ConsoleMessages.h>
#include <consoleshared/Prompts.h>
#include <emap/Marrowin.h>
#include <platform/WindowMessages.h>

#include <QDateTime>
#include <QDir>
#include <QFileDialog>

using dud::console::ConsoleTexts;

namespace dud::console::internal {
namespace {

// Asks for a .pck file to write or to read. An empty result means the operator cancelled, and both
// callers then do nothing.
QString chooseWithDialog(QWidget* parent, bool save, const QString& suggested) {
    QFileDialog dialog(parent);
    // Qt's own dialog: the same on every desktop, and scriptable in tests.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // A backup file usually does not exist yet, so saving accepts any name, while a restore needs
    // an existing file.
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("pck files (*.pck)"));
    dialog.setDefaultSuffix(QStringLiteral("pck"));
    dialog.setDirectory(QDir::homePath());
    if (!suggested.isEmpty())
        dialog.selectFile(suggested);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

}  // namespace

// Both commands call the chooser through this writable reference, so a replacement put here
// answers instead of the dialog.
BackupFileChooser& backupFileChooser() {
    static BackupFileChooser chooser = chooseWithDialog;
    return chooser;
}

QString backupFileName(const QDateTime& local) {
    // Fixed-width fields make the names sort by time. The milliseconds keep two backups of the
    // same second apart: 14:07:09.042 ends in "140709042.pck".
    return QStringLiteral("DUD_System_Backup_") + local.toString(QStringLiteral("yyyyMMddHHmmsszzz")) +
           QStringLiteral(".pck");
}

}  // namespace dud::console::internal

namespace {

QString configFolder() { return QString::fromStdString(CAppEnv::s_objEnv.m_F_s_GetConfigFolder()); }

void showError(QWidget* parent, const QString& text) {
    dud::consoleshared::Prompts::show(parent, ConsoleTexts::text("Error", "Error"), text);
}

}  // namespace

void CMainFrame::OnSystemBackup() {
    using namespace dud::console::internal;
    const QString archive = backupFileChooser()(this, true, backupFileName(QDateTime::currentDateTime()));
    if (archive.isEmpty())
        return;
    // Returns only when packing has ended. Success is silent; only a failure shows a message.
    const SevenZipResult packed = packFolder(configFolder(), archive, this);
    if (!packed.ok)
        showError(this, ConsoleTexts::text("BackupFailed", "The backup could not be made: %1").arg(packed.error));
}

void CMainFrame::OnSystemRestore() {
    using namespace dud::console::internal;
    const QString archive = backupFileChooser()(this, false, QString());
    if (archive.isEmpty())
        return;
    // Everything is checked before anything that runs is stopped.
    const RestoreStage stage = stageRestore(archive, configFolder(), this);
    if (!stage.error.isEmpty()) {
        showError(this, ConsoleTexts::text("RestoreFailed", "The configuration could not be restored: %1").arg(stage.error));
        return;
    }

    // From here on the restore is committed. What uses the configuration is shut down first, so
    // that the folder is not swapped underneath it.
    m_S_DisconnectWall();
    if (pm_pDivManager)
        pm_pDivManager->m_S_CloseWnd();
    // The window id comes from shared memory and may be 0 or left over from a player that has
    // gone, hence the test that the window is alive.
    const dud::platform::WindowId player = pm_pShmSys ? pm_pShmSys->hWndPlayer : 0;
    if (player != 0 && dud::platform::isWindowAlive(player))
        dud::platform::sendMessage(player, dud::consoleshared::kMsgClose, {});
    gLib_S_CloseEMap();
    {
        // The block limits the lock to closing the document; it is released before the folder is
        // swapped and loaded again.
        auto lock = pm_pEnv->m_F_o_LockSysXml();
        pm_pEnv->m_F_p_GetMemSysXML()->m_F_b_Close();
    }

    // A failed swap is reported but does not return: the document was closed above, so the reload
    // has to follow in either case.
    const QString swapped = swapInStage(configFolder(), stage.folder);
    if (!swapped.isEmpty())
        showError(this, ConsoleTexts::text("RestoreFailed", "The configuration could not be restored: %1").arg(swapped));
    // Whatever the folder now holds is loaded again.
    OnLanguage(0);
    m_S_NotifyServicesReload();
}

// The dialog works on its own document. The system document is locked only while the edit begins
// and while it is committed, not while the dialog is open, so other users of it are not held up by
// the operator.
void CMainFrame::OnUserManagement() {
    CXmlObj* system = pm_pEnv->m_F_p_GetMemSysXML();
    CUserManagement dialog(this);
    {
        auto lock = pm_pEnv->m_F_o_LockSysXml();
        if (!system || !dud::console::beginEdit(*system, dialog.m_F_r_Document()))
            return;
    }
    // Has to follow beginEdit, as it is called by hand on the document prepared there.
    dialog.OnInitDialog();
    if (dialog.exec() != QDialog::Accepted)
        return;
    {
        // Reached only after OK; a cancelled dialog leaves the system document as it was.
        auto lock = pm_pEnv->m_F_o_LockSysXml();
        dud::console::commitEdit(dialog.m_F_r_Document(), *system);
    }
    m_S_UpdateCommands();
}
