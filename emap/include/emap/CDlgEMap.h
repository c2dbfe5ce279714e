#pragma once
// The map viewer: a modeless, parentless, resizable dialog with the tree of maps, places and
// cameras of Map.xml on the left, the current place's map picture with its icons on the right,
// and "Previous Page" / "Next Page" to go a level up or down. A place icon's double click opens
// the place; a camera icon's double click opens the live camera window. It edits nothing.
// Made, refreshed and closed through the library's entry points; GUI thread only.

#include <emap/MarrowinExport.h>
#include <emap/stDef_Position.h>

#include <common/CXmlObj.h>

#include <QDialog>
#include <QPointer>

#include <map>
#include <memory>
#include <string>

class CCameraView;
class CEnvObj;
class CWndMapContainer;
class CWndPosition;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class MARROWIN_EXPORT CDlgEMap : public QDialog {
    Q_OBJECT
public:
    static constexpr int vs_nFirstIconId = 1149;
    static constexpr int vs_nMinWidth = 916;
    static constexpr int vs_nMinHeight = 702;
    static constexpr int vs_nMapSpace = 640;        // node positions are pixels of a 640 x 640 map
    static constexpr int vs_nToolTipChars = 63;

    CDlgEMap();
    ~CDlgEMap() override;

    // Keeps the environment, loads Map.xml and builds tree, icons and first page (not shown).
    // `backPointer` (may be null) is cleared when the viewer closes.
    bool m_F_b_Create(CEnvObj* env, QPointer<CDlgEMap>* backPointer = nullptr);
    // Relabels; unless `labelsOnly`, reloads Map.xml and rebuilds tree, icons and first page.
    void m_S_Update(bool labelsOnly);

    // The handlers, reachable for the tests as the window system reaches them.
    void OnIconSelect(QTreeWidgetItem* item, int rightCamera);
    void OnIconOpenPlace();
    void OnIconOpenCamera(QTreeWidgetItem* item);
    // The tool-tip text of an icon (cut to 63 characters at a whole character).
    QString OnIconToolTip(CWndPosition* icon) const;
    // The same text for an icon among the map and place nodes `places` (the setting dialog's too).
    static QString s_F_s_ToolTip(const CWndPosition* icon, const std::map<std::string, CWndPosition*>& places);
    void OnPrevPage();
    void OnNextPage();
    void OnTreeClick(QTreeWidgetItem* item);
    void OnTreeRClick(QPoint inViewport);
    void OnCloseViewer();

    QTreeWidget* m_F_p_GetTree() const { return pm_pTree; }
    CWndMapContainer* m_F_p_GetContainer() const { return pm_pContainer; }
    CCameraView* m_F_p_GetCameraView() const { return pm_pCamera.get(); }
    QTreeWidgetItem* m_F_p_GetCurrentPage() const { return pm_pCurPage; }
    // The icon of a tree item (its data), null for none.
    static CWndPosition* s_F_p_Icon(const QTreeWidgetItem* item);
    // The icon of a node path in the place or camera table, null for none.
    CWndPosition* m_F_p_FindIcon(const std::string& path) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void m_S_SetLabels();
    void m_S_LoadTree(const std::string& path, QTreeWidgetItem* parent);
    void m_S_ShowPage(QTreeWidgetItem* item);
    void m_S_LoadPagePicture(QTreeWidgetItem* item);
    void m_S_LayoutPage();
    void m_S_HideAllIcons();
    void m_S_ShowChildIcons(QTreeWidgetItem* page);
    void m_S_DeleteIcons();
    void m_S_DestroyCameraWindow();
    void m_S_SetIconSelected(QTreeWidgetItem* item, bool selected);
    QTreeWidgetItem* m_F_p_Selected() const;
    void m_S_Select(QTreeWidgetItem* item);

    CEnvObj* pm_pEnv = nullptr;               // not owned
    CXmlObj m_xmlMap;                          // the viewer's own copy of Map.xml
    QTreeWidget* pm_pTree = nullptr;           // "6000"
    QPushButton* pm_pPrev = nullptr;           // "6002"
    QPushButton* pm_pNext = nullptr;           // "6003"
    CWndMapContainer* pm_pContainer = nullptr; // "1144"
    std::unique_ptr<CCameraView> pm_pCamera;   // the camera window, owned by the viewer
    std::map<std::string, CWndPosition*> m_mapPlace;    // path -> icon, every non-camera node
    std::map<std::string, CWndPosition*> m_mapCamera;   // path -> icon, every camera node
    int vm_nIconCount = 0;                     // never reset while the viewer lives
    QTreeWidgetItem* pm_pCurPage = nullptr;
    QPointer<CDlgEMap>* pm_pBackPointer = nullptr;
};
