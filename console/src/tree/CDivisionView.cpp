/*
 * Fills the division and group trees from the system document and carries out their pane commands.
 * CDivGroupView holds the shared behaviour, while two constant tables per pane and the dialog
 * factories of the derived views supply the differences. The commands work on the selected key. A
 * dialog edits its own copy, and OK leads through commit, save, tile order repair and refill.
 * Reading, committing and repairing each take the system document's lock for a short scope, and
 * dialogs run outside it.
 */
#include <console/CDivisionView.h>

#include <console/CMainFrame.h>
#include <console/CWndDivManager_Live.h>
#include <console/SystemXml.h>

#include "../ConsoleTexts.h"
#include "../divisions/CDivGroupChannlDlg.h"
#include "../divisions/CDivGroupListDlg.h"
#include "../menus/CommandIds.h"
#include "../menus/CommandTable.h"
#include "../recorders/ConfigRepair.h"

#include <consoleshared/CEnvObj.h>
#include <consoleshared/CPreDef.h>
#include <consoleshared/CShareMemSystem.h>
#include <consoleshared/CWndDivManagerBase.h>
#include <controls/CTreeCtrlEx.h>

#include <common/CXmlObj.h>

#include <QMenu>

using dud::console::ConsoleTexts;
namespace cmd = dud::console::cmd;

namespace {

// DivType values 0 to 6 are valid; anything else is treated as a layout without a picture or wall
// arrangement.
constexpr int kLayouts = 7;

// The entries are positional, so they must stay in the order of the struct's fields. Each text is
// a language key with its English default, and the sort texts run through the three ascending
// orders before the same three descending.
const stDef_TreePaneTable kDivisionPane = {
    CDivisionView::vs_nTreeId,
    CDivisionView::vs_nToolBarId,
    cmd::kPaneDivisionManagement,
    cmd::kDivPaneSetting,
    cmd::kDivPaneConnect,
    cmd::kDivPaneDisconnect,
    cmd::kDivPanePlayback,
    cmd::kDivPaneScreenFirst,
    ":/console/354.png",
    "/root/Division",
    {"DivisionList", "Division List"},
    {"DivisionSort", "Division Sort"},
    {"DivisionManagement", "Division Management"},
    {"DivisionSetting", "Division Setting"},
    {{{"SortByDivisionIDASC", "Sort By Division ID (ASC)"},
      {"SortByDivisionNameASC", "Sort By Division Name (ASC)"},
      {"SortByCameraASC", "Sort By Division Camera Count (ASC)"},
      {"SortByDivisionIDDESC", "Sort By Division ID (DESC)"},
      {"SortByDivisionNameDESC", "Sort By Division Name (DESC)"},
      {"SortByCameraDESC", "Sort By Division Camera Count (DESC)"}}},
};

const stDef_TreePaneTable kGroupPane = {
    CGroupView::vs_nTreeId,
    CGroupView::vs_nToolBarId,
    cmd::kPaneGroupManagement,
    cmd::kGroupPaneSetting,
    cmd::kGroupPaneConnect,
    cmd::kGroupPaneDisconnect,
    cmd::kGroupPanePlayback,
    cmd::kGroupPaneScreenFirst,
    ":/console/317.png",
    "/root/Group",
    {"GroupList", "Group List"},
    {"GroupSort", "Group Sort"},
    {"GroupManagement", "Group Management"},
    {"GroupSetting", "Group Setting"},
    {{{"SortByGroupIDASC", "Sort By Group ID (ASC)"},
      {"SortByGroupNameASC", "Sort By Group Name (ASC)"},
      {"SortByCameraASC", "Sort By Group Camera Count (ASC)"},
      {"SortByGroupIDDESC", "Sort By Group ID (DESC)"},
      {"SortByGroupNameDESC", "Sort By Group Name (DESC)"},
      {"SortByCameraDESC", "Sort By Group Camera Count (DESC)"}}},
};

// Division elements use pictures 1 to 7, one per layout, and their members picture 8; groups use 1
// and 2. The member pointers at the end let the shared code set the frame's flags of the right
// kind without asking which pane it serves.
const stDef_DivGroupTable kDivisionKind = {
    "/root/Division", "D%03d", true, 8, CMainFrame::vs_nConnectDivision, cmd::kRightDivisionSetting,
    cmd::kDivPaneScreenLast, "Division_ID=%1", &CMainFrame::vm_bDivisionSelected, &CMainFrame::vm_bDivisionHasCamera,
};

const stDef_DivGroupTable kGroupKind = {
    "/root/Group", "G%03d", false, 2, CMainFrame::vs_nConnectGroup, cmd::kRightGroupSetting,
    cmd::kGroupPaneScreenLast, "Group_ID=%1", &CMainFrame::vm_bGroupSelected, &CMainFrame::vm_bGroupHasCamera,
};

} // namespace

CDivGroupView::CDivGroupView(const stDef_TreePaneTable& table, const stDef_DivGroupTable& kind, CMainFrame* frame,
                             CEnvObj* env, QWidget* parent)
    : CTreePane(table, frame, env, parent), m_rKind(kind) {
    m_S_RegisterCommands();
    m_S_ReloadTexts();
}

CDivGroupView::~CDivGroupView() = default;

// The conditions capture `this` and read the frame and m_bHasChildren when they are asked, so they
// follow the selection without being registered again.
void CDivGroupView::m_S_RegisterCommands() {
    auto& commands = m_F_r_Commands();
    auto right = [this](int) { return pm_pFrame && pm_pFrame->m_F_b_HasRight(m_rKind.nRight); };
    // Builds a condition for right `n`. The inner lambda copies `n`, since the parameter is gone
    // by the time the condition runs.
    auto withMembers = [this](int n) {
        return [this, n](int) { return m_bHasChildren && pm_pFrame && pm_pFrame->m_F_b_HasRight(n); };
    };
    commands.set(m_rTable.nListCommand, m_rTable.nListCommand, [this](int) { OnManagement(); }, right);
    commands.set(m_rTable.nSetting, m_rTable.nSetting, [this](int) { OnSetting(); }, right);
    commands.set(m_rTable.nConnect, m_rTable.nConnect, [this](int) { OnConnect(); }, withMembers(cmd::kRightLive));
    // Connecting needs a selection with members and the live right, while disconnecting is
    // registered without a condition.
    commands.set(m_rTable.nDisconnect, m_rTable.nDisconnect, [this](int) { OnDisconnect(); });
    commands.set(m_rTable.nPlayback, m_rTable.nPlayback, [this](int) { OnPlayback(); },
                 withMembers(cmd::kRightPlayback));
    // One handler serves the whole id range and works out the screen from the id.
    commands.set(m_rTable.nScreenFirst, m_rKind.nScreenLast, [this](int id) { OnShowOnScreen(id); },
                 withMembers(cmd::kRightLive));
}

// Old records are dropped first, so a closed document leaves an empty tree and not a stale one.
// The records are collected under the lock, and the tree is built from them after it is released.
void CDivGroupView::m_S_FillTree() {
    m_S_ClearRecords();
    std::vector<stDef_Branch> elements;
    {
        auto lock = pm_pEnv->m_F_o_LockSysXml();
        const CXmlObj* xml = pm_pEnv->m_F_p_GetMemSysXML();
        if (xml->m_F_b_IsOpen()) {
            for (const std::string& key : s_F_v_ChildElements(*xml, m_rKind.sRoot)) {
                const std::string path = std::string(m_rKind.sRoot) + "/" + key;
                stDef_TreeItem* item = m_F_p_NewRecord();
                item->sKey = QString::fromStdString(key);
                item->sName = QString::fromStdString(xml->m_F_s_GetValue(path, "Name", ""));
                item->nEnable = 1;
                item->nCount = xml->m_F_n_GetValueInt(path, "Count", 0);
                item->nKind = 1;
                int picture = 1;
                // For divisions the kind is the layout plus one: DivType 3 gives kind and picture
                // 4, while DivType 9 gives kind 10 but picture -1.
                if (m_rKind.bDivision) {
                    const int layout = xml->m_F_n_GetValueInt(path, "DivType", 0);
                    item->nKind = layout + 1;
                    // A layout the wall does not know has no picture.
                    picture = layout >= 0 && layout < kLayouts ? item->nKind : -1;
                }
                stDef_Branch branch{item, picture, {}, m_rKind.nMemberPicture};
                // Each element lists its own members, whatever its Count says.
                for (const std::string& memberKey : s_F_v_ChildElements(*xml, path)) {
                    const std::string memberPath = path + "/" + memberKey;
                    // A member stores only numbers, so its name is looked up at the camera: NVR 2
                    // and Cam 5 lead to "/root/NVR/N002/C005". A camera that is not there gives an
                    // empty name, and the member is still listed.
                    const std::string camera =
                        QString::asprintf("/root/NVR/N%03d/C%03d", xml->m_F_n_GetValueInt(memberPath, "NVR", 0),
                                          xml->m_F_n_GetValueInt(memberPath, "Cam", 0))
                            .toStdString();
                    stDef_TreeItem* member = m_F_p_NewRecord();
                    member->sKey = QString::fromStdString(memberKey);
                    member->sName = QString::fromStdString(xml->m_F_s_GetValue(camera, "Name", ""));
                    member->nKind = m_rKind.nMemberPicture;
                    member->nEnable = 1;
                    branch.children.push_back(member);
                }
                elements.push_back(std::move(branch));
            }
        }
    }
    m_S_FinishFill(m_F_p_BuildTree(elements));
}

// The pane becomes the active one even with nothing selected. Only the selected flag is cleared;
// the has-camera flag keeps its last value.
void CDivGroupView::m_S_PublishNothingSelected() {
    if (!pm_pFrame)
        return;
    pm_pFrame->vm_nActivePane = m_rKind.nPaneKind;
    pm_pFrame->*m_rKind.pSelected = false;
    pm_pFrame->m_S_UpdateCommands();
}

void CDivGroupView::m_S_PublishSelected(const stDef_TreeItem&) {
    if (!pm_pFrame)
        return;
    pm_pFrame->vm_nActivePane = m_rKind.nPaneKind;
    pm_pFrame->*m_rKind.pHasCamera = m_bHasChildren;
    pm_pFrame->*m_rKind.pSelected = true;
    // Comes last, so that the commands are updated with both flags already set.
    pm_pFrame->m_S_UpdateCommands();
}

std::unique_ptr<QMenu> CDivGroupView::m_F_p_BuildContextMenu(QTreeWidgetItem* item) {
    if (!item)
        return nullptr;
    // Selecting comes before the top-item test, so a member still becomes selected although it
    // gets no menu.
    m_S_Select(item);
    if (!s_F_b_IsTopItem(item))
        return nullptr;
    return m_F_p_NewContextMenu();
}

// Returns the selected division's layout, or -1 when DivType is outside 0 to 6. A missing DivType
// reads 0 and so counts as the first layout.
int CDivGroupView::m_F_n_DivisionLayout() const {
    auto lock = pm_pEnv->m_F_o_LockSysXml();
    const int layout = pm_pEnv->m_F_p_GetMemSysXML()->m_F_n_GetValueInt(
        std::string(m_rKind.sRoot) + "/" + m_sSelectedKey.toStdString(), "DivType", 0);
    return layout >= 0 && layout < kLayouts ? layout : -1;
}

// Divisions take the layout stored in the document, groups the one set by m_S_SetRequestLayout. A
// connect that fails keeps the group's request for the next try.
void CDivGroupView::OnConnect() {
    const int layout = m_rKind.bDivision ? m_F_n_DivisionLayout() : m_nRequestLayout;
    // A group's requested layout serves one connect only.
    if (m_F_b_ConnectWall(m_rKind.nPaneKind, layout, m_rKind.nPaneKind) && !m_rKind.bDivision)
        m_nRequestLayout = -1;
}

void CDivGroupView::OnDisconnect() {
    if (pm_pFrame)
        pm_pFrame->m_S_DisconnectWall();
}

void CDivGroupView::OnShowOnScreen(int id) {
    // The offset from the first id is the zero-based screen: nScreenFirst + 2 means screen 2.
    // Groups have no stored layout and pass -1.
    m_S_ShowOnScreen(id - m_rTable.nScreenFirst, m_rKind.nPaneKind, m_rKind.bDivision ? m_F_n_DivisionLayout() : -1);
}

void CDivGroupView::OnPlayback() {
    if (m_sSelectedKey.isEmpty() || !pm_pFrame)
        return;
    // mid(1) drops the kind letter but keeps the zeros, so "D003" is sent as "Division_ID=003".
    pm_pFrame->m_S_SendPlayerCmd(QString(m_rKind.sPlayerCommand).arg(m_sSelectedKey.mid(1)));
}

// -1 means the current selection, and does nothing when there is none. Another number replaces the
// selected key, 12 becoming "D012" or "G012", without checking that such an element exists or
// moving the tree's selection.
void CDivGroupView::m_S_ConnectByNumber(int number) {
    if (number != -1)
        m_sSelectedKey = QString::asprintf(m_rKind.sKeyFormat, number);
    else if (m_sSelectedKey.isEmpty())
        return;
    OnConnect();
}

void CDivGroupView::OnManagement() {
    if (!m_F_b_SystemOpen())
        return;
    std::unique_ptr<CDivGroupDlgBase> dialog = m_F_p_NewManagementDlg();
    m_S_RunDialog(*dialog);
}

void CDivGroupView::OnSetting() {
    if (m_sSelectedKey.isEmpty() || !m_F_b_SystemOpen())
        return;
    std::unique_ptr<CDivGroupDlgBase> dialog = m_F_p_NewSettingDlg(m_sSelectedKey);
    m_S_RunDialog(*dialog);
}

// The lock covers only beginEdit. exec runs an event loop for as long as the dialog is open, and
// holding the lock there would keep others from the document all that time. OnInitDialog follows
// beginEdit because the dialog's document must be filled by then. Cancel leaves the system
// document as it was.
void CDivGroupView::m_S_RunDialog(CDivGroupDlgBase& dialog) {
    {
        auto lock = pm_pEnv->m_F_o_LockSysXml();
        if (!dud::console::beginEdit(*pm_pEnv->m_F_p_GetMemSysXML(), dialog.m_F_r_Document()))
            return;
    }
    dialog.OnInitDialog();
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_S_ApplyChange(dialog.m_F_r_Document());
}

// A failed commit returns before anything is saved or redrawn. The repair and the refill lock the
// document themselves, so they run after the commit's scope has ended.
void CDivGroupView::m_S_ApplyChange(CXmlObj& dialogDocument) {
    {
        auto lock = pm_pEnv->m_F_o_LockSysXml();
        if (!dud::console::commitEdit(dialogDocument, *pm_pEnv->m_F_p_GetMemSysXML()))
            return;
    }
    dud::console::cancelEdit(dialogDocument);
    dud::console::saveSystemXml(this);
    // Members removed in the dialog can still stand in the saved tile orders, so these are cleaned
    // before the tree and the wall are refreshed.
    m_S_RepairDivOrder();
    m_S_FillTree();
    if (CWndDivManagerBase* wall = pm_pEnv->m_F_p_GetDivManagerLive())
        wall->m_S_ClearCamera();
    if (pm_pFrame) {
        pm_pFrame->m_S_NotifyServicesReload();
        pm_pFrame->m_S_SetFocusCamera(-1, -1);
    }
}

// False means only that the document is not open; true does not say that something changed.
bool CDivGroupView::m_S_RepairDivOrder() {
    bool changed = false;
    {
        auto lock = pm_pEnv->m_F_o_LockSysXml();
        CXmlObj* system = pm_pEnv->m_F_p_GetMemSysXML();
        if (!system->m_F_b_IsOpen())
            return false;
        // rewriteTileOrders does not report changes, so the document's text before and after is
        // compared to avoid a needless save.
        const std::string before = system->m_F_s_GetXML();
        // An entry stays only while a member of its own element names that camera.
        dud::console::rewriteTileOrders(*system, m_rKind.sRoot, [](pugi::xml_node element, int nvr, int cam) {
            for (pugi::xml_node member = element.first_child(); member; member = member.next_sibling()) {
                // The fallback of -1 keeps a member without numbers from passing for camera 0 of
                // recorder 0.
                if (member.type() == pugi::node_element && member.attribute("NVR").as_int(-1) == nvr &&
                    member.attribute("Cam").as_int(-1) == cam)
                    return true;
            }
            return false;
        });
        changed = system->m_F_s_GetXML() != before;
    }
    // Saved after the lock's scope has closed.
    if (changed)
        dud::console::saveSystemXml(this);
    return true;
}

CDivisionView::CDivisionView(CMainFrame* frame, CEnvObj* env, QWidget* parent)
    : CDivGroupView(kDivisionPane, kDivisionKind, frame, env, parent) {}

std::unique_ptr<CDivGroupDlgBase> CDivisionView::m_F_p_NewManagementDlg() {
    return std::make_unique<CDivisionMangDlg>(this);
}

std::unique_ptr<CDivGroupDlgBase> CDivisionView::m_F_p_NewSettingDlg(const QString& key) {
    auto dialog = std::make_unique<CDivisionMangChannlDlg>(this);
    // The key must be set before the dialog is returned, because m_S_RunDialog goes on to
    // OnInitDialog and exec.
    dialog->m_S_SetID(key, false);
    return dialog;
}

CGroupView::CGroupView(CMainFrame* frame, CEnvObj* env, QWidget* parent)
    : CDivGroupView(kGroupPane, kGroupKind, frame, env, parent) {}

// The layout is stored first, since the base method goes straight on to OnConnect, which reads it.
// If nothing is selected and `number` is -1, the request stays for a later connect.
void CGroupView::m_S_ConnectByNumber(int number, int layout) {
    m_S_SetRequestLayout(layout);
    CDivGroupView::m_S_ConnectByNumber(number);
}

std::unique_ptr<CDivGroupDlgBase> CGroupView::m_F_p_NewManagementDlg() {
    return std::make_unique<CGroupMangDlg>(this);
}

std::unique_ptr<CDivGroupDlgBase> CGroupView::m_F_p_NewSettingDlg(const QString& key) {
    auto dialog = std::make_unique<CGroupMangChannlDlg>(this);
    dialog->m_S_SetID(key, false);
    return dialog;
}
