#pragma once
// The recorder pane: a tool bar (the sort button, the recorder list button) over the recorder
// tree "1640" built from system.xml. It publishes what is selected to the main frame and is where
// a recorder is connected to the live wall, disconnected, shown on a further monitor, opened in
// the console player, laid out remotely or opened in the web browser. GUI thread only.

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CEnvObj;
class CMainFrame;
class CTreeCtrlEx;
class QMenu;
class QToolBar;
class QToolButton;
class QTreeWidgetItem;
namespace nsDUD {
struct stDef_SYS_INFO;
}
namespace dud::console::internal {
class CommandTable;
}

// The data of one recorder or camera item of a tree pane.
struct stDef_TreeItem {
    static constexpr int vs_nKeyChars = 7;
    static constexpr int vs_nNameChars = 63;
    enum { vs_nKindPC = 1, vs_nKindEmbedded = 2, vs_nKindCamera = 3 };
    QString sKey;       // "N%03d" or "C%03d"
    QString sName;
    int nKind = 0;
    int nEnable = 0;
    int nCount = 0;     // a recorder's CamCount
};

class CNVRView : public QWidget {
    Q_OBJECT
public:
    static constexpr int vs_nTreeId = 1640;
    static constexpr int vs_nToolBarId = 171;
    // The grey of a switched-off camera (COLORREF).
    static constexpr uint32_t vs_nDisabledCamera = 0xC8C8C8;

    CNVRView(CMainFrame* frame, CEnvObj* env, QWidget* parent = nullptr);
    ~CNVRView() override;

    // Rebuilds the tree from the in-memory system.xml in the current language, sorts it and
    // selects the first recorder (publishing it), or publishes that nothing is selected.
    void m_S_FillTree();

    // The commands (also called by the main frame). They do nothing without a selected key or
    // with system.xml not open.
    void OnConnect();
    void OnDisconnect();
    void OnShowOnScreen(int id);       // 1650 + monitor index
    void OnPlayback();
    void OnRemoteUISetting();
    void OnAdvancedSetting();
    void OnSort(int id);               // 32820-32825
    // Runs a pane command through its guard (the context menu, the tool bar); false when disabled.
    bool m_F_b_RunCommand(int id);
    bool m_F_b_IsCommandEnabled(int id) const;
    // Supplies the handler of a command that another window owns (1600 setting, 32782 list).
    void m_S_SetCommandHandler(int id, std::function<void()> handler);

    // The context menu of `item` (null for the root, a camera or no item), its actions driving the
    // pane's commands. The item becomes the selection first.
    std::unique_ptr<QMenu> m_F_p_BuildContextMenu(QTreeWidgetItem* item);

    QString m_F_s_GetSelectedKey() const { return m_sSelectedKey; }
    // The key a later command acts on (the automatic connect sets it before OnConnect).
    void m_S_SetSelectedKey(const QString& key) { m_sSelectedKey = key; }
    int m_F_n_GetSortCommand() const { return m_nSortCommand; }
    bool m_F_b_HasCamera() const { return m_bHasCamera; }
    CTreeCtrlEx* m_F_p_GetTree() const { return m_pTree; }
    QToolBar* m_F_p_GetToolBar() const { return m_pToolBar; }
    QToolButton* m_F_p_GetSortButton() const { return m_pSortButton; }
    // The record of an item; null for the root or a foreign item.
    static const stDef_TreeItem* s_F_p_GetRecord(const QTreeWidgetItem* item);

    // The sort order of two records under command `sort`: negative, 0 or positive.
    static int s_F_n_Compare(int sort, const stDef_TreeItem& a, const stDef_TreeItem& b);
    // The decimal value of a key's last three characters (0 for what is not a number).
    static int s_F_n_KeyNumber(const QString& key);

    // The menu and sort texts, re-read from the language file.
    void m_S_ReloadTexts();

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void m_S_RegisterCommands();
    void m_S_AdjustLayout();
    void m_S_SortTree();
    void m_S_Select(QTreeWidgetItem* item);
    void m_S_PublishNothingSelected();
    void m_S_UpdateSortButton();
    int m_F_n_MonitorCount() const;
    void m_S_OpenBrowser(const std::string& host, int port);

    CMainFrame* pm_pFrame;
    CEnvObj* pm_pEnv;
    nsDUD::stDef_SYS_INFO* pm_pShmSys;
    QToolBar* m_pToolBar;
    QToolButton* m_pSortButton;
    QMenu* m_pSortMenu;
    CTreeCtrlEx* m_pTree;
    QString m_sSelectedKey;
    int m_nSortCommand;
    bool m_bHasCamera = false;
    std::vector<std::unique_ptr<stDef_TreeItem>> m_vNvrItems;
    std::vector<std::unique_ptr<stDef_TreeItem>> m_vCamItems;
    std::unique_ptr<dud::console::internal::CommandTable> m_pCommands;
};
