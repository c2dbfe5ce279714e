/*
 * Lets a test run the setting dialog against files and answers it controls. SetUp loads the
 * recorders into the process-wide environment, removes any old Map.xml and installs a chooser that
 * takes its answers from a queue. A test then normally calls writeMap, followed by open, which
 * must come before any helper that uses the dialog or its tree. Icons are looked up by XML path,
 * and their records lead to the tree items that the mouse helpers click. Because the environment
 * and its folder outlive a test, TearDown clears the map file again.
 */
#pragma once
// The e-map setting dialog offscreen on fixture files: system.xml with two recorders, Map.xml
// with a root map, two places, a sub-place and cameras, map pictures made at test time and a
// scripted picture chooser. Sub-dialogs are driven inside their modal loops; message boxes are
// answered and read by a PromptCatcher.
#include "EMapTestSupport.h"
#include "PromptCatcher.h"

#include <emap/CDlgEMapCameraMang.h>
#include <emap/CDlgEMapManagement.h>
#include <emap/CDlgPlaceMang.h>
#include <emap/CWndMapContainer.h>
#include <emap/CWndPosition.h>
#include <emap/PictureChooser.h>

#include <common/CXmlObj.h>
#include <consoleshared/CEnvObj.h>
#include <controls/CListCtrlEx.h>

#include <testsupport/ModalAnswerer.h>

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dud::test {

// Recorder 1 has a disabled camera, C001, between two enabled ones. Recorder 2 leaves out
// attributes such as CamCount and IP, so the dialog also meets records with gaps.
inline const char* kSettingSystem = R"(<root><NVR>
  <N001 Name="Front" CamCount="3" Type="1" IP="127.0.0.1" HttpPort="80" DstType="1" MAC="00:11:22:33:44:55"
        RtspPort="554" StreamType="1" PlayBackPort="9000" KIRV="2" Remark="r1">
    <C000 Name="Door" Enable="1" DstName="d0" LowBitrate="0" Remark="rm0"/>
    <C001 Name="Hall" Enable="0"/>
    <C002 Name="Lift" Enable="1"/>
  </N001>
  <N002 Name="Back" Type="0" DstType="7" StreamType="5"><C000 Name="Yard" Enable="1" LowBitrate="1"/></N002>
</NVR></root>)";

class SettingFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        pictureA = makePicture("a.bmp", Qt::green);
        pictureB = makePicture("b.jpg", Qt::blue);
        setSystem(kSettingSystem);
        // Must be set before clearMapFile, which works on this path.
        mapFile = env.m_F_s_GetConfigFolder() + "Map.xml";
        clearMapFile();
        emap::setPictureChooser([this](QWidget*) {
            // Counts every request, including those that end in a cancel, so a test can tell a
            // chooser that was cancelled from one that was never asked.
            ++choices;
            if (chosen.empty())
                return QString();
            const QString next = chosen.front();
            chosen.pop_front();
            return next;
        });
    }

    void TearDown() override {
        // The dialog goes first, while the chooser and the files still exist. The chooser is then
        // taken out because it holds a pointer to this fixture, and the map file is cleared last
        // so that nothing the dialog wrote remains for the next test.
        dialog.reset();
        emap::setPictureChooser({});
        clearMapFile();
        settle();
    }

    void setSystem(const char* text) {
        // Held in a local so that the lock covers the whole replacement of the shared document.
        auto lock = env.m_F_o_LockSysXml();
        ASSERT_TRUE(env.m_F_p_GetMemSysXML()->m_F_b_LoadXML(text));
    }

    void clearMapFile() {
        QFile::remove(QString::fromStdString(mapFile));
        // QFile::remove does not delete folders, so a folder standing at the map file's path is
        // removed separately. Having nothing there is no error.
        QDir(QString::fromStdString(mapFile)).removeRecursively();
    }

    QString makePicture(const char* name, Qt::GlobalColor colour) {
        QImage image(320, 320, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = dir.filePath(QString::fromLatin1(name));
        // The file suffix selects the format, so .jpg gives a lossy picture. A non-fatal check is
        // used because GoogleTest's ASSERT macros cannot return a value.
        EXPECT_TRUE(image.save(path));
        return path;
    }

    // Root map, Building (P000, picture A) with Floor (P000/P000, picture B, one camera) and two
    // cameras, Garage (P001, picture B) with one camera.
    std::string mapText() const {
        const std::string a = pictureA.toStdString(), b = pictureB.toStdString();
        // The element nesting gives the lookup paths: Floor's camera is /root/Map/P000/P000/C000.
        // NVR="1" Cam="2" means C002 of N001, so NVR counts from 1 and Cam from 0. No two records
        // share a position, which lets a test tell them apart.
        return R"(<root><Map Name="Map" Type="0" Layer="0" PlaceCount="2" CamCount="0" Remark="">
  <P000 Name="Building" Type="1" Layer="1" PlaceCount="1" CamCount="2" PositionX="10" PositionY="20" MapPath=")" + a +
               R"(" Remark="">
    <P000 Name="Floor" Type="2" Layer="2" PlaceCount="0" CamCount="1" PositionX="100" PositionY="200" MapPath=")" +
               b + R"(" Remark="">
      <C000 Type="3" PositionX="5" PositionY="6" NVR="1" Cam="2" RotateAngle="0" LowBitrate="1" Remark=""/>
    </P000>
    <C000 Type="3" PositionX="300" PositionY="320" NVR="1" Cam="0" RotateAngle="30" LowBitrate="0" Remark=""/>
    <C001 Type="3" PositionX="400" PositionY="100" NVR="1" Cam="2" RotateAngle="0" LowBitrate="1" Remark="x"/>
  </P000>
  <P001 Name="Garage" Type="1" Layer="1" PlaceCount="0" CamCount="1" PositionX="50" PositionY="60" MapPath=")" + b +
               R"(" Remark="">
    <C000 Type="3" PositionX="7" PositionY="8" NVR="2" Cam="0" RotateAngle="0" LowBitrate="1" Remark=""/>
  </P001>
</Map></root>)";
    }

    void writeMap(const std::string& text) { ASSERT_TRUE(writeFile(mapFile, text)); }

    std::string fileText() const {
        QFile file(QString::fromStdString(mapFile));
        // A file that cannot be opened reads as empty text, so a missing file and an empty one
        // look the same to the caller.
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }

    void open() {
        // On a second call the new dialog is built before the old one is destroyed. Pointers taken
        // from the old dialog are then dead, which is why the tree is fetched again below.
        dialog = std::make_unique<CDlgEMapManagement>();
        dialog->m_S_Init(&env);
        dialog->show();
        settle();
        tree = dialog->m_F_p_GetTree();
    }

    CWndPosition* icon(const std::string& path) const { return dialog->m_F_p_FindIcon(path); }
    QTreeWidgetItem* item(const std::string& path) const {
        CWndPosition* i = icon(path);
        return i ? i->m_F_o_GetInfo().hItem : nullptr;
    }

    // The point is in viewport coordinates, so events must go to the tree's viewport and not to
    // the tree itself. An unknown path records a failure and gives (0, 0).
    QPoint itemPoint(const std::string& path) const {
        QTreeWidgetItem* it = item(path);
        EXPECT_NE(it, nullptr) << path;
        if (!it)
            return {};
        // A row under a collapsed parent has no visible rectangle, so all ancestors are opened
        // before scrolling and measuring.
        for (QTreeWidgetItem* p = it->parent(); p; p = p->parent())
            p->setExpanded(true);
        tree->scrollToItem(it);
        return tree->visualItemRect(it).center();
    }

    void click(const std::string& path) {
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, itemPoint(path));
        settle();
    }

    // Right-clicks the item; returns the context menu's entries ("-" for a separator, nothing when
    // no menu came) after choosing the entry with command `pick` (0: closes the menu).
    std::vector<QString> rightClick(const std::string& path, int pick = 0) {
        std::vector<QString> entries;
        QTimer timer;
        timer.setInterval(5);
        // The menu can hold up the mouse call in its own event loop, so the answer has to come
        // from a timer started beforehand. If no menu appears, the timer ends with this function
        // and the list stays empty.
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            // Stopped before anything is chosen: the command may open a dialog whose event loop
            // would otherwise fire this timer again.
            timer.stop();
            QAction* chosen = nullptr;
            for (QAction* a : menu->actions()) {
                entries.push_back(a->isSeparator() ? QStringLiteral("-") : a->text());
                // An action without data reads as 0, so pick is tested first to keep 0 from
                // matching it.
                if (pick && a->data().toInt() == pick)
                    chosen = a;
            }
            if (chosen) {
                menu->setActiveAction(chosen);
                QTest::keyClick(menu, Qt::Key_Return);
            } else {
                menu->close();
            }
        });
        timer.start();
        // Taken once before the press, since the chosen command may remove the item and the
        // release still needs a point.
        const QPoint at = itemPoint(path);
        QTest::mousePress(tree->viewport(), Qt::RightButton, {}, at);
        QTest::mouseRelease(tree->viewport(), Qt::RightButton, {}, at);
        settle();
        return entries;
    }

    // Opens a sub-dialog with its menu command on the item and lets `act` drive it (it ends it).
    template <typename Dialog>
    void inDialog(const std::string& path, int command, const char* caption, std::function<void(Dialog*)> act) {
        ModalAnswerer answerer;
        // The expectation is registered before the right click, because that call may not return
        // until the dialog has ended. The captured references stay valid for the same reason.
        answerer.expectDialog(QString::fromLatin1(caption), [&](QDialog* d) {
            auto* sub = qobject_cast<Dialog*>(d);
            ASSERT_NE(sub, nullptr);
            act(sub);
            // If act has not closed the dialog, it is rejected here so that its modal loop ends
            // and the test can go on.
            if (sub->isVisible())
                sub->reject();
        });
        rightClick(path, command);
        // Fails when the expected dialog never appeared, in which case act did not run either.
        EXPECT_EQ(answerer.pending(), 0u);
    }

    void pressOk() {
        dialog->findChild<QPushButton*>(QStringLiteral("1"))->click();
        settle();
    }

    // The saved file, opened afresh.
    CXmlObj saved() const {
        CXmlObj xml;
        EXPECT_TRUE(xml.m_F_b_LoadXMLFile(mapFile));
        return xml;
    }

    // Names of the tree item's children.
    static std::vector<std::string> children(const QTreeWidgetItem* it) {
        std::vector<std::string> out;
        // A null item gives an empty list.
        for (int i = 0; it && i < it->childCount(); ++i)
            out.push_back(it->child(i)->text(0).toStdString());
        return out;
    }

    // The paths of the icons shown on the map area now.
    std::vector<std::string> shown() const {
        std::vector<std::string> out;
        for (const auto* table : {&dialog->m_F_o_Places(), &dialog->m_F_o_Cameras()})
            for (const auto& [path, i] : *table)
                if (!i->isHidden())
                    out.push_back(path);
        // Sorted so that expectations depend neither on the order of the tables nor on places
        // being listed before cameras.
        std::sort(out.begin(), out.end());
        return out;
    }

    static QString cell(const CListCtrlEx* list, int row, int column) {
        const QTreeWidgetItem* it = list->topLevelItem(row);
        // A row past the end gives an empty string, the same as an empty cell.
        return it ? it->text(column) : QString();
    }
    static std::vector<std::string> columnTexts(const CListCtrlEx* list, int column) {
        std::vector<std::string> out;
        for (int row = 0; row < list->topLevelItemCount(); ++row)
            out.push_back(cell(list, row, column).toStdString());
        return out;
    }
    static int rowOf(const CListCtrlEx* list, int column, const QString& text) {
        for (int row = 0; row < list->topLevelItemCount(); ++row)
            if (cell(list, row, column) == text)
                return row;
        return -1;
    }
    // The row must exist, so check rowOf for -1 first. Clearing comes before selecting because a
    // list with multiple selection would otherwise keep its old rows.
    static void selectListRow(CListCtrlEx* list, int row) {
        list->clearSelection();
        list->topLevelItem(row)->setSelected(true);
        list->setCurrentItem(list->topLevelItem(row));
    }
    // The blue of picture B (a JPEG, so only nearly pure).
    static bool isBlue(const QColor& c) { return c.blue() > 240 && c.red() < 16 && c.green() < 16; }
    // The grab includes the icons, so the pixel must lie clear of them. Floor's camera at (5, 6)
    // starts just one row below it.
    QColor mapPixel() const { return dialog->m_F_p_GetContainer()->grab().toImage().pixelColor(5, 5); }

    template <typename T>
    static T* in(QWidget* parent, const char* name) {
        T* w = parent->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // One object shared by the whole process: what a test changes in it stays for the next unless
    // SetUp replaces it, as it does with the recorder list.
    CEnvObj& env = CAppEnv::s_objEnv;
    QTemporaryDir dir;
    QString pictureA, pictureB;
    std::string mapFile;
    std::deque<QString> chosen;   // the chooser's next answers; empty: the operator cancels
    int choices = 0;
    std::unique_ptr<CDlgEMapManagement> dialog;
    // Owned by the dialog; null until open is called and invalid once the dialog is reset.
    QTreeWidget* tree = nullptr;
};

} // namespace dud::test
