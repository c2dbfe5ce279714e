/*
 * Implements one dialog that edits the cameras of either a division or a group; a constant table
 * supplies the XML root, widget ids and texts that differ. Add and Remove write straight to the
 * dialog's XML document and then rebuild the assigned list from it, so the document and not the
 * widgets holds the truth. Selecting a recorder refills the camera list, and both lists together
 * decide whether Add is enabled. m_S_SetID must come before OnInitDialog, since all paths are
 * built from the id. The name, remark, layout and camera count are written only when the dialog is
 * accepted.
 */
#include "CDivGroupChannlDlg.h"

#include "DivGroupShared.h"

#include "../ConsoleTexts.h"

#include <common/WindowPlacement.h>
#include <console/SystemXml.h>
#include <consoleshared/CPreDef.h>
#include <consoleshared/Prompts.h>
#include <consoleshared/RecorderEntry.h>
#include <controls/CListCtrlEx.h>
#include <platform/LeadingNumber.h>

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

using dud::console::ConsoleTexts;
using namespace dud::console::internal;

namespace {

// The flag true gives the dialog a layout box, and the chosen layout then sets how many cameras
// fit. The number strings become object names of the widgets.
const stDef_DivGroupChannlTable kDivisionCameras = {
    "/root/Division", true, "371", "1157", "1158", "1149", "1159", "1150", "1161", "1151", "1162", "1163", "1153",
    "1164", "1154", "1165", "1155", "1261", "1262",
    {"DivisionManagement", "Division Management"},
    {"DivisionAddNewDivision", "Add New Division"},
    {"DivisionModifyDivision", "Modify Division Setting"},
    {"DivisionConfiguration", "Division Configuration"},
    {"DivisionID", "ID"},
    {"DivisionName", "Name"},
    {"DivisionSettingCamera", "Setting Division Camera"},
    {"DivisionCameraList", "Division's Camera List"},
    "NVRNumber", "CamNumber",
};

// The flag false leaves out the layout box, so m_F_n_Limit uses the fixed group limit.
const stDef_DivGroupChannlTable kGroupCameras = {
    "/root/Group", false, "359", "1129", "1133", "1130", "1134", "1131", "1135", "1132", "1128", "1124", "1118",
    "1125", "1121", "1126", "1122", "1265", "1266",
    {"GroupManagement", "Group Management"},
    {"GroupAddNewGroup", "Add New Group"},
    {"GroupModifyGroup", "Modify Group Setting"},
    {"GroupConfiguration", "Group Configuration"},
    {"GroupID", "ID"},
    {"GroupName", "Name"},
    {"GroupSettingCamera", "Setting Group Camera"},
    {"GroupCameraList", "Group's Camera List"},
    "NVRNunber", "CamNunber",
};

// One list column. A null key means a heading without text, as used for the check box column.
struct Column {
    const char* key;
    const char* defaultText;
    int width;
};

// The order has to match the cells array in m_S_FillNvr, which fills the columns by position.
constexpr Column kNvrColumns[] = {
    {"ID", "ID", 50},           {"Name", "Name", 100},           {"CameraCount", "Count", 126},
    {"Type", "Type", 80},       {"IP", "IP", 100},               {"HTTPPort", "HTTP Port", 100},
    {"DstType", "DstType", 100}, {"MAC", "MAC", 120},            {"RTSPPort", "RTSP Port", 100},
    {"StreamType", "Stream Type", 120}, {"PlackBackPort", "PlackBack Port", 150}, {"KIRV", "KIRV", 120},
    {"Remark", "Remark", 100},
};

// OnBnClickedAdd reads columns 1, 4 and 5 back from the rows, so moving a column here means
// changing the fill and the add code too.
constexpr Column kNvrCamColumns[] = {
    {nullptr, "", 21}, {"ID", "ID", 50}, {"Name", "Name", 150}, {"DstName", "DstName", 150},
    {"Lowbitrate", "Low bitrate", 120}, {"Remark", "Remark", 100},
};

QString text(const stDef_DivGroupChannlTable::Text& t) { return ConsoleTexts::text(t.key, t.defaultText); }

QLabel* label(QWidget* parent, const char* id, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(id);
    return l;
}

QLineEdit* edit(QWidget* parent, const char* id) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(id);
    return e;
}

// Only one row can be selected; acting on several cameras goes through the ticks. The selection
// stays visible without focus because Add and Remove fall back to it when nothing is ticked.
CListCtrlEx* list(QWidget* parent, const char* id, uint32_t style) {
    auto* l = new CListCtrlEx(parent);
    l->setObjectName(id);
    l->setSelectionMode(QAbstractItemView::SingleSelection);
    l->SetExtendedStyle(style);
    l->m_S_SetShowSelectionAlways(true);
    l->header()->setMinimumSectionSize(1);   // the check box column is narrower than the style's least
    return l;
}

// Takes a half-open range: last points one past the final column. The position in the array
// becomes the column number.
void columns(CListCtrlEx* list, const Column* first, const Column* last) {
    for (int i = 0; first + i != last; ++i)
        list->InsertColumn(i, first[i].key ? ConsoleTexts::text(first[i].key, first[i].defaultText) : QString(), 0,
                           first[i].width);
}

// A number from a key: the digits after its first character, as _wtoi reads them.
int keyNumber(const QString& key) { return dud::platform::leadingInt(key.mid(1).toStdString()); }

// "N/A" for a PC recorder's camera, else "O" or "X" by the low bitrate.
QString lowBitrateText(int recorderType, int lowBitrate) {
    // OnBnClickedAdd turns this text back into a number, "O" into 1 and the other two into 0, so
    // the wording must stay the same in both places.
    return recorderType == 0 ? QStringLiteral("N/A") : (lowBitrate != 0 ? QStringLiteral("O") : QStringLiteral("X"));
}

QString errorCaption() { return ConsoleTexts::text("Error", "Error"); }

} // namespace

// Builds the widgets and connects them but reads no data; the lists stay empty until OnInitDialog.
CDivGroupMangChannlDlg::CDivGroupMangChannlDlg(const stDef_DivGroupChannlTable& table, QWidget* parent)
    : CDivGroupDlgBase(parent), m_rTable(table) {
    setObjectName(table.sDialogId);
    const QString colon = QStringLiteral(" : ");
    auto* config = new QGroupBox(text(table.configuration), this);
    config->setObjectName(table.sConfigBoxId);
    m_pId = edit(config, table.sIdEditId);
    m_pId->setReadOnly(true);
    m_pName = edit(config, table.sNameEditId);
    m_pRemark = edit(config, table.sRemarkEditId);
    QLabel* idLabel = label(config, table.sIdLabelId, text(table.idText) + colon);
    QLabel* nameLabel = label(config, table.sNameLabelId, text(table.nameText) + colon);
    QLabel* remarkLabel = label(config, table.sRemarkLabelId, ConsoleTexts::text("Remark", "Remark") + colon);
    auto* configGrid = new QGridLayout(config);
    configGrid->addWidget(idLabel, 0, 0);
    configGrid->addWidget(m_pId, 0, 1);
    // Only a division creates m_pLayout. The other methods test that pointer to tell the two kinds
    // apart.
    if (table.bDivision) {
        m_pLayout = new QComboBox(config);
        m_pLayout->setObjectName("1170");
        configGrid->addWidget(nameLabel, 1, 0);
        configGrid->addWidget(m_pName, 1, 1);
        configGrid->addWidget(label(config, "1160", ConsoleTexts::text("DivisionType", "Division Type") + colon), 0, 2);
        configGrid->addWidget(m_pLayout, 0, 3);
        configGrid->addWidget(remarkLabel, 1, 2);
        configGrid->addWidget(m_pRemark, 1, 3);
        // activated is emitted for a choice by the user and not for setCurrentIndex, so filling
        // the box in OnInitDialog does not trigger the handler.
        connect(m_pLayout, &QComboBox::activated, this, &CDivGroupMangChannlDlg::OnCbnSelchangeLayout);
    } else {
        configGrid->addWidget(nameLabel, 0, 2);
        configGrid->addWidget(m_pName, 0, 3);
        configGrid->addWidget(remarkLabel, 1, 0);
        configGrid->addWidget(m_pRemark, 1, 1, 1, 3);
    }
    configGrid->setColumnStretch(1, 1);
    configGrid->setColumnStretch(3, 1);

    auto* cameras = new QGroupBox(text(table.settingCamera), this);
    cameras->setObjectName(table.sCameraBoxId);
    m_pAssigned = list(cameras, table.sAssignedId, 0x25);
    // Built here and not as a file constant, because two heading keys come from the table.
    const Column assignedColumns[] = {
        {nullptr, "", 21},          {"ID", "ID", 50},
        {"Name", "Name", 150},      {table.sNvrNumberKey, "NVR", 108},
        {table.sCamNumberKey, "Cam", 136}, {"Lowbitrate", "Low bitrate", 120},
        {"Remark", "Remark", 100},
    };
    columns(m_pAssigned, std::begin(assignedColumns), std::end(assignedColumns));
    m_pNvr = list(cameras, table.sNvrId, 0x21);
    columns(m_pNvr, std::begin(kNvrColumns), std::end(kNvrColumns));
    m_pNvrCam = list(cameras, table.sNvrCamId, 0x25);
    columns(m_pNvrCam, std::begin(kNvrCamColumns), std::end(kNvrCamColumns));
    m_pAdd = pictureButton(cameras, table.sAddId, "Add", "Add", 401, FocusedEnter::Ignored);
    m_pRemove = pictureButton(cameras, table.sRemoveId, "Remove", "Remove", 405, FocusedEnter::Ignored);

    auto* left = new QVBoxLayout;
    left->addWidget(label(cameras, table.sAssignedLabelId, text(table.cameraList) + colon));
    left->addWidget(m_pAssigned, 1);
    auto* middle = new QVBoxLayout;
    middle->addStretch(1);
    middle->addWidget(m_pAdd);
    middle->addWidget(m_pRemove);
    middle->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(label(cameras, table.sNvrLabelId, ConsoleTexts::text("NVRList", "NVR List") + colon));
    right->addWidget(m_pNvr, 1);
    right->addWidget(label(cameras, table.sNvrCamLabelId, ConsoleTexts::text("NVRCameraList", "NVR's Camera List") + colon));
    right->addWidget(m_pNvrCam, 1);
    auto* cameraRow = new QHBoxLayout(cameras);
    cameraRow->addLayout(left, 1);
    cameraRow->addLayout(middle);
    cameraRow->addLayout(right, 1);

    auto* ok = pictureButton(this, "1", "OK", "OK", 400, FocusedEnter::Ignored);
    ok->setDefault(true);
    auto* cancel = pictureButton(this, "2", "Cancel", "Cancel", 403, FocusedEnter::Ignored);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(ok);
    bottom->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(config);
    layout->addWidget(cameras, 1);
    layout->addLayout(bottom);
    resize(1120, 680);
    dud::common::placeOnScreen(this);

    connect(m_pAdd, &QPushButton::clicked, this, &CDivGroupMangChannlDlg::OnBnClickedAdd);
    connect(m_pRemove, &QPushButton::clicked, this, &CDivGroupMangChannlDlg::OnBnClickedRemove);
    // itemClicked comes from the mouse only. Code that selects a row therefore has to call the
    // matching handler itself, as the fill methods do.
    connect(m_pAssigned, &QTreeWidget::itemClicked, this, &CDivGroupMangChannlDlg::OnNMClickAssigned);
    connect(m_pNvr, &QTreeWidget::itemClicked, this, &CDivGroupMangChannlDlg::OnNMClickNvr);
    connect(m_pNvrCam, &QTreeWidget::itemClicked, this, &CDivGroupMangChannlDlg::OnNMClickNvrCamera);
    // Leads to the accept below with its checks, not directly to the one of QDialog.
    connect(ok, &QPushButton::clicked, this, &CDivGroupMangChannlDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CDivGroupMangChannlDlg::reject);
}

CDivGroupMangChannlDlg::~CDivGroupMangChannlDlg() = default;

// Names the record to edit and whether it is new. Call it before OnInitDialog; nothing is read or
// refreshed here.
void CDivGroupMangChannlDlg::m_S_SetID(const QString& id, bool add) {
    m_sID = id;
    m_bAdd = add;
}

// The record's place in the document: the table's root, a slash and the id. The assigned cameras
// are the children of this node.
std::string CDivGroupMangChannlDlg::m_F_s_Path() const {
    return std::string(m_rTable.sRoot) + "/" + m_sID.toStdString();
}

void CDivGroupMangChannlDlg::OnInitDialog() {
    const std::string path = m_F_s_Path();
    m_pId->setText(m_sID);
    // A division without a stored name shows its id. A group shows an empty name instead, unless
    // it is being added, when the id is proposed.
    QString name = QString::fromStdString(m_objXml.m_F_s_GetValue(path, "Name", m_rTable.bDivision ? m_sID.toStdString() : ""));
    if (!m_rTable.bDivision && m_bAdd)
        name = m_sID;
    m_pName->setText(name);
    m_pRemark->setText(QString::fromStdString(m_objXml.m_F_s_GetValue(path, "Remark", "")));
    if (m_pLayout) {
        // Keeps the items from doubling if the dialog is initialised again.
        m_pLayout->clear();
        for (int i = 0; i < int(std::size(CPreDef::s_nDivWndCountArray)); ++i)
            m_pLayout->addItem(layoutName(i), i);
        // A layout outside the table selects nothing: the operator has to choose one.
        const int current = m_objXml.m_F_n_GetValueInt(path, "DivType", 0);
        m_pLayout->setCurrentIndex(current >= 0 && current < m_pLayout->count() ? current : -1);
    }
    // The layout has to be set by now, because filling the list asks for the limit. Add stays
    // disabled after this call while the camera list is empty; filling the recorders then decides
    // it anew.
    m_S_FillAssigned();
    m_S_FillNvr();
    setWindowTitle(QString("%1   <%2>").arg(text(m_rTable.title), text(m_bAdd ? m_rTable.addTitle : m_rTable.modifyTitle)));
}

// How many cameras the record may hold. A division without a valid layout gives 0, which keeps Add
// disabled until a layout is chosen.
int CDivGroupMangChannlDlg::m_F_n_Limit() const {
    if (!m_pLayout)
        return vs_nGroupLimit;
    const int layout = m_pLayout->currentIndex() < 0 ? -1 : m_pLayout->currentData().toInt();
    return layout >= 0 && layout < int(std::size(CPreDef::s_nDivWndCountArray)) ? CPreDef::s_nDivWndCountArray[layout]
                                                                                : 0;
}

// The row of the first selected item, or -1 when nothing is selected or the list is empty.
int CDivGroupMangChannlDlg::s_F_n_FirstSelectedRow(const CListCtrlEx* list) {
    for (int row = 0; row < list->topLevelItemCount(); ++row)
        if (list->topLevelItem(row)->isSelected())
            return row;
    return -1;
}

void CDivGroupMangChannlDlg::s_S_SelectRow(CListCtrlEx* list, int row) {
    // topLevelItem gives null for a row out of range, so an old row number simply selects nothing.
    if (QTreeWidgetItem* item = list->topLevelItem(row)) {
        list->setCurrentItem(item);
        item->setSelected(true);
    }
}

// Depends on three things: the assigned rows, the limit and the listed cameras. It has to run
// again whenever one of them changes.
void CDivGroupMangChannlDlg::m_S_UpdateAdd() {
    m_pAdd->setEnabled(m_pAssigned->topLevelItemCount() < m_F_n_Limit() && m_pNvrCam->topLevelItemCount() > 0);
}

// Rebuilds the assigned list from the document, which is how the results of Add and Remove become
// visible.
void CDivGroupMangChannlDlg::m_S_FillAssigned() {
    m_pAssigned->DeleteAllItems();
    const std::string path = m_F_s_Path();
    for (const QString& key : childKeys(m_objXml, path)) {
        const std::string entry = path + "/" + key.toStdString();
        const int nvr = m_objXml.m_F_n_GetValueInt(entry, "NVR", 0);
        const int cam = m_objXml.m_F_n_GetValueInt(entry, "Cam", 0);
        // An assignment stores only numbers. Recorder 3 and camera 12 lead to
        // "/root/NVR/N003/C012", where the current name is looked up; if that entry is gone, the
        // name stays empty.
        const std::string camera = QString::asprintf("/root/NVR/N%03d/C%03d", nvr, cam).toStdString();
        const int row = m_pAssigned->InsertItem(m_pAssigned->topLevelItemCount(), QString());
        m_pAssigned->SetItemText(row, 1, key);
        m_pAssigned->SetItemText(row, 2, QString::fromStdString(m_objXml.m_F_s_GetValue(camera, "Name", "")));
        m_pAssigned->SetItemText(row, 3, QString::asprintf("NVR%03d", nvr));
        m_pAssigned->SetItemText(row, 4, QString::asprintf("Cam%03d", cam));
        // The type belongs to the recorder, while the low bitrate belongs to the assignment
        // itself.
        const int type = m_objXml.m_F_n_GetValueInt(dud::consoleshared::recorderEntryPath(nvr), "Type", 0);
        m_pAssigned->SetItemText(row, 5, lowBitrateText(type, m_objXml.m_F_n_GetValueInt(entry, "LowBitrate", 0)));
        m_pAssigned->SetItemText(row, 6, QString::fromStdString(m_objXml.m_F_s_GetValue(entry, "Remark", "")));
    }
    m_S_UpdateAdd();
    // Set before the handler below, which may switch Remove off again when no row could be
    // selected.
    m_pRemove->setEnabled(m_pAssigned->topLevelItemCount() > 0);
    // m_nAssignedRow outlives the rebuild, so the selection returns to the same place, or to the
    // one chosen by OnBnClickedRemove.
    s_S_SelectRow(m_pAssigned, m_nAssignedRow);
    OnNMClickAssigned();
}

void CDivGroupMangChannlDlg::m_S_FillNvr() {
    m_pNvr->DeleteAllItems();
    // Absent numbers show 0 in this list.
    constexpr dud::consoleshared::RecorderEntryDefaults kZeros {0, 0, 0, 0, 0, nullptr};
    for (const QString& key : childKeys(m_objXml, "/root/NVR")) {
        const dud::consoleshared::RecorderEntry e =
            dud::consoleshared::readRecorderEntry(m_objXml, key.toStdString(), kZeros);
        auto text = [](const std::string& value) { return QString::fromStdString(value); };
        const QString cells[] = {
            key,
            text(e.name),
            QString::number(e.camCount),
            recorderTypeName(e.type),
            text(e.ip),
            QString::number(e.httpPort.value),
            tableName(CPreDef::s_sNVRDstTypeName, 3, e.dstType),
            text(e.mac),
            QString::number(e.rtspPort.value),
            tableName(CPreDef::s_sNVRStreamTypeName, 3, e.streamType),
            QString::number(e.playbackPort.value),
            QString::number(e.kirvNumber),
            text(e.remark),
        };
        const int row = m_pNvr->InsertItem(m_pNvr->topLevelItemCount(), cells[0]);
        for (int column = 1; column < int(std::size(cells)); ++column)
            m_pNvr->SetItemText(row, column, cells[column]);
    }
    // Starts at the first recorder and calls the handler by hand, which goes on to fill the camera
    // list.
    s_S_SelectRow(m_pNvr, 0);
    OnNMClickNvr();
}

// Lists the cameras of the recorder in row m_nNvrRow. Without such a row the list ends up empty
// and Add is disabled.
void CDivGroupMangChannlDlg::m_S_FillNvrCamera() {
    m_pNvrCam->DeleteAllItems();
    QTreeWidgetItem* recorder = m_pNvr->topLevelItem(m_nNvrRow);
    if (recorder) {
        const std::string path = dud::consoleshared::recorderEntryPath(recorder->text(0).toStdString());
        const int type = m_objXml.m_F_n_GetValueInt(path, "Type", 0);
        for (const QString& key : childKeys(m_objXml, path)) {
            const std::string camera = path + "/" + key.toStdString();
            // Cameras that are not enabled are left out, so they cannot be assigned from here.
            if (m_objXml.m_F_n_GetValueInt(camera, "Enable", 0) != 1)
                continue;
            auto attr = [&](const char* name) { return QString::fromStdString(m_objXml.m_F_s_GetValue(camera, name, "")); };
            const int row = m_pNvrCam->InsertItem(m_pNvrCam->topLevelItemCount(), QString());
            // Cameras start out ticked, so pressing Add right after choosing a recorder takes all
            // of its listed cameras, as far as the limit allows.
            m_pNvrCam->SetCheck(row, 0, true);
            m_pNvrCam->SetItemText(row, 1, key);
            m_pNvrCam->SetItemText(row, 2, attr("Name"));
            m_pNvrCam->SetItemText(row, 3, attr("DstName"));
            m_pNvrCam->SetItemText(row, 4, lowBitrateText(type, m_objXml.m_F_n_GetValueInt(camera, "LowBitrate", 0)));
            m_pNvrCam->SetItemText(row, 5, attr("Remark"));
        }
    }
    m_S_UpdateAdd();
    s_S_SelectRow(m_pNvrCam, 0);
    // Runs after m_S_UpdateAdd because it may only disable Add, never enable it.
    OnNMClickNvrCamera();
}

void CDivGroupMangChannlDlg::OnNMClickAssigned() {
    const int row = s_F_n_FirstSelectedRow(m_pAssigned);
    // The row is remembered because Remove uses it when nothing is ticked, and the next rebuild
    // selects it again.
    if (row >= 0)
        m_nAssignedRow = row;
    else
        m_pRemove->setEnabled(false);
}

void CDivGroupMangChannlDlg::OnNMClickNvr() {
    const int row = s_F_n_FirstSelectedRow(m_pNvr);
    if (row < 0)
        return;
    // Stored before the refill, which reads it. Clicking a recorder again also builds its cameras
    // anew, so changed ticks are lost.
    m_nNvrRow = row;
    m_S_FillNvrCamera();
}

void CDivGroupMangChannlDlg::OnNMClickNvrCamera() {
    const int row = s_F_n_FirstSelectedRow(m_pNvrCam);
    if (row >= 0)
        m_nNvrCamRow = row;
    else
        m_pAdd->setEnabled(false);
}

// Only Add is judged again. Cameras beyond a smaller layout stay assigned, and accept refuses them
// until some are removed.
void CDivGroupMangChannlDlg::OnCbnSelchangeLayout() { m_S_UpdateAdd(); }

// Assigns the ticked cameras or, when none is ticked, the remembered row. Each gets its own new
// record number under the division or group.
void CDivGroupMangChannlDlg::OnBnClickedAdd() {
    if (!m_objXml.m_F_b_IsOpen())
        return;
    bool ticked = false;
    for (int row = 0; row < m_pNvrCam->topLevelItemCount() && !ticked; ++row)
        ticked = m_pNvrCam->GetCheck(row, 0);
    QTreeWidgetItem* recorder = m_pNvr->topLevelItem(m_nNvrRow);
    if (!recorder)
        return;
    // The recorder's key carries its number after the first character: "N003" gives 3.
    const int nvr = keyNumber(recorder->text(0));
    const std::string path = m_F_s_Path();
    // Read once and extended in the loop, so that each new number takes the ones just given into
    // account.
    QStringList keys = childKeys(m_objXml, path);
    const int limit = m_F_n_Limit();
    for (int row = 0; row < m_pNvrCam->topLevelItemCount(); ++row) {
        // With ticks, rows without one are skipped; without ticks, every row but the remembered
        // one is.
        if (ticked ? !m_pNvrCam->GetCheck(row, 0) : row != m_nNvrCamRow)
            continue;
        std::vector<std::string> names;
        for (const QString& key : keys)
            names.push_back(key.toStdString());
        const int number = dud::console::newRecordNumber(names, limit);
        // Stops at the first camera that does not fit and shows the message once. With a limit of
        // 4, three assigned and two ticked, the first is added and the second brings the message;
        // what was added stays.
        if (keys.size() >= limit || number < 0) {
            dud::consoleshared::Prompts::show(this, errorCaption(), ConsoleTexts::text("CameraLimMax", "Camera Max!"));
            break;
        }
        // Moves the remembered row along, so the lines below serve both ways of choosing.
        if (ticked)
            m_nNvrCamRow = row;
        QTreeWidgetItem* camera = m_pNvrCam->topLevelItem(m_nNvrCamRow);
        const QString key = QString::asprintf("C%03d", number);
        const std::string entry = path + "/" + key.toStdString();
        const QString lowBitrate = camera->text(4);
        m_objXml.m_F_b_SetValue(entry, "NVR", nvr);
        m_objXml.m_F_b_SetValue(entry, "Cam", keyNumber(camera->text(1)));
        // The text comes from lowBitrateText: "N/A" and "X" are stored as 0, "O" as 1.
        m_objXml.m_F_b_SetValue(entry, "LowBitrate", lowBitrate == "N/A" || lowBitrate == "X" ? "0" : "1");
        m_objXml.m_F_b_SetValue(entry, "Remark", camera->text(5).toStdString());
        keys << key;
    }
    // Runs after a stop at the limit too, so the cameras added before it are shown.
    m_S_FillAssigned();
}

// Removes the ticked assignments or, when none is ticked, the remembered row. The keys are
// collected first, and the rows change only with the rebuild at the end.
void CDivGroupMangChannlDlg::OnBnClickedRemove() {
    if (!m_objXml.m_F_b_IsOpen())
        return;
    QStringList removed;
    int first = -1;
    for (int row = 0; row < m_pAssigned->topLevelItemCount(); ++row)
        if (m_pAssigned->GetCheck(row, 0)) {
            removed << m_pAssigned->topLevelItem(row)->text(1);
            if (first < 0)
                first = row;
        }
    if (removed.isEmpty()) {
        QTreeWidgetItem* item = m_pAssigned->topLevelItem(m_nAssignedRow);
        if (!item)
            return;
        removed << item->text(1);
        first = m_nAssignedRow;
    }
    // Selects the row above the first removed one, which is certain to remain: removing rows 2 and
    // 4 selects row 1. Removing row 0 keeps 0, the new first row if any is left.
    m_nAssignedRow = std::max(first - 1, 0);
    for (const QString& key : removed)
        m_objXml.m_F_b_RemoveNods(m_F_s_Path(), key.toStdString());
    m_S_FillAssigned();
}

// Checks first and writes last, so a refused check leaves the dialog open and these fields
// unwritten. The camera entries themselves are already in the document through Add and Remove.
void CDivGroupMangChannlDlg::accept() {
    const int rows = m_pAssigned->topLevelItemCount();
    // An empty list is allowed, but only after the operator confirms it; any answer but Yes
    // returns to the dialog.
    if (rows == 0 &&
        dud::consoleshared::Prompts::show(this, errorCaption(), ConsoleTexts::text("NoCamera", "No Camera!"),
                                          QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    const QString dataError = ConsoleTexts::text("CheckData", "Data Error!");
    const QString dataCaption = ConsoleTexts::text("Error", "NVR Error!");
    // A layout the wall does not know has to be replaced by one it knows.
    if (m_pLayout && m_pLayout->currentIndex() < 0) {
        dud::consoleshared::Prompts::show(this, dataCaption, dataError);
        return;
    }
    // Add keeps to the limit, but a smaller layout may have been chosen afterwards.
    if (m_pLayout && rows > m_F_n_Limit()) {
        dud::consoleshared::Prompts::show(this, errorCaption(), ConsoleTexts::text("CameraLimMax", "Camera Max!"));
        return;
    }
    if (m_pName->text().isEmpty()) {
        dud::consoleshared::Prompts::show(this, dataCaption, dataError);
        return;
    }
    if (m_objXml.m_F_b_IsOpen()) {
        const std::string path = m_F_s_Path();
        // Count repeats the number of assigned rows, so it has to be written anew whenever the
        // cameras may have changed.
        m_objXml.m_F_b_SetValue(path, "Count", rows);
        if (m_pLayout)
            m_objXml.m_F_b_SetValue(path, "DivType", m_pLayout->currentData().toInt());
        m_objXml.m_F_b_SetValue(path, "Name", m_pName->text().toStdString());
        m_objXml.m_F_b_SetValue(path, "Remark", m_pRemark->text().toStdString());
    }
    // Also reached when the document is not open; the dialog then closes as accepted without
    // having written anything.
    QDialog::accept();
}

// The two classes differ only in the table they hand over; the behaviour is all in the base class.
CDivisionMangChannlDlg::CDivisionMangChannlDlg(QWidget* parent) : CDivGroupMangChannlDlg(kDivisionCameras, parent) {}

CGroupMangChannlDlg::CGroupMangChannlDlg(QWidget* parent) : CDivGroupMangChannlDlg(kGroupCameras, parent) {}
