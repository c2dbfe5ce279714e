/*
 * Edits the cameras of one place: the place's list is on one side, the recorders and their cameras
 * on the other. It works on the caller's icon list and not on Map.xml. An added camera is a new
 * icon without a window, and a removed one is marked through vm_bRemove; m_S_FillMapCameraList
 * then rebuilds the list from these, and reject takes the edits back. m_S_Setup must run before
 * anything else, as it stores the shared pointers and creates the widgets.
 */
#include <emap/CDlgEMapCameraMang.h>

#include "DialogKit.h"
#include "RecorderRows.h"

#include <emap/MapDocument.h>

#include <consoleshared/RecorderEntry.h>

#include <common/CXmlObj.h>

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace dud::emap;
using namespace dud::emap::internal;

namespace {

// The column order must match the cells built in m_S_FillMapCameraList.
const ColumnDef kMapCameraColumns[] = {{nullptr, "", 21},          {"ID", "ID", 50},
                                       {"Name", "Name", 150},      {"NVRNunber", "NVR", 108},
                                       {"CamNunber", "Cam", 136},  {"Lowbitrate", "Low bitrate", 120},
                                       {"Remark", "Remark", 100}};
// The key has to stay in column 0, where m_S_FillNvrCameraList and OnAdd read it back to find the
// recorder.
const ColumnDef kNvrColumns[] = {{"ID", "ID", 50},
                                 {"Name", "Name", 100},
                                 {"CameraCount", "Count", 126},
                                 {"Type", "Type", 80},
                                 {"IP", "IP", 100},
                                 {"HTTPPort", "HTTP Port", 100},
                                 {"DstType", "DstType", 100},
                                 {"MAC", "MAC", 120},
                                 {"RTSPPort", "RTSP Port", 100},
                                 {"StreamType", "Stream Type", 120},
                                 {"PlackBackPort", "PlackBack Port", 150},
                                 {"KIRV", "KIRV", 120},
                                 {"Remark", "Remark", 100}};
// Column 0 gets empty text, so the camera key is in column 1, and OnAdd reads it from there.
const ColumnDef kNvrCameraColumns[] = {{nullptr, "", 21},         {"ID", "ID", 50},
                                       {"Name", "Name", 150},     {"DstName", "DstName", 150},
                                       {"Lowbitrate", "Low bitrate", 120}, {"Remark", "Remark", 100}};

// "O" for the sub stream, "X" for the main stream; "N/A" on a recorder of type 0.
QString lowBitrateText(const CXmlObj& system, int32_t recorder, int32_t lowBitrate) {
    // A recorder without a "Type" value counts as type 0 and also shows "N/A".
    if (system.m_F_n_GetValueInt(dud::consoleshared::recorderEntryPath(recorder), "Type", 0) == 0)
        return QStringLiteral("N/A");
    return lowBitrate != 0 ? QStringLiteral("O") : QStringLiteral("X");
}

} // namespace

CDlgEMapCameraMang::CDlgEMapCameraMang(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("6015"));
}

CDlgEMapCameraMang::~CDlgEMapCameraMang() = default;

// Keeps the pointers without owning them, so the environment, system.xml and the icon list must
// outlive the dialog. The first two may be null: texts and locks then do without the environment,
// and the recorder lists stay empty without system.xml.
void CDlgEMapCameraMang::m_S_Setup(CEnvObj* env, CXmlObj* system, IconList* cameras, const std::string& placePath) {
    pm_pEnv = env;
    pm_pSystem = system;
    pm_pCameras = cameras;
    m_sPlacePath = placePath;

    const QString title = loadText(env, "CameraConfiguration", "Camera Configuration");
    setWindowTitle(title);
    auto* group = new QGroupBox(title, this);
    group->setObjectName(QStringLiteral("6010"));
    auto label = [&](const char* id, const char* key, const char* text) { return makeLabel(group, id, env, key, text); };
    pm_pMapCameras = makeList(group, "6006", env, true, kMapCameraColumns);
    pm_pNvrs = makeList(group, "6007", env, false, kNvrColumns);
    pm_pNvrCameras = makeList(group, "6008", env, true, kNvrCameraColumns);
    pm_pAdd = makeButton(group, "6009", env, "Add", "Add", kBmpAddCamera);
    pm_pRemove = makeButton(group, "6005", env, "Remove", "Remove", kBmpRemoveCamera);

    auto* grid = new QGridLayout(group);
    grid->addWidget(label("6011", "EMapCameraList", "EMap's Camera List"), 0, 0);
    // Spans three rows, so the place's list stands as high as the recorder list, the second label
    // and the recorder's camera list together.
    grid->addWidget(pm_pMapCameras, 1, 0, 3, 1);
    auto* middle = new QVBoxLayout;
    middle->addStretch(1);
    middle->addWidget(pm_pAdd);
    middle->addWidget(pm_pRemove);
    middle->addStretch(1);
    grid->addLayout(middle, 1, 1, 3, 1);
    grid->addWidget(label("6012", "NVRList", "NVR List"), 0, 2);
    grid->addWidget(pm_pNvrs, 1, 2);
    grid->addWidget(label("6013", "NVRCameraList", "NVR's Camera List"), 2, 2);
    grid->addWidget(pm_pNvrCameras, 3, 2);
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(2, 3);
    const OkCancel buttons = layOutGroupAndButtons(this, group, env);
    resize(930, 540);

    // Connected after all lists and buttons exist and before the first fill, because filling
    // changes selections and so calls m_S_UpdateAdd, which reads three of these widgets.
    connect(pm_pMapCameras, &QTreeWidget::itemClicked, this, [this] { OnMapCameraClick(); });
    connect(pm_pNvrs, &QTreeWidget::itemClicked, this, [this] { OnNvrClick(); });
    // Add needs a recorder and a camera to act on; losing either selection disables it.
    connect(pm_pNvrs, &QTreeWidget::itemSelectionChanged, this, [this] { m_S_UpdateAdd(); });
    connect(pm_pNvrCameras, &QTreeWidget::itemSelectionChanged, this, [this] { m_S_UpdateAdd(); });
    connect(pm_pAdd, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(pm_pRemove, &QPushButton::clicked, this, [this] { OnRemove(); });
    connect(buttons.ok, &QPushButton::clicked, this, &CDlgEMapCameraMang::accept);
    connect(buttons.cancel, &QPushButton::clicked, this, &CDlgEMapCameraMang::reject);

    vm_nRow = 0;
    m_S_FillMapCameraList();
    m_S_FillNvrList();
}

void CDlgEMapCameraMang::m_S_UpdateAdd() {
    if (!pm_pAdd)
        return;
    // The limit is compared with the rows shown, so cameras marked as removed do not count and
    // removing one makes room for another.
    const bool chosen = selectedRow(pm_pNvrs) >= 0 && !chosenRows(pm_pNvrCameras).empty();
    pm_pAdd->setEnabled(pm_pMapCameras->topLevelItemCount() < kMaxPlaceCameras && chosen);
}

// Rebuilds the place's list from the icons and drops those that were both added and removed here.
// Every change to the icon list has to be followed by this call, since the rows keep pointers to
// the icons.
void CDlgEMapCameraMang::m_S_FillMapCameraList() {
    pm_pMapCameras->DeleteAllItems();
    if (pm_pCameras) {
        // Without an environment this is an empty lock that holds no mutex.
        auto lock = pm_pEnv ? pm_pEnv->m_F_o_LockSysXml() : std::unique_lock<std::recursive_mutex>();
        for (auto it = pm_pCameras->begin(); it != pm_pCameras->end();) {
            CWndPosition* icon = *it;
            if (icon->vm_bRemove) {
                if (!hasWindow(icon)) {
                    // Added in this dialog and removed again: it leaves no trace.
                    delete icon;
                    it = pm_pCameras->erase(it);
                    continue;
                }
                // An existing icon marked as removed is left out of the rows but stays in the
                // list, so that reject can restore it. Row numbers and list positions may
                // therefore differ, which is why each row carries its icon.
                ++it;
                continue;
            }
            const stDef_Position& node = icon->m_F_o_GetInfo();
            const QString lowBitrate =
                pm_pSystem ? lowBitrateText(*pm_pSystem, node.nNVR, node.nLowBitrate) : QStringLiteral("N/A");
            // Numbers are padded to three digits: index 7 shows as "C007" and recorder 2 as "002".
            addRow(pm_pMapCameras,
                   {QString(), QString::asprintf("C%03d", node.nIndex), fromUtf8(node.sName),
                    QString::asprintf("%03d", node.nNVR), QString::asprintf("%03d", node.nCam), lowBitrate,
                    fromUtf8(node.sRemark)},
                   iconData(icon));
            ++it;
        }
    }
    selectRow(pm_pMapCameras, std::max(vm_nRow, 0));
    m_S_UpdateAdd();
    // Fewer rows than icons may be shown, so the row count decides whether there is something to
    // remove.
    pm_pRemove->setEnabled(pm_pMapCameras->topLevelItemCount() > 0);
}

void CDlgEMapCameraMang::m_S_FillNvrList() {
    pm_pNvrs->DeleteAllItems();
    if (pm_pSystem) {
        auto lock = pm_pEnv ? pm_pEnv->m_F_o_LockSysXml() : std::unique_lock<std::recursive_mutex>();
        if (pm_pSystem->m_F_b_IsOpen()) {
            std::vector<std::string> keys;
            pm_pSystem->m_F_n_GetChildKey("/root/NVR", keys);
            for (const std::string& key : keys) {
                std::vector<QString> cells;
                for (const std::string& text : recorderRow(*pm_pSystem, key))
                    cells.push_back(fromUtf8(text));
                addRow(pm_pNvrs, cells);
            }
        }
    }
    selectRow(pm_pNvrs, 0);
    // Selecting a row from code emits no itemClicked, so the cameras of the first recorder are
    // filled in explicitly.
    if (selectedRow(pm_pNvrs) >= 0)
        m_S_FillNvrCameraList();
    m_S_UpdateAdd();
}

void CDlgEMapCameraMang::m_S_FillNvrCameraList() {
    pm_pNvrCameras->DeleteAllItems();
    // The recorder is taken from the selected row, so the selection must be set before this is
    // called; with none the camera list ends up empty.
    const int recorderRowIndex = selectedRow(pm_pNvrs);
    if (pm_pSystem && recorderRowIndex >= 0) {
        auto lock = pm_pEnv ? pm_pEnv->m_F_o_LockSysXml() : std::unique_lock<std::recursive_mutex>();
        const std::string key = pm_pNvrs->topLevelItem(recorderRowIndex)->text(0).toStdString();
        const std::string path = dud::consoleshared::recorderEntryPath(key);
        const int32_t recorder = keyIndex(key);
        std::vector<std::string> cameras;
        if (pm_pSystem->m_F_b_IsOpen())
            pm_pSystem->m_F_n_GetChildKey(path, cameras);
        for (const std::string& camera : cameras) {
            const std::string at = path + "/" + camera;
            // A camera without an "Enable" value reads as 0 and is left out like a disabled one.
            if (pm_pSystem->m_F_n_GetValueInt(at, "Enable", 0) != 1)
                continue;
            addRow(pm_pNvrCameras,
                   {QString(), fromUtf8(camera), fromUtf8(pm_pSystem->m_F_s_GetValue(at, "Name", "")),
                    fromUtf8(pm_pSystem->m_F_s_GetValue(at, "DstName", "")),
                    lowBitrateText(*pm_pSystem, recorder, pm_pSystem->m_F_n_GetValueInt(at, "LowBitrate", 0)),
                    fromUtf8(pm_pSystem->m_F_s_GetValue(at, "Remark", ""))});
        }
    }
    selectRow(pm_pNvrCameras, 0);
    m_S_UpdateAdd();
}

void CDlgEMapCameraMang::OnMapCameraClick() {
    // Remembered so that the next rebuild can select the same row; no selection counts as row 0.
    vm_nRow = std::max(selectedRow(pm_pMapCameras), 0);
}

void CDlgEMapCameraMang::OnNvrClick() {
    if (selectedRow(pm_pNvrs) >= 0)
        m_S_FillNvrCameraList();
}

void CDlgEMapCameraMang::OnAdd() {
    const int recorderRowIndex = selectedRow(pm_pNvrs);
    const std::vector<int> rows = chosenRows(pm_pNvrCameras);
    // Without a recorder or a camera to add, the numbers would default to recorder 0.
    if (!pm_pCameras || !pm_pSystem || recorderRowIndex < 0 || rows.empty() || !pm_pAdd->isEnabled())
        return;
    // Indexes of cameras marked as removed are not collected, so they may be given out again.
    std::vector<int32_t> used;
    for (const CWndPosition* icon : *pm_pCameras)
        if (!icon->vm_bRemove)
            used.push_back(icon->m_F_o_GetInfo().nIndex);
    const std::vector<int32_t> indexes = newCameraIndexes(used, rows.size());

    const std::string recorderKey = pm_pNvrs->topLevelItem(recorderRowIndex)->text(0).toStdString();
    const int32_t recorder = keyIndex(recorderKey);
    {
        // Held while the camera values are read; the block ends before the message and the
        // rebuild, which takes the lock itself.
        auto lock = pm_pEnv ? pm_pEnv->m_F_o_LockSysXml() : std::unique_lock<std::recursive_mutex>();
        // Runs over the indexes granted and not over the rows chosen. Example: three rows chosen
        // but one index granted adds the camera of rows[0], and the message below tells the
        // operator about the rest.
        for (size_t i = 0; i < indexes.size(); ++i) {
            const std::string cameraKey = pm_pNvrCameras->topLevelItem(rows[i])->text(1).toStdString();
            const std::string at = dud::consoleshared::recorderEntryPath(recorder) + "/" + cameraKey;
            stDef_Position node;
            node.nIndex = indexes[i];
            node.nType = kTypeCamera;
            node.nLayer = 0;
            node.nNVR = recorder;
            node.nCam = keyIndex(cameraKey);
            node.sName = pm_pSystem->m_F_s_GetValue(at, "Name", "");
            node.nLowBitrate = pm_pSystem->m_F_n_GetValueInt(at, "LowBitrate", 1);
            node.sRemark = pm_pSystem->m_F_s_GetValue(at, "Remark", "");
            // The key follows from the index: 7 gives the place's path plus "/C007".
            node.sPath = m_sPlacePath + QString::asprintf("/C%03d", indexes[i]).toStdString();
            // Created without a parent or window, which is how m_S_FillMapCameraList and reject
            // tell it from icons already on the map. The list owns it from here on.
            auto* icon = new CWndPosition;
            icon->m_S_SetInfo(node, true);
            icon->vm_bRemove = false;
            pm_pCameras->push_back(icon);
        }
    }
    if (indexes.size() < rows.size())
        showError(this, pm_pEnv, "CameraLimMax", "Camera Max!");
    m_S_FillMapCameraList();
}

void CDlgEMapCameraMang::OnRemove() {
    const std::vector<int> rows = chosenRows(pm_pMapCameras);
    if (rows.empty())
        return;
    // Marks the icons without deleting them, so the row numbers stay valid through the loop; the
    // rebuild afterwards deletes those that never had a window.
    for (int row : rows) {
        if (CWndPosition* icon = rowIcon(pm_pMapCameras, row))
            icon->vm_bRemove = true;
        // The remembered row moves up by one for each removed row and stops at 0: from row 4,
        // removing two rows leaves row 2 to be selected.
        vm_nRow = std::max(vm_nRow - 1, 0);
    }
    m_S_FillMapCameraList();
}

// Cancel, Escape and the close box all end here. Clearing the mark brings back the cameras that
// were on the map, and the icons without a window are deleted, whether or not they had been
// marked.
void CDlgEMapCameraMang::reject() {
    if (pm_pCameras) {
        for (auto it = pm_pCameras->begin(); it != pm_pCameras->end();) {
            (*it)->vm_bRemove = false;
            if (!hasWindow(*it)) {
                delete *it;
                it = pm_pCameras->erase(it);
            } else {
                ++it;
            }
        }
    }
    QDialog::reject();
}
