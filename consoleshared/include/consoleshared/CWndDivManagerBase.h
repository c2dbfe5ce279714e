#pragma once
// The live video wall's division manager: the main division inside the console's window and up
// to ten screen divisions, each in a top-level container on a further monitor. It keeps the one
// focused tile across all of them and forwards layout, move and full-screen requests to the
// division addressed: -1 the main division, 0-9 the screen divisions. Requests for any other
// index, or for a screen division that is not shown, do nothing. The console derives its live
// manager and supplies the two pure operations. GUI thread only.

#include <consoleshared/CWndDivCtrl_Base.h>
#include <consoleshared/HalvernExport.h>

#include <common/WinRecords.h>

#include <QPointer>
#include <QWidget>

#include <string>

class CCMS_WndView_Base;
class CEnvObj;
class CWndDivContainerBase;
namespace nsDUD {
struct stDef_SYS_INFO;
}

// The request to show a screen division: its screen index 0-9.
struct stShowDivOnScreen {
    int nScreen = 0;
};

class HALVERN_EXPORT CWndDivManagerBase : public QWidget {
    Q_OBJECT
public:
    static constexpr int vs_nMainDiv = -1;
    static constexpr int vs_nMaxScreen = 10;

    // Keeps the parent and binds the environment and the system record; no window yet.
    explicit CWndDivManagerBase(QWidget* parent = nullptr);
    // Deletes the divisions (their m_S_DeleteSelf), then the containers.
    ~CWndDivManagerBase() override;
    CWndDivManagerBase(const CWndDivManagerBase&) = delete;
    CWndDivManagerBase& operator=(const CWndDivManagerBase&) = delete;

    // A new division of the derived class (from CWndDivCtrl_DUD), not initialised; null when
    // none can be made.
    virtual CWndDivCtrl_Base* m_F_p_CreateDivCtrl() = 0;
    // Creates the manager (the console's calls m_S_Init with its parent and layout 6).
    virtual void m_S_InitManager() = 0;
    // Makes the manager's (hidden) window under `init.pParent` and the main division in it,
    // which gets the focus pointer (no mark yet) and the main flag.
    virtual void m_S_Init(stDivCtrlInit& init);
    // Moves that division to `rect` (parent coordinates) and repaints it.
    virtual void m_S_Move(int division, const RECT& rect);
    virtual void m_S_FullScreen(int division, bool full);
    virtual void m_S_SetQuad(int division, int layout, const stDef_WndView_CamList* cams);
    // Recorder, camera and name of the focused tile; -1, -1, "No Camera" without one.
    virtual void m_S_GetFocusCamInfo(stDef_WndView_CamInfo& info);
    // A tile was clicked: it becomes the focused one (nothing for null).
    virtual void m_S_OnClientWndLB_Down(CCMS_WndView_Base* view);
    // Shows screen division `request.nScreen` in its container on monitor rectangle nScreen of
    // the system record; 1, or 0 (nothing done) for an index outside 0-9.
    virtual int m_F_n_ShowDivOnScreen(stShowDivOnScreen& request);

    CWndDivCtrl_Base* m_F_p_GetWndMainDivCtrl() const { return pm_pMainDiv; }
    // The screen division `screen`, null outside 0-9 or before its first show.
    CWndDivCtrl_Base* m_F_p_GetScreenDivCtrl(int screen) const;
    // The container of screen `screen` (a top-level window), null outside 0-9 or before its
    // first show.
    QWidget* m_F_p_GetDivContainer(int screen) const;
    // The focused tile, null when none (or when it was deleted).
    CCMS_WndView_Base* m_F_p_GetFocusViewCH() const;
    // Moves the focus mark to `view` (null only clears the old mark); both tiles repaint.
    void m_F_p_SetFocusViewCH(CCMS_WndView_Base* view);
    // What that division shows (see CWndDivCtrl_Base); nothing is reloaded. The read leaves
    // mode and id as they are for a division that does not exist.
    void m_S_SetDisplayModeAndID(int division, int mode, const std::string& id);
    void m_S_GetDisplayModeAndID(int division, int& mode, std::string& id) const;
    // Retitles every open container in the language now loaded.
    void m_S_ChangeLanguage();
    // Closes every open container.
    void m_S_CloseWnd();
    // Reloads the cells of the main division and of every shown screen division.
    void m_S_ClearCamera();

protected:
    // The division at `index` when it can take requests: the main division once made, a screen
    // division while shown; else null.
    CWndDivCtrl_Base* m_F_p_DivisionAt(int index) const;
    // The container's title: the language text of "OtherScreen" ("Screen"), a blank, its number.
    QString m_F_s_ContainerTitle(int number);
    nsDUD::stDef_SYS_INFO* m_F_p_GetShmSys();

    CEnvObj* pm_pEnv = nullptr;
    nsDUD::stDef_SYS_INFO* pm_pShmSys = nullptr;
    CWndDivCtrl_Base* pm_pMainDiv = nullptr;
    CWndDivCtrl_Base* pm_pScreenDiv[vs_nMaxScreen] = {};
    CWndDivContainerBase* pm_pContainer[vs_nMaxScreen] = {};
    QPointer<QWidget> pm_pParent;
    bool vm_bCreated = false;

private:
    QPointer<CCMS_WndView_Base> pm_pFocusView;
};
