// The login checks on fixture files, the automatic login and the login dialog driven offscreen.

#include "ConsoleFixture.h"

#include <console/CLoginDlg.h>
#include <console/CUserManagement.h>

#include <platform/SettingsStore.h>
#include <testsupport/ModalAnswerer.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace dud::test;

namespace {

// One row of the login table. The rights column is compared only when ok is true, so the empty
// text in the refused rows is a filler and sets no expectation.
struct CheckCase {
    const char* name;
    const char* fixture;   // "" for a fresh configuration folder
    const char* account;
    const char* password;
    bool ok;
    const char* rights;
};

class CheckLogin : public ::testing::TestWithParam<CheckCase> {};

// Installs the row's configuration first, so that no row sees accounts stored by another, then
// asks the check directly without a dialog.
TEST_P(CheckLogin, MatchesTheStoredPairExactly) {
    const CheckCase& c = GetParam();
    installFixture(c.fixture);
    // The marker makes a success prove that the rights were written: if the check returned true
    // and left the text alone, "untouched" would match no row.
    std::string rights = "untouched";
    EXPECT_EQ(CUserManagement::s_F_b_CheckLogin(c.account, c.password, rights), c.ok);
    if (c.ok) {
        EXPECT_EQ(rights, c.rights);
    }
}

// The accepted rows expect nine flags, one character each, whatever length is stored. The two
// "cam" rows belong together: "pa:ss" must match and "pa" must not, so a colon inside a password
// may not end it. The "Admin" row keeps the account comparison sensitive to case.
const CheckCase kCheckCases[] = {
    {"FreshDefaultPair", "", "admin", "tessmor", true, "111111111"},
    {"FreshOtherPair", "", "admin", "wrong", false, ""},
    {"WrongCase", "users.xml", "Admin", "tessmor", false, ""},
    {"StoredDefaultAccount", "users.xml", "admin", "tessmor", true, "111111111"},
    {"FirstOfTwoSamePairs", "users.xml", "op", "pw", true, "110000000"},
    {"EmptyDataMatchesEmptyPair", "users.xml", "", "", true, "000000011"},
    {"ColonInPassword", "users.xml", "cam", "pa:ss", true, "010101010"},
    {"PasswordCutAtColon", "users.xml", "cam", "pa", false, ""},
    {"ShortPrivilegePadded", "users.xml", "short", "pw", true, "101000000"},
    {"UnknownAccount", "users.xml", "nobody", "pw", false, ""},
};
// The row's name becomes the test's suffix, as in
// Table/CheckLogin.MatchesTheStoredPairExactly/WrongCase. gtest needs these names unique and made
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, CheckLogin, ::testing::ValuesIn(kCheckCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CheckLoginDefaultAccount, AFreshFolderGetsItSavedWhateverThePair) {
    installFixture("");
    std::string rights;
    // A pair that must fail is used on purpose: the default account has to be stored by the check
    // itself, not as a result of a successful login.
    EXPECT_FALSE(CUserManagement::s_F_b_CheckLogin("someone", "else", rights));
    const CXmlObj saved = savedXml();
    ASSERT_TRUE(saved.m_F_b_IsOpen());
    EXPECT_EQ(saved.m_F_n_GetValueInt("/root/System/User", "Count", 0), 1);
    EXPECT_EQ(saved.m_F_s_GetValue("/root/System/User/U000", "Privilege", ""), "111111111");
    EXPECT_EQ(saved.m_F_s_GetValue("/root/System/User/U000", "Group", ""), "0");
    // Account and password are stored as one encrypted value joined by a colon, so the test
    // decrypts it and compares the plain pair.
    EXPECT_EQ(CWinAES_DUD::s_F_s_Decrypt(saved.m_F_s_GetValue("/root/System/User/U000", "Data", "")), "admin:tessmor");
}

TEST(CheckLoginDefaultAccount, ItsPasswordIsASetting) {
    dud::platform::SettingsStore store("Keldrax DUD");
    ASSERT_TRUE(store.setValue("Login", "DefaultPassword", "changed-here"));
    // Later tests of this process log in with the built-in value.
    struct Restore {
        dud::platform::SettingsStore& store;
        // Runs on each way out of the test once the object exists. It is declared after the store,
        // so it is destroyed first and its reference is still valid here.
        ~Restore() { store.remove("Login", "DefaultPassword"); }
    } restore {store};
    // The setting has to be in place before the first check on the fresh folder, because that
    // check is what stores the default account.
    installFixture("");
    std::string rights;
    // This refused call already creates the account with the changed password; the next one logs
    // in against what was stored.
    EXPECT_FALSE(CUserManagement::s_F_b_CheckLogin("admin", "tessmor", rights));
    EXPECT_TRUE(CUserManagement::s_F_b_CheckLogin("admin", "changed-here", rights));
    EXPECT_EQ(rights, "111111111");
}

// One row of the automatic login table. For a refused login the account and rights are the values
// the test itself put into the record, which must survive.
struct AutoCase {
    const char* name;
    const char* fixture;
    bool ok;
    const char* account;   // in the record afterwards
    const char* rights;
};

class AutoLogin : public ::testing::TestWithParam<AutoCase> {};

TEST_P(AutoLogin, WritesTheRecordOnlyOnAMatch) {
    const AutoCase& c = GetParam();
    installFixture(c.fixture);
    nsDUD::stDef_SYS_INFO* sys = record();
    ASSERT_NE(sys, nullptr);
    // Recognisable values that differ from what a successful row expects, so both an unwanted
    // write and a missing one show up.
    sys->szAccount.set(u"before");
    sys->szRights.set(u"010101010", false);
    EXPECT_EQ(CUserManagement::s_F_b_AutoLogin(), c.ok);
    EXPECT_EQ(recordAccount(sys), c.account);
    EXPECT_EQ(recordRights(sys), c.rights);
}

// The last row's account is exactly 31 characters long, up to and including the final hyphen: the
// record takes a longer name cut short, and the login still succeeds.
const AutoCase kAutoCases[] = {
    {"Disabled", "", false, "before", "010101010"},
    {"VanishedAccount", "users.xml", false, "before", "010101010"},
    {"DefaultAccountOfAFreshList", "autologin.xml", true, "admin", "111111111"},
    {"LongAccountCutTo31", "autologin-long-account.xml", true, "an-account-name-longer-than-31-", "111100000"},
};
INSTANTIATE_TEST_SUITE_P(Table, AutoLogin, ::testing::ValuesIn(kAutoCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The login dialog, opened without blocking and driven like an operator.
class LoginDialog : public ::testing::Test {
protected:
    // open() returns at once, unlike exec(), so the test can go on and drive the controls. They
    // are found by object names that are numbers written as text. If one is missing, the fatal
    // assertion keeps gtest from running the test body with a null pointer.
    void SetUp() override {
        installFixture("users.xml");
        dialog = std::make_unique<CLoginDlg>();
        dialog->open();
        account = dialog->findChild<QLineEdit*>("1203");
        password = dialog->findChild<QLineEdit*>("1204");
        remember = dialog->findChild<QCheckBox*>("1207");
        ok = dialog->findChild<QPushButton*>("1");
        cancel = dialog->findChild<QPushButton*>("2");
        ASSERT_TRUE(account && password && remember && ok && cancel);
    }
    // Clears first because key clicks add to the present text: after a failed "bad", typing "pw"
    // would otherwise give "badpw".
    void type(const QString& pwd) {
        password->clear();
        QTest::keyClicks(password, pwd);
    }

    // Owns the dialog and, through Qt's parent chain, the controls below, which are plain pointers
    // and must not be deleted here.
    std::unique_ptr<CLoginDlg> dialog;
    QLineEdit* account = nullptr;
    QLineEdit* password = nullptr;
    QCheckBox* remember = nullptr;
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
};

TEST_F(LoginDialog, ShowsTheRememberedAccountAndMasksThePassword) {
    EXPECT_EQ(dialog->windowTitle(), "Login");
    EXPECT_EQ(account->text(), "op");
    EXPECT_TRUE(remember->isChecked());
    EXPECT_EQ(password->text(), "");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(ok->text(), "OK");
    EXPECT_EQ(cancel->text(), "Cancel");
    EXPECT_FALSE(ok->icon().isNull());
    EXPECT_FALSE(cancel->icon().isNull());
}

TEST_F(LoginDialog, AWrongPasswordIsToldAndTheDialogStaysOpen) {
    ModalAnswerer answerer;
    // Has to be announced before the click: the box comes up while the click is being handled, and
    // the test looks for it as answered right afterwards.
    answerer.expectBox("Error", "Account Or Password Incorrect!", QMessageBox::Ok);
    record()->szRights.set(u"000000000", false);
    const std::string fileBefore = readText(systemXmlFile());
    type("bad");
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(answerer.pending(), 0);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(account->text(), "op");
    EXPECT_EQ(password->text(), "bad");
    EXPECT_EQ(recordRights(record()), "000000000");
    EXPECT_EQ(readText(systemXmlFile()), fileBefore) << "nothing is saved on a failure";

    // The second try uses the same dialog, which shows that a refused login leaves it fully
    // usable.
    type("pw");
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(recordAccount(record()), "op");
    EXPECT_EQ(recordRights(record()), "110000000");
    const CXmlObj saved = savedXml();
    EXPECT_EQ(saved.m_F_n_GetValueInt("/root/Login", "Remember", -1), 1);
    EXPECT_EQ(saved.m_F_s_GetValue("/root/Login", "RememberUID", ""), "op");
}

TEST_F(LoginDialog, WithoutRememberTheAccountIsStillNoted) {
    remember->setChecked(false);
    account->setText("short");
    type("pw");
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    const CXmlObj saved = savedXml();
    EXPECT_EQ(saved.m_F_n_GetValueInt("/root/Login", "Remember", -1), 0);
    EXPECT_EQ(saved.m_F_s_GetValue("/root/Login", "RememberUID", ""), "short");

    // A second dialog reads the configuration just saved. Its account field stays empty although
    // RememberUID holds "short", so the Remember flag alone decides whether the name is shown.
    CLoginDlg next;
    EXPECT_EQ(next.findChild<QLineEdit*>("1203")->text(), "");
}

TEST_F(LoginDialog, CancelWritesNoRightsAndKeepsTheAccount) {
    // Set after the dialog has opened, so the zeros expected below can only come from Cancel.
    record()->szAccount.set(u"earlier");
    record()->szRights.set(u"111111111", false);
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_EQ(recordRights(record()), "000000000");
    EXPECT_EQ(recordAccount(record()), "earlier");
}

} // namespace
