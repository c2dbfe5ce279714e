// The map viewer offscreen, on a fixture map: a root map, place A with a picture, sub-place B and
// cameras, driven by mouse events and its handlers.
#include "EMapTestSupport.h"
#include "PromptCatcher.h"

#include <emap/CCameraView.h>
#include <emap/CDlgEMap.h>
#include <emap/CWndMapContainer.h>
#include <emap/CWndPosition.h>
#include <emap/Marrowin.h>

#include <consoleshared/CEnvObj.h>

#include <QHelpEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace dud::test {
namespace {

// Recorder 2 is the one recorder listed here, with cameras 13 and 1. The map's C002 points at
// recorder 7, camera 7, so it finds no name, and several tests rely on that.
const char* kSystem = R"(<root><NVR><N002><C013 Name="Gate cam" Enable="1"/><C001 Name="Yard" Enable="1"/></N002></NVR></root>)";

// SetUp writes the files but opens nothing, so a test can still replace or delete the map or the
// picture before it calls open(). Until then viewer and tree are null and the lookup helpers must
// not be used.
class ViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QImage green(320, 320, QImage::Format_RGB32);
        // One flat colour lets a single sampled pixel tell the drawn picture from the white area
        // shown without one.
        green.fill(Qt::green);
        picture = dir.filePath(QStringLiteral("a.bmp")).toStdString();
        ASSERT_TRUE(green.save(QString::fromStdString(picture)));
        ASSERT_TRUE(writeFile(env.m_F_s_GetConfigFolder() + "system.xml", kSystem));
        writeMap(mapText());
    }

    // The fixture's own viewer goes first, while the temporary folder with its picture still
    // exists. The library is then asked to close any viewer it holds, and settle() runs before the
    // next test.
    void TearDown() override {
        viewer.reset();
        gLib_S_CloseEMap();
        settle();
    }

    // Only place A gets a MapPath, so B's page has no picture. C001 sets LowBitrate to 0 while the
    // other cameras leave it out, which is how the stream choice is tested. The name goes into the
    // XML unescaped, so it must hold no quote, ampersand or angle bracket.
    std::string mapText(const std::string& placeName = "Building A") const {
        return R"(<root><Map Name="Site" Type="0" Layer="0" PlaceCount="1">
          <P000 Name=")" + placeName + R"(" Type="1" Layer="1" PositionX="10" PositionY="10" MapPath=")" + picture +
               R"(" PlaceCount="1" CamCount="2">
            <P000 Name="Floor B" Type="2" Layer="2" PositionX="100" PositionY="200">
              <C000 Type="3" NVR="2" Cam="1" PositionX="50" PositionY="60"/>
            </P000>
            <C000 Type="3" NVR="2" Cam="13" PositionX="300" PositionY="320" RotateAngle="30"/>
            <C001 Type="3" NVR="2" Cam="1" PositionX="400" PositionY="100" LowBitrate="0"/>
            <C002 Type="3" NVR="7" Cam="7" PositionX="500" PositionY="500"/>
          </P000></Map></root>)";
    }

    // A failed ASSERT here records the failure and leaves this helper, but the calling test
    // carries on.
    void writeMap(const std::string& text) { ASSERT_TRUE(writeFile(env.m_F_s_GetConfigFolder() + "Map.xml", text)); }

    void open() {
        viewer = std::make_unique<CDlgEMap>();
        // The unique_ptr owns the viewer. With delete-on-close set, closing it would also delete
        // the object and it would be destroyed twice.
        viewer->setAttribute(Qt::WA_DeleteOnClose, false);
        ASSERT_TRUE(viewer->m_F_b_Create(&env));
        viewer->show();
        settle();
        tree = viewer->m_F_p_GetTree();
    }

    // The tree item is reached through the icon's record, so one path names both. A path without
    // an icon gives null.
    QTreeWidgetItem* item(const char* path) const {
        CWndPosition* icon = viewer->m_F_p_FindIcon(path);
        return icon ? icon->m_F_o_GetInfo().hItem : nullptr;
    }
    // Gives null for an unknown path. shown() and highlighted() use the result unchecked, so they
    // fit only maps that contain each path they list, as mapText() does.
    CWndPosition* icon(const char* path) const { return viewer->m_F_p_FindIcon(path); }
    // The paths of the icons shown now.
    std::vector<std::string> shown() const {
        // The paths are tried in a fixed order, so results can be compared with == against a
        // literal list. isHidden() tests the icon's own hidden state, not whether it is really on
        // the screen.
        std::vector<std::string> out;
        for (const char* p : {"/root/Map", "/root/Map/P000", "/root/Map/P000/P000", "/root/Map/P000/P000/C000",
                              "/root/Map/P000/C000", "/root/Map/P000/C001", "/root/Map/P000/C002"})
            if (!icon(p)->isHidden())
                out.emplace_back(p);
        return out;
    }
    // The cameras drawn selected (a place icon looks the same either way).
    std::vector<std::string> highlighted() const {
        std::vector<std::string> out;
        for (const char* p : {"/root/Map/P000/P000/C000", "/root/Map/P000/C000", "/root/Map/P000/C001",
                              "/root/Map/P000/C002"})
            if (icon(p)->m_F_b_IsSelected())
                out.emplace_back(p);
        return out;
    }
    // QTest wants mouse positions relative to the widget that gets the event, hence the icon's own
    // coordinates.
    QPoint centre(const CWndPosition* i) const { return QPoint(i->width() / 2, i->height() / 2); }

    using Paths = std::vector<std::string>;
    // The direct children of place A, in the order shown() tries them. B's own camera is absent
    // because it belongs to B's page.
    const Paths pageA = {"/root/Map/P000/P000", "/root/Map/P000/C000", "/root/Map/P000/C001", "/root/Map/P000/C002"};

    // This object is shared by the whole test process, so its configuration folder outlives a
    // test. SetUp writes both files again for that reason.
    CEnvObj& env = CAppEnv::s_objEnv;
    QTemporaryDir dir;
    std::string picture;
    std::unique_ptr<CDlgEMap> viewer;
    QTreeWidget* tree = nullptr;
};

TEST_F(ViewerTest, OpensOnTheFirstPlaceWithItsFirstChildSelected) {
    open();
    EXPECT_EQ(viewer->windowTitle(), "e-Map");
    EXPECT_EQ(viewer->findChild<QPushButton*>("6002")->text(), "Previous Page");
    EXPECT_EQ(viewer->findChild<QPushButton*>("6003")->text(), "Next Page");
    // Page and selection are two things: the page is the place whose children are shown, here A,
    // while the tree's current item is one of those children, here B.
    EXPECT_EQ(viewer->m_F_p_GetCurrentPage(), item("/root/Map/P000"));
    EXPECT_EQ(viewer->m_F_p_GetContainer()->vm_nLoaded, 1);
    EXPECT_EQ(shown(), pageA);
    EXPECT_EQ(tree->currentItem(), item("/root/Map/P000/P000"));
    EXPECT_TRUE(icon("/root/Map/P000/P000")->m_F_b_IsSelected());
    // Empty although something is selected, because the selected child is a place and
    // highlighted() looks at cameras only.
    EXPECT_EQ(highlighted(), Paths{});
    EXPECT_TRUE(tree->topLevelItem(0)->isExpanded());
    // Names, bold items and layer images (cameras image 4); a gone recorder camera has no name.
    EXPECT_EQ(item("/root/Map")->text(0), "Site");
    EXPECT_EQ(item("/root/Map/P000/C000")->text(0), "Gate cam");
    EXPECT_EQ(item("/root/Map/P000/C002")->text(0), "");
    EXPECT_TRUE(item("/root/Map/P000/P000")->font(0).bold());
    EXPECT_FALSE(item("/root/Map/P000/C000")->icon(0).isNull());
    EXPECT_EQ(icon("/root/Map/P000/C000")->size(), QSize(40, 37)) << "turned by 30 degrees";
    // Icon ids count up from 1149 in walk order.
    EXPECT_EQ(icon("/root/Map")->objectName(), "1149");
    // The walk goes depth first: root 1149, A 1150, B 1151, B's camera 1152, then A's cameras
    // 1153, 1154 and 1155. Level by level, C002 would come before B's camera and get 1154.
    EXPECT_EQ(icon("/root/Map/P000/C002")->objectName(), "1155");
    // The picture fills the map area.
    const QImage shot = viewer->m_F_p_GetContainer()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(5, 5), QColor(Qt::green));
}

// The clicks build on each other: each expectation depends on the page and selection left by the
// click before, so the steps cannot be reordered.
TEST_F(ViewerTest, TreeClicksChangePageAndSelection) {
    open();
    const QString gate = QStringLiteral("Gate cam");
    // A camera window is opened first so that the tree click below has one to close.
    viewer->OnIconOpenCamera(item("/root/Map/P000/C000"));
    ASSERT_TRUE(viewer->m_F_p_GetCameraView()->m_F_b_IsWindow());
    // A camera in the tree: its place's page, only it highlighted, the camera window gone.
    QTreeWidgetItem* camera = item("/root/Map/P000/C000");
    // An item view takes its mouse events on the viewport, and visualItemRect() answers in
    // viewport coordinates, so both belong together.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(camera).center());
    EXPECT_EQ(tree->currentItem(), camera);
    EXPECT_EQ(viewer->m_F_p_GetCurrentPage(), item("/root/Map/P000"));
    EXPECT_EQ(highlighted(), (Paths{"/root/Map/P000/C000"}));
    EXPECT_EQ(shown(), pageA);
    EXPECT_FALSE(viewer->m_F_p_GetCameraView()->m_F_b_IsWindow());
    // The root map: selected, nothing else changes.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item("/root/Map")).center());
    EXPECT_EQ(tree->currentItem(), item("/root/Map"));
    EXPECT_EQ(viewer->m_F_p_GetCurrentPage(), item("/root/Map/P000"));
    EXPECT_EQ(shown(), pageA);
    // A right click moves the highlight only.
    tree->expandAll();
    // visualItemRect() is empty for an item under a collapsed parent, which is why the tree is
    // expanded before the nested rows are clicked.
    QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, tree->visualItemRect(item("/root/Map/P000/C001")).center());
    EXPECT_EQ(tree->currentItem(), item("/root/Map/P000/C001"));
    EXPECT_EQ(highlighted(), (Paths{"/root/Map/P000/C000", "/root/Map/P000/C001"}))
        << "the root map's icon had the selection to clear, not the camera's";
    QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, tree->visualItemRect(item("/root/Map/P000/C002")).center());
    // A right click clears the mark of the previous current item alone. That was C001, so its mark
    // moves to C002, while C000, left marked by the step before, stays so.
    EXPECT_EQ(highlighted(), (Paths{"/root/Map/P000/C000", "/root/Map/P000/C002"}));
    EXPECT_EQ(viewer->m_F_p_GetCurrentPage(), item("/root/Map/P000"));
    // A sub-place: its page with its camera.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item("/root/Map/P000/P000")).center());
    EXPECT_EQ(viewer->m_F_p_GetCurrentPage(), item("/root/Map/P000/P000"));
    EXPECT_EQ(shown(), (Paths{"/root/Map/P000/P000/C000"}));
    EXPECT_EQ(viewer->m_F_p_GetContainer()->vm_nLoaded, 0) << "no picture: white";
    EXPECT_EQ(viewer->m_F_p_GetContainer()->grab().toImage().pixelColor(5, 5), QColor(Qt::white));
    (void)gate;
}

// Next goes down one level from the tree's current item and Previous goes up. The steps share one
// viewer, so each starts where the last one ended.
TEST_F(ViewerTest, NextAndPreviousWalkTheLevels) {
    open();
    QPushButton* prev = viewer->findChild<QPushButton*>("6002");
    QPushButton* next = viewer->findChild<QPushButton*>("6003");
    // B is the current item after opening, and it is a place, so Next opens B itself rather than a
    // child of it.
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(viewer->m_F_p_GetCurrentPage(), item("/root/Map/P000/P000"));
    EXPECT_EQ(shown(), (Paths{"/root/Map/P000/P000/C000"}));
    // The page changed but the selection stays on B. Previous depends on this: it returns to A
    // with B still selected.
    EXPECT_EQ(tree->currentItem(), item("/root/Map/P000/P000"));
    QTest::mouseClick(prev, Qt::LeftButton);
    EXPECT_EQ(viewer->m_F_p_GetCurrentPage(), item("/root/Map/P000"));
    EXPECT_EQ(tree->currentItem(), item("/root/Map/P000/P000"));
    EXPECT_TRUE(icon("/root/Map/P000/P000")->m_F_b_IsSelected());
    EXPECT_EQ(shown(), pageA);
    // B's icon is on A's page: A stands for it, and A is a place of layer 1.
    QTest::mouseClick(prev, Qt::LeftButton);
    EXPECT_EQ(viewer->m_F_p_GetCurrentPage(), item("/root/Map/P000"));
    EXPECT_EQ(shown(), pageA);
    // Next from a camera on A: A is the page, its first place child B opens.
    viewer->OnIconSelect(item("/root/Map/P000/C001"), 0);
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(viewer->m_F_p_GetCurrentPage(), item("/root/Map/P000/P000"));
    // From the root map, its first child.
    tree->setCurrentItem(item("/root/Map"));
    // Next starts from the tree's current item, not from the page on view. A is already the page
    // here, so what shows the step is the selection moving from the root to A.
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(viewer->m_F_p_GetCurrentPage(), item("/root/Map/P000"));
    EXPECT_EQ(tree->currentItem(), item("/root/Map/P000"));
    // With nothing selected, Previous does nothing.
    tree->setCurrentItem(nullptr);
    // The current item is null at this point, so the handler has to cope with having no item to
    // start from.
    QTest::mouseClick(prev, Qt::LeftButton);
    EXPECT_EQ(viewer->m_F_p_GetCurrentPage(), item("/root/Map/P000"));
}

TEST_F(ViewerTest, IconClicksSelectAndPlaceDoubleClickOpens) {
    open();
    CWndPosition* yard = icon("/root/Map/P000/C001");
    QTest::mouseClick(yard, Qt::LeftButton, {}, centre(yard));
    EXPECT_EQ(tree->currentItem(), item("/root/Map/P000/C001"));
    EXPECT_EQ(highlighted(), (Paths{"/root/Map/P000/C001"}));
    CWndPosition* floor = icon("/root/Map/P000/P000");
    // A double click: press, release, then the double click.
    QTest::mouseClick(floor, Qt::LeftButton, {}, centre(floor));
    QTest::mouseDClick(floor, Qt::LeftButton, {}, centre(floor));
    // Opening by double click also moves the selection to B's first child, whereas Next leaves it
    // on B.
    EXPECT_EQ(viewer->m_F_p_GetCurrentPage(), item("/root/Map/P000/P000"));
    EXPECT_EQ(tree->currentItem(), item("/root/Map/P000/P000/C000")) << "its first child";
    EXPECT_EQ(shown(), (Paths{"/root/Map/P000/P000/C000"}));
    EXPECT_TRUE(icon("/root/Map/P000/P000/C000")->m_F_b_IsSelected());
}

TEST_F(ViewerTest, CameraDoubleClickOpensThenRetargetsOneWindow) {
    open();
    CWndPosition* gate = icon("/root/Map/P000/C000");
    QTest::mouseDClick(gate, Qt::LeftButton, {}, centre(gate));
    CCameraView* view = viewer->m_F_p_GetCameraView();
    ASSERT_TRUE(view->m_F_b_IsWindow());
    CWndMapContainer* map = viewer->m_F_p_GetContainer();
    const QPoint mapCentre = map->mapToGlobal(QPoint(map->width() / 2, map->height() / 2));
    // The 320 by 240 window is centred on the map area, so its corner lies half its size, 160 and
    // 120, up and left of the centre. It is a top-level window, hence the global coordinates.
    EXPECT_EQ(view->geometry(), QRect(mapCentre - QPoint(160, 120), QSize(320, 240)));
    EXPECT_EQ(view->windowTitle(), "Gate cam");
    EXPECT_TRUE(view->isWindow());
    auto target = view->m_F_o_GetTarget();
    EXPECT_EQ(target.nNVR, 2);
    EXPECT_EQ(target.nCam, 13);
    // C000 has no LowBitrate attribute, and a missing one gives stream 1.
    EXPECT_EQ(target.nStream, 1);
    // The slot packs recorder, camera and stream: 256 + 26 + 1 = 283 here. Yard below gives 256 +
    // 2 + 0 = 258.
    EXPECT_EQ(target.nSlot, 2 * 128 + 13 * 2 + 1);

    // Moved away from the centre first, so that a window centred again for the second camera would
    // be noticed.
    view->move(view->pos() + QPoint(30, 30));
    const QPoint moved = view->pos();
    CWndPosition* yard = icon("/root/Map/P000/C001");
    QTest::mouseDClick(yard, Qt::LeftButton, {}, centre(yard));
    EXPECT_EQ(viewer->m_F_p_GetCameraView(), view);
    EXPECT_EQ(view->windowTitle(), "Yard");
    EXPECT_EQ(view->pos(), moved) << "the window keeps its place";
    target = view->m_F_o_GetTarget();
    EXPECT_EQ(target.nCam, 1);
    EXPECT_EQ(target.nStream, 0) << "LowBitrate 0: the main stream";
    EXPECT_EQ(target.nSlot, 2 * 128 + 1 * 2 + 0);
    // A page change destroys it.
    QTest::mouseClick(viewer->findChild<QPushButton*>("6003"), Qt::LeftButton);
    // Only the window goes. The CCameraView object stays with the viewer, so the pointer taken
    // earlier can still be asked.
    EXPECT_FALSE(view->m_F_b_IsWindow());
    EXPECT_TRUE(view->isHidden());
}

TEST_F(ViewerTest, ToolTipTexts) {
    open();
    // Recorder and camera numbers are padded to three digits. A camera without a name keeps the
    // bracket and the space after it, and a place shows the names from the root down, joined by
    // slashes.
    EXPECT_EQ(viewer->OnIconToolTip(icon("/root/Map/P000/C000")), "[N002 | C013] Gate cam");
    EXPECT_EQ(viewer->OnIconToolTip(icon("/root/Map/P000/C002")), "[N007 | C007] ");
    EXPECT_EQ(viewer->OnIconToolTip(icon("/root/Map/P000/P000")), "Site/Building A/Floor B");
    EXPECT_EQ(viewer->OnIconToolTip(icon("/root/Map/P000")), "Site/Building A");
    // Asked for by the map area under the mouse.
    CWndMapContainer* map = viewer->m_F_p_GetContainer();
    CWndPosition* gate = icon("/root/Map/P000/C000");
    // An icon's geometry is relative to the map area, so this point can be sent to the map as it
    // is. The map itself has to find which icon lies under it.
    const QPoint at = gate->geometry().center();
    QHelpEvent help(QEvent::ToolTip, at, map->mapToGlobal(at));
    QApplication::sendEvent(map, &help);
    EXPECT_EQ(QToolTip::text(), "[N002 | C013] Gate cam");
    // The tip text belongs to the application, not to this viewer, so it is cleared for the tests
    // that follow.
    QToolTip::hideText();
}

TEST_F(ViewerTest, LongToolTipsAreCutAtAWholeCharacter) {
    writeMap(mapText(std::string(70, 'x')));
    open();
    // The text is cut to 63 units: 5 for "Site/" and 58 of the 70 letters.
    EXPECT_EQ(viewer->OnIconToolTip(icon("/root/Map/P000")), QString("Site/") + QString(58, 'x'));
    // "Site/" and 57 letters fill 62 units; the 63rd would be half of a character outside the
    // basic plane (two UTF-16 units), so the cut comes before it.
    writeMap(mapText(std::string(57, 'y') + "\xF0\x9F\x97\xBA" + "tail"));
    // The full update reads the rewritten file and may replace the icons, so the icon is looked up
    // again afterwards instead of being kept from before.
    viewer->m_S_Update(false);
    EXPECT_EQ(viewer->OnIconToolTip(icon("/root/Map/P000")), QString("Site/") + QString(57, 'y'));
}

TEST_F(ViewerTest, LayoutFollowsTheSizeAndKeepsIconCentres) {
    open();
    viewer->resize(1200, 900);
    settle();
    CWndMapContainer* map = viewer->m_F_p_GetContainer();
    // The map area keeps fixed margins and takes the rest: 1200 - 11 - 245 = 944 wide and 900 - 12
    // - 11 = 877 high.
    EXPECT_EQ(map->geometry(), QRect(245, 11, 1200 - 11 - 245, 900 - 12 - 11));
    EXPECT_EQ(viewer->findChild<QPushButton*>("6002")->geometry().top(), 900 - 32);
    EXPECT_EQ(viewer->findChild<QPushButton*>("6003")->height(), 21);
    EXPECT_EQ(tree->geometry().bottom() + 1, 900 - 42);
    const double W = map->width(), H = map->height();
    for (const std::string& p : pageA) {
        CWndPosition* i = icon(p.c_str());
        const auto& node = i->m_F_o_GetInfo();
        const int w = i->width(), h = i->height();
        // Stored positions are corners on a 640 by 640 plane, and what is scaled is the centre.
        // Gate cam at x 300, 40 wide, has its centre at 320, half of 640, so at 472 of 944 and its
        // left edge at 452. Vertically 338.5 / 640 * 877 truncates to 463, less 18 gives 445.
        // Scaling the corner instead would shift icons against the picture as the window grows.
        EXPECT_EQ(i->pos(), QPoint(int((node.nX + w * 0.5) / 640 * W) - w / 2, int(H * ((node.nY + h * 0.5) / 640)) - h / 2))
            << p;
    }
    EXPECT_EQ(icon("/root/Map/P000/C000")->size(), QSize(40, 37)) << "sizes are kept";
    // The size asked for is below the minimum, and Qt raises it to the minimum.
    viewer->resize(500, 400);
    settle();
    EXPECT_GE(viewer->width(), 916);
    EXPECT_GE(viewer->height(), 702);
    EXPECT_EQ(viewer->minimumSize(), QSize(916, 702));
}

TEST_F(ViewerTest, MissingMapFileShowsTheOneRootMap) {
    ASSERT_TRUE(QFile::remove(QString::fromStdString(env.m_F_s_GetConfigFolder() + "Map.xml")));
    // Set up before open(), because a message box would appear while the viewer is being created.
    PromptCatcher prompts;
    open();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "Map");
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), 0);
    EXPECT_TRUE(tree->topLevelItem(0)->font(0).bold());
    EXPECT_EQ(viewer->m_F_p_GetContainer()->vm_nLoaded, 0);
    EXPECT_TRUE(prompts.texts.isEmpty());
}

TEST_F(ViewerTest, MissingPictureShowsTheHoldersBoxAndWhite) {
    ASSERT_TRUE(QFile::remove(QString::fromStdString(picture)));
    PromptCatcher prompts;
    open();
    EXPECT_EQ(viewer->m_F_p_GetContainer()->vm_nLoaded, 0);
    // ASSERT rather than EXPECT, since the next line reads the first title and needs it to exist.
    ASSERT_EQ(prompts.titles.size(), 1);
    EXPECT_EQ(prompts.titles[0], "CPicture Error");
    EXPECT_EQ(viewer->m_F_p_GetContainer()->grab().toImage().pixelColor(5, 5), QColor(Qt::white));
}

TEST_F(ViewerTest, OddFileIsReadWithoutHarm) {
    writeMap(R"(<root><Map Name="M" Type="0"><P000 Name="A" Type="1" Layer="1"><!-- a note -->
        <P016 Name="Deep" Type="2" Layer="9" PositionX="abc" PositionY="99999"/><Weird/><C064 NVR="x" Cam="-3"/>
        <P001 Name="Twice" Type="1" Layer="1"/><P001 Name="Twice again" Type="1" Layer="1"/>
        <C001 Type="-4" Layer="-7"/></P000></Map></root>)");
    open();
    QTreeWidgetItem* a = item("/root/Map/P000");
    ASSERT_NE(a, nullptr);
    // The children are P016, Weird, C064, P001 and C001. The second P001 adds no item, which makes
    // C001 child 4 below.
    EXPECT_EQ(a->childCount(), 5) << "a repeated key names one element only";
    EXPECT_NE(icon("/root/Map/P000/Weird"), nullptr);
    // An element without a Type gets 3, the type the cameras have, whatever its tag is called.
    EXPECT_EQ(icon("/root/Map/P000/Weird")->m_F_o_GetInfo().nType, 3);
    EXPECT_TRUE(item("/root/Map/P000/P016")->icon(0).isNull()) << "no image for layer 9";
    viewer->OnIconOpenCamera(item("/root/Map/P000/C064"));
    // A recorder number that is no number and a negative camera cannot be turned into a slot, and
    // -1 stands for that.
    EXPECT_EQ(viewer->m_F_p_GetCameraView()->m_F_o_GetTarget().nSlot, -1);
    // The calls from here to OnIconOpenPlace() carry no expectations: they pass if the handlers
    // get through a place of an unknown layer and an item whose icon has no valid record.
    viewer->OnIconSelect(item("/root/Map/P000/P016"), 0);
    viewer->OnNextPage();
    viewer->OnPrevPage();
    viewer->OnIconSelect(a->child(4), 0);
    viewer->OnIconOpenPlace();
    // A negative type is no camera: the item is its own page.
    QTreeWidgetItem* negative = a->child(4);
    ASSERT_NE(negative, nullptr);
    EXPECT_EQ(CDlgEMap::s_F_p_Icon(negative)->m_F_o_GetInfo().nType, -1) << "the icon ignored its record";
    // A click on a camera opens the page of its parent. This item does not count as one, so it
    // becomes the page itself.
    viewer->OnTreeClick(negative);
    EXPECT_EQ(viewer->m_F_p_GetCurrentPage(), negative);
}

// Needs no fixture, because the viewer is created and destroyed by the library's entry points. The
// test can only find it among the application's top-level widgets.
TEST(EntryPointsTest, OneViewerOpenedClosedAndUpdated) {
    CEnvObj& env = CAppEnv::s_objEnv;
    const std::string mapPath = env.m_F_s_GetConfigFolder() + "Map.xml";
    ASSERT_TRUE(writeFile(mapPath, R"(<root><Map Name="One" Type="0" Layer="0"/></root>)"));
    auto viewers = [] {
        int n = 0;
        // topLevelWidgets() includes hidden windows, so a viewer that is merely hidden still
        // counts as one.
        for (QWidget* w : QApplication::topLevelWidgets())
            n += w->objectName() == "6007" && qobject_cast<CDlgEMap*>(w) ? 1 : 0;
        return n;
    };
    auto theViewer = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* v = qobject_cast<CDlgEMap*>(w))
                return v;
        return static_cast<CDlgEMap*>(nullptr);
    };
    // Without a viewer nothing happens.
    gLib_S_UpdateEMap(false);
    gLib_S_CloseEMap();
    // Called with a null message while no viewer exists; false means that the message was not
    // consumed.
    EXPECT_FALSE(gLib_F_b_EMapDllPreTranslateMessage(nullptr));
    EXPECT_EQ(viewers(), 0);

    gLib_S_OpenEMap(&env);
    settle();
    ASSERT_EQ(viewers(), 1);
    CDlgEMap* first = theViewer();
    EXPECT_TRUE(first->isVisible());
    first->hide();
    gLib_S_OpenEMap(&env);
    settle();
    EXPECT_EQ(viewers(), 1);
    EXPECT_EQ(theViewer(), first);
    EXPECT_FALSE(first->isVisible()) << "a hidden viewer is not brought forward";
    first->show();

    // Labels only keep the old tree; a full update reads the changed file with new icon ids.
    ASSERT_TRUE(writeFile(mapPath, R"(<root><Map Name="Two" Type="0" Layer="0"/></root>)"));
    gLib_S_UpdateEMap(true);
    EXPECT_EQ(first->m_F_p_GetTree()->topLevelItem(0)->text(0), "One");
    EXPECT_EQ(first->m_F_p_FindIcon("/root/Map")->objectName(), "1149");
    gLib_S_UpdateEMap(false);
    EXPECT_EQ(first->m_F_p_GetTree()->topLevelItem(0)->text(0), "Two");
    // The id counter goes on across updates instead of starting over: the first tree used 1149 for
    // its one icon, so the rebuilt root gets 1150.
    EXPECT_EQ(first->m_F_p_FindIcon("/root/Map")->objectName(), "1150");

    // A QPointer turns null when its object is destroyed. The viewer may be deleted only later,
    // from the event loop, so the test waits for that instead of checking at once.
    QPointer<CDlgEMap> gone = first;
    gLib_S_CloseEMap();
    ASSERT_TRUE(waitUntil([&] { return gone.isNull(); }));
    EXPECT_EQ(viewers(), 0);
    ASSERT_TRUE(writeFile(mapPath, R"(<root><Map Name="Three" Type="0" Layer="0"/></root>)"));
    gLib_S_OpenEMap(&env);
    settle();
    ASSERT_EQ(viewers(), 1);
    // A viewer opened after a close starts from the file as it is now and keeps nothing of the
    // earlier tree.
    EXPECT_EQ(theViewer()->m_F_p_GetTree()->topLevelItem(0)->text(0), "Three");
    // Escape closes it as the close box does.
    QPointer<CDlgEMap> second = theViewer();
    QTest::keyClick(second, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return second.isNull(); }));
}

} // namespace
} // namespace dud::test
