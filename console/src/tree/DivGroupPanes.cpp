// The main frame's side of the division and group panes.
#include <console/CMainFrame.h>

#include <console/CDivisionView.h>

#include "../menus/CommandIds.h"

namespace cmd = dud::console::cmd;

// Wires the frame's commands, connects by number and tree fills to the two panes. The lambdas keep
// copies of the pane pointers, so both panes must exist before this call and outlive the handlers.
void CMainFrame::m_S_AttachDivGroupPanes() {
    CDivisionView* division = pm_pDivisionView;
    CGroupView* group = pm_pGroupView;
    m_fnConnectByNumber[vs_nConnectDivision] = [division](int number, int) { division->m_S_ConnectByNumber(number); };
    m_fnConnectByNumber[vs_nConnectGroup] = [group](int number, int layout) { group->m_S_ConnectByNumber(number, layout); };
    // By active pane kind: 2 the division pane, 1 the group pane.
    m_fnShowOnScreen[vs_nConnectDivision] = [division](int screen) {
        // The pane's handler takes a command id, so screen 2 becomes kDivPaneScreenFirst + 2.
        division->OnShowOnScreen(cmd::kDivPaneScreenFirst + screen);
    };
    m_fnShowOnScreen[vs_nConnectGroup] = [group](int screen) { group->OnShowOnScreen(cmd::kGroupPaneScreenFirst + screen); };
    // Both pointers are cast to the base so that the list has one type. The fills are appended, so
    // a second call would fill each pane twice.
    for (CDivGroupView* pane : {static_cast<CDivGroupView*>(division), static_cast<CDivGroupView*>(group)})
        m_fnFillTrees.push_back([pane] {
            pane->m_S_ReloadTexts();
            pane->m_S_FillTree();
        });

    m_S_SetCommandHandler(cmd::kConnectDivision, cmd::kConnectDivision, [division](int) {
        if (!division->m_F_s_GetSelectedKey().isEmpty())
            division->OnConnect();
    });
    m_S_SetCommandHandler(cmd::kConnectGroup, cmd::kConnectGroup, [group](int) {
        if (group->m_F_s_GetSelectedKey().isEmpty())
            return;
        // The menu command carries no layout, so the request is set to -1 before OnConnect runs.
        group->m_S_SetRequestLayout(-1);
        group->OnConnect();
    });
    m_S_SetCommandHandler(cmd::kPlaybackDivision, cmd::kPlaybackDivision, [division](int) { division->OnPlayback(); });
    m_S_SetCommandHandler(cmd::kPlaybackGroup, cmd::kPlaybackGroup, [group](int) { group->OnPlayback(); });
    // Management and setting go out under the pane's own command ids, so a handler supplied to the
    // pane serves the frame's menu too.
    m_S_SetCommandHandler(cmd::kDivisionManagement, cmd::kDivisionManagement,
                          [division](int) { division->m_F_b_RunCommand(cmd::kPaneDivisionManagement); });
    m_S_SetCommandHandler(cmd::kDivisionSetting, cmd::kDivisionSetting,
                          [division](int) { division->m_F_b_RunCommand(cmd::kDivPaneSetting); });
    m_S_SetCommandHandler(cmd::kGroupManagement, cmd::kGroupManagement,
                          [group](int) { group->m_F_b_RunCommand(cmd::kPaneGroupManagement); });
    m_S_SetCommandHandler(cmd::kGroupSetting, cmd::kGroupSetting,
                          [group](int) { group->m_F_b_RunCommand(cmd::kGroupPaneSetting); });
}
