/*
 * Edits the recorder's numbered mail entries through a table and four text fields. The document is
 * the master copy: the table is refilled from it after each add, change or removal, and the fields
 * are then loaded from the selected row. Adding and modifying share one input check and one
 * writer, and differ in the entry number they write. Each row carries its entry number as row
 * data, which is what the change and removal handlers use to find the entry.
 */
#include "CDlgSetupPageSystemSetting_AddrBook.h"

#include "NumberedRecords.h"
#include "SetupTexts.h"
#include "SetupWidgets.h"

#include <devices/CWndNvrEmbedded.h>

#include <consoleshared/Prompts.h>

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

using dud::devices::recordPath;
using dud::devices::reportReselect;
using dud::devices::reportRowData;
using dud::devices::reportSelectedRow;
using dud::devices::reportText;
using dud::devices::setupLabel;
using dud::devices::setupText;

namespace {

// Parent of the numbered entries; its count attribute says how many of them are in use.
constexpr char kEntries[] = "/root/EMail";
constexpr char kMail[] = "Mail";
// The attributes of an entry, in list-column and writing order.
constexpr const char* kAttributes[4] = {"Name", "Phone", "Mail", "Remark"};

} // namespace

CDlgSetupPageSystemSetting_AddrBook::CDlgSetupPageSystemSetting_AddrBook(CWndNvrEmbedded* pNvrEmbedded)
    : RecorderPage(pNvrEmbedded, "CDlgSetupPageSystemSetting_AddrBook") {}

CDlgSetupPageSystemSetting_AddrBook::~CDlgSetupPageSystemSetting_AddrBook() = default;

// May return null, so the callers test the result before they read or write an entry.
CXmlObj* CDlgSetupPageSystemSetting_AddrBook::m_F_p_Doc() const {
    return openDocument(&CWndNvrEmbedded::m_F_p_GetEMailXml);
}

// Must run before the other methods touch the list or the fields, whose pointers are null until
// then. The signals are connected last, when the widgets the handlers use exist.
void CDlgSetupPageSystemSetting_AddrBook::m_S_BuildControls() {
    const CWndNvrEmbedded* nvr = m_pNvrEmbedded;
    m_pList = dud::devices::makeReportList(this, QStringLiteral("ListMail"),
                                           {setupText(nvr, "Name", "Name"), setupText(nvr, "Phone", "Phone"),
                                            setupText(nvr, "EMail", "E-Mail"), setupText(nvr, "Remark", "Remark")},
                                           230);
    auto* frame = new QGroupBox(setupText(nvr, "AddressBook", "Address Book"), this);
    frame->setObjectName(QStringLiteral("GroupAddressBook"));
    auto* form = new QFormLayout;
    // One name serves both widgets of a line: the edit is called "Phone", for instance, and its
    // label "LabelPhone".
    auto edit = [&](const char* key, const char* text, const char* name) {
        auto* e = new QLineEdit(frame);
        e->setObjectName(QString::fromLatin1(name));
        auto* label = new QLabel(setupLabel(nvr, key, text), frame);
        label->setObjectName(QStringLiteral("Label") + QString::fromLatin1(name));
        form->addRow(label, e);
        return e;
    };
    m_pName = edit("Name", "Name", "Name");
    m_pPhone = edit("Phone", "Phone", "Phone");
    m_pEMail = edit("EMail", "E-Mail", "EMail");
    m_pRemark = edit("Remark", "Remark", "Remark");
    auto button = [&](const char* key, const char* text) {
        auto* b = new QPushButton(setupText(nvr, key, text), frame);
        b->setObjectName(QString::fromLatin1(key));
        return b;
    };
    m_pAdd = button("Add", "Add");
    m_pDelete = button("Delete", "Delete");
    m_pModify = button("Modify", "Modify");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* b : {m_pAdd, m_pModify, m_pDelete})
        buttons->addWidget(b);
    auto* inner = new QVBoxLayout(frame);
    inner->addWidget(m_pList, 1);
    inner->addLayout(form);
    inner->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);

    // What the page shows follows the selected row whether a click or a key moved it, so an
    // operation never acts on a row other than the one shown.
    dud::devices::reportFollowRow(m_pList, this, [this] { OnNMClickListMail(); });
    connect(m_pAdd, &QPushButton::clicked, this, [this] { OnBnClickedAdd(); });
    connect(m_pModify, &QPushButton::clicked, this, [this] { OnBnClickedModify(); });
    connect(m_pDelete, &QPushButton::clicked, this, [this] { OnBnClickedDelete(); });
}

void CDlgSetupPageSystemSetting_AddrBook::onInitDialog() {
    m_S_BuildControls();
    m_S_FillList();
    m_S_SelectAndShow(0);
}

void CDlgSetupPageSystemSetting_AddrBook::m_S_FillList() {
    // Emptying and refilling the table would otherwise report selection changes and load the
    // fields from a half-filled row.
    const QSignalBlocker quiet(m_pList);
    m_pList->clearSelection();
    m_pList->setRowCount(0);
    const CXmlObj* doc = m_F_p_Doc();
    // Without a document the count is 0, which leaves the table empty.
    const int32_t count = doc ? dud::devices::readRecordCount(*doc, kEntries, 0) : 0;
    m_pList->setRowCount(count);
    for (int32_t i = 0; i < count; ++i) {
        const std::string path = recordPath(kEntries, kMail, i);
        QStringList texts;
        for (const char* attr : kAttributes)
            texts << QString::fromStdString(doc->m_F_s_GetValue(path, attr, ""));
        // The last argument stores the entry number with the row, to be read back through
        // reportRowData.
        dud::devices::reportSetRow(m_pList, i, texts, i);
    }
}

// Selects without signals and then loads the fields itself, so they are loaded exactly once, even
// if the selected row number is the same as before the refill.
void CDlgSetupPageSystemSetting_AddrBook::m_S_SelectAndShow(int32_t row) {
    dud::devices::reportReselectQuietly(m_pList, row);
    OnNMClickListMail();
}

void CDlgSetupPageSystemSetting_AddrBook::OnNMClickListMail() {
    if (!m_pList)
        return;
    // A negative row means nothing is selected: the fields are then cleared and Delete and Modify
    // are disabled.
    const int32_t row = reportSelectedRow(m_pList);
    QLineEdit* edits[4] = {m_pName, m_pPhone, m_pEMail, m_pRemark};
    m_pDelete->setEnabled(row >= 0);
    m_pModify->setEnabled(row >= 0);
    for (int32_t i = 0; i < 4; ++i)
        edits[i]->setText(row >= 0 ? reportText(m_pList, row, i) : QString());
    if (row >= 0)
        m_pList->setFocus();
}

// The empty test comes first, so two blank addresses are never reported as a duplicate. The
// comparison with column 2, the E-Mail column, is exact and case-sensitive: "Bob" and "bob" count
// as different.
bool CDlgSetupPageSystemSetting_AddrBook::m_F_b_InputAccepted(int32_t ownRow, const char* duplicateText) {
    const QString error = setupText(m_pNvrEmbedded, "Error", "Error");
    const QString mail = m_pEMail->text();
    QString message;
    if (m_pName->text().isEmpty() || mail.isEmpty()) {
        message = setupText(m_pNvrEmbedded, "Empty", "Name Or E-Mail Is Empty.");
    } else {
        // The loop stops at the first duplicate because the message is then no longer empty.
        // Skipping ownRow lets an entry be modified while its mail address stays the same.
        for (int32_t row = 0; row < m_pList->rowCount() && message.isEmpty(); ++row)
            if (row != ownRow && reportText(m_pList, row, 2) == mail)
                message = setupText(m_pNvrEmbedded, "Change", duplicateText);
    }
    if (message.isEmpty())
        return true;
    dud::consoleshared::Prompts::show(this, error, message);
    // Selects the row again after the message, so the user can correct the input and go on with
    // the same entry.
    reportReselect(m_pList, reportSelectedRow(m_pList));
    return false;
}

// Writes the four fields over the entry with this number. The caller must have checked that the
// document exists, and for a new entry must raise the count itself.
void CDlgSetupPageSystemSetting_AddrBook::m_S_WriteEntry(int32_t number) {
    CXmlObj* doc = m_F_p_Doc();
    const std::string path = recordPath(kEntries, kMail, number);
    const QLineEdit* edits[4] = {m_pName, m_pPhone, m_pEMail, m_pRemark};
    for (int32_t i = 0; i < 4; ++i)
        doc->m_F_b_SetValue(path, kAttributes[i], edits[i]->text().toStdString());
}

void CDlgSetupPageSystemSetting_AddrBook::OnBnClickedAdd() {
    CXmlObj* doc = m_F_p_Doc();
    if (!doc)
        return;
    // -1 matches no row, so a new entry is compared with every row of the table.
    if (!m_F_b_InputAccepted(-1, "You add the same e-Mail. Please change it!"))
        return;
    // Entries are numbered from 0, so the count is also the number of the next free one: with 3
    // entries the new one becomes number 3, the count becomes 4 and row 3 is selected.
    const int32_t count = dud::devices::readRecordCount(*doc, kEntries, 0);
    // At the limit nothing is written and the typed fields stay as they are.
    if (count >= dud::devices::kMaxRecords)
        return;
    m_S_WriteEntry(count);
    doc->m_F_b_SetValue(kEntries, "count", count + 1);
    m_S_FillList();
    m_S_SelectAndShow(count);
}

void CDlgSetupPageSystemSetting_AddrBook::OnBnClickedModify() {
    // Taken before the refill, which clears the selection; the same row is selected again
    // afterwards.
    const int32_t row = reportSelectedRow(m_pList);
    if (!m_F_p_Doc() || row < 0)
        return;
    if (!m_F_b_InputAccepted(row, "You Add The Same E-Mail. Please Change It!"))
        return;
    m_S_WriteEntry(reportRowData(m_pList, row));
    m_S_FillList();
    m_S_SelectAndShow(row);
}

void CDlgSetupPageSystemSetting_AddrBook::OnBnClickedDelete() {
    const int32_t row = reportSelectedRow(m_pList);
    CXmlObj* doc = m_F_p_Doc();
    if (!doc || row < 0) {
        reportReselect(m_pList, row);
        return;
    }
    // The entry number comes from the row data and the count from the document, read before the
    // removal changes it.
    dud::devices::removeRecord(*doc, kEntries, kMail, reportRowData(m_pList, row),
                               dud::devices::readRecordCount(*doc, kEntries, 0));
    m_S_FillList();
    // Moves to the row above: removing row 3 shows row 2. Removing row 0 asks for row 0 again,
    // where the next entry now stands.
    m_S_SelectAndShow(std::max(row - 1, 0));
}
