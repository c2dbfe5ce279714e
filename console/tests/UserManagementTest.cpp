// The user management dialog on fixture documents, driven offscreen: start, clicks, the Add
// checks, Modify of the logged-in account with OK and with Cancel, the built-in account, Delete,
// the automatic-login write; and the main frame's command that opens it.

#include "ConsoleFixture.h"

#include <console/CUserManagement.h>

#include <controls/CListCtrlEx.h>
#include <testsupport/ModalAnswerer.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

using namespace dud::test;

namespace {

// The rights by name and the id of their box, written out here once more so that a box in the
// wrong place shows up as the wrong character.
const std::pair<const char*, int> kRightBoxes[] = {
    {"live", 1234},          {"playback", 1235},      {"emap", 1291},
    {"nvrSetting", 1236},    {"divisionSetting", 1258}, {"groupSetting", 1237},
    {"systemSetting", 1238}, {"emapSetting", 1292},   {"divisionSwitching", 1239},
};

// Opens the dialog on a document given as text and drives it through its real widgets, which are
// found by their numeric ids as object names. The helpers read back both sides: the list, fields
// and boxes on screen, and the attributes in the dialog's own document. Tests call open() or
// openFixture() first, since until then there is no dialog.
class UserDialog : public ::testing::Test {
protected:
    void open(const std::string& text) {
        m_dlg = std::make_unique<CUserManagement>();
        // The document goes in before OnInitDialog, which fills the list and the fields from it.
        ASSERT_TRUE(m_dlg->m_F_r_Document().m_F_b_LoadXML(text));
        m_dlg->OnInitDialog();
        // Shown without modality: the answerer takes only the message boxes.
        m_dlg->setModal(false);
        m_dlg->show();
        // Mouse clicks need a window that is laid out, since clickRow() takes its position from
        // the drawn row.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_dlg.get()));
    }
    void openFixture(const char* name) { open(fixtureText(name)); }

    template <class T>
    T* child(int id) const {
        // The object name is the id in decimal, and the type has to match too: an id that belongs
        // to another kind of widget gives null.
        T* w = m_dlg->findChild<T*>(QString::number(id));
        // Not an ASSERT, because that returns without a value and so works only in void functions.
        EXPECT_NE(w, nullptr) << id;
        return w;
    }
    CListCtrlEx* list() const { return child<CListCtrlEx>(1228); }
    QLineEdit* edit(int id) const { return child<QLineEdit>(id); }
    QPushButton* button(int id) const { return child<QPushButton>(id); }
    QComboBox* group() const { return child<QComboBox>(1229); }

    // The row's cells "account|group|remark".
    QString row(int r) const {
        // topLevelItem() gives null for a row outside the list, which then reads as an empty
        // string rather than crashing the test.
        QTreeWidgetItem* item = list()->topLevelItem(r);
        return item ? item->text(0) + "|" + item->text(1) + "|" + item->text(2) : QString();
    }
    int rowOf(const QString& account, const QString& groupText) const {
        for (int r = 0; r < list()->topLevelItemCount(); ++r) {
            if (list()->topLevelItem(r)->text(0) == account && list()->topLevelItem(r)->text(1) == groupText)
                return r;
        }
        return -1;
    }
    // A mouse click on the row, as the operator makes it.
    void clickRow(int r) {
        QTreeWidgetItem* item = list()->topLevelItem(r);
        ASSERT_NE(item, nullptr);
        // visualItemRect() is in the coordinates of the viewport, so the click has to go to the
        // viewport and not to the list itself.
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->visualItemRect(item).center());
    }
    // The boxes' states in position order, through the table above.
    std::string boxes() const {
        // The string has the form of the stored Privilege attribute, one character for each right
        // in the order of the table: with only "live" and "emap" ticked it is "101000000".
        std::string out;
        for (const auto& [name, id] : kRightBoxes)
            out += child<QCheckBox>(id)->isChecked() ? '1' : '0';
        return out;
    }
    // True only when every box of the table can be used; the first disabled one settles it.
    bool boxesEnabled() const {
        for (const auto& [name, id] : kRightBoxes) {
            if (!child<QCheckBox>(id)->isEnabled())
                return false;
        }
        return true;
    }
    // Sets the box by its right's name, so the tests do not repeat ids. A name that is not in the
    // table changes nothing.
    void setBox(const char* name, bool on) {
        for (const auto& [n, id] : kRightBoxes) {
            if (std::string(n) == name)
                child<QCheckBox>(id)->setChecked(on);
        }
    }
    std::string attr(const std::string& path, const char* name) const {
        return m_dlg->m_F_r_Document().m_F_s_GetValue(path, name, "<none>");
    }
    // Data holds the account and the password as "account:password", encrypted as one string, so
    // it has to be decrypted before it can be compared.
    std::string data(const std::string& path) const { return CWinAES_DUD::s_F_s_Decrypt(attr(path, "Data")); }

    std::unique_ptr<CUserManagement> m_dlg;
};

TEST_F(UserDialog, StartsWithTheUsersAndAnEmptyUserSetting) {
    openFixture("usermgmt.xml");
    EXPECT_EQ(m_dlg->windowTitle(), "User Management");
    ASSERT_EQ(list()->topLevelItemCount(), 3);
    EXPECT_EQ(row(0), "admin|admin|built-in");
    EXPECT_EQ(row(1), "op|User|operator");
    EXPECT_EQ(row(2), "admin|7|odd group") << "a group outside the table shows its number";
    // The row carries the number from the element's name, not its position: row 1 belongs to U002.
    EXPECT_EQ(list()->GetItemData(1), 2u);
    EXPECT_EQ(group()->currentText(), "User");
    EXPECT_EQ(boxes(), "000000000");
    // With no user selected only Add (1243) can be used; Modify (1244) and Delete (1245) need a
    // row.
    EXPECT_TRUE(button(1243)->isEnabled());
    EXPECT_FALSE(button(1244)->isEnabled());
    EXPECT_FALSE(button(1245)->isEnabled());
    // The password, its repetition and the automatic login's password must not be readable on
    // screen.
    for (int id : {1231, 1232, 1242})
        EXPECT_EQ(edit(id)->echoMode(), QLineEdit::Password) << id;
    EXPECT_FALSE(edit(1241)->isEnabled());
    EXPECT_FALSE(edit(1242)->isEnabled());
    // The two automatic-login fields follow this box, so they can be filled in only after it is
    // ticked.
    child<QCheckBox>(1240)->click();
    EXPECT_TRUE(edit(1241)->isEnabled());
    EXPECT_TRUE(edit(1242)->isEnabled());
}

TEST_F(UserDialog, AClickLoadsTheUserAndLocksOnlyTheBuiltInAccount) {
    openFixture("usermgmt.xml");
    clickRow(1);
    EXPECT_EQ(edit(1230)->text(), "op");
    // The decrypted text is "op:pa:ss". Splitting at the first colon works because an account may
    // not contain one, while a password may.
    EXPECT_EQ(edit(1231)->text(), "pa:ss") << "the password is everything after the first ':'";
    EXPECT_EQ(edit(1232)->text(), "pa:ss");
    EXPECT_EQ(edit(1233)->text(), "operator");
    EXPECT_EQ(boxes(), "101000000") << "missing positions read as '0'";
    // The account name is fixed once a user is loaded; Modify can change the other fields but
    // cannot rename.
    EXPECT_TRUE(edit(1230)->isReadOnly());
    EXPECT_TRUE(group()->isEnabled());
    EXPECT_TRUE(boxesEnabled());
    EXPECT_FALSE(button(1243)->isEnabled());
    EXPECT_TRUE(button(1244)->isEnabled());
    EXPECT_TRUE(button(1245)->isEnabled());

    // The built-in account is group 0 with the name "admin". Its group and rights are locked and
    // it cannot be deleted, but Modify stays open for its password and remark.
    clickRow(0);
    EXPECT_EQ(group()->currentText(), "admin");
    EXPECT_EQ(boxes(), "111111111");
    EXPECT_FALSE(group()->isEnabled());
    EXPECT_FALSE(boxesEnabled());
    EXPECT_FALSE(button(1245)->isEnabled());
    EXPECT_TRUE(button(1244)->isEnabled());

    // "admin" outside group 0 is an ordinary user.
    clickRow(2);
    EXPECT_TRUE(group()->isEnabled());
    EXPECT_TRUE(boxesEnabled());
    EXPECT_TRUE(button(1245)->isEnabled());

    // This button leaves the loaded user and returns to entering a new one: the selection and the
    // fields are cleared, the account can be typed again and Add replaces Modify.
    button(1259)->click();
    EXPECT_TRUE(edit(1230)->text().isEmpty());
    EXPECT_FALSE(edit(1230)->isReadOnly());
    EXPECT_TRUE(list()->selectedItems().isEmpty());
    EXPECT_TRUE(button(1243)->isEnabled());
    EXPECT_FALSE(button(1244)->isEnabled());
}

TEST_F(UserDialog, TheGroupSetsOrClearsEveryRight) {
    openFixture("usermgmt.xml");
    group()->setCurrentIndex(0);
    // Setting the index in code does not emit activated(), the signal for a choice made by the
    // user, so the handler is called directly.
    m_dlg->OnCbnSelchangeGroup();
    EXPECT_EQ(boxes(), "111111111");
    // The group only presets the rights. A single one can be changed afterwards, here the third
    // character, until the group is chosen again.
    setBox("emap", false);
    EXPECT_EQ(boxes(), "110111111");
    group()->setCurrentIndex(1);
    m_dlg->OnCbnSelchangeGroup();
    EXPECT_EQ(boxes(), "000000000");
}

// A document with the given user ids, each "u<id>:pw".
std::string usersWithIds(std::initializer_list<int> ids) {
    std::string users;
    for (int id : ids) {
        // snprintf cuts the line at 159 characters, which would leave a broken element, so longer
        // accounts or passwords here need a larger buffer.
        char line[160];
        std::snprintf(line, sizeof line, "<U%03d Group=\"1\" Data=\"%s\" Privilege=\"000000000\" Remark=\"\"/>", id,
                      CWinAES_DUD::s_F_s_Encrypt("u" + std::to_string(id) + ":pw").c_str());
        users += line;
    }
    // Count is deliberately wrong: the elements are what counts.
    return "<root><System><User Count=\"3\">" + users + "</User></System><Login/></root>";
}

// A null message marks a case that must succeed, and only then are `element` and `count` looked
// at. Otherwise the message is the expected refusal.
struct AddCase {
    const char* name;
    std::string document;  // "" for the fixture usermgmt.xml
    const char* account;
    const char* password;
    const char* reconfirm;
    int group;             // index of the group list
    const char* message;   // the refusal; nullptr when the user is added
    const char* element;   // the new element
    int count;             // Count afterwards
};

void PrintTo(const AddCase& c, std::ostream* os) { *os << c.name; }

class AddUser : public UserDialog, public ::testing::WithParamInterface<AddCase> {};

// Fills in the form, clicks Add and then follows one of two paths: after a refusal neither the
// document nor the list may have changed, after a success the new element, Count and the new row
// must agree.
TEST_P(AddUser, ChecksInOrderThenWritesTheNewUser) {
    const AddCase& c = GetParam();
    open(c.document.empty() ? fixtureText("usermgmt.xml") : c.document);
    // Compared as a whole text after a refusal, so even a stray attribute or a changed Count would
    // be noticed.
    const std::string before = m_dlg->m_F_r_Document().m_F_s_GetXML();
    const int rows = list()->topLevelItemCount();
    group()->setCurrentIndex(c.group);
    m_dlg->OnCbnSelchangeGroup();
    // Turns one box against the group's preset, to prove that the boxes are stored and not the
    // preset. Group 0 sets all and loses the seventh, "111111011"; group 1 clears all and gains
    // it, "000000100".
    setBox("systemSetting", c.group == 1);
    edit(1230)->setText(QString::fromUtf8(c.account));
    edit(1231)->setText(c.password);
    edit(1232)->setText(c.reconfirm);
    edit(1233)->setText("note");
    {
        // Must exist before the click, since a refusal opens a modal box that would otherwise wait
        // for an operator.
        ModalAnswerer answerer;
        if (c.message)
            answerer.expectBox("Error", c.message);
        button(1243)->click();
    }
    if (c.message) {
        EXPECT_EQ(m_dlg->m_F_r_Document().m_F_s_GetXML(), before);
        EXPECT_EQ(list()->topLevelItemCount(), rows);
        return;
    }
    const std::string path = std::string("/root/System/User/") + c.element;
    // The password may be empty: the AdminGroup case stores "boss:".
    EXPECT_EQ(data(path), std::string(c.account) + ":" + c.password);
    EXPECT_EQ(attr(path, "Group"), std::to_string(c.group));
    EXPECT_EQ(attr(path, "Remark"), "note");
    EXPECT_EQ(attr(path, "Privilege"), c.group == 0 ? "111111011" : "000000100");
    // Count has to be worked out from the elements. The generated documents claim 3, yet five
    // users and a new one must give 6.
    EXPECT_EQ(m_dlg->m_F_r_Document().m_F_n_GetValueInt("/root/System/User", "Count", -1), c.count);
    ASSERT_EQ(list()->topLevelItemCount(), rows + 1);
    EXPECT_EQ(row(rows), QString::fromUtf8(c.account) + (c.group == 0 ? "|admin|note" : "|User|note"));
    // Skipping the letter leaves the digits, so "U006" gives 6, the number the row must carry.
    EXPECT_EQ(list()->GetItemData(rows), uint64_t(std::atoi(c.element + 1)));
    // The new row is selected and loaded.
    EXPECT_TRUE(list()->topLevelItem(rows)->isSelected());
    EXPECT_TRUE(edit(1230)->isReadOnly());
    EXPECT_FALSE(button(1243)->isEnabled());
}

const std::string kFixture;
// The texts are compared as they stand, odd wording included, so they have to match the dialog's
// messages to the letter.
const char* const kSame = "It's Already Has Same Account At List. Please Re-Check Configuration.";
const char* const kInvalid = "The account may not contain \":\" and has at most 31 characters.";

// Several rows break more than one rule to fix the order of the checks. "Full" also has no account
// and differing passwords, yet reports the full list; "SameAccount" has differing passwords, yet
// reports the account. "CaseCounts" gets past the duplicate check because "OP" is not "op", and so
// fails on the passwords. For the length, 26 letters and 5 digits make the 31 characters still
// allowed.
INSTANTIATE_TEST_SUITE_P(
    Table, AddUser,
    ::testing::Values(
        AddCase{"NextId", kFixture, "new", "pw", "pw", 1, nullptr, "U006", 4},
        AddCase{"AdminGroup", kFixture, "boss", "", "", 0, nullptr, "U006", 4},
        AddCase{"MaxLength", kFixture, "abcdefghijklmnopqrstuvwxyz01234", "p", "p", 1, nullptr, "U006", 4},
        AddCase{"FreedIdWhenNineIsTaken", usersWithIds({0, 1, 2, 4, 9}), "x", "p", "p", 1, nullptr, "U003", 6},
        AddCase{"EmptyList", usersWithIds({}), "first", "p", "p", 1, nullptr, "U000", 1},
        AddCase{"Full", usersWithIds({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), "", "p", "q", 1, "User Max!", nullptr, 0},
        AddCase{"EmptyAccount", kFixture, "", "p", "q", 1, "Please Input Account!", nullptr, 0},
        AddCase{"Colon", kFixture, "a:b", "p", "p", 1, kInvalid, nullptr, 0},
        AddCase{"TooLong", kFixture, "abcdefghijklmnopqrstuvwxyz012345", "p", "p", 1, kInvalid, nullptr, 0},
        AddCase{"SameAccount", kFixture, "op", "p", "q", 1, kSame, nullptr, 0},
        AddCase{"SameAsALaterUser", usersWithIds({0, 1, 2, 3}), "u3", "p", "p", 1, kSame, nullptr, 0},
        AddCase{"CaseCounts", kFixture, "OP", "p", "q", 1, "Configuration Data Error. Please Re-Check.", nullptr, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The parameter is true for the run that ends with OK and false for the one that ends with Cancel.
class ModifyLoggedIn : public UserDialog, public ::testing::WithParamInterface<bool> {};

TEST_P(ModifyLoggedIn, RightsReachTheRecordOnlyAtOk) {
    const bool ok = GetParam();
    installFixture("");
    // Makes "op" the logged-in account with the rights the fixture gives it, so the edit below
    // concerns the user's own rights.
    CUserManagement::s_F_b_WriteLogin("op", "101000000");
    openFixture("usermgmt.xml");
    clickRow(1);
    // Ticking the second and the seventh right turns "101000000" into "111000100", the value
    // expected in the document and, after OK, in the login record.
    setBox("playback", true);
    setBox("systemSetting", true);
    edit(1231)->setText("new:pw");
    edit(1232)->setText("new:pw");
    edit(1233)->setText("changed");
    button(1244)->click();
    EXPECT_EQ(data("/root/System/User/U002"), "op:new:pw") << "the stored account is kept whole";
    EXPECT_EQ(attr("/root/System/User/U002", "Privilege"), "111000100");
    EXPECT_EQ(row(1), "op|User|changed");
    // The new rights wait in the dialog. The login record keeps the old ones until OK, so that
    // Cancel has nothing to undo there.
    EXPECT_EQ(m_dlg->m_F_s_PendingRights(), "111000100");
    EXPECT_EQ(recordRights(record()), "101000000");

    if (ok) {
        // Ids 1 and 2 are the usual IDOK and IDCANCEL.
        button(1)->click();
        EXPECT_EQ(m_dlg->result(), QDialog::Accepted);
        EXPECT_EQ(recordRights(record()), "111000100");
        // Read from the saved file and not from the dialog, to show that the edit got as far as
        // the disk.
        EXPECT_EQ(CWinAES_DUD::s_F_s_Decrypt(savedXml().m_F_s_GetValue("/root/System/User/U002", "Data", "")),
                  "op:new:pw");
    } else {
        button(2)->click();
        EXPECT_EQ(m_dlg->result(), QDialog::Rejected);
        EXPECT_EQ(recordRights(record()), "101000000");
        EXPECT_FALSE(savedXml().m_F_b_IsOpen()) << "Cancel saves nothing";
    }
}
INSTANTIATE_TEST_SUITE_P(OkAndCancel, ModifyLoggedIn, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Ok" : "Cancel"; });

TEST_F(UserDialog, ModifyOfAnotherAccountLeavesNoPendingRights) {
    // Somebody else is logged in, so changing this user must not touch the rights of the running
    // session.
    CUserManagement::s_F_b_WriteLogin("someone", "000000000");
    openFixture("usermgmt.xml");
    clickRow(2);
    setBox("playback", false);
    button(1244)->click();
    // Row 2 is U005. Its playback right is taken away and only the last one, "divisionSwitching",
    // remains.
    EXPECT_EQ(attr("/root/System/User/U005", "Privilege"), "000000001");
    EXPECT_EQ(attr("/root/System/User/U005", "Group"), "7") << "a group outside the table is kept";
    EXPECT_TRUE(m_dlg->m_F_s_PendingRights().empty());
}

TEST_F(UserDialog, ModifyRefusesDifferentPasswords) {
    openFixture("usermgmt.xml");
    clickRow(1);
    // Taken after the row is loaded and before the edit, so the comparison covers the refused
    // Modify alone.
    const std::string before = m_dlg->m_F_r_Document().m_F_s_GetXML();
    // Only the repetition changes; the password field keeps the loaded "pa:ss", and the two no
    // longer match.
    edit(1232)->setText("other");
    ModalAnswerer answerer;
    answerer.expectBox("Error", "Configuration Data Error. Please Re-Check.");
    button(1244)->click();
    EXPECT_EQ(m_dlg->m_F_r_Document().m_F_s_GetXML(), before);
}

TEST_F(UserDialog, TheBuiltInAccountKeepsGroupAndRightsButTakesPasswordAndRemark) {
    openFixture("usermgmt.xml");
    clickRow(0);
    // Password and remark are the two things this account lets through. The checks below show them
    // changed beside the untouched group and rights.
    edit(1231)->setText("secret");
    edit(1232)->setText("secret");
    edit(1233)->setText("mine");
    button(1244)->click();
    EXPECT_EQ(data("/root/System/User/U000"), "admin:secret");
    EXPECT_EQ(attr("/root/System/User/U000", "Group"), "0");
    EXPECT_EQ(attr("/root/System/User/U000", "Privilege"), "111111111");
    EXPECT_EQ(attr("/root/System/User/U000", "Remark"), "mine");
    // Delete does nothing for it, even when reached directly.
    m_dlg->OnBnClickedDelete();
    // The handler was called directly because a click on a disabled button does nothing in Qt, and
    // so would not show that the handler itself refuses.
    EXPECT_EQ(list()->topLevelItemCount(), 3);
    EXPECT_NE(attr("/root/System/User/U000", "Data"), "<none>");
}

TEST_F(UserDialog, DeleteAsksNothingAndSelectsThePreviousRow) {
    openFixture("usermgmt.xml");
    clickRow(2);
    ModalAnswerer answerer;  // no box expected
    button(1245)->click();
    EXPECT_EQ(attr("/root/System/User/U005", "Data"), "<none>");
    // Count is rewritten together with the removal: three users become two.
    EXPECT_EQ(m_dlg->m_F_r_Document().m_F_n_GetValueInt("/root/System/User", "Count", -1), 2);
    ASSERT_EQ(list()->topLevelItemCount(), 2);
    // The deleted row was the last, so the selection moves up to row 1, and its user "op" is
    // loaded as if it had been clicked.
    EXPECT_TRUE(list()->topLevelItem(1)->isSelected());
    EXPECT_EQ(edit(1230)->text(), "op");
}

TEST_F(UserDialog, OkWritesTheAutomaticLoginAndSavesTheFile) {
    installFixture("");
    openFixture("usermgmt.xml");
    // Ticked first, because the fields for the account and password are disabled until then.
    child<QCheckBox>(1240)->click();
    edit(1241)->setText("op");
    edit(1242)->setText("pa:ss");
    button(1)->click();
    const CXmlObj saved = savedXml();
    ASSERT_TRUE(saved.m_F_b_IsOpen());
    EXPECT_EQ(saved.m_F_n_GetValueInt("/root/Login", "Auto", -1), 1);
    // Account and password are encrypted separately here, unlike the joined Data of a user.
    EXPECT_EQ(CWinAES_DUD::s_F_s_Decrypt(saved.m_F_s_GetValue("/root/Login", "AutoUID", "")), "op");
    EXPECT_EQ(CWinAES_DUD::s_F_s_Decrypt(saved.m_F_s_GetValue("/root/Login", "AutoPWD", "")), "pa:ss");
    // The raw attribute must not contain the password in plain text.
    EXPECT_EQ(saved.m_F_s_GetValue("/root/Login", "AutoPWD", "").find("pa:ss"), std::string::npos);
}

TEST_F(UserDialog, AutomaticLoginWithoutAccountIsStoredAsDisabled) {
    installFixture("");
    openFixture("usermgmt.xml");
    child<QCheckBox>(1240)->click();
    edit(1242)->setText("pw");
    button(1)->click();
    const CXmlObj saved = savedXml();
    // The box is ticked, but a login without an account cannot work, so Auto is stored as 0. The
    // typed password is kept all the same.
    EXPECT_EQ(saved.m_F_n_GetValueInt("/root/Login", "Auto", -1), 0);
    EXPECT_EQ(CWinAES_DUD::s_F_s_Decrypt(saved.m_F_s_GetValue("/root/Login", "AutoPWD", "")), "pw");
}

TEST_F(UserDialog, AFailedSaveIsToldAndTheDialogStillEndsWithOk) {
    installFixture("");
    // A folder where the file goes: the save must fail.
    ASSERT_TRUE(std::filesystem::create_directory(systemXmlFile()));
    openFixture("usermgmt.xml");
    // The expected box must be announced before OK is clicked, as the click returns only after the
    // box has been answered.
    ModalAnswerer answerer;
    answerer.expectBox("Error", QString::fromStdString("The configuration could not be saved to " + systemXmlFile() +
                                                       ": a folder of that name is in the way.\n"
                                                       "The changes are kept until the console ends."));
    button(1)->click();
    EXPECT_EQ(answerer.pending(), 0u);
    // The failure does not hold the dialog open: the changes stay in memory, as the message says,
    // so the dialog ends as accepted.
    EXPECT_EQ(m_dlg->result(), QDialog::Accepted);
    // The folder has to go again, or later tests that save to this path would fail too.
    std::filesystem::remove(systemXmlFile());
}

} // namespace
