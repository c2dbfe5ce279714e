/*
 * Manages the user accounts kept under /root/System/User and the login that results from them. The
 * static methods work on the shared in-memory system XML under its lock, and they put the
 * logged-in account and its rights into the shared system record. The dialog works on its own
 * document, m_pXml, which has to be filled before OnInitDialog reads it. Each list row carries a
 * user's number, from which userPath rebuilds the element that the click, modify and delete
 * handlers read or change. Those edits stay in m_pXml until accept() saves it, so Cancel saves
 * nothing.
 */
#include <console/CUserManagement.h>

#include <console/CCMSApp.h>
#include <console/SystemXml.h>

#include "ConsoleResources.h"
#include "ConsoleTexts.h"

#include <consoleshared/CEnvObj.h>
#include <consoleshared/CShareMemSystem.h>
#include <consoleshared/CWinAES_DUD.h>
#include <consoleshared/Prompts.h>

#include <common/CSFunc.h>
#include <common/CXmlObj.h>
#include <platform/LeadingNumber.h>
#include <platform/PathParts.h>
#include <controls/CListCtrlEx.h>
#include <platform/SettingsStore.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <utility>
#include <vector>

using dud::console::ConsoleTexts;

namespace {

constexpr const char* kUsers = "/root/System/User";

// The user element names under /root/System/User, in document order.
std::vector<std::string> userNames(const CXmlObj& xml) {
    std::vector<std::string> keys;
    xml.m_F_n_GetChildKey(kUsers, keys);
    // Names starting with '#', such as those of text or comment nodes, are not users. Dropping
    // empty names as well lets OnInitDialog cut off the first character without running out of
    // range.
    std::erase_if(keys, [](const std::string& k) { return k.empty() || k[0] == '#'; });
    return keys;
}

// The account is the text before the first ':', the password everything after it.
void splitData(const std::string& data, std::string& account, std::string& password) {
    // "ann:a:b" gives the account "ann" and the password "a:b". Without a colon, find returns
    // npos, so substr takes the whole text as the account and the password becomes empty.
    const size_t colon = data.find(':');
    account = data.substr(0, colon);
    password = colon == std::string::npos ? std::string() : data.substr(colon + 1);
}

// Pads a short privilege text with '0' and cuts a long one, so "11" becomes two ones followed by
// zeros. A right that was not stored thus counts as not granted, and callers may index every
// position below vs_nRights.
std::string nineRights(std::string privilege) {
    privilege.resize(CUserManagement::vs_nRights, '0');
    return privilege;
}

// The first user whose stored pair equals the given one; its Privilege into `rights`.
bool findUser(const CXmlObj& xml, const std::vector<std::string>& users, const std::string& account,
              const std::string& password, std::string& rights) {
    // Both parts must match exactly, including upper and lower case. `rights` is written only on a
    // match, so the caller's value survives a failed search. When the document is the shared one,
    // the caller has to hold its lock for the whole call.
    for (const std::string& user : users) {
        const std::string path = std::string(kUsers) + "/" + user;
        std::string storedAccount, storedPassword;
        splitData(CWinAES_DUD::s_F_s_Decrypt(xml.m_F_s_GetValue(path, "Data", "")), storedAccount, storedPassword);
        if (storedAccount == account && storedPassword == password) {
            rights = nineRights(xml.m_F_s_GetValue(path, "Privilege", CUserManagement::vs_sNoRights));
            return true;
        }
    }
    return false;
}

// The group table: index = stored Group.
constexpr const char* kGroups[] = {"admin", "User"};

// Group 0 gives "admin" and 1 gives "User". A number outside the table, say 5 or -1, is shown as
// that number instead of reading past the array.
QString groupText(int group) {
    return group >= 0 && group < int(std::size(kGroups)) ? QString::fromLatin1(kGroups[group]) : QString::number(group);
}

// The number is padded to at least three digits: 7 gives /root/System/User/U007. The buffer has
// room for the longest int as well, since "/U" with ten digits, a sign and the terminator takes 14
// of its 16 bytes.
std::string userPath(int id) {
    char name[16];
    std::snprintf(name, sizeof name, "/U%03d", id);
    return std::string(kUsers) + name;
}

// The rights' labels (key, default) in position order.
constexpr std::pair<const char*, const char*> kRightTexts[] = {
    {"Live", "Live"},
    {"Playback", "Playback"},
    {"EMap", "e-Map"},
    {"NVRSetting", "NVR Setting"},
    {"DivisionSetting", "Division Setting"},
    {"GroupSetting", "Group Setting"},
    {"SystemSetting", "System Setting"},
    {"EMapSetting", "e-Map Setting"},
    {"DivisionSwitching", "Division Switching"},
};

QString label(const char* key, const char* defaultText) { return ConsoleTexts::text(key, defaultText) + " : "; }

} // namespace

// Reads the settings store on each call, with a built-in fallback when the value is absent.
// Account creation and the login checks after it both go through here, so they compare against the
// same source.
std::string CUserManagement::s_F_s_DefaultPassword() {
    dud::platform::SettingsStore store(CCMSApp::vs_sSettingsStore);
    return store.value("Login", "DefaultPassword", QStringLiteral("tessmor")).toString().toStdString();
}

// Meant for an empty user list, which both callers check first: Count is set to 1 outright,
// whatever other user elements exist. The account gets number 0, group 0 and full rights.
void CUserManagement::s_S_CreateDefaultAccount(QWidget* parent) {
    {
        // The inner braces end the lock before saveSystemXml is called below.
        auto lock = CAppEnv::s_objEnv.m_F_o_LockSysXml();
        CXmlObj* xml = CAppEnv::s_objEnv.m_F_p_GetMemSysXML();
        const std::string user = std::string(kUsers) + "/U000";
        xml->m_F_b_SetValue(kUsers, "Count", 1);
        xml->m_F_b_SetValue(user, "Group", 0);
        // Uses the "account:password" form that splitData takes apart, encrypted as one text.
        xml->m_F_b_SetValue(user, "Data",
                            CWinAES_DUD::s_F_s_Encrypt(std::string(vs_sDefaultAccount) + ":" + s_F_s_DefaultPassword()));
        xml->m_F_b_SetValue(user, "Privilege", vs_sAllRights);
        xml->m_F_b_SetValue(user, "Remark", "");
    }
    dud::console::saveSystemXml(parent);
}

// Collects the names and searches them under a single lock, so the list cannot change between the
// two steps. With at least one user stored, the search result is final. Only an empty list leads
// on to creating the default account.
bool CUserManagement::s_F_b_CheckLogin(const std::string& account, const std::string& password, std::string& rights,
                                       QWidget* parent) {
    std::vector<std::string> users;
    {
        auto lock = CAppEnv::s_objEnv.m_F_o_LockSysXml();
        users = userNames(*CAppEnv::s_objEnv.m_F_p_GetMemSysXML());
        if (!users.empty())
            return findUser(*CAppEnv::s_objEnv.m_F_p_GetMemSysXML(), users, account, password, rights);
    }
    // Reached after the lock's scope has ended, because s_S_CreateDefaultAccount takes the same
    // lock itself.
    s_S_CreateDefaultAccount(parent);
    // The list was empty, so the default pair is the only one that can match now, and it is
    // compared directly without reading the document again.
    if (account == vs_sDefaultAccount && password == s_F_s_DefaultPassword()) {
        rights = vs_sAllRights;
        return true;
    }
    return false;
}

// Runs the stored automatic login through the same matching as a typed one. It succeeds only if
// the switch is on, the stored pair matches a user, and the shared record could be written. A
// match alone is therefore not enough for true.
bool CUserManagement::s_F_b_AutoLogin(QWidget* parent) {
    std::string account, password;
    std::vector<std::string> users;
    {
        auto lock = CAppEnv::s_objEnv.m_F_o_LockSysXml();
        const CXmlObj* xml = CAppEnv::s_objEnv.m_F_p_GetMemSysXML();
        // A missing Auto value counts as off and returns before anything is decrypted.
        if (xml->m_F_n_GetValueInt("/root/Login", "Auto", 0) == 0)
            return false;
        account = CWinAES_DUD::s_F_s_Decrypt(xml->m_F_s_GetValue("/root/Login", "AutoUID", ""));
        password = CWinAES_DUD::s_F_s_Decrypt(xml->m_F_s_GetValue("/root/Login", "AutoPWD", ""));
        users = userNames(*xml);
    }
    std::string rights;
    // The first lock has ended here. The default account's creation takes the lock for itself, and
    // the other branch takes it again for the search.
    if (users.empty()) {
        s_S_CreateDefaultAccount(parent);
        if (account != vs_sDefaultAccount || password != s_F_s_DefaultPassword())
            return false;
        rights = vs_sAllRights;
    } else {
        auto lock = CAppEnv::s_objEnv.m_F_o_LockSysXml();
        if (!findUser(*CAppEnv::s_objEnv.m_F_p_GetMemSysXML(), users, account, password, rights))
            return false;
    }
    return s_F_b_WriteLogin(account, rights);
}

// Records who is logged in and with which rights. On false nothing was written, and the caller
// must not treat the login as recorded.
bool CUserManagement::s_F_b_WriteLogin(const std::string& account, const std::string& rights) {
    nsDUD::stDef_SYS_INFO* sys = CAppEnv::s_objEnv.m_F_p_GetShmSystem(true);
    if (!sys) {
        CSFunc::s_S_Debug("DUD: the shared system record is not available; the login is not recorded");
        return false;
    }
    // The record holds 31 characters and the terminator; a longer account is cut there.
    sys->szAccount.set(CSFunc::s_F_s_Utf8ToUnicode(account));
    // Normalised once more here, so the record gets the full number of positions whatever length
    // the caller passed in.
    sys->szRights.set(CSFunc::s_F_s_Utf8ToUnicode(nineRights(rights)), false);
    return true;
}

// Takes away the rights only: szAccount is left as it is, so the record still names the last
// account.
bool CUserManagement::s_F_b_WriteNoRights() {
    nsDUD::stDef_SYS_INFO* sys = CAppEnv::s_objEnv.m_F_p_GetShmSystem(true);
    if (!sys)
        return false;
    sys->szRights.set(u"000000000", false);
    return true;
}

// ---- the dialog

CUserManagement::CUserManagement(QWidget* parent) : QDialog(parent), m_pXml(std::make_unique<CXmlObj>()) {
    // Must come before the first button is built. The pictures sit in a static library, and a
    // QIcon path under :/console finds nothing until the resources are registered.
    dud::console::initConsoleResources();
    setModal(true);
    setObjectName("396");
    setWindowTitle(ConsoleTexts::text("UserManagement", "User Management"));
    // Object names are the numeric control ids as text, so a control can be found with findChild
    // by its number.
    auto named = [](QWidget* w, int id) {
        w->setObjectName(QString::number(id));
        return w;
    };
    auto lineEdit = [](QWidget* parent, int id) {
        auto* e = new QLineEdit(parent);
        e->setObjectName(QString::number(id));
        return e;
    };
    auto* frame = new QGroupBox(ConsoleTexts::text("UserManagement", "User Management"), this);
    named(frame, 1247);

    // Left: the user list and the user's fields.
    auto* listLabel = new QLabel(label("UserList", "User List"), frame);
    named(listLabel, 1246);
    m_pList = new CListCtrlEx(frame);
    named(m_pList, vs_nIdList);
    // m_F_n_SelectedRow takes the first selected item, which is enough only because a single row
    // can be selected.
    m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pList->SetExtendedStyle(0x21);  // grid lines, full-row select
    m_pList->m_S_SetShowSelectionAlways(true);
    m_pList->InsertColumn(0, ConsoleTexts::text("Account", "Account"), 0, 100);
    m_pList->InsertColumn(1, ConsoleTexts::text("Group", "Group"), 0, 100);
    m_pList->InsertColumn(2, ConsoleTexts::text("Remark", "Remark"), 0, 120);
    m_pList->setMinimumSize(340, 200);

    auto* setting = new QGroupBox(ConsoleTexts::text("UserSetting", "User Setting"), frame);
    named(setting, 1248);
    m_pGroup = new QComboBox(setting);
    named(m_pGroup, vs_nIdGroup);
    // The stored group number goes in as item data. findData and m_F_n_SelectedGroup work with
    // that number, not with the position or the text shown.
    for (int g = 0; g < int(std::size(kGroups)); ++g)
        m_pGroup->addItem(groupText(g), g);
    m_pAccount = lineEdit(setting, vs_nIdAccount);
    m_pPassword = lineEdit(setting, vs_nIdPassword);
    m_pReconfirm = lineEdit(setting, vs_nIdReconfirm);
    m_pRemark = lineEdit(setting, vs_nIdRemark);
    auto* settingGrid = new QGridLayout(setting);
    // The array order is the row order in the grid. Each text serves both as the key and as the
    // default, so it has to read well as a label too.
    const std::pair<int, std::pair<const char*, QWidget*>> fields[] = {
        {1249, {"Group", m_pGroup}},       {1250, {"Account", m_pAccount}}, {1251, {"Password", m_pPassword}},
        {1252, {"Reconfirm", m_pReconfirm}}, {1253, {"Remark", m_pRemark}},
    };
    for (int i = 0; i < int(std::size(fields)); ++i) {
        auto* l = new QLabel(label(fields[i].second.first, fields[i].second.first), setting);
        named(l, fields[i].first);
        settingGrid->addWidget(l, i, 0);
        settingGrid->addWidget(fields[i].second.second, i, 1);
    }
    settingGrid->setColumnStretch(1, 1);

    auto* left = new QVBoxLayout;
    left->addWidget(listLabel);
    left->addWidget(m_pList, 1);
    left->addWidget(setting);

    // Right: the rights, the automatic login and the edit buttons.
    auto* privilege = new QGroupBox(ConsoleTexts::text("Privilege", "Privilege"), frame);
    named(privilege, 1254);
    auto* privilegeLayout = new QVBoxLayout(privilege);
    // Box i stands for character i of the privilege text. kRightTexts and vs_nIdRights must
    // therefore keep the same order and have an entry for each of the vs_nRights positions; moving
    // one entry would give stored rights another meaning.
    for (int i = 0; i < vs_nRights; ++i) {
        m_pRights[size_t(i)] = new QCheckBox(ConsoleTexts::text(kRightTexts[i].first, kRightTexts[i].second), privilege);
        named(m_pRights[size_t(i)], vs_nIdRights[size_t(i)]);
        privilegeLayout->addWidget(m_pRights[size_t(i)]);
    }
    auto* autoLogin = new QGroupBox(ConsoleTexts::text("AutoLogin", "Auto Login"), frame);
    named(autoLogin, 1255);
    m_pAuto = new QCheckBox(ConsoleTexts::text("Enable", "Enable"), autoLogin);
    named(m_pAuto, vs_nIdAuto);
    m_pAutoAccount = lineEdit(autoLogin, vs_nIdAutoAccount);
    m_pAutoPassword = lineEdit(autoLogin, vs_nIdAutoPassword);
    auto* autoGrid = new QGridLayout(autoLogin);
    autoGrid->addWidget(m_pAuto, 0, 0, 1, 2);
    auto* autoAccountLabel = new QLabel(label("Account", "Account"), autoLogin);
    named(autoAccountLabel, 1256);
    auto* autoPasswordLabel = new QLabel(label("Password", "Password"), autoLogin);
    named(autoPasswordLabel, 1257);
    autoGrid->addWidget(autoAccountLabel, 1, 0);
    autoGrid->addWidget(m_pAutoAccount, 1, 1);
    autoGrid->addWidget(autoPasswordLabel, 2, 0);
    autoGrid->addWidget(m_pAutoPassword, 2, 1);
    autoGrid->setColumnStretch(1, 1);

    // The key is also the built-in text of the button, and `picture` is the number in the resource
    // file name, so 399 loads :/console/399.png.
    auto button = [this](QWidget* parent, int id, const char* key, int picture) {
        auto* b = new QPushButton(QIcon(QString(":/console/%1.png").arg(picture)), ConsoleTexts::text(key, key), parent);
        b->setObjectName(QString::number(id));
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then
        // press whichever has the focus or comes next. With this off, Enter goes to the OK button,
        // which is made the default below.
        b->setAutoDefault(false);
        return b;
    };
    m_pAdd = button(frame, vs_nIdAdd, "Add", 399);
    m_pDelete = button(frame, vs_nIdDelete, "Delete", 404);
    m_pModify = button(frame, vs_nIdModify, "Modify", 407);
    m_pClear = button(frame, vs_nIdClear, "Clear", 402);
    auto* edits = new QHBoxLayout;
    for (QPushButton* b : {m_pAdd, m_pDelete, m_pModify, m_pClear})
        edits->addWidget(b);

    auto* right = new QVBoxLayout;
    right->addWidget(privilege);
    right->addWidget(autoLogin);
    right->addStretch(1);
    right->addLayout(edits);

    auto* columns = new QHBoxLayout(frame);
    columns->addLayout(left, 1);
    columns->addLayout(right);

    auto* ok = button(this, 1, "OK", 400);
    ok->setDefault(true);
    auto* cancel = button(this, 2, "Cancel", 403);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(ok);
    bottom->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame, 1);
    layout->addLayout(bottom);

    // itemClicked, activated and clicked fire on user action, not when code changes the widget.
    // OnNMClickList depends on this: setting the group there must not run OnCbnSelchangeGroup,
    // which would overwrite the user's own rights with the group's preset. The other side of it is
    // that code which selects a row or sets the Auto box has to call the handler itself.
    connect(m_pList, &QTreeWidget::itemClicked, this, [this] { OnNMClickList(); });
    connect(m_pGroup, &QComboBox::activated, this, [this] { OnCbnSelchangeGroup(); });
    connect(m_pAuto, &QCheckBox::clicked, this, [this] { OnBnClickedAuto(); });
    connect(m_pAdd, &QPushButton::clicked, this, [this] { OnBnClickedAdd(); });
    connect(m_pModify, &QPushButton::clicked, this, [this] { OnBnClickedModify(); });
    connect(m_pDelete, &QPushButton::clicked, this, [this] { OnBnClickedDelete(); });
    connect(m_pClear, &QPushButton::clicked, this, [this] { OnBnClickedClear(); });
    connect(ok, &QPushButton::clicked, this, &CUserManagement::accept);
    connect(cancel, &QPushButton::clicked, this, &CUserManagement::reject);
}

// Defined here, where CXmlObj is a complete type, as the destructor of the unique_ptr member
// needs.
CUserManagement::~CUserManagement() = default;

// Fills the widgets from m_pXml. It empties the list and forgets pending rights first, so running
// it again starts from a clean state.
void CUserManagement::OnInitDialog() {
    m_pList->DeleteAllItems();
    m_sPendingRights.clear();
    for (const std::string& name : userNames(*m_pXml)) {
        const std::string path = std::string(kUsers) + "/" + name;
        std::string account, password;
        splitData(CWinAES_DUD::s_F_s_Decrypt(m_pXml->m_F_s_GetValue(path, "Data", "")), account, password);
        // The row is the current item count, which makes m_S_SetRow append. The id comes from the
        // name without its first letter: "U012" gives 12, and userPath(12) leads back to the same
        // element. A user without a stored group is shown as group 1, "User".
        m_S_SetRow(m_pList->topLevelItemCount(), account, m_pXml->m_F_n_GetValueInt(path, "Group", 1),
                   m_pXml->m_F_s_GetValue(path, "Remark", ""), dud::platform::leadingInt(std::string_view(name).substr(1)));
    }
    m_pAuto->setChecked(m_pXml->m_F_n_GetValueInt("/root/Login", "Auto", 0) != 0);
    m_pAutoAccount->setText(
        QString::fromStdString(CWinAES_DUD::s_F_s_Decrypt(m_pXml->m_F_s_GetValue("/root/Login", "AutoUID", ""))));
    m_pAutoPassword->setText(
        QString::fromStdString(CWinAES_DUD::s_F_s_Decrypt(m_pXml->m_F_s_GetValue("/root/Login", "AutoPWD", ""))));
    // Password mode also keeps the text from being copied or dragged out.
    for (QLineEdit* edit : {m_pPassword, m_pReconfirm, m_pAutoPassword})
        edit->setEchoMode(QLineEdit::Password);
    // Starts with no row chosen and the form ready for a new account.
    OnBnClickedClear();
    // setChecked above sends no clicked signal, so the two automatic login fields are enabled or
    // disabled here by hand.
    OnBnClickedAuto();
}

// A row at or past the end is inserted, and a lower one is overwritten in place. After an
// insertion, the index that InsertItem returned is used for the other columns and the id.
void CUserManagement::m_S_SetRow(int row, const std::string& account, int group, const std::string& remark, int id) {
    if (row >= m_pList->topLevelItemCount())
        row = m_pList->InsertItem(row, QString::fromStdString(account));
    else
        m_pList->SetItemText(row, 0, QString::fromStdString(account));
    m_pList->SetItemText(row, 1, groupText(group));
    m_pList->SetItemText(row, 2, QString::fromStdString(remark));
    m_pList->SetItemData(row, uint64_t(id));
}

int CUserManagement::m_F_n_SelectedRow() const {
    const QList<QTreeWidgetItem*> selected = m_pList->selectedItems();
    return selected.isEmpty() ? -1 : m_pList->indexOfTopLevelItem(selected.first());
}

// Gives -1 when the box has no current entry, which happens when findData did not find the stored
// group. Zero is a real group, so callers have to tell the two apart.
int CUserManagement::m_F_n_SelectedGroup() const {
    return m_pGroup->currentIndex() < 0 ? -1 : m_pGroup->currentData().toInt();
}

// The inverse of the loop in OnNMClickList: with only Live and e-Map ticked, the first and third
// characters are '1' and the rest '0'. The text has one character for each box and so is never
// empty, which accept() relies on.
std::string CUserManagement::m_F_s_RightsFromBoxes() const {
    std::string rights;
    for (const QCheckBox* box : m_pRights)
        rights += box->isChecked() ? '1' : '0';
    return rights;
}

void CUserManagement::m_S_SetRightsEnabled(bool enabled) {
    for (QCheckBox* box : m_pRights)
        box->setEnabled(enabled);
}

// Returns void so that a handler can show the message and leave in one `return` statement.
void CUserManagement::m_S_Error(const char* key, const char* defaultText) {
    dud::consoleshared::Prompts::show(this, ConsoleTexts::text("Error", "Error"), ConsoleTexts::text(key, defaultText));
}

// Loads the chosen user into the form and switches it from adding to modifying. The values come
// from m_pXml rather than from the row, so they include edits made in this dialog that are not
// saved yet.
void CUserManagement::OnNMClickList() {
    const int row = m_F_n_SelectedRow();
    if (row < 0) {
        OnBnClickedClear();
        return;
    }
    const std::string path = userPath(int(m_pList->GetItemData(row)));
    const int group = m_pXml->m_F_n_GetValueInt(path, "Group", 1);
    // For a group outside the table findData returns -1, which leaves the box without a selection.
    // OnBnClickedModify reads that as "keep the stored group".
    m_pGroup->setCurrentIndex(m_pGroup->findData(group));
    std::string account, password;
    splitData(CWinAES_DUD::s_F_s_Decrypt(m_pXml->m_F_s_GetValue(path, "Data", "")), account, password);
    m_pAccount->setText(QString::fromStdString(account));
    m_pPassword->setText(QString::fromStdString(password));
    m_pReconfirm->setText(QString::fromStdString(password));
    m_pRemark->setText(QString::fromStdString(m_pXml->m_F_s_GetValue(path, "Remark", "")));
    // A missing Privilege becomes all zeros here, which also makes the indexing in the loop valid.
    const std::string rights = nineRights(m_pXml->m_F_s_GetValue(path, "Privilege", ""));
    for (int i = 0; i < vs_nRights; ++i)
        m_pRights[size_t(i)]->setChecked(rights[size_t(i)] == '1');
    // Both conditions are needed: the default account name in another group is not locked. A
    // locked user keeps its group and rights and cannot be deleted, which preserves an
    // administrator account, but its password and remark can still be changed.
    const bool locked = account == vs_sDefaultAccount && group == 0;
    m_pGroup->setEnabled(!locked);
    m_S_SetRightsEnabled(!locked);
    m_pDelete->setEnabled(!locked);
    // The name of an existing user is fixed, and OnBnClickedModify takes it from the stored data.
    // Adding stays off until OnBnClickedClear leaves this state.
    m_pAccount->setReadOnly(true);
    m_pAdd->setEnabled(false);
    m_pModify->setEnabled(true);
}

// Presets the boxes: group 0 ticks them all, any other choice clears them. They can be changed one
// by one afterwards, and what gets stored is the state of the boxes, not the preset.
void CUserManagement::OnCbnSelchangeGroup() {
    const bool all = m_F_n_SelectedGroup() == 0;
    for (QCheckBox* box : m_pRights)
        box->setChecked(all);
}

// Disabling keeps the text in the fields, so switching the box off and on again loses nothing.
void CUserManagement::OnBnClickedAuto() {
    m_pAutoAccount->setEnabled(m_pAuto->isChecked());
    m_pAutoPassword->setEnabled(m_pAuto->isChecked());
}

// All checks come before the first write, so a refused entry leaves the document and the list
// unchanged and the form still holds what was typed.
void CUserManagement::OnBnClickedAdd() {
    const std::vector<std::string> users = userNames(*m_pXml);
    if (int(users.size()) >= vs_nMaxUsers)
        return m_S_Error("UserLimMax", "User Max!");
    const QString account = m_pAccount->text();
    if (account.isEmpty())
        return m_S_Error("UIDIsEmpty", "Please Input Account!");
    // The stored pair is split at the first ':' and the shared record holds 31 characters.
    if (account.contains(QLatin1Char(':')) || account.size() > vs_nMaxAccount)
        return m_S_Error("UIDInvalid", "The account may not contain \":\" and has at most 31 characters.");
    // The rows mirror the users in m_pXml, unsaved ones included. The comparison is
    // case-sensitive, so "Ann" and "ann" are two accounts.
    for (int row = 0; row < m_pList->topLevelItemCount(); ++row) {
        if (m_pList->topLevelItem(row)->text(0) == account)
            return m_S_Error("UIDSame",
                             "It's Already Has Same Account At List. Please Re-Check Configuration.");
    }
    if (m_pPassword->text() != m_pReconfirm->text())
        return m_S_Error("ReChange", "Configuration Data Error. Please Re-Check.");
    // A negative number means that none is free. It has to be tested before userPath turns it into
    // an element name.
    const int id = dud::console::newRecordNumber(*m_pXml, kUsers, vs_nMaxUsers);
    if (id < 0)
        return m_S_Error("UserLimMax", "User Max!");

    const int group = std::max(m_F_n_SelectedGroup(), 0);
    const std::string path = userPath(id);
    m_pXml->m_F_b_SetValue(path, "Group", group);
    // The account was checked above to contain no ':', so splitData gives back exactly this pair,
    // even if the password has colons of its own.
    m_pXml->m_F_b_SetValue(path, "Data",
                           CWinAES_DUD::s_F_s_Encrypt(account.toStdString() + ":" + m_pPassword->text().toStdString()));
    m_pXml->m_F_b_SetValue(path, "Remark", m_pRemark->text().toStdString());
    m_pXml->m_F_b_SetValue(path, "Privilege", m_F_s_RightsFromBoxes());
    // Counted again from the elements instead of adding one, so Count matches the document even if
    // the old value was wrong.
    m_pXml->m_F_b_SetValue(kUsers, "Count", int(userNames(*m_pXml).size()));

    const int row = m_pList->topLevelItemCount();
    m_S_SetRow(row, account.toStdString(), group, m_pRemark->text().toStdString(), id);
    m_pList->setFocus();
    m_pList->clearSelection();
    m_pList->setCurrentItem(m_pList->topLevelItem(row));
    m_pList->topLevelItem(row)->setSelected(true);
    // Selecting the row in code sends no itemClicked, so the handler is called directly. It
    // reloads the new user and puts the form into the modifying state.
    OnNMClickList();
}

// Rewrites all four values of the chosen user from the form. OnNMClickList filled the password
// fields with the stored password, so leaving them alone writes the same password back.
void CUserManagement::OnBnClickedModify() {
    const int row = m_F_n_SelectedRow();
    if (row < 0)
        return;
    const std::string path = userPath(int(m_pList->GetItemData(row)));
    if (m_pPassword->text() != m_pReconfirm->text())
        return m_S_Error("ReChange", "Configuration Data Error. Please Re-Check.");
    // The name comes from the stored data, not from the edit field. oldPassword only receives the
    // second half of the split and is not used further.
    std::string account, oldPassword;
    splitData(CWinAES_DUD::s_F_s_Decrypt(m_pXml->m_F_s_GetValue(path, "Data", "")), account, oldPassword);
    // A stored group outside the table is shown as its number and kept.
    const int group = m_F_n_SelectedGroup() < 0 ? m_pXml->m_F_n_GetValueInt(path, "Group", 1) : m_F_n_SelectedGroup();
    const std::string rights = m_F_s_RightsFromBoxes();
    m_pXml->m_F_b_SetValue(path, "Group", group);
    m_pXml->m_F_b_SetValue(path, "Data", CWinAES_DUD::s_F_s_Encrypt(account + ":" + m_pPassword->text().toStdString()));
    m_pXml->m_F_b_SetValue(path, "Remark", m_pRemark->text().toStdString());
    m_pXml->m_F_b_SetValue(path, "Privilege", rights);
    // If the changed user is the one logged in, the new rights are only remembered. accept() puts
    // them into the shared record, so Cancel leaves the running login with its old rights.
    if (const nsDUD::stDef_SYS_INFO* sys = CAppEnv::s_objEnv.m_F_p_GetShmSystem(false);
        sys && CSFunc::s_F_s_UnicodeToUtf8(sys->szAccount.get()) == account)
        m_sPendingRights = rights;
    // The account column needs no update, because modifying cannot change the name.
    m_pList->SetItemText(row, 1, groupText(group));
    m_pList->SetItemText(row, 2, QString::fromStdString(m_pXml->m_F_s_GetValue(path, "Remark", "")));
}

void CUserManagement::OnBnClickedDelete() {
    int row = m_F_n_SelectedRow();
    if (row < 0)
        return;
    const int id = int(m_pList->GetItemData(row));
    const std::string path = userPath(id);
    std::string account, password;
    splitData(CWinAES_DUD::s_F_s_Decrypt(m_pXml->m_F_s_GetValue(path, "Data", "")), account, password);
    // Repeats the lock from OnNMClickList against the document itself, so the default
    // administrator stays whatever state the button is in.
    if (account == vs_sDefaultAccount && m_pXml->m_F_n_GetValueInt(path, "Group", 1) == 0)
        return;
    // The call takes the parent path and the child's name apart, so the last part of the path,
    // such as U007, is cut out again.
    m_pXml->m_F_b_RemoveNods(kUsers, dud::platform::fileNameOf(path));
    m_pXml->m_F_b_SetValue(kUsers, "Count", int(userNames(*m_pXml).size()));
    m_pList->DeleteItem(row);
    m_pList->setFocus();
    m_pList->clearSelection();
    // The selection moves to the row above: after deleting row 3 it is row 2, and after deleting
    // row 0 it is the new row 0. If the list is now empty, topLevelItem gives null, nothing is
    // selected, and OnNMClickList falls back to clearing the form.
    row = std::max(row - 1, 0);
    if (QTreeWidgetItem* item = m_pList->topLevelItem(row)) {
        m_pList->setCurrentItem(item);
        item->setSelected(true);
    }
    OnNMClickList();
}

// Returns the form to adding a user with group 1 preselected. It undoes what OnNMClickList may
// have set, such as the read-only account and the locked group and rights, so each widget switched
// there needs its counterpart here.
void CUserManagement::OnBnClickedClear() {
    m_pGroup->setCurrentIndex(m_pGroup->findData(1));
    m_pGroup->setEnabled(true);
    for (QLineEdit* edit : {m_pAccount, m_pPassword, m_pReconfirm, m_pRemark})
        edit->clear();
    m_pAccount->setReadOnly(false);
    for (QCheckBox* box : m_pRights)
        box->setChecked(false);
    m_S_SetRightsEnabled(true);
    m_pAdd->setEnabled(true);
    m_pModify->setEnabled(false);
    m_pDelete->setEnabled(false);
    // Without a selected row m_F_n_SelectedRow gives -1, so modify and delete have nothing to act
    // on.
    m_pList->clearSelection();
}

// Stores the automatic login in m_pXml, saves the document, and then passes on the rights of the
// logged-in user.
void CUserManagement::accept() {
    // An automatic login without an account name could not be matched to a user, so it is switched
    // off before the values are stored.
    if (m_pAutoAccount->text().isEmpty())
        m_pAuto->setChecked(false);
    m_pXml->m_F_b_SetValue("/root/Login", "Auto", m_pAuto->isChecked() ? 1 : 0);
    // Account and password are stored even when the switch is off, so the fields show them again
    // the next time.
    m_pXml->m_F_b_SetValue("/root/Login", "AutoUID", CWinAES_DUD::s_F_s_Encrypt(m_pAutoAccount->text().toStdString()));
    m_pXml->m_F_b_SetValue("/root/Login", "AutoPWD", CWinAES_DUD::s_F_s_Encrypt(m_pAutoPassword->text().toStdString()));
    dud::console::saveSystemXml(*m_pXml, this);
    // Empty means that the logged-in user was not modified, and the shared record is left alone.
    if (!m_sPendingRights.empty()) {
        if (nsDUD::stDef_SYS_INFO* sys = CAppEnv::s_objEnv.m_F_p_GetShmSystem(true))
            sys->szRights.set(CSFunc::s_F_s_Utf8ToUnicode(nineRights(m_sPendingRights)), false);
    }
    QDialog::accept();
}
