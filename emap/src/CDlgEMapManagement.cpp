/*
 * Edits a hierarchical map of places and cameras through a tree and a picture area on which the
 * icons of the chosen place's children lie. m_S_Init reads the XML map, and m_S_LoadTree turns its
 * nodes into pairs of tree item and CWndPosition, with the icon filed under its node path in the
 * place or camera table. The item points to its icon and the icon's record points back to the
 * item, so a removal has to take out both, plus the table entry and the XML element. Edits stay in
 * memory until OnOK saves them; OnOK and reject both free the icons.
 */
#include <emap/CDlgEMapManagement.h>

#include "DialogKit.h"
#include "EMapResources.h"

#include <emap/CDlgEMap.h>
#include <emap/CDlgEMapCameraMang.h>
#include <emap/CDlgPlaceMang.h>
#include <emap/CWndMapContainer.h>
#include <emap/MapDocument.h>
#include <emap/PictureChooser.h>

#include <QMenu>
#include <QMouseEvent>

#include <vector>

using namespace dud::emap;
using namespace dud::emap::internal;

namespace {

// Returns -1 when there is no icon, so callers can test for type < 0 instead of checking the
// pointer first.
int typeOf(const CWndPosition* icon) {
    return icon ? icon->m_F_o_GetInfo().nType : -1;
}

CWndPosition* iconOf(const QTreeWidgetItem* item) {
    return CDlgEMap::s_F_p_Icon(item);
}

} // namespace

CDlgEMapManagement::CDlgEMapManagement(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("420"));
    setWindowTitle(QStringLiteral("Dialog"));
    setFixedSize(kMapDialogSize);   // the map area must stay 640 x 640

    pm_pTree = new QTreeWidget(this);
    pm_pTree->setObjectName(QStringLiteral("1283"));
    pm_pTree->setHeaderHidden(true);
    pm_pTree->setRootIsDecorated(true);
    pm_pTree->setSelectionMode(QAbstractItemView::SingleSelection);
    pm_pTree->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    pm_pTree->setGeometry(kMapTreeRect);
    // Mouse presses in an item view arrive at its viewport, so the filter has to sit there for
    // eventFilter to see them.
    pm_pTree->viewport()->installEventFilter(this);

    pm_pOk = new QPushButton(this);
    pm_pOk->setObjectName(QStringLiteral("1"));
    pm_pOk->setGeometry(kMapLeftButtonRect);
    // A QDialog lets Enter press an auto-default button, which here would save or discard the
    // whole map by accident.
    pm_pOk->setAutoDefault(false);
    connect(pm_pOk, &QPushButton::clicked, this, [this] { OnOK(); });
    pm_pCancel = new QPushButton(this);
    pm_pCancel->setObjectName(QStringLiteral("2"));
    pm_pCancel->setGeometry(kMapRightButtonRect);
    pm_pCancel->setAutoDefault(false);
    // The slot is the override below, which frees the icons; Escape reaches the same override
    // through QDialog.
    connect(pm_pCancel, &QPushButton::clicked, this, &CDlgEMapManagement::reject);

    pm_pContainer = new CWndMapContainer(this);
    pm_pContainer->setObjectName(QStringLiteral("1144"));
    pm_pContainer->setGeometry(kMapAreaRect);
    // The slot fills a QString owned by the emitter, so it must have run before the emit returns.
    // A queued connection would write through the pointer too late.
    connect(pm_pContainer, &CWndMapContainer::sigToolTip, this,
            [this](CWndPosition* icon, QString* text) { *text = OnIconToolTip(icon); }, Qt::DirectConnection);

    m_vImages = treeImages();
    m_curTurn = QCursor(QPixmap(QStringLiteral(":/marrowin/cursor/%1").arg(kCursorTurn)), 15, 15);
}

CDlgEMapManagement::~CDlgEMapManagement() {
    // The destructor body runs before QWidget deletes the child widgets, so the tree and the
    // container that parents the icons still exist here. Tables already emptied by OnOK or reject
    // make this a no-op.
    m_S_DeleteIcons();
}

// Loads the map and fills the dialog; meant to run once after construction, since nothing here
// clears an earlier tree. env may be null, in which case no file is read and the empty document
// below is used.
void CDlgEMapManagement::m_S_Init(CEnvObj* env) {
    pm_pEnv = env;
    pm_pSystem = env ? env->m_F_p_GetMemSysXML() : nullptr;
    if (env)
        m_xmlMap.m_F_b_LoadXMLFile(mapFilePath(*env));
    // A missing or unreadable file still leaves a document with a root element, so the tree walk
    // and later edits have something to work on.
    if (!m_xmlMap.m_F_b_IsOpen())
        m_xmlMap.m_F_b_LoadXML("<root></root>");

    m_S_LoadTree(kRootPath, nullptr);
    if (QTreeWidgetItem* root = pm_pTree->topLevelItem(0)) {
        root->setExpanded(true);
        // Opens on the first child of the root map, because the root map item itself shows no
        // child icons.
        if (QTreeWidgetItem* first = root->child(0))
            m_S_ShowMap(first);
    }

    setWindowTitle(loadText(env, "EMapSetting", "e-Map Setting"));
    pm_pOk->setText(loadText(env, "OK", "OK"));
    pm_pCancel->setText(loadText(env, "Cancel", "Cancel"));
    pm_pOk->setIcon(buttonIcon(kBmpOk));
    pm_pCancel->setIcon(buttonIcon(kBmpCancel));
}

// Creates the tree item for a node, at top level when parent is null. The item carries a plain
// pointer to the icon and does not own it, so whoever deletes one must deal with the other. The
// caller still has to store the returned item in the icon's record.
QTreeWidgetItem* CDlgEMapManagement::m_F_p_AddItem(QTreeWidgetItem* parent, const stDef_Position& node,
                                                   CWndPosition* icon) {
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(pm_pTree);
    item->setText(0, fromUtf8(node.sName));
    const int image = treeImage(node.nLayer, node.nType == kTypeCamera);
    if (image < kTreeImageCount)
        item->setIcon(0, m_vImages[size_t(image)]);
    QFont bold = pm_pTree->font();
    bold.setBold(true);
    item->setFont(0, bold);
    item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<QObject*>(icon)));
    return item;
}

// Turns a bare icon into a child widget of the map area. Its record must be set beforehand,
// because the type decides between camera and place size. The icon starts hidden; m_S_ShowMap and
// OnTreeClick decide later what is visible.
void CDlgEMapManagement::m_S_MakeWindow(CWndPosition* icon, int x, int y) {
    const bool camera = typeOf(icon) == kTypeCamera;
    icon->setParent(pm_pContainer);
    icon->hide();
    icon->setObjectName(QString::number(vs_nFirstIconId + vm_nIconCount++));
    icon->setGeometry(x, y, camera ? CWndPosition::vs_nCameraWidth : CWndPosition::vs_nPlaceWidth,
                      camera ? CWndPosition::vs_nCameraHeight : CWndPosition::vs_nPlaceHeight);
    connect(icon, &CWndPosition::sigClick, this, &CDlgEMapManagement::OnIconSelect);
    // Lets eventFilter see the button release that ends the turning cursor set in OnIconSelect.
    icon->installEventFilter(this);
}

// Replaces the record but carries over the editable flag chosen when the icon was first set up.
void CDlgEMapManagement::m_S_SetInfo(CWndPosition* icon, const stDef_Position& node) {
    icon->m_S_SetInfo(node, icon->m_F_b_IsEditable());
}

// Walks the XML map from path and builds an icon, a tree item and a table entry for each node
// accepted. The callback returns the new item to walkMap, or null for a repeated path.
void CDlgEMapManagement::m_S_LoadTree(const std::string& path, QTreeWidgetItem* parent) {
    std::vector<std::string> keys;
    m_xmlMap.m_F_n_GetChildKey(path, keys);
    // The in-memory root map of an empty document is shown but cannot be moved.
    const bool editable = !(path == kRootPath && keys.empty());

    // Held until the function returns, so the system XML handed to walkMap stays locked for the
    // whole walk. Without an environment this is a lock object that owns no mutex.
    auto lock = pm_pEnv ? pm_pEnv->m_F_o_LockSysXml() : std::unique_lock<std::recursive_mutex>();
    walkMap(m_xmlMap, pm_pSystem, path, parent, [&](stDef_Position& node) -> QTreeWidgetItem* {
        // A hand-edited file may repeat a key; the path names only the first such element.
        if (m_mapPlace.count(node.sPath) || m_mapCamera.count(node.sPath))
            return nullptr;
        auto* icon = new CWndPosition;
        // The first call gives the icon its type, which m_S_MakeWindow reads to pick the size. The
        // record is set again further down, once the tree item exists.
        icon->m_S_SetInfo(node, editable);
        m_S_MakeWindow(icon, node.nX, node.nY);
        QTreeWidgetItem* item = m_F_p_AddItem(node.hParentItem, node, icon);
        node.hItem = item;
        // Stores the item handle just written to node.hItem; OnTreeClick and the removal methods
        // rely on it.
        icon->m_S_SetInfo(node, editable);
        icon->vm_bRemove = false;
        (node.nType == kTypeCamera ? m_mapCamera : m_mapPlace)[node.sPath] = icon;
        return item;
    });
}

CWndPosition* CDlgEMapManagement::m_F_p_FindIcon(const std::string& path) const {
    if (auto it = m_mapPlace.find(path); it != m_mapPlace.end())
        return it->second;
    if (auto it = m_mapCamera.find(path); it != m_mapCamera.end())
        return it->second;
    return nullptr;
}

void CDlgEMapManagement::m_S_LoadMapPicture(QTreeWidgetItem* item) {
    const CWndPosition* icon = iconOf(item);
    pm_pContainer->m_S_LoadMap(icon ? fromUtf8(icon->m_F_o_GetInfo().sMapPath) : QString(), 0, 0);
}

// Shows the picture of item, or of the current item when null is passed, and the icons of its
// direct children. Deeper descendants stay hidden, because their positions belong to another
// picture.
void CDlgEMapManagement::m_S_ShowMap(QTreeWidgetItem* item) {
    if (!item)
        item = pm_pTree->currentItem();
    if (!item)
        return;
    // Everything is hidden first, so icons left from the previously shown place cannot remain on
    // the new picture.
    for (const IconTable* table : {&m_mapPlace, &m_mapCamera})
        for (const auto& [path, icon] : *table)
            icon->hide();
    m_S_LoadMapPicture(item);
    const int type = typeOf(iconOf(item));
    // A root map or a camera gets its picture loaded but no icons.
    if (type != kTypePlace && type != kTypeSubPlace)
        return;
    for (int i = 0; i < item->childCount(); ++i)
        if (CWndPosition* icon = iconOf(item->child(i)))
            icon->show();
}

// Splits the path into the parent's path and the node's own key, as the document removes a child
// by key under its parent. This changes the document in memory; the file is written through
// saveMap in OnOK.
void CDlgEMapManagement::m_S_RemoveElement(const std::string& path) {
    m_xmlMap.m_F_b_RemoveNods(parentPath(path), nodeKey(path));
}

// Deletes the cameras directly under item and, when recursive, those under its descendants too.
// Each one loses its XML element, table entry, icon and tree item.
void CDlgEMapManagement::m_S_RemoveCameras(QTreeWidgetItem* item, bool recursive) {
    if (!item)
        return;
    for (int i = 0; i < item->childCount();) {
        QTreeWidgetItem* child = item->child(i);
        if (recursive)
            m_S_RemoveCameras(child, true);
        CWndPosition* icon = iconOf(child);
        if (typeOf(icon) != kTypeCamera) {
            // The index advances only past children that stay. Deleting child 0 moves the old
            // child 1 to index 0, so stepping on after a deletion would skip it.
            ++i;
            continue;
        }
        // The path is read from the icon's record, so the element and the table entry must go
        // before the icon is deleted.
        m_S_RemoveElement(icon->m_F_o_GetInfo().sPath);
        m_mapCamera.erase(icon->m_F_o_GetInfo().sPath);
        delete icon;
        delete child;
    }
}

// Removes a place with everything below it. The pointer is invalid afterwards, and so are those to
// all icons beneath it, which is why m_S_Places looks each path up again.
void CDlgEMapManagement::m_S_RemovePlace(CWndPosition* place) {
    // A copy, because the path and item handle are still needed while the icons and items are
    // being taken apart.
    const stDef_Position node = place->m_F_o_GetInfo();
    m_S_RemoveCameras(node.hItem, true);
    for (IconTable* table : {&m_mapCamera, &m_mapPlace}) {
        for (auto it = table->begin(); it != table->end();) {
            // Sub-places are dealt with here. Their XML elements need no separate removal, since
            // they vanish with the element of the place. The place itself must not match, as it is
            // deleted separately below.
            if (isBelow(it->first, node.sPath)) {
                delete it->second;
                it = table->erase(it);
            } else {
                ++it;
            }
        }
    }
    m_S_RemoveElement(node.sPath);
    m_mapPlace.erase(node.sPath);
    delete node.hItem;   // with the items of everything below it
    delete place;
}

void CDlgEMapManagement::m_S_DeleteIcons() {
    // The tree items point at the icons: they go first.
    pm_pTree->clear();
    for (IconTable* table : {&m_mapPlace, &m_mapCamera}) {
        for (auto& [path, icon] : *table)
            delete icon;
        // Emptying the tables makes a second call harmless, which happens when the destructor
        // follows OnOK or reject.
        table->clear();
    }
}

bool CDlgEMapManagement::eventFilter(QObject* watched, QEvent* event) {
    if (watched == pm_pTree->viewport() && event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = mouse->position().toPoint();
        if (mouse->button() == Qt::RightButton) {
            OnTreeRClick(at);
            // Swallows the press, since OnTreeClick has already made the item current and the menu
            // has already run.
            return true;
        }
        // A left press is passed on after this, so the tree still does its own work such as
        // expanding a branch.
        if (mouse->button() == Qt::LeftButton)
            OnTreeClick(at);
    } else if (event->type() == QEvent::MouseButtonRelease) {
        // The turning cursor lasts while the right button turns a camera icon.
        if (auto* icon = qobject_cast<CWndPosition*>(watched))
            icon->unsetCursor();
    }
    return QDialog::eventFilter(watched, event);
}

// Makes the item under the pointer current and switches the map area to match. For a place that is
// its own map; for a camera it is the map of its parent, with the camera marked as selected.
void CDlgEMapManagement::OnTreeClick(QPoint inViewport) {
    // The old selection has to be cleared before setCurrentItem, while the current item still
    // leads to the old icon.
    if (CWndPosition* icon = iconOf(pm_pTree->currentItem()))
        icon->m_S_SetSelected(false);
    QTreeWidgetItem* hit = pm_pTree->itemAt(inViewport);
    if (!hit)
        return;
    pm_pTree->setCurrentItem(hit);
    const int type = typeOf(iconOf(hit));
    // The root map becomes current but leaves the picture and icons as they were.
    if (type == kTypeRootMap || type < 0)
        return;
    const bool camera = type == kTypeCamera;
    QTreeWidgetItem* target = camera ? hit->parent() : hit;
    if (!target)
        return;
    for (const auto& [path, icon] : m_mapPlace)
        icon->setVisible(icon->m_F_o_GetInfo().hParentItem == target);
    for (const auto& [path, icon] : m_mapCamera) {
        // Comparing parent items picks out the direct children of the target. Clicking a place
        // clears the selection of all cameras, because camera is then false.
        icon->setVisible(icon->m_F_o_GetInfo().hParentItem == target);
        icon->m_S_SetSelected(camera && icon->m_F_o_GetInfo().hItem == hit);
    }
    m_S_LoadMapPicture(target);
}

void CDlgEMapManagement::OnTreeRClick(QPoint inViewport) {
    // Makes the hit item current first; the menu commands take their subject from the tree's
    // current item.
    OnTreeClick(inViewport);
    QTreeWidgetItem* hit = pm_pTree->itemAt(inViewport);
    const int type = typeOf(iconOf(hit));
    // Cameras and empty space have no menu. The root map gets one with the place command alone.
    if (!hit || type == kTypeCamera || type < 0)
        return;
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("EMapSettingMenu"));
    auto add = [&](int id, const char* key, const char* text) {
        QAction* action = menu.addAction(loadText(pm_pEnv, key, text));
        action->setObjectName(QString::number(id));
        action->setData(id);
    };
    if (type != kTypeRootMap) {
        add(vs_nCmdChangeMap, "ChangeMap", "Change Map");
        menu.addSeparator();
        add(vs_nCmdCameras, "CameraConfiguration", "Camera Configuration");
    }
    add(vs_nCmdPlaces, "PlaceConfiguration", "Place Configuration");
    // exec blocks until the menu closes and returns null when it is dismissed, in which case no
    // command runs.
    if (QAction* chosen = menu.exec(pm_pTree->viewport()->mapToGlobal(inViewport)))
        OnMenuCommand(chosen->data().toInt());
}

void CDlgEMapManagement::OnMenuCommand(int id) {
    switch (id) {
    case vs_nCmdChangeMap:
        m_S_ChangeMap();
        break;
    case vs_nCmdCameras:
        m_S_MapCameras();
        break;
    case vs_nCmdPlaces:
        m_S_Places();
        break;
    default:
        break;
    }
}

// Puts a newly picked picture on the current place. An empty result from the picker leaves the old
// one in force.
void CDlgEMapManagement::m_S_ChangeMap() {
    QTreeWidgetItem* item = pm_pTree->currentItem();
    CWndPosition* icon = iconOf(item);
    if (!icon)
        return;
    const QString picture = choosePicture(this);
    if (picture.isEmpty())
        return;
    stDef_Position node = icon->m_F_o_GetInfo();
    node.sMapPath = picture.toStdString();
    m_S_SetInfo(icon, node);
    m_S_ShowMap(item);
}

// Opens the camera dialog on the current place's cameras and then applies its list. The dialog
// changes the list and the vm_bRemove marks; tree items, tables and the document are brought in
// line here after it is accepted.
void CDlgEMapManagement::m_S_MapCameras() {
    QTreeWidgetItem* place = pm_pTree->currentItem();
    CWndPosition* placeIcon = iconOf(place);
    if (!placeIcon)
        return;
    IconList cameras;
    for (int i = 0; i < place->childCount(); ++i)
        if (CWndPosition* icon = iconOf(place->child(i)); typeOf(icon) == kTypeCamera)
            cameras.push_back(icon);

    CDlgEMapCameraMang dialog(this);
    dialog.m_S_Setup(pm_pEnv, pm_pSystem, &cameras, placeIcon->m_F_o_GetInfo().sPath);
    if (dialog.exec() != QDialog::Accepted)
        return;

    int32_t count = 0;
    for (CWndPosition* icon : cameras) {
        // A copy, since the path and the item handle are used while the icon is on its way out.
        stDef_Position node = icon->m_F_o_GetInfo();
        if (!icon->vm_bRemove) {
            // An icon without a window was added in the dialog, so it still needs a widget, a tree
            // item and a table entry.
            if (!hasWindow(icon)) {
                m_S_MakeWindow(icon, 0, 0);
                node.hItem = m_F_p_AddItem(place, node, icon);
                // OnTreeClick compares this handle to decide which icons lie on the shown map;
                // without it the new camera would stay hidden there.
                node.hParentItem = place;
                m_S_SetInfo(icon, node);
                m_mapCamera[node.sPath] = icon;
            }
            ++count;
        } else if (hasWindow(icon)) {
            m_S_RemoveElement(node.sPath);
            m_mapCamera.erase(node.sPath);
            delete node.hItem;
            delete icon;
        } else {
            delete icon;
        }
    }
    cameras.clear();
    stDef_Position node = placeIcon->m_F_o_GetInfo();
    // Recounted from what stays: three cameras with one removed and two added give 4. m_S_Places
    // takes a count of 0 as the order to delete a place's cameras, so this number must match the
    // list.
    node.nCamCount = count;
    m_S_SetInfo(placeIcon, node);
    m_S_ShowMap(place);
}

// Opens the place dialog on the live place table and then carries out what it left there: marked
// places are removed, places without a window get one, and the others have their item text and
// position refreshed.
void CDlgEMapManagement::m_S_Places() {
    CDlgPlaceMang dialog(this);
    dialog.m_S_Setup(pm_pEnv, &m_mapPlace);
    if (dialog.exec() != QDialog::Accepted)
        return;

    std::vector<CWndPosition*> waiting;
    // The item of a place's parent: the record's, else the parent node's in the table.
    auto parentItem = [this](const stDef_Position& node) -> QTreeWidgetItem* {
        if (node.hParentItem)
            return node.hParentItem;
        auto it = m_mapPlace.find(parentPath(node.sPath));
        return it != m_mapPlace.end() ? it->second->m_F_o_GetInfo().hItem : nullptr;
    };
    auto insert = [this](CWndPosition* icon, QTreeWidgetItem* parent) {
        stDef_Position node = icon->m_F_o_GetInfo();
        node.hItem = m_F_p_AddItem(parent, node, icon);
        node.hParentItem = parent;
        m_S_SetInfo(icon, node);
    };

    // The paths are copied because m_S_RemovePlace can erase several entries at once, which would
    // break an iterator running over the table.
    std::vector<std::string> paths;
    for (const auto& [path, icon] : m_mapPlace)
        paths.push_back(path);
    for (const std::string& path : paths) {
        auto it = m_mapPlace.find(path);
        if (it == m_mapPlace.end())
            continue;   // went with a place above it
        CWndPosition* icon = it->second;
        const stDef_Position& node = icon->m_F_o_GetInfo();
        if (icon->vm_bRemove) {
            if (hasWindow(icon)) {
                m_S_RemovePlace(icon);
            } else {
                // Added and marked without ever getting a window, so there is no tree item or
                // element to remove.
                m_mapPlace.erase(it);
                delete icon;
            }
        } else if (hasWindow(icon)) {
            if (node.hItem)
                node.hItem->setText(0, fromUtf8(node.sName));
            icon->setGeometry(node.nX, node.nY, CWndPosition::vs_nPlaceWidth, CWndPosition::vs_nPlaceHeight);
            icon->update();
            // The count is also 0 for a place removed and added again in the same visit: it keeps
            // its icon and item but must lose its old cameras. Sub-places get their own turn in
            // this loop, hence no recursion.
            if (node.nCamCount == 0)
                m_S_RemoveCameras(node.hItem, false);
        } else {
            m_S_MakeWindow(icon, 0, 0);
            if (QTreeWidgetItem* parent = parentItem(node))
                insert(icon, parent);
            else
                waiting.push_back(icon);   // its parent was added in the same visit
        }
        // Tried again after each path, since the place just handled may be the parent that a
        // waiting one needs.
        for (auto w = waiting.begin(); w != waiting.end();) {
            QTreeWidgetItem* parent = parentItem((*w)->m_F_o_GetInfo());
            if (parent) {
                insert(*w, parent);
                w = waiting.erase(w);
            } else {
                ++w;
            }
        }
    }
    // Null means the current item, which may have changed if the place shown before was removed.
    m_S_ShowMap(nullptr);
}

// Follows a click on an icon in the map area: its tree item becomes current, after the icon
// selected before has been cleared. A null item leaves the selection alone.
void CDlgEMapManagement::OnIconSelect(QTreeWidgetItem* item, int rightCamera) {
    if (item) {
        if (CWndPosition* icon = iconOf(pm_pTree->currentItem()))
            icon->m_S_SetSelected(false);
        pm_pTree->setCurrentItem(item);
    }
    if (rightCamera == 1)
        if (CWndPosition* icon = iconOf(item))
            icon->setCursor(m_curTurn);
}

QString CDlgEMapManagement::OnIconToolTip(CWndPosition* icon) const {
    return CDlgEMap::s_F_s_ToolTip(icon, m_mapPlace);
}

// Writes all records to the map file and closes the dialog if that succeeds. Without an
// environment there is no file path, so nothing happens and the dialog stays open.
void CDlgEMapManagement::OnOK() {
    if (!pm_pEnv)
        return;
    // These point into the icons' own records, so the icons must stay alive until saveMap has
    // returned.
    std::vector<const stDef_Position*> nodes;
    for (const IconTable* table : {&m_mapPlace, &m_mapCamera})
        for (const auto& [path, icon] : *table)
            nodes.push_back(&icon->m_F_o_GetInfo());
    std::string error;
    if (!saveMap(m_xmlMap, nodes, mapFilePath(*pm_pEnv), error)) {
        // Nothing is lost: the dialog stays with every edit and a later OK tries again.
        dud::consoleshared::Prompts::show(this, loadText(pm_pEnv, "Error", "Error"),
                                          loadText(pm_pEnv, "EMapSaveFailed", "The e-map was not saved: %1")
                                              .arg(fromUtf8(error)));
        return;
    }
    m_S_DeleteIcons();
    QDialog::accept();
}

// Drops the edits by freeing the icons without saving; the map file is not written on this path.
void CDlgEMapManagement::reject() {
    m_S_DeleteIcons();
    QDialog::reject();
}
