// The e-map setting dialog: start, tree clicks and context menus, changing a map, icons dragged
// and turned, and what OK, Cancel and a failed save leave in Map.xml.
#include "EMapSettingFixture.h"

#include <emap/CDlgEMap.h>
#include <emap/Marrowin.h>

#include <QHelpEvent>
#include <QPointer>
#include <QToolTip>

#include <pugixml.hpp>

namespace dud::test {
namespace {

using Paths = std::vector<std::string>;
// The entries a right click on a place must offer, in order; "-" stands for the separator and
// counts as an entry.
const QString kPlaceMenu[] = {"Change Map", "-", "Camera Configuration", "Place Configuration"};

class SettingDialogTest : public SettingFixture {};

TEST_F(SettingDialogTest, StartsOnTheFirstPlaceWithBoldItemsAndTheViewersToolTips) {
    writeMap(mapText());
    open();
    EXPECT_EQ(dialog->windowTitle(), "e-Map Setting");
    // The buttons are looked up by object name: "1" accepts and "2" cancels, here as in the camera
    // dialog.
    auto* ok = in<QPushButton>(dialog.get(), "1");
    auto* cancel = in<QPushButton>(dialog.get(), "2");
    EXPECT_EQ(ok->text(), "OK");
    EXPECT_EQ(cancel->text(), "Cancel");
    EXPECT_FALSE(ok->icon().isNull());
    EXPECT_FALSE(cancel->icon().isNull());
    EXPECT_EQ(tree->objectName(), "1283");
    EXPECT_EQ(dialog->m_F_p_GetContainer()->objectName(), "1144");
    EXPECT_EQ(dialog->m_F_p_GetContainer()->size(), QSize(640, 640));

    // The first place's picture and its children; the picture fills the area.
    EXPECT_TRUE(tree->topLevelItem(0)->isExpanded());
    // 1 means that the map picture was loaded; a picture that can't be read leaves 0.
    EXPECT_EQ(dialog->m_F_p_GetContainer()->vm_nLoaded, 1);
    // Just the place's direct children are visible: Floor's own camera, /root/Map/P000/P000/C000,
    // stays hidden until Floor is shown.
    EXPECT_EQ(shown(), (Paths{"/root/Map/P000/C000", "/root/Map/P000/C001", "/root/Map/P000/P000"}));
    // The outermost pixel of the 640 by 640 area; green there shows that the picture is stretched
    // to the far corner.
    EXPECT_EQ(dialog->m_F_p_GetContainer()->grab().toImage().pixelColor(639, 639), QColor(Qt::green));

    // Names (cameras from system.xml), bold items, an image on every item, ids from 1149.
    EXPECT_EQ(children(item("/root/Map/P000")), (std::vector<std::string>{"Floor", "Door", "Lift"}));
    for (const char* p : {"/root/Map", "/root/Map/P000", "/root/Map/P000/P000/C000", "/root/Map/P001/C000"}) {
        EXPECT_TRUE(item(p)->font(0).bold()) << p;
        EXPECT_FALSE(item(p)->icon(0).isNull()) << p;
        EXPECT_TRUE(icon(p)->m_F_b_IsEditable()) << p;
    }
    EXPECT_EQ(icon("/root/Map")->objectName(), "1149");
    // The map has eight nodes, the root included, numbered without gaps: 1149 + 7 = 1156 is the
    // last.
    EXPECT_EQ(icon("/root/Map/P001/C000")->objectName(), "1156");
    EXPECT_EQ(icon("/root/Map/P000/C001")->size(), QSize(32, 25));

    EXPECT_EQ(dialog->OnIconToolTip(icon("/root/Map/P000/C000")), "[N001 | C000] Door");
    // The map area asks the dialog when the pointer rests on an icon.
    CWndMapContainer* map = dialog->m_F_p_GetContainer();
    // The icon's geometry is in the map area's coordinates, which is what the help event needs, as
    // it goes to the map area and not to the icon.
    const QPoint at = icon("/root/Map/P000/P000")->geometry().center();
    QHelpEvent help(QEvent::ToolTip, at, map->mapToGlobal(at));
    // `sendEvent` delivers before it returns, so the tooltip text can be read straight away.
    QApplication::sendEvent(map, &help);
    EXPECT_EQ(QToolTip::text(), "Map/Building/Floor");
    // The tooltip is shared by the whole application and would otherwise still be showing when the
    // next test starts.
    QToolTip::hideText();
}

TEST_F(SettingDialogTest, WithoutAFileOneFixedRootMapIsOfferedAndWritten) {
    open();
    // An assertion that stops the test, as the lines below dereference the first item.
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "Map");
    EXPECT_TRUE(tree->topLevelItem(0)->font(0).bold());
    // Unlike nodes read from a file, the root map offered here can't be edited, though its item is
    // bold as well.
    EXPECT_FALSE(icon("/root/Map")->m_F_b_IsEditable());
    EXPECT_EQ(rightClick("/root/Map"), (std::vector<QString>{"Place Configuration"}));
    pressOk();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);

    // Read with pugixml and not through `CXmlObj`, so that the exact elements and the order of the
    // attributes can be compared.
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(mapFile.c_str()));
    const pugi::xml_node root = doc.child("root");
    std::vector<std::string> elements, attributes;
    for (pugi::xml_node n : root.children())
        elements.push_back(n.name());
    for (pugi::xml_attribute a : root.child("Map").attributes())
        attributes.push_back(std::string(a.name()) + "=" + a.value());
    EXPECT_EQ(elements, (std::vector<std::string>{"Map"}));
    EXPECT_EQ(attributes, (std::vector<std::string>{"Name=Map", "Type=0", "Layer=0", "PlaceCount=0", "CamCount=0",
                                                    "Remark="}));
    // pugixml returns an empty node, which tests as false, when there is no child.
    EXPECT_FALSE(root.child("Map").first_child());
}

TEST_F(SettingDialogTest, TreeClicksShowMapsAndTheContextMenuFitsTheNode) {
    writeMap(mapText());
    open();
    const Paths building = {"/root/Map/P000/C000", "/root/Map/P000/C001", "/root/Map/P000/P000"};

    // The root map changes neither picture nor icons, and offers only the place dialog.
    click("/root/Map");
    // The click still moves the tree's current item, even though the map area stays on Building.
    EXPECT_EQ(tree->currentItem(), item("/root/Map"));
    EXPECT_EQ(shown(), building);
    EXPECT_EQ(rightClick("/root/Map"), (std::vector<QString>{"Place Configuration"}));

    // A sub-place shows its own picture and children.
    click("/root/Map/P000/P000");
    EXPECT_EQ(shown(), Paths{"/root/Map/P000/P000/C000"});
    EXPECT_TRUE(isBlue(mapPixel()));

    // A camera shows its place with only that camera selected.
    click("/root/Map/P000/C001");
    EXPECT_EQ(shown(), building);
    EXPECT_TRUE(icon("/root/Map/P000/C001")->m_F_b_IsSelected());
    EXPECT_FALSE(icon("/root/Map/P000/C000")->m_F_b_IsSelected());
    // Green is Building's picture, so the area has come back from Floor's blue one and not just
    // swapped the icons.
    EXPECT_EQ(mapPixel(), QColor(Qt::green));

    // Right on a camera: selected and its place shown, no menu.
    EXPECT_TRUE(rightClick("/root/Map/P001/C000").empty());
    // A right click selects its item just as a left click does, even where no menu follows.
    EXPECT_EQ(tree->currentItem(), item("/root/Map/P001/C000"));
    EXPECT_EQ(shown(), Paths{"/root/Map/P001/C000"});
    EXPECT_TRUE(icon("/root/Map/P001/C000")->m_F_b_IsSelected());

    // Right on a place: its three entries with the separator.
    EXPECT_EQ(rightClick("/root/Map/P000/P000"), std::vector<QString>(std::begin(kPlaceMenu), std::end(kPlaceMenu)));
    EXPECT_EQ(tree->currentItem(), item("/root/Map/P000/P000"));
}

TEST_F(SettingDialogTest, ChangeMapKeepsTheIconsAndStoresTheFullPath) {
    writeMap(mapText());
    open();
    const QPoint before = icon("/root/Map/P000/C001")->pos();
    // The answer for the next picture choice. It is given once, so the second Change Map below
    // gets none and counts as cancelled.
    chosen = {pictureB};
    EXPECT_EQ(rightClick("/root/Map/P000", CDlgEMapManagement::vs_nCmdChangeMap).size(), 4u);
    // Counts how often a picture was asked for, which shows that the menu entry really reached the
    // chooser.
    EXPECT_EQ(choices, 1);
    EXPECT_TRUE(isBlue(mapPixel()));
    EXPECT_EQ(icon("/root/Map/P000/C001")->pos(), before);
    EXPECT_FALSE(icon("/root/Map/P000/C001")->isHidden());

    // A cancelled choice changes nothing.
    rightClick("/root/Map/P001", CDlgEMapManagement::vs_nCmdChangeMap);
    EXPECT_EQ(choices, 2);
    pressOk();
    const CXmlObj xml = saved();
    EXPECT_EQ(xml.m_F_s_GetValue("/root/Map/P000", "MapPath", ""), pictureB.toStdString());
    // Garage named `pictureB` already, so this is the value that the cancelled choice left in
    // place.
    EXPECT_EQ(xml.m_F_s_GetValue("/root/Map/P001", "MapPath", ""), pictureB.toStdString());
    EXPECT_TRUE(QFile::exists(pictureA)) << "the picture stays where it is";
}

TEST_F(SettingDialogTest, DraggedAndTurnedIconsReachTheFile) {
    writeMap(mapText());
    open();
    CWndPosition* place = icon("/root/Map/P000/P000");
    CWndPosition* camera = icon("/root/Map/P000/C001");
    // A hidden icon would mean that the wrong place is shown, and the drag below would prove
    // nothing.
    ASSERT_FALSE(place->isHidden());

    // Drag the sub-place's pin so that its centre lands on (200, 300).
    QPoint grip(place->width() / 2, place->height() / 2);
    sendMouse(place, QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(tree->currentItem(), item("/root/Map/P000/P000")) << "a pressed icon selects its item";
    // Mouse positions are relative to the icon, so the target on the map has the icon's position
    // subtracted. A Qt move event carries no button of its own; the held one is in the last
    // argument.
    sendMouse(place, QEvent::MouseMove, QPoint(200, 300) - place->pos(), Qt::NoButton, Qt::LeftButton);
    // By now the icon has moved, so `pos()` is read afresh to make the release hit the same map
    // point, (200, 300).
    sendMouse(place, QEvent::MouseButtonRelease, QPoint(200, 300) - place->pos(), Qt::LeftButton, Qt::NoButton);
    // The position is the top left corner: the centre minus half the pin, 12 by 15, which gives
    // the 188 and 285 expected in the file.
    EXPECT_EQ(place->pos(), QPoint(200 - 12, 300 - 15));

    // Turn the camera with the right button towards the right: 90 degrees about its centre.
    const QPoint centre = camera->pos() + QPoint(camera->width() / 2, camera->height() / 2);
    sendMouse(camera, QEvent::MouseButtonPress, QPoint(16, 12), Qt::RightButton, Qt::RightButton);
    EXPECT_EQ(tree->currentItem(), item("/root/Map/P000/C001"));
    EXPECT_EQ(camera->cursor().shape(), Qt::BitmapCursor) << "the turning cursor";
    EXPECT_FALSE(camera->cursor().pixmap().isNull());
    // The pointer goes 60 pixels to the right of the centre at the same height, which makes the
    // angle 90.
    sendMouse(camera, QEvent::MouseMove, QPoint(camera->width() / 2 + 60, camera->height() / 2), Qt::NoButton,
              Qt::RightButton);
    sendMouse(camera, QEvent::MouseButtonRelease, QPoint(40, 12), Qt::RightButton, Qt::NoButton);
    EXPECT_NE(camera->cursor().shape(), Qt::BitmapCursor) << "the cursor comes back after the turn";
    // Turning changes the size of the icon's box but not its centre. The expected corner is
    // therefore the centre taken before the turn, minus half of the box for 90 degrees.
    const auto box = CWndPosition::s_S_CalcRotatedBox(90);
    pressOk();

    const CXmlObj xml = saved();
    EXPECT_EQ(xml.m_F_n_GetValueInt("/root/Map/P000/P000", "PositionX", -1), 188);
    EXPECT_EQ(xml.m_F_n_GetValueInt("/root/Map/P000/P000", "PositionY", -1), 285);
    EXPECT_EQ(xml.m_F_n_GetValueInt("/root/Map/P000/C001", "RotateAngle", -1), 90);
    EXPECT_EQ(xml.m_F_n_GetValueInt("/root/Map/P000/C001", "PositionX", -1), centre.x() - box.width / 2);
    EXPECT_EQ(xml.m_F_n_GetValueInt("/root/Map/P000/C001", "PositionY", -1), centre.y() - box.height / 2);
    // Untouched nodes keep their values; the camera's stream choice and remark are written back.
    EXPECT_EQ(xml.m_F_n_GetValueInt("/root/Map/P000/C000", "RotateAngle", -1), 30);
    EXPECT_EQ(xml.m_F_n_GetValueInt("/root/Map/P000/C000", "LowBitrate", -1), 0);
    EXPECT_EQ(xml.m_F_s_GetValue("/root/Map/P000/C001", "Remark", "?"), "x");
}

TEST_F(SettingDialogTest, CancelAfterEditsInEverySubDialogLeavesTheFileAlone) {
    writeMap(mapText());
    // Taken before the dialog opens, so the comparison at the end covers the file's exact text and
    // not just its values.
    const std::string before = fileText();
    open();
    CWndPosition* place = icon("/root/Map/P000/P000");
    sendMouse(place, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
    sendMouse(place, QEvent::MouseMove, QPoint(100, 100), Qt::NoButton, Qt::LeftButton);
    sendMouse(place, QEvent::MouseButtonRelease, QPoint(100, 100), Qt::LeftButton, Qt::NoButton);
    inDialog<CDlgPlaceMang>("/root/Map", CDlgEMapManagement::vs_nCmdPlaces, "Place Configuration",
                            [&](CDlgPlaceMang* d) {
                                // Finds the row by the text in column 2, so the test doesn't
                                // depend on the order of the list.
                                selectListRow(d->m_F_p_List(), rowOf(d->m_F_p_List(), 2, "Garage"));
                                d->OnRemove();
                                d->OnOK();
                            });
    // OK in a sub-dialog changes the setting dialog's own nodes at once; the file waits for the
    // setting dialog's OK. This line and the one for C002 below show that there really were edits
    // to discard.
    EXPECT_EQ(icon("/root/Map/P001"), nullptr);
    inDialog<CDlgEMapCameraMang>("/root/Map/P000", CDlgEMapManagement::vs_nCmdCameras, "Camera Configuration",
                                 [&](CDlgEMapCameraMang* d) {
                                     // With nothing ticked, Add takes the selected camera row; its
                                     // key is C002, one past Building's largest.
                                     d->OnAdd();
                                     in<QPushButton>(d, "1")->click();
                                 });
    EXPECT_NE(icon("/root/Map/P000/C002"), nullptr);
    in<QPushButton>(dialog.get(), "2")->click();
    settle();
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_EQ(fileText(), before);
}

TEST_F(SettingDialogTest, AFailedSaveSaysWhyAndKeepsEveryEditForALaterOk) {
    writeMap(mapText());
    open();
    CWndPosition* camera = icon("/root/Map/P000/C001");
    sendMouse(camera, QEvent::MouseButtonPress, QPoint(16, 12), Qt::LeftButton, Qt::LeftButton);
    sendMouse(camera, QEvent::MouseMove, QPoint(100, 100) - camera->pos(), Qt::NoButton, Qt::LeftButton);
    sendMouse(camera, QEvent::MouseButtonRelease, QPoint(100, 100) - camera->pos(), Qt::LeftButton, Qt::NoButton);
    // The place to which the drag brought the icon; both the failed and the later save are
    // measured against it.
    const QPoint moved = camera->pos();

    // A folder where Map.xml goes: permissions would not stop a run as root.
    clearMapFile();
    // The folder takes the path that the save has to write, so the save must fail.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(mapFile)));
    {
        // Lives just for the failing attempt; the later OK runs without a catcher.
        PromptCatcher prompts;
        pressOk();
        ASSERT_TRUE(waitUntil([&] { return !prompts.texts.isEmpty(); }));
        EXPECT_EQ(prompts.titles, QStringList{"Error"});
        EXPECT_TRUE(prompts.texts.constFirst().contains(QString::fromStdString(mapFile))) << prompts.texts.constFirst().toStdString();
    }
    EXPECT_TRUE(dialog->isVisible());
    // Compares the pointer, not just the path, and stops the test on a mismatch, because `camera`
    // is used again on the next line.
    ASSERT_EQ(icon("/root/Map/P000/C001"), camera) << "no icon is destroyed before the save succeeded";
    EXPECT_EQ(camera->pos(), moved);

    // With the folder gone the path is free again, and the same dialog can save without the edits
    // being repeated.
    ASSERT_TRUE(QDir(QString::fromStdString(mapFile)).removeRecursively());
    pressOk();
    EXPECT_FALSE(dialog->isVisible());
    const CXmlObj xml = saved();
    EXPECT_EQ(xml.m_F_n_GetValueInt("/root/Map/P000/C001", "PositionX", -1), moved.x());
    EXPECT_EQ(xml.m_F_n_GetValueInt("/root/Map/P000/C001", "PositionY", -1), moved.y());
    EXPECT_EQ(xml.m_F_s_GetValue("/root/Map/P000", "Name", ""), "Building");
}

TEST_F(SettingDialogTest, AMapPictureThatCannotBeLoadedLeavesAWhiteAreaAndTheDialogGoesOn) {
    const std::string missing = dir.filePath("gone.bmp").toStdString();
    std::string text = mapText();
    // Replaces the first mention of `pictureA`, which must be in the text, or `replace` throws.
    // The length is counted in QString characters and matches the bytes replaced as long as the
    // path is plain ASCII.
    text.replace(text.find(pictureA.toStdString()), size_t(pictureA.size()), missing);
    writeMap(text);
    // Set up before `open`, because the first place's picture is loaded, and its box raised, while
    // the dialog starts.
    PromptCatcher prompts;
    open();
    ASSERT_TRUE(waitUntil([&] { return !prompts.texts.isEmpty(); }));
    EXPECT_EQ(prompts.texts, QStringList{"No such file or directory"}) << "the picture holder's box, once";
    EXPECT_EQ(dialog->m_F_p_GetContainer()->vm_nLoaded, 0);
    EXPECT_EQ(mapPixel(), QColor(Qt::white));
    // The icons don't depend on the picture: they are shown over the white area just the same.
    EXPECT_EQ(shown(), (Paths{"/root/Map/P000/C000", "/root/Map/P000/C001", "/root/Map/P000/P000"}));
    click("/root/Map/P001");
    // One unreadable picture doesn't block the others; going to Garage loads its picture and sets
    // the flag again.
    EXPECT_EQ(dialog->m_F_p_GetContainer()->vm_nLoaded, 1);
}

// The export: OK makes an open viewer read the file again; Cancel leaves it as it was.
TEST_F(SettingDialogTest, TheExportRefreshesAnOpenViewerOnlyAfterOk) {
    writeMap(mapText());
    gLib_S_OpenEMap(&env);
    settle();
    CDlgEMap* viewer = nullptr;
    // The viewer is found among the application's top-level windows, since opening it hands
    // nothing back here.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* v = qobject_cast<CDlgEMap*>(w))
            viewer = v;
    ASSERT_NE(viewer, nullptr);

    // Cancel comes first, as it must leave the viewer's icons alone; the round with OK then
    // replaces them.
    for (const bool confirm : {false, true}) {
        // A QPointer turns null when its object is destroyed, which is how the test notices that
        // the viewer has rebuilt its icons. It is looked up anew in each round.
        QPointer<CWndPosition> garage = viewer->m_F_p_FindIcon("/root/Map/P001");
        ASSERT_FALSE(garage.isNull());
        ModalAnswerer answerer;
        answerer.expectDialog("e-Map Setting", [&](QDialog* d) {
            EXPECT_NE(qobject_cast<CDlgEMapManagement*>(d), nullptr);
            // Queued, so the button is pressed after this callback has returned and not while it
            // is still running.
            QMetaObject::invokeMethod(in<QPushButton>(d, confirm ? "1" : "2"), &QPushButton::click,
                                      Qt::QueuedConnection);
        });
        gLib_S_EMap_Setting(&env);
        settle();
        // Nothing pending means that the setting dialog did appear and was answered.
        EXPECT_EQ(answerer.pending(), 0u);
        EXPECT_EQ(garage.isNull(), confirm) << "confirm " << confirm;
        // After OK this is a new icon for the same path, so the viewer has not just dropped the
        // old ones.
        EXPECT_NE(viewer->m_F_p_FindIcon("/root/Map/P001"), nullptr);
    }
    // Closes the viewer so that no later test finds it among the top-level windows.
    gLib_S_CloseEMap();
    settle();
}

} // namespace
} // namespace dud::test
