/*
 * Shows the recorders stored in the system XML as a tree with their cameras below them, and runs
 * the commands offered on the selected recorder. A fill copies the XML into records owned by the
 * base pane, which builds, sorts and selects from them. Selecting a recorder sets the key and the
 * child flag that the handlers and enable tests here read. The XML is shared, so it is read under
 * its lock, and the slow recorder look-ups run outside that lock.
 */
#include <console/CNVRView.h>

#include <console/CMainFrame.h>

#include "../ConsoleTexts.h"
#include "../menus/CommandIds.h"
#include "../menus/CommandTable.h"

#include <consoleshared/BusyState.h>
#include <consoleshared/CEnvObj.h>
#include <consoleshared/CShareMemSystem.h>
#include <consoleshared/CWndDivManagerBase.h>
#include <consoleshared/RecorderEntry.h>
#include <controls/CTreeCtrlEx.h>
#include <devices/CDlgENVR_UI_Ctrl.h>
#include <devices/CWndNvrBase.h>

#include <common/CSFunc.h>
#include <common/CXmlObj.h>

#include <QDesktopServices>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <algorithm>

using dud::console::ConsoleTexts;
namespace cmd = dud::console::cmd;

namespace {

// The six sort texts must keep the order of the sort command ids, because CTreePane picks one by
// the id minus kSortFirst.
const stDef_TreePaneTable kTable = {
    CNVRView::vs_nTreeId,
    CNVRView::vs_nToolBarId,
    cmd::kPaneNvrManagement,
    cmd::kPaneNvrSetting,
    cmd::kPaneConnect,
    cmd::kPaneDisconnect,
    cmd::kPanePlayback,
    cmd::kPaneScreenFirst,
    ":/console/310.png",
    "/root/NVR",
    {"NVRList", "NVR List"},
    {"NVRSort", "NVR Sort"},
    {"NVRManagement", "NVR Management"},
    {"NVRSetting", "NVR Setting"},
    {{{"SortByNVRIDASC", "Sort By NVR ID (ASC)"},
      {"SortByNVRNameASC", "Sort By NVR Name (ASC)"},
      {"SortByCameraASC", "Sort By NVR Camera Count (ASC)"},
      {"SortByNVRIDDESC", "Sort By NVR ID (DESC)"},
      {"SortByNVRNameDESC", "Sort By NVR Name (DESC)"},
      {"SortByCameraDESC", "Sort By NVR Camera Count (DESC)"}}},
};

// At most `chars` characters, never half of a surrogate pair.
QString cut(const QString& text, int chars) {
    if (text.size() <= chars)
        return text;
    int n = chars;
    // If the last character kept opens a pair, its other half would be cut off, so one less is
    // kept: with chars 4 and a pair at positions 3 and 4, the result has 3 characters.
    if (n > 0 && text.at(n - 1).isHighSurrogate())
        --n;
    return text.left(n);
}

} // namespace

CNVRView::CNVRView(CMainFrame* frame, CEnvObj* env, QWidget* parent) : CTreePane(kTable, frame, env, parent) {
    // The base constructor has registered just the sort commands. This pane's own go in before the
    // texts are loaded, because m_S_ReloadTexts ends by refreshing the whole command table.
    m_S_RegisterCommands();
    m_S_ReloadTexts();
}

CNVRView::~CNVRView() = default;

void CNVRView::m_S_RegisterCommands() {
    auto& commands = m_F_r_Commands();
    // Both helpers return tests that look at the right and the child flag when the table asks, not
    // now, so a later change shows at the next refresh. Without a frame the command is disabled.
    auto right = [this](int n) { return [this, n](int) { return pm_pFrame && pm_pFrame->m_F_b_HasRight(n); }; };
    auto withCamera = [this](int n) {
        return [this, n](int) { return m_bHasChildren && pm_pFrame && pm_pFrame->m_F_b_HasRight(n); };
    };
    // 1600 and 32782 are the recorder dialogs': disabled until their handler is supplied.
    commands.set(cmd::kPaneNvrSetting, cmd::kPaneNvrSetting, {}, right(cmd::kRightNvrSetting));
    commands.set(cmd::kPaneNvrManagement, cmd::kPaneNvrManagement, {}, right(cmd::kRightNvrSetting));
    commands.set(cmd::kPaneRemoteUI, cmd::kPaneRemoteUI, [this](int) { OnRemoteUISetting(); },
                     right(cmd::kRightNvrSetting));
    commands.set(cmd::kPaneAdvanced, cmd::kPaneAdvanced, [this](int) { OnAdvancedSetting(); },
                     right(cmd::kRightNvrSetting));
    commands.set(cmd::kPaneRemoteSetting, cmd::kPaneRemoteSetting, [this](int) { OnRemoteSetting(); },
                     right(cmd::kRightNvrSetting));
    commands.set(cmd::kPaneConnect, cmd::kPaneConnect, [this](int) { OnConnect(); }, withCamera(cmd::kRightLive));
    // No enable test is passed here, so disconnecting does not depend on a right or on the
    // selected recorder having cameras.
    commands.set(cmd::kPaneDisconnect, cmd::kPaneDisconnect, [this](int) { OnDisconnect(); });
    commands.set(cmd::kPanePlayback, cmd::kPanePlayback, [this](int) { OnPlayback(); },
                     withCamera(cmd::kRightPlayback));
    commands.set(cmd::kPaneScreenFirst, cmd::kPaneScreenLast, [this](int id) { OnShowOnScreen(id); },
                     withCamera(cmd::kRightLive));
}

// Rebuilds the pane from the XML. The lock covers just the reading: the tree is then built from
// the copied records, and m_S_FinishFill leads to m_S_Select, which takes the same lock itself. If
// the XML is not open, a bare root is shown.
void CNVRView::m_S_FillTree() {
    m_pTree->m_S_ClearColorFont();
    m_S_ClearRecords();
    std::vector<stDef_Branch> recorders;
    {
        auto lock = pm_pEnv->m_F_o_LockSysXml();
        const CXmlObj* xml = pm_pEnv->m_F_p_GetMemSysXML();
        if (xml->m_F_b_IsOpen()) {
            for (const std::string& key : s_F_v_ChildElements(*xml, "/root/NVR")) {
                const std::string path = dud::consoleshared::recorderEntryPath(key);
                const dud::consoleshared::RecorderEntry entry = dud::consoleshared::readRecorderEntry(*xml, key, {});
                stDef_TreeItem* nvr = m_F_p_NewRecord();
                nvr->sKey = cut(QString::fromStdString(key), stDef_TreeItem::vs_nKeyChars);
                nvr->sName = cut(QString::fromStdString(entry.name), stDef_TreeItem::vs_nNameChars);
                // Any type but the embedded one draws as a PC recorder (and offers no remote setup).
                nvr->nKind = entry.type == 1 ? stDef_TreeItem::vs_nKindEmbedded : stDef_TreeItem::vs_nKindPC;
                nvr->nEnable = 1;
                nvr->nCount = entry.camCount;
                // The kind doubles as the picture's index in the icon strip, so the kind constants
                // must match the order of the pictures there. Sorting by camera count uses the
                // stored nCount: a recorder with CamCount 16 and 4 camera elements sorts as 16.
                stDef_Branch branch{nvr, nvr->nKind, {}, stDef_TreeItem::vs_nKindCamera};
                // Each recorder takes its own camera elements, whatever its CamCount says.
                for (const std::string& camKey : s_F_v_ChildElements(*xml, path)) {
                    const std::string camPath = path + "/" + camKey;
                    stDef_TreeItem* cam = m_F_p_NewRecord();
                    cam->sKey = cut(QString::fromStdString(camKey), stDef_TreeItem::vs_nKeyChars);
                    cam->sName = cut(QString::fromStdString(xml->m_F_s_GetValue(camPath, "Name", "")),
                                     stDef_TreeItem::vs_nNameChars);
                    cam->nKind = stDef_TreeItem::vs_nKindCamera;
                    // A camera without an Enable value reads as 0 and is drawn as disabled.
                    cam->nEnable = xml->m_F_n_GetValueInt(camPath, "Enable", 0);
                    branch.children.push_back(cam);
                }
                recorders.push_back(std::move(branch));
            }
        }
    }

    QTreeWidgetItem* root = m_F_p_BuildTree(recorders);
    for (int i = 0; i < root->childCount(); ++i) {
        QTreeWidgetItem* nvr = root->child(i);
        for (int j = 0; j < nvr->childCount(); ++j)
            if (s_F_p_GetRecord(nvr->child(j))->nEnable == 0)
                m_pTree->m_S_SetItemColor(nvr->child(j), vs_nDisabledCamera);
    }
    m_S_FinishFill(root);
}

// Active pane 0 stands for neither the group pane (1) nor the division pane (2). The flags are set
// before m_S_UpdateCommands, so that the update works from the new state.
void CNVRView::m_S_PublishNothingSelected() {
    if (!pm_pFrame)
        return;
    pm_pFrame->vm_nActivePane = 0;
    pm_pFrame->vm_bNvrSelected = false;
    pm_pFrame->vm_bNvrRemoteSetup = false;
    pm_pFrame->m_S_UpdateCommands();
}

// Relies on m_S_Select having just set m_bHasChildren for this recorder.
void CNVRView::m_S_PublishSelected(const stDef_TreeItem& record) {
    if (!pm_pFrame)
        return;
    pm_pFrame->vm_nActivePane = 0;
    pm_pFrame->vm_bNvrHasCamera = m_bHasChildren;
    pm_pFrame->vm_bNvrSelected = true;
    pm_pFrame->vm_bNvrRemoteSetup = record.nKind != stDef_TreeItem::vs_nKindPC;
    pm_pFrame->m_S_UpdateCommands();
}

// Selects the item first, so that the menu's commands act on the recorder under the cursor and not
// on the one chosen before. The root and the cameras get no menu.
std::unique_ptr<QMenu> CNVRView::m_F_p_BuildContextMenu(QTreeWidgetItem* item) {
    if (!item)
        return nullptr;
    m_S_Select(item);
    if (!s_F_b_IsTopItem(item))
        return nullptr;
    const stDef_TreeItem* record = s_F_p_GetRecord(item);
    std::unique_ptr<QMenu> menu = m_F_p_NewContextMenu();
    if (record->nKind == stDef_TreeItem::vs_nKindEmbedded) {
        m_F_r_Commands().add(menu.get(), cmd::kPaneRemoteUI, ConsoleTexts::text("NVRRemoteUISetting", "NVR Remote UI Setting"));
        m_F_r_Commands().add(menu.get(), cmd::kPaneAdvanced, ConsoleTexts::text("NVRAdvancedSetting", "NVR Advanced Setting"));
        m_F_r_Commands().add(menu.get(), cmd::kPaneRemoteSetting, ConsoleTexts::text("RemoteSetting", "Remote Setting"));
    }
    return menu;
}

void CNVRView::OnConnect() { m_F_b_ConnectWall(0, -1, CMainFrame::vs_nConnectNvr); }

void CNVRView::OnDisconnect() {
    if (pm_pFrame)
        pm_pFrame->m_S_DisconnectWall();
}

// Turns the command id back into a screen counted from 0: kPaneScreenFirst + 2 gives screen 2,
// which the menu labels 3.
void CNVRView::OnShowOnScreen(int id) { m_S_ShowOnScreen(id - cmd::kPaneScreenFirst, 0, -1); }

void CNVRView::OnPlayback() {
    if (m_sSelectedKey.isEmpty() || !pm_pFrame)
        return;
    // The key goes out without its first character: N012 is sent as NVR_ID=012.
    pm_pFrame->m_S_SendPlayerCmd("NVR_ID=" + m_sSelectedKey.mid(1));
}

void CNVRView::OnRemoteUISetting() {
    if (m_sSelectedKey.isEmpty())
        return;
    gLib_S_RemoteUICtrl(m_sSelectedKey.toStdString().c_str(), pm_pEnv);
}

// Creates a recorder object for the selected key, binds it to its settings and shows its remote
// setup menu. A result of 0 from m_F_n_Init means that it could not be bound. Once created, the
// object is released on both paths.
void CNVRView::OnRemoteSetting() {
    if (m_sSelectedKey.isEmpty() || !pm_pEnv)
        return;
    const int32_t index = s_F_n_KeyNumber(m_sSelectedKey);
    CWndNvrBase* nvr = CWndNvrBase::s_F_p_CreateNvrObjectByNvrID(index, this, pm_pEnv);
    if (!nvr)
        return;
    stDef_NvrInit record;
    // A recorder found through KIRV is looked up first, which may take seconds: off the GUI thread.
    dud::consoleshared::BusyState::run("dud-kirv", [&] { record = CWndNvrBase::s_F_o_LoadNvrInit(pm_pEnv, index); });
    if (nvr->m_F_n_Init(record) == 0) {
        CSFunc::s_S_Debug("DUD: recorder %d could not be bound; its remote setup is not shown", index);
    } else {
        if (m_fnRemoteSettingHook)
            m_fnRemoteSettingHook(*nvr);
        // The chosen command runs before the menu returns, so the object outlives it.
        nvr->m_S_ShowMenu();
    }
    CWndNvrBase::s_S_ReleaseNvrObject(&nvr);
}

// Opens the recorder's web page. With a destination type other than 2 the stored address and port
// are used; with 2 they are looked up through the entry's kirv value, and a failed look-up opens
// nothing.
void CNVRView::OnAdvancedSetting() {
    if (m_sSelectedKey.isEmpty())
        return;
    // Without a stored HTTP port there is no web page to open (port 0 is refused below).
    constexpr dud::consoleshared::RecorderEntryDefaults kWebDefaults {.httpPort = 0};
    dud::consoleshared::RecorderEntry entry;
    {
        // The entry is copied out so that the lock is gone before the look-up, which could
        // otherwise hold up others waiting for the XML.
        auto lock = pm_pEnv->m_F_o_LockSysXml();
        entry = dud::consoleshared::readRecorderEntry(*pm_pEnv->m_F_p_GetMemSysXML(), m_sSelectedKey.toStdString(),
                                                      kWebDefaults);
    }
    std::string ip = entry.ip;
    int port = entry.httpPort.value;
    if (entry.dstType != 2) {
        m_S_OpenBrowser(ip, port);
        return;
    }
    CWndNvrBase* nvr = CWndNvrBase::s_F_p_CreateNvrObjectByNvrID(s_F_n_KeyNumber(m_sSelectedKey), this, pm_pEnv);
    if (!nvr)
        return;
    bool found = false;
    // The look-up may take seconds: off the GUI thread, so the heartbeat keeps beating.
    dud::consoleshared::BusyState::run("dud-kirv", [&] { found = nvr->m_F_b_KirvToIpPort(entry.kirv, ip, port); });
    CWndNvrBase::s_S_ReleaseNvrObject(&nvr);
    if (found)
        m_S_OpenBrowser(ip, port);
}

void CNVRView::m_S_OpenBrowser(const std::string& host, int port) {
    // Host and port are configuration text and a network reply: each set apart, so neither can
    // change the scheme or add a path.
    QUrl url;
    url.setScheme("http");
    // StrictMode refuses characters that a host may not hold: "recorder/setup" leaves the host
    // empty instead of becoming a host and a path.
    url.setHost(QString::fromStdString(host), QUrl::StrictMode);
    if (port >= 1 && port <= 65535)
        url.setPort(port);
    // The port is tested again because skipping setPort leaves a valid URL that would go to the
    // default HTTP port; a port of 0 or 70000 has to stop here.
    if (host.empty() || port < 1 || port > 65535 || !url.isValid() || url.host().isEmpty()) {
        CSFunc::s_S_Debug("DUD: the recorder's web address (\"%s\", port %d) is not valid; nothing is opened",
                          host.c_str(), port);
        return;
    }
    if (!QDesktopServices::openUrl(url))
        CSFunc::s_S_Debug("DUD: no web browser took %s", url.toString().toStdString().c_str());
}
