/*
 * Drives the address book tab of the setup sheet through its widgets and checks the e-mail
 * document behind it. The fixture opens the tab, types into the four edits, presses buttons by
 * object name and reads back both table rows and XML entries. The tests start from two entries and
 * cover listing, adding, refused input, modifying and deleting. openBook must run before the
 * helpers that use the table, since it finds the list pointer they share.
 */
#include "SetupPageFixture.h"

#include "setup/CDlgSetupPageSystemSetting_AddrBook.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace dud::test {
namespace {

constexpr int kAddressBookTab = 6;
const char* const kEdits[4] = {"Name", "Phone", "EMail", "Remark"};

class AddrBookPage : public SetupPageTest {
protected:
    // Returns void because a fatal gtest assertion contains a plain return.
    void openBook() {
        open(kAddressBookTab);
        list = child<QTableWidget>("ListMail");
        ASSERT_NE(list, nullptr);
    }
    void type(const QStringList& values) {
        // value() gives an empty string past the end, so a short list clears the remaining edits.
        for (int i = 0; i < 4; ++i)
            child<QLineEdit>(kEdits[i])->setText(values.value(i));
    }
    QStringList shown() {
        QStringList out;
        for (const char* e : kEdits)
            out << child<QLineEdit>(e)->text();
        return out;
    }
    QStringList rowTexts(int row) const {
        QStringList out;
        // A cell without an item reads the same as a cell with empty text.
        for (int c = 0; c < 4; ++c)
            out << (list->item(row, c) ? list->item(row, c)->text() : QString());
        return out;
    }
    void click(const char* name) { QTest::mouseClick(child<QPushButton>(name), Qt::LeftButton); }
    void clickRow(int row) { SetupPageTest::clickRow(list, row); }
    int selectedRow() const { return SetupPageTest::selectedRow(list); }
    int count() { return emailXml().m_F_n_GetValueInt("/root/EMail", "count", -1); }
    // Entry numbers are padded to three digits: entry 2 is Mail002. The default text tells an
    // absent attribute from an empty one, such as the empty Phone that Add writes.
    std::string entry(int n, const char* attr) {
        char path[32];
        std::snprintf(path, sizeof path, "/root/EMail/Mail%03d", n);
        return emailXml().m_F_s_GetValue(path, attr, "<missing>");
    }
    bool editable() { return child<QPushButton>("Modify")->isEnabled() && child<QPushButton>("Delete")->isEnabled(); }

    QTableWidget* list = nullptr;
};

TEST_F(AddrBookPage, ListsTheEntriesAndShowsTheFirst) {
    openBook();
    ASSERT_EQ(list->columnCount(), 4);
    const QStringList headers = {"Name", "Phone", "E-Mail", "Remark"};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(list->horizontalHeaderItem(c)->text(), headers[c]);
        EXPECT_EQ(list->columnWidth(c), 230);
    }
    EXPECT_EQ(child<QLabel>("LabelEMail")->text(), QStringLiteral("E-Mail : "));
    ASSERT_EQ(list->rowCount(), 2);
    // The recorder's texts are shown as typed.
    EXPECT_EQ(rowTexts(1), (QStringList{"Manager", "555-0199", "manager@example.com", "<b>urgent</b>"}));
    EXPECT_EQ(selectedRow(), 0);
    EXPECT_EQ(shown(), (QStringList{"Operator", "555-0100", "operator@example.com", "day"}));
    EXPECT_TRUE(editable());
    // A key moves the edits along.
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(shown(), rowTexts(1));
}

TEST_F(AddrBookPage, AddWritesTheEntryInOrderAndSelectsIt) {
    openBook();
    // An address that differs in case only is another address.
    type({"Boss", "", "Manager@example.com", "nights"});
    click("Add");
    EXPECT_EQ(count(), 3);
    // Reading attributes by name wouldn't show their order in the document, so the order is
    // compared on its own.
    EXPECT_EQ(attributeOrder(emailXml(), "/root/EMail/Mail002"),
              (std::vector<std::string>{"Name", "Phone", "Mail", "Remark"}));
    EXPECT_EQ(entry(2, "Mail"), "Manager@example.com");
    EXPECT_EQ(entry(2, "Phone"), "");
    ASSERT_EQ(list->rowCount(), 3);
    EXPECT_EQ(rowTexts(2), (QStringList{"Boss", "", "Manager@example.com", "nights"}));
    EXPECT_EQ(selectedRow(), 2);
    EXPECT_EQ(shown(), rowTexts(2));
}

// One refused press: the values go into the edits, the button is pressed, and the exact message
// must appear. The name becomes part of the gtest name, so it may hold letters and digits only.
struct MessageCase {
    const char* name;
    const char* button;
    QStringList values;
    const char* message;
};

class AddrBookMessages : public AddrBookPage, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(AddrBookMessages, RefusedInputWritesNothing) {
    openBook();
    clickRow(0);
    type(GetParam().values);
    // Taken after the typing and before the click, so a difference could only come from the
    // button.
    const std::string before = emailXml().m_F_s_GetXML();
    // The answer is queued first because the box opens during the click; pending() at 0 afterwards
    // shows that it did.
    answerer.expectBox(kError, QString::fromUtf8(GetParam().message));
    click(GetParam().button);
    EXPECT_EQ(answerer.pending(), 0u);
    EXPECT_EQ(emailXml().m_F_s_GetXML(), before);
    EXPECT_EQ(list->rowCount(), 2);
    EXPECT_EQ(selectedRow(), 0);
}

// Row 0 is chosen in each case, so the manager's address in the last one belongs to the other row.
// The two buttons capitalise the same-address message differently.
INSTANTIATE_TEST_SUITE_P(
    Checks, AddrBookMessages,
    ::testing::Values(
        MessageCase{"AddNoName", "Add", {"", "1", "x@example.com", ""}, "Name Or E-Mail Is Empty."},
        MessageCase{"AddNoMail", "Add", {"X", "1", "", ""}, "Name Or E-Mail Is Empty."},
        MessageCase{"AddSameMail", "Add", {"Op", "", "operator@example.com", ""},
                    "You add the same e-Mail. Please change it!"},
        MessageCase{"ModifyNoMail", "Modify", {"Operator", "", "", ""}, "Name Or E-Mail Is Empty."},
        MessageCase{"ModifyOtherRowsMail", "Modify", {"Operator", "", "manager@example.com", ""},
                    "You Add The Same E-Mail. Please Change It!"}),
    [](const ::testing::TestParamInfo<MessageCase>& info) { return std::string(info.param.name); });

TEST_F(AddrBookPage, ModifyKeepsTheOwnAddressAndActsOnTheRowTheKeyMovedTo) {
    openBook();
    clickRow(0);
    // Moves by key after a click, so a row remembered from the click alone would make Modify
    // change entry 0.
    QTest::keyClick(list, Qt::Key_Down);
    ASSERT_EQ(selectedRow(), 1);
    child<QLineEdit>("Phone")->setText(QStringLiteral("555-0111"));
    click("Modify");
    EXPECT_EQ(entry(1, "Phone"), "555-0111");
    // The row's own address doesn't count as a duplicate of itself.
    EXPECT_EQ(entry(1, "Mail"), "manager@example.com");
    EXPECT_EQ(entry(0, "Phone"), "555-0100");
    EXPECT_EQ(rowTexts(1).value(1), QStringLiteral("555-0111"));
    EXPECT_EQ(selectedRow(), 1);
    EXPECT_EQ(count(), 2);
}

TEST_F(AddrBookPage, DeleteRenamesDownAndTheLastDeleteLeavesAnEmptyBook) {
    openBook();
    type({"Third", "", "third@example.com", ""});
    click("Add");
    clickRow(1);
    click("Delete");
    EXPECT_EQ(count(), 2);
    // With three entries, deleting row 1 turns Mail002 into Mail001 and leaves no Mail002 behind.
    EXPECT_EQ(entry(1, "Name"), "Third");
    EXPECT_EQ(entry(2, "Name"), "<missing>");
    EXPECT_EQ(selectedRow(), 0);
    EXPECT_EQ(shown().first(), QStringLiteral("Operator"));

    // No row is clicked between these two, so the second works only because the first leaves a row
    // selected.
    click("Delete");
    click("Delete");
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(list->rowCount(), 0);
    EXPECT_EQ(shown(), (QStringList{"", "", "", ""}));
    EXPECT_FALSE(child<QPushButton>("Modify")->isEnabled());
    EXPECT_FALSE(child<QPushButton>("Delete")->isEnabled());
    // Delete and Modify on no row change nothing.
    sheet->m_pPageAddrBook->OnBnClickedDelete();
    // Both handlers are called directly because a disabled button would swallow the click.
    sheet->m_pPageAddrBook->OnBnClickedModify();
    EXPECT_EQ(count(), 0);

    // Adding to the empty book makes entry 0.
    type({"First", "", "first@example.com", ""});
    click("Add");
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(entry(0, "Name"), "First");
    EXPECT_EQ(selectedRow(), 0);
    EXPECT_TRUE(editable());
}

} // namespace
} // namespace dud::test
