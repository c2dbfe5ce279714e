// The Motion page inside the real "System Setting" sheet and the motion editors it shows, against
// the fake recorder's motion windows (seeded from fixtures/motion-windows.xml) and pushed motion
// parts: the editor's controls and geometry, check marks from and into "MotionSetting", the add,
// remove and update commands, the live picture, camera clicks and the sheet's camera operations.
#include "setup/CDlgSetupPageSystemSetting_Motion.h"
#include "camerapages/CMotionWnd.h"
#include "camerapages/CSetMotionObj.h"
#include "camerapages/MotionEditor.h"
#include "SetupPageFixture.h"
#include "setup/SheetCameras.h"

#include <devices/CCamObj_Base.h>
#include <devices/CWndNvrEmbedded.h>
#include <devices/PropertySheet.h>

#include <platform/Tick.h>
#include <testsupport/WaitFor.h>

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <algorithm>
#include <functional>

namespace dud::test {
namespace {

using devices::MotionEditor;

constexpr int kMotionTab = 5;
using dud::test::kHangMs;

std::string motionSeedPath() {
    return sourceDir() + "/devices/setup/tests/fixtures/motion-windows.xml";
}

class MotionPage : public SetupRecorderTest {
protected:
    std::unique_ptr<CDlgSetupPageSystemSetting> sheet;

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(start({"--motion", motionSeedPath()}));
        ASSERT_TRUE(systemInfo().m_F_b_LoadXML(setupFixture("systeminfo.xml")));
        ASSERT_TRUE(systemXml().m_F_b_LoadXML(setupFixture("SystemXML.xml")));
        devices::registerSetupPages();
        ASSERT_TRUE(cameraXml().m_F_b_LoadXML(setupFixture("CameraXML.xml")));
    }
    CXmlObj& cameraXml() { return *embedded()->m_F_p_GetCameraXml(); }

    // A camera object for slot `index` of the family its entry names, as the Camera page makes it.
    CCamObj_Base* makeCamera(int32_t index) {
        char entry[32];
        std::snprintf(entry, sizeof entry, "/root/Camera/Cam%03d", index);
        CCamObj_Base* camera =
            CCamObj_Base::s_F_p_CreateCamObject(cameraXml().m_F_n_GetValueInt(entry, "VendorID", -1), embedded());
        if (camera)
            camera->m_S_SetCamIndex(index);
        return camera;
    }
    // The sheet with a camera object in the slot of each fixture camera, shown on the Motion tab.
    void open() {
        sheet = std::make_unique<CDlgSetupPageSystemSetting>(embedded(), QString(), 0);
        answerer.tolerate(sheet->objectName());
        for (int32_t i = 0; i < 3; ++i)
            sheet->m_arrCamObj[size_t(i)] = makeCamera(i);
        sheet->show();
        sheet->tabControl()->setCurrentIndex(kMotionTab);
    }
    CDlgSetupPageSystemSetting_Motion* page() { return sheet->m_pPageMotion; }
    QTreeWidget* tree() { return page()->findChild<QTreeWidget*>(QStringLiteral("1096")); }
    // The shown editor's window; null when none is shown.
    QWidget* editorWnd() { return page()->findChild<QWidget*>(QStringLiteral("20000"), Qt::FindDirectChildrenOnly); }
    int editorWndCount() {
        return int(page()->findChildren<QWidget*>(QStringLiteral("20000"), Qt::FindDirectChildrenOnly).size());
    }
    template <class W>
    W* control(int id) {
        W* w = editorWnd() ? editorWnd()->findChild<W*>(QString::number(id)) : nullptr;
        EXPECT_NE(w, nullptr) << id;
        return w;
    }
    QTreeWidget* list() { return control<QTreeWidget>(20004); }
    MotionEditor* editorOf(int slot) {
        return dynamic_cast<MotionEditor*>(sheet->m_arrCamObj[size_t(slot)]->m_F_p_GetMotionWnd());
    }
    CSetMotionObj* picture() { return editorWnd()->findChild<CSetMotionObj*>(); }
    void clickCamera(int item) {
        QTreeWidgetItem* it = tree()->topLevelItem(item);
        ASSERT_NE(it, nullptr);
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, tree()->visualItemRect(it).center());
    }
    // A click on the row's Name; clickCheck clicks its check box (the "ID" column).
    void clickRow(int row, int column = 1) {
        QTreeWidget* l = list();
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, l->visualRect(l->model()->index(row, column)).center());
    }
    void clickCheck(int row) { clickRow(row, 0); }
    // A click on the radio button's indicator.
    void clickRadio(int id) {
        QRadioButton* radio = control<QRadioButton>(id);
        QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(6, radio->height() / 2));
    }
    // Space on the focused row flips its check box.
    void toggleRow(int row) {
        clickRow(row);
        QTest::keyClick(list()->viewport(), Qt::Key_Space);
    }
    std::vector<bool> checks() {
        std::vector<bool> out;
        for (int i = 0; i < list()->topLevelItemCount(); ++i)
            out.push_back(list()->topLevelItem(i)->checkState(0) == Qt::Checked);
        return out;
    }
    std::vector<std::string> rowNames() {
        std::vector<std::string> out;
        for (int i = 0; i < list()->topLevelItemCount(); ++i)
            out.push_back(list()->topLevelItem(i)->text(1).toStdString());
        return out;
    }
    // "action index-or-camera" of every config.cgi request since `from`.
    std::vector<std::string> commandsFrom(size_t from) {
        std::vector<std::string> out;
        for (const DecodedRequest& r : requestsFrom(from))
            if (r.path == "/cgi-bin/config.cgi") {
                const std::string group = r.query.count("group") ? r.query.at("group") : "";
                out.push_back(r.query.at("action") + (r.query.at("action") == "remove" ? " " + group : ""));
            }
        return out;
    }
    // The request line of the first config.cgi request since `from` (the stream's come between).
    std::string configLine(size_t from) {
        const std::vector<std::string> raw = fake.requests();
        for (size_t i = from; i < raw.size(); ++i)
            if (requestLine(raw[i]).find("/cgi-bin/config.cgi?") != std::string::npos)
                return requestLine(raw[i]);
        return {};
    }
    std::string setting(int camera) {
        char entry[32];
        std::snprintf(entry, sizeof entry, "/root/Camera/Cam%03d", camera);
        return cameraXml().m_F_s_GetValue(entry, "MotionSetting", "?");
    }
    // The recorder's own "System Setting" sheet on the downloaded `cameras`, its Motion tab shown
    // and `act` run on it before OK: the camera document OK uploads.
    CXmlObj uploadAfter(const std::string& cameras, const std::function<void(CDlgSetupPageSystemSetting*)>& act) {
        fake.putFile("cgi-bin/SyncSetting.cgi?action=CameraXML", cameras);
        bool seen = false;
        answerer
            .expectDialog(QStringLiteral("System Setting"),
                          [&](QDialog* dialog) {
                              auto* s = dynamic_cast<CDlgSetupPageSystemSetting*>(dialog);
                              ASSERT_NE(s, nullptr);
                              // The Camera page has made the objects; a slot it left empty gets one.
                              for (int32_t i = 0; i < 3; ++i)
                                  if (!s->m_arrCamObj[size_t(i)])
                                      s->m_arrCamObj[size_t(i)] = makeCamera(i);
                              s->tabControl()->setCurrentIndex(kMotionTab);
                              act(s);
                              seen = true;
                              QTest::mouseClick(s->okButton(), Qt::LeftButton);
                          })
            .expectBox(QStringLiteral("Information"),
                       QStringLiteral("Upload Setting Now. Please Waiting About 60 Seconds."));
        embedded()->m_S_SetRestartWaitMs(0);
        answerer.tolerate(QStringLiteral("NvrWait"));
        embedded()->OnMenuSystemSetting();
        EXPECT_TRUE(seen);
        EXPECT_EQ(answerer.pending(), 0u);
        const std::vector<std::string> raw = fake.requests();
        const auto upload = std::find_if(raw.begin(), raw.end(), [](const std::string& r) {
            return requestLine(r).find("action=UpdateCamera") != std::string::npos;
        });
        EXPECT_NE(upload, raw.end());
        return upload == raw.end() ? CXmlObj() : postedDocument(*upload);
    }
};

// ---- the stored choice ----------------------------------------------------------------------

struct SettingCase {
    const char* setting;
    int32_t index;
    bool matches;
};

class MotionSettingFields : public ::testing::TestWithParam<SettingCase> {};

TEST_P(MotionSettingFields, AFieldNamesAnIndexByItsLeadingDigits) {
    EXPECT_EQ(MotionEditor::s_F_b_SettingHas(GetParam().setting, GetParam().index), GetParam().matches);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, MotionSettingFields,
    ::testing::Values(SettingCase{"7", 7, true}, SettingCase{"7", 3, false}, SettingCase{"7::3", 3, true},
                      SettingCase{"7::3", 0, false} /* the empty field names nothing */, SettingCase{"", 0, false},
                      SettingCase{"0", 0, true}, SettingCase{"3:7:12", 12, true}, SettingCase{"12x", 12, true},
                      SettingCase{"x", 0, false}, SettingCase{"3:", 0, false}));

// ---- the ZolvV5 editor ----------------------------------------------------------------------

TEST_F(MotionPage, TheFirstCamerasEditorIsBuiltFromTheListReply) {
    open();
    ASSERT_NE(editorWnd(), nullptr);
    EXPECT_EQ(editorWnd()->geometry(), QRect(319, 38, 669, 596));
    EXPECT_TRUE(editorWnd()->isVisible());
    EXPECT_GE(page()->width(), 988);
    EXPECT_GE(page()->height(), 634);
    EXPECT_EQ(page()->findChild<QGroupBox*>("1523")->title(), "Camera");
    EXPECT_EQ(page()->findChild<QGroupBox*>("1098")->title(), "Motion Detect");
    ASSERT_EQ(tree()->topLevelItemCount(), 3);
    EXPECT_EQ(tree()->topLevelItem(2)->text(0), "Car park");
    EXPECT_TRUE(tree()->selectedItems().isEmpty()) << "the first camera is shown, not selected";

    struct Expected {
        int id;
        QRect rect;
        const char* text;
    };
    const Expected controls[] = {
        {20001, {0, 0, 669, 362}, "Camera View"},    {20003, {0, 371, 271, 225}, "Motion ID"},
        {20004, {17, 396, 236, 146}, nullptr},        {20005, {17, 551, 114, 26}, "Add"},
        {20006, {140, 551, 114, 26}, "Delete"},       {20007, {288, 371, 381, 225}, "Setting"},
        {20008, {306, 402, 158, 15}, "Name : "},      {20009, {472, 396, 179, 26}, "Entrance"},
        {20010, {306, 431, 168, 19}, "Included"},     {20011, {483, 431, 168, 19}, "Excluded"},
        {20012, {306, 465, 158, 15}, "ObjectSize (1 ~ 100) : "},
        {20013, {472, 459, 179, 26}, "5"},            {20014, {306, 500, 158, 15}, "Sensitivity (0 ~ 10) : "},
        {20015, {472, 495, 179, 26}, "7"},            {20016, {306, 551, 345, 26}, "Update"},
    };
    for (const Expected& e : controls) {
        QWidget* w = control<QWidget>(e.id);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->geometry(), e.rect) << e.id;
        QString text;
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            text = b->text();
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            text = g->title();
        else if (auto* l = qobject_cast<QLabel*>(w))
            text = l->text();
        else if (auto* edit = qobject_cast<QLineEdit*>(w))
            text = edit->text();
        if (e.text) {
            EXPECT_EQ(text, QString::fromUtf8(e.text)) << e.id;
        }
    }
    EXPECT_FALSE(control<QLineEdit>(20009)->isReadOnly());

    QTreeWidget* l = list();
    EXPECT_TRUE(l->isHeaderHidden());
    EXPECT_EQ(l->columnWidth(0), 21);
    EXPECT_EQ(l->columnWidth(1), 190);
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"Entrance", "Corridor", "Window"}));
    EXPECT_EQ(l->topLevelItem(1)->data(0, Qt::UserRole).toInt(), 2);
    EXPECT_TRUE(l->topLevelItem(0)->text(0).isEmpty());
    // MotionSetting "1:2" of the fixture: only the window of Index 2.
    EXPECT_EQ(checks(), (std::vector<bool>{false, true, false}));
    CSetMotionObj* pic = picture();
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(pic->geometry(), QRect(17, 24, 352, 240));
    EXPECT_TRUE(pic->isVisible());
    EXPECT_TRUE(pic->m_F_p_GetMotionWnd(1)->m_bChecked);
    EXPECT_TRUE(pic->m_F_p_GetMotionWnd(0)->m_bSelected);
    EXPECT_TRUE(control<QPushButton>(20005)->isEnabled()) << "three windows of four";
    EXPECT_TRUE(control<QRadioButton>(20010)->isChecked());
    EXPECT_EQ(commandsFrom(0), (std::vector<std::string>{"list"}));
}

TEST_F(MotionPage, SelectionFollowsRowsAndRectanglesWithTheExactWindowType) {
    open();
    ASSERT_NE(editorWnd(), nullptr);
    // "Include" differs from "include" in case: excluded, its value edits disabled.
    clickRow(1);
    EXPECT_EQ(control<QLineEdit>(20009)->text(), "Corridor");
    EXPECT_TRUE(control<QRadioButton>(20011)->isChecked());
    EXPECT_FALSE(control<QRadioButton>(20010)->isChecked());
    EXPECT_FALSE(control<QLineEdit>(20013)->isEnabled());
    EXPECT_EQ(control<QLineEdit>(20013)->text(), "12");
    EXPECT_FALSE(picture()->m_F_p_GetMotionWnd(0)->m_bSelected);
    EXPECT_TRUE(picture()->m_F_p_GetMotionWnd(1)->m_bSelected);
    // The radios change only the edits' state; nothing is sent.
    const size_t before = fake.requests().size();
    EXPECT_EQ(commandsFrom(0), (std::vector<std::string>{"list"}));
    clickRadio(20010);
    EXPECT_TRUE(control<QLineEdit>(20013)->isEnabled());
    EXPECT_FALSE(control<QRadioButton>(20011)->isChecked());
    // A click on a rectangle selects its row; fields come from the last reply.
    control<QLineEdit>(20009)->setText("typed");
    QTest::mouseClick(picture()->m_F_p_GetMotionWnd(2), Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_EQ(list()->indexOfTopLevelItem(list()->selectedItems().value(0)), 2);
    EXPECT_EQ(control<QLineEdit>(20009)->text(), "Window");
    EXPECT_TRUE(control<QRadioButton>(20010)->isChecked());
    // The empty picture changes nothing.
    QTest::mouseClick(picture(), Qt::LeftButton, {}, QPoint(5, 235));
    EXPECT_EQ(control<QLineEdit>(20009)->text(), "Window");
    // A check changed by key shows on its rectangle at once.
    EXPECT_FALSE(picture()->m_F_p_GetMotionWnd(2)->m_bChecked);
    QTest::keyClick(list()->viewport(), Qt::Key_Space);
    EXPECT_EQ(checks(), (std::vector<bool>{false, true, true}));
    EXPECT_TRUE(picture()->m_F_p_GetMotionWnd(2)->m_bChecked);
    // A click on a check box selects its row and flips the rectangle's mark with it.
    clickCheck(1);
    EXPECT_EQ(checks(), (std::vector<bool>{false, false, true}));
    EXPECT_FALSE(picture()->m_F_p_GetMotionWnd(1)->m_bChecked);
    EXPECT_EQ(control<QLineEdit>(20009)->text(), "Corridor");
    EXPECT_EQ(commandsFrom(before), std::vector<std::string>{});
}

TEST_F(MotionPage, CheckedRowsReachTheUploadedCameraDocumentOnlyAfterOK) {
    CXmlObj uploaded = uploadAfter(setupFixture("CameraXML.xml"), [&](CDlgSetupPageSystemSetting* s) {
        QWidget* wnd = s->m_pPageMotion->findChild<QWidget*>(QStringLiteral("20000"));
        ASSERT_NE(wnd, nullptr);
        auto* l = wnd->findChild<QTreeWidget*>(QStringLiteral("20004"));
        l->setFocus();
        // Row 0 (Index 0) checked by key; row 1 (Index 2) stays checked.
        QTest::keyClick(l->viewport(), Qt::Key_Space);
        EXPECT_EQ(setting(0), "1:2") << "nothing is written before OK";
    });
    EXPECT_EQ(uploaded.m_F_s_GetValue("/root/Camera/Cam000", "MotionSetting", "?"), "0:2");
    EXPECT_EQ(uploaded.m_F_s_GetValue("/root/Camera/Cam002", "MotionSetting", "?"), "0");
}

TEST_F(MotionPage, AddAndDeleteSendTheirCommandThenListAndKeepAddInStep) {
    open();
    ASSERT_NE(editorWnd(), nullptr);
    size_t mark = fake.requests().size();
    QTest::mouseClick(control<QPushButton>(20005), Qt::LeftButton);
    EXPECT_EQ(commandsFrom(mark), (std::vector<std::string>{"add", "list"}));
    // The fake's template takes the smallest free Index, 1, which "1:2" names: marks by matching.
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"Entrance", "Corridor", "Window", "Motion1"}));
    EXPECT_EQ(checks(), (std::vector<bool>{false, true, false, true}));
    EXPECT_FALSE(control<QPushButton>(20005)->isEnabled()) << "four windows of four";
    EXPECT_EQ(control<QLineEdit>(20009)->text(), "Entrance") << "row 0 is selected again";

    // Delete the window of Index 2, addressed by its Index, not its row.
    clickRow(1);
    mark = fake.requests().size();
    QTest::mouseClick(control<QPushButton>(20006), Qt::LeftButton);
    EXPECT_EQ(commandsFrom(mark), (std::vector<std::string>{"remove Motion.M2", "list"}));
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"Entrance", "Window", "Motion1"}));
    EXPECT_EQ(checks(), (std::vector<bool>{false, false, true}));
    EXPECT_TRUE(control<QPushButton>(20005)->isEnabled());
    EXPECT_EQ(list()->indexOfTopLevelItem(list()->selectedItems().value(0)), 0);
    EXPECT_TRUE(control<QPushButton>(20006)->isEnabled());
    EXPECT_EQ(setting(0), "1:2") << "add and delete write no choice";
}

TEST_F(MotionPage, UpdateSendsTheMovedRectangleAndTheEditsThenWritesTheChoice) {
    open();
    ASSERT_NE(editorWnd(), nullptr);
    toggleRow(2); // Index 5 checked as well
    clickRow(0);
    CMotionWnd* rect = picture()->m_F_p_GetMotionWnd(0); // (10, 20) to (110, 80)
    const QPoint press = rect->mapToGlobal(QPoint(50, 30));
    QTest::mousePress(rect, Qt::LeftButton, {}, QPoint(50, 30));
    QTest::mouseMove(rect, rect->mapFromGlobal(press + QPoint(20, 10)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rect->pos() == QPoint(30, 30); }, kHangMs));
    QTest::mouseRelease(rect, Qt::LeftButton, {}, rect->mapFromGlobal(press + QPoint(20, 10)));
    // The other rectangle moved too, but only the selected one is sent.
    picture()->m_F_p_GetMotionWnd(1)->move(0, 0);
    control<QLineEdit>(20009)->setText("Front door & gate");
    control<QLineEdit>(20015)->setText("8");
    clickRadio(20011);

    const size_t mark = fake.requests().size();
    QTest::mouseClick(control<QPushButton>(20016), Qt::LeftButton);
    ASSERT_EQ(commandsFrom(mark), (std::vector<std::string>{"update", "list"}));
    const std::string line = configLine(mark);
    EXPECT_NE(line.find("Motion.M0.Left=30&Motion.M0.Top=30&Motion.M0.Right=130&Motion.M0.Bottom=90&"
                        "Motion.M0.Name=Front%20door%20%26%20gate&Motion.M0.Sensitivity=8&Motion.M0.ObjectSize=5&"
                        "Motion.M0.WindowType=exclude&camera=0"),
              std::string::npos)
        << line;
    EXPECT_EQ(line.find("Motion.M2."), std::string::npos);
    // Written at once, in row order; the marks follow in order; the same row selected again.
    EXPECT_EQ(setting(0), "2:5");
    EXPECT_EQ(checks(), (std::vector<bool>{false, true, true}));
    EXPECT_EQ(rowNames()[0], "Front door & gate");
    EXPECT_EQ(list()->indexOfTopLevelItem(list()->selectedItems().value(0)), 0);
    EXPECT_TRUE(control<QRadioButton>(20011)->isChecked());
    EXPECT_EQ(picture()->m_F_p_GetMotionWnd(1)->pos(), QPoint(130, 30)) << "the recorder's place again";
    EXPECT_EQ(picture()->m_F_p_GetMotionWnd(0)->pos(), QPoint(30, 30));
}

TEST_F(MotionPage, APushedPartTurnsItsRectangleRed) {
    open();
    ASSERT_NE(editorWnd(), nullptr);
    CSetMotionObj* pic = picture();
    const QPoint inside(265, 185); // inside window 2
    ASSERT_TRUE(QTest::qWaitFor([&] { return pic->grab().toImage().pixelColor(inside).green() > 60; }, kHangMs));
    EXPECT_LT(pic->grab().toImage().pixelColor(inside).red(), 20);
    ASSERT_TRUE(fake.waitForRequests(2)); // the list, then the stream
    fake.pushMotionPart(0, "group=2&motion=1\r\n");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QColor c = pic->grab().toImage().pixelColor(inside);
            return c.red() > 60 && c.green() < 20;
        },
        kHangMs));
    // Window 0 reports nothing and stays green.
    EXPECT_GT(pic->grab().toImage().pixelColor(QPoint(60, 50)).green(), 60);
}

TEST_F(MotionPage, ACameraTheRecorderHasNoWindowsForShowsAnEmptyEditor) {
    // Camera 1 as a ZolvV5 camera: the fake answers its list with "Error", which loads nothing.
    cameraXml().m_F_b_SetValue("/root/Camera/Cam001", "VendorID", 0);
    cameraXml().m_F_b_SetValue("/root/Camera/Cam001", "MotionSetting", "3:4");
    open();
    clickCamera(1);
    ASSERT_NE(editorWnd(), nullptr);
    EXPECT_EQ(list()->topLevelItemCount(), 0);
    EXPECT_FALSE(picture()->isVisible());
    EXPECT_FALSE(control<QPushButton>(20005)->isEnabled()) << "no window of none allowed";
    EXPECT_FALSE(control<QPushButton>(20006)->isEnabled());
    EXPECT_FALSE(control<QPushButton>(20016)->isEnabled());
    EXPECT_TRUE(control<QLineEdit>(20009)->text().isEmpty());
    EXPECT_EQ(control<QLabel>(20012)->text(), "ObjectSize ( ~ ) : ");
    // No row tells what is chosen: OK keeps the stored choice.
    EXPECT_TRUE(page()->onApply());
    EXPECT_EQ(setting(1), "3:4");
}

TEST_F(MotionPage, AListThatCouldNotBeReadKeepsTheStoredChoiceInTheUpload) {
    // Camera 1 as a ZolvV5 camera with a stored choice; the recorder has no list for it.
    std::string cameras = setupFixture("CameraXML.xml");
    cameras.replace(cameras.find("VendorID=\"4\""), 12, "VendorID=\"0\"");
    cameras.replace(cameras.find("MotionSetting=\"\""), 16, "MotionSetting=\"3:4\"");
    CXmlObj uploaded = uploadAfter(cameras, [&](CDlgSetupPageSystemSetting* s) {
        auto* cameraTree = s->m_pPageMotion->findChild<QTreeWidget*>(QStringLiteral("1096"));
        ASSERT_NE(cameraTree, nullptr);
        QTest::mouseClick(cameraTree->viewport(), Qt::LeftButton, {},
                          cameraTree->visualItemRect(cameraTree->topLevelItem(1)).center());
        ASSERT_EQ(s->m_pPageMotion->m_F_n_GetShownCamera(), 1);
        QWidget* wnd = s->m_pPageMotion->findChild<QWidget*>(QStringLiteral("20000"));
        ASSERT_NE(wnd, nullptr);
        EXPECT_EQ(wnd->findChild<QTreeWidget*>(QStringLiteral("20004"))->topLevelItemCount(), 0);
    });
    EXPECT_EQ(uploaded.m_F_s_GetValue("/root/Camera/Cam001", "MotionSetting", "?"), "3:4");
    EXPECT_EQ(uploaded.m_F_s_GetValue("/root/Camera/Cam000", "MotionSetting", "?"), "1:2");
}

// ---- the DYNACOLOR handler family -----------------------------------------------------------

struct FamilyCase {
    int32_t vendorId;
    const char* valueLabel;
    bool nameReadOnly;
};

class MotionFamilyEditor : public MotionPage, public ::testing::WithParamInterface<FamilyCase> {};

TEST_P(MotionFamilyEditor, ShowsItsSecondValueAndKeepsRowsBeyondTheRectanglesFromUpdate) {
    // Camera 2 of the fixture, made as a camera of the family under test.
    cameraXml().m_F_b_SetValue("/root/Camera/Cam002", "VendorID", GetParam().vendorId);
    open();
    clickCamera(2);
    ASSERT_NE(editorWnd(), nullptr);
    EXPECT_EQ(editorWnd()->findChildren<QWidget*>(QRegularExpression("^200\\d\\d$")).size(), 13);
    EXPECT_EQ(editorWnd()->findChild<QRadioButton*>(), nullptr);
    EXPECT_EQ(control<QLabel>(20010)->text(), QString::fromUtf8(GetParam().valueLabel) + " (0 ~ 255) : ");
    EXPECT_EQ(control<QLabel>(20010)->geometry(), QRect(306, 436, 158, 15));
    EXPECT_EQ(control<QLineEdit>(20011)->geometry(), QRect(472, 431, 179, 26));
    EXPECT_EQ(control<QLabel>(20012)->text(), "Sensitivity (1 ~ 100) : ");
    EXPECT_EQ(control<QLineEdit>(20013)->geometry(), QRect(472, 466, 179, 26));
    EXPECT_EQ(control<QPushButton>(20014)->geometry(), QRect(306, 551, 345, 26));
    EXPECT_EQ(control<QLineEdit>(20009)->isReadOnly(), GetParam().nameReadOnly);
    EXPECT_EQ(control<QLineEdit>(20011)->text(), "30");
    EXPECT_EQ(checks(), (std::vector<bool>{true, false, false}));
    EXPECT_FALSE(control<QPushButton>(20005)->isEnabled()) << "three windows, two allowed";
    EXPECT_EQ(picture()->m_F_n_GetCount(), 2);

    // The third row has no rectangle: Update stays disabled, Delete does not.
    clickRow(2);
    EXPECT_EQ(control<QLineEdit>(20009)->text(), "Yard");
    EXPECT_FALSE(control<QPushButton>(20014)->isEnabled());
    EXPECT_TRUE(control<QPushButton>(20006)->isEnabled());

    clickRow(1);
    ASSERT_TRUE(control<QPushButton>(20014)->isEnabled());
    const size_t mark = fake.requests().size();
    QTest::mouseClick(control<QPushButton>(20014), Qt::LeftButton);
    ASSERT_EQ(commandsFrom(mark), (std::vector<std::string>{"update", "list"}));
    const std::string line = configLine(mark);
    EXPECT_NE(line.find("Motion.M1.Name=Hall&"), std::string::npos) << line;
    EXPECT_NE(line.find("Motion.M1.WindowType=&camera=2"), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(Families, MotionFamilyEditor,
                         ::testing::Values(FamilyCase{10, "Threshold", true}, FamilyCase{8, "Percentage", true},
                                           FamilyCase{9, "Trigger", true}, FamilyCase{7, "Percentage", false},
                                           FamilyCase{6, "Threshold", false}),
                         [](const ::testing::TestParamInfo<FamilyCase>& info) {
                             return "Vendor" + std::to_string(info.param.vendorId);
                         });

// ---- cameras --------------------------------------------------------------------------------

TEST_F(MotionPage, CameraClicksCloseTheShownEditorUnsavedAndOpenTheClickedOne) {
    open();
    ASSERT_NE(editorOf(0), nullptr);
    toggleRow(0);
    clickCamera(2);
    EXPECT_EQ(sheet->m_arrCamObj[0]->m_F_p_GetMotionWnd(), nullptr);
    ASSERT_NE(editorOf(2), nullptr);
    EXPECT_EQ(editorWndCount(), 1);
    EXPECT_EQ(page()->m_F_n_GetShownCamera(), 2);
    EXPECT_EQ(setting(0), "1:2") << "the marks were dropped";
    EXPECT_EQ(tree()->currentItem(), tree()->topLevelItem(2));

    // The ONVIF camera: a bare window with no controls.
    clickCamera(1);
    EXPECT_EQ(sheet->m_arrCamObj[2]->m_F_p_GetMotionWnd(), nullptr);
    ASSERT_NE(editorWnd(), nullptr);
    EXPECT_TRUE(editorWnd()->isVisible());
    EXPECT_TRUE(editorWnd()->children().isEmpty());
    EXPECT_EQ(editorWndCount(), 1);

    // Clicking the shown camera opens it afresh; the marks come from the document again.
    clickCamera(0);
    toggleRow(0);
    EXPECT_EQ(checks(), (std::vector<bool>{true, true, false}));
    clickCamera(0);
    EXPECT_EQ(checks(), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(editorWndCount(), 1);

    // OK's apply saves the shown editor's choice and closes it.
    toggleRow(2);
    EXPECT_TRUE(page()->onApply());
    EXPECT_EQ(setting(0), "2:5");
    EXPECT_EQ(editorWndCount(), 0);
    EXPECT_EQ(page()->m_F_p_GetCurrentCamera(), nullptr);
}

TEST_F(MotionPage, AnItemWithoutACameraObjectShowsNoEditor) {
    sheet = std::make_unique<CDlgSetupPageSystemSetting>(embedded(), QString(), 0);
    answerer.tolerate(sheet->objectName());
    sheet->show();
    // The Camera page made an object for each listed camera; cameras 0 and 2 lose theirs.
    for (size_t i : {size_t(0), size_t(2)})
        if (sheet->m_arrCamObj[i])
            sheet->m_arrCamObj[i]->m_S_DeleteSelf(&sheet->m_arrCamObj[i]);
    ASSERT_EQ(sheet->m_arrCamObj[0], nullptr);
    ASSERT_NE(sheet->m_arrCamObj[1], nullptr);
    sheet->tabControl()->setCurrentIndex(kMotionTab);
    EXPECT_EQ(tree()->topLevelItemCount(), 3);
    EXPECT_EQ(editorWndCount(), 0) << "the first camera has no object";
    clickCamera(1);
    EXPECT_EQ(editorWndCount(), 1);
    clickCamera(2);
    EXPECT_EQ(editorWndCount(), 0);
    EXPECT_EQ(page()->m_F_n_GetShownCamera(), -1);
    // Cancel closes without saving.
    clickCamera(1);
    page()->onCancel();
    EXPECT_EQ(editorWndCount(), 0);
}

TEST_F(MotionPage, ListsTheSlotsItIsHandedWhateverSheetHoldsIt) {
    // Two slots for the fixture's three cameras: the page lists what it was handed, no more.
    std::vector<CCamObj_Base*> held {makeCamera(0), makeCamera(1)};
    devices::SheetCameras cameras;
    cameras.cameraSlots = &held;
    {
        devices::PropertySheet plain(QString(), nullptr, 0);
        plain.setObjectName(QStringLiteral("PlainSheet"));
        answerer.tolerate(plain.objectName());
        auto* motion = new CDlgSetupPageSystemSetting_Motion(embedded());
        motion->m_S_SetCameras(&cameras);
        plain.addPage(motion);
        plain.show();
        ASSERT_TRUE(motion->isInitialised());
        auto* list = motion->findChild<QTreeWidget*>(QStringLiteral("1096"));
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->topLevelItemCount(), 2);
        EXPECT_EQ(list->topLevelItem(1)->text(0).toStdString(),
                  cameraXml().m_F_s_GetValue("/root/Camera/Cam001", "Name", ""));
        EXPECT_EQ(motion->m_F_p_GetCurrentCamera(), held[0]);
        EXPECT_NE(held[0]->m_F_p_GetMotionWnd(), nullptr);
    }
    EXPECT_EQ(held[0]->m_F_p_GetMotionWnd(), nullptr) << "the page closed the editor it showed";
    for (CCamObj_Base*& camera : held)
        camera->m_S_DeleteSelf(&camera);
}

TEST_F(MotionPage, TheSheetsCameraOperationsRebuildTheTreeAndShowTheFirstCamera) {
    open();
    clickCamera(2);
    ASSERT_NE(editorOf(2), nullptr);
    // Add: camera 3, a copy of camera 0's entry, as the Camera page adds it. No message.
    cameraXml().m_F_b_SetValue("/root/Camera", "count", 4);
    cameraXml().m_F_b_SetValue("/root/Camera/Cam003", "VendorID", 0);
    cameraXml().m_F_b_SetValue("/root/Camera/Cam003", "Name", "Yard");
    sheet->m_arrCamObj[3] = makeCamera(3);
    sheet->m_S_AddCamera(3);
    EXPECT_EQ(tree()->topLevelItemCount(), 4);
    EXPECT_EQ(tree()->topLevelItem(3)->text(0), "Yard");
    EXPECT_EQ(sheet->m_arrCamObj[2]->m_F_p_GetMotionWnd(), nullptr);
    ASSERT_NE(editorOf(0), nullptr);
    EXPECT_EQ(editorWndCount(), 1);

    // Switch 1 and 2 with camera 2's editor shown (the Camera page swaps objects and entries).
    clickCamera(2);
    std::swap(sheet->m_arrCamObj[1], sheet->m_arrCamObj[2]);
    sheet->m_arrCamObj[1]->m_S_SetCamIndex(1);
    sheet->m_arrCamObj[2]->m_S_SetCamIndex(2);
    sheet->m_S_SwitchCamera(1, 2);
    EXPECT_EQ(sheet->m_arrCamObj[1]->m_F_p_GetMotionWnd(), nullptr) << "no editor left open and untracked";
    ASSERT_NE(editorOf(0), nullptr);
    EXPECT_EQ(editorWndCount(), 1);

    // Remove the shown camera: its object goes with its editor; the page only forgets it.
    sheet->m_arrCamObj[0]->m_S_DeleteSelf(&sheet->m_arrCamObj[0]);
    sheet->m_S_RemoveCamera(0, 3);
    EXPECT_EQ(page()->m_F_p_GetCurrentCamera(), nullptr);
    EXPECT_EQ(editorWndCount(), 0);

    // Remove all.
    for (CCamObj_Base*& slot : sheet->m_arrCamObj)
        if (slot)
            slot->m_S_DeleteSelf(&slot);
    cameraXml().m_F_b_SetValue("/root/Camera", "count", 0);
    sheet->m_S_RemoveCamera(-1, 4);
    EXPECT_EQ(tree()->topLevelItemCount(), 0);
    EXPECT_EQ(editorWndCount(), 0);
    EXPECT_EQ(answerer.pending(), 0u);
}

TEST_F(MotionPage, CameraOperationsBeforeThePageWasShownDoNothing) {
    sheet = std::make_unique<CDlgSetupPageSystemSetting>(embedded(), QString(), 0);
    answerer.tolerate(sheet->objectName());
    sheet->m_arrCamObj[0] = makeCamera(0);
    sheet->show();
    sheet->m_S_AddCamera(0);
    EXPECT_FALSE(page()->isInitialised());
    EXPECT_EQ(editorWndCount(), 0);
    EXPECT_EQ(sheet->m_arrCamObj[0]->m_F_p_GetMotionWnd(), nullptr);
}

TEST_F(MotionPage, TheSheetGoesWhileTheStreamHangsPromptlyAndCleanly) {
    open();
    ASSERT_NE(editorWnd(), nullptr);
    // The list, then the stream, which the fake holds open with nothing to send.
    ASSERT_TRUE(fake.waitForRequests(2));
    ASSERT_NE(requestLine(fake.requests()[1]).find("motiondata.cgi?camera=0"), std::string::npos);
    // A second editor on another camera of the page, left open by the page's tracking.
    sheet->m_arrCamObj[2]->m_S_ShowMotionWnd(page());
    const int64_t began = platform::monotonicMs();
    sheet.reset();
    EXPECT_LT(platform::monotonicMs() - began, devices::kMotionStreamIdleMs) << "waited for the idle time-out";
}

} // namespace
} // namespace dud::test
