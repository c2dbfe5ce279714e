/*
 * Edits the recorder's accounts, which SystemXML keeps as numbered USER records under
 * "/root/account" beside a "count" value. The list shows one row per record and an empty last row
 * that stands for a new account. Selecting a row loads its record into the edit controls and sets
 * which of them and which buttons are usable. Add, Modify and Delete change the document at the
 * click, then rebuild the list from it and select a row again, so list, controls and document stay
 * in step. Record 0 is special: only its password and description can be changed, and it cannot be
 * deleted.
 */
#include "CDlgSetupPageSystemSetting_User.h"

#include "NumberedRecords.h"
#include "SetupTexts.h"
#include "SetupWidgets.h"

#include <devices/CWndNvrEmbedded.h>

#include <consoleshared/Prompts.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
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

constexpr char kAccounts[] = "/root/account";
constexpr char kUser[] = "USER";
// Characters of `Capability` the page reads and writes: Record, Setting, PTZ, Two Way Audio.
constexpr int kRecordAt = 3;
constexpr int kSettingAt = 6;
constexpr int kPtzAt = 9;
constexpr int kTwoWayAudioAt = 10;
// One more than the highest position used, so an index of 10 is valid. With the four rights set
// and the other characters 0, the string reads 00010010011.
constexpr size_t kCapabilityLength = 11;

std::string accountPath(int32_t number) {
    return recordPath(kAccounts, kUser, number);
}

// A rights string short of the four positions is completed with "0"; the rest stays as read.
std::string paddedCapability(std::string capability) {
    // For example 0001 becomes 00010000000. Callers index the result without a length check and
    // rely on this, while a longer string passes through whole.
    if (capability.size() < kCapabilityLength)
        capability.append(kCapabilityLength - capability.size(), '0');
    return capability;
}

// The first 16 characters of `rights` from the boxes ("1" checked); the others stay.
template <size_t N>
std::string rightsFromBoxes(std::string rights, const std::array<QCheckBox*, N>& boxes) {
    // The length of the string never changes: 1111 with only the first box checked becomes 1000,
    // and boxes beyond its end are ignored. An empty string therefore stays empty whatever the
    // boxes show.
    for (size_t i = 0; i < rights.size() && i < N; ++i)
        rights[i] = boxes[i]->isChecked() ? '1' : '0';
    return rights;
}

// Box i shows character i of `rights` and is enabled while the string has one.
template <size_t N>
void showRights(const std::string& rights, const std::array<QCheckBox*, N>& boxes) {
    // For 1010 the first and third boxes are checked, the first four are enabled, and the rest are
    // unchecked and disabled. An empty string clears and disables the whole set, which the page
    // uses when no row is selected.
    for (size_t i = 0; i < N; ++i) {
        const bool present = i < rights.size();
        boxes[i]->setChecked(present && rights[i] == '1');
        boxes[i]->setEnabled(present);
    }
}

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

CDlgSetupPageSystemSetting_User::CDlgSetupPageSystemSetting_User(CWndNvrEmbedded* pNvrEmbedded)
    : RecorderPage(pNvrEmbedded, "CDlgSetupPageSystemSetting_User") {}

CDlgSetupPageSystemSetting_User::~CDlgSetupPageSystemSetting_User() = default;

// Asked for anew at each use and not kept in a member. The result can be null, so a caller tests
// it before reading or writing.
CXmlObj* CDlgSetupPageSystemSetting_User::m_F_p_Doc() const {
    return openDocument(&CWndNvrEmbedded::m_F_p_GetSystemXml);
}

void CDlgSetupPageSystemSetting_User::m_S_BuildControls() {
    const CWndNvrEmbedded* nvr = m_pNvrEmbedded;
    // Returns the widget with its own type, so that creating, naming and assigning fit in one
    // expression.
    auto named = [](auto* widget, const char* name) {
        widget->setObjectName(QString::fromLatin1(name));
        return widget;
    };
    auto label = [&](const char* key, const char* text, const char* name) {
        return named(new QLabel(setupLabel(nvr, key, text), this), name);
    };
    auto check = [&](const char* key, const char* text, const char* name) {
        return named(new QCheckBox(setupText(nvr, key, text), this), name);
    };

    m_pList = dud::devices::makeReportList(this, QStringLiteral("ListUser"),
                                           {setupText(nvr, "Account", "User Name"), setupText(nvr, "Group", "Group"),
                                            setupText(nvr, "Description", "Description")},
                                           300);

    auto* setting = named(new QGroupBox(setupText(nvr, "Setting", "Setting"), this), "GroupSetting");
    auto* form = new QFormLayout(setting);
    m_pGroup = named(new QComboBox(setting), "Group");
    // The two groups are the recorder's own names, never translated.
    m_pGroup->addItem(QStringLiteral("Admin"), 0);
    // The item data, 0 for Admin and 1 for User, is the value stored as "Group". Lookups go by
    // this data and not by the text.
    m_pGroup->addItem(QStringLiteral("User"), 1);
    m_pGroup->setCurrentIndex(0);
    m_pUserName = named(new QLineEdit(setting), "UserName");
    m_pPassword = named(new QLineEdit(setting), "Password");
    m_pPassword->setEchoMode(QLineEdit::Password);
    m_pConfirm = named(new QLineEdit(setting), "ConfirmPassword");
    m_pConfirm->setEchoMode(QLineEdit::Password);
    m_pDescription = named(new QLineEdit(setting), "Description");
    form->addRow(label("Group", "Group", "LabelGroup"), m_pGroup);
    form->addRow(label("Account", "User Name", "LabelUserName"), m_pUserName);
    form->addRow(label("Password", "Password", "LabelPassword"), m_pPassword);
    form->addRow(label("ConfirmPassword", "Confirm Password", "LabelConfirmPassword"), m_pConfirm);
    form->addRow(label("Description", "Description", "LabelDescription"), m_pDescription);
    auto* capabilities = new QHBoxLayout;
    m_pRecord = check("Record", "Record", "Record");
    m_pSetting = check("Setting", "Setting", "Setting");
    m_pPTZ = check("PTZ", "PTZ", "PTZ");
    m_pTwoWayAudio = check("TwoWayAudio", "Two Way Audio", "TwoWayAudio");
    for (QCheckBox* box : {m_pRecord, m_pSetting, m_pPTZ, m_pTwoWayAudio})
        capabilities->addWidget(box);
    capabilities->addStretch(1);
    form->addRow(capabilities);

    // Hands its widgets back through the two reference parameters, so the same code fills the live
    // and the playback members. Box i stands for character i of the rights string.
    auto cameraGroup = [&](const char* key, const char* text, const char* name, QCheckBox*& selectAll,
                           std::array<QCheckBox*, kCameraBoxes>& boxes, int32_t firstId, const char* selectAllName) {
        auto* group = named(new QGroupBox(setupText(nvr, key, text), this), name);
        auto* grid = new QGridLayout(group);
        selectAll = named(new QCheckBox(setupText(nvr, "SelectAll", "Select All"), group), selectAllName);
        grid->addWidget(selectAll, 0, 0, 1, 8);
        for (int32_t i = 0; i < kCameraBoxes; ++i) {
            // Labels count from 01 while the index counts from 0. With eight boxes to a line below
            // Select All, index 10 is labelled 11 and sits in grid row 2, column 2.
            boxes[size_t(i)] = new QCheckBox(QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0')), group);
            boxes[size_t(i)]->setObjectName(QString::number(firstId + i));
            grid->addWidget(boxes[size_t(i)], 1 + i / 8, i % 8);
        }
        return group;
    };
    QGroupBox* live = cameraGroup("LiveView", "Live View", "GroupLiveView", m_pSelectAllLive, m_arrLive,
                                  kFirstLiveBoxId, "SelectAllLive");
    QGroupBox* playback = cameraGroup("PlayBack", "Play Back", "GroupPlayBack", m_pSelectAllPlayback, m_arrPlayback,
                                      kFirstPlaybackBoxId, "SelectAllPlayback");

    m_pAdd = named(new QPushButton(setupText(nvr, "Add", "Add"), this), "Add");
    m_pModify = named(new QPushButton(setupText(nvr, "Modify", "Modify"), this), "Modify");
    m_pDelete = named(new QPushButton(setupText(nvr, "Delete", "Delete"), this), "Delete");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_pAdd);
    buttons->addWidget(m_pModify);
    buttons->addWidget(m_pDelete);

    auto* rights = new QVBoxLayout;
    rights->addWidget(live);
    rights->addWidget(playback);
    auto* editArea = new QHBoxLayout;
    editArea->addWidget(setting, 1);
    editArea->addLayout(rights, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pList, 1);
    layout->addLayout(editArea);
    layout->addLayout(buttons);

    // What the page shows follows the selected row whether a click or a key moved it, so an
    // operation never acts on a row other than the one shown.
    dud::devices::reportFollowRow(m_pList, this, [this] { OnNMClickListUser(); });
    // The clicked signal comes only from the operator, not from setChecked. Loading a row can
    // therefore reset these boxes without running the handlers, which would change the camera
    // boxes.
    connect(m_pSelectAllLive, &QCheckBox::clicked, this, [this] { OnBnClickedSelectAllLive(); });
    connect(m_pSelectAllPlayback, &QCheckBox::clicked, this, [this] { OnBnClickedSelectAllPlayback(); });
    connect(m_pAdd, &QPushButton::clicked, this, [this] { OnBnClickedAdd(); });
    connect(m_pModify, &QPushButton::clicked, this, [this] { OnBnClickedModify(); });
    connect(m_pDelete, &QPushButton::clicked, this, [this] { OnBnClickedDelete(); });
}

// The controls are built even without an open document, but the list then stays empty. Otherwise
// row 0 is shown, which is the first account, or the new-user row when there are no accounts.
void CDlgSetupPageSystemSetting_User::onInitDialog() {
    m_S_BuildControls();
    if (!m_F_p_Doc())
        return;
    m_S_FillList();
    m_S_SelectAndShow(0);
}

void CDlgSetupPageSystemSetting_User::m_S_FillList() {
    // The list's signals are held back during the rebuild, so no handler sees half-filled rows.
    // The page is not refreshed by this either, and callers follow up with m_S_SelectAndShow.
    const QSignalBlocker quiet(m_pList);
    m_pList->clearSelection();
    m_pList->setRowCount(0);
    const CXmlObj* doc = m_F_p_Doc();
    const int32_t count = doc ? dud::devices::readRecordCount(*doc, kAccounts, 1) : 0;
    // Three accounts give rows 0 to 2 and the new-user row 3. Without a document the count is 0
    // and only the new-user row remains.
    m_pList->setRowCount(count + 1);
    for (int32_t i = 0; i < count; ++i) {
        const std::string path = accountPath(i);
        // A stored group that is neither 0 nor 1 gives -1, and the column is left blank.
        const int32_t group = m_pGroup->findData(doc->m_F_n_GetValueInt(path, "Group", 0));
        // The last argument attaches the record number to the row; the handlers read it back with
        // reportRowData to find the account.
        dud::devices::reportSetRow(m_pList, i,
                                   {qs(doc->m_F_s_GetValue(path, "UserName", "")),
                                    group >= 0 ? m_pGroup->itemText(group) : QString(),
                                    qs(doc->m_F_s_GetValue(path, "Description", ""))},
                                   i);
    }
    dud::devices::reportSetRow(m_pList, count, {QString(), QString(), QString()}, count);
}

bool CDlgSetupPageSystemSetting_User::m_F_b_IsNewUserRow(int32_t row) const {
    // The last row, whatever the names of the accounts (one may be empty).
    return row >= 0 && row == m_pList->rowCount() - 1;
}

// Calls the handler directly, so the controls are reloaded even when the selection lands on the
// row that was selected before, as after Modify.
void CDlgSetupPageSystemSetting_User::m_S_SelectAndShow(int32_t row) {
    dud::devices::reportReselectQuietly(m_pList, row);
    OnNMClickListUser();
}

// The camera boxes are not covered here. Their state depends on the length of the rights strings,
// so showRights sets it.
void CDlgSetupPageSystemSetting_User::m_S_SetEditEnabled(bool group, bool name, bool others, bool selectAll,
                                                         bool capabilities) {
    m_pGroup->setEnabled(group);
    m_pUserName->setEnabled(name);
    for (QLineEdit* edit : {m_pPassword, m_pConfirm, m_pDescription})
        edit->setEnabled(others);
    m_pSelectAllLive->setEnabled(selectAll);
    m_pSelectAllPlayback->setEnabled(selectAll);
    for (QCheckBox* box : {m_pRecord, m_pSetting, m_pPTZ, m_pTwoWayAudio})
        box->setEnabled(capabilities);
}

// Brings the controls into one of three states: no row or no document, the new-user row, or an
// existing account. Input not yet stored by Add or Modify is overwritten.
void CDlgSetupPageSystemSetting_User::OnNMClickListUser() {
    if (!m_pList)
        return;
    const int32_t row = reportSelectedRow(m_pList);
    const CXmlObj* doc = m_F_p_Doc();
    // With nothing to act on, the fields are emptied and the three buttons disabled, so no old
    // account data stays in view.
    if (row < 0 || !doc) {
        m_S_SetEditEnabled(false, false, false, false, false);
        for (QLineEdit* edit : {m_pUserName, m_pPassword, m_pConfirm, m_pDescription})
            edit->clear();
        showRights({}, m_arrLive);
        showRights({}, m_arrPlayback);
        for (QCheckBox* box : {m_pRecord, m_pSetting, m_pPTZ, m_pTwoWayAudio})
            box->setChecked(false);
        m_pAdd->setEnabled(false);
        m_pModify->setEnabled(false);
        m_pDelete->setEnabled(false);
        return;
    }
    if (m_F_b_IsNewUserRow(row)) {
        m_S_SetEditEnabled(true, true, true, true, true);
        m_pGroup->setCurrentIndex(0);
        for (QLineEdit* edit : {m_pUserName, m_pPassword, m_pConfirm, m_pDescription})
            edit->clear();
        for (QCheckBox* box : {m_pSelectAllLive, m_pSelectAllPlayback, m_pRecord, m_pSetting, m_pPTZ, m_pTwoWayAudio})
            box->setChecked(false);
        // Add is the only operation for this row, since it has no record to modify or delete.
        m_pAdd->setEnabled(true);
        m_pModify->setEnabled(false);
        m_pDelete->setEnabled(false);
        // A new account may see the cameras the first account has, live and in playback alike.
        const std::string cameras(doc->m_F_s_GetValue(accountPath(0), "PreviewCam", "").size(), '0');
        // The string holds only zeros, so the boxes start unchecked and just its length counts:
        // eight characters in the first account's PreviewCam enable the first eight boxes of both
        // groups.
        showRights(cameras, m_arrLive);
        showRights(cameras, m_arrPlayback);
        return;
    }
    // From here on the row stands for a stored account, and its values are read from the document,
    // not from the list texts.
    const int32_t number = reportRowData(m_pList, row);
    const std::string path = accountPath(number);
    // An unknown group selects no entry: Modify then keeps the stored one.
    m_pGroup->setCurrentIndex(m_pGroup->findData(doc->m_F_n_GetValueInt(path, "Group", 0)));
    m_pUserName->setText(qs(doc->m_F_s_GetValue(path, "UserName", "")));
    m_pPassword->setText(qs(doc->m_F_s_GetValue(path, "Password", "")));
    // Filling both fields alike lets Modify pass the password comparison when the operator changes
    // something else.
    m_pConfirm->setText(m_pPassword->text());
    m_pDescription->setText(qs(doc->m_F_s_GetValue(path, "Description", "")));
    showRights(doc->m_F_s_GetValue(path, "PreviewCam", ""), m_arrLive);
    showRights(doc->m_F_s_GetValue(path, "PlaybackCam", ""), m_arrPlayback);
    // Padding comes first because the four reads below index up to position 10, and a stored
    // string may be shorter or missing.
    const std::string capability = paddedCapability(doc->m_F_s_GetValue(path, "Capability", ""));
    m_pRecord->setChecked(capability[kRecordAt] == '1');
    m_pSetting->setChecked(capability[kSettingAt] == '1');
    m_pPTZ->setChecked(capability[kPtzAt] == '1');
    m_pTwoWayAudio->setChecked(capability[kTwoWayAudioAt] == '1');
    const bool first = number == 0;
    // For record 0 this leaves the password, its confirmation and the description open, the same
    // values that m_S_WriteAccount stores for it.
    m_S_SetEditEnabled(!first, !first, true, !first, !first);
    // Has to come after showRights, which enables a box for each character of the rights string.
    if (first) {
        for (auto* boxes : {&m_arrLive, &m_arrPlayback})
            for (QCheckBox* box : *boxes)
                box->setEnabled(false);
    }
    // Add also works from an existing account, whose values then serve as a starting point for a
    // new one. The name must be changed first, because the duplicate check refuses it.
    m_pAdd->setEnabled(!first);
    m_pModify->setEnabled(true);
    m_pDelete->setEnabled(!first);
    m_pList->setFocus();
}

// Checking marks only as many boxes as the account's stored string has characters, so a box
// without a character stays clear. Unchecking clears the whole set and needs no length.
void CDlgSetupPageSystemSetting_User::m_S_SelectAll(QCheckBox* box, const std::array<QCheckBox*, kCameraBoxes>& boxes) {
    const CXmlObj* doc = m_F_p_Doc();
    if (!doc)
        return;
    if (!box->isChecked()) {
        for (QCheckBox* b : boxes)
            b->setChecked(false);
        return;
    }
    const int32_t row = reportSelectedRow(m_pList);
    // The new-user row has no record of its own to measure, so the first account's string gives
    // the length.
    const int32_t number = row < 0 || m_F_b_IsNewUserRow(row) ? 0 : reportRowData(m_pList, row);
    const char* attr = box == m_pSelectAllLive ? "PreviewCam" : "PlaybackCam";
    const size_t n = doc->m_F_s_GetValue(accountPath(number), attr, "").size();
    for (size_t i = 0; i < n && i < boxes.size(); ++i)
        boxes[i]->setChecked(true);
}

void CDlgSetupPageSystemSetting_User::OnBnClickedSelectAllLive() {
    m_S_SelectAll(m_pSelectAllLive, m_arrLive);
}

void CDlgSetupPageSystemSetting_User::OnBnClickedSelectAllPlayback() {
    m_S_SelectAll(m_pSelectAllPlayback, m_arrPlayback);
}

void CDlgSetupPageSystemSetting_User::m_S_ShowError(const char* key, const char* text) {
    dud::consoleshared::Prompts::show(this, setupText(m_pNvrEmbedded, "Error", "Error"),
                                      setupText(m_pNvrEmbedded, key, text));
    // The row is selected again once the message has been closed.
    reportReselect(m_pList, reportSelectedRow(m_pList));
}

// Checks for an empty name, then a name in use, then differing passwords, and reports only the
// first problem found. ownRow is the row left out of the name comparison: Modify passes its own
// row so that an unchanged name is accepted, and Add passes -1 to compare with every row.
bool CDlgSetupPageSystemSetting_User::m_F_b_InputAccepted(int32_t ownRow) {
    const QString name = m_pUserName->text();
    if (name.isEmpty()) {
        m_S_ShowError("Edit", "Please Edit Username.");
        return false;
    }
    for (int32_t row = 0; row < m_pList->rowCount(); ++row) {
        // The comparison respects letter case, so Guest and guest count as two names. The blank
        // new-user row cannot match, because an empty name was refused above.
        if (row != ownRow && reportText(m_pList, row, 0) == name) {
            m_S_ShowError("Change", "You Add The Same User Name. Please Change It!");
            return false;
        }
    }
    // Two empty fields are equal, so an account without a password is accepted.
    if (m_pPassword->text() != m_pConfirm->text()) {
        m_S_ShowError("Check", "Please Check Confirm Password Again.");
        return false;
    }
    return true;
}

// Writes the controls into record `number`. rightsFrom names the record whose rights strings serve
// as the pattern: the account itself for Modify, the last existing one for Add, or -1 for none.
// The document is used without a null test, so callers must have checked it.
void CDlgSetupPageSystemSetting_User::m_S_WriteAccount(int32_t number, int32_t rightsFrom) {
    CXmlObj* doc = m_F_p_Doc();
    const std::string path = accountPath(number);
    const std::string base = rightsFrom >= 0 ? accountPath(rightsFrom) : std::string();
    auto baseValue = [&](const char* attr) { return base.empty() ? std::string() : doc->m_F_s_GetValue(base, attr, ""); };
    // Both numbers are 0 only when Modify acts on the first account. Adding to an empty list
    // passes 0 and -1 and goes on to write the full record.
    if (number == 0 && rightsFrom == 0) {
        // The first account keeps its name, group and rights (a first account being added takes all).
        doc->m_F_b_SetValue(path, "Password", m_pPassword->text().toStdString());
        doc->m_F_b_SetValue(path, "Description", m_pDescription->text().toStdString());
        return;
    }
    int32_t group = dud::devices::comboSelectedData(m_pGroup);
    if (group < 0) // no entry matched the stored group: it stays; a new account is a plain user
        group = doc->m_F_n_GetValueInt(path, "Group", 1);
    doc->m_F_b_SetValue(path, "Group", std::to_string(group));
    doc->m_F_b_SetValue(path, "UserName", m_pUserName->text().toStdString());
    doc->m_F_b_SetValue(path, "Password", m_pPassword->text().toStdString());
    doc->m_F_b_SetValue(path, "Description", m_pDescription->text().toStdString());
    // The pattern supplies the length and any characters beyond the boxes. Without a pattern the
    // string is empty, and so is the stored value, whatever is checked.
    doc->m_F_b_SetValue(path, "PreviewCam", rightsFromBoxes(baseValue("PreviewCam"), m_arrLive));
    doc->m_F_b_SetValue(path, "PlaybackCam", rightsFromBoxes(baseValue("PlaybackCam"), m_arrPlayback));
    // Only the four positions with a box are replaced below. The other characters come from the
    // pattern, or are 0 when there is none.
    std::string capability = paddedCapability(baseValue("Capability"));
    capability[kRecordAt] = m_pRecord->isChecked() ? '1' : '0';
    capability[kSettingAt] = m_pSetting->isChecked() ? '1' : '0';
    capability[kPtzAt] = m_pPTZ->isChecked() ? '1' : '0';
    capability[kTwoWayAudioAt] = m_pTwoWayAudio->isChecked() ? '1' : '0';
    doc->m_F_b_SetValue(path, "Capability", capability);
}

void CDlgSetupPageSystemSetting_User::OnBnClickedAdd() {
    const int32_t row = reportSelectedRow(m_pList);
    CXmlObj* doc = m_F_p_Doc();
    if (!doc) {
        reportReselect(m_pList, row);
        return;
    }
    // On refusal the document is untouched, and the message has already been shown.
    if (!m_F_b_InputAccepted(-1))
        return;
    const int32_t count = dud::devices::readRecordCount(*doc, kAccounts, 1);
    // At the limit nothing is added and no message appears; the row is just selected again.
    if (count >= dud::devices::kMaxRecords) {
        reportReselect(m_pList, row);
        return;
    }
    // Records count from 0, so the present count is the next free number. With three accounts,
    // record 3 is written with record 2 as its pattern.
    m_S_WriteAccount(count, count - 1);
    // The count has to be raised before the list is rebuilt, since m_S_FillList shows only as many
    // records as it states.
    doc->m_F_b_SetValue(kAccounts, "count", count + 1);
    m_S_FillList();
    // The new account takes the row where the new-user row stood, and that one moves down by one.
    m_S_SelectAndShow(count);
}

void CDlgSetupPageSystemSetting_User::OnBnClickedModify() {
    const int32_t row = reportSelectedRow(m_pList);
    // The new-user row carries a number too, the one after the last record, so without this test
    // Modify would write a record that the count does not cover.
    if (!m_F_p_Doc() || row < 0 || m_F_b_IsNewUserRow(row)) {
        reportReselect(m_pList, row);
        return;
    }
    if (!m_F_b_InputAccepted(row))
        return;
    const int32_t number = reportRowData(m_pList, row);
    m_S_WriteAccount(number, number);
    m_S_FillList();
    // Modify neither adds nor moves records, so the same row still shows the account.
    m_S_SelectAndShow(row);
}

void CDlgSetupPageSystemSetting_User::OnBnClickedDelete() {
    const int32_t row = reportSelectedRow(m_pList);
    CXmlObj* doc = m_F_p_Doc();
    // Stays -1 without a selection, which the test below refuses together with the first account's
    // 0.
    const int32_t number = row < 0 ? -1 : reportRowData(m_pList, row);
    // Never the first account, the new-user row or no row.
    if (!doc || number <= 0 || m_F_b_IsNewUserRow(row)) {
        reportReselect(m_pList, row);
        return;
    }
    // The count is read just before the removal, so it matches the document. The rebuild that
    // follows gives the rows their record numbers afresh.
    dud::devices::removeRecord(*doc, kAccounts, kUser, number, dud::devices::readRecordCount(*doc, kAccounts, 1));
    m_S_FillList();
    // Shows the account above the deleted one: after deleting row 2, row 1 is selected.
    m_S_SelectAndShow(std::max(row - 1, 0));
}
