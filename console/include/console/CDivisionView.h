#pragma once
// The division pane and the group pane: twin tree panes over "/root/Division" and "/root/Group"
// (each division or group with its member cameras below it) that connect one to the live wall or
// a further monitor, open the console player for it, and edit divisions or groups in their list
// and camera dialogs, after whose OK the configuration is taken over, saved and applied.
// GUI thread only.

#include <console/CTreePane.h>

#include <memory>
#include <string>
#include <vector>

class CMainFrame;
class CDivGroupDlgBase;

// What tells the division pane from the group pane beyond the tree pane's table.
struct stDef_DivGroupTable {
    const char* sRoot;          // "/root/Division"
    const char* sKeyFormat;     // "D%03d"
    bool bDivision;             // layout from DivType, member picture 8
    int nMemberPicture;
    int nPaneKind;              // active pane kind, display mode and connect kind (2 or 1)
    int nRight;                 // of the list button and the setting entry
    int nScreenLast;
    const char* sPlayerCommand; // "Division_ID=%1"
    bool CMainFrame::*pSelected;
    bool CMainFrame::*pHasCamera;
};

class CDivGroupView : public CTreePane {
    Q_OBJECT
public:
    ~CDivGroupView() override;

    // Rebuilds the tree from the in-memory system.xml in the current language, sorts it and
    // selects the first division or group (publishing it), or publishes that nothing is selected.
    void m_S_FillTree();

    // The commands (also called by the main frame); nothing happens without a selected key or
    // with system.xml not open.
    void OnConnect();
    void OnDisconnect();
    void OnShowOnScreen(int id);       // first screen id + monitor index
    void OnPlayback();
    void OnManagement();               // the list dialog
    void OnSetting();                  // the camera dialog of the selected key
    // The start-up reconnect: `number` -1 connects the selected key, if any.
    void m_S_ConnectByNumber(int number);
    // The saved tile orders of the pane's root kept to the cameras of their own element; the
    // document saved when that changed anything. False when system.xml is not open.
    bool m_S_RepairDivOrder();

    // The context menu of a division or group (null for the root, a member or no item), its
    // actions driving the pane's commands. The item becomes the selection first.
    std::unique_ptr<QMenu> m_F_p_BuildContextMenu(QTreeWidgetItem* item);
    bool m_F_b_HasMembers() const { return m_bHasChildren; }
    // The layout index the next connect uses (-1: the wall chooses by camera count).
    int m_F_n_GetRequestLayout() const { return m_nRequestLayout; }
    void m_S_SetRequestLayout(int layout) { m_nRequestLayout = layout; }

protected:
    CDivGroupView(const stDef_TreePaneTable& table, const stDef_DivGroupTable& kind, CMainFrame* frame,
                  CEnvObj* env, QWidget* parent);

    void m_S_PublishSelected(const stDef_TreeItem& record) override;
    void m_S_PublishNothingSelected() override;
    std::unique_ptr<QMenu> m_F_p_ContextMenu(QTreeWidgetItem* item) override { return m_F_p_BuildContextMenu(item); }
    // The list dialog and the camera dialog (modifying `key`) of this pane.
    virtual std::unique_ptr<CDivGroupDlgBase> m_F_p_NewManagementDlg() = 0;
    virtual std::unique_ptr<CDivGroupDlgBase> m_F_p_NewSettingDlg(const QString& key) = 0;

private:
    void m_S_RegisterCommands();
    // The layout of the selected division, -1 when it has none of 0-6 (the wall chooses then).
    int m_F_n_DivisionLayout() const;
    // Loads a dialog's working document from system.xml, runs it, and applies its OK.
    void m_S_RunDialog(CDivGroupDlgBase& dialog);
    void m_S_ApplyChange(CXmlObj& dialogDocument);

    const stDef_DivGroupTable& m_rKind;
    int m_nRequestLayout = -1;
};

class CDivisionView : public CDivGroupView {
    Q_OBJECT
public:
    static constexpr int vs_nTreeId = 2140;
    static constexpr int vs_nToolBarId = 353;
    CDivisionView(CMainFrame* frame, CEnvObj* env, QWidget* parent = nullptr);

protected:
    std::unique_ptr<CDivGroupDlgBase> m_F_p_NewManagementDlg() override;
    std::unique_ptr<CDivGroupDlgBase> m_F_p_NewSettingDlg(const QString& key) override;
};

class CGroupView : public CDivGroupView {
    Q_OBJECT
public:
    static constexpr int vs_nTreeId = 1840;
    static constexpr int vs_nToolBarId = 313;
    CGroupView(CMainFrame* frame, CEnvObj* env, QWidget* parent = nullptr);

    // The start-up reconnect with the saved layout index.
    void m_S_ConnectByNumber(int number, int layout);

protected:
    std::unique_ptr<CDivGroupDlgBase> m_F_p_NewManagementDlg() override;
    std::unique_ptr<CDivGroupDlgBase> m_F_p_NewSettingDlg(const QString& key) override;
};
