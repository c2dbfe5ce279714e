#pragma once
// A division bound to system.xml: it loads the cameras of the recorder, group or division it
// shows, restores the cell order stored for each layout ("Div%02d" on the shown node), switches
// to a single tile on a double-click and back, and restores the default order. The main
// division mirrors its layouts into the system record (byDivision, byDivisionPrev). The console
// derives its division from this class. GUI thread, except m_S_ThreadRun (the worker).

#include <consoleshared/CWndDivCtrl_Base.h>
#include <consoleshared/HalvernExport.h>

#include <string>

class CXmlObj;

class HALVERN_EXPORT CWndDivCtrl_DUD : public CWndDivCtrl_Base {
    Q_OBJECT
public:
    // Shows nothing (mode -1, empty id); binds the in-memory system.xml.
    explicit CWndDivCtrl_DUD(CWndDivManagerBase* manager);
    // Stops the worker before this class's part goes.
    ~CWndDivCtrl_DUD() override;

    // With nothing shown and no id: -1 places the cells again, another layout empties them.
    // Otherwise loads the cameras from system.xml, picks the smallest layout that holds them
    // when `layout` is negative, and lays out the stored (or menu) order; the list is not used.
    void m_S_SetQuad(int layout, const stDef_WndView_CamList* cams) override;
    // Single view of tile `viewIndex` and back to the layout before it.
    void m_S_OnClientWndLB_DbClk(int viewIndex) override;
    // Reloads the cameras and lays out the current layout; an empty result shows nothing.
    void m_S_ReViewDivision() override;

    // The menu list: the cameras of the shown record, in document order (empty when the mode,
    // id or node is missing).
    void m_S_LoadMenuCam();
    // The cell list of `layout`: its stored order, else a copy of the menu list.
    void m_S_LoadDivCam(int layout);
    // The smallest layout that holds the menu cameras; 6 for none or more than 64.
    int m_F_n_FindQuadFromMenuCamList() const;
    // Lays out the menu order in the current layout and, for a recorder, group or division,
    // forgets the stored order of that layout and saves system.xml.
    void m_S_ResetDevision();

    const stDef_WndView_CamList& m_F_o_GetMenuCamList() const { return m_listMenuCam; }
    const stDef_WndView_CamList& m_F_o_GetDivCamList() const { return m_listDivCam; }

protected:
    // Every tile's refresh step while the window exists.
    void m_S_ThreadRun() override;

    stDef_WndView_CamList m_listMenuCam;
    stDef_WndView_CamList m_listDivCam;
    CXmlObj* pm_pXmlSys = nullptr;

private:
    // The shown node: "/root/NVR/<id>", "/root/Group/<id>" or "/root/Division/<id>"; empty
    // for another mode.
    std::string m_F_s_ShownNode() const;
    // Writes the main division's layouts into the system record.
    void m_S_ReportLayouts(int layout, bool keepPrevious);
};
