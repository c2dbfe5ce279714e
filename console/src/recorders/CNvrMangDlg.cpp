/*
 * Lists the recorder entries of a working document and changes that document as the user adds,
 * modifies, removes or searches. Add and Modify hand a copy to CNvrSettingDlg and take it back
 * after its OK, while Remove deletes nodes in place. A change ends in m_S_Refresh, which rebuilds
 * the rows from the document, so the key in column 1 is what ties a row to its entry. The
 * remembered row and the filter's key list live outside the list widget and carry over from one
 * rebuild to the next.
 */
#include "CNvrMangDlg.h"

#include "CNvrSettingDlg.h"
#include "CSearchDlg.h"

#include "../ConsoleResources.h"
#include "../ConsoleTexts.h"

#include <console/SystemXml.h>
#include <consoleshared/CPreDef.h>
#include <consoleshared/Prompts.h>
#include <consoleshared/RecorderEntry.h>
#include <controls/CListCtrlEx.h>
#include <devices/CBrandCatalogue.h>

#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

using dud::console::ConsoleTexts;

namespace {

// Column 0 has no title and carries the tick that OnBnClickedRemove reads. The other 13 must keep
// the order of the cells array in m_S_Refresh, which fills them by position.
constexpr dud::console::ListColumn kColumns[] = {
    {nullptr, "", 21},           {"ID", "ID", 50},
    {"Name", "Name", 100},       {"CameraCount", "Count", 126},
    {"Type", "Type", 80},        {"IP", "IP", 100},
    {"HTTPPort", "HTTP Port", 100}, {"DstType", "DstType", 100},
    {"MAC", "MAC", 120},         {"RTSPPort", "RTSP Port", 100},
    {"StreamType", "Stream Type", 120}, {"PlackBackPort", "PlackBack Port", 147},
    {"KIRV", "KIRV", 120},       {"Remark", "Remark", 100},
};

} // namespace

// Builds widgets and connections but no rows: the document is loaded later, and OnInitDialog then
// fills the list.
CNvrMangDlg::CNvrMangDlg(QWidget* parent) : QDialog(parent)
{
    dud::console::initConsoleResources();
    setObjectName("313");
    setWindowTitle(ConsoleTexts::text("NVRManagement", "NVR Management"));
    auto* group = new QGroupBox(ConsoleTexts::text("NVRList", "NVR List"), this);
    group->setObjectName("1176");
    m_pList = new CListCtrlEx(group);
    m_pList->setObjectName("1000");
    // OnNMClickList remembers a single row, so one selected row is enough; removing several at
    // once goes by the ticks.
    m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pList->SetExtendedStyle(0x25);
    m_pList->m_S_SetShowSelectionAlways(true);
    dud::console::insertColumns(*m_pList, kColumns);
    auto* label = new QLabel(ConsoleTexts::text("NVRName", "NVR Name") + " : ", group);
    label->setObjectName("1188");
    m_pFilter = new QLineEdit(group);
    m_pFilter->setObjectName("1187");
    m_pFilterButton = dud::console::pictureButton(group, "1271", "Filter", "Filter", 406);
    m_pAdd = dud::console::pictureButton(group, "1272", "Add", "Add", 399);
    m_pRemove = dud::console::pictureButton(group, "1273", "Remove", "Remove", 404);
    m_pModify = dud::console::pictureButton(group, "1274", "Modify", "Modify", 407);
    m_pSearch = dud::console::pictureButton(group, "1275", "Seach", "Seach", 409);
    auto* ok = dud::console::pictureButton(this, "1", "OK", "OK", 400);
    auto* cancel = dud::console::pictureButton(this, "2", "Cancel", "Cancel", 403);
    ok->setDefault(true);

    auto* tools = new QHBoxLayout;
    tools->addWidget(label);
    tools->addWidget(m_pFilter);
    for (QPushButton* b : {m_pFilterButton, m_pAdd, m_pRemove, m_pModify, m_pSearch})
        tools->addWidget(b);
    dud::console::layOutListDialog(this, group, m_pList, tools, ok, cancel);
    resize(960, 560);

    connect(m_pFilterButton, &QPushButton::clicked, this, &CNvrMangDlg::OnBnClickedFilter);
    connect(m_pAdd, &QPushButton::clicked, this, &CNvrMangDlg::OnBnClickedAdd);
    connect(m_pRemove, &QPushButton::clicked, this, &CNvrMangDlg::OnBnClickedRemove);
    connect(m_pSearch, &QPushButton::clicked, this, &CNvrMangDlg::OnBnClickedSearch);
    connect(m_pModify, &QPushButton::clicked, this, &CNvrMangDlg::OnBnClickedModify);
    connect(m_pList, &QTreeWidget::itemClicked, this, &CNvrMangDlg::OnNMClickList);
    // Modify works on m_nSelectedRow rather than on the item that was hit, so the row has to be
    // remembered first.
    connect(m_pList, &QTreeWidget::itemDoubleClicked, this, [this] {
        OnNMClickList();
        OnBnClickedModify();
    });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &CNvrMangDlg::reject);
}

CNvrMangDlg::~CNvrMangDlg() = default;

void CNvrMangDlg::OnInitDialog()
{
    m_S_Refresh();
}

// Rebuilds the rows from the document, then sets the buttons and selects the remembered row again.
// Call it after each change to the document or the filter, since rows are not updated one by one.
void CNvrMangDlg::m_S_Refresh()
{
    m_pList->DeleteAllItems();
    const QStringList keys = dud::console::recorderKeys(m_objXml);
    for (const QString& key : keys) {
        if (m_bFilter && !m_arFilterKeys.contains(key))
            continue;
        const dud::consoleshared::RecorderEntry e =
            dud::consoleshared::readRecorderEntry(m_objXml, key.toStdString(), {});
        auto text = [](const std::string& value) { return QString::fromStdString(value); };
        const int row = m_pList->InsertItem(m_pList->topLevelItemCount(), QString());
        const QString cells[] = {
            key,
            text(e.name),
            QString::number(e.camCount),
            dud::console::recorderTypeName(e.type),
            e.dstType == 2 ? QStringLiteral("0.0.0.0") : text(e.ip),
            e.dstType == 2 ? QStringLiteral("0") : QString::number(e.httpPort.value),
            dud::console::tableName(CPreDef::s_sNVRDstTypeName, 3, e.dstType),
            text(e.mac),
            QString::number(e.rtspPort.value),
            dud::console::tableName(CPreDef::s_sNVRStreamTypeName, 3, e.streamType),
            QString::number(e.playbackPort.value),
            QString::number(e.kirvNumber),
            text(e.remark),
        };
        // The cells start at column 1 because column 0 is the tick column: cells[0], the key,
        // lands in column 1 and cells[12], the remark, in column 13.
        for (int column = 1; column <= int(std::size(cells)); ++column)
            m_pList->SetItemText(row, column, cells[column - 1]);
    }
    // This counts the recorders in the document, not the rows shown. A filter that hides
    // everything therefore leaves Remove and Modify enabled, and their handlers check for an empty
    // list themselves.
    const int count = int(keys.size());
    m_pAdd->setEnabled(count < dud::console::kMaxRecorders);
    m_pModify->setEnabled(count > 0);
    m_pSearch->setEnabled(count < dud::console::kMaxRecorders);
    m_pFilterButton->setEnabled(count > 0);
    m_pRemove->setEnabled(count > 0);

    // A remembered row past the end gives null and selects nothing. With row 4 remembered and a
    // filter that leaves two rows, 4 stays stored and is selected again once the filter is lifted.
    if (QTreeWidgetItem* item = m_pList->topLevelItem(m_nSelectedRow)) {
        m_pList->setCurrentItem(item);
        item->setSelected(true);
    }
    OnNMClickList();
}

// Without a selection the remembered row stays as it is, which is what lets it outlast a filtered
// or empty list.
void CNvrMangDlg::OnNMClickList()
{
    const QList<QTreeWidgetItem*> selected = m_pList->selectedItems();
    if (!selected.isEmpty())
        m_nSelectedRow = m_pList->indexOfTopLevelItem(selected.first());
}

// Takes the key out of the document and, under a filter, out of the filter's list too; left there,
// it would let a later recorder with the same key through the filter.
void CNvrMangDlg::m_S_RemoveKey(const QString& key)
{
    if (!key.isEmpty())
        m_objXml.m_F_b_RemoveNods("/root/NVR", key.toStdString());
    if (m_bFilter)
        m_arFilterKeys.removeOne(key);
}

// Ticked rows take precedence: the selected row is removed only if no row is ticked. Nothing is
// touched before the user has answered Yes.
void CNvrMangDlg::OnBnClickedRemove()
{
    if (m_pList->topLevelItemCount() == 0)
        return;
    const auto answer = dud::consoleshared::Prompts::show(
        this, QCoreApplication::applicationName(),
        ConsoleTexts::text("DletetNVR", "Are you sure want to delete the data ?"),
        QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes || !m_objXml.m_F_b_IsOpen())
        return;
    // The keys are gathered before the first removal, so the loop over the rows does not depend on
    // what the removals do.
    QStringList ticked;
    int firstTicked = -1;
    for (int row = 0; row < m_pList->topLevelItemCount(); ++row)
        if (m_pList->GetCheck(row, 0)) {
            ticked << m_pList->topLevelItem(row)->text(1);
            if (firstTicked < 0)
                firstTicked = row;
        }
    if (ticked.isEmpty()) {
        // A remembered row outside the list gives an empty key, for which m_S_RemoveKey leaves the
        // document alone.
        QTreeWidgetItem* item = m_pList->topLevelItem(m_nSelectedRow);
        const QString key = item ? item->text(1) : QString();
        m_nSelectedRow = std::max(m_nSelectedRow - 1, 0);
        m_S_RemoveKey(key);
    } else {
        for (const QString& key : ticked)
            m_S_RemoveKey(key);
        // The selection moves to the row above the first one removed: ticks on rows 3 and 5 select
        // row 2, and a tick on row 0 stays at 0.
        m_nSelectedRow = std::max(firstTicked - 1, 0);
    }
    m_S_Refresh();
}

bool CNvrMangDlg::m_F_b_EditRecorder(const QString& key)
{
    CNvrSettingDlg dlg(this);
    // The key must be set before runOnCopy, whose OnInitDialog call reads the entry under that
    // key.
    dlg.m_S_SetNvrKey(key);
    if (!dud::console::runOnCopy(m_objXml, dlg)) {
        OnNMClickList();
        return false;
    }
    // Reached only after OK. Until here the edits exist in the dialog's own document, so a Cancel
    // leaves m_objXml as it was. The callers refresh the list.
    dud::console::commitEdit(dlg.m_F_r_Document(), m_objXml);
    return true;
}

void CNvrMangDlg::OnBnClickedAdd()
{
    if (!m_objXml.m_F_b_IsOpen())
        return;
    const std::string key = dud::console::newRecorderKey(m_objXml);
    // An empty key means that no further recorder can be added.
    if (key.empty()) {
        dud::consoleshared::Prompts::show(this, ConsoleTexts::text("Error", "Error"),
                                          ConsoleTexts::text("NVRLimMax", "NVR Max!"));
        return;
    }
    if (!m_F_b_EditRecorder(QString::fromStdString(key)))
        return;
    // The new key joins the filter's list even if its name does not match; otherwise the recorder
    // just added would be missing from the list.
    if (m_bFilter)
        m_arFilterKeys << QString::fromStdString(key);
    m_S_Refresh();
}

void CNvrMangDlg::OnBnClickedModify()
{
    if (m_pList->topLevelItemCount() == 0)
        return;
    // A remembered row past a filtered list names no recorder.
    QTreeWidgetItem* item = m_pList->topLevelItem(m_nSelectedRow);
    if (item && m_F_b_EditRecorder(item->text(1)))
        m_S_Refresh();
}

// Works out the matching keys once, at the click, and not at each refresh, so a recorder renamed
// later stays listed until the filter is applied again. An empty text turns the filter off.
void CNvrMangDlg::OnBnClickedFilter()
{
    const QString filter = m_pFilter->text();
    m_arFilterKeys.clear();
    if (filter.isEmpty()) {
        m_bFilter = false;
    } else {
        if (m_objXml.m_F_b_IsOpen())
            for (const QString& key : dud::console::recorderKeys(m_objXml)) {
                const std::string path = dud::consoleshared::recorderEntryPath(key.toStdString());
                const QString name = QString::fromStdString(m_objXml.m_F_s_GetValue(path, "Name", ""));
                // Both sides are upper-cased, so "cam" finds "Lobby Cam 1" anywhere in the name.
                if (name.toUpper().contains(filter.toUpper()))
                    m_arFilterKeys << key;
            }
        // Set even when nothing matched: an empty key list then shows an empty list instead of all
        // recorders.
        m_bFilter = true;
    }
    m_S_Refresh();
}

void CNvrMangDlg::OnBnClickedSearch()
{
    CSearchDlg search(this);
    search.m_S_ClearResults();
    // The search dialog gets pointers to the live document and filter list, not a copy as the
    // setting dialog does, so no commit follows here.
    search.m_S_SetDocument(&m_objXml, &m_arFilterKeys);
    if (search.exec() == QDialog::Accepted)
        m_S_Refresh();
}

// QDialog sends Esc and the window's close button here as well, so the working document is closed
// on those ways out too.
void CNvrMangDlg::reject()
{
    m_objXml.m_F_b_Close();
    QDialog::reject();
}
