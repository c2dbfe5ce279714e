/*
 * Checks how a free recorder key is picked and how the recorder list dialog shows, filters and
 * removes recorders. The list tests share a fixture that loads system.xml text into the dialog's
 * own document, runs OnInitDialog to fill the rows, and then calls the button handlers directly.
 * Results are read back from the rows, the buttons' enabled state and the document. A confirmation
 * box is modal, so its answer is queued before the handler that raises it runs.
 */
#include "recorders/CNvrMangDlg.h"

#include <testsupport/ModalAnswerer.h>

#include <controls/CListCtrlEx.h>

#include <QCoreApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace dud::test {
namespace {

// system.xml text with recorders of the given keys, named by `names` (or "NVR<key>").
std::string configuration(const std::vector<std::string>& keys, const std::vector<std::string>& names = {})
{
    std::string xml = "<root><NVR>";
    for (size_t i = 0; i < keys.size(); ++i) {
        const std::string name = i < names.size() ? names[i] : "NVR" + keys[i];
        xml += "<" + keys[i] + " Name=\"" + name + "\"/>";
    }
    return xml + "</NVR><Div/></root>";
}

struct KeyCase {
    std::vector<std::string> keys;
    std::string expected;
};

class NewRecorderKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(NewRecorderKey, GrowsUpwardsAndFillsGapsOnlyAfterTheLast)
{
    CXmlObj document;
    ASSERT_TRUE(document.m_F_b_LoadXML(configuration(GetParam().keys)));
    EXPECT_EQ(console::newRecorderKey(document), GetParam().expected);
}

// Gives consecutive keys from N000, so allKeys(16) ends at N015, the highest key the cases below
// use.
std::vector<std::string> allKeys(int count)
{
    std::vector<std::string> keys;
    for (int i = 0; i < count; ++i)
        keys.push_back(QString::asprintf("N%03d", i).toStdString());
    return keys;
}

// The key after the last one is preferred, even when there are gaps: N000, N001, N004 gives N005,
// not N002. When the last key is N015 there is no next one, so the lowest gap is taken: N001
// beside N000, or N000 when N015 stands alone. With N000 to N015 all in use the result is an empty
// string.
INSTANTIATE_TEST_SUITE_P(Keys, NewRecorderKey, ::testing::Values(
    KeyCase{{}, "N000"},
    KeyCase{{"N000", "N001", "N004"}, "N005"},
    KeyCase{{"N000", "N015"}, "N001"},
    KeyCase{{"N015"}, "N000"},
    KeyCase{{"N003"}, "N004"},
    KeyCase{allKeys(15), "N015"},
    KeyCase{allKeys(16), ""}));

class RecorderListFixture : public ::testing::Test {
protected:
    void open(const std::string& xml)
    {
        // The document has to be loaded before OnInitDialog, because the rows and the button
        // states are set up from it.
        ASSERT_TRUE(dlg.m_F_r_Document().m_F_b_LoadXML(xml));
        dlg.OnInitDialog();
    }
    CListCtrlEx& list() { return *dlg.m_F_p_List(); }
    QStringList shownKeys()
    {
        QStringList keys;
        // Column 0 holds the check box, so the key is read from column 1.
        for (int row = 0; row < list().topLevelItemCount(); ++row)
            keys << list().topLevelItem(row)->text(1);
        return keys;
    }
    QPushButton* button(const char* id) { return dlg.findChild<QPushButton*>(id); }
    void removeConfirmed()
    {
        ModalAnswerer answerer;
        answerer.expectBox(QCoreApplication::applicationName(), "Are you sure want to delete the data ?", QMessageBox::Yes);
        dlg.OnBnClickedRemove();
    }

    CNvrMangDlg dlg;
};

TEST_F(RecorderListFixture, RowsShowTheColumnsWithTheirDefaultsAndTableNames)
{
    open("<root><NVR>"
         "<N000 Name=\"Hall\" CamCount=\"4\" Type=\"1\" IP=\"10.1.1.5\" HttpPort=\"8080\" DstType=\"0\""
         " MAC=\"00:11:22:33:44:55\" RtspPort=\"5554\" StreamType=\"2\" PlayBackPort=\"9000\" KIRV=\"77\" Remark=\"r\"/>"
         "<N001 Name=\"Far\" IP=\"10.1.1.6\" DstType=\"2\" Type=\"9\" StreamType=\"7\" KIRV=\"abc\"/>"
         "</NVR></root>");
    ASSERT_EQ(list().columnCount(), 14);
    EXPECT_EQ(list().header()->sectionSize(0), 21);   // the check boxes
    EXPECT_EQ(list().headerItem()->text(11), "PlackBack Port");
    EXPECT_EQ(list().header()->sectionSize(11), 147);
    ASSERT_EQ(list().topLevelItemCount(), 2);
    QStringList first, second;
    for (int c = 1; c < 14; ++c) {
        first << list().topLevelItem(0)->text(c);
        second << list().topLevelItem(1)->text(c);
    }
    EXPECT_EQ(first, (QStringList{"N000", "Hall", "4", "Keldrax", "10.1.1.5", "8080", "IP", "00:11:22:33:44:55",
                                  "5554", "UDP", "9000", "77", "r"}));
    // Out-of-table numbers are shown as numbers; a KIRV id that does not parse reads 0.
    EXPECT_EQ(second, (QStringList{"N001", "Far", "0", "9", "0.0.0.0", "0", "KIRV ID", "", "554", "7", "8866", "0", ""}));
    EXPECT_TRUE(button("1273")->isEnabled());
    EXPECT_TRUE(button("1271")->isEnabled());
}

TEST_F(RecorderListFixture, AnEmptyConfigurationDisablesFilterAndRemove)
{
    open(configuration({}));
    EXPECT_EQ(list().topLevelItemCount(), 0);
    EXPECT_FALSE(button("1271")->isEnabled());
    EXPECT_FALSE(button("1273")->isEnabled());
    EXPECT_TRUE(button("1")->isEnabled());
    EXPECT_TRUE(button("2")->isEnabled());
}

TEST_F(RecorderListFixture, TheFilterMatchesUpperCasedSubstrings)
{
    // Both sides are compared in upper case: "cam" becomes "CAM", which is found in "CAMERA HALL"
    // and in "MYCAM" but not in "CMERA". Clearing the box brings back the full list.
    open(configuration({"N000", "N001", "N002"}, {"Camera Hall", "MYCAM", "Cmera"}));
    dlg.findChild<QLineEdit*>("1187")->setText("cam");
    dlg.OnBnClickedFilter();
    EXPECT_EQ(shownKeys(), (QStringList{"N000", "N001"}));
    dlg.findChild<QLineEdit*>("1187")->clear();
    dlg.OnBnClickedFilter();
    EXPECT_EQ(shownKeys(), (QStringList{"N000", "N001", "N002"}));
}

TEST_F(RecorderListFixture, RemoveTakesTheTickedRowsOrElseTheRememberedRow)
{
    open(configuration({"N000", "N001", "N002", "N003", "N004"}));
    // Row 0 is current while rows 2 and 4 are ticked. The ticks win, so N002 and N004 go and N000
    // stays.
    list().setCurrentItem(list().topLevelItem(0));
    list().SetCheck(2, 0, true);
    list().SetCheck(4, 0, true);
    removeConfirmed();
    EXPECT_EQ(shownKeys(), (QStringList{"N000", "N001", "N003"}));
    EXPECT_EQ(console::recorderKeys(dlg.m_F_r_Document()), (QStringList{"N000", "N001", "N003"}));
    // After rows 2 and 4 are removed the remembered row is 1, the one above the first removed row.
    // Removing row 1 then gives 0, and removing row 0 leaves it at 0 even once the list is empty.
    EXPECT_EQ(dlg.m_F_n_SelectedRow(), 1);

    removeConfirmed();   // nothing ticked: the remembered row goes
    EXPECT_EQ(shownKeys(), (QStringList{"N000", "N003"}));
    EXPECT_EQ(dlg.m_F_n_SelectedRow(), 0);

    {
        ModalAnswerer answerer;
        answerer.expectBox(QCoreApplication::applicationName(), "Are you sure want to delete the data ?", QMessageBox::No);
        dlg.OnBnClickedRemove();
    }
    EXPECT_EQ(shownKeys(), (QStringList{"N000", "N003"}));
    removeConfirmed();
    removeConfirmed();
    EXPECT_TRUE(shownKeys().isEmpty());
    EXPECT_FALSE(button("1273")->isEnabled());
    EXPECT_EQ(dlg.m_F_n_SelectedRow(), 0);
}

TEST_F(RecorderListFixture, CancelClosesTheWorkingDocument)
{
    open(configuration({"N000"}));
    dlg.reject();
    EXPECT_FALSE(dlg.m_F_r_Document().m_F_b_IsOpen());
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
}

} // namespace
} // namespace dud::test
