/*
 * Runs a camera's motion page: lists the recorder's motion windows, shows them as rows and
 * rectangles, and sends additions, removals and updates. Each change takes one path: send the
 * command, fetch the list again, rebuild picture and rows from m_stList, then select a row. A row
 * number is at once the position in the list widget, in m_stList and in the picture, whereas
 * commands and the stored setting use the window's own index. m_nSelected ties the form to its
 * row, and signal blockers keep the slots quiet during rebuilds.
 */
#include "MotionEditor.h"

#include "CMotionWnd.h"
#include "CSetMotionObj.h"
#include "src/CWaitCursor.h"
#include "src/RecorderRequest.h"
#include "setup/SetupTexts.h"

#include <devices/CCamObj_Base.h>
#include <devices/CWndNvrEmbedded.h>

#include <common/CMemManage.h>

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <charconv>
#include <vector>

namespace dud::devices {

namespace {

// A control's rectangle as the left, top, right and bottom of the editor's client area.
QRect edges(int left, int top, int right, int bottom) {
    // Right and bottom are exclusive: 17, 396, 253, 542 gives a control 236 wide and 146 high.
    return QRect(left, top, right - left, bottom - top);
}

// Places a control, names it by its id and gives it the font of the editor's parent.
template <class W>
W* placed(W* control, int32_t id, const QRect& rect, const QFont& font) {
    control->setObjectName(QString::number(id));
    control->setGeometry(rect);
    control->setFont(font);
    control->show();
    return control;
}

// The fields of a stored choice ("3::7" gives "3", "", "7").
std::vector<std::string> settingFields(const std::string& setting) {
    std::vector<std::string> fields;
    size_t from = 0;
    for (;;) {
        const size_t colon = setting.find(':', from);
        // For the last field `colon` is npos; the length is then far too large and substr cuts it
        // at the end of the string.
        fields.push_back(setting.substr(from, colon - from));
        if (colon == std::string::npos)
            return fields;
        from = colon + 1;
    }
}

// Whether a field names `index`: its leading decimal digits; a field without any names nothing.
bool fieldNames(const std::string& field, int32_t index) {
    // "7x" names 7, while "x7", " 7" and a number too large for 32 bits name nothing.
    int32_t value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    return error == std::errc() && end != field.data() && value == index;
}

// Where a row's first column keeps the window's own index, which may differ from the row number.
constexpr int kIndexRole = Qt::UserRole;

// The second value's and the sensitivity's label and edit, ids counted on from `firstId`.
struct ValueRows {
    int32_t firstId;
    QRect valueLabel, value, sensitivityLabel, sensitivity;
};
// Starts at 20012 because the two radio buttons take 20010 and 20011.
const ValueRows kZolvRows{20012, edges(306, 465, 464, 480), edges(472, 459, 651, 485), edges(306, 500, 464, 515),
                          edges(472, 495, 651, 521)};
// Without radio buttons the rows sit higher and their ids follow the Name edit's 20009 directly.
const ValueRows kDynacolorRows{20010, edges(306, 436, 464, 451), edges(472, 431, 651, 457),
                               edges(306, 472, 464, 487), edges(472, 466, 651, 492)};

} // namespace

// The window may already have gone with its parent; the pointer then has to read as null, and
// deleting null does nothing.
MotionEditorWnd::~MotionEditorWnd() {
    delete m_pWnd.data();
}

// Makes the window once, hidden, as a child of `parent`; a second call while it exists is refused
// and changes nothing. m_S_ShowWnd or m_F_b_InitMotionWnd shows it later.
bool MotionEditorWnd::m_F_b_CreateWnd(QWidget* parent, const QRect& rect, int32_t id) {
    if (!parent || m_pWnd)
        return false;
    m_pWnd = new QWidget(parent);
    m_pWnd->setObjectName(QString::number(id));
    m_pWnd->setGeometry(rect);
    m_pWnd->hide();
    return true;
}

void MotionEditorWnd::m_S_ShowWnd() {
    if (m_pWnd)
        m_pWnd->show();
}

void MotionEditorWnd::m_S_DestroyWnd() {
    delete m_pWnd.data();
}

// A null camera is accepted and gives a null recorder as well; m_F_b_InitMotionWnd then refuses to
// build the page. The release with true only sets the control pointers to null and deletes
// nothing.
MotionEditor::MotionEditor(CCamObj_Base* camera, const MotionEditorKind& kind)
    : m_stKind(kind), m_pCamera(camera), m_pNvr(camera ? camera->m_F_p_GetOwner() : nullptr) {
    m_S_ReleaseMotionWnd(true);
}

MotionEditor::~MotionEditor() {
    // The poller first: it must not outlive what it reports into.
    m_objPoller.stop();
    m_S_ReleaseMotionWnd(false);
    // The base deletes the window, if it is still there.
}

// The controls are released while the window still exists, so no control pointer is left dangling
// after the base deletes it.
void MotionEditor::m_S_DestroyWnd() {
    m_S_ReleaseMotionWnd(false);
    MotionEditorWnd::m_S_DestroyWnd();
}

// With false, stops the poller and deletes the controls one by one but keeps the window, so that
// m_F_b_InitMotionWnd can fill it anew. With true, only the pointers are cleared. Slots that can
// run later, such as m_S_OnSelection, rely on m_pList being null after this.
void MotionEditor::m_S_ReleaseMotionWnd(bool reset) {
    if (!reset) {
        m_objPoller.stop();
        // The controls are the window's children: gone already when the window is.
        if (m_pWnd) {
            // All of these are direct children of the window, the group boxes included, so
            // deleting one never deletes another. A new control has to be added here and to the
            // null assignments below. Radio buttons that were not made are null, which delete
            // accepts.
            QWidget* controls[] = {m_pGroupView, m_pGroupId,      m_pList,       m_pAdd,         m_pDelete,
                                   m_pGroupSetting, m_pNameLabel, m_pName,       m_pIncluded,    m_pExcluded,
                                   m_pValueLabel, m_pValue,       m_pSensitivityLabel, m_pSensitivity, m_pUpdate,
                                   m_pPicture};
            for (QWidget* control : controls)
                delete control;
        }
    }
    m_pGroupView = m_pGroupId = m_pGroupSetting = nullptr;
    m_pList = nullptr;
    m_pAdd = m_pDelete = m_pUpdate = nullptr;
    m_pNameLabel = m_pValueLabel = m_pSensitivityLabel = nullptr;
    m_pName = m_pValue = m_pSensitivity = nullptr;
    m_pIncluded = m_pExcluded = nullptr;
    m_pPicture = nullptr;
}

// Builds the page at fixed pixel positions, with the radio buttons only for the Zolv family. The
// signals are connected last, so filling in the controls triggers no slot. The window is the
// context of each connection, which ends them when it is deleted.
void MotionEditor::m_S_CreateControls() {
    QWidget* w = m_pWnd;
    const QFont font = w->parentWidget() ? w->parentWidget()->font() : w->font();
    const bool zolv = m_stKind.family == MotionFamily::Zolv;
    auto text = [&](const char* key, const char* defaultText) { return setupText(m_pNvr, key, defaultText); };

    m_pGroupView = placed(new QGroupBox(text("CameraView", "Camera View"), w), 20001, edges(0, 0, 669, 362), font);
    m_pGroupId = placed(new QGroupBox(text("MotionID", "Motion ID"), w), 20003, edges(0, 371, 271, 596), font);

    m_pList = new QTreeWidget(w);
    m_pList->setObjectName(QStringLiteral("20004"));
    m_pList->setGeometry(edges(17, 396, 253, 542));
    m_pList->setFrameShape(QFrame::NoFrame);
    m_pList->setHeaderHidden(true);
    m_pList->setRootIsDecorated(false);
    m_pList->setColumnCount(2);
    m_pList->header()->setStretchLastSection(false);
    // Lowered before the widths are set, as the style's minimum could otherwise widen a narrow
    // column.
    m_pList->header()->setMinimumSectionSize(1);
    m_pList->setColumnWidth(0, kListColumnCheck);
    m_pList->setColumnWidth(1, kListColumnName);
    m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pList->show();

    m_pAdd = placed(new QPushButton(text("Add", "Add"), w), 20005, edges(17, 551, 131, 577), font);
    m_pDelete = placed(new QPushButton(text("Delete", "Delete"), w), 20006, edges(140, 551, 254, 577), font);
    m_pGroupSetting = placed(new QGroupBox(text("Setting", "Setting"), w), 20007, edges(288, 371, 669, 596), font);
    m_pNameLabel = placed(new QLabel(setupLabel(m_pNvr, "Name", "Name"), w), 20008, edges(306, 402, 464, 417), font);
    m_pName = placed(new QLineEdit(w), 20009, edges(472, 396, 651, 422), font);
    // Read-only stops typing only; the name is still shown and still sent by m_S_OnUpdate.
    m_pName->setReadOnly(m_stKind.nameReadOnly);
    if (zolv) {
        m_pIncluded = placed(new QRadioButton(text("Included", "Included"), w), 20010, edges(306, 431, 474, 450), font);
        m_pExcluded = placed(new QRadioButton(text("Excluded", "Excluded"), w), 20011, edges(483, 431, 651, 450), font);
    }
    // The value rows and Update: numbered on from the radios' ids (ZolvV5) or the Name edit's.
    const ValueRows& rows = zolv ? kZolvRows : kDynacolorRows;
    // Counts up in the order of creation: Zolv gives 20012 to 20015 to the rows and 20016 to
    // Update, the other family 20010 to 20013 and 20014.
    int32_t id = rows.firstId;
    m_pValueLabel = placed(new QLabel(text(m_stKind.valueKey, m_stKind.valueText), w), id++, rows.valueLabel, font);
    m_pValue = placed(new QLineEdit(w), id++, rows.value, font);
    m_pSensitivityLabel = placed(new QLabel(text("Sensitivity", "Sensitivity"), w), id++, rows.sensitivityLabel, font);
    m_pSensitivity = placed(new QLineEdit(w), id++, rows.sensitivity, font);
    m_pUpdate = placed(new QPushButton(text("Update", "Update"), w), id, edges(306, 551, 651, 577), font);
    // The group boxes are drawn beneath the controls that lie on them.
    for (QGroupBox* group : {m_pGroupView, m_pGroupId, m_pGroupSetting})
        group->lower();

    QObject::connect(m_pList, &QTreeWidget::itemSelectionChanged, w, [this] { m_S_OnSelection(); });
    // A click on the row already selected changes no selection, so it needs this signal to load
    // the form again from m_stList.
    QObject::connect(m_pList, &QTreeWidget::itemClicked, w, [this] { m_S_OnSelection(); });
    // This signal also fires for changes made by code, which is why m_S_RefreshFromReply blocks
    // the list while it fills the rows.
    QObject::connect(m_pList, &QTreeWidget::itemChanged, w, [this](QTreeWidgetItem* item) { m_S_OnCheckChanged(item); });
    QObject::connect(m_pAdd, &QPushButton::clicked, w, [this] { m_S_OnAdd(); });
    QObject::connect(m_pDelete, &QPushButton::clicked, w, [this] { m_S_OnDelete(); });
    QObject::connect(m_pUpdate, &QPushButton::clicked, w, [this] { m_S_OnUpdate(); });
    if (zolv) {
        // clicked comes from the user and not from setChecked, so m_S_OnRadio can set both buttons
        // without calling itself.
        QObject::connect(m_pIncluded, &QRadioButton::clicked, w, [this] { m_S_OnRadio(true); });
        QObject::connect(m_pExcluded, &QRadioButton::clicked, w, [this] { m_S_OnRadio(false); });
    }
}

// Builds the whole page anew on each showing and needs the window, the camera and its recorder.
// The order matters: old controls go first, the list is read before the picture is sized from it,
// and the trigger table has its size before the poller writes to it. True means the page was
// built, even if the list could not be read.
bool MotionEditor::m_F_b_InitMotionWnd() {
    if (!m_pWnd || !m_pCamera || !m_pNvr)
        return false;
    CWaitCursor wait;
    m_nSelected = -1;
    m_S_ReleaseMotionWnd(false);
    m_pWnd->show();
    m_S_CreateControls();

    // Each showing reads the list afresh; a reply of an earlier showing says nothing of now.
    m_xmlReply = CXmlObj();
    m_S_ListCommand();
    // Made without a parent; m_F_b_CreateWnd hands it to the window, which then owns it.
    m_pPicture = new CSetMotionObj();
    m_pPicture->m_F_b_CreateWnd(m_pWnd);
    m_pPicture->setObjectName(QStringLiteral("MotionPicture"));
    QObject::connect(m_pPicture, &CSetMotionObj::motionWndSelected, m_pWnd, [this](int index) {
        if (m_pList && index >= 0 && index < m_pList->topLevelItemCount())
            m_S_SelectRow(index);
    });
    m_S_RefreshFromReply(Marks::Matching);
    // The button was just made and is enabled, so only the full case needs handling: with 4
    // windows of 4 it is turned off.
    if (m_stList.motionDataCount >= m_stList.maxMotionWnd)
        m_pAdd->setEnabled(false);

    // The result is not used: without live flags the page can still be edited. The poller shares
    // ownership of the table, so the flags do not depend on the picture's lifetime.
    m_objPoller.start(m_pNvr->m_F_r_GetNvrInit(), m_pCamera->m_F_n_GetCamIndex(), m_pPicture->m_F_p_GetTriggers());

    m_S_SelectRow(0);
    // Appends to the label's text, so it may run only once for each set of labels; limits "1" and
    // "100" add " (1 ~ 100) : ".
    auto range = [](QLabel* label, const std::string& min, const std::string& max) {
        label->setText(label->text() + QStringLiteral(" (") + QString::fromStdString(min) + QStringLiteral(" ~ ") +
                       QString::fromStdString(max) + QStringLiteral(") : "));
    };
    range(m_pValueLabel, m_stList.objectSizeMin, m_stList.objectSizeMax);
    range(m_pSensitivityLabel, m_stList.sensitivityMin, m_stList.sensitivityMax);
    return true;
}

// Fetches the list into m_xmlReply and parses it into m_stList. Neither the picture nor the rows
// change until m_S_RefreshFromReply runs.
void MotionEditor::m_S_ListCommand() {
    const int32_t camera = m_pCamera->m_F_n_GetCamIndex();
    // A failed command leaves the last reply, so the display stays as it was.
    RecorderRequest(*m_pNvr).getDocument(motionListPath(camera), &m_xmlReply, motionCommandTimeoutMs(m_stKind.family));
    m_stList = MotionWindowList::read(m_xmlReply, camera);
}

// Blocks until the recorder answers or the family's time-out ends, and reports no failure to the
// caller.
void MotionEditor::m_S_SendCommand(const std::string& path) {
    // Its reply is not read: the list that follows shows what the recorder holds now.
    CMemManage reply;
    RecorderRequest(*m_pNvr).getData(path, &reply, motionCommandTimeoutMs(m_stKind.family));
}

// Rebuilds picture and rows from m_stList and takes the check marks from the stored setting, so
// marks not yet written are lost. The picture comes first because rebuilding it discards the
// window objects that hold the checked flags.
void MotionEditor::m_S_RefreshFromReply(Marks marks) {
    m_pPicture->m_S_ShowList(m_pCamera->m_F_n_GetCamIndex(), m_stList);
    const std::string setting = m_F_s_ReadSetting();

    // Without this, each setText and setCheckState would reach m_S_OnCheckChanged, which would
    // select rows in a half-built list.
    const QSignalBlocker quiet(m_pList);
    m_pList->clear();
    const std::vector<std::string> fields = settingFields(setting);
    size_t next = 0; // the field the in-order marks compare with
    for (int32_t row = 0; row < int32_t(m_stList.windows.size()); ++row) {
        const MotionWindow& window = m_stList.windows[size_t(row)];
        auto* item = new QTreeWidgetItem(m_pList);
        item->setText(1, QString::fromStdString(window.name));
        item->setData(0, kIndexRole, window.index);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        bool checked = false;
        // Matching looks for the index anywhere in the setting. The other mode walks rows and
        // fields together: with "3:7" and rows of index 3, 5 and 7, row 3 takes the first field, 5
        // does not fit the second and 7 does. It needs the fields in row order, as
        // m_F_s_CheckedIndexes writes them.
        if (marks == Marks::Matching) {
            checked = s_F_b_SettingHas(setting, window.index);
        } else if (next < fields.size() && fieldNames(fields[next], window.index)) {
            checked = true;
            ++next;
        }
        item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
        m_pPicture->m_S_SetChecked(row, checked);
    }
    // The rows were rebuilt: none is selected until the caller selects one.
    m_nSelected = -1;
}

// Selects a row silently and then runs m_S_OnSelection exactly once, even if that row was selected
// before. A row that does not exist clears the selection, which empties the form; row 0 of an
// empty list takes this path.
void MotionEditor::m_S_SelectRow(int32_t row) {
    {
        const QSignalBlocker quiet(m_pList);
        if (QTreeWidgetItem* item = m_pList->topLevelItem(row)) {
            m_pList->setCurrentItem(item);
            m_pList->setFocus();
        } else {
            m_pList->clearSelection();
        }
    }
    m_S_OnSelection();
}

// Asks for the selected item, not the current one, because clearSelection leaves the current item
// in place.
int32_t MotionEditor::m_F_n_CurrentRow() const {
    const QList<QTreeWidgetItem*> selected = m_pList->selectedItems();
    return selected.isEmpty() ? -1 : m_pList->indexOfTopLevelItem(selected.first());
}

void MotionEditor::m_S_SetValueEditsEnabled(bool enabled) {
    m_pValue->setEnabled(enabled);
    m_pSensitivity->setEnabled(enabled);
}

// Loads the form from m_stList for the selected row and moves the highlight in the picture. Text
// typed but not sent with Update is overwritten.
void MotionEditor::m_S_OnSelection() {
    if (!m_pList)
        return;
    const int32_t row = m_F_n_CurrentRow();
    // Takes the highlight off the former row; -1 is ignored by the picture.
    m_pPicture->m_S_SetSelected(m_nSelected, false);
    if (row < 0 || row >= int32_t(m_stList.windows.size())) {
        m_pName->clear();
        m_pValue->clear();
        m_pSensitivity->clear();
        m_pDelete->setEnabled(false);
        m_pUpdate->setEnabled(false);
        // With no row the radio buttons return to Included, which also enables the value edits
        // that an excluded window had turned off.
        if (m_pIncluded) {
            m_pIncluded->setChecked(true);
            m_pExcluded->setChecked(false);
            m_S_SetValueEditsEnabled(true);
        }
        m_nSelected = -1;
        return;
    }
    m_nSelected = row;
    // The space bar flips the check box of the current cell: keep it on the row's check box,
    // wherever the row was clicked.
    if (m_pList->currentColumn() != 0) {
        const QSignalBlocker quiet(m_pList);
        // NoUpdate moves only the current cell and leaves the selection as it is.
        m_pList->setCurrentItem(m_pList->topLevelItem(row), 0, QItemSelectionModel::NoUpdate);
    }
    const MotionWindow& window = m_stList.windows[size_t(row)];
    m_pName->setText(QString::fromStdString(window.name));
    // Any type other than exactly "include" counts as excluded and disables the value edits.
    if (m_pIncluded)
        m_S_OnRadio(window.windowType == "include");
    m_pValue->setText(QString::fromStdString(window.objectSize));
    m_pSensitivity->setText(QString::fromStdString(window.sensitivity));
    m_pPicture->m_S_SetSelected(row, true);
    m_pDelete->setEnabled(true);
    // A row beyond the windows the camera allows has no rectangle to send.
    m_pUpdate->setEnabled(m_pPicture->m_F_p_GetMotionWnd(row) != nullptr);
}

// An excluded window's value edits are disabled but keep their text, which m_S_OnUpdate still
// sends. Both buttons are set because Qt refuses to uncheck the checked one of an exclusive pair;
// checking the other does it.
void MotionEditor::m_S_OnRadio(bool included) {
    m_pIncluded->setChecked(included);
    m_pExcluded->setChecked(!included);
    m_S_SetValueEditsEnabled(included);
}

void MotionEditor::m_S_OnCheckChanged(QTreeWidgetItem* item) {
    // By mouse or by key, the rectangle shows the mark at once; a click on another row's check
    // box selects that row too.
    const int32_t row = m_pList->indexOfTopLevelItem(item);
    m_pPicture->m_S_SetChecked(row, item->checkState(0) == Qt::Checked);
    // The row already selected is not selected again here, so toggling its mark with the space bar
    // keeps text typed into the form.
    if (row != m_nSelected)
        m_S_SelectRow(row);
}

// Sends the request, then shows what the recorder lists afterwards. The first row is selected, not
// the new one.
void MotionEditor::m_S_OnAdd() {
    CWaitCursor wait;
    m_S_SendCommand(motionAddPath(m_pCamera->m_F_n_GetCamIndex()));
    m_S_ListCommand();
    m_S_RefreshFromReply(Marks::Matching);
    // Adding can only fill the list up, so the button is only turned off here; m_S_OnDelete turns
    // it on again.
    if (m_stList.motionDataCount >= m_stList.maxMotionWnd)
        m_pAdd->setEnabled(false);
    m_S_SelectRow(0);
}

void MotionEditor::m_S_OnDelete() {
    // With nothing selected m_nSelected is -1, for which Qt returns null.
    QTreeWidgetItem* item = m_pList->topLevelItem(m_nSelected);
    if (!item)
        return;
    CWaitCursor wait;
    // The command takes the window's own index, not the row: row 0 may hold index 3. It is read
    // now because the refresh deletes the item.
    m_S_SendCommand(motionRemovePath(item->data(0, kIndexRole).toInt(), m_pCamera->m_F_n_GetCamIndex()));
    m_S_ListCommand();
    m_S_RefreshFromReply(Marks::Matching);
    if (m_stList.motionDataCount < m_stList.maxMotionWnd)
        m_pAdd->setEnabled(true);
    m_S_SelectRow(0);
}

// Sends the form and the rectangle as one update and stores the check marks of all rows with it.
void MotionEditor::m_S_OnUpdate() {
    // Copied because the refresh sets m_nSelected to -1, and the same row is selected again at the
    // end.
    const int32_t row = m_nSelected;
    const CMotionWnd* rectangle = m_pPicture->m_F_p_GetMotionWnd(row);
    QTreeWidgetItem* item = m_pList->topLevelItem(row);
    // A window object can exist without a window when the camera allows more than are listed, and
    // then has no edges to send.
    if (!rectangle || !rectangle->m_F_b_HasWnd() || !item)
        return;
    CWaitCursor wait;
    MotionWindow update;
    update.index = item->data(0, kIndexRole).toInt();
    // The edges come from the rectangle in the picture, not from m_stList.
    rectangle->m_S_GetEdges(update.left, update.top, update.right, update.bottom);
    update.name = m_pName->text().toStdString();
    update.sensitivity = m_pSensitivity->text().toStdString();
    update.objectSize = m_pValue->text().toStdString();
    update.windowType = motionWindowType(m_stKind.family, m_pIncluded && m_pIncluded->isChecked());
    m_S_SendCommand(motionUpdatePath(update, m_pCamera->m_F_n_GetCamIndex()));
    // Has to come before the refresh, which deletes the rows holding the marks and reads the
    // setting back.
    m_S_WriteSetting(m_F_s_CheckedIndexes());
    m_S_ListCommand();
    m_S_RefreshFromReply(Marks::InOrder);
    m_S_SelectRow(row);
}

// Joins the indexes of the checked rows in row order: rows of index 3, 5 and 7 with the first and
// last checked give "3:7:", and the last colon is dropped.
std::string MotionEditor::m_F_s_CheckedIndexes() const {
    std::string setting;
    for (int32_t row = 0; m_pList && row < m_pList->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = m_pList->topLevelItem(row);
        if (item->checkState(0) == Qt::Checked)
            setting += std::to_string(item->data(0, kIndexRole).toInt()) + ":";
    }
    if (!setting.empty())
        setting.pop_back();
    return setting;
}

// Compares whole fields as numbers, so "17:3" holds 17 and 3 but not 7.
bool MotionEditor::s_F_b_SettingHas(const std::string& setting, int32_t index) {
    for (const std::string& field : settingFields(setting))
        if (fieldNames(field, index))
            return true;
    return false;
}

// False only when the page has no controls. True does not promise that anything was written.
bool MotionEditor::m_F_b_SaveMotionSetting() {
    if (!m_pList)
        return false;
    // Without a list the rows say nothing about the choice: the stored one stays.
    if (m_xmlReply.m_F_b_IsOpen())
        m_S_WriteSetting(m_F_s_CheckedIndexes());
    return true;
}

std::string MotionEditor::m_F_s_ReadSetting() const {
    const CXmlObj* cameras = m_pNvr->m_F_p_GetCameraXml();
    return cameras->m_F_s_GetValue(m_pCamera->m_F_s_GetEntryPath(), "MotionSetting", "");
}

// Uses the same entry and key as m_F_s_ReadSetting, so the next refresh reads back what was
// written here.
void MotionEditor::m_S_WriteSetting(const std::string& setting) {
    CXmlObj* cameras = m_pNvr->m_F_p_GetCameraXml();
    const std::string entry = m_pCamera->m_F_s_GetEntryPath();
    // Only into the downloaded document: a closed one or a camera without index takes nothing.
    if (cameras->m_F_b_IsOpen() && !entry.empty())
        cameras->m_F_b_SetValue(entry, "MotionSetting", setting);
}

} // namespace dud::devices
