// The place dialog inside the setting dialog: its list and filters, Add with its limits and index
// rule, Remove with everything below, reuse of a removed place, Modify, Preview, the OK check and
// Cancel; then what the setting dialog makes of it in the tree, the tables and the file.
#include "EMapSettingFixture.h"

#include <QCheckBox>
#include <QLineEdit>

namespace dud::test {
namespace {

using Names = std::vector<std::string>;
constexpr int kPlaces = CDlgEMapManagement::vs_nCmdPlaces;
// Column positions in the dialog's list, which has seven columns. Cells and rows are looked up by
// these numbers, so a moved column has to be followed here.
constexpr int kClass = 1, kName = 2, kPlaceCount = 3, kCamCount = 4, kMapImage = 5;

// A test works in stages: places() runs the dialog, the tree and icons are checked once it has
// closed, and pressOk() on the setting dialog then writes the file that saved() reads. `chosen`
// holds the pictures the chooser will return and `choices` counts how often it was asked; with
// nothing in `chosen`, the chooser acts as cancelled.
class PlaceDialogTest : public SettingFixture {
protected:
    // Runs the place dialog from the root map's menu with `act` inside it.
    void places(std::function<void(CDlgPlaceMang*)> act) {
        // Each `act` below ends by closing the dialog itself, through OnOK(), reject() or the
        // Cancel button.
        inDialog<CDlgPlaceMang>("/root/Map", kPlaces, "Place Configuration", std::move(act));
    }
    // Selects the row by its name and then loads that place into the path field, the name field
    // and the preview, overwriting what they held.
    static void selectName(CDlgPlaceMang* d, const char* name) {
        const int row = rowOf(d->m_F_p_List(), kName, QString::fromUtf8(name));
        ASSERT_GE(row, 0) << name;
        selectListRow(d->m_F_p_List(), row);
        d->m_S_ShowSelectedPlace();
    }
    // The parent has to be selected before the name is typed, because selecting a row puts that
    // row's own name into the field. The other way round, Add would use the parent's name.
    static void add(CDlgPlaceMang* d, const char* parent, const char* name) {
        selectName(d, parent);
        in<QLineEdit>(d, "6015")->setText(QString::fromUtf8(name));
        d->OnAdd();
    }
};

TEST_F(PlaceDialogTest, ListsEveryPlaceWithItsClassAndFiltersByLayer) {
    writeMap(mapText());
    open();
    places([&](CDlgPlaceMang* d) {
        CListCtrlEx* list = d->m_F_p_List();
        EXPECT_EQ(d->windowTitle(), "Place Configuration");
        for (const char* id : {"6016", "6017", "6022", "6005", "1", "2"})
            EXPECT_FALSE(in<QPushButton>(d, id)->icon().isNull()) << id;
        EXPECT_EQ(list->columnCount(), 7);
        EXPECT_EQ(list->headerItem()->text(kPlaceCount), "Place Count");
        // The class column joins the names from the root down with slashes, and rows come parent
        // first, so the sub-place sits between Building and Garage.
        EXPECT_EQ(columnTexts(list, kClass), (Names{"Map", "Map/Building", "Map/Building/Floor", "Map/Garage"}));
        EXPECT_EQ(columnTexts(list, kCamCount), (Names{"0", "2", "1", "1"}));
        EXPECT_EQ(cell(list, 1, kMapImage), pictureA);
        EXPECT_EQ(d->m_F_p_Preview()->size(), QSize(325, 153));

        // The root map's row: nothing to remove, rename or picture.
        selectName(d, "Map");
        for (const char* id : {"6017", "6022", "6005"})
            EXPECT_FALSE(in<QPushButton>(d, id)->isEnabled()) << id;
        EXPECT_EQ(in<QLineEdit>(d, "6015")->text(), "");
        EXPECT_EQ(d->m_F_p_Preview()->vm_nLoaded, 0);
        selectName(d, "Floor");
        EXPECT_TRUE(in<QPushButton>(d, "6017")->isEnabled());
        EXPECT_EQ(in<QLineEdit>(d, "6029")->text(), "Map/Building/Floor");
        EXPECT_EQ(in<QLineEdit>(d, "6015")->text(), "Floor");
        EXPECT_EQ(d->m_F_p_Preview()->vm_nLoaded, 1);
        // The picture is drawn over the whole 325 by 153 preview.
        EXPECT_EQ(d->m_F_p_Preview()->m_rcDraw, QRect(0, 0, 325, 153));

        // "Layer 2" off hides the sub-place but never the root map.
        auto* layer2 = in<QCheckBox>(d, "6034");
        EXPECT_EQ(layer2->text(), "Layer 2");
        layer2->setChecked(false);
        // Floor is the one place of layer 2. The other box, 6033, does the same for layer 1, which
        // holds Building and Garage.
        EXPECT_EQ(columnTexts(list, kName), (Names{"Map", "Building", "Garage"}));
        in<QCheckBox>(d, "6033")->setChecked(false);
        EXPECT_EQ(columnTexts(list, kName), (Names{"Map"}));
        layer2->setChecked(true);
        // Each box filters its own layer alone, so Floor comes back although its parent Building
        // is still hidden.
        EXPECT_EQ(columnTexts(list, kName), (Names{"Map", "Floor"}));
        d->reject();
    });
}

// One refused Add. `name` also becomes the end of the test's name, so it may hold only letters,
// digits and underscores.
struct AddCase {
    const char* name;
    const char* parent;     // the row selected before Add
    const char* newName;
    const char* message;    // empty: added
};

// GoogleTest finds this overload by the argument's type and prints the case name in its output
// instead of the raw bytes of the struct.
void PrintTo(const AddCase& c, std::ostream* os) {
    *os << c.name;
}

// PlaceDialogTest already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class PlaceAddLimitTest : public PlaceDialogTest, public ::testing::WithParamInterface<AddCase> {};

// A map whose place Full has P000..P015 and whose place Deep goes three layers down.
std::string limitMap(const std::string& picture) {
    // The children get the keys P000 to P015 from %03d. The places here all have a picture,
    // because OK refuses a place without one and the tests need the dialog to close without a
    // message.
    std::string full;
    for (int i = 0; i < 16; ++i)
        full += QString::asprintf(R"(<P%03d Name="F%d" Type="2" Layer="2" MapPath="%s"/>)", i, i, picture.c_str())
                    .toStdString();
    return R"(<root><Map Name="Map" Type="0" Layer="0" PlaceCount="2">
      <P000 Name="Full" Type="1" Layer="1" PlaceCount="16" MapPath=")" + picture + R"(">)" + full + R"(</P000>
      <P001 Name="Deep" Type="1" Layer="1" PlaceCount="1" MapPath=")" + picture + R"(">
        <P000 Name="Deep2" Type="2" Layer="2" PlaceCount="1" MapPath=")" + picture + R"(">
          <P000 Name="Deep3" Type="2" Layer="3" MapPath=")" + picture + R"("/></P000></P001></Map></root>)";
}

// The three cases share one map, and each runs the same path: a refused Add, one error box, then
// OK with nothing to apply.
TEST_P(PlaceAddLimitTest, AddReportsItsLimitsAndChangesNothing) {
    const AddCase& c = GetParam();
    writeMap(limitMap(pictureA.toStdString()));
    open();
    const size_t before = dialog->m_F_o_Places().size();
    places([&](CDlgPlaceMang* d) {
        PromptCatcher prompts;
        // A picture is ready, so a chooser opened too early would succeed and be counted. The zero
        // in `choices` below therefore shows that the limits are checked first.
        chosen = {pictureB};
        add(d, c.parent, c.newName);
        ASSERT_TRUE(waitUntil([&] { return !prompts.texts.isEmpty(); }));
        EXPECT_EQ(prompts.titles, QStringList{"Error"});
        EXPECT_EQ(prompts.texts, QStringList{QString::fromLatin1(c.message)});
        EXPECT_EQ(choices, 0) << "no picture is asked for";
        // The list has one row for each place, the root map included, so both counts agree while
        // nothing is added.
        EXPECT_EQ(d->m_F_p_List()->topLevelItemCount(), int(before));
        d->OnOK();
    });
    EXPECT_EQ(dialog->m_F_o_Places().size(), before);
    EXPECT_EQ(item("/root/Map/P000")->text(0), "Full");
}

// A child of Deep3, which is on layer 3, would be on layer 4. Full already holds indexes 0 to 15,
// leaving no seventeenth place. The empty name is tried under Deep, where neither limit applies.
INSTANTIATE_TEST_SUITE_P(Limits, PlaceAddLimitTest,
                         ::testing::Values(AddCase{"EmptyName", "Deep", "", "Place Name Is Empty!"},
                                           AddCase{"BelowLayerThree", "Deep3", "X", "Place Layout Max!"},
                                           AddCase{"SixteenSiblings", "Full", "X", "Place Max!"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlaceDialogTest, AFullParentTakesTheSmallestFreeIndexAfterARemoval) {
    writeMap(limitMap(pictureA.toStdString()));
    open();
    places([&](CDlgPlaceMang* d) {
        selectName(d, "F3");
        d->OnRemove();
        // The parent's count falls as soon as the place is removed, before OK. Without that the
        // Add below would still meet the limit of sixteen.
        EXPECT_EQ(cell(d->m_F_p_List(), rowOf(d->m_F_p_List(), kName, "Full"), kPlaceCount), "15");
        chosen = {pictureB};
        add(d, "Full", "Fresh");
        EXPECT_EQ(cell(d->m_F_p_List(), rowOf(d->m_F_p_List(), kName, "Full"), kPlaceCount), "16");
        d->OnOK();
    });
    // The removed F3's object came back as Fresh: one item, at (0, 0), the new name and picture.
    ASSERT_NE(item("/root/Map/P000/P003"), nullptr);
    EXPECT_EQ(item("/root/Map/P000/P003")->text(0), "Fresh");
    EXPECT_EQ(icon("/root/Map/P000/P003")->m_F_o_GetInfo().sMapPath, pictureB.toStdString());
    EXPECT_EQ(icon("/root/Map/P000/P003")->pos(), QPoint(0, 0));
    // Seventeen would mean that the old F3 item was left beside the new one.
    EXPECT_EQ(item("/root/Map/P000")->childCount(), 16);
    pressOk();
    EXPECT_EQ(saved().m_F_s_GetValue("/root/Map/P000/P003", "Name", ""), "Fresh");
    EXPECT_EQ(saved().m_F_n_GetValueInt("/root/Map/P000", "PlaceCount", -1), 16);
}

// In a hand-edited file a key such as P011 starts with another's (P01) without lying below it.
TEST_F(PlaceDialogTest, APlaceWhoseKeyStartsLikeAnothersIsNotBelowIt) {
    // The path of each child of P011 begins with the text "/root/Map/P01". A bare prefix
    // comparison would count those sixteen as children of One and refuse Hall with "Place Max!".
    const std::string a = pictureA.toStdString();
    std::string full;
    for (int i = 0; i < 16; ++i)
        full += QString::asprintf(R"(<P%03d Name="W%d" Type="2" Layer="2" MapPath="%s"/>)", i, i, a.c_str()).toStdString();
    writeMap(R"(<root><Map Name="Map" Type="0" Layer="0" PlaceCount="2">
      <P01 Name="One" Type="1" Layer="1" MapPath=")" + a + R"("/>
      <P011 Name="Eleven" Type="1" Layer="1" PlaceCount="16" MapPath=")" + a + R"(">)" + full + "</P011></Map></root>");
    open();
    places([&](CDlgPlaceMang* d) {
        PromptCatcher prompts;
        chosen = {pictureB};
        add(d, "One", "Hall");
        settle();
        EXPECT_TRUE(prompts.texts.isEmpty()) << prompts.texts.join(", ").toStdString();
        d->OnOK();
    });
    // One had no child of its own, so its first place gets index 0.
    ASSERT_NE(item("/root/Map/P01/P000"), nullptr);
    EXPECT_EQ(item("/root/Map/P01/P000")->text(0), "Hall");
    EXPECT_EQ(item("/root/Map/P011")->childCount(), 16);
}

TEST_F(PlaceDialogTest, PlacesAddedUnderNewPlacesJoinTheTreeAndTheFile) {
    writeMap(mapText());
    open();
    places([&](CDlgPlaceMang* d) {
        // The pictures are handed out in order, one per Add: pictureA goes to North and pictureB
        // to Wing, as the saved MapPath confirms at the end.
        chosen = {pictureA, pictureB};
        add(d, "Map", "North");
        EXPECT_EQ(in<QLineEdit>(d, "6015")->text(), "") << "the name field is emptied";
        // North exists only inside the open dialog so far, yet it must already serve as a parent.
        add(d, "North", "Wing");
        EXPECT_EQ(columnTexts(d->m_F_p_List(), kClass),
                  (Names{"Map", "Map/Building", "Map/Building/Floor", "Map/Garage", "Map/North", "Map/North/Wing"}));
        EXPECT_EQ(cell(d->m_F_p_List(), 0, kPlaceCount), "3");
        d->OnOK();
    });
    // Building and Garage hold P000 and P001, so North becomes P002 and Wing starts again at P000
    // below it.
    ASSERT_NE(item("/root/Map/P002/P000"), nullptr);
    EXPECT_EQ(item("/root/Map/P002/P000")->parent(), item("/root/Map/P002"));
    EXPECT_EQ(item("/root/Map/P002")->parent(), item("/root/Map"));
    EXPECT_TRUE(item("/root/Map/P002/P000")->font(0).bold());
    const stDef_Position& north = icon("/root/Map/P002")->m_F_o_GetInfo();
    const stDef_Position& wing = icon("/root/Map/P002/P000")->m_F_o_GetInfo();
    // Type and layer follow from the parent: a place under the root map gets 1 and 1, one below
    // that gets 2 and 2.
    EXPECT_EQ(north.nType, 1);
    EXPECT_EQ(north.nLayer, 1);
    EXPECT_EQ(north.nPlaceCount, 1);
    EXPECT_EQ(wing.nType, 2);
    EXPECT_EQ(wing.nLayer, 2);
    // The icon has to be a child of the map area, since it is drawn and positioned there.
    EXPECT_EQ(icon("/root/Map/P002/P000")->parentWidget(), dialog->m_F_p_GetContainer());

    // The new place's map shows its new child.
    click("/root/Map/P002");
    EXPECT_EQ(shown(), Names{"/root/Map/P002/P000"});
    pressOk();
    const CXmlObj xml = saved();
    EXPECT_EQ(xml.m_F_s_GetValue("/root/Map/P002/P000", "Name", ""), "Wing");
    EXPECT_EQ(xml.m_F_s_GetValue("/root/Map/P002/P000", "MapPath", ""), pictureB.toStdString());
    EXPECT_EQ(xml.m_F_n_GetValueInt("/root/Map", "PlaceCount", -1), 3);
}

TEST_F(PlaceDialogTest, RemovingAPlaceTakesEverythingBelowItAndReuseStartsClean) {
    writeMap(mapText());
    open();
    // The icon is remembered so that the check after OK can show that the same object was reused,
    // not merely the same path.
    CWndPosition* garage = icon("/root/Map/P001");
    places([&](CDlgPlaceMang* d) {
        // Garage (the largest index) goes and comes back as Depot: P001 again, same object.
        selectName(d, "Garage");
        d->OnRemove();
        EXPECT_EQ(cell(d->m_F_p_List(), 0, kPlaceCount), "1");
        chosen = {pictureA};
        add(d, "Map", "Depot");
        selectName(d, "Building");
        d->OnRemove();
        EXPECT_EQ(columnTexts(d->m_F_p_List(), kName), (Names{"Map", "Depot"}));
        // The root's count goes from 2 to 1 with Garage removed, to 2 with Depot added and back to
        // 1 with Building removed.
        EXPECT_EQ(cell(d->m_F_p_List(), 0, kPlaceCount), "1");
        d->OnOK();
    });
    EXPECT_EQ(icon("/root/Map/P000"), nullptr);
    EXPECT_EQ(icon("/root/Map/P000/P000"), nullptr);
    // The map began with four cameras: two in Building, one in Floor and one in Garage. Garage's
    // must not come back when its object is reused as Depot.
    EXPECT_EQ(dialog->m_F_o_Cameras().size(), 0u) << "cameras below the removed place and of the reused one";
    EXPECT_EQ(icon("/root/Map/P001"), garage);
    EXPECT_EQ(item("/root/Map/P001")->text(0), "Depot");
    EXPECT_EQ(item("/root/Map/P001")->childCount(), 0);
    EXPECT_EQ(garage->pos(), QPoint(0, 0));
    EXPECT_EQ(children(tree->topLevelItem(0)), Names{"Depot"});
    pressOk();
    const std::string text = fileText();
    // Searching the raw text finds leftovers at any path, which a lookup of the old keys alone
    // would miss.
    EXPECT_EQ(text.find("Building"), std::string::npos);
    EXPECT_EQ(text.find("Floor"), std::string::npos);
    const CXmlObj xml = saved();
    std::vector<std::string> keys;
    // Depot must have no child elements in the file, so nothing of Garage's camera was written
    // under the reused key.
    xml.m_F_n_GetChildKey("/root/Map/P001", keys);
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(xml.m_F_s_GetValue("/root/Map/P001", "MapPath", ""), pictureA.toStdString());
    EXPECT_EQ(xml.m_F_n_GetValueInt("/root/Map", "PlaceCount", -1), 1);
}

TEST_F(PlaceDialogTest, OkWantsAPictureForEveryPlaceExceptOneNamedMap) {
    writeMap(mapText());
    open();
    places([&](CDlgPlaceMang* d) {
        PromptCatcher prompts;
        add(d, "Garage", "Bare");   // the chooser is cancelled: added without picture
        EXPECT_EQ(choices, 1);
        EXPECT_GE(rowOf(d->m_F_p_List(), kName, "Bare"), 0);
        // The check stops OK at the place without a picture, and the dialog stays open so that the
        // user can put it right.
        d->OnOK();
        ASSERT_TRUE(waitUntil([&] { return prompts.texts.size() == 1; }));
        EXPECT_EQ(prompts.texts.constFirst(), "Map Image Is Empty!");
        EXPECT_TRUE(d->isVisible());
        // Renamed "Map" it passes without a picture.
        selectName(d, "Bare");
        in<QLineEdit>(d, "6015")->setText("Map");
        // The typed name reaches the place only through Modify. The exemption then goes by that
        // name alone, since this is a sub-place of Garage and not the root map.
        d->OnModify();
        d->OnOK();
        EXPECT_FALSE(d->isVisible());
        EXPECT_EQ(prompts.texts.size(), 1);
    });
    EXPECT_EQ(item("/root/Map/P001/P000")->text(0), "Map");
}

TEST_F(PlaceDialogTest, PreviewAndModifyReachTheIconsOnlyOnOk) {
    writeMap(mapText());
    open();
    places([&](CDlgPlaceMang* d) {
        selectName(d, "Garage");
        chosen = {pictureA};
        d->OnPreview();
        // Preview stores the chosen picture with the place as well as drawing it, so the list
        // shows the new path at once.
        EXPECT_EQ(cell(d->m_F_p_List(), rowOf(d->m_F_p_List(), kName, "Garage"), kMapImage), pictureA);
        EXPECT_EQ(d->m_F_p_Preview()->grab().toImage().pixelColor(5, 5), QColor(Qt::green));
        in<QLineEdit>(d, "6015")->setText("Car Park");
        d->OnModify();
        EXPECT_EQ(columnTexts(d->m_F_p_List(), kClass)[3], "Map/Car Park");
        // The list above already shows the new name while the icon's record keeps the old one. The
        // edits are held in the dialog, which is what lets Cancel drop them.
        EXPECT_EQ(icon("/root/Map/P001")->m_F_o_GetInfo().sName, "Garage") << "pending until OK";
        d->OnOK();
    });
    EXPECT_EQ(item("/root/Map/P001")->text(0), "Car Park");
    EXPECT_EQ(icon("/root/Map/P001")->m_F_o_GetInfo().sMapPath, pictureA.toStdString());
    // Modify keeps the place's children, in contrast to removing a place and reusing its key,
    // which drops them.
    EXPECT_EQ(item("/root/Map/P001")->childCount(), 1) << "its camera stays";
    pressOk();
    EXPECT_EQ(saved().m_F_s_GetValue("/root/Map/P001", "Name", ""), "Car Park");
}

TEST_F(PlaceDialogTest, CancelUndoesMarksAddedPlacesAndPendingEdits) {
    writeMap(mapText());
    open();
    const size_t before = dialog->m_F_o_Places().size();
    // Leaves three kinds of change pending at the same time, a rename, an added place and a
    // removal with everything below it, so that Cancel has to undo them together.
    places([&](CDlgPlaceMang* d) {
        selectName(d, "Building");
        in<QLineEdit>(d, "6015")->setText("Renamed");
        d->OnModify();
        chosen = {pictureA};
        add(d, "Garage", "Extra");
        // The list already goes by the pending name, so the place can no longer be found as
        // "Building".
        selectName(d, "Renamed");
        d->OnRemove();
        in<QPushButton>(d, "2")->click();
    });
    EXPECT_EQ(dialog->m_F_o_Places().size(), before);
    // No place may keep its removal mark or stay outside the map area. A mark left behind would
    // still count as a removal after the user had cancelled it.
    for (const auto& [path, i] : dialog->m_F_o_Places()) {
        EXPECT_FALSE(i->vm_bRemove) << path;
        EXPECT_EQ(i->parentWidget(), dialog->m_F_p_GetContainer()) << path;
    }
    EXPECT_EQ(item("/root/Map/P000")->text(0), "Building");
    EXPECT_EQ(icon("/root/Map/P000")->m_F_o_GetInfo().sName, "Building");
    // Floor and the two cameras of Building are still there.
    EXPECT_EQ(item("/root/Map/P000")->childCount(), 3);
}

} // namespace
} // namespace dud::test
