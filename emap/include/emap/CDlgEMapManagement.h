#pragma once
// "e-Map Setting": the modal editor of Map.xml. The tree of the root map, its places and their
// cameras on the left; the chosen place's map picture with its icons (dragged, camera icons
// turned with the right button) on a 640 x 640 map area beside it. The tree's context menu
// changes a place's picture and opens the place and map camera dialogs. Nothing reaches the
// file before OK; Cancel leaves it as it was. GUI thread only.

#include <emap/CWndPosition.h>
#include <emap/MarrowinExport.h>
#include <emap/stDef_Position.h>

#include <common/CXmlObj.h>

#include <QCursor>
#include <QDialog>
#include <QIcon>

#include <string>
#include <vector>

class CEnvObj;
class CWndMapContainer;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class MARROWIN_EXPORT CDlgEMapManagement : public QDialog {
    Q_OBJECT
public:
    static constexpr int vs_nFirstIconId = 1149;
    static constexpr int vs_nMapSize = 640;
    static constexpr int vs_nCmdCameras = 1124;
    static constexpr int vs_nCmdPlaces = 1125;
    static constexpr int vs_nCmdChangeMap = 1126;

    explicit CDlgEMapManagement(QWidget* parent = nullptr);
    ~CDlgEMapManagement() override;

    // Keeps the environment (not owned), opens the dialog's copy of Map.xml (an empty document
    // when it does not open) and builds the tree, the icons and the first place's map.
    void m_S_Init(CEnvObj* env);

    void m_S_ShowMap(QTreeWidgetItem* item);
    void m_S_RemoveCameras(QTreeWidgetItem* item, bool recursive);

    // The handlers, reachable for the tests as the window system reaches them. The tree's clicks
    // take viewport coordinates; the right click runs the context menu.
    void OnTreeClick(QPoint inViewport);
    void OnTreeRClick(QPoint inViewport);
    void OnMenuCommand(int id);
    void OnIconSelect(QTreeWidgetItem* item, int rightCamera);
    QString OnIconToolTip(CWndPosition* icon) const;
    // Writes every node and saves Map.xml; on failure says why and stays open with every edit.
    void OnOK();

    QTreeWidget* m_F_p_GetTree() const { return pm_pTree; }
    CWndMapContainer* m_F_p_GetContainer() const { return pm_pContainer; }
    // The icon of a node path in the place or camera table, null for none.
    CWndPosition* m_F_p_FindIcon(const std::string& path) const;
    const dud::emap::IconTable& m_F_o_Places() const { return m_mapPlace; }
    const dud::emap::IconTable& m_F_o_Cameras() const { return m_mapCamera; }

public slots:
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Tree item under `parent` (top level for null), last, bold, with the node's image and icon.
    QTreeWidgetItem* m_F_p_AddItem(QTreeWidgetItem* parent, const stDef_Position& node, CWndPosition* icon);
    // Makes the icon a hidden window of the map area at (x, y) with the size of its kind.
    void m_S_MakeWindow(CWndPosition* icon, int x, int y);
    void m_S_LoadTree(const std::string& path, QTreeWidgetItem* parent);
    void m_S_LoadMapPicture(QTreeWidgetItem* item);
    void m_S_SetInfo(CWndPosition* icon, const stDef_Position& node);
    void m_S_RemoveElement(const std::string& path);
    void m_S_RemovePlace(CWndPosition* icon);
    void m_S_DeleteIcons();
    void m_S_ChangeMap();
    void m_S_MapCameras();
    void m_S_Places();

    QTreeWidget* pm_pTree = nullptr;           // "1283"
    QPushButton* pm_pOk = nullptr;             // "1"
    QPushButton* pm_pCancel = nullptr;         // "2"
    CWndMapContainer* pm_pContainer = nullptr; // "1144"
    CEnvObj* pm_pEnv = nullptr;                // not owned
    CXmlObj* pm_pSystem = nullptr;             // the environment's in-memory system.xml
    CXmlObj m_xmlMap;                          // the dialog's own copy of Map.xml
    dud::emap::IconTable m_mapPlace;           // every map and place node
    dud::emap::IconTable m_mapCamera;          // every camera node
    int vm_nIconCount = 0;
    std::vector<QIcon> m_vImages;              // the five tree images
    QCursor m_curTurn;                         // shown while a camera icon is turned
};
