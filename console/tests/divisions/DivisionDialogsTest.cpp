// The division and group list dialogs and camera dialogs on working documents made from fixture
// texts: columns, filter, id and entry-key rules, limits, ticked and single modes, layout change,
// OK's checks and the attributes it writes, Cancel.

#include "DivisionTestSupport.h"

#include "divisions/CDivGroupChannlDlg.h"
#include "divisions/CDivGroupListDlg.h"
#include "divisions/DivGroupShared.h"

#include <console/SystemXml.h>
#include <controls/CListCtrlEx.h>
#include <testsupport/ModalAnswerer.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <memory>

namespace dud::test {
namespace {

// Runs the list dialogs and camera dialogs without an event loop of their own: a test parses a
// document, openDialog gives the dialog a working copy and fills its controls, and the test then
// calls the button handlers or emits list signals directly. Results are read back from the list
// columns and from the dialog's working document. The caller's document must stay as it was. Boxes
// and nested dialogs are answered by a ModalAnswerer, whose expectations have to be queued before
// the handler that opens them. Tables of cases cover the numbering rules for ids, entry keys and
// recorder or camera numbers.
CXmlObj fixtureDocument() {
    CXmlObj doc;
    EXPECT_TRUE(doc.m_F_b_LoadXML(fixtureText("../divisions/fixtures/divisions.xml")));
    return doc;
}

// Prepares a dialog in the order it depends on: the id first, then the working copy made from the
// given document, then OnInitDialog, which fills the controls from both. The list dialogs take no
// id, so that step is compiled in for camera dialogs alone. The dialog is not shown; the caller
// owns it.
template <class Dlg>
std::unique_ptr<Dlg> openDialog(const CXmlObj& from, const QString& id = {}, bool add = false) {
    auto dlg = std::make_unique<Dlg>();
    if constexpr (std::is_base_of_v<CDivGroupMangChannlDlg, Dlg>)
        dlg->m_S_SetID(id, add);
    EXPECT_TRUE(dud::console::beginEdit(from, dlg->m_F_r_Document()));
    dlg->OnInitDialog();
    return dlg;
}

// Texts of one column from top to bottom; col counts from 0, where column 0 holds the tick in the
// lists that have one.
std::vector<std::string> column(const CListCtrlEx* list, int col) {
    std::vector<std::string> out;
    for (int row = 0; row < list->topLevelItemCount(); ++row)
        out.push_back(list->topLevelItem(row)->text(col).toStdString());
    return out;
}

std::vector<std::string> headings(const CListCtrlEx* list) {
    std::vector<std::string> out;
    for (int i = 0; i < list->columnCount(); ++i)
        out.push_back(list->headerItem()->text(i).toStdString());
    return out;
}

// Widths as the dialog set them, read without showing it, so no resizing by a layout comes into
// play.
std::vector<int> widths(const CListCtrlEx* list) {
    std::vector<int> out;
    for (int i = 0; i < list->columnCount(); ++i)
        out.push_back(list->columnWidth(i));
    return out;
}

// Child element names, or attribute names, of a node of the document.
std::vector<std::string> childNames(CXmlObj& doc, const std::string& path) {
    std::vector<std::string> out;
    // Keys come in document order, which the tests rely on to see where a new element was put.
    for (const QString& key : dud::console::internal::childKeys(doc, path))
        out.push_back(key.toStdString());
    return out;
}

// Attributes come in document order, so a test can check the order in which they were written as
// well as their names. The path has to be absolute and not empty: its first character is cut off
// and replaced by the slash that makes the search start at the root.
std::vector<std::string> attributeNames(CXmlObj& doc, const std::string& path) {
    std::vector<std::string> out;
    pugi::xml_node node = doc.m_F_p_GetDOC()->first_element_by_path(("/" + path.substr(1)).c_str());
    for (pugi::xml_attribute a : node.attributes())
        out.push_back(a.name());
    return out;
}

// Buttons are found by object name, which is the control's number as text: "1" is OK and "2" is
// Cancel in these dialogs.
QPushButton* button(QWidget* dlg, const char* id) { return dlg->findChild<QPushButton*>(id); }

// Stands in for a mouse click. The row is made the sole selected one and the current one, and the
// signal is then emitted by hand, because changing the selection in code does not send
// itemClicked. Column 1 is named so that the click does not land on the tick column.
void clickRow(CListCtrlEx* list, int row) {
    list->clearSelection();
    list->topLevelItem(row)->setSelected(true);
    list->setCurrentItem(list->topLevelItem(row));
    emit list->itemClicked(list->topLevelItem(row), 1);
}

// ---- the list dialogs

struct ListCase {
    // Picks the dialog class under test: divisions when true, groups when false.
    bool division;
    const char* dialogId;
    const char* listId;
    const char* title;
    std::vector<std::string> headings;
    std::vector<int> widths;
    std::vector<std::string> ids;
    // Expected texts of the column with index 3, which is the division type for divisions but the
    // remark for groups.
    std::vector<std::string> thirdColumn;
};
// GoogleTest finds this overload by the argument's type and uses it to name the case in messages;
// without it the struct would be printed as raw bytes.
void PrintTo(const ListCase& c, std::ostream* os) { *os << c.title; }

class DivisionListDialog : public ::testing::TestWithParam<ListCase> {};

TEST_P(DivisionListDialog, ShowsTheElementsWithTheirColumns) {
    const ListCase& c = GetParam();
    const CXmlObj doc = fixtureDocument();
    // Both branches are converted to the base pointer by hand, since the two sides of a
    // conditional need one common type.
    std::unique_ptr<CDivGroupMangDlg> dlg =
        c.division ? std::unique_ptr<CDivGroupMangDlg>(openDialog<CDivisionMangDlg>(doc))
                   : std::unique_ptr<CDivGroupMangDlg>(openDialog<CGroupMangDlg>(doc));
    EXPECT_EQ(dlg->objectName(), c.dialogId);
    EXPECT_EQ(dlg->windowTitle(), c.title);
    CListCtrlEx* list = dlg->m_F_p_List();
    EXPECT_EQ(list->objectName(), c.listId);
    EXPECT_EQ(headings(list), c.headings);
    EXPECT_EQ(widths(list), c.widths);
    EXPECT_EQ(column(list, 1), c.ids);
    EXPECT_EQ(column(list, 3), c.thirdColumn);
    // The first row is current right after the start, so Modify and Delete have a row to work on
    // before anything is clicked.
    EXPECT_EQ(list->currentItem(), list->topLevelItem(0));
    std::vector<std::string> buttons;
    for (QPushButton* b : dlg->findChildren<QPushButton*>()) {
        buttons.push_back(b->text().toStdString());
        EXPECT_FALSE(b->icon().isNull()) << b->text().toStdString();
    }
    // Sorted so that the check does not depend on the order in which the dialog creates its
    // buttons.
    std::sort(buttons.begin(), buttons.end());
    EXPECT_EQ(buttons, (std::vector<std::string>{"Add", "Cancel", "Filter", "Modify", "OK", "Remove"}));
}

// The ids are in document order, not sorted. D010 stores a type that has no name, so its column
// shows the bare 9 while the others show a layout name.
const ListCase kLists[] = {
    {true, "330", "1116", "Division Management", {"", "ID", "Name", "Division type", "Remark"}, {21, 50, 200, 150, 200},
     {"D003", "D000", "D010", "D001"}, {"Division 9", "Division 4", "9", "Division 1"}},
    {false, "358", "1117", "Group Management", {"", "ID", "Name", "Remark"}, {21, 50, 250, 300},
     {"G001", "G000"}, {"two", ""}},
};
INSTANTIATE_TEST_SUITE_P(Twins, DivisionListDialog, ::testing::ValuesIn(kLists),
                         [](const auto& info) { return std::string(info.param.division ? "Division" : "Group"); });

// Walks one dialog through several filters in a row; the later steps depend on D003 having been
// deleted by the earlier one.
TEST(DivisionListDialogs, FilterIsASnapshotOfUpperCasedMatches) {
    const CXmlObj doc = fixtureDocument();
    auto dlg = openDialog<CDivisionMangDlg>(doc);
    CListCtrlEx* list = dlg->m_F_p_List();
    // Mixed case on purpose: both the filter text and the names are compared in upper case.
    dlg->m_F_p_FilterEdit()->setText("aL");
    dlg->OnBnClickedFilter();
    EXPECT_EQ(column(list, 1), std::vector<std::string>{"D000"});
    // "beta" contains ET once upper-cased, which leaves D003 as the single row.
    dlg->m_F_p_FilterEdit()->setText("ET");
    dlg->OnBnClickedFilter();
    EXPECT_EQ(column(list, 1), std::vector<std::string>{"D003"});
    // The shown ids are a snapshot: a name that matches now shows only after the next Filter.
    dlg->m_F_r_Document().m_F_b_SetValue("/root/Division/D010", "Name", "net");
    {
        ModalAnswerer answerer;
        answerer.expectBox(QCoreApplication::applicationName(), "Are you sure want to delete the data ?", QMessageBox::Yes);
        // Nothing is ticked, so the delete takes the remembered row, D003. The list is then empty
        // although D010 is now called "net" and would match: the delete does not run the filter
        // again.
        dlg->OnBnClickedDelete();
    }
    EXPECT_EQ(list->topLevelItemCount(), 0);
    EXPECT_EQ(childNames(dlg->m_F_r_Document(), "/root/Division"), (std::vector<std::string>{"D000", "D010", "D001"}));
    dlg->OnBnClickedFilter();
    EXPECT_EQ(column(list, 1), std::vector<std::string>{"D010"});

    // Blanks are a real filter; nothing matches: an empty list, the buttons follow the total.
    dlg->m_F_p_FilterEdit()->setText(" ");
    dlg->OnBnClickedFilter();
    EXPECT_EQ(list->topLevelItemCount(), 0);
    // Three divisions still exist, so the buttons stay enabled although no row is shown.
    for (const char* id : {"1261", "1262", "1263", "1264"})
        EXPECT_TRUE(button(dlg.get(), id)->isEnabled()) << id;
    // Modify and Delete then have no row: no dialog and no question (the answerer fails on any).
    {
        ModalAnswerer answerer;
        dlg->OnBnClickedModify();
        dlg->OnBnClickedDelete();
        EXPECT_TRUE(answerer.seen().empty());
    }
    EXPECT_EQ(childNames(dlg->m_F_r_Document(), "/root/Division").size(), 3u);

    // An empty text means no filter, and the three remaining divisions come back.
    dlg->m_F_p_FilterEdit()->setText("");
    dlg->OnBnClickedFilter();
    EXPECT_EQ(list->topLevelItemCount(), 3);
}

// One case of the id rule: the ids already in the document and the id that Add must offer next.
struct IdCase {
    bool division;
    std::vector<std::string> ids;
    const char* expected;
};
void PrintTo(const IdCase& c, std::ostream* os) { *os << c.expected; }

class DivisionNewId : public ::testing::TestWithParam<IdCase> {};

// The list dialog's Add opens the camera dialog on the new id.
TEST_P(DivisionNewId, FollowsTheLargestElseTheSmallestFree) {
    const IdCase& c = GetParam();
    // The document is built from the case's ids alone, without recorders, as the test needs
    // nothing but the ids.
    std::string text = c.division ? "<root><Division>" : "<root><Group>";
    for (const std::string& id : c.ids)
        text += "<" + id + " Name=\"n\"/>";
    text += c.division ? "</Division></root>" : "</Group></root>";
    CXmlObj doc;
    ASSERT_TRUE(doc.m_F_b_LoadXML(text));
    std::unique_ptr<CDivGroupMangDlg> dlg =
        c.division ? std::unique_ptr<CDivGroupMangDlg>(openDialog<CDivisionMangDlg>(doc))
                   : std::unique_ptr<CDivGroupMangDlg>(openDialog<CGroupMangDlg>(doc));
    QString shown;
    {
        ModalAnswerer answerer;
        answerer.expectDialog(c.division ? "Division Management   <Add New Division>" : "Group Management   <Add New Group>",
                              [&](QDialog* camera) {
                                  // Reads the offered id while the camera dialog is open, since
                                  // the dialog is gone once the handler returns, and then cancels
                                  // so that nothing is added.
                                  shown = camera->findChild<QLineEdit*>(c.division ? "1149" : "1130")->text();
                                  button(camera, "2")->click();
                              });
        dlg->OnBnClickedAdd();
    }
    EXPECT_EQ(shown, c.expected);
    EXPECT_EQ(dlg->m_F_p_List()->topLevelItemCount(), int(c.ids.size())) << "Cancel adds nothing";
}

// The next id is the largest number plus one, and gaps are left alone: with 0, 1, 2, 4 and 5 taken
// the answer is D006, not D003. When the largest is already the last number allowed, 99 for
// divisions and 31 for groups, the smallest free one is used: D000 and D099 give D001.
const IdCase kIds[] = {
    {true, {}, "D000"},
    {true, {"D000", "D001", "D002", "D004", "D005"}, "D006"},
    {true, {"D000", "D099"}, "D001"},
    {true, {"D012"}, "D013"},
    {false, {"G005"}, "G006"},
    {false, {"G031", "G000"}, "G001"},
};
// The expected id becomes part of the test's name, and names within a suite must differ, so a new
// case needs an expected id not yet in the table.
INSTANTIATE_TEST_SUITE_P(Rule, DivisionNewId, ::testing::ValuesIn(kIds),
                         [](const auto& info) { return std::string(info.param.expected); });

TEST(DivisionListDialogs, AddStopsAtTheLimit) {
    for (const bool division : {true, false}) {
        SCOPED_TRACE(division);
        // One hundred divisions, D000 to D099, or 32 groups, G000 to G031. The document starts one
        // short of that, so the next Add gets the last number.
        const int limit = division ? 100 : 32;
        std::string text = division ? "<root><Division>" : "<root><Group>";
        for (int i = 0; i < limit - 1; ++i)
            text += QString::asprintf(division ? "<D%03d Name=\"n\"/>" : "<G%03d Name=\"n\"/>", i).toStdString();
        text += division ? "</Division></root>" : "</Group></root>";
        CXmlObj doc;
        ASSERT_TRUE(doc.m_F_b_LoadXML(text));
        std::unique_ptr<CDivGroupMangDlg> dlg =
            division ? std::unique_ptr<CDivGroupMangDlg>(openDialog<CDivisionMangDlg>(doc))
                     : std::unique_ptr<CDivGroupMangDlg>(openDialog<CGroupMangDlg>(doc));
        QPushButton* add = button(dlg.get(), division ? "1262" : "1270");
        EXPECT_TRUE(add->isEnabled());
        {
            // The last one, without cameras (confirmed).
            ModalAnswerer answerer;
            // OK is clicked through the event loop because it raises the question about missing
            // cameras; clicked directly, it would block this callback before the question could be
            // answered.
            answerer.expectDialog(division ? "Division Management   <Add New Division>" : "Group Management   <Add New Group>",
                                  [](QDialog* camera) { QTimer::singleShot(0, button(camera, "1"), &QPushButton::click); });
            answerer.expectBox("Error", "No Camera!", QMessageBox::Yes);
            dlg->OnBnClickedAdd();
        }
        EXPECT_EQ(dlg->m_F_p_List()->topLevelItemCount(), limit);
        // The button goes off at the limit, yet the handler is called directly below to show that
        // it checks the limit itself and does not lean on the button's state.
        EXPECT_FALSE(add->isEnabled());
        {
            ModalAnswerer answerer;
            answerer.expectBox("Error", division ? "Division Max!" : "Group Max!");
            dlg->OnBnClickedAdd();
        }
        EXPECT_EQ(dlg->m_F_p_List()->topLevelItemCount(), limit);
    }
}

// Ticks win over the clicked row: with row 3 clicked and rows 1 and 2 ticked, D000 and D010 go and
// D001 stays. The remembered row then returns to 0. The second round has no ticks, so the clicked
// row 1, by now D001, is the one deleted.
TEST(DivisionListDialogs, DeleteTakesTheTickedRowsElseTheRememberedOne) {
    const CXmlObj doc = fixtureDocument();
    auto dlg = openDialog<CDivisionMangDlg>(doc);
    CListCtrlEx* list = dlg->m_F_p_List();
    clickRow(list, 3);
    EXPECT_EQ(dlg->m_F_n_SelectedRow(), 3);
    list->SetCheck(1, 0, true);
    list->SetCheck(2, 0, true);
    {
        ModalAnswerer answerer;
        answerer.expectBox(QCoreApplication::applicationName(), "Are you sure want to delete the data ?", QMessageBox::Yes);
        dlg->OnBnClickedDelete();
    }
    EXPECT_EQ(column(list, 1), (std::vector<std::string>{"D003", "D001"}));
    EXPECT_EQ(dlg->m_F_n_SelectedRow(), 0);
    clickRow(list, 1);
    {
        ModalAnswerer answerer;
        answerer.expectBox(QCoreApplication::applicationName(), "Are you sure want to delete the data ?", QMessageBox::Yes);
        dlg->OnBnClickedDelete();
    }
    EXPECT_EQ(column(list, 1), std::vector<std::string>{"D003"});
    EXPECT_EQ(childNames(dlg->m_F_r_Document(), "/root/Division"), std::vector<std::string>{"D003"});
    EXPECT_EQ(list->currentItem(), list->topLevelItem(0));
}

TEST(DivisionListDialogs, DoubleClickModifiesThatRowAndCancelDropsEverything) {
    CXmlObj doc = fixtureDocument();
    const std::string before = doc.m_F_s_GetXML();
    auto dlg = openDialog<CGroupMangDlg>(doc);
    CListCtrlEx* list = dlg->m_F_p_List();
    {
        ModalAnswerer answerer;
        answerer.expectDialog("Group Management   <Modify Group Setting>", [](QDialog* camera) {
            EXPECT_EQ(camera->findChild<QLineEdit*>("1130")->text(), "G000");
            camera->findChild<QLineEdit*>("1131")->setText("renamed");
            button(camera, "1")->click();
        });
        // Row 1 is G000. The signal names the row itself, so no click is needed first.
        emit list->itemDoubleClicked(list->topLevelItem(1), 2);
    }
    EXPECT_EQ(column(list, 2), (std::vector<std::string>{"g-one", "renamed"}));
    // OK of the inner dialog goes into the list dialog's working document and no further; Cancel
    // of the list dialog then closes that document with the rename in it.
    EXPECT_EQ(dlg->m_F_r_Document().m_F_s_GetValue("/root/Group/G000", "Name", ""), "renamed");
    button(dlg.get(), "2")->click();
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
    EXPECT_FALSE(dlg->m_F_r_Document().m_F_b_IsOpen());
    EXPECT_EQ(doc.m_F_s_GetXML(), before) << "the caller's document is its own";
}

// ---- the camera dialogs

TEST(DivisionCameraDialogs, StartFromTheElementAndTheRecorders) {
    const CXmlObj doc = fixtureDocument();
    auto dlg = openDialog<CDivisionMangChannlDlg>(doc, "D003");
    EXPECT_EQ(dlg->objectName(), "371");
    EXPECT_EQ(dlg->windowTitle(), "Division Management   <Modify Division Setting>");
    EXPECT_EQ(dlg->m_F_p_IdEdit()->text(), "D003");
    EXPECT_TRUE(dlg->m_F_p_IdEdit()->isReadOnly());
    EXPECT_EQ(dlg->m_F_p_NameEdit()->text(), "beta");
    EXPECT_EQ(dlg->m_F_p_RemarkEdit()->text(), "second");
    QComboBox* layout = dlg->m_F_p_Layout();
    ASSERT_NE(layout, nullptr);
    ASSERT_EQ(layout->count(), 7);
    EXPECT_EQ(layout->itemText(0), "Division 1");
    EXPECT_EQ(layout->itemText(6), "Division 64");
    // DivType is the index in the layout box, not a number of tiles: index 3 is the layout with
    // nine tiles, which gives the limit of 9 cameras.
    EXPECT_EQ(layout->currentIndex(), 3);
    EXPECT_EQ(dlg->m_F_n_Limit(), 9);

    CListCtrlEx* assigned = dlg->m_F_p_Assigned();
    EXPECT_EQ(assigned->objectName(), "1153");
    EXPECT_EQ(headings(assigned), (std::vector<std::string>{"", "ID", "Name", "NVR", "Cam", "Low bitrate", "Remark"}));
    EXPECT_EQ(widths(assigned), (std::vector<int>{21, 50, 150, 108, 136, 120, 100}));
    EXPECT_EQ(column(assigned, 1), (std::vector<std::string>{"C000", "C001"}));
    EXPECT_EQ(column(assigned, 2), (std::vector<std::string>{"hall", "gate"}));
    EXPECT_EQ(column(assigned, 3), (std::vector<std::string>{"NVR000", "NVR001"}));
    EXPECT_EQ(column(assigned, 4), (std::vector<std::string>{"Cam000", "Cam000"}));
    // hall is on a PC recorder and shows N/A; gate can have low bitrate and has it on, shown as O.
    EXPECT_EQ(column(assigned, 5), (std::vector<std::string>{"N/A", "O"}));
    EXPECT_EQ(column(assigned, 6), (std::vector<std::string>{"", "r-gate"}));

    CListCtrlEx* nvr = dlg->m_F_p_Nvr();
    EXPECT_EQ(headings(nvr).size(), 13u);
    EXPECT_EQ(widths(nvr)[10], 150);
    EXPECT_EQ(column(nvr, 0), (std::vector<std::string>{"N000", "N001"}));
    EXPECT_EQ(column(nvr, 3), (std::vector<std::string>{"Norvex HD", "Keldrax"}));
    // Name tables: known entries by name, the rest as the raw number.
    EXPECT_EQ(column(nvr, 6), (std::vector<std::string>{"Domain", "5"}));
    EXPECT_EQ(column(nvr, 9), (std::vector<std::string>{"7", "HTTP"}));
    EXPECT_EQ(column(nvr, 11), (std::vector<std::string>{"12", "0"}));

    // The first recorder's enabled cameras, ticked.
    CListCtrlEx* cameras = dlg->m_F_p_NvrCamera();
    EXPECT_EQ(headings(cameras), (std::vector<std::string>{"", "ID", "Name", "DstName", "Low bitrate", "Remark"}));
    EXPECT_EQ(column(cameras, 1), std::vector<std::string>{"C000"});
    EXPECT_EQ(column(cameras, 4), std::vector<std::string>{"N/A"});
    // Cameras arrive ticked, so pressing Add straight away takes the whole list of the current
    // recorder. Tests that want a single camera have to clear the ticks first.
    EXPECT_TRUE(cameras->GetCheck(0, 0));
    EXPECT_TRUE(dlg->m_F_p_AddButton()->isEnabled());
    EXPECT_TRUE(dlg->m_F_p_RemoveButton()->isEnabled());

    // New elements: the division is named after its id, the group too when added.
    auto fresh = openDialog<CDivisionMangChannlDlg>(doc, "D007", true);
    EXPECT_EQ(fresh->windowTitle(), "Division Management   <Add New Division>");
    EXPECT_EQ(fresh->m_F_p_NameEdit()->text(), "D007");
    EXPECT_EQ(fresh->m_F_p_Layout()->currentIndex(), 0);
    // A new division has no entries, so there is nothing for Remove to take.
    EXPECT_FALSE(fresh->m_F_p_RemoveButton()->isEnabled());
    auto group = openDialog<CGroupMangChannlDlg>(doc, "G005", true);
    EXPECT_EQ(group->objectName(), "359");
    EXPECT_EQ(group->windowTitle(), "Group Management   <Add New Group>");
    EXPECT_EQ(group->m_F_p_NameEdit()->text(), "G005");
    // Groups have no layout to choose, so callers must expect a null pointer here; the limit is a
    // fixed 64 instead.
    EXPECT_EQ(group->m_F_p_Layout(), nullptr);
    EXPECT_EQ(group->m_F_n_Limit(), 64);
    EXPECT_EQ(headings(group->m_F_p_Assigned())[3], "NVR");
    auto groupModify = openDialog<CGroupMangChannlDlg>(doc, "G001");
    EXPECT_EQ(groupModify->m_F_p_NameEdit()->text(), "g-one");
}

// The layout gives four places and two are taken, while recorder 1 offers three ticked cameras.
// Two are entered, then one box reports the rest.
TEST(DivisionCameraDialogs, TickedAddFillsUpToTheLimitThenSaysSoOnce) {
    const CXmlObj doc = fixtureDocument();
    auto dlg = openDialog<CDivisionMangChannlDlg>(doc, "D003");
    dlg->m_F_p_Layout()->setCurrentIndex(1);    // four tiles, two taken
    // Called by hand so that the limit follows the new index before Add is tried.
    dlg->OnCbnSelchangeLayout();
    clickRow(dlg->m_F_p_Nvr(), 1);
    ASSERT_EQ(dlg->m_F_p_NvrCamera()->topLevelItemCount(), 3);
    {
        ModalAnswerer answerer;
        answerer.expectBox("Error", "Camera Max!");
        dlg->OnBnClickedAdd();
    }
    CXmlObj& working = dlg->m_F_r_Document();
    // New entries go on after the largest key. gate is entered again as C002 although C001 already
    // names recorder 1, camera 0: Add does not look for duplicates.
    EXPECT_EQ(childNames(working, "/root/Division/D003"), (std::vector<std::string>{"C000", "C001", "C002", "C003"}));
    EXPECT_EQ(attributeNames(working, "/root/Division/D003/C002"),
              (std::vector<std::string>{"NVR", "Cam", "LowBitrate", "Remark"}));
    EXPECT_EQ(working.m_F_s_GetValue("/root/Division/D003/C002", "NVR", ""), "1");
    EXPECT_EQ(working.m_F_s_GetValue("/root/Division/D003/C002", "Cam", ""), "0");
    EXPECT_EQ(working.m_F_s_GetValue("/root/Division/D003/C002", "LowBitrate", ""), "1");
    EXPECT_EQ(working.m_F_s_GetValue("/root/Division/D003/C002", "Remark", ""), "r-gate");
    EXPECT_EQ(working.m_F_s_GetValue("/root/Division/D003/C003", "Cam", ""), "1");
    EXPECT_EQ(working.m_F_s_GetValue("/root/Division/D003/C003", "LowBitrate", ""), "0");
    EXPECT_EQ(dlg->m_F_p_Assigned()->topLevelItemCount(), 4);
    EXPECT_FALSE(dlg->m_F_p_AddButton()->isEnabled());
}

TEST(DivisionCameraDialogs, SingleAddRemoveAndThePcRecordersBitrate) {
    const CXmlObj doc = fixtureDocument();
    auto dlg = openDialog<CGroupMangChannlDlg>(doc, "G000");
    // No tick anywhere: the selected camera only, twice (two entries).
    clickRow(dlg->m_F_p_Nvr(), 1);
    CListCtrlEx* cameras = dlg->m_F_p_NvrCamera();
    // The ticks have to go first, because a ticked camera takes precedence over the selected one.
    for (int row = 0; row < cameras->topLevelItemCount(); ++row)
        cameras->SetCheck(row, 0, false);
    clickRow(cameras, 1);
    dlg->OnBnClickedAdd();
    dlg->OnBnClickedAdd();
    EXPECT_EQ(column(dlg->m_F_p_Assigned(), 2), (std::vector<std::string>{"gate", "door", "door"}));
    EXPECT_EQ(column(dlg->m_F_p_Assigned(), 1), (std::vector<std::string>{"C000", "C001", "C002"}));
    // A PC recorder's camera is entered without low bitrate whatever the camera says.
    clickRow(dlg->m_F_p_Nvr(), 0);
    // Choosing the other recorder refills the camera list with fresh ticks, so hall is added
    // without clicking it.
    dlg->OnBnClickedAdd();
    EXPECT_EQ(dlg->m_F_r_Document().m_F_s_GetValue("/root/Group/G000/C003", "LowBitrate", ""), "0");
    EXPECT_EQ(dlg->m_F_r_Document().m_F_s_GetValue("/root/Group/G000/C003", "Remark", ""), "r-hall");

    // Remove: the ticked entries, else the remembered one.
    CListCtrlEx* assigned = dlg->m_F_p_Assigned();
    // Rows 1 and 3 are C001 and C003. The entries left keep their keys and are not renumbered, so
    // row 1 is C002 afterwards.
    assigned->SetCheck(1, 0, true);
    assigned->SetCheck(3, 0, true);
    dlg->OnBnClickedRemove();
    EXPECT_EQ(column(assigned, 1), (std::vector<std::string>{"C000", "C002"}));
    EXPECT_EQ(assigned->currentItem(), assigned->topLevelItem(0));
    clickRow(assigned, 1);
    dlg->OnBnClickedRemove();
    EXPECT_EQ(column(assigned, 1), std::vector<std::string>{"C000"});
    EXPECT_EQ(childNames(dlg->m_F_r_Document(), "/root/Group/G000"), std::vector<std::string>{"C000"});
}

// One case of the entry-key rule: the keys already under the element, in document order, and the
// key the next Add must use.
struct KeyCase {
    bool division;
    std::vector<std::string> keys;
    const char* expected;
};
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.expected; }

class DivisionEntryKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(DivisionEntryKey, FollowsTheLargestElseTheSmallestFree) {
    const KeyCase& c = GetParam();
    CXmlObj doc = fixtureDocument();
    const std::string path = c.division ? "/root/Division/D009" : "/root/Group/G009";
    if (c.division)
        doc.m_F_b_SetValue(path, "DivType", 6);
    for (const std::string& key : c.keys)
        doc.m_F_b_SetValue(path + "/" + key, "NVR", 0);
    std::unique_ptr<CDivGroupMangChannlDlg> dlg =
        c.division ? std::unique_ptr<CDivGroupMangChannlDlg>(openDialog<CDivisionMangChannlDlg>(doc, "D009"))
                   : std::unique_ptr<CDivGroupMangChannlDlg>(openDialog<CGroupMangChannlDlg>(doc, "G009"));
    // The first recorder is current and has one enabled camera, ticked from the start, so this
    // adds exactly one entry.
    dlg->OnBnClickedAdd();
    std::vector<std::string> keys = childNames(dlg->m_F_r_Document(), path);
    ASSERT_EQ(keys.size(), c.keys.size() + 1);
    // The new entry is appended as the last child even when its number is smaller than the others,
    // as with C000 after C063.
    EXPECT_EQ(keys.back(), c.expected);
}

// Same rule as for ids, with 63 as the last number: 0, 1 and 5 give C006 and leave the gap, while
// a taken C063 sends the search back to the smallest free key, so C000, C063 and C001 give C002.
const KeyCase kKeys[] = {
    {true, {}, "C000"},
    {true, {"C000", "C001", "C005"}, "C006"},
    {false, {"C063"}, "C000"},
    {false, {"C000", "C063", "C001"}, "C002"},
    {true, {"C000", "C063"}, "C001"},
};
// C000 is expected by two cases, so the kind and the number of keys are put into the name to keep
// the names apart.
INSTANTIATE_TEST_SUITE_P(Rule, DivisionEntryKey, ::testing::ValuesIn(kKeys), [](const auto& info) {
    return std::string(info.param.division ? "Division" : "Group") + info.param.expected +
           std::to_string(info.param.keys.size());
});

// The recorder and camera numbers an added entry gets from the keys: the key after its first
// character read as _wtoi reads it (a sign, digits up to the first other character, saturated).
struct NumberCase {
    // Becomes the test's name, so it may hold letters, digits and underscores but no spaces or
    // hyphens.
    const char* name;
    const char* recorderKey;
    const char* cameraKey;
    // Expected values are texts, compared with the attributes as they are written.
    const char* nvr;
    const char* cam;
};
void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.name; }

class EntryNumbers : public ::testing::TestWithParam<NumberCase> {};

TEST_P(EntryNumbers, AreTheKeysReadAsSignedSaturatedNumbers) {
    const NumberCase& c = GetParam();
    CXmlObj doc = fixtureDocument();
    const std::string recorder = std::string("/root/NVR/") + c.recorderKey;
    doc.m_F_b_SetValue(recorder, "Type", 1);
    // The camera has to be enabled, or the dialog would not list it.
    doc.m_F_b_SetValue(recorder + "/" + c.cameraKey, "Enable", 1);
    auto dlg = openDialog<CGroupMangChannlDlg>(doc, "G009", true);
    clickRow(dlg->m_F_p_Nvr(), 2);   // after the fixture's two recorders
    // Stops the test if the clicked row is not the added recorder; the numbers checked below would
    // then belong to another camera.
    ASSERT_EQ(column(dlg->m_F_p_NvrCamera(), 1), std::vector<std::string>{c.cameraKey});
    dlg->OnBnClickedAdd();
    EXPECT_EQ(dlg->m_F_r_Document().m_F_s_GetValue("/root/Group/G009/C000", "NVR", ""), c.nvr);
    EXPECT_EQ(dlg->m_F_r_Document().m_F_s_GetValue("/root/Group/G009/C000", "Cam", ""), c.cam);
}

// "N-05" gives -5 and "C7a" stops at the letter and gives 7. A key without digits, such as "Nx" or
// "C-", gives 0. 99999999999 does not fit in 32 bits and is held at 2147483647, and the negative
// one at -2147483648.
const NumberCase kNumbers[] = {
    {"Plain", "N003", "C012", "3", "12"},
    {"Signed", "N-05", "C-007", "-5", "-7"},
    {"DigitsThenLetters", "N12ab", "C7a", "12", "7"},
    {"NoDigits", "Nx", "C-", "0", "0"},
    {"PastTheRange", "N99999999999", "C-99999999999", "2147483647", "-2147483648"},
};
INSTANTIATE_TEST_SUITE_P(Keys, EntryNumbers, ::testing::ValuesIn(kNumbers),
                         [](const auto& info) { return std::string(info.param.name); });

// Three dialogs on the same source document: an existing division that is refused twice before it
// passes, a new division without cameras, and a new group. accept() is called directly, as the OK
// button would do.
TEST(DivisionCameraDialogs, OkChecksInOrderAndWritesTheElement) {
    const CXmlObj doc = fixtureDocument();
    {
        // A smaller layout only disables Add; OK refuses while there are too many cameras.
        auto dlg = openDialog<CDivisionMangChannlDlg>(doc, "D003");
        // Index 0 has one tile and two cameras are assigned. The change of layout keeps both
        // entries; reducing them is left to the user.
        dlg->m_F_p_Layout()->setCurrentIndex(0);
        dlg->OnCbnSelchangeLayout();
        EXPECT_FALSE(dlg->m_F_p_AddButton()->isEnabled());
        EXPECT_EQ(dlg->m_F_p_Assigned()->topLevelItemCount(), 2);
        ModalAnswerer answerer;
        answerer.expectBox("Error", "Camera Max!");
        dlg->accept();
        // A refused OK leaves the dialog open with its data, so the same dialog can be corrected
        // and tried again.
        EXPECT_NE(dlg->result(), QDialog::Accepted);
        // An empty name next.
        dlg->m_F_p_Layout()->setCurrentIndex(1);
        dlg->m_F_p_NameEdit()->clear();
        answerer.expectBox("NVR Error!", "Data Error!");   // no language file: the caption's default
        dlg->accept();
        EXPECT_NE(dlg->result(), QDialog::Accepted);
        // Blanks around the name are kept as typed; just an empty name is refused.
        dlg->m_F_p_NameEdit()->setText(" b ");
        dlg->accept();
        EXPECT_EQ(dlg->result(), QDialog::Accepted);
        EXPECT_EQ(dlg->m_F_r_Document().m_F_s_GetValue("/root/Division/D003", "Name", ""), " b ");
        // The layout index is stored, 1 for four tiles, whereas Count is the number of assigned
        // cameras, here 2.
        EXPECT_EQ(dlg->m_F_r_Document().m_F_s_GetValue("/root/Division/D003", "DivType", ""), "1");
        EXPECT_EQ(dlg->m_F_r_Document().m_F_s_GetValue("/root/Division/D003", "Count", ""), "2");
    }
    {
        // A new division without cameras: asked, No keeps it open, Yes writes Count 0.
        auto dlg = openDialog<CDivisionMangChannlDlg>(doc, "D007", true);
        ModalAnswerer answerer;
        answerer.expectBox("Error", "No Camera!", QMessageBox::No);
        dlg->accept();
        EXPECT_NE(dlg->result(), QDialog::Accepted);
        // Answering No must leave no entries behind in the working document.
        EXPECT_TRUE(childNames(dlg->m_F_r_Document(), "/root/Division/D007").empty());
        answerer.expectBox("Error", "No Camera!", QMessageBox::Yes);
        dlg->m_F_p_RemarkEdit()->setText("new");
        dlg->accept();
        EXPECT_EQ(dlg->result(), QDialog::Accepted);
        EXPECT_EQ(attributeNames(dlg->m_F_r_Document(), "/root/Division/D007"),
                  (std::vector<std::string>{"Count", "DivType", "Name", "Remark"}));
        EXPECT_EQ(dlg->m_F_r_Document().m_F_s_GetValue("/root/Division/D007", "Count", ""), "0");
        EXPECT_EQ(dlg->m_F_r_Document().m_F_s_GetValue("/root/Division/D007", "Name", ""), "D007");
        EXPECT_EQ(dlg->m_F_r_Document().m_F_s_GetValue("/root/Division/D007", "DivType", ""), "0");
    }
    {
        auto dlg = openDialog<CGroupMangChannlDlg>(doc, "G005", true);
        // One camera is added first, so OK has no question to ask and no answerer is needed. A
        // group gets no DivType attribute.
        dlg->OnBnClickedAdd();
        dlg->accept();
        EXPECT_EQ(dlg->result(), QDialog::Accepted);
        EXPECT_EQ(attributeNames(dlg->m_F_r_Document(), "/root/Group/G005"),
                  (std::vector<std::string>{"Count", "Name", "Remark"}));
        EXPECT_EQ(dlg->m_F_r_Document().m_F_s_GetValue("/root/Group/G005", "Count", ""), "1");
    }
}

TEST(DivisionCameraDialogs, AnUnknownLayoutHasToBeChosen) {
    CXmlObj doc = fixtureDocument();
    // Gives D010 a camera, so the question about a division without cameras cannot come up in
    // place of the layout error.
    doc.m_F_b_SetValue("/root/Division/D010/C000", "NVR", 1);
    auto dlg = openDialog<CDivisionMangChannlDlg>(doc, "D010");
    EXPECT_EQ(dlg->m_F_p_Layout()->currentIndex(), -1);
    // With no layout selected the limit is 0. The one camera is over that already, yet OK reports
    // the data error rather than "Camera Max!", so the missing layout is what the user is told
    // about.
    EXPECT_EQ(dlg->m_F_n_Limit(), 0);
    EXPECT_FALSE(dlg->m_F_p_AddButton()->isEnabled());
    {
        ModalAnswerer answerer;
        answerer.expectBox("NVR Error!", "Data Error!");   // no language file: the caption's default
        dlg->accept();
    }
    EXPECT_NE(dlg->result(), QDialog::Accepted);
    // A layout has to be picked by the user; OK does not fall back to a default. Its index 2 is
    // what DivType then holds in place of the unknown value.
    dlg->m_F_p_Layout()->setCurrentIndex(2);
    dlg->OnCbnSelchangeLayout();
    EXPECT_TRUE(dlg->m_F_p_AddButton()->isEnabled());
    dlg->accept();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(dlg->m_F_r_Document().m_F_s_GetValue("/root/Division/D010", "DivType", ""), "2");
}

TEST(DivisionCameraDialogs, CancelClosesTheWorkingCopy) {
    CXmlObj doc = fixtureDocument();
    const std::string before = doc.m_F_s_GetXML();
    auto dlg = openDialog<CDivisionMangChannlDlg>(doc, "D003");
    // Both handlers change the working copy before Cancel, so the comparison with the source text
    // below covers real edits.
    dlg->OnBnClickedAdd();
    dlg->OnBnClickedRemove();
    button(dlg.get(), "2")->click();
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
    EXPECT_FALSE(dlg->m_F_r_Document().m_F_b_IsOpen());
    EXPECT_EQ(doc.m_F_s_GetXML(), before);
    // Without a working document Add and Remove do nothing.
    dlg->OnBnClickedAdd();
    dlg->OnBnClickedRemove();
    EXPECT_FALSE(dlg->m_F_r_Document().m_F_b_IsOpen());
}

} // namespace
} // namespace dud::test
