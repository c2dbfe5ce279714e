/*
 * Runs a grid of camera tiles: it builds a tile's right-click menu, carries out the chosen command
 * and stores which camera sits in which tile. m_F_p_BuildTileMenu remembers the tile in
 * vm_nMenuView and gives the entries numeric ids; OnCommand then sorts the id by range and acts on
 * the tile or the whole grid. The main control also publishes layout changes in shared memory, and
 * m_S_SaveDivOrder writes the tile order into the system XML.
 */
#include <console/CWndDivCtrl.h>

#include <console/CCMS_WndView.h>
#include <console/CWndDivManager_Live.h>
#include <console/SystemXml.h>

#include "../ConsoleTexts.h"

#include <consoleshared/CEnvObj.h>
#include <consoleshared/CPreDef.h>
#include <consoleshared/CShareMemSystem.h>

#include <common/CXmlObj.h>

#include <QCursor>
#include <QMenu>

using dud::console::ConsoleTexts;

CWndDivCtrl::CWndDivCtrl(CWndDivManager_Live* manager) : CWndDivCtrl_DUD(manager) {}

// The order is saved first, while the tiles can still be asked for their cameras.
CWndDivCtrl::~CWndDivCtrl() {
    if (pm_pEnv->vm_bLiveViewConnected)
        m_S_SaveDivOrder();
    m_S_StopWorker();
}

// Null when the manager is of another type, so callers test the result.
CWndDivManager_Live* CWndDivCtrl::m_F_p_Live() const { return qobject_cast<CWndDivManager_Live*>(pm_pManager); }

void CWndDivCtrl::m_S_CreateWndView(int count) {
    CShmRunTick* runTick = pm_pEnv->m_F_p_GetRunTick();
    for (int i = 0; i < count && i < vs_nMaxView; ++i)
        pm_pWndView[i] = new CCMS_WndView(runTick);
}

// Clears the holder's pointer before the object goes, so it is not left dangling. The object must
// come from new and must not be touched after this call.
void CWndDivCtrl::m_S_DeleteSelf(CWndDivCtrl_Base** holder) {
    if (holder)
        *holder = nullptr;
    delete this;
}

// The right is a position in the rights string. With "10", right 0 is granted, while 1 is refused
// for its '0' and 2 for lying past the end.
bool CWndDivCtrl::m_F_b_HasRight(int right) {
    const nsDUD::stDef_SYS_INFO* sys = m_F_p_GetShmSys();
    if (!sys)
        return false;
    const std::u16string rights = sys->szRights.get();
    return right >= 0 && static_cast<size_t>(right) < rights.size() && rights[static_cast<size_t>(right)] != u'0';
}

// Returns null for an index out of range. Building the menu also has effects: it stores the tile
// for OnCommand and moves the focus to it.
std::unique_ptr<QMenu> CWndDivCtrl::m_F_p_BuildTileMenu(int viewIndex) {
    if (viewIndex < 0 || viewIndex >= vs_nMaxView)
        return nullptr;
    vm_nMenuView = viewIndex;
    CCMS_WndView_Base* view = m_F_p_GetViewCH(viewIndex);
    if (view && pm_pManager)
        pm_pManager->m_F_p_SetFocusViewCH(view);
    stDef_WndView_CamInfo tile;
    if (view)
        view->m_S_GetCamInfo(tile);
    const bool live = m_F_b_HasRight(vs_nRightLive);
    const bool hasCamera = tile.nNvr >= 0 || tile.nCam >= 0;

    auto menu = std::make_unique<QMenu>(this);
    // Only a ticked entry is made checkable, so the others do not appear as switches.
    auto add = [](QMenu* to, const QString& text, int id, bool enabled, bool checked) {
        QAction* action = to->addAction(text);
        action->setData(id);
        action->setEnabled(enabled);
        action->setCheckable(checked);
        action->setChecked(checked);
        return action;
    };

    QMenu* cameras = menu->addMenu(ConsoleTexts::text("ShowLiveCamera", "Show Live Camera"));
    // Stops at vs_nCmdCameraLast, so a long camera list cannot run past its id range. Entry i gets
    // vs_nCmdCamera + i, which m_S_SelectMenuCam turns back into i.
    for (size_t i = 0; i < m_listMenuCam.size() && i <= size_t(vs_nCmdCameraLast - vs_nCmdCamera); ++i) {
        const stDef_WndView_CamInfo& cam = m_listMenuCam[i];
        add(cameras, cam.sName, vs_nCmdCamera + int(i), live, cam.nNvr == tile.nNvr && cam.nCam == tile.nCam);
    }
    if (vm_nDisplayMode != vs_nModeDivision) {
        const QString division = ConsoleTexts::text("Division", "Division");
        QMenu* layouts = menu->addMenu(division);
        const bool mayChange = m_F_b_HasRight(vs_nRightDivision);
        for (int layout = 0; layout < vs_nLayouts; ++layout) {
            add(layouts, QStringLiteral("%1 %2").arg(CPreDef::s_nDivWndCountArray[layout]).arg(division),
                vs_nCmdDivision + layout, mayChange, layout == vm_nReportedLayout);
        }
    }
    if (hasCamera)
        add(menu.get(), ConsoleTexts::text("Snapshot", "Snapshot"), vs_nCmdSnapshot, live, false);
    add(menu.get(), ConsoleTexts::text("FullScreen", "Full Screen"), vs_nCmdFullScreen, live, vm_bFullScreen);
    if (hasCamera)
        add(menu.get(), ConsoleTexts::text("RemoveCameraDisplay", "Remove Camera Display"), vs_nCmdRemoveCamera, live,
            false);
    add(menu.get(), ConsoleTexts::text("ResetDivition", "Reset Divition Default"), vs_nCmdResetDivision, live, false);
    return menu;
}

void CWndDivCtrl::m_S_OnClientWndRB_Down(int viewIndex) {
    std::unique_ptr<QMenu> menu = m_F_p_BuildTileMenu(viewIndex);
    if (!menu)
        return;
    // Blocks until the menu closes and gives null if nothing was chosen. The action belongs to the
    // menu, so its id is read while the menu still exists.
    QAction* chosen = menu->exec(QCursor::pos());
    if (chosen && chosen->isEnabled())
        OnCommand(chosen->data().toInt());
    CWndDivCtrl_DUD::m_S_OnClientWndRB_Down(viewIndex);
}

void CWndDivCtrl::OnCommand(int id) {
    if (id >= vs_nCmdDivision && id < vs_nCmdDivision + vs_nLayouts) {
        m_S_OnChangeDivision(unsigned(id));
    } else if (id >= vs_nCmdCamera && id <= vs_nCmdCameraLast) {
        m_S_SelectMenuCam(id);
    } else if (id == vs_nCmdFullScreen) {
        m_S_FullScreen(!vm_bFullScreen);
    } else if (id == vs_nCmdResetDivision) {
        // The commands after this one look the tile up first and do nothing if it is no longer
        // there.
        m_S_ResetDevision();
    } else if (CCMS_WndView_Base* view = m_F_p_GetViewCH(vm_nMenuView)) {
        if (id == vs_nCmdSnapshot) {
            if (CWndDivManager_Live* live = m_F_p_Live())
                live->m_S_SnapshotOne(view);
        } else if (id == vs_nCmdRemoveCamera) {
            view->m_S_SetCamInfo(stDef_WndView_CamInfo{});
            view->m_S_PaintNow();
            m_S_FocusMenuTile();
        }
    }
}

// Takes the command id, not the layout number: vs_nCmdDivision + 3 becomes layout 3 for the base
// class.
void CWndDivCtrl::m_S_OnChangeDivision(unsigned id) {
    if (id < unsigned(vs_nCmdDivision) || id >= unsigned(vs_nCmdDivision + vs_nLayouts))
        return;
    const unsigned layout = id - unsigned(vs_nCmdDivision);
    if (vm_bMain) {
        if (nsDUD::stDef_SYS_INFO* sys = m_F_p_GetShmSys()) {
            // The old layout has to be copied before the next line overwrites it.
            sys->byDivisionPrev = sys->byDivision;
            sys->byDivision = static_cast<uint8_t>(layout);
        }
    }
    CWndDivCtrl_DUD::m_S_OnChangeDivision(layout);
}

void CWndDivCtrl::m_S_ResetFocusCam() {
    if (CWndDivManager_Live* live = m_F_p_Live())
        live->m_S_SetFocusCamera(-1, -1);
}

// Reads the camera back from the tile, so the manager's focus follows what the tile now holds.
void CWndDivCtrl::m_S_FocusMenuTile() {
    CCMS_WndView_Base* view = m_F_p_GetViewCH(vm_nMenuView);
    CWndDivManager_Live* live = m_F_p_Live();
    if (!view || !live)
        return;
    stDef_WndView_CamInfo info;
    view->m_S_GetCamInfo(info);
    live->m_S_SetFocusCamera(info.nNvr, info.nCam);
}

void CWndDivCtrl::m_S_SelectMenuCam(int id) {
    // An id below vs_nCmdCamera wraps to a huge number here; the test of id below keeps it from
    // being used.
    const size_t entry = static_cast<size_t>(id - vs_nCmdCamera);
    CCMS_WndView_Base* view = m_F_p_GetViewCH(vm_nMenuView);
    if (id >= vs_nCmdCamera && entry < m_listMenuCam.size() && view) {
        view->m_S_SetCamInfo(m_listMenuCam[entry]);
        view->m_S_PaintNow();
        m_S_FocusMenuTile();
    }
    if (vm_bMain)
        m_S_SaveDivOrder();
}

// Stores the current layout's cameras as one attribute of the displayed item's node, with the
// attribute name taken from the layout. Without a known display mode or an id there is no node to
// name, so nothing is done.
void CWndDivCtrl::m_S_SaveDivOrder() {
    static constexpr const char* kNodes[] = {"/root/NVR/", "/root/Group/", "/root/Division/"};
    if (vm_nDisplayMode < vs_nModeNvr || vm_nDisplayMode > vs_nModeDivision || vm_sDisplayID.empty())
        return;
    const std::string node = kNodes[vm_nDisplayMode] + vm_sDisplayID;
    bool save = false;
    {
        // Held while the XML is read and changed, and released at the end of the block, before
        // saveSystemXml is called.
        auto lock = pm_pEnv->m_F_o_LockSysXml();
        CXmlObj* xml = pm_pEnv->m_F_p_GetMemSysXML();
        std::vector<std::string> children;
        xml->m_F_n_GetChildKey(node, children);
        // The order is written only to a node that already has children. Otherwise the connected
        // flag is cleared, which also makes the destructor skip its save.
        if (vm_nCurLayout >= 0 && vm_nCurLayout <= vs_nMaxLayout && !children.empty()) {
            std::vector<dud::console::TileCamera> tiles;
            for (int i = 0; i < s_F_n_ViewCountOf(vm_nCurLayout); ++i) {
                stDef_WndView_CamInfo info;
                // A missing tile still adds a default entry, so the tiles after it keep their
                // positions in the order.
                if (CCMS_WndView_Base* view = m_F_p_GetViewCH(i))
                    view->m_S_GetCamInfo(info);
                tiles.push_back({info.nNvr, info.nCam});
            }
            xml->m_F_b_SetValue(node, dud::console::divAttributeName(vm_nCurLayout),
                                dud::console::formatTileOrder(tiles));
            save = true;
        } else {
            pm_pEnv->vm_bLiveViewConnected = false;
        }
    }
    if (save)
        dud::console::saveSystemXml(window());
}
