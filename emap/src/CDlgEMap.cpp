/*
 * Runs the e-map viewer: a tree of maps, places and cameras beside the picture of one page with
 * its icons. m_S_LoadTree makes a tree item and an icon window for each accepted node; the item
 * points at its icon, the icon's record names its items, and two tables find icons by path. Tree
 * clicks, icon signals and the page buttons come down to the same work: set pm_pCurPage, load its
 * picture, show its children's icons and lay them out. One camera view is reused for every camera
 * opened.
 */
#include <emap/CDlgEMap.h>

#include "DialogKit.h"
#include "EMapResources.h"

#include <emap/CCameraView.h>
#include <emap/CWndMapContainer.h>
#include <emap/CWndPosition.h>
#include <emap/MapDocument.h>

#include <common/WindowPlacement.h>
#include <consoleshared/CEnvObj.h>

#include <controls/CPicture.h>

#include <QCloseEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>

#include <vector>

using namespace dud::emap;
using namespace dud::emap::internal;

namespace {

// The dialog's fixed places; the layout moves them with the bottom-right edge.
const QRect kTreeRect = kMapTreeRect;
const QRect kPrevRect = kMapLeftButtonRect;
const QRect kNextRect = kMapRightButtonRect;
const QRect kContainerRect = kMapAreaRect;
const QSize kTemplateSize = kMapDialogSize;

} // namespace

CDlgEMap::CDlgEMap() {
    setObjectName(QStringLiteral("6007"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // Closing deletes the dialog, so it has to be created with new, and nobody may keep a plain
    // pointer to it after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(vs_nMinWidth, vs_nMinHeight);

    pm_pTree = new QTreeWidget(this);
    pm_pTree->setObjectName(QStringLiteral("6000"));
    pm_pTree->setHeaderHidden(true);
    pm_pTree->setRootIsDecorated(true);
    pm_pTree->setSelectionMode(QAbstractItemView::SingleSelection);
    pm_pTree->setGeometry(kTreeRect);
    // Mouse events of a tree widget arrive at its viewport, so the filter sits there and not on
    // the tree itself.
    pm_pTree->viewport()->installEventFilter(this);
    connect(pm_pTree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { OnTreeClick(item); });

    pm_pPrev = new QPushButton(this);
    pm_pPrev->setObjectName(QStringLiteral("6002"));
    pm_pPrev->setGeometry(kPrevRect);
    // Without this, Enter in the dialog could press a page button.
    pm_pPrev->setAutoDefault(false);
    connect(pm_pPrev, &QPushButton::clicked, this, [this] { OnPrevPage(); });
    pm_pNext = new QPushButton(this);
    pm_pNext->setObjectName(QStringLiteral("6003"));
    pm_pNext->setGeometry(kNextRect);
    pm_pNext->setAutoDefault(false);
    connect(pm_pNext, &QPushButton::clicked, this, [this] { OnNextPage(); });

    pm_pContainer = new CWndMapContainer(this);
    pm_pContainer->setObjectName(QStringLiteral("1144"));
    pm_pContainer->setGeometry(kContainerRect);
    // The handler writes into the sender's string, which must be filled by the time the signal
    // returns; a queued call would write through a pointer that may be dead.
    connect(pm_pContainer, &CWndMapContainer::sigToolTip, this,
            [this](CWndPosition* icon, QString* text) { *text = OnIconToolTip(icon); }, Qt::DirectConnection);

    pm_pCamera = std::make_unique<CCameraView>(this);
    resize(kTemplateSize.expandedTo(minimumSize()));
    dud::common::placeOnScreen(this);
}

CDlgEMap::~CDlgEMap() {
    m_S_DeleteIcons();
    pm_pCamera.reset();   // stops its worker before the rest goes
    // The caller's pointer is cleared only while it still names this dialog, since by now it may
    // hold a newer viewer.
    if (pm_pBackPointer && *pm_pBackPointer == this)
        *pm_pBackPointer = nullptr;
}

// Fails only on a null environment. The result of loading the map file is not passed on: a file
// that yields no nodes leaves an empty tree and the viewer still opens. The back pointer may be
// null; otherwise it must outlive the dialog, which keeps its address.
bool CDlgEMap::m_F_b_Create(CEnvObj* env, QPointer<CDlgEMap>* backPointer) {
    if (!env)
        return false;
    pm_pEnv = env;
    pm_pBackPointer = backPointer;
    m_xmlMap.m_F_b_LoadXMLFile(mapFilePath(*env));

    m_S_LoadTree(kRootPath, nullptr);
    if (QTreeWidgetItem* root = pm_pTree->topLevelItem(0)) {
        root->setExpanded(true);
        // The first page is the root's first child. On a root without children this passes null,
        // and m_S_ShowPage falls back on the selection.
        m_S_ShowPage(root->child(0));
    }
    // The selection moves on to the page's first child while the page itself stays in pm_pCurPage.
    // The selected item and the shown page are therefore often different, which OnPrevPage and
    // OnNextPage allow for.
    if (QTreeWidgetItem* selected = m_F_p_Selected(); selected && selected->childCount() > 0) {
        QTreeWidgetItem* first = selected->child(0);
        m_S_SetIconSelected(first, true);
        m_S_Select(first);
    }
    m_S_SetLabels();
    setWindowIcon(loadIcon(kIconViewer));
    pm_pPrev->setIcon(QIcon(QPixmap::fromImage(loadBitmap(kBmpPrevPage))));
    pm_pNext->setIcon(QIcon(QPixmap::fromImage(loadBitmap(kBmpNextPage))));
    m_S_LayoutPage();
    return true;
}

void CDlgEMap::m_S_SetLabels() {
    std::string text;
    pm_pEnv->m_F_n_LoadString("EMap", text, "e-Map");
    setWindowTitle(fromUtf8(text));
    pm_pEnv->m_F_n_LoadString("PrePage", text, "Previous Page");
    pm_pPrev->setText(fromUtf8(text));
    pm_pEnv->m_F_n_LoadString("NextPage", text, "Next Page");
    pm_pNext->setText(fromUtf8(text));
}

// Fills the tree and both icon tables from Map.xml. The walk hands each node to the lambda, which
// returns the new tree item, or null for a node it refuses. Icons from an earlier load must be
// gone first, because a path still in a table is refused.
void CDlgEMap::m_S_LoadTree(const std::string& path, QTreeWidgetItem* parent) {
    const std::vector<QIcon> images = treeImages();
    QFont bold = pm_pTree->font();
    bold.setBold(true);

    // Held for the whole walk, as the walk reads system.xml as well as the map file.
    auto lock = pm_pEnv->m_F_o_LockSysXml();
    const CXmlObj* system = pm_pEnv->m_F_p_GetMemSysXML();
    walkMap(m_xmlMap, system, path, parent, [&](stDef_Position& node) -> QTreeWidgetItem* {
        // A hand-edited file may repeat a key; the path names only the first such element.
        if (m_mapPlace.count(node.sPath) || m_mapCamera.count(node.sPath))
            return nullptr;
        auto* item = node.hParentItem ? new QTreeWidgetItem(node.hParentItem) : new QTreeWidgetItem(pm_pTree);
        item->setText(0, fromUtf8(node.sName));
        const int image = treeImage(node.nLayer, false);
        if (image < kTreeImageCount)
            item->setIcon(0, images[size_t(image)]);
        item->setFont(0, bold);

        const bool camera = node.nType == kTypeCamera;
        // The container is the icon's parent, so positions are relative to the map picture. The
        // icon stays hidden until its page is shown, and the raw map pixels set here are scaled by
        // m_S_LayoutPage.
        auto* icon = new CWndPosition(pm_pContainer);
        icon->hide();
        icon->setObjectName(QString::number(vs_nFirstIconId + vm_nIconCount++));
        icon->setGeometry(node.nX, node.nY, camera ? CWndPosition::vs_nCameraWidth : CWndPosition::vs_nPlaceWidth,
                          camera ? CWndPosition::vs_nCameraHeight : CWndPosition::vs_nPlaceHeight);
        // Set before the record goes to the icon, because OnTreeClick later compares hItem from
        // that record with the clicked item.
        node.hItem = item;
        icon->m_S_SetInfo(node, false);
        connect(icon, &CWndPosition::sigClick, this, &CDlgEMap::OnIconSelect);
        connect(icon, &CWndPosition::sigOpenPlace, this, &CDlgEMap::OnIconOpenPlace);
        connect(icon, &CWndPosition::sigOpenCamera, this, &CDlgEMap::OnIconOpenCamera);
        icon->vm_bRemove = false;
        item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<QObject*>(icon)));
        (camera ? m_mapCamera : m_mapPlace)[node.sPath] = icon;
        return item;
    });
}

// Gives null for a null item and for one that carries no icon, so callers can pass the result of
// parent() or child() unchecked.
CWndPosition* CDlgEMap::s_F_p_Icon(const QTreeWidgetItem* item) {
    return item ? qobject_cast<CWndPosition*>(item->data(0, Qt::UserRole).value<QObject*>()) : nullptr;
}

// The order of the two lookups does not matter: m_S_LoadTree refuses a path that either table
// already holds.
CWndPosition* CDlgEMap::m_F_p_FindIcon(const std::string& path) const {
    if (auto it = m_mapPlace.find(path); it != m_mapPlace.end())
        return it->second;
    if (auto it = m_mapCamera.find(path); it != m_mapCamera.end())
        return it->second;
    return nullptr;
}

QTreeWidgetItem* CDlgEMap::m_F_p_Selected() const {
    return pm_pTree->currentItem();
}

// Setting the current item from code does not emit itemClicked, so this never re-enters
// OnTreeClick.
void CDlgEMap::m_S_Select(QTreeWidgetItem* item) {
    pm_pTree->setCurrentItem(item);
}

void CDlgEMap::m_S_SetIconSelected(QTreeWidgetItem* item, bool selected) {
    if (CWndPosition* icon = s_F_p_Icon(item))
        icon->m_S_SetSelected(selected);
}

void CDlgEMap::m_S_HideAllIcons() {
    for (auto& [path, icon] : m_mapPlace)
        icon->hide();
    for (auto& [path, icon] : m_mapCamera)
        icon->hide();
}

void CDlgEMap::m_S_ShowChildIcons(QTreeWidgetItem* page) {
    for (int i = 0; i < page->childCount(); ++i) {
        if (CWndPosition* icon = s_F_p_Icon(page->child(i)))
            icon->show();
    }
}

void CDlgEMap::m_S_DeleteIcons() {
    // The tree items point at the icons: they go first.
    pm_pTree->clear();
    // The page pointer names a tree item that clear() has just freed. With the tables emptied as
    // well, a second call does nothing, which the destructor relies on after closeEvent.
    pm_pCurPage = nullptr;
    for (auto* table : {&m_mapPlace, &m_mapCamera}) {
        for (auto& [path, icon] : *table)
            delete icon;
        table->clear();
    }
}

void CDlgEMap::m_S_DestroyCameraWindow() {
    if (pm_pCamera && pm_pCamera->m_F_b_IsWindow())
        pm_pCamera->m_S_DestroyWindow();
}

void CDlgEMap::m_S_LoadPagePicture(QTreeWidgetItem* item) {
    const CWndPosition* icon = s_F_p_Icon(item);
    const std::string path = icon ? icon->m_F_o_GetInfo().sMapPath : std::string();
    pm_pContainer->m_S_LoadMap(fromUtf8(path), 0, 0);
}

// Makes an item the current page; null means the selected item, and with no selection nothing
// changes. For a place or sub-place it also moves the selection and shows the child icons. For
// another type the picture is loaded but all icons stay hidden and the selection is left alone.
void CDlgEMap::m_S_ShowPage(QTreeWidgetItem* item) {
    if (!item)
        item = m_F_p_Selected();
    if (!item)
        return;
    m_S_HideAllIcons();
    m_S_LoadPagePicture(item);
    pm_pCurPage = item;
    const CWndPosition* icon = s_F_p_Icon(item);
    const int type = icon ? icon->m_F_o_GetInfo().nType : -1;
    if (type == kTypePlace || type == kTypeSubPlace) {
        m_S_Select(item);
        m_S_ShowChildIcons(item);
        m_S_LayoutPage();
    }
}

void CDlgEMap::m_S_LayoutPage() {
    if (!pm_pContainer)
        return;
    // The frame follows the bottom-right edge even before a page is shown (an empty map).
    const QSize client = size();
    const QPoint origin = pm_pContainer->pos();
    // The right edge stays 11 pixels and the bottom edge 12 pixels inside the client area. The
    // buttons start 32 above the bottom and are 21 high, so they end 11 above it; the tree ends 42
    // above it, which leaves 10 pixels between tree and buttons.
    pm_pContainer->setGeometry(origin.x(), origin.y(), client.width() - 11 - origin.x(),
                               client.height() - 12 - origin.y());
    pm_pPrev->setGeometry(pm_pPrev->x(), client.height() - 32, pm_pPrev->width(), 21);
    pm_pNext->setGeometry(pm_pNext->x(), client.height() - 32, pm_pNext->width(), 21);
    pm_pTree->setGeometry(pm_pTree->x(), pm_pTree->y(), pm_pTree->width(), client.height() - pm_pTree->y() - 42);
    if (!pm_pCurPage)
        return;
    const double mapW = pm_pContainer->width(), mapH = pm_pContainer->height();
    for (int i = 0; i < pm_pCurPage->childCount(); ++i) {
        CWndPosition* icon = s_F_p_Icon(pm_pCurPage->child(i));
        if (!icon)
            continue;
        const stDef_Position& node = icon->m_F_o_GetInfo();
        // Positions are computed from the stored map pixels and not from the icon's present place,
        // so repeated resizing adds up no rounding error. Example: an icon 40 wide at nX 100 has
        // its centre at 120; on a map 1280 wide that becomes 120 / 640 * 1280 = 240, and the left
        // edge is 240 - 20 = 220.
        const int w = icon->width(), h = icon->height();
        // Centres keep their relative place in the 640 x 640 map space; sizes stay.
        const int left = static_cast<int>((node.nX + w * 0.5) / vs_nMapSpace * mapW) - w / 2;
        const int top = static_cast<int>(mapH * ((node.nY + h * 0.5) / vs_nMapSpace)) - h / 2;
        icon->move(left, top);
    }
}

void CDlgEMap::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    m_S_LayoutPage();
}

bool CDlgEMap::eventFilter(QObject* watched, QEvent* event) {
    if (watched == pm_pTree->viewport() && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        // The event was sent to the viewport, so its position is already in the coordinates itemAt
        // expects. Returning true keeps the press from the tree's own handling.
        OnTreeRClick(static_cast<QMouseEvent*>(event)->position().toPoint());
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void CDlgEMap::OnTreeClick(QTreeWidgetItem* item) {
    if (!item)
        return;
    m_S_Select(item);
    const CWndPosition* icon = s_F_p_Icon(item);
    // A click on the root map selects it but leaves the shown page as it is.
    if (!icon || icon->m_F_o_GetInfo().nType == kTypeRootMap)
        return;
    const bool camera = icon->m_F_o_GetInfo().nType == kTypeCamera;
    // A camera has no page of its own: its parent's page is shown and the camera's icon is
    // highlighted there.
    QTreeWidgetItem* page = camera ? item->parent() : item;
    QTreeWidgetItem* clickedCamera = camera ? item : nullptr;
    m_S_DestroyCameraWindow();
    if (!page)
        return;
    // Comparing parents over both tables shows the page's icons and hides all others in one go, so
    // no separate hiding step is needed.
    for (auto& [path, place] : m_mapPlace)
        place->setVisible(place->m_F_o_GetInfo().hParentItem == page);
    for (auto& [path, cam] : m_mapCamera) {
        cam->setVisible(cam->m_F_o_GetInfo().hParentItem == page);
        cam->m_S_SetSelected(cam->m_F_o_GetInfo().hItem == clickedCamera);
    }
    m_S_LoadPagePicture(page);
    pm_pCurPage = page;
    m_S_LayoutPage();
}

// Moves the selection and its highlight without changing the page. A press on empty space clears
// the highlight and keeps the current item.
void CDlgEMap::OnTreeRClick(QPoint inViewport) {
    m_S_SetIconSelected(m_F_p_Selected(), false);
    if (QTreeWidgetItem* hit = pm_pTree->itemAt(inViewport)) {
        m_S_Select(hit);
        m_S_SetIconSelected(hit, true);
    }
}

void CDlgEMap::OnIconSelect(QTreeWidgetItem* item, int) {
    if (!item)
        return;
    // Must come before m_S_Select, after which m_F_p_Selected names the new item and the old
    // highlight could no longer be found.
    m_S_SetIconSelected(m_F_p_Selected(), false);
    m_S_Select(item);
}

void CDlgEMap::OnIconOpenPlace() {
    m_S_DestroyCameraWindow();
    // No item is passed in: the selected one is opened, so the selection must already have moved
    // to the icon, as OnIconSelect does on a click.
    QTreeWidgetItem* item = m_F_p_Selected();
    const CWndPosition* icon = s_F_p_Icon(item);
    if (!icon || icon->m_F_o_GetInfo().nType == kTypeCamera)
        return;
    m_S_HideAllIcons();
    m_S_LoadPagePicture(item);
    pm_pCurPage = item;
    const int type = icon->m_F_o_GetInfo().nType;
    if (type != kTypePlace && type != kTypeSubPlace)
        return;
    // A place without children keeps the selection on itself.
    if (QTreeWidgetItem* first = item->child(0)) {
        m_S_Select(first);
        m_S_SetIconSelected(first, true);
    }
    m_S_ShowChildIcons(item);
    m_S_LayoutPage();
}

void CDlgEMap::OnIconOpenCamera(QTreeWidgetItem* item) {
    const CWndPosition* icon = s_F_p_Icon(item);
    if (!icon)
        return;
    const stDef_Position& node = icon->m_F_o_GetInfo();
    // Any non-zero value asks for the sub stream, so a hand-edited 2 gives stream 1 just as 1
    // does.
    const int stream = node.nLowBitrate != 0 ? 1 : 0;
    // With the window already open, changing the target is enough: the running worker picks it up
    // on its next pass and swaps the channels itself.
    if (pm_pCamera->m_F_b_IsWindow()) {
        pm_pCamera->setWindowTitle(item->text(0));
        pm_pCamera->m_S_Retarget(node.nNVR, node.nCam, stream);
        return;
    }
    const QPoint centre = pm_pContainer->mapToGlobal(QPoint(pm_pContainer->width() / 2, pm_pContainer->height() / 2));
    // The window is created before the worker starts. A status image is painted only when the
    // state changes, so a first pass that found no window would skip it.
    pm_pCamera->m_S_CreateWindow(centre - QPoint(CCameraView::vs_nWidth / 2, CCameraView::vs_nHeight / 2),
                                 item->text(0));
    pm_pCamera->m_S_SetCamera(pm_pEnv, node.nNVR, node.nCam, stream);
}

// Goes up one page and selects the page just left. Example: sub-place S lies on place P, S is
// shown and a camera icon on it is selected; the node becomes S, P is shown, and S is selected and
// highlighted. On a first-level place it stops, so the root map never comes up this way.
void CDlgEMap::OnPrevPage() {
    m_S_DestroyCameraWindow();
    QTreeWidgetItem* selected = m_F_p_Selected();
    if (!selected)
        return;
    m_S_SetIconSelected(selected, false);
    QTreeWidgetItem* node = selected;
    // An icon on the current page stands for the page itself.
    if (const CWndPosition* icon = s_F_p_Icon(node); icon && !icon->isHidden())
        node = node->parent();
    const CWndPosition* icon = s_F_p_Icon(node);
    if (!node || !node->parent() || !icon || icon->m_F_o_GetInfo().nType == kTypePlace)
        return;
    m_S_ShowPage(node->parent());
    // m_S_ShowPage selects the page it shows, so the selection is moved to the old page only
    // afterwards.
    m_S_Select(node);
    m_S_SetIconSelected(node, true);
}

// Goes down one page, starting from the selection. A selected camera stands for the place it is
// on. If the resulting item is already shown, its first child that is not a camera is opened, and
// without one the page stays. A selected sub-place that is not yet shown is opened directly.
void CDlgEMap::OnNextPage() {
    m_S_DestroyCameraWindow();
    QTreeWidgetItem* item = m_F_p_Selected();
    if (!item)
        return;
    m_S_SetIconSelected(item, false);
    auto typeOf = [](const QTreeWidgetItem* it) {
        const CWndPosition* icon = s_F_p_Icon(it);
        return icon ? icon->m_F_o_GetInfo().nType : -1;
    };
    if (typeOf(item) == kTypeRootMap) {
        item = item->child(0);
        // Forgetting the page keeps the test below from matching, so the root's first child is
        // itself opened and not skipped in favour of a sub-place.
        pm_pCurPage = nullptr;
        if (!item)
            return;
    }
    if (typeOf(item) == kTypeCamera) {
        item = item->parent();
        if (!item)
            return;
    }
    if (item == pm_pCurPage) {
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; i < item->childCount() && !next; ++i) {
            if (typeOf(item->child(i)) != kTypeCamera)
                next = item->child(i);
        }
        if (!next)
            return;
        item = next;
    }
    m_S_ShowPage(item);
    m_S_SetIconSelected(item, true);
    m_S_Select(item);
}

QString CDlgEMap::OnIconToolTip(CWndPosition* icon) const {
    return s_F_s_ToolTip(icon, m_mapPlace);
}

// A camera reads like "[N001 | C002] Gate" for recorder 1 and camera 2. A place lists the names
// from the root map down to itself, such as "City/Hall/Room".
QString CDlgEMap::s_F_s_ToolTip(const CWndPosition* icon, const IconTable& places) {
    if (!icon)
        return {};
    const stDef_Position& node = icon->m_F_o_GetInfo();
    QString text;
    if (node.nType == kTypeCamera) {
        text = QString::asprintf("[N%03d | C%03d] ", node.nNVR, node.nCam) + fromUtf8(node.sName);
    } else {
        const QStringList parts = fromUtf8(node.sPath).split(QLatin1Char('/'));
        QString path = QString::fromLatin1(kRootPath);
        // The path starts with a slash, so part 0 is empty and part 1 is "root"; the walk begins
        // at the map key and looks up each longer path in turn. A level missing from the table
        // adds no name.
        for (qsizetype i = 2; i < parts.size(); ++i) {
            path += QLatin1Char('/') + parts[i];
            if (auto it = places.find(path.toStdString()); it != places.end())
                text += fromUtf8(it->second->m_F_o_GetInfo().sName) + QLatin1Char('/');
        }
        if (text.endsWith(QLatin1Char('/')))
            text.chop(1);
    }
    if (text.size() > vs_nToolTipChars) {
        // Cut at a whole character: never between the halves of a surrogate pair.
        qsizetype keep = vs_nToolTipChars;
        if (text.at(keep - 1).isHighSurrogate())
            --keep;
        text.truncate(keep);
    }
    return text;
}

void CDlgEMap::m_S_Update(bool labelsOnly) {
    m_S_SetLabels();
    if (labelsOnly)
        return;
    // The old icons have to go before the reload, or m_S_LoadTree would find every unchanged path
    // in the tables and refuse it.
    m_S_DeleteIcons();
    m_xmlMap.m_F_b_Close();
    m_xmlMap.m_F_b_LoadXMLFile(mapFilePath(*pm_pEnv));
    m_S_LoadTree(kRootPath, nullptr);
    if (QTreeWidgetItem* root = pm_pTree->topLevelItem(0)) {
        root->setExpanded(true);
        m_S_ShowPage(root->child(0));
    }
}

void CDlgEMap::OnCloseViewer() {
    close();
}

void CDlgEMap::reject() {
    // Escape closes the viewer as its close box does.
    close();
}

void CDlgEMap::closeEvent(QCloseEvent* event) {
    m_S_DeleteIcons();
    pm_pContainer->hide();
    m_S_DestroyCameraWindow();
    // Deletion on close happens later, from the event loop, so the caller's pointer is cleared now
    // and a new viewer can be opened in between.
    if (pm_pBackPointer && *pm_pBackPointer == this)
        *pm_pBackPointer = nullptr;
    // Not QDialog's: it would reject(), which closes again.
    event->accept();
}
