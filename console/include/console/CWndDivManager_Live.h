#pragma once
// The console's live division manager: the main division starts with 64 tiles; the camera of an
// activated tile goes to the PTZ pane and the sound through m_fnFocusCamera; the snapshot of all
// tiles of the main division. GUI thread.

#include <consoleshared/CWndDivManagerBase.h>

#include <functional>

class CWndDivManager_Live : public CWndDivManagerBase {
    Q_OBJECT
public:
    static constexpr int vs_nInitLayout = 6;

    explicit CWndDivManager_Live(QWidget* parent);
    ~CWndDivManager_Live() override;

    CWndDivCtrl_Base* m_F_p_CreateDivCtrl() override;
    // m_S_Init with the view given at construction and layout 6.
    void m_S_InitManager() override;
    void m_S_OnClientWndLB_Down(CCMS_WndView_Base* view) override;

    // The camera (recorder, camera; -1, -1 none) the PTZ pane and the sound follow.
    void m_S_SetFocusCamera(int nvr, int cam);
    // Every drawn picture of the main division's tiles through the snapshot library.
    void m_S_SnapshotAll();
    // One tile's last drawn picture through the snapshot library.
    void m_S_SnapshotOne(CCMS_WndView_Base* view);

    // Set by the main frame: (recorder, camera) of the activated tile.
    std::function<void(int, int)> m_fnFocusCamera;
};
