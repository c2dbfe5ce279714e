#pragma once
// The recorder pane: a tool bar (the sort button, the recorder list button) over the recorder
// tree "1640" built from system.xml. It publishes what is selected to the main frame and is where
// a recorder is connected to the live wall, disconnected, shown on a further monitor, opened in
// the console player, laid out remotely, set up through its own remote setup menu or opened in
// the web browser. GUI thread only.

#include <console/CTreePane.h>

#include <functional>
#include <memory>
#include <string>

class CWndNvrBase;
class QMenu;
class QTreeWidgetItem;

class CNVRView : public CTreePane {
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
    // Makes the selected recorder's object, binds it to the recorder and opens its remote setup
    // menu (m_S_ShowMenu) at the cursor; the object lives until the menu and what its command
    // opened have closed. Nothing for a recorder that cannot be bound.
    void OnRemoteSetting();

    // Called with each recorder object OnRemoteSetting makes, after it is bound and before its
    // menu opens (tests shorten the wait for the recorder's restart with it).
    void m_S_SetRemoteSettingHook(std::function<void(CWndNvrBase&)> hook) { m_fnRemoteSettingHook = std::move(hook); }

    // The context menu of `item` (null for the root, a camera or no item), its actions driving the
    // pane's commands. The item becomes the selection first.
    std::unique_ptr<QMenu> m_F_p_BuildContextMenu(QTreeWidgetItem* item);

    bool m_F_b_HasCamera() const { return m_bHasChildren; }

protected:
    void m_S_PublishSelected(const stDef_TreeItem& record) override;
    void m_S_PublishNothingSelected() override;
    std::unique_ptr<QMenu> m_F_p_ContextMenu(QTreeWidgetItem* item) override { return m_F_p_BuildContextMenu(item); }

private:
    void m_S_RegisterCommands();
    void m_S_OpenBrowser(const std::string& host, int port);

    std::function<void(CWndNvrBase&)> m_fnRemoteSettingHook;
};
