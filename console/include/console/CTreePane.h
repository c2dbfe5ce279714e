#pragma once
// What the three tree panes (recorders, divisions, groups) share: a tool bar with the sort button
// and the pane's list button over a tree whose first item is the bold root, the item records,
// the six sort orders, the command table of the pane and its layout. A pane is told apart by a
// small table of values; selection, context menu and commands are the pane's own. GUI thread only.

#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CEnvObj;
class CMainFrame;
class CTreeCtrlEx;
class CXmlObj;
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

// The data of one item of a tree pane: a recorder, division or group, or one of their cameras.
struct stDef_TreeItem {
    static constexpr int vs_nKeyChars = 7;
    static constexpr int vs_nNameChars = 63;
    enum { vs_nKindPC = 1, vs_nKindEmbedded = 2, vs_nKindCamera = 3 };
    QString sKey;       // "N%03d", "D%03d", "G%03d", or a member's or camera's "C%03d"
    QString sName;
    int nKind = 0;      // also the item's picture in the pane's strip
    int nEnable = 0;
    int nCount = 0;     // a recorder's CamCount, a division's or group's Count
};

// The values that tell one tree pane from another.
struct stDef_TreePaneTable {
    struct Text {
        const char* key;
        const char* defaultText;
    };
    int nTreeId;
    int nToolBarId;
    int nListCommand;           // the tool bar's list (management) button
    int nSetting;               // the context menu's setting entry
    int nConnect;
    int nDisconnect;
    int nPlayback;
    int nScreenFirst;           // show on monitor 0; one id a monitor
    const char* sStrip;         // picture strip resource: 16 x 16 pictures side by side
    const char* sElementRoot;   // "/root/NVR": the top items' elements
    Text rootText;
    Text sortTip;
    Text listTip;
    Text settingText;
    std::array<Text, 6> sortTexts; // 32820-32825
};

class CTreePane : public QWidget {
    Q_OBJECT
public:
    CTreePane(const stDef_TreePaneTable& table, CMainFrame* frame, CEnvObj* env, QWidget* parent);
    ~CTreePane() override;

    void OnSort(int id);               // 32820-32825
    // Runs a pane command through its guard (the context menu, the tool bar); false when disabled.
    bool m_F_b_RunCommand(int id);
    bool m_F_b_IsCommandEnabled(int id) const;
    // Supplies the handler of a command that another window owns.
    void m_S_SetCommandHandler(int id, std::function<void()> handler);

    QString m_F_s_GetSelectedKey() const { return m_sSelectedKey; }
    // The key a later command acts on (the automatic connect sets it before OnConnect).
    void m_S_SetSelectedKey(const QString& key) { m_sSelectedKey = key; }
    int m_F_n_GetSortCommand() const { return m_nSortCommand; }
    CTreeCtrlEx* m_F_p_GetTree() const { return m_pTree; }
    QToolBar* m_F_p_GetToolBar() const { return m_pToolBar; }
    QToolButton* m_F_p_GetSortButton() const { return m_pSortButton; }
    // The record of an item; null for the root or a foreign item.
    static const stDef_TreeItem* s_F_p_GetRecord(const QTreeWidgetItem* item);

    // The sort order of two records under command `sort`: negative, 0 or positive.
    static int s_F_n_Compare(int sort, const stDef_TreeItem& a, const stDef_TreeItem& b);
    // The decimal value of a key's last three characters (0 for what is not a number).
    static int s_F_n_KeyNumber(const QString& key);

    // The tool tips and sort texts, re-read from the language file.
    void m_S_ReloadTexts();

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    dud::console::internal::CommandTable& m_F_r_Commands() { return *m_pCommands; }

    // One top item (recorder, division, group) and the items under it, as read from system.xml.
    struct stDef_Branch {
        stDef_TreeItem* record;
        int picture;                    // in the strip; -1 none
        std::vector<stDef_TreeItem*> children;
        int childPicture;
    };
    // A new record, kept until the next m_S_ClearRecords.
    stDef_TreeItem* m_F_p_NewRecord();
    // Every record and item removed.
    void m_S_ClearRecords();
    // The bold root (picture 0, data -1) with the table's text, and the branches under it in order.
    QTreeWidgetItem* m_F_p_BuildTree(const std::vector<stDef_Branch>& branches);
    // The root expanded and sorted, the first child selected through m_S_Select; without any,
    // no key and m_S_PublishNothingSelected.
    void m_S_FinishFill(QTreeWidgetItem* root);
    void m_S_SortTree();
    // The item becomes the tree's selection. The root publishes that nothing is selected; a top
    // item becomes the selected key, its element's children decide the has-children flag, and
    // it is published; an item below changes nothing else.
    void m_S_Select(QTreeWidgetItem* item);
    virtual void m_S_PublishSelected(const stDef_TreeItem& record) = 0;
    virtual void m_S_PublishNothingSelected() = 0;
    // A recorder, division or group item (a child of the root).
    static bool s_F_b_IsTopItem(const QTreeWidgetItem* item);
    // The context menu of a right-clicked item (already selected); null for none.
    virtual std::unique_ptr<QMenu> m_F_p_ContextMenu(QTreeWidgetItem* item) = 0;
    // The context menu's shape: "Connect" (connect, disconnect), "Multi Screen" (one entry a
    // monitor), "Playback", a separator and the setting entry, each driving the pane's command.
    std::unique_ptr<QMenu> m_F_p_NewContextMenu();
    // The selected key on the main wall in display mode `mode` and layout `layout` (-1: the wall
    // chooses), saved as connect kind `kind` with the key's number, the connected flag set. False
    // (nothing done) without a key, a wall or an open system.xml.
    bool m_F_b_ConnectWall(int mode, int layout, int kind);
    // The selected key on monitor `screen` (0-9) in display mode `mode` and layout `layout`.
    void m_S_ShowOnScreen(int screen, int mode, int layout);
    // The root item (data -1).
    static bool s_F_b_IsRoot(const QTreeWidgetItem* item);
    // Monitors of the shared system record, at most the wall's screens.
    int m_F_n_MonitorCount() const;
    // Whether the environment's system.xml is open.
    bool m_F_b_SystemOpen() const;

    // The element names among a node's children (text and comments left out).
    static std::vector<std::string> s_F_v_ChildElements(const CXmlObj& xml, const std::string& path);

    const stDef_TreePaneTable& m_rTable;
    CMainFrame* pm_pFrame;
    CEnvObj* pm_pEnv;
    nsDUD::stDef_SYS_INFO* pm_pShmSys;
    QToolBar* m_pToolBar;
    QToolButton* m_pSortButton;
    QMenu* m_pSortMenu;
    CTreeCtrlEx* m_pTree;
    QString m_sSelectedKey;
    int m_nSortCommand;
    bool m_bHasChildren = false;    // the selected element has at least one child element

private:
    void m_S_AdjustLayout();
    void m_S_UpdateSortButton();

    std::unique_ptr<dud::console::internal::CommandTable> m_pCommands;
    QList<QIcon> m_lstIcons;
    std::vector<std::unique_ptr<stDef_TreeItem>> m_vRecords;
};
