#pragma once
// The console's division: live tiles, the tile menu (camera, layout, snapshot, full screen,
// remove, reset), the layout mirrored into the system record and the tile order saved into
// system.xml ("Div%02d") after a camera choice and when the division goes while connected.
// GUI thread, except the worker's step of the base.

#include <consoleshared/CWndDivCtrl_DUD.h>

#include <memory>

class CWndDivManager_Live;
class QMenu;

class CWndDivCtrl : public CWndDivCtrl_DUD {
    Q_OBJECT
public:
    static constexpr int vs_nCmdDivision = 2000;    // 2000-2006: layouts 0-6
    static constexpr int vs_nCmdRemoveCamera = 2502;
    static constexpr int vs_nCmdSnapshot = 2503;
    static constexpr int vs_nCmdFullScreen = 2504;
    static constexpr int vs_nCmdResetDivision = 2505;
    static constexpr int vs_nCmdCamera = 3000;      // 3000-3064: entries of the menu camera list
    static constexpr int vs_nCmdCameraLast = 3064;
    static constexpr int vs_nRightLive = 0;
    static constexpr int vs_nRightDivision = 8;

    explicit CWndDivCtrl(CWndDivManager_Live* manager);
    // Saves the tile order while the console is connected, then stops the worker.
    ~CWndDivCtrl() override;

    void m_S_CreateWndView(int count) override;
    void m_S_DeleteSelf(CWndDivCtrl_Base** holder) override;
    // The tile menu at the cursor; its choice runs through OnCommand.
    void m_S_OnClientWndRB_Down(int viewIndex) override;
    // Command 2000-2006: the layout (id - 2000), mirrored into the system record for the main
    // division; other ids do nothing.
    void m_S_OnChangeDivision(unsigned id) override;
    // The PTZ pane and the sound lose their camera.
    void m_S_ResetFocusCam() override;
    // Command 3000-3064: entry id - 3000 of the menu camera list into the menu tile.
    void m_S_SelectMenuCam(int id);
    // Writes "Div%02d" of the current layout on the shown record and saves system.xml; clears the
    // connected flag when the record has no cameras or the layout is unknown.
    void m_S_SaveDivOrder();

    // The menu of tile `viewIndex` (the menu tile and focus tile become that tile); each action
    // carries its command id as data. Null for an index outside 0-63.
    std::unique_ptr<QMenu> m_F_p_BuildTileMenu(int viewIndex);
    // A command of the tile menu.
    void OnCommand(int id);
    int m_F_n_GetMenuView() const { return vm_nMenuView; }

private:
    CWndDivManager_Live* m_F_p_Live() const;
    bool m_F_b_HasRight(int right);
    // The camera of the menu tile to the PTZ pane and the sound, as a click on it does.
    void m_S_FocusMenuTile();

    int vm_nMenuView = -1;
};
