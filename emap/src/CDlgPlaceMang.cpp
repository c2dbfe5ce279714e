/*
 * Lets the user add, remove, rename and re-picture places in an icon table shared with the caller.
 * Changes to places already in the table are kept as copies in m_mapPending and read through
 * m_F_o_Current, while a removal is a vm_bRemove mark on the icon itself. New places go straight
 * into the table as icons without a window. OnOK checks the pictures and moves the pending records
 * into the icons, leaving the caller to act on the marks; reject clears the marks and deletes the
 * windowless icons. m_S_Setup must run before the dialog is shown.
 */
#include <emap/CDlgPlaceMang.h>

#include "DialogKit.h"

#include <emap/CWndMapContainer.h>
#include <emap/MapDocument.h>
#include <emap/PictureChooser.h>

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace dud::emap;
using namespace dud::emap::internal;

namespace {

const ColumnDef kColumns[] = {{nullptr, "", 21},
                              {"Class", "Class", 150},
                              {"Name", "Name", 150},
                              {"PlaceCount", "Place Count", 120},
                              {"CameraCount", "Camera Count", 130},
                              {"MapImage", "Map Image", 300},
                              {"Remark", "Remark", 100}};

} // namespace

CDlgPlaceMang::CDlgPlaceMang(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("6018"));
}

CDlgPlaceMang::~CDlgPlaceMang() = default;

// Builds the widgets and fills the list. The table is kept by pointer and edited in place, so it
// must outlive the use of the dialog.
void CDlgPlaceMang::m_S_Setup(CEnvObj* env, IconTable* places) {
    pm_pEnv = env;
    pm_pPlaces = places;

    const QString title = loadText(env, "PlaceConfiguration", "Place Configuration");
    setWindowTitle(title);
    auto* group = new QGroupBox(title, this);
    group->setObjectName(QStringLiteral("6018"));
    auto* config = new QGroupBox(loadText(env, "Configuration", "Configuration"), group);
    config->setObjectName(QStringLiteral("6032"));
    auto label = [&](const char* id, const char* key, const char* text) { return makeLabel(config, id, env, key, text); };
    pm_pLocation = new QLineEdit(config);
    pm_pLocation->setObjectName(QStringLiteral("6029"));
    pm_pLocation->setReadOnly(true);
    pm_pName = new QLineEdit(config);
    pm_pName->setObjectName(QStringLiteral("6015"));
    pm_pAdd = makeButton(config, "6016", env, "Add", "Add", kBmpAddPlace);
    pm_pRemove = makeButton(config, "6017", env, "Remove", "Remove", kBmpRemovePlace);
    pm_pPreviewButton = makeButton(config, "6022", env, "Preview", "Preview", kBmpPreview);
    pm_pModify = makeButton(config, "6005", env, "Modify", "Modify", kBmpModify);

    pm_pPreview = new CWndMapContainer(group);
    pm_pPreview->setObjectName(QStringLiteral("9000"));
    pm_pPreview->setFixedSize(vs_nPreviewWidth, vs_nPreviewHeight);
    pm_pList = makeList(group, "6014", env, true, kColumns);

    auto* form = new QGridLayout(config);
    form->addWidget(label("6030", "Layer", "Layer"), 0, 0);
    form->addWidget(pm_pLocation, 0, 1, 1, 2);
    form->addWidget(label("6019", "PlaceName", "Place Name"), 1, 0);
    form->addWidget(pm_pName, 1, 1, 1, 2);
    form->addWidget(pm_pAdd, 2, 1);
    form->addWidget(pm_pRemove, 2, 2);
    form->addWidget(pm_pPreviewButton, 3, 1);
    form->addWidget(pm_pModify, 3, 2);
    auto* top = new QHBoxLayout;
    top->addWidget(config);
    top->addStretch(1);
    top->addWidget(pm_pPreview, 0, Qt::AlignBottom);
    auto* boxes = new QHBoxLayout;
    const QString layer = loadText(env, "Layer", "Layer");
    for (int i = 0; i < 3; ++i) {
        pm_pLayer[i] = new QCheckBox(layer + QStringLiteral(" %1").arg(i + 1), group);
        pm_pLayer[i]->setObjectName(QString::number(6033 + i));
        // Checked before the signal is connected, so building the boxes does not refill the list
        // three times.
        pm_pLayer[i]->setChecked(true);
        boxes->addWidget(pm_pLayer[i]);
        connect(pm_pLayer[i], &QCheckBox::toggled, this, [this, i] { OnLayerBox(i); });
    }
    boxes->addStretch(1);
    auto* inner = new QVBoxLayout(group);
    inner->addLayout(top);
    inner->addWidget(pm_pList, 1);
    inner->addLayout(boxes);
    const OkCancel buttons = layOutGroupAndButtons(this, group, env);
    resize(900, 580);

    connect(pm_pList, &QTreeWidget::itemClicked, this, [this] { m_S_ShowSelectedPlace(); });
    connect(pm_pAdd, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(pm_pRemove, &QPushButton::clicked, this, [this] { OnRemove(); });
    connect(pm_pPreviewButton, &QPushButton::clicked, this, [this] { OnPreview(); });
    connect(pm_pModify, &QPushButton::clicked, this, [this] { OnModify(); });
    connect(buttons.ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(buttons.cancel, &QPushButton::clicked, this, &CDlgPlaceMang::reject);

    vm_nRow = 0;
    m_S_FillPlaceList();
}

// Returns the record as edited in this visit, or the icon's own when nothing is pending. A pending
// entry with a negative type counts as absent. The result is a reference into the map or the icon,
// so callers that go on to edit take a copy.
const stDef_Position& CDlgPlaceMang::m_F_o_Current(const CWndPosition* icon) const {
    const stDef_Position& own = icon->m_F_o_GetInfo();
    auto it = m_mapPending.find(own.sPath);
    return it != m_mapPending.end() && it->second.nType >= 0 ? it->second : own;
}

void CDlgPlaceMang::m_S_SetPending(const stDef_Position& node) {
    m_mapPending[node.sPath] = node;
}

// Builds the class column from current names, so a pending rename of a place shows in the rows
// below it too. Names "Map", "Hall" and "Room" along a path give "Map/Hall/Room".
QString CDlgPlaceMang::m_F_s_ClassText(const std::string& path) const {
    QStringList names;
    // Every prefix of the path that names a node, from the root map down.
    for (size_t at = std::string(kRootPath).size() + 1; at <= path.size(); ++at) {
        // Stops at each slash and at the end of the path, so whole keys are looked up and never a
        // part of one.
        if (at != path.size() && path[at] != '/')
            continue;
        auto it = pm_pPlaces->find(path.substr(0, at));
        if (it != pm_pPlaces->end())
            names << fromUtf8(m_F_o_Current(it->second).sName);
    }
    return names.join(QLatin1Char('/'));
}

// Yields null for a row out of range, including the -1 that stands for no selection.
CWndPosition* CDlgPlaceMang::m_F_p_RowIcon(int row) const {
    return row >= 0 && row < pm_pList->topLevelItemCount() ? rowIcon(pm_pList, row) : nullptr;
}

// Rebuilds the list from the table and the pending records; the handlers call it after a change.
// It also deletes icons that were both added and removed here, so icon pointers held by a caller
// may be stale afterwards.
void CDlgPlaceMang::m_S_FillPlaceList() {
    // Cleared first, because the rows carry pointers to icons that the loop may delete.
    pm_pList->DeleteAllItems();
    for (auto it = pm_pPlaces->begin(); it != pm_pPlaces->end();) {
        CWndPosition* icon = it->second;
        if (icon->vm_bRemove) {
            if (!hasWindow(icon)) {
                // Added in this dialog and removed again.
                m_mapPending.erase(it->first);
                delete icon;
                it = pm_pPlaces->erase(it);
                continue;
            }
            // Icons with a window are left out of the list but stay in the table, so that reject
            // can restore them or the caller can remove them.
            ++it;
            continue;
        }
        const stDef_Position& now = m_F_o_Current(icon);
        // Layer 0 is listed whatever the boxes say. Layers 1 to 3 depend on their box, so layer 2
        // reads vm_nFilter[1]; other layers are not listed.
        const bool listed = now.nLayer == 0 || (now.nLayer > 0 && now.nLayer <= 3 && vm_nFilter[now.nLayer - 1] != 0);
        if (listed) {
            const stDef_Position& own = icon->m_F_o_GetInfo();
            addRow(pm_pList,
                   {QString(), m_F_s_ClassText(own.sPath), fromUtf8(now.sName), QString::number(now.nPlaceCount),
                    QString::number(own.nCamCount), fromUtf8(now.sMapPath), fromUtf8(own.sRemark)},
                   iconData(icon));
        }
        ++it;
    }
    const int rows = pm_pList->topLevelItemCount();
    // Keeps the selection near its old place after rows vanish. Row 7 in a list of 5 becomes 4,
    // and an empty list gives 0 instead of -1.
    vm_nRow = std::max(std::min(vm_nRow, rows - 1), 0);
    selectRow(pm_pList, vm_nRow);
    m_S_ShowSelectedPlace();
}

// Brings the fields, buttons and preview in line with the selected row. The root map cannot be
// removed, renamed or given a picture, so it disables those buttons; Add stays usable, since the
// root map can be a parent.
void CDlgPlaceMang::m_S_ShowSelectedPlace() {
    const int row = selectedRow(pm_pList);
    CWndPosition* icon = m_F_p_RowIcon(row);
    vm_nRow = std::max(row, 0);
    const bool place = icon && icon->m_F_o_GetInfo().nType != kTypeRootMap;
    for (QPushButton* button : {pm_pRemove, pm_pPreviewButton, pm_pModify})
        button->setEnabled(place);
    if (!place) {
        pm_pPreview->m_S_LoadMap(QString(), vs_nPreviewWidth, vs_nPreviewHeight);
        // With no row selected, a name already typed is left in the field.
        if (icon)
            pm_pName->clear();
    } else {
        const stDef_Position& now = m_F_o_Current(icon);
        pm_pName->setText(fromUtf8(now.sName));
        pm_pPreview->m_S_LoadMap(fromUtf8(now.sMapPath), vs_nPreviewWidth, vs_nPreviewHeight);
    }
    if (icon)
        pm_pLocation->setText(pm_pList->topLevelItem(row)->text(1));
}

// Adds a place under the selected row, taking the name from the edit field. All refusals come
// before the picture is asked for and before anything is changed.
void CDlgPlaceMang::OnAdd() {
    const std::string name = pm_pName->text().toStdString();
    if (name.empty()) {
        showError(this, pm_pEnv, "PlaceNameEmpty", "Place Name Is Empty!");
        return;
    }
    const int row = selectedRow(pm_pList);
    // Without a selection the first row serves as the parent.
    CWndPosition* parent = m_F_p_RowIcon(row >= 0 ? row : 0);
    if (!parent)
        return;
    stDef_Position parentNow = m_F_o_Current(parent);
    // Places reach down to layer 3: a parent on layer 2 can still take a child, one on layer 3
    // cannot.
    if (parentNow.nLayer >= 3) {
        showError(this, pm_pEnv, "PlaceLayoutMax", "Place Layout Max!");
        return;
    }
    std::vector<int32_t> siblings;
    // Takes direct children only, by asking for the next layer as well as a path below the parent.
    // Places marked as removed are left out, so their index can be given out again.
    for (const auto& [path, icon] : *pm_pPlaces)
        if (!icon->vm_bRemove && m_F_o_Current(icon).nLayer == parentNow.nLayer + 1 && isBelow(path, parentNow.sPath))
            siblings.push_back(icon->m_F_o_GetInfo().nIndex);
    const int32_t index = newPlaceIndex(siblings);
    if (index < 0) {
        showError(this, pm_pEnv, "PlaceLimMax", "Place Max!");
        return;
    }
    // The index is padded to three digits, so 7 under a parent gives a path ending in "/P007".
    const std::string path = parentNow.sPath + QString::asprintf("/P%03d", index).toStdString();

    auto existing = pm_pPlaces->find(path);
    stDef_Position node;
    if (existing != pm_pPlaces->end()) {
        // A place removed in this visit comes back with its icon, tree item and element.
        node = existing->second->m_F_o_GetInfo();
    } else {
        // Null when the parent was itself added in this visit; the caller then finds the parent's
        // item by path after OK.
        node.hParentItem = parentNow.hItem;
        node.nType = parentNow.nLayer == 0 ? kTypePlace : kTypeSubPlace;
    }
    node.nIndex = index;
    node.sName = name;
    node.nLayer = parentNow.nLayer + 1;
    node.nPlaceCount = 0;
    node.nCamCount = 0;
    node.nX = 0;
    node.nY = 0;
    node.sPath = path;
    node.sRemark.clear();
    // An empty choice still adds the place. OnOK then refuses to close until a picture is set,
    // unless the place is named "Map".
    node.sMapPath = choosePicture(this).toStdString();
    pm_pPreview->m_S_LoadMap(fromUtf8(node.sMapPath), vs_nPreviewWidth, vs_nPreviewHeight);

    CWndPosition* icon = nullptr;
    if (existing != pm_pPlaces->end()) {
        icon = existing->second;
        // A returning place is changed through a pending record, so Cancel still finds its old
        // data in the icon. A new one can be written directly, because reject deletes it.
        m_S_SetPending(node);
    } else {
        icon = new CWndPosition;
        icon->m_S_SetInfo(node, true);
        (*pm_pPlaces)[path] = icon;
    }
    icon->vm_bRemove = false;
    // The parent's count is also a pending change, made on the copy taken above.
    ++parentNow.nPlaceCount;
    m_S_SetPending(parentNow);
    pm_pName->clear();
    m_S_FillPlaceList();
}

// Marks the chosen places and everything below them as removed. Nothing is deleted in the loop, so
// the icons gathered first remain valid until the list is refilled at the end.
void CDlgPlaceMang::OnRemove() {
    std::vector<CWndPosition*> chosen;
    for (int row : chosenRows(pm_pList))
        chosen.push_back(m_F_p_RowIcon(row));
    for (CWndPosition* icon : chosen) {
        // The root map stays; a place already marked with an ancestor is not counted twice.
        if (!icon || icon->vm_bRemove || icon->m_F_o_GetInfo().nType == kTypeRootMap)
            continue;
        const stDef_Position& own = icon->m_F_o_GetInfo();
        icon->vm_bRemove = true;
        // Drops edits made earlier in this visit, so a place added again under the same path
        // starts from the icon's own record.
        m_mapPending.erase(own.sPath);
        for (auto& [path, below] : *pm_pPlaces) {
            if (isBelow(path, own.sPath) && m_F_o_Current(below).nLayer > own.nLayer) {
                below->vm_bRemove = true;
                m_mapPending.erase(path);
            }
        }
        if (auto parent = pm_pPlaces->find(parentPath(own.sPath)); parent != pm_pPlaces->end()) {
            stDef_Position now = m_F_o_Current(parent->second);
            // Lowers the count on the pending copy of the parent. If that parent is itself removed
            // later in this loop, its pending record is erased along with this change.
            --now.nPlaceCount;
            m_S_SetPending(now);
        }
        vm_nRow = std::max(vm_nRow - 1, 0);
    }
    m_S_FillPlaceList();
}

// Picks a new picture for the selected place and keeps it as a pending change. An empty choice
// keeps the present one.
void CDlgPlaceMang::OnPreview() {
    CWndPosition* icon = m_F_p_RowIcon(selectedRow(pm_pList));
    if (!icon || icon->m_F_o_GetInfo().nType == kTypeRootMap)
        return;
    const QString picture = choosePicture(this);
    if (picture.isEmpty())
        return;
    stDef_Position now = m_F_o_Current(icon);
    now.sMapPath = picture.toStdString();
    m_S_SetPending(now);
    pm_pPreview->m_S_LoadMap(picture, vs_nPreviewWidth, vs_nPreviewHeight);
    m_S_FillPlaceList();
}

// Renames the selected place as a pending change; its path stays the same, so the table key and
// the paths of its sub-places are unaffected.
void CDlgPlaceMang::OnModify() {
    const std::string name = pm_pName->text().toStdString();
    if (name.empty()) {
        showError(this, pm_pEnv, "PlaceNameEmpty", "Place Name Is Empty!");
        return;
    }
    CWndPosition* icon = m_F_p_RowIcon(selectedRow(pm_pList));
    if (!icon || icon->m_F_o_GetInfo().nType == kTypeRootMap)
        return;
    stDef_Position now = m_F_o_Current(icon);
    now.sName = name;
    m_S_SetPending(now);
    m_S_FillPlaceList();
}

void CDlgPlaceMang::OnLayerBox(int box) {
    if (box < 0 || box > 2)
        return;
    // A checked box stores its layer number and an unchecked one 0: box 1 gives 2 or 0. The list
    // only tests for nonzero.
    vm_nFilter[box] = pm_pLayer[box]->isChecked() ? box + 1 : 0;
    m_S_FillPlaceList();
}

// Checks all places before applying any change, so a refusal leaves the pending records as they
// were. Places hidden by the layer boxes are checked too.
void CDlgPlaceMang::OnOK() {
    for (const auto& [path, icon] : *pm_pPlaces) {
        const stDef_Position& now = m_F_o_Current(icon);
        // Places on their way out need no picture, and the root map never has one.
        if (icon->vm_bRemove || now.nType == kTypeRootMap)
            continue;
        if (now.sMapPath.empty() && now.sName != "Map") {
            showError(this, pm_pEnv, "MapImageEmpty", "Map Image Is Empty!");
            return;
        }
    }
    for (const auto& [path, node] : m_mapPending) {
        auto it = pm_pPlaces->find(path);
        // Entries with a negative type are skipped, just as m_F_o_Current ignores them, and so are
        // paths that are no longer in the table.
        if (node.nType >= 0 && it != pm_pPlaces->end())
            it->second->m_S_SetInfo(node, it->second->m_F_b_IsEditable());
    }
    m_mapPending.clear();
    QDialog::accept();
}

// Puts the shared table back as it was before the visit. Existing icons were never written to
// apart from their marks, so clearing those and dropping the pending records is enough. The table
// pointer is null if m_S_Setup has not run.
void CDlgPlaceMang::reject() {
    if (pm_pPlaces) {
        for (auto it = pm_pPlaces->begin(); it != pm_pPlaces->end();) {
            // The icons outlive this dialog; a mark left behind would make the place count as
            // removed on the next visit.
            it->second->vm_bRemove = false;
            // No window means the place was added in this visit, and the caller does nothing with
            // the table after a cancel, so it is freed here.
            if (!hasWindow(it->second)) {
                delete it->second;
                it = pm_pPlaces->erase(it);
            } else {
                ++it;
            }
        }
    }
    m_mapPending.clear();
    QDialog::reject();
}
