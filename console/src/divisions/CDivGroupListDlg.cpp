/*
 * Lists the divisions or groups of a working configuration and lets the user filter, add, modify
 * and delete them. One shared class does the work, and the two tables of values and the two small
 * subclasses at the end make it a division or a group dialog. Changes go first to the dialog's own
 * document, and the list is then rebuilt from it, so rows are only a view and the key in column 1
 * leads back to the element. Adding and modifying run a camera dialog on a further copy, which is
 * merged back only after it is accepted. A remembered row number, shared by the handlers, carries
 * the selection across rebuilds.
 */
#include "CDivGroupListDlg.h"

#include "CDivGroupChannlDlg.h"
#include "DivGroupShared.h"

#include "../ConsoleTexts.h"

#include <console/SystemXml.h>
#include <consoleshared/Prompts.h>
#include <controls/CListCtrlEx.h>

#include <QCoreApplication>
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

// The values are positional, so their order must match the fields of the table type. Divisions
// allow 100 entries and show the layout column, while groups stop at 32 and have none.
const stDef_DivGroupListTable kDivisionList = {
    "/root/Division", "D%03d", 100, true, 200, 200, false,
    "330", "1147", "1116", "1146", "1127", "1261", "1262", "1263", "1264",
    {"DivisionManagement", "Division Management"},
    {"DivisionName", "Division Name"},
    {"DivisionList", "Division List"},
    {"DivisionLimMax", "Division Max!"},
    "DletetDivision",
};

const stDef_DivGroupListTable kGroupList = {
    "/root/Group", "G%03d", 32, false, 250, 300, true,
    "358", "1140", "1117", "1142", "1143", "1267", "1270", "1269", "1268",
    {"GroupManagement", "Group Management"},
    {"GroupName", "Group Name"},
    {"GroupList", "Group List"},
    {"GroupLimMax", "Group Max!"},
    "DletetGroup",
};

QString text(const stDef_DivGroupListTable::Text& t) { return ConsoleTexts::text(t.key, t.defaultText); }

} // namespace

CDivGroupMangDlg::CDivGroupMangDlg(const stDef_DivGroupListTable& table, QWidget* parent)
    : CDivGroupDlgBase(parent), m_rTable(table) {
    setObjectName(table.sDialogId);
    setWindowTitle(text(table.title));
    auto* group = new QGroupBox(text(table.groupBox), this);
    group->setObjectName(table.sGroupBoxId);
    m_pList = new CListCtrlEx(group);
    m_pList->setObjectName(table.sListId);
    m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pList->SetExtendedStyle(0x25);
    m_pList->m_S_SetShowSelectionAlways(table.bShowSelectionAlways);
    m_pList->header()->setMinimumSectionSize(1);   // the check box column is narrower than the style's least
    // The running index lets the optional layout column shift what follows: the remark is column 4
    // for divisions and 3 for groups. m_S_FillList counts the same way, so both must change
    // together. The check box stays in column 0 and the key in column 1, because deleting and
    // modifying read them there.
    int column = 0;
    m_pList->InsertColumn(column++, QString(), 0, 21);
    m_pList->InsertColumn(column++, ConsoleTexts::text("ID", "ID"), 0, 50);
    m_pList->InsertColumn(column++, ConsoleTexts::text("Name", "Name"), 0, table.nNameWidth);
    if (table.bLayoutColumn)
        m_pList->InsertColumn(column++, ConsoleTexts::text("Type", "Division type"), 0, 150);
    m_pList->InsertColumn(column++, ConsoleTexts::text("Remark", "Remark"), 0, table.nRemarkWidth);

    auto* label = new QLabel(text(table.label) + " : ", group);
    label->setObjectName(table.sLabelId);
    m_pFilter = new QLineEdit(group);
    m_pFilter->setObjectName(table.sEditId);
    m_pFilterButton = pictureButton(group, table.sFilterId, "Filter", "Filter", 406, FocusedEnter::Ignored);
    m_pAdd = pictureButton(group, table.sAddId, "Add", "Add", 399, FocusedEnter::Ignored);
    m_pDelete = pictureButton(group, table.sDeleteId, "Remove", "Remove", 404, FocusedEnter::Ignored);
    m_pModify = pictureButton(group, table.sModifyId, "Modify", "Modify", 407, FocusedEnter::Ignored);
    auto* ok = pictureButton(this, "1", "OK", "OK", 400, FocusedEnter::Ignored);
    auto* cancel = pictureButton(this, "2", "Cancel", "Cancel", 403, FocusedEnter::Ignored);

    auto* tools = new QHBoxLayout;
    tools->addWidget(label);
    tools->addWidget(m_pFilter);
    tools->addWidget(m_pFilterButton);
    tools->addStretch(1);
    for (QPushButton* b : {m_pAdd, m_pDelete, m_pModify})
        tools->addWidget(b);
    dud::console::layOutListDialog(this, group, m_pList, tools, ok, cancel);
    resize(720, 530);

    connect(m_pFilterButton, &QPushButton::clicked, this, &CDivGroupMangDlg::OnBnClickedFilter);
    connect(m_pAdd, &QPushButton::clicked, this, &CDivGroupMangDlg::OnBnClickedAdd);
    connect(m_pDelete, &QPushButton::clicked, this, &CDivGroupMangDlg::OnBnClickedDelete);
    connect(m_pModify, &QPushButton::clicked, this, &CDivGroupMangDlg::OnBnClickedModify);
    connect(m_pList, &QTreeWidget::itemClicked, this, &CDivGroupMangDlg::OnNMClickList);
    connect(m_pList, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        // The double-clicked row is the one modified.
        if (item)
            m_nSelectedRow = m_pList->indexOfTopLevelItem(item);
        OnBnClickedModify();
    });
    // OK only closes the dialog as accepted; the opener then takes the working document. Cancel
    // goes through reject(), which closes that document and so drops the changes.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &CDivGroupMangDlg::reject);
}

CDivGroupMangDlg::~CDivGroupMangDlg() = default;

void CDivGroupMangDlg::OnInitDialog() { m_S_FillList(); }

// Gives -1 when no row is selected. The list is in single selection mode, so the first hit is the
// only one.
int CDivGroupMangDlg::m_F_n_FirstSelectedRow() const {
    for (int row = 0; row < m_pList->topLevelItemCount(); ++row)
        if (m_pList->topLevelItem(row)->isSelected())
            return row;
    return -1;
}

// Rebuilds all rows from the document, which also clears every tick. The remembered row is a
// position and not a key, so after a filter change it may point to a different element.
void CDivGroupMangDlg::m_S_FillList() {
    m_pList->DeleteAllItems();
    const QStringList keys = childKeys(m_objXml, m_rTable.sRoot);
    for (const QString& key : keys) {
        if (m_bFilter && !m_arFilterKeys.contains(key))
            continue;
        const std::string path = std::string(m_rTable.sRoot) + "/" + key.toStdString();
        auto attr = [&](const char* name) { return QString::fromStdString(m_objXml.m_F_s_GetValue(path, name, "")); };
        const int row = m_pList->InsertItem(m_pList->topLevelItemCount(), QString());
        int column = 1;
        m_pList->SetItemText(row, column++, key);
        m_pList->SetItemText(row, column++, attr("Name"));
        if (m_rTable.bLayoutColumn)
            m_pList->SetItemText(row, column++, layoutName(m_objXml.m_F_n_GetValueInt(path, "DivType", 0)));
        m_pList->SetItemText(row, column++, attr("Remark"));
    }
    // The total counts elements hidden by the filter too. The limit therefore holds for the whole
    // document (with 99 divisions Add is enabled, with 100 it is not), and Filter stays usable
    // when nothing matches, so the filter can be cleared.
    const int total = int(keys.size());
    m_pAdd->setEnabled(total < m_rTable.nLimit);
    m_pFilterButton->setEnabled(total > 0);
    m_pDelete->setEnabled(total > 0);
    m_pModify->setEnabled(total > 0);

    // topLevelItem gives null for a row past the end, for example row 5 when a filter leaves three
    // rows. Nothing is selected then, and the remembered number stays as it was.
    if (QTreeWidgetItem* item = m_pList->topLevelItem(m_nSelectedRow)) {
        m_pList->setCurrentItem(item);
        item->setSelected(true);
    }
    OnNMClickList();
}

// Without a selection the old row number is kept, so a rebuild that selects nothing does not reset
// it.
void CDivGroupMangDlg::OnNMClickList() {
    const int row = m_F_n_FirstSelectedRow();
    if (row >= 0)
        m_nSelectedRow = row;
}

// Matches the text anywhere in the name, ignoring case; an empty text turns the filter off. The
// matching keys are stored rather than tested at each fill, so an element renamed through Modify
// stays listed until Filter is pressed again.
void CDivGroupMangDlg::OnBnClickedFilter() {
    const QString filter = m_pFilter->text().toUpper();
    m_arFilterKeys.clear();
    if (filter.isEmpty()) {
        m_bFilter = false;
    } else {
        for (const QString& key : childKeys(m_objXml, m_rTable.sRoot)) {
            const std::string path = std::string(m_rTable.sRoot) + "/" + key.toStdString();
            if (QString::fromStdString(m_objXml.m_F_s_GetValue(path, "Name", "")).toUpper().contains(filter))
                m_arFilterKeys << key;
        }
        m_bFilter = true;
    }
    m_S_FillList();
}

// Returns true only if the dialog was accepted and its changes reached this document; callers
// rebuild the list only then. The id is already set by m_F_p_NewCameraDlg, and the document must
// be loaded before OnInitDialog, which fills the controls from it. After Cancel nothing is left to
// close here, since the dialog's reject() has closed its copy.
bool CDivGroupMangDlg::m_F_b_RunCameraDlg(const QString& id, bool add) {
    std::unique_ptr<CDivGroupMangChannlDlg> dialog = m_F_p_NewCameraDlg(id, add);
    if (!dud::console::beginEdit(m_objXml, dialog->m_F_r_Document()))
        return false;
    dialog->OnInitDialog();
    if (dialog->exec() != QDialog::Accepted)
        return false;
    if (!dud::console::commitEdit(dialog->m_F_r_Document(), m_objXml))
        return false;
    dud::console::cancelEdit(dialog->m_F_r_Document());
    return true;
}

void CDivGroupMangDlg::OnBnClickedAdd() {
    if (!m_objXml.m_F_b_IsOpen())
        return;
    const int number = dud::console::newRecordNumber(m_objXml, m_rTable.sRoot, m_rTable.nLimit);
    // Both the element count and a negative number refuse the new element, so the format below
    // never gets a negative value.
    if (childKeys(m_objXml, m_rTable.sRoot).size() >= m_rTable.nLimit || number < 0) {
        dud::consoleshared::Prompts::show(this, ConsoleTexts::text("Error", "Error"), text(m_rTable.limitMessage));
        return;
    }
    // Number 7 becomes D007 for a division and G007 for a group.
    const QString id = QString::asprintf(m_rTable.sKeyFormat, number);
    if (m_F_b_RunCameraDlg(id, true)) {
        // The new element shows under the current filter too.
        if (m_bFilter)
            m_arFilterKeys << id;
        m_S_FillList();
    } else {
        OnNMClickList();
    }
}

// Also drops the key from the stored filter result, keeping it in step with the document.
void CDivGroupMangDlg::m_S_DeleteKey(const QString& key) {
    if (key.isEmpty())
        return;
    m_objXml.m_F_b_RemoveNods(m_rTable.sRoot, key.toStdString());
    if (m_bFilter)
        m_arFilterKeys.removeOne(key);
}

// Ticked rows take precedence; the remembered row counts only when none is ticked. Rows hidden by
// the filter have no item and so cannot be deleted here.
void CDivGroupMangDlg::OnBnClickedDelete() {
    if (m_pList->topLevelItemCount() == 0 || !m_objXml.m_F_b_IsOpen())
        return;
    QStringList ticked;
    int firstTicked = -1;
    for (int row = 0; row < m_pList->topLevelItemCount(); ++row)
        if (m_pList->GetCheck(row, 0)) {
            ticked << m_pList->topLevelItem(row)->text(1);
            if (firstTicked < 0)
                firstTicked = row;
        }
    QTreeWidgetItem* remembered = m_pList->topLevelItem(m_nSelectedRow);
    // A remembered row that a filter took away names nothing: nothing to delete.
    if (ticked.isEmpty() && !remembered)
        return;
    const auto answer = dud::consoleshared::Prompts::show(
        this, QCoreApplication::applicationName(),
        ConsoleTexts::text(m_rTable.sDeleteQuestionKey, "Are you sure want to delete the data ?"),
        QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    if (ticked.isEmpty()) {
        // The key is read before the rebuild destroys the item. Selection moves one row up, so
        // deleting row 3 selects row 2, and deleting row 0 stays at 0.
        const QString key = remembered->text(1);
        m_nSelectedRow = std::max(m_nSelectedRow - 1, 0);
        m_S_DeleteKey(key);
    } else {
        for (const QString& key : ticked)
            m_S_DeleteKey(key);
        // No row above the first ticked one is removed, so the row before it still exists: ticks
        // on rows 2 and 4 select row 1.
        m_nSelectedRow = std::max(firstTicked - 1, 0);
    }
    m_S_FillList();
}

void CDivGroupMangDlg::OnBnClickedModify() {
    QTreeWidgetItem* remembered = m_pList->topLevelItem(m_nSelectedRow);
    // A remembered row that a filter took away names nothing: nothing to modify.
    if (!remembered)
        return;
    if (m_F_b_RunCameraDlg(remembered->text(1), false))
        m_S_FillList();
    else
        OnNMClickList();
}

CDivisionMangDlg::CDivisionMangDlg(QWidget* parent) : CDivGroupMangDlg(kDivisionList, parent) {}

// The parent only ties the dialog to this window; the returned pointer owns it, and its
// destruction removes it from the parent's children, so it is not deleted twice. The id must be
// set here, before OnInitDialog runs.
std::unique_ptr<CDivGroupMangChannlDlg> CDivisionMangDlg::m_F_p_NewCameraDlg(const QString& id, bool add) {
    auto dialog = std::make_unique<CDivisionMangChannlDlg>(this);
    dialog->m_S_SetID(id, add);
    return dialog;
}

CGroupMangDlg::CGroupMangDlg(QWidget* parent) : CDivGroupMangDlg(kGroupList, parent) {}

std::unique_ptr<CDivGroupMangChannlDlg> CGroupMangDlg::m_F_p_NewCameraDlg(const QString& id, bool add) {
    auto dialog = std::make_unique<CGroupMangChannlDlg>(this);
    dialog->m_S_SetID(id, add);
    return dialog;
}
