#include "SetupPageFixture.h"

#include "setup/CDlgSetupPageSystemSetting_User.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace dud::test {
namespace {

constexpr int kUserTab = 4;

class UserPage : public SetupPageTest {
protected:
    void openUsers() {
        open(kUserTab);
        list = child<QTableWidget>("ListUser");
        ASSERT_NE(list, nullptr);
    }
    CDlgSetupPageSystemSetting_User* page() { return sheet->m_pPageUser; }
    QLineEdit* edit(const char* name) { return child<QLineEdit>(name); }
    QCheckBox* box(const char* name) { return child<QCheckBox>(name); }
    QCheckBox* live(int i) { return child<QCheckBox>(QString::number(1080 + i)); }
    QCheckBox* playback(int i) { return child<QCheckBox>(QString::number(1096 + i)); }
    void click(const char* name) { QTest::mouseClick(child<QPushButton>(name), Qt::LeftButton); }
    void clickRow(int row) { SetupPageTest::clickRow(list, row); }
    int selectedRow() const { return SetupPageTest::selectedRow(list); }
    QStringList rowTexts(int row) const {
        QStringList out;
        for (int c = 0; c < 3; ++c)
            out << (list->item(row, c) ? list->item(row, c)->text() : QString());
        return out;
    }
    std::string account(int n, const char* attr) {
        char path[32];
        std::snprintf(path, sizeof path, "/root/account/USER%03d", n);
        return systemXml().m_F_s_GetValue(path, attr, "<missing>");
    }
    // "1" per checked box, "0" per unchecked, "-" per disabled one.
    // The 16 camera boxes from id `firstId` (1080 live, 1096 playback).
    std::string boxes(int firstId) {
        std::string out;
        for (int i = 0; i < 16; ++i) {
            QCheckBox* b = child<QCheckBox>(QString::number(firstId + i));
            out += !b->isEnabled() ? '-' : b->isChecked() ? '1' : '0';
        }
        return out;
    }
    // The enabled controls of the edit area, by name.
    std::string enabled() {
        std::string out;
        for (const char* name : {"Group", "UserName", "Password", "ConfirmPassword", "Description", "SelectAllLive",
                                 "SelectAllPlayback", "Record", "Setting", "PTZ", "TwoWayAudio", "Add", "Modify",
                                 "Delete"}) {
            QWidget* w = child<QWidget>(name);
            if (w && w->isEnabled())
                out += std::string(out.empty() ? "" : " ") + name;
        }
        return out;
    }
    std::string capabilities() {
        std::string out;
        for (const char* name : {"Record", "Setting", "PTZ", "TwoWayAudio"})
            out += box(name)->isChecked() ? '1' : '0';
        return out;
    }

    QTableWidget* list = nullptr;
};

TEST_F(UserPage, ListsTheAccountsThenTheNewUserRowAndShowsTheFirstAccount) {
    openUsers();
    ASSERT_EQ(list->columnCount(), 3);
    EXPECT_EQ(list->horizontalHeaderItem(0)->text(), QStringLiteral("User Name"));
    EXPECT_EQ(list->horizontalHeaderItem(1)->text(), QStringLiteral("Group"));
    EXPECT_EQ(list->horizontalHeaderItem(2)->text(), QStringLiteral("Description"));
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(list->columnWidth(c), 300);
    ASSERT_EQ(list->rowCount(), 4);
    EXPECT_EQ(rowTexts(0), (QStringList{"admin", "Admin", "Administrator"}));
    EXPECT_EQ(rowTexts(1), (QStringList{"guard", "User", "Night shift"}));
    // The recorder's texts are shown as typed.
    EXPECT_EQ(rowTexts(2), (QStringList{"viewer", "User", "<b>lobby</b>"}));
    EXPECT_EQ(rowTexts(3), (QStringList{"", "", ""}));
    auto* group = child<QComboBox>("Group");
    ASSERT_EQ(group->count(), 2);
    EXPECT_EQ(group->itemText(0), QStringLiteral("Admin"));
    EXPECT_EQ(group->itemData(1).toInt(), 1);
    EXPECT_EQ(child<QLabel>("LabelConfirmPassword")->text(), QStringLiteral("Confirm Password : "));
    EXPECT_EQ(live(0)->text(), QStringLiteral("01"));
    EXPECT_EQ(playback(15)->text(), QStringLiteral("16"));
    EXPECT_EQ(selectedRow(), 0);
    EXPECT_EQ(edit("UserName")->text(), QStringLiteral("admin"));
    EXPECT_EQ(edit("Password")->echoMode(), QLineEdit::Password);
}

struct StateCase {
    const char* name;
    int row; // -1: no row
    const char* enabled;
    const char* live;
    const char* playback;
    const char* capabilities;
    const char* userName;
};

class UserStates : public UserPage, public ::testing::WithParamInterface<StateCase> {};

TEST_P(UserStates, TheEditAreaFollowsTheSelectedRow) {
    openUsers();
    const StateCase& c = GetParam();
    if (c.row < 0)
        list->clearSelection();
    else
        clickRow(c.row);
    EXPECT_EQ(enabled(), c.enabled);
    EXPECT_EQ(boxes(1080), c.live);
    EXPECT_EQ(boxes(1096), c.playback);
    EXPECT_EQ(capabilities(), c.capabilities);
    EXPECT_EQ(edit("UserName")->text().toStdString(), c.userName);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, UserStates,
    ::testing::Values(
        StateCase{"None", -1, "", "----------------", "----------------", "0000", ""},
        StateCase{"FirstAccount", 0, "Password ConfirmPassword Description Modify", "----------------",
                  "----------------", "1111", "admin"},
        // Eight live characters; a playback string longer than 16 shows its first 16.
        StateCase{"Other", 1,
                  "Group UserName Password ConfirmPassword Description SelectAllLive SelectAllPlayback Record "
                  "Setting PTZ TwoWayAudio Add Modify Delete",
                  "11110000--------", "1100000000000000", "1110", "guard"},
        // An empty playback string and a Capability of three characters (padded with "0").
        StateCase{"ShortRights", 2,
                  "Group UserName Password ConfirmPassword Description SelectAllLive SelectAllPlayback Record "
                  "Setting PTZ TwoWayAudio Add Modify Delete",
                  "1010------------", "----------------", "0000", "viewer"},
        // Both rows of boxes follow the first account's live string.
        StateCase{"NewUser", 3,
                  "Group UserName Password ConfirmPassword Description SelectAllLive SelectAllPlayback Record "
                  "Setting PTZ TwoWayAudio Add",
                  "0000000000000000", "0000000000000000", "0000", ""}),
    [](const ::testing::TestParamInfo<StateCase>& info) { return std::string(info.param.name); });

TEST_F(UserPage, AddWritesTheNewAccountInOrderWithRightsShapedLikeTheLastAccount) {
    openUsers();
    clickRow(3);
    child<QComboBox>("Group")->setCurrentIndex(1);
    QTest::keyClicks(edit("UserName"), "Guard"); // differs from "guard" in case only
    QTest::keyClicks(edit("Password"), "pw");
    QTest::keyClicks(edit("ConfirmPassword"), "pw");
    QTest::keyClicks(edit("Description"), "Day & night");
    live(1)->click();
    live(9)->click();
    box("Record")->click();
    box("TwoWayAudio")->click();
    click("Add");

    EXPECT_EQ(systemXml().m_F_n_GetValueInt("/root/account", "count", -1), 4);
    EXPECT_EQ(attributeOrder(systemXml(), "/root/account/USER003"),
              (std::vector<std::string>{"Group", "UserName", "Password", "Description", "PreviewCam", "PlaybackCam",
                                        "Capability"}));
    EXPECT_EQ(account(3, "Group"), "1");
    EXPECT_EQ(account(3, "UserName"), "Guard");
    EXPECT_EQ(account(3, "Password"), "pw");
    EXPECT_EQ(account(3, "Description"), "Day & night");
    // The last account's strings give the lengths: "1010" and "" (box 10 lies beyond them).
    EXPECT_EQ(account(3, "PreviewCam"), "0100");
    EXPECT_EQ(account(3, "PlaybackCam"), "");
    EXPECT_EQ(account(3, "Capability"), "00010000001");
    ASSERT_EQ(list->rowCount(), 5);
    EXPECT_EQ(rowTexts(3), (QStringList{"Guard", "User", "Day & night"}));
    EXPECT_EQ(rowTexts(4), (QStringList{"", "", ""}));
    EXPECT_EQ(selectedRow(), 3);
    EXPECT_EQ(edit("UserName")->text(), QStringLiteral("Guard"));
    EXPECT_EQ(boxes(1080), "0100------------");
}

struct MessageCase {
    const char* name;
    const char* button;
    int row;
    const char* userName;
    const char* password;
    const char* confirm;
    const char* message;
};

class UserMessages : public UserPage, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(UserMessages, RefusedInputWritesNothing) {
    openUsers();
    const MessageCase& c = GetParam();
    clickRow(c.row);
    edit("UserName")->setText(QString::fromUtf8(c.userName));
    edit("Password")->setText(QString::fromUtf8(c.password));
    edit("ConfirmPassword")->setText(QString::fromUtf8(c.confirm));
    const std::string before = systemXml().m_F_s_GetXML();
    answerer.expectBox(kError, QString::fromUtf8(c.message));
    click(c.button);
    EXPECT_EQ(answerer.pending(), 0u);
    EXPECT_EQ(systemXml().m_F_s_GetXML(), before);
    EXPECT_EQ(list->rowCount(), 4);
    EXPECT_EQ(selectedRow(), c.row);
}

INSTANTIATE_TEST_SUITE_P(
    Checks, UserMessages,
    ::testing::Values(
        MessageCase{"AddEmptyName", "Add", 3, "", "a", "a", "Please Edit Username."},
        MessageCase{"AddSameName", "Add", 3, "viewer", "a", "a", "You Add The Same User Name. Please Change It!"},
        MessageCase{"AddConfirmDiffers", "Add", 3, "Viewer", "a", "A", "Please Check Confirm Password Again."},
        // Empty is told as empty, though the new-user row's name is empty too.
        MessageCase{"ModifyEmptyName", "Modify", 1, "", "a", "a", "Please Edit Username."},
        MessageCase{"ModifyOtherRowsName", "Modify", 1, "viewer", "a", "a",
                    "You Add The Same User Name. Please Change It!"},
        MessageCase{"ModifyConfirmDiffers", "Modify", 1, "guard", "a", "b", "Please Check Confirm Password Again."}),
    [](const ::testing::TestParamInfo<MessageCase>& info) { return std::string(info.param.name); });

TEST_F(UserPage, ModifyKeepsTheOwnNameAndCharactersBeyondSixteen) {
    openUsers();
    clickRow(1);
    edit("Password")->setText(QStringLiteral("new"));
    edit("ConfirmPassword")->setText(QStringLiteral("new"));
    playback(0)->click();  // 1 -> 0
    playback(15)->click(); // 0 -> 1
    box("Setting")->click();
    child<QComboBox>("Group")->setCurrentIndex(0);
    click("Modify");
    EXPECT_EQ(account(1, "UserName"), "guard");
    EXPECT_EQ(account(1, "Password"), "new");
    EXPECT_EQ(account(1, "Group"), "0");
    EXPECT_EQ(account(1, "PreviewCam"), "11110000");
    EXPECT_EQ(account(1, "PlaybackCam"), "010000000000000100101");
    EXPECT_EQ(account(1, "Capability"), "01010000010");
    EXPECT_EQ(rowTexts(1), (QStringList{"guard", "Admin", "Night shift"}));
    EXPECT_EQ(selectedRow(), 1);
    EXPECT_EQ(systemXml().m_F_n_GetValueInt("/root/account", "count", -1), 3);
}

TEST_F(UserPage, TheFirstAccountChangesOnlyItsPasswordAndDescription) {
    openUsers();
    clickRow(0);
    // Even what reaches the disabled controls is not taken.
    edit("UserName")->setText(QStringLiteral("root"));
    child<QComboBox>("Group")->setCurrentIndex(1);
    live(0)->setChecked(false);
    box("Record")->setChecked(false);
    edit("Password")->setText(QStringLiteral("better"));
    edit("ConfirmPassword")->setText(QStringLiteral("better"));
    edit("Description")->setText(QStringLiteral("Owner"));
    click("Modify");
    EXPECT_EQ(account(0, "UserName"), "admin");
    EXPECT_EQ(account(0, "Group"), "0");
    EXPECT_EQ(account(0, "PreviewCam"), "1111111111111111");
    EXPECT_EQ(account(0, "Capability"), "11111111111");
    EXPECT_EQ(account(0, "Password"), "better");
    EXPECT_EQ(account(0, "Description"), "Owner");
    EXPECT_EQ(rowTexts(0), (QStringList{"admin", "Admin", "Owner"}));

    // Delete never takes it, nor the new-user row, nor no row.
    const std::string before = systemXml().m_F_s_GetXML();
    for (int row : {0, 3, -1}) {
        if (row < 0)
            list->clearSelection();
        else
            clickRow(row);
        page()->OnBnClickedDelete();
        EXPECT_EQ(systemXml().m_F_s_GetXML(), before) << row;
        EXPECT_EQ(list->rowCount(), 4) << row;
    }
    // Modify never writes through the new-user row or no row.
    for (int row : {3, -1}) {
        if (row < 0)
            list->clearSelection();
        else
            clickRow(row);
        edit("UserName")->setText(QStringLiteral("ghost"));
        page()->OnBnClickedModify();
        EXPECT_EQ(systemXml().m_F_s_GetXML(), before) << row;
    }
}

TEST_F(UserPage, AKeyboardMoveTakesTheEditAreaAlongBeforeModifyAndDelete) {
    openUsers();
    clickRow(1);
    QTest::keyClick(list, Qt::Key_Down);
    ASSERT_EQ(selectedRow(), 2);
    EXPECT_EQ(edit("UserName")->text(), QStringLiteral("viewer"));
    edit("Description")->setText(QStringLiteral("Lobby only"));
    click("Modify");
    EXPECT_EQ(account(2, "Description"), "Lobby only");
    EXPECT_EQ(account(1, "UserName"), "guard");
    EXPECT_EQ(account(1, "Description"), "Night shift");

    // Up to the first account: Delete is off and does nothing.
    QTest::keyClick(list, Qt::Key_Up);
    QTest::keyClick(list, Qt::Key_Up);
    ASSERT_EQ(selectedRow(), 0);
    EXPECT_FALSE(child<QPushButton>("Delete")->isEnabled());
    page()->OnBnClickedDelete();
    EXPECT_EQ(systemXml().m_F_n_GetValueInt("/root/account", "count", -1), 3);

    // Down to the new-user row: Delete leaves every account and the count.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(list, Qt::Key_Down);
    ASSERT_EQ(selectedRow(), 3);
    EXPECT_EQ(edit("UserName")->text(), QString());
    page()->OnBnClickedDelete();
    EXPECT_EQ(systemXml().m_F_n_GetValueInt("/root/account", "count", -1), 3);
    EXPECT_EQ(account(2, "UserName"), "viewer");
}

TEST_F(UserPage, DeleteRenamesTheLaterAccountsDownAndSelectsTheRowAbove) {
    openUsers();
    // A fourth account, then account 1 goes.
    clickRow(3);
    edit("UserName")->setText(QStringLiteral("fourth"));
    click("Add");
    ASSERT_EQ(systemXml().m_F_n_GetValueInt("/root/account", "count", -1), 4);
    clickRow(1);
    click("Delete");
    EXPECT_EQ(systemXml().m_F_n_GetValueInt("/root/account", "count", -1), 3);
    EXPECT_EQ(account(1, "UserName"), "viewer");
    EXPECT_EQ(account(2, "UserName"), "fourth");
    EXPECT_EQ(account(3, "UserName"), "<missing>");
    ASSERT_EQ(list->rowCount(), 4);
    EXPECT_EQ(rowTexts(1).first(), QStringLiteral("viewer"));
    EXPECT_EQ(selectedRow(), 0);
    EXPECT_EQ(edit("UserName")->text(), QStringLiteral("admin"));

    // Down to the first account alone: count 1, row 0.
    clickRow(2);
    click("Delete");
    clickRow(1);
    click("Delete");
    EXPECT_EQ(systemXml().m_F_n_GetValueInt("/root/account", "count", -1), 1);
    EXPECT_EQ(list->rowCount(), 2);
    EXPECT_EQ(selectedRow(), 0);
}

TEST_F(UserPage, SelectAllChecksTheBoxesTheAccountsStringCovers) {
    openUsers();
    clickRow(1);
    QCheckBox* all = box("SelectAllLive");
    all->click();
    EXPECT_EQ(boxes(1080), "11111111--------");
    all->click();
    EXPECT_EQ(boxes(1080), "00000000--------");
    // The playback one goes by the playback string (21 characters: all 16 boxes).
    box("SelectAllPlayback")->click();
    EXPECT_EQ(boxes(1096), "1111111111111111");
}

TEST_F(UserPage, AFirstAccountAddedToAnEmptyListIsWrittenWhole) {
    systemXml().m_F_b_SetValue("/root/account", "count", 0);
    openUsers();
    ASSERT_EQ(list->rowCount(), 1);
    EXPECT_EQ(selectedRow(), 0);
    edit("UserName")->setText(QStringLiteral("first"));
    box("PTZ")->click();
    click("Add");
    EXPECT_EQ(systemXml().m_F_n_GetValueInt("/root/account", "count", -1), 1);
    EXPECT_EQ(account(0, "UserName"), "first");
    EXPECT_EQ(account(0, "Group"), "0");
    // No account before it: the rights strings start empty and Capability gets its four places.
    EXPECT_EQ(account(0, "PreviewCam"), "");
    EXPECT_EQ(account(0, "Capability"), "00000000010");
    EXPECT_EQ(list->rowCount(), 2);
}

struct CountCase {
    const char* name;
    const char* count; // null: no attribute
    int rows;
    const char* firstName;
};

class UserCounts : public UserPage, public ::testing::WithParamInterface<CountCase> {};

TEST_P(UserCounts, TheCountIsReadWithinBounds) {
    pugi::xml_node accounts = systemXml().m_F_p_GetDOC()->select_node("/root/account").node();
    accounts.remove_attribute("count");
    if (GetParam().count)
        accounts.append_attribute("count") = GetParam().count;
    openUsers();
    EXPECT_EQ(list->rowCount(), GetParam().rows);
    EXPECT_EQ(rowTexts(0).first().toStdString(), GetParam().firstName);
}

INSTANTIATE_TEST_SUITE_P(Values, UserCounts,
                         ::testing::Values(CountCase{"Missing", nullptr, 2, "admin"}, CountCase{"Zero", "0", 1, ""},
                                           CountCase{"Huge", "2000000000", 1001, "admin"}),
                         [](const ::testing::TestParamInfo<CountCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace dud::test
