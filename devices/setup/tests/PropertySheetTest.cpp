/*
 * Tests the property sheet and its pages, the four-field address edit and the combo box helpers on
 * their own, without a settings document. The sheet tests add four pages that write their calls to
 * one shared log, and comparing that log shows which pages were started, applied or cancelled, and
 * in what order. A page starts when its tab is first shown, and pages that never started are
 * neither applied nor cancelled. Tests about ending the sheet mostly clear the log after opening
 * their tabs, so that just the calls caused by the ending remain.
 */
#include <devices/PropertySheet.h>

#include "setup/SetupWidgets.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dud::test {
namespace {

using devices::PropertyPage;
using devices::PropertySheet;
using Log = std::vector<std::string>;

// A page that logs its calls and answers onApply as told.
class LogPage : public PropertyPage {
public:
    LogPage(Log& log, int index, bool apply = true) : m_bApply(apply), m_rLog(log), m_nIndex(index) {}
    void onInitDialog() override { note("init"); }
    // Logs before answering, so a page that refuses still appears in the log.
    bool onApply() override {
        note("apply");
        return m_bApply;
    }
    void onCancel() override { note("cancel"); }
    // Public so that a test can change the answer while the sheet is open.
    bool m_bApply;

private:
    // Entries read as call and tab index, for example "apply 2".
    void note(const char* what) { m_rLog.push_back(std::string(what) + " " + std::to_string(m_nIndex)); }
    // Refers to the fixture's log, which has to outlive the page.
    Log& m_rLog;
    int m_nIndex;
};

class Sheet : public ::testing::Test {
protected:
    // Builds the sheet without showing it. The default of -1 for refusing equals no index, so all
    // four pages agree to apply; 2 would make the third one refuse.
    void build(uint32_t startPage = 0, int refusing = -1) {
        sheet = std::make_unique<PropertySheet>(QStringLiteral("Sheet"), nullptr, startPage);
        for (int i = 0; i < 4; ++i) {
            pages.push_back(new LogPage(log, i, i != refusing));
            sheet->addPage(pages.back(), QStringLiteral("Tab %1").arg(i));
        }
    }
    // Declared before the sheet and so destroyed after it, which keeps the pages' references valid
    // while the sheet is taken down.
    Log log;
    // Plain pointers to the pages handed over with addPage(); the fixture does not delete them.
    std::vector<LogPage*> pages;
    std::unique_ptr<PropertySheet> sheet;
};

TEST_F(Sheet, PagesStartWhenTheirTabIsFirstShown) {
    build(2);
    EXPECT_TRUE(log.empty()) << "nothing starts before the sheet is shown";
    sheet->show();
    sheet->tabControl()->setCurrentIndex(0);
    sheet->tabControl()->setCurrentIndex(2);
    sheet->setActivePage(0);
    // Tab 2 starts with show() and tab 0 on its first visit. The later returns to 2 and 0 add
    // nothing, because a page is initialised once.
    EXPECT_EQ(log, (Log{"init 2", "init 0"}));
    // With four tabs the highest index is 3, so 4 is refused and the active tab stays where it
    // was.
    EXPECT_FALSE(sheet->setActivePage(4));
    EXPECT_EQ(sheet->activeIndex(), 0);
}

TEST_F(Sheet, OKAppliesTheStartedPagesInTabOrderAndAccepts) {
    build(3);
    sheet->show();
    sheet->setActivePage(1);
    log.clear();
    QTest::mouseClick(sheet->okButton(), Qt::LeftButton);
    // The tabs were opened as 3, then 1, yet they are applied as 1, then 3: tab order counts, not
    // the order of visits. Tabs 0 and 2 never started and are left out.
    EXPECT_EQ(log, (Log{"apply 1", "apply 3"}));
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(Sheet, APageThatRefusesKeepsTheSheetOpenOnIt) {
    build(0, 2);
    sheet->show();
    for (int i : {2, 3, 0})
        sheet->setActivePage(i);
    log.clear();
    QTest::mouseClick(sheet->okButton(), Qt::LeftButton);
    // Tabs 0, 2 and 3 are started. Page 0 agrees and page 2 refuses, which ends the round before
    // page 3 is asked.
    EXPECT_EQ(log, (Log{"apply 0", "apply 2"}));
    EXPECT_TRUE(sheet->isVisible());
    // Tab 0 was in front when OK was clicked, so the sheet itself moved to the page that refused.
    EXPECT_EQ(sheet->activeIndex(), 2);
    // Once it agrees, the next OK goes through.
    pages[2]->m_bApply = true;
    log.clear();
    sheet->accept();
    // A new OK begins again at the first started page, so page 0 is applied a second time.
    EXPECT_EQ(log, (Log{"apply 0", "apply 2", "apply 3"}));
    EXPECT_FALSE(sheet->isVisible());
}

struct EndCase {
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*end)(PropertySheet&);
};

class SheetEnds : public Sheet, public ::testing::WithParamInterface<EndCase> {};

TEST_P(SheetEnds, CancelAndClosingCancelTheStartedPages) {
    build(1);
    sheet->show();
    sheet->setActivePage(3);
    log.clear();
    GetParam().end(*sheet);
    EXPECT_EQ(log, (Log{"cancel 1", "cancel 3"}));
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(sheet->result(), QDialog::Rejected);
}

// The case names become part of the test names, where GoogleTest accepts just letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Ways, SheetEnds,
    ::testing::Values(EndCase{"CancelButton", [](PropertySheet& s) { QTest::mouseClick(s.cancelButton(), Qt::LeftButton); }},
                      EndCase{"Escape", [](PropertySheet& s) { QTest::keyClick(&s, Qt::Key_Escape); }},
                      EndCase{"CloseWindow", [](PropertySheet& s) { s.close(); }}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

TEST_F(Sheet, CloseAsCancelEndsTheSheetOnlyAfterTheCurrentEvent) {
    build();
    bool ended = false;
    QObject::connect(sheet.get(), &QDialog::finished, [&](int result) {
        ended = true;
        EXPECT_EQ(result, QDialog::Rejected);
    });
    // Queued before exec(), which does not return until the sheet has ended; the timer fires
    // inside the event loop of exec().
    QTimer::singleShot(0, sheet.get(), [&] {
        sheet->closeAsCancel();
        // Still open while the caller (a dialog on top) finishes its own work.
        EXPECT_TRUE(sheet->isVisible());
    });
    EXPECT_EQ(sheet->exec(), QDialog::Rejected);
    EXPECT_TRUE(ended);
    EXPECT_EQ(log, (Log{"init 0", "cancel 0"}));
    // A second queued close after the end changes nothing.
    sheet->closeAsCancel();
    // Lets a close that was queued after the end be delivered. The log must stay at its two
    // entries, without a second cancel.
    QApplication::processEvents();
    EXPECT_EQ(log.size(), 2u);
}

struct AddressCase {
    const char* typed[4];
    const char* expected;
};

class AddressEdit : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AddressEdit, ReadsTheFourFieldsWithBlanksAsZero) {
    devices::IpAddressEdit edit;
    // Text goes in key by key, as a user would type it, so each field's limits act during typing.
    for (int i = 0; i < 4; ++i)
        QTest::keyClicks(edit.field(i), QString::fromLatin1(GetParam().typed[i]));
    EXPECT_EQ(edit.address().toStdString(), GetParam().expected);
}

// Blank fields read as 0: 10, blank, 7, blank gives 10.0.7.0.
INSTANTIATE_TEST_SUITE_P(Typed, AddressEdit,
                         ::testing::Values(AddressCase{{"192", "168", "1", "20"}, "192.168.1.20"},
                                           AddressCase{{"", "", "", ""}, "0.0.0.0"},
                                           AddressCase{{"10", "", "7", ""}, "10.0.7.0"},
                                           // A field never goes past 255.
                                           AddressCase{{"256", "999", "25", "1"}, "255.255.25.1"}));

TEST(AddressEditText, SetsDottedAddressesAndRefusesOthers) {
    devices::IpAddressEdit edit;
    EXPECT_TRUE(edit.setAddress(QStringLiteral("127.0.0.1")));
    EXPECT_EQ(edit.address(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(edit.field(3)->objectName(), QStringLiteral("Octet3"));
    // Covers too few and too many parts, a part above 255, letters, an empty text, an empty part
    // and a negative number.
    for (const char* bad : {"1.2.3", "1.2.3.4.5", "1.2.3.256", "a.b.c.d", "", "1..2.3", "-1.2.3.4"}) {
        EXPECT_FALSE(edit.setAddress(QString::fromLatin1(bad))) << bad;
        // A refused text does not leave the earlier address standing; the four fields go to 0.
        EXPECT_EQ(edit.address(), QStringLiteral("0.0.0.0")) << bad;
        // Fills the fields again, so the next bad text has something to clear and cannot pass on
        // zeros left from the round before.
        edit.setAddress(QStringLiteral("9.9.9.9"));
    }
    EXPECT_EQ(edit.field(4), nullptr);
}

// The value -1 stands for nothing to read: an empty box, an entry without data, no selection or a
// null pointer.
TEST(ComboFunctions, SelectAndReadByItemData) {
    QComboBox combo;
    EXPECT_EQ(devices::comboSelectedData(&combo), -1);
    combo.addItem(QStringLiteral("a"), 7);
    combo.addItem(QStringLiteral("b"), 3);
    combo.addItem(QStringLiteral("no data"));
    // Qt makes the first entry added to an empty box the current one, so 7 is selected without a
    // call.
    EXPECT_EQ(devices::comboSelectedData(&combo), 7);
    EXPECT_TRUE(devices::comboSelectData(&combo, 3));
    EXPECT_EQ(combo.currentIndex(), 1);
    EXPECT_EQ(devices::comboSelectedData(&combo), 3);
    // A value that no entry carries reports false and leaves the selection at index 1.
    EXPECT_FALSE(devices::comboSelectData(&combo, 99));
    EXPECT_EQ(combo.currentIndex(), 1);
    combo.setCurrentIndex(2);
    // This entry has no data; a bare toInt() on the empty variant would give 0, which could pass
    // for a real value.
    EXPECT_EQ(devices::comboSelectedData(&combo), -1);
    combo.setCurrentIndex(-1);
    EXPECT_EQ(devices::comboSelectedData(&combo), -1);
    EXPECT_EQ(devices::comboSelectedData(nullptr), -1);
}

} // namespace
} // namespace dud::test
