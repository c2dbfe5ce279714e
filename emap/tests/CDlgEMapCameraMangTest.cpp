// The map camera dialog inside the setting dialog: its three lists, Add with the index rule and
// the 64-camera limit, Remove, Cancel, and what the setting dialog makes of it afterwards.
#include "EMapSettingFixture.h"

namespace dud::test {
namespace {

using Names = std::vector<std::string>;
// The context menu command that opens the camera dialog from a place's tree item; `cameras` below
// hands it to `inDialog`.
constexpr int kCameras = CDlgEMapManagement::vs_nCmdCameras;

// Building (P000) with cameras at the given indexes, all of recorder 1 camera 0.
std::string mapWithCameras(const std::string& picture, const std::vector<int>& indexes) {
    // The cameras differ by key and position alone: index 4 gives an element C004 with PositionX
    // 20. The indexes must be distinct, or two elements would share one path.
    std::string cameras;
    for (int i : indexes)
        cameras += QString::asprintf(R"(<C%03d Type="3" NVR="1" Cam="0" PositionX="%d" PositionY="9"/>)", i, i * 5)
                       .toStdString();
    // Each raw literal ends at `)"`, so the quotes around the CamCount and MapPath values belong
    // to the text. CamCount comes from the vector, {0, 4} giving 2, and so agrees with the
    // elements. The picture path goes in as it is and must need no XML escaping.
    return R"(<root><Map Name="Map" Type="0" Layer="0" PlaceCount="1"><P000 Name="Building" Type="1" Layer="1" CamCount=")" +
           std::to_string(indexes.size()) + R"(" MapPath=")" + picture + R"(">)" + cameras + "</P000></Map></root>";
}

class CameraDialogTest : public SettingFixture {
protected:
    // The closures passed here end by closing the dialog, with a click on "1" (keep) or "2"
    // (cancel) or with `reject`, because the code after the call looks at what the setting dialog
    // took over.
    void cameras(std::function<void(CDlgEMapCameraMang*)> act) {
        inDialog<CDlgEMapCameraMang>("/root/Map/P000", kCameras, "Camera Configuration", std::move(act));
    }
    // Rows are positions in the list, not camera numbers: row 1 of recorder 1's camera list is
    // C002. An empty vector ticks nothing, which leaves Add and Remove to the selected row.
    static void tick(CListCtrlEx* list, const std::vector<int>& rows) {
        for (int row : rows)
            list->SetCheck(row, 0, true);
    }
};

TEST_F(CameraDialogTest, ListsThePlacesCamerasTheRecordersAndTheirEnabledCameras) {
    writeMap(mapText());
    open();
    cameras([&](CDlgEMapCameraMang* d) {
        EXPECT_EQ(d->windowTitle(), "Camera Configuration");
        for (const char* id : {"6009", "6005", "1", "2"})
            EXPECT_FALSE(in<QPushButton>(d, id)->icon().isNull()) << id;
        CListCtrlEx* placed = d->m_F_p_MapCameraList();
        CListCtrlEx* recorders = d->m_F_p_NvrList();
        CListCtrlEx* recorderCameras = d->m_F_p_NvrCameraList();
        EXPECT_EQ(placed->columnCount(), 7);
        EXPECT_EQ(recorders->columnCount(), 13);
        EXPECT_EQ(recorderCameras->columnCount(), 6);
        EXPECT_EQ(placed->headerItem()->text(3), "NVR");

        // Column 1 is the key within the place, columns 3 and 4 the recorder and its camera, 5 the
        // low bitrate choice. Key and camera number are independent: C001 here shows camera 2 of
        // recorder 1.
        EXPECT_EQ(columnTexts(placed, 1), (Names{"C000", "C001"}));
        EXPECT_EQ(columnTexts(placed, 2), (Names{"Door", "Lift"}));
        EXPECT_EQ(columnTexts(placed, 3), (Names{"001", "001"}));
        EXPECT_EQ(columnTexts(placed, 4), (Names{"000", "002"}));
        EXPECT_EQ(columnTexts(placed, 5), (Names{"X", "O"}));
        EXPECT_EQ(columnTexts(placed, 6), (Names{"", "x"}));

        // The columns follow the order given for `recorderRow`: 2 is the camera count, 5 the HTTP
        // port, 6 the address kind, 9 the stream type, 10 the playback port and 12 the remark.
        EXPECT_EQ(columnTexts(recorders, 0), (Names{"N001", "N002"}));
        EXPECT_EQ(cell(recorders, 0, 1), "Front");
        EXPECT_EQ(cell(recorders, 0, 2), "3");
        EXPECT_EQ(cell(recorders, 0, 5), "80");
        EXPECT_EQ(cell(recorders, 0, 10), "9000");
        EXPECT_EQ(cell(recorders, 0, 12), "r1");
        // Kinds outside the name tables show their number.
        EXPECT_EQ(cell(recorders, 1, 6), "7");
        EXPECT_EQ(cell(recorders, 1, 9), "5");
        // A kind inside the name table must appear as its name, so the bare number would be wrong
        // here.
        EXPECT_NE(cell(recorders, 0, 6), "1");

        // Recorder 1 is selected: its enabled cameras; a missing LowBitrate counts as main stream.
        EXPECT_EQ(columnTexts(recorderCameras, 1), (Names{"C000", "C002"}));
        EXPECT_EQ(columnTexts(recorderCameras, 3), (Names{"d0", ""}));
        EXPECT_EQ(columnTexts(recorderCameras, 4), (Names{"X", "X"}));
        EXPECT_TRUE(in<QPushButton>(d, "6009")->isEnabled());
        EXPECT_TRUE(in<QPushButton>(d, "6005")->isEnabled());

        // A recorder of type 0 has no low bitrate.
        selectListRow(recorders, 1);
        // Refills the camera list from the recorder that is now selected; without it the checks
        // below would still need recorder 1's rows.
        d->OnNvrClick();
        EXPECT_EQ(columnTexts(recorderCameras, 2), Names{"Yard"});
        EXPECT_EQ(columnTexts(recorderCameras, 4), Names{"N/A"});
        d->reject();
    });
}

TEST_F(CameraDialogTest, AddedCamerasGetNextIndexesAndJoinTreeTablesAndFile) {
    writeMap(mapText());
    open();
    cameras([&](CDlgEMapCameraMang* d) {
        // Rows 0 and 1 are the recorder's cameras C000 and C002, so the new keys C002 and C003
        // stand for Cam 0 and Cam 2, as the file checks below expect.
        tick(d->m_F_p_NvrCameraList(), {0, 1});
        d->OnAdd();
        // The same recorder camera may be placed twice; each placement has its own index.
        EXPECT_EQ(columnTexts(d->m_F_p_MapCameraList(), 1), (Names{"C000", "C001", "C002", "C003"}));
        EXPECT_EQ(columnTexts(d->m_F_p_MapCameraList(), 2), (Names{"Door", "Lift", "Door", "Lift"}));
        EXPECT_EQ(columnTexts(d->m_F_p_MapCameraList(), 5), (Names{"X", "O", "X", "O"}));
        in<QPushButton>(d, "1")->click();
    });
    EXPECT_EQ(children(item("/root/Map/P000")), (Names{"Floor", "Door", "Lift", "Door", "Lift"}));
    for (const char* p : {"/root/Map/P000/C002", "/root/Map/P000/C003"}) {
        ASSERT_NE(icon(p), nullptr) << p;
        EXPECT_EQ(icon(p)->parentWidget(), dialog->m_F_p_GetContainer()) << p;
        EXPECT_FALSE(icon(p)->isHidden()) << "the place's map is shown again";
        // A new camera starts in the map's top left corner, to be dragged from there.
        EXPECT_EQ(icon(p)->pos(), QPoint(0, 0));
        EXPECT_TRUE(item(p)->font(0).bold());
        EXPECT_FALSE(item(p)->icon(0).isNull());
    }
    // The count in the icon's data already includes both additions, 2 + 2, before anything is
    // saved.
    EXPECT_EQ(icon("/root/Map/P000")->m_F_o_GetInfo().nCamCount, 4);
    // The tooltip names the recorder's camera, C002, and not the key C003 that the placement has
    // in the map.
    EXPECT_EQ(dialog->OnIconToolTip(icon("/root/Map/P000/C003")), "[N001 | C002] Lift");
    pressOk();
    const CXmlObj xml = saved();
    EXPECT_EQ(xml.m_F_n_GetValueInt("/root/Map/P000", "CamCount", -1), 4);
    EXPECT_EQ(xml.m_F_n_GetValueInt("/root/Map/P000/C002", "Cam", -1), 0);
    EXPECT_EQ(xml.m_F_n_GetValueInt("/root/Map/P000/C002", "LowBitrate", -1), 0);
    EXPECT_EQ(xml.m_F_n_GetValueInt("/root/Map/P000/C003", "NVR", -1), 1);
    EXPECT_EQ(xml.m_F_n_GetValueInt("/root/Map/P000/C003", "Cam", -1), 2);
    EXPECT_EQ(xml.m_F_n_GetValueInt("/root/Map/P000/C003", "LowBitrate", -1), 1) << "absent in system.xml: 1";
    EXPECT_EQ(xml.m_F_n_GetValueInt("/root/Map/P000/C003", "Type", -1), 3);
}

// One run of `CameraAddTest`: the place's cameras before Add, the rows ticked, and the list and
// message boxes that must result.
struct IndexCase {
    // Also becomes part of the GoogleTest name, so it must be unique and made of letters and
    // digits.
    const char* name;
    std::vector<int> placed;
    std::vector<int> ticked;        // recorder camera rows; empty: the selected row only
    Names expected;                 // keys of the map camera list after Add
    int boxes;                      // "Camera Max!" boxes
};

// Found by GoogleTest through the argument's namespace, so it has to stay beside `IndexCase`;
// failures then print the case name instead of raw bytes.
void PrintTo(const IndexCase& c, std::ostream* os) {
    *os << c.name;
}

class CameraAddTest : public CameraDialogTest, public ::testing::WithParamInterface<IndexCase> {};

// Half open: `range(0, 64)` yields 0 to 63, which is a full place of 64 cameras.
std::vector<int> range(int from, int to) {
    std::vector<int> out;
    for (int i = from; i < to; ++i)
        out.push_back(i);
    return out;
}

// Keeps the given order, since the expected keys are compared row by row and new cameras are
// appended: {0, 3, 63, 1, 2} is not sorted.
Names keys(const std::vector<int>& indexes) {
    Names out;
    for (int i : indexes)
        out.push_back(QString::asprintf("C%03d", i).toStdString());
    return out;
}

TEST_P(CameraAddTest, FollowsTheIndexRuleAndTheLimit) {
    const IndexCase& c = GetParam();
    writeMap(mapWithCameras(pictureA.toStdString(), c.placed));
    open();
    cameras([&](CDlgEMapCameraMang* d) {
        // Has to exist before Add runs, so that it is there to catch the limit's message box.
        PromptCatcher prompts;
        tick(d->m_F_p_NvrCameraList(), c.ticked);
        d->OnAdd();
        settle();
        EXPECT_EQ(columnTexts(d->m_F_p_MapCameraList(), 1), c.expected);
        EXPECT_EQ(prompts.texts.size(), c.boxes);
        // `constFirst` needs a non-empty list, hence the guard for the cases without a box.
        if (c.boxes) {
            EXPECT_EQ(prompts.texts.constFirst(), "Camera Max!");
        }
        const bool full = c.expected.size() >= 64;
        EXPECT_EQ(in<QPushButton>(d, "6009")->isEnabled(), !full);
        if (full) {
            d->OnAdd();   // refused while disabled
            settle();
            EXPECT_EQ(d->m_F_p_MapCameraList()->topLevelItemCount(), 64);
            // The refused Add brings no further box: the count stays 1 for the case that ran into
            // the limit and 0 for the one that started full.
            EXPECT_EQ(prompts.texts.size(), c.boxes);
        }
        d->reject();
    });
}

// The largest index plus one is taken even over gaps: {0, 4} gives 5, not 1. Once 63 is in use the
// gaps are filled from below: {0, 3, 63} gives 1, then 2. With 63 cameras the first ticked row
// takes 63 and the second finds no room, which brings the box; with 64 the button is off from the
// start, so no box comes.
INSTANTIATE_TEST_SUITE_P(
    Cases, CameraAddTest,
    ::testing::Values(IndexCase{"NextAfterTheLargest", {0, 4}, {}, {"C000", "C004", "C005"}, 0},
                      IndexCase{"FirstOnAnEmptyPlace", {}, {0, 1}, {"C000", "C001"}, 0},
                      IndexCase{"PastSixtyThreeTakesTheSmallestFree", {0, 3, 63}, {0, 1}, keys({0, 3, 63, 1, 2}), 0},
                      IndexCase{"SixtyThreeTakeOneMoreThenStop", range(0, 63), {0, 1}, keys(range(0, 64)), 1},
                      IndexCase{"SixtyFourAddNothing", range(0, 64), {0}, keys(range(0, 64)), 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CameraDialogTest, RemoveMarksAndCancelKeepsEverything) {
    writeMap(mapText());
    open();
    // Held across the dialog to show that cancelling keeps this very icon, not a rebuilt one.
    CWndPosition* door = icon("/root/Map/P000/C000");
    cameras([&](CDlgEMapCameraMang* d) {
        CListCtrlEx* placed = d->m_F_p_MapCameraList();
        selectListRow(placed, 0);
        d->OnRemove();
        EXPECT_EQ(columnTexts(placed, 1), Names{"C001"});
        // Inside the dialog a removal is just a mark on the icon, which is what makes Cancel able
        // to undo it.
        EXPECT_TRUE(door->vm_bRemove);
        // A camera added and removed again leaves no trace.
        d->OnAdd();
        // The new key is C002, one past the remaining C001; the index of the camera marked for
        // removal is not given out again.
        EXPECT_EQ(columnTexts(placed, 1), (Names{"C001", "C002"}));
        selectListRow(placed, 1);
        d->OnRemove();
        EXPECT_EQ(columnTexts(placed, 1), Names{"C001"});
        in<QPushButton>(d, "2")->click();
    });
    EXPECT_FALSE(door->vm_bRemove);
    EXPECT_EQ(icon("/root/Map/P000/C000"), door);
    // The whole map's cameras: two in Building, one in Floor and one in Garage.
    EXPECT_EQ(dialog->m_F_o_Cameras().size(), 4u);
    EXPECT_EQ(children(item("/root/Map/P000")), (Names{"Floor", "Door", "Lift"}));

    // Ticked rows go on OK: out of the tree, the table and, after the setting's OK, the file.
    cameras([&](CDlgEMapCameraMang* d) {
        tick(d->m_F_p_MapCameraList(), {0});
        d->OnRemove();
        in<QPushButton>(d, "1")->click();
    });
    EXPECT_EQ(icon("/root/Map/P000/C000"), nullptr);
    EXPECT_EQ(children(item("/root/Map/P000")), (Names{"Floor", "Lift"}));
    EXPECT_EQ(icon("/root/Map/P000")->m_F_o_GetInfo().nCamCount, 1);
    pressOk();
    const CXmlObj xml = saved();
    // Hides the fixture's `children()` from here on, so checks on the tree have to stand above
    // this line.
    std::vector<std::string> children;
    xml.m_F_n_GetChildKey("/root/Map/P000", children);
    // The remaining camera keeps its key C001; removing C000 does not renumber it.
    EXPECT_EQ(children, (Names{"P000", "C001"}));
    EXPECT_EQ(xml.m_F_n_GetValueInt("/root/Map/P000", "CamCount", -1), 1);
}

TEST_F(CameraDialogTest, WithoutRecordersOrRowsAddAndRemoveDoNothing) {
    setSystem("<root></root>");
    writeMap(mapText());
    open();
    cameras([&](CDlgEMapCameraMang* d) {
        EXPECT_EQ(d->m_F_p_NvrList()->topLevelItemCount(), 0);
        EXPECT_EQ(d->m_F_p_NvrCameraList()->topLevelItemCount(), 0);
        EXPECT_FALSE(in<QPushButton>(d, "6009")->isEnabled());
        // Called directly, past the disabled button, to show that the handler itself refuses.
        d->OnAdd();
        EXPECT_EQ(d->m_F_p_MapCameraList()->topLevelItemCount(), 2);
        // Nothing ticked and nothing selected: Remove has nothing to act on.
        d->m_F_p_MapCameraList()->clearSelection();
        d->OnRemove();
        EXPECT_EQ(d->m_F_p_MapCameraList()->topLevelItemCount(), 2);
        in<QPushButton>(d, "1")->click();
    });
    EXPECT_EQ(dialog->m_F_o_Cameras().size(), 4u);
    EXPECT_EQ(icon("/root/Map/P000")->m_F_o_GetInfo().nCamCount, 2);
}

// With a recorder but its camera row unselected, Add is off and refused.
TEST_F(CameraDialogTest, AddWantsARecorderCameraRow) {
    writeMap(mapText());
    open();
    cameras([&](CDlgEMapCameraMang* d) {
        // The dialog opens with a camera row selected, so the selection has to be cleared to reach
        // this state.
        d->m_F_p_NvrCameraList()->clearSelection();
        EXPECT_FALSE(in<QPushButton>(d, "6009")->isEnabled());
        d->OnAdd();
        EXPECT_EQ(d->m_F_p_MapCameraList()->topLevelItemCount(), 2);
        // Selecting a row is enough to turn Add on again; no tick is needed.
        selectListRow(d->m_F_p_NvrCameraList(), 1);
        EXPECT_TRUE(in<QPushButton>(d, "6009")->isEnabled());
        d->reject();
    });
}

} // namespace
} // namespace dud::test
