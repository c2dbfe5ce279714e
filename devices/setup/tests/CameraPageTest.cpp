// The Camera tab inside the real "System Setting" sheet against the fake recorder: opening, the
// connection fields, Add, Update, Delete and Detect with their requests and refusals, the camera
// template and its dialog, the search and its found list, Auto Setting with its filter dialog,
// the camera menu, and the camera operations the page reports (recording doubles of the Schedule
// and Motion pages). The upload after OK carries what the page wrote.
#include "SetupPageFixture.h"

#include "tests/CamObjTestSupport.h"

#include "setup/CDlgSetupPageSystemSetting_Camera.h"
#include "setup/CDlgSetupPageSystemSetting_Camera_AutoSetting.h"
#include "setup/CDlgSetupPageSystemSetting_Motion.h"
#include "setup/CDlgSetupPageSystemSetting_Schedule.h"
#include "setup/SetupWidgets.h"
#include "setup/SystemSettingPageMaker.h"

#include <devices/CCamObj_Base.h>

#include <consoleshared/BusyState.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>

#include <fstream>
#include <sstream>

namespace dud::test {
namespace {

using Ops = std::vector<std::string>;

// Binary mode keeps the bytes as they are on disk. A file that can't be opened gives an empty
// string, and an empty reply is how these tests make a request fail.
std::string cameraFixtureText(const std::string& name) {
    std::ifstream in(sourceDir() + "/devices/tests/fixtures/camera/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Path of a camera entry, counted from 0 and padded to three digits: cam(3) is
// /root/Camera/Cam003, the fourth camera.
std::string cam(int n) {
    char path[32];
    std::snprintf(path, sizeof path, "/root/Camera/Cam%03d", n);
    return path;
}

// The star stands for the rest of the query, so one reply serves whatever address and vendor is
// asked for. The auto-setting tests add longer patterns with an address in them and rely on those
// being preferred for that address.
constexpr char kDetect[] = "cgi-bin/param.cgi?action=detect*";
constexpr char kSupport[] = "cgi-bin/param.cgi?action=camerasupport*";
constexpr char kTemplate[] = "/root/system/camera/template";

// The Schedule and Motion pages as doubles: the camera operations they are told, in order.
class ScheduleOps : public CDlgSetupPageSystemSetting_Schedule {
public:
    // The log is taken by reference because the Motion double writes to the same one. That shared
    // list is what lets a test compare the order of calls across the two pages. The overrides
    // don't call the base, so logging is their whole effect.
    ScheduleOps(CWndNvrEmbedded* nvr, Ops& ops) : CDlgSetupPageSystemSetting_Schedule(nvr), m_rOps(ops) {}
    void m_S_AddCamera(int32_t n) override { m_rOps.push_back("add " + std::to_string(n)); }
    // Camera -1 stands for the whole list. Removing entry 1 of four logs "remove 1 3", and Remove
    // All on three cameras logs "remove -1 3".
    void m_S_RemoveCamera(int32_t n, int32_t c) override {
        m_rOps.push_back("remove " + std::to_string(n) + " " + std::to_string(c));
    }
    void m_S_UpdateCamera(int32_t n) override { m_rOps.push_back("update " + std::to_string(n)); }
    void m_S_CopyCamera(int32_t a, int32_t b) override {
        m_rOps.push_back("copy " + std::to_string(a) + " " + std::to_string(b));
    }
    void m_S_SwitchCamera(int32_t a, int32_t b) override {
        m_rOps.push_back("switch " + std::to_string(a) + " " + std::to_string(b));
    }

private:
    Ops& m_rOps;
};

class MotionOps : public CDlgSetupPageSystemSetting_Motion {
public:
    MotionOps(CWndNvrEmbedded* nvr, Ops& ops) : CDlgSetupPageSystemSetting_Motion(nvr), m_rOps(ops) {}
    // The number isn't always the camera just acted on. Adding entry 3 gives "refresh 3" and
    // copying to 0 gives "refresh 0", but an update of camera 2 with its vendor kept gives
    // "refresh 3", and switching 2 with 0 gives "refresh 1", one past the target.
    void m_S_RefreshCamera(int32_t n) override { m_rOps.push_back("refresh " + std::to_string(n)); }

private:
    Ops& m_rOps;
};

// Puts the two recording pages into the real sheet, in place of the Schedule and Motion pages. The
// pages keep a reference to the fixture's log and none to the maker, so the maker may be a
// temporary, as it is in open().
class OpsMaker : public devices::SystemSettingPageMaker {
public:
    explicit OpsMaker(Ops& ops) : m_rOps(ops) {}
    CDlgSetupPageSystemSetting_Schedule* schedule(CWndNvrEmbedded* n) const override { return new ScheduleOps(n, m_rOps); }
    CDlgSetupPageSystemSetting_Motion* motion(CWndNvrEmbedded* n) const override { return new MotionOps(n, m_rOps); }

private:
    Ops& m_rOps;
};

class CameraPage : public SetupPageTest {
protected:
    // The base runs first because cx() and fake come from it. The document then holds three
    // cameras, Lobby, Gate and Car park, with vendors 0, 4 and 10. The default replies describe a
    // vendor 0 camera; a test that needs another puts its own reply over them.
    void SetUp() override {
        SetupPageTest::SetUp();
        ASSERT_TRUE(cx().m_F_b_LoadXML(setupFixture("CameraXML.xml")));
        fake.putFile(kDetect, cameraFixtureText("detect_zolvv5.xml"));
        fake.putFile(kSupport, cameraFixtureText("support_zolv.xml"));
        fake.putFile("cgi-bin/SearchIPC.cgi", setupFixture("SearchIPC.xml"));
    }
    // Hides the base's open(tab). The page reads documents and limits such as MaxCam when it is
    // built, so a test that needs a different starting state must set it before this call.
    void open() {
        sheet = std::make_unique<CDlgSetupPageSystemSetting>(embedded(), QString(), 0, OpsMaker(ops));
        answerer.tolerate(sheet->objectName());
        // Keeps the answerer waiting while a busy state is active, so that boxes are answered
        // outside it.
        answerer.holdWhile([] { return consoleshared::BusyState::active(); });
        sheet->show();
        ASSERT_TRUE(sheet->m_pPageCamera->isInitialised());
        // The page was built after the sheet took its size.
        sheet->adjustSize();
    }
public:
    // The refusal cases prepare the page through these.
    using SetupPageTest::fake;
    // The document the page itself works on. What a test sets here before open() shows up in the
    // list, and what the page writes can be read back at once, without pressing OK.
    CXmlObj& cx() { return *embedded()->m_F_p_GetCameraXml(); }
    CDlgSetupPageSystemSetting_Camera& page() { return *sheet->m_pPageCamera; }
    // The default text tells an attribute that isn't there from an empty one, which is how tests
    // see that an entry is gone.
    std::string value(const std::string& path, const char* attr) { return cx().m_F_s_GetValue(path, attr, "<none>"); }
    QTreeWidget* tree() { return child<QTreeWidget>("ListCamera"); }
    QTableWidget* found() { return child<QTableWidget>("ListFound"); }
    QComboBox* combo(const char* name) { return child<QComboBox>(name); }
    QLineEdit* edit(const char* name) { return child<QLineEdit>(name); }
    QPushButton* button(const char* name) { return child<QPushButton>(name); }
    devices::IpAddressEdit* ip() { return child<devices::IpAddressEdit>("IPAddress"); }
    QString labelText(const char* name) { return child<QLabel>(name)->text(); }
    bool enabled(const char* name) { return child<QWidget>(name)->isEnabled(); }
    // Camera Parameter, Delete, Update.
    std::vector<bool> cameraButtons() { return {enabled("Parameter"), enabled("Delete"), enabled("Update")}; }
    QStringList itemTexts() {
        QStringList out;
        for (int i = 0; i < tree()->topLevelItemCount(); ++i)
            out << tree()->topLevelItem(i)->text(0);
        return out;
    }
    bool checked(int n) { return tree()->topLevelItem(n)->checkState(0) == Qt::Checked; }
    // at() throws beyond the slot array, whose length is MaxCam and not the number of listed
    // cameras. With MaxCam 2, slot(2) throws even when a third camera is listed.
    CCamObj_Base* slot(int n) { return sheet->m_arrCamObj.at(size_t(n)); }
    // Each listed camera's object: its family (-1 for none) and its camera index.
    std::vector<std::pair<int, int>> objects() {
        // Runs over the listed cameras, so it needs a slot for each of them. The start document
        // gives {0,0}, {4,1}, {10,2}.
        std::vector<std::pair<int, int>> out;
        for (int n = 0; n < tree()->topLevelItemCount(); ++n)
            out.emplace_back(slot(n) ? slot(n)->m_F_n_GetFamilyID() : -1, slot(n) ? slot(n)->m_F_n_GetCamIndex() : -1);
        return out;
    }
    void clickCamera(int n) {
        QTreeWidgetItem* item = tree()->topLevelItem(n);
        ASSERT_NE(item, nullptr);
        // Sends a real click to the middle of the row, well away from the check box at its left,
        // so it chooses the camera without changing Enable. The row must be laid out, which is why
        // open() shows and sizes the sheet.
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, tree()->visualItemRect(item).center());
    }
    void clickCheckBox(int n) {
        const QRect row = tree()->visualItemRect(tree()->topLevelItem(n));
        const int box = tree()->style()->pixelMetric(QStyle::PM_IndicatorWidth);
        // Aims at the middle of the box: 3 px of margin plus half the indicator. An indicator 13
        // px wide puts the click 9 px from the row's left edge.
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, QPoint(row.left() + 3 + box / 2, row.center().y()));
    }
    void setFields(int vendor, const QString& name, const QString& address, const QString& http, const QString& rtsp,
                   const QString& account, const QString& password) {
        // The vendor goes first because changing it can put the RTSP port back to 554, which would
        // undo a port typed earlier. It is looked up by its id, as the position in the list
        // differs from the id.
        combo("Vendor")->setCurrentIndex(combo("Vendor")->findData(vendor));
        edit("CameraName")->setText(name);
        ip()->setAddress(address);
        edit("HTTPPort")->setText(http);
        edit("RTSPPort")->setText(rtsp);
        edit("Account")->setText(account);
        edit("Password")->setText(password);
    }
    // Gives the decoded requests since the last mark(). Without a mark it starts at the first
    // request, as the mark begins at 0.
    std::vector<DecodedRequest> sent() { return requestsFrom(m_nMark); }
    void mark() { m_nMark = fake.requests().size(); }
    QAction* menuAction(QMenu* menu, int kind, int camera) {
        // Searches the descendants too, because the camera entries sit in submenus. An action is
        // identified by its data, a pair of kind and camera, with camera -1 for those that act on
        // the whole list. The size test passes over actions without such a pair. Null when nothing
        // matches.
        for (QAction* a : menu->findChildren<QAction*>()) {
            const QVariantList data = a->data().toList();
            if (data.size() == 2 && data[0].toInt() == kind && data[1].toInt() == camera)
                return a;
        }
        return nullptr;
    }
    void runMenu(int kind, int camera) {
        // Uses the menu without showing it, so no popup loop blocks the test. The menu is freed on
        // leaving, after the action has run.
        const std::unique_ptr<QMenu> menu = page().m_F_p_CreateCameraMenu();
        ASSERT_TRUE(menu);
        QAction* action = menuAction(menu.get(), kind, camera);
        ASSERT_NE(action, nullptr);
        // trigger() does nothing on a disabled action, so this check keeps a test from passing
        // over an action that never ran.
        ASSERT_TRUE(action->isEnabled());
        action->trigger();
    }
    void addFourthCamera() {
        // The count has to go up with the entry. Call this before open(), as the list is built
        // from the document then. Enable 0 makes the new row the unchecked one, which lets the
        // delete test see the check state move with its camera.
        cx().m_F_b_SetValue("/root/Camera", "count", 4);
        for (auto [k, v] : {std::pair{"VendorID", "2"}, {"Model", "ZV-6"}, {"Name", "Dock"}, {"IP", "127.0.0.14"},
                            {"UserName", "admin"}, {"Enable", "0"}})
            cx().m_F_b_SetValue(cam(3), k, v);
    }

protected:
    Ops ops;
    size_t m_nMark = 0;
};

TEST_F(CameraPage, OpensWithTheCameraListTheirObjectsAndResetFields) {
    // Set before opening, so the middle box must come up unchecked while the other two stay
    // checked.
    cx().m_F_b_SetValue(cam(1), "Enable", "0");
    open();
    EXPECT_EQ(itemTexts(), (QStringList{"Lobby", "Gate", "Car park"}));
    EXPECT_EQ((std::vector<bool>{checked(0), checked(1), checked(2)}), (std::vector<bool>{true, false, true}));
    // Family and vendor id agree for these three cameras, and the camera index equals the row.
    EXPECT_EQ(objects(), (std::vector<std::pair<int, int>>{{0, 0}, {4, 1}, {10, 2}}));
    EXPECT_EQ(slot(1)->m_F_r_GetConnectInfo().m_sPassword, "cam1");
    EXPECT_EQ(slot(1)->m_F_r_GetConnectInfo().m_nHttpPort, 8080);
    // Slots beyond the listed cameras exist but are empty.
    EXPECT_EQ(slot(3), nullptr);

    QComboBox* vendor = combo("Vendor");
    QStringList vendors;
    std::vector<int> ids;
    for (int i = 0; i < vendor->count(); ++i) {
        vendors << vendor->itemText(i);
        ids.push_back(vendor->itemData(i).toInt());
    }
    // The list isn't in numeric order: index 0 is vendor 8, and vendor 0 comes sixth. Code that
    // took the index for the id would go wrong here.
    EXPECT_EQ(ids, (std::vector<int>{8, 9, 7, 6, 10, 0, 2, 4}));
    EXPECT_EQ(vendors.back(), "ONVIF");
    EXPECT_EQ(vendor->currentIndex(), 0);
    EXPECT_EQ(combo("Authentication")->itemText(0), "None");
    EXPECT_EQ(combo("Authentication")->itemData(1).toInt(), 1);

    EXPECT_EQ(edit("ModelName")->text(), "Any");
    EXPECT_TRUE(edit("ModelName")->isReadOnly());
    EXPECT_EQ(ip()->address(), "0.0.0.0");
    EXPECT_EQ(edit("HTTPPort")->text(), "80");
    EXPECT_EQ(edit("RTSPPort")->text(), "554");
    // The RTSP port and the authentication list take turns under one label, so just one of them is
    // visible at a time.
    EXPECT_FALSE(edit("RTSPPort")->isHidden());
    EXPECT_TRUE(combo("Authentication")->isHidden());
    EXPECT_EQ(edit("Account")->text(), "admin");
    EXPECT_EQ(edit("Password")->echoMode(), QLineEdit::Password);
    // These three need a chosen camera, and opening the page chooses none.
    EXPECT_EQ(cameraButtons(), (std::vector<bool>{false, false, false}));
    EXPECT_TRUE(enabled("Add"));
    EXPECT_TRUE(enabled("AutoSetting"));

    EXPECT_EQ(combo("TemplateResolution")->currentText(), "2M") << "Resolution 3";
    EXPECT_EQ(combo("TemplateFPS")->currentText(), "30") << "FPS 30 / 5";
    // The entries run from 0 to 30 in steps of 5, so the stored rate is five times the index:
    // index 2 is 10 and index 6 is 30.
    EXPECT_EQ(combo("TemplateFPS")->count(), 7);

    EXPECT_EQ(labelText("LabelRTSPPort"), "RTSP Port : ");
    EXPECT_EQ(labelText("LabelCameraName"), "Camera Name : ");
    EXPECT_EQ(button("Parameter")->text(), "Parameter");
    EXPECT_EQ(button("QuickSetup")->text(), "Quick Setup");
    EXPECT_EQ(child<QCheckBox>("ShowPassword")->text(), "Show Password");
    EXPECT_EQ(found()->columnWidth(1), 170);
    EXPECT_EQ(found()->horizontalHeaderItem(1)->text(), "Camera Name");
}

TEST_F(CameraPage, EntriesWithoutAFamilyOrBeyondTheSlotsAreListedWithoutAnObject) {
    // Vendor 3 has no family, so the camera is listed but gets no object.
    cx().m_F_b_SetValue(cam(1), "VendorID", "3");
    // Fewer slots than cameras: all three entries are listed, while just slots 0 and 1 exist. Add
    // is off because the limit is already passed.
    systemInfo().m_F_b_SetValue("/root/Local", "MaxCam", 2);
    open();
    EXPECT_EQ(itemTexts(), (QStringList{"Lobby", "Gate", "Car park"}));
    EXPECT_EQ(sheet->m_arrCamObj.size(), 2u);
    EXPECT_NE(slot(0), nullptr);
    EXPECT_EQ(slot(1), nullptr);
    EXPECT_FALSE(enabled("Add"));

    clickCamera(1);
    EXPECT_EQ(cameraButtons(), (std::vector<bool>{false, true, true})) << "no object: no parameter sheet";
    // The vendor isn't in the list, so nothing is selected instead of a wrong vendor being shown.
    EXPECT_EQ(combo("Vendor")->currentIndex(), -1);
    const std::unique_ptr<QMenu> menu = page().m_F_p_CreateCameraMenu();
    // Copying needs the source camera's object, and the chosen camera has none. Switching
    // exchanges whole entries and stays possible.
    EXPECT_FALSE(menuAction(menu.get(), CDlgSetupPageSystemSetting_Camera::kMenuCopyTo, 0)->isEnabled());
    EXPECT_FALSE(menuAction(menu.get(), CDlgSetupPageSystemSetting_Camera::kMenuApplyAll, -1)->isEnabled());
    EXPECT_TRUE(menuAction(menu.get(), CDlgSetupPageSystemSetting_Camera::kMenuSwitchTo, 0)->isEnabled());

    // Switching with camera 2, which has no slot: the entries change places, no slot is overrun.
    runMenu(CDlgSetupPageSystemSetting_Camera::kMenuSwitchTo, 2);
    EXPECT_EQ(itemTexts(), (QStringList{"Lobby", "Car park", "Gate"}));
    EXPECT_EQ(value(cam(2), "VendorID"), "3");
    // Slot 1 held no object and entry 2 has no slot to give one, so it stays null although entry 1
    // is now Car park.
    EXPECT_EQ(slot(1), nullptr);
    EXPECT_EQ(ops, (Ops{"switch 1 2", "refresh 3"}));
}

TEST_F(CameraPage, VendorOnvifShowsAuthenticationAndClearResets) {
    open();
    QComboBox* vendor = combo("Vendor");
    // A value that differs from the default, so the later 554 shows that changing the vendor reset
    // it.
    edit("RTSPPort")->setText("9000");
    vendor->setCurrentIndex(vendor->findData(4));
    EXPECT_EQ(labelText("LabelRTSPPort"), "Authentication : ");
    EXPECT_FALSE(combo("Authentication")->isHidden());
    EXPECT_TRUE(edit("RTSPPort")->isHidden());
    EXPECT_EQ(combo("Authentication")->currentData().toInt(), 0);
    // Leaving ONVIF brings the port field back with the default 554 and not with the 9000 typed
    // before.
    vendor->setCurrentIndex(vendor->findData(10));
    EXPECT_EQ(labelText("LabelRTSPPort"), "RTSP Port : ");
    EXPECT_FALSE(edit("RTSPPort")->isHidden());
    EXPECT_EQ(edit("RTSPPort")->text(), "554");

    // Choosing an ONVIF camera must switch the label just as choosing the vendor by hand does.
    clickCamera(1);
    EXPECT_EQ(vendor->currentData().toInt(), 4);
    EXPECT_EQ(labelText("LabelRTSPPort"), "Authentication : ");
    button("Clear")->click();
    // Index 0 is the first vendor in the list, vendor 8, which uses the port. That is why the
    // label changes back as well.
    EXPECT_EQ(vendor->currentIndex(), 0);
    EXPECT_EQ(combo("Authentication")->currentIndex(), 0);
    EXPECT_EQ(labelText("LabelRTSPPort"), "RTSP Port : ");
    EXPECT_EQ(edit("CameraName")->text(), "");
    EXPECT_EQ(ip()->address(), "0.0.0.0");
    EXPECT_EQ(cameraButtons(), (std::vector<bool>{false, false, false}));
}

TEST_F(CameraPage, ChoosingACameraByMouseOrKeyShowsItAndItsBoxWritesEnable) {
    open();
    clickCamera(1);
    EXPECT_EQ(edit("CameraName")->text(), "Gate");
    EXPECT_EQ(ip()->address(), "127.0.0.12");
    EXPECT_EQ(edit("HTTPPort")->text(), "8080");
    EXPECT_EQ(edit("Password")->text(), "cam1");
    EXPECT_EQ(edit("ModelName")->text(), "ONVIF Dome");
    EXPECT_EQ(cameraButtons(), (std::vector<bool>{true, true, true}));

    // The key reaches the tree and no click follows, so the fields have to follow the current item
    // and not the mouse.
    QTest::keyClick(tree(), Qt::Key_Down);
    EXPECT_EQ(edit("CameraName")->text(), "Car park") << "the fields follow a keyboard move";
    EXPECT_EQ(edit("RTSPPort")->text(), "554");
    EXPECT_FALSE(edit("RTSPPort")->isHidden());
    EXPECT_EQ(edit("Account")->text(), "root");

    // Space toggles the box of the current row. The first press writes 0 and the second writes 1,
    // so both directions reach the document.
    QTest::keyClick(tree(), Qt::Key_Space);
    EXPECT_EQ(value(cam(2), "Enable"), "0");
    QTest::keyClick(tree(), Qt::Key_Space);
    EXPECT_EQ(value(cam(2), "Enable"), "1");
    // Clicks the box of a row other than the current one: Enable of camera 0 changes, and camera 1
    // keeps its 1.
    clickCheckBox(0);
    EXPECT_EQ(value(cam(0), "Enable"), "0");
    EXPECT_FALSE(checked(0));
    EXPECT_EQ(value(cam(1), "Enable"), "1");
    EXPECT_TRUE(fake.requests().empty()) << "nothing is sent";
}

// One camera family: the vendor to choose, the replies the recorder gives, and what must come out
// of them. The model is expected from the detect reply, as the page shows "Any" until then.
struct AddCase {
    const char* name;
    int vendor;
    const char* detect;
    const char* support;
    int family;
    const char* model;
    const char* profileKey; // a stream key the family's defaults write
};

class CameraAdd : public CameraPage, public ::testing::WithParamInterface<AddCase> {};

TEST_P(CameraAdd, SendsDetectThenSupportAndAddsTheCameraAsTheNextEntry) {
    const AddCase& c = GetParam();
    // Replaces the replies of SetUp under the same patterns, so the family under test answers both
    // requests.
    fake.putFile(kDetect, cameraFixtureText(c.detect));
    fake.putFile(kSupport, cameraFixtureText(c.support));
    open();
    // The account and password hold characters with a meaning in a query. An ampersand sent as it
    // is would split "ad&min" into two parameters.
    setFields(c.vendor, "New one", "192.168.1.21", "80", "8554", "ad&min", "p@ss word");
    if (c.vendor == 4)
        combo("Authentication")->setCurrentIndex(0);
    mark();
    button("Add")->click();
    const auto requests = sent();
    // Both requests are already in the log when click() returns, so the page finishes them within
    // the click.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/cgi-bin/param.cgi");
    EXPECT_EQ(requests[0].query.at("action"), "detect");
    EXPECT_EQ(requests[0].query.at("camid"), "0");
    EXPECT_EQ(requests[1].query.at("action"), "camerasupport");
    EXPECT_EQ(requests[1].query.count("camid"), 0u);
    for (const DecodedRequest& r : requests) {
        EXPECT_EQ(r.query.at("ip"), "192.168.1.21");
        EXPECT_EQ(r.query.at("port"), "80");
        EXPECT_EQ(r.query.at("uid"), "ad&min") << "the account is percent-encoded";
        EXPECT_EQ(r.query.at("pwd"), "p@ss word");
        EXPECT_EQ(r.query.at("vendorid"), std::to_string(c.vendor));
        // ONVIF sends the value chosen in the authentication list, here 0. The other vendors send
        // a fixed 1.
        EXPECT_EQ(r.query.at("onvifauth"), c.vendor == 4 ? "0" : "1");
        // The detect query has one parameter more, camid. Comparing the sizes shows that nothing
        // else was added to or dropped from the support query.
        EXPECT_EQ(r.query.size(), requests[0].query.size() - (&r == &requests[0] ? 0u : 1u));
    }

    EXPECT_EQ(value("/root/Camera", "count"), "4");
    EXPECT_EQ(value(cam(3), "Name"), "New one");
    // The port typed in the field goes into the entry, and the object below carries the same 8554.
    EXPECT_EQ(value(cam(3), "RtspPort"), "8554");
    EXPECT_EQ(value(cam(3), "Model"), c.model);
    EXPECT_NE(value(cam(3), c.profileKey), "<none>") << "stream defaults from the support reply";
    EXPECT_EQ(itemTexts().back(), "New one");
    EXPECT_TRUE(checked(3));
    ASSERT_NE(slot(3), nullptr);
    EXPECT_EQ(slot(3)->m_F_n_GetFamilyID(), c.family);
    EXPECT_EQ(slot(3)->m_F_n_GetCamIndex(), 3);
    EXPECT_EQ(slot(3)->m_F_r_GetConnectInfo().m_sModel, c.model);
    EXPECT_EQ(slot(3)->m_F_r_GetConnectInfo().m_nRtspPort, 8554);
    // The new camera becomes the current one, so the fields show the detected model and its
    // buttons come on.
    EXPECT_EQ(tree()->currentItem(), tree()->topLevelItem(3));
    EXPECT_EQ(edit("ModelName")->text(), c.model);
    EXPECT_EQ(cameraButtons(), (std::vector<bool>{true, true, true}));
    // The Schedule page hears of the camera first, then the Motion page is refreshed.
    EXPECT_EQ(ops, (Ops{"add 3", "refresh 3"}));
}

// ONVIF is the one that sends the authentication choice. The stream key differs by family, so
// finding it shows that the defaults of the right family were written.
INSTANTIATE_TEST_SUITE_P(Families, CameraAdd,
                         ::testing::Values(AddCase{"ZolvV5", 0, "detect_zolvv5.xml", "support_zolv.xml", 0, "ZV-3100", "ProfileID"},
                                           AddCase{"ONVIF", 4, "detect.xml", "support_onvif.xml", 4, "IPC-3120", "ProfileToken_M"},
                                           AddCase{"DYNACOLOR", 10, "detect_dynacolor.xml", "support_dynacolor.xml", 10, "DC-700", "Resolution"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A way to spoil a good set of fields, the box that must follow with its answer, and the number of
// requests sent. Input refused on the page costs 0 requests. A failed detect costs 2, because the
// support request goes out as well.
struct RefusalCase {
    const char* name;
    std::function<void(CameraPage*)> prepare;
    QString caption;
    QString text;
    QMessageBox::StandardButton answer;
    size_t requests;
};

class CameraAddRefused : public CameraPage, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(CameraAddRefused, ChangesNothing) {
    open();
    setFields(0, "Cam", "192.168.1.21", "80", "554", "admin", "x");
    // Runs after the good fields are in, so each case changes just what it is about.
    GetParam().prepare(this);
    answerer.expectBox(GetParam().caption, GetParam().text, GetParam().answer);
    // Taken after the preparation and before the click. Comparing the whole document also catches
    // a half-written entry or a raised count.
    const std::string before = cx().m_F_s_GetXML();
    mark();
    button("Add")->click();
    EXPECT_EQ(answerer.pending(), 0u);
    EXPECT_EQ(sent().size(), GetParam().requests);
    EXPECT_EQ(cx().m_F_s_GetXML(), before);
    EXPECT_EQ(tree()->topLevelItemCount(), 3);
    EXPECT_EQ(slot(3), nullptr);
    EXPECT_TRUE(ops.empty());
}

// The text of the four input checks: address, HTTP port, RTSP port and account. The empty name
// asks its own question instead.
const QString kConfigError = QStringLiteral("Configuration Data Error. Please Re-check!");

INSTANTIATE_TEST_SUITE_P(
    Cases, CameraAddRefused,
    ::testing::Values(
        RefusalCase{"NameEmptyAnsweredNo", [](CameraPage* t) { t->edit("CameraName")->clear(); }, "Error",
                    "Camera Name Is Empty, Do You Want To Use Default Name?", QMessageBox::No, 0},
        RefusalCase{"AddressZero", [](CameraPage* t) { t->ip()->clear(); }, "Error", kConfigError, QMessageBox::Ok, 0},
        RefusalCase{"HttpPortZero", [](CameraPage* t) { t->edit("HTTPPort")->setText("0"); }, "Error", kConfigError,
                    QMessageBox::Ok, 0},
        RefusalCase{"HiddenRtspPortNotANumber",
                    [](CameraPage* t) {
                        t->edit("RTSPPort")->setText("x");
                        t->combo("Vendor")->setCurrentIndex(t->combo("Vendor")->findData(4));
                        // Typed again because a vendor change can reset the port. The field is
                        // hidden for ONVIF, yet its content is still checked.
                        t->edit("RTSPPort")->setText("x");
                    },
                    "Error", kConfigError, QMessageBox::Ok, 0},
        RefusalCase{"AccountEmpty", [](CameraPage* t) { t->edit("Account")->clear(); }, "Error", kConfigError,
                    QMessageBox::Ok, 0},
        RefusalCase{"DetectFails", [](CameraPage* t) { t->fake.putFile(kDetect, ""); }, "Detect",
                    "Please Check Input Data.", QMessageBox::Ok, 2},
        RefusalCase{"DetectWithoutCamera",
                    [](CameraPage* t) { t->fake.putFile(kDetect, cameraFixtureText("detect_empty.xml")); }, "Detect",
                    "Please Check Input Data.", QMessageBox::Ok, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CameraPage, EmptyNameAnsweredYesTakesModelAndAddress) {
    open();
    setFields(0, "", "192.168.1.21", "80", "554", "admin", "x");
    answerer.expectBox("Error", "Camera Name Is Empty, Do You Want To Use Default Name?", QMessageBox::Yes);
    button("Add")->click();
    // The default name joins the model shown at the click and the address. The model field still
    // says "Any", so the name does too, although the detect reply says ZV-3100.
    EXPECT_EQ(value(cam(3), "Name"), "Any 192.168.1.21");
    EXPECT_EQ(itemTexts().back(), "Any 192.168.1.21");
}

TEST_F(CameraPage, WithoutASupportReplyTheCameraIsAddedWithoutStreamDefaults) {
    // An empty support reply on its own is no reason to refuse: the detect reply is enough to add
    // the camera.
    fake.putFile(kSupport, "");
    open();
    setFields(0, "Hall", "192.168.1.21", "80", "554", "admin", "x");
    button("Add")->click();
    EXPECT_EQ(value("/root/Camera", "count"), "4");
    EXPECT_EQ(value(cam(3), "Model"), "ZV-3100");
    // This default comes from the detect reply, so it is there even without the support reply.
    EXPECT_EQ(value(cam(3), "DefaultProfileID"), "4") << "as the detect reply said";
    EXPECT_NE(slot(3), nullptr);
    EXPECT_EQ(ops, (Ops{"add 3", "refresh 3"}));
}

TEST_F(CameraPage, AFullListRefusesAddUntilACameraIsDeleted) {
    // One free place beside the three cameras, so a single Add fills the list.
    systemInfo().m_F_b_SetValue("/root/Local", "MaxCam", 4);
    open();
    setFields(0, "Fourth", "192.168.1.21", "80", "554", "admin", "x");
    button("Add")->click();
    EXPECT_FALSE(enabled("Add")) << "four of four";
    EXPECT_FALSE(enabled("AutoSetting"));
    answerer.expectBox("Error", "NVR Camera List Is Full!");
    mark();
    // Called directly because the button is disabled by now. The handler has its own check, which
    // must refuse before a request goes out.
    page().OnBnClickedAdd();
    EXPECT_EQ(answerer.pending(), 0u);
    EXPECT_TRUE(sent().empty());

    clickCamera(0);
    button("Delete")->click();
    // Deleting one camera takes the count from 4 to 3, below the limit, and the page turns both
    // buttons on again.
    EXPECT_TRUE(enabled("Add"));
    EXPECT_TRUE(enabled("AutoSetting"));
}

TEST_F(CameraPage, UpdateWithTheSameVendorWritesTheFieldsAndSendsNothing) {
    open();
    // The vendor stays at 10, which is what makes the update a plain write: no detect, and the
    // object is kept.
    clickCamera(2);
    edit("CameraName")->setText("Car park east");
    edit("HTTPPort")->setText("8081");
    edit("RTSPPort")->setText("1554");
    edit("Password")->setText("secret");
    mark();
    button("Update")->click();
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(value(cam(2), "Name"), "Car park east");
    EXPECT_EQ(value(cam(2), "HttpPort"), "8081");
    EXPECT_EQ(value(cam(2), "RtspPort"), "1554");
    EXPECT_EQ(value(cam(2), "Password"), "secret");
    // Model, address and account weren't edited and must come through the update unchanged.
    EXPECT_EQ(value(cam(2), "Model"), "DC-500");
    EXPECT_EQ(value(cam(2), "IP"), "127.0.0.13");
    EXPECT_EQ(value(cam(2), "UserName"), "root");
    EXPECT_EQ(itemTexts()[2], "Car park east");
    // The object's connection data must follow the entry, or it would go on using the old port.
    EXPECT_EQ(slot(2)->m_F_r_GetConnectInfo().m_nHttpPort, 8081);
    EXPECT_EQ(ops, (Ops{"update 2", "refresh 3"}));
}

TEST_F(CameraPage, UpdateOfAnOnvifCameraWritesItsOwnRtspPortNotTheLastShown) {
    open();
    clickCamera(0);
    edit("RTSPPort")->setText("1111"); // typed on camera 0, then camera 1 (ONVIF, no RTSP field) chosen
    clickCamera(1);
    button("Update")->click();
    // The port field isn't shown for ONVIF, so its content could be left over from camera 0. The
    // entry must keep its own 554 instead of the 1111.
    EXPECT_EQ(value(cam(1), "RtspPort"), "554");
}

TEST_F(CameraPage, UpdateWithAnotherVendorReplacesTheObject) {
    fake.putFile(kDetect, cameraFixtureText("detect_dynacolor.xml"));
    fake.putFile(kSupport, cameraFixtureText("support_dynacolor.xml"));
    open();
    clickCamera(0);
    // Kept for comparing addresses only. The update replaces the object, so don't use this pointer
    // to reach it afterwards.
    const CCamObj_Base* before = slot(0);
    combo("Vendor")->setCurrentIndex(combo("Vendor")->findData(10));
    edit("CameraName")->setText("Yard");
    mark();
    button("Update")->click();
    ASSERT_EQ(sent().size(), 2u);
    EXPECT_EQ(sent()[0].query.at("vendorid"), "10");
    EXPECT_EQ(sent()[1].query.at("action"), "camerasupport");
    EXPECT_NE(slot(0), before);
    EXPECT_EQ(slot(0)->m_F_n_GetFamilyID(), 10);
    // The new object takes over the camera index of the one it replaces, and the count below stays
    // at 3: no entry was added.
    EXPECT_EQ(slot(0)->m_F_n_GetCamIndex(), 0);
    EXPECT_EQ(value(cam(0), "VendorID"), "10");
    EXPECT_EQ(value(cam(0), "Name"), "Yard");
    EXPECT_EQ(value(cam(0), "Model"), "DC-700");
    EXPECT_EQ(value("/root/Camera", "count"), "3");
    EXPECT_EQ(itemTexts()[0], "Yard");
    // An update that replaces the object refreshes from the camera itself, 0, unlike an update
    // that keeps the vendor.
    EXPECT_EQ(ops, (Ops{"update 0", "refresh 0"}));
}

TEST_F(CameraPage, DeleteRenumbersTheLaterEntriesAndObjectsWithoutAsking) {
    addFourthCamera();
    open();
    // Remembered so the test can tell moved objects from newly made ones.
    const CCamObj_Base* third = slot(2);
    const CCamObj_Base* fourth = slot(3);
    clickCamera(1);
    button("Delete")->click();
    EXPECT_EQ(value("/root/Camera", "count"), "3");
    // Entries 2 and 3 move down to 1 and 2, and Cam003 disappears.
    EXPECT_EQ(value(cam(1), "Name"), "Car park");
    EXPECT_EQ(value(cam(2), "Name"), "Dock");
    EXPECT_EQ(value(cam(3), "Name"), "<none>");
    EXPECT_EQ(itemTexts(), (QStringList{"Lobby", "Car park", "Dock"}));
    // Dock was disabled as the fourth camera, and its unchecked box came down with it.
    EXPECT_FALSE(checked(2));
    EXPECT_EQ(slot(1), third);
    EXPECT_EQ(slot(2), fourth);
    EXPECT_EQ(slot(3), nullptr);
    // The same objects as before, with their camera index lowered by one to match the new slot. A
    // stale index would point at another camera's entry.
    EXPECT_EQ(objects(), (std::vector<std::pair<int, int>>{{0, 0}, {10, 1}, {2, 2}}));
    EXPECT_EQ(ops, (Ops{"remove 1 3", "refresh 1"}));
    // Nothing is chosen after a delete, so a second press can't remove the camera that moved up.
    EXPECT_EQ(cameraButtons(), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(edit("CameraName")->text(), "");
}

// A detect reply with the message it leads to and the model and port shown afterwards.
struct DetectCase {
    const char* name;
    const char* reply; // empty: the request fails
    QString text;
    QString model;
    QString rtsp;
};

class CameraDetect : public CameraPage, public ::testing::WithParamInterface<DetectCase> {};

TEST_P(CameraDetect, TellsTheResultAndFillsModelAndRtspPort) {
    const DetectCase& c = GetParam();
    // Tests the first character: an empty name means an empty reply and so a failed request.
    fake.putFile(kDetect, *c.reply ? cameraFixtureText(c.reply) : std::string());
    open();
    setFields(0, "x", "192.168.1.21", "80", "554", "admin", "pw");
    const std::string before = cx().m_F_s_GetXML();
    answerer.expectBox("Detect", c.text);
    mark();
    button("Detect")->click();
    EXPECT_EQ(answerer.pending(), 0u);
    // Detect sends a single request. The support request belongs to adding a camera or changing
    // its vendor.
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].query.at("action"), "detect");
    EXPECT_EQ(edit("ModelName")->text(), c.model);
    EXPECT_EQ(edit("RTSPPort")->text(), c.rtsp);
    EXPECT_EQ(cx().m_F_s_GetXML(), before);
}

// The port is taken over even when the model is "Any" and the message says the detect failed: 555
// replaces 554. A reply without a camera empties both fields, while a failed request leaves them
// as they were.
INSTANTIATE_TEST_SUITE_P(Replies, CameraDetect,
                         ::testing::Values(DetectCase{"Found", "detect_dynacolor.xml", "Success!", "DC-700", "7070"},
                                           DetectCase{"ModelAny", "detect_any.xml", "Detect Device Fail.", "Any", "555"},
                                           DetectCase{"NoCamera", "detect_empty.xml", "Detect Device Fail.", "", ""},
                                           DetectCase{"Failed", "", "Please Check Input Data.", "Any", "554"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CameraPage, TemplateListsWriteAtOnceAndAdvancedMapsTheDialog) {
    systemXml().m_F_b_SetValue(kTemplate, "Quality", 75);
    systemXml().m_F_b_SetValue(kTemplate, "RateCtrl", 1);
    systemXml().m_F_b_SetValue(kTemplate, "Account", "tpl");
    open();
    // Choosing an entry writes to the document at once, with no button to press. Index 0 stores
    // "0" and index 2 stores "10".
    combo("TemplateFPS")->setCurrentIndex(0);
    EXPECT_EQ(systemXml().m_F_s_GetValue(kTemplate, "FPS", ""), "0");
    combo("TemplateFPS")->setCurrentIndex(2);
    EXPECT_EQ(systemXml().m_F_s_GetValue(kTemplate, "FPS", ""), "10");
    combo("TemplateResolution")->setCurrentIndex(5);
    EXPECT_EQ(systemXml().m_F_s_GetValue(kTemplate, "Resolution", ""), "5");

    // The dialog runs inside the click on Advanced, so its answer has to be set up first. The
    // checks in the function see the dialog as it opened, before anything is changed.
    answerer.expectDialog("Template Setting", [](QDialog* d) {
        auto* quality = d->findChild<QComboBox*>("Quality");
        auto* rate = d->findChild<QComboBox*>("RateControl");
        EXPECT_EQ(d->findChild<QComboBox*>("Resolution")->currentIndex(), 5);
        EXPECT_EQ(d->findChild<QComboBox*>("FPS")->currentIndex(), 2);
        EXPECT_EQ(rate->currentText(), "CBR");
        EXPECT_FALSE(quality->isEnabled()) << "CBR";
        EXPECT_EQ(quality->currentText(), "75");
        // Quality counts down from 100, so the index is 100 minus the value: 75 is at 25. Index
        // 40, chosen below, is therefore stored as 60.
        EXPECT_EQ(quality->currentIndex(), 25);
        EXPECT_EQ(d->findChild<QLineEdit*>("Account")->text(), "tpl");
        // Index 1 is EVBR and is stored as 2; CBR at index 0 is stored as 1. Quality can be chosen
        // for EVBR only.
        rate->setCurrentIndex(1);
        EXPECT_TRUE(quality->isEnabled()) << "EVBR";
        quality->setCurrentIndex(40);
        d->findChild<QComboBox*>("Resolution")->setCurrentIndex(1);
        d->findChild<QComboBox*>("FPS")->setCurrentIndex(6);
        d->findChild<QLineEdit*>("Password")->setText("tplpw");
        // The buttons are named by number: "1" accepts the dialog and "2" cancels it.
        d->findChild<QPushButton*>("1")->click();
    });
    button("Advanced")->click();
    EXPECT_EQ(answerer.pending(), 0u);
    auto t = [&](const char* attr) { return systemXml().m_F_s_GetValue(kTemplate, attr, ""); };
    // The account wasn't touched and must survive, while the other five values are the ones chosen
    // in the dialog.
    EXPECT_EQ((std::vector<std::string>{t("Resolution"), t("FPS"), t("RateCtrl"), t("Quality"), t("Account"),
                                        t("Password")}),
              (std::vector<std::string>{"1", "30", "2", "60", "tpl", "tplpw"}));
    // The lists on the page show the same template, so they must follow what the dialog stored.
    EXPECT_EQ(combo("TemplateResolution")->currentIndex(), 1);
    EXPECT_EQ(combo("TemplateFPS")->currentIndex(), 6);
}

TEST_F(CameraPage, TemplateWithoutQualityKeepsItAndCancelChangesNothing) {
    removeAttribute(systemXml(), "/root/system/camera/template", "Quality");
    open();
    const std::string before = systemXml().m_F_s_GetXML();
    answerer.expectDialog("Template Setting", [](QDialog* d) {
        // With no stored value the list has no selection, instead of falling to the first entry.
        EXPECT_EQ(d->findChild<QComboBox*>("Quality")->currentIndex(), -1);
        EXPECT_EQ(d->findChild<QComboBox*>("RateControl")->currentText(), "EVBR") << "RateCtrl absent";
        d->findChild<QComboBox*>("Resolution")->setCurrentIndex(0);
        d->findChild<QPushButton*>("2")->click();
    });
    button("Advanced")->click();
    // The resolution was changed in the dialog before Cancel, so equal documents show that the
    // dialog writes nothing until it is accepted.
    EXPECT_EQ(systemXml().m_F_s_GetXML(), before);

    systemXml().m_F_b_SetValue(kTemplate, "Quality", 0);
    answerer.expectDialog("Template Setting", [](QDialog* d) {
        EXPECT_EQ(d->findChild<QComboBox*>("Quality")->currentIndex(), -1);
        d->findChild<QPushButton*>("1")->click();
    });
    button("Advanced")->click();
    // 0 matches no entry of the list either. Accepting without a choice leaves the stored 0 alone.
    EXPECT_EQ(systemXml().m_F_s_GetValue(kTemplate, "Quality", ""), "0");
    // The absent rate control was shown as EVBR, and accepting the dialog stores that as 2.
    EXPECT_EQ(systemXml().m_F_s_GetValue(kTemplate, "RateCtrl", ""), "2");
}

TEST_F(CameraPage, ShowPasswordUnmasksWithoutLosingTheText) {
    open();
    edit("Password")->setText("abc");
    child<QCheckBox>("ShowPassword")->click();
    EXPECT_EQ(edit("Password")->echoMode(), QLineEdit::Normal);
    child<QCheckBox>("ShowPassword")->click();
    EXPECT_EQ(edit("Password")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(edit("Password")->text(), "abc");
}

TEST(CameraAutoSettingDialog, AddressFilterLosesTrailingZeroParts) {
    const std::pair<const char*, const char*> cases[] = {
        {"192.168.1.0", "192.168.1"}, {"10.0.0.0", "10"}, {"10.0.0.5", "10.0.0.5"}, {"0.0.0.0", "0.0.0.0"},
        {"0.0.1.0", "0.0.1"}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(CDlgSetupPageSystemSetting_Camera_AutoSetting::s_F_s_AddressFilter(in), out) << in;
}

TEST_F(CameraPage, SearchListsEveryFoundCameraAndAClickFillsTheFields) {
    systemXml().m_F_b_SetValue(kTemplate, "Account", "tpl");
    systemXml().m_F_b_SetValue(kTemplate, "Password", "tplpw");
    open();
    // A camera is chosen first, so the test can see that picking a found one lets go of it and
    // leaves its entry alone.
    clickCamera(0);
    mark();
    button("Search")->click();
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].path, "/cgi-bin/SearchIPC.cgi");
    ASSERT_EQ(found()->rowCount(), 5);
    auto row = [&](int r) {
        QStringList out;
        for (int c = 0; c < 5; ++c)
            out << devices::reportText(found(), r, c);
        return out.join('|');
    };
    // The vendor texts are looked up by id in the page's own list, so the rows are compared with
    // the names the user sees there.
    const QString v5 = combo("Vendor")->itemText(combo("Vendor")->findData(0));
    const QString dc = combo("Vendor")->itemText(combo("Vendor")->findData(10));
    EXPECT_EQ(row(0), v5 + "|Hall|192.168.1.21|00:11:22:33:44:01|8080");
    EXPECT_EQ(row(1), "ONVIF|Dock|192.168.10.5|aa:bb:cc:00:00:02|80");
    EXPECT_EQ(row(2), dc + "|Yard|ID@7.9|00:11:22:33:44:03|81");
    // No vendor text, because this vendor has no entry in the list.
    EXPECT_EQ(row(3), "|Store|192.168.1.40|00:11:22:33:44:04|80");
    EXPECT_EQ(row(4), v5 + "||192.168.1.50||80") << "defaults of a bare entry";

    found()->setCurrentCell(2, 0);
    // setCurrentCell doesn't raise cellClicked, so the signal is sent by hand.
    emit found()->cellClicked(2, 0);
    // A found camera isn't in the list yet, so there is nothing to update, delete or set
    // parameters for.
    EXPECT_EQ(cameraButtons(), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(labelText("LabelIPAddress"), "IP Address* : ");
    EXPECT_EQ(combo("Vendor")->currentData().toInt(), 10);
    EXPECT_EQ(edit("ModelName")->text(), "Yard");
    EXPECT_EQ(edit("CameraName")->text(), "Yard ID@7.9");
    EXPECT_EQ(ip()->address(), "169.254.7.9");
    EXPECT_EQ(edit("HTTPPort")->text(), "81");
    EXPECT_EQ(edit("RTSPPort")->text(), "7070");
    // The search reply doesn't provide the account, so the template's account and password are
    // filled in.
    EXPECT_EQ(edit("Account")->text(), "tpl");
    EXPECT_EQ(edit("Password")->text(), "tplpw");

    emit found()->cellClicked(1, 0);
    EXPECT_EQ(labelText("LabelIPAddress"), "IP Address : ");
    EXPECT_EQ(labelText("LabelRTSPPort"), "Authentication : ");
    EXPECT_EQ(combo("Authentication")->currentData().toInt(), 0);
    EXPECT_EQ(value(cam(0), "Name"), "Lobby") << "nothing written";

    auto column = [&](int c) {
        QStringList out;
        for (int r = 0; r < found()->rowCount(); ++r)
            out << devices::reportText(found(), r, c);
        return out;
    };
    // Two clicks on one header give the same order, so a second click doesn't reverse it. The
    // ports are compared as numbers: as text, 8080 would come before 81.
    for (int twice = 0; twice < 2; ++twice) {
        emit found()->horizontalHeader()->sectionClicked(4);
        EXPECT_EQ(column(4), (QStringList{"80", "80", "80", "81", "8080"}));
    }
    emit found()->horizontalHeader()->sectionClicked(0);
    // Sorted by vendor id and not by the text shown. The two cameras of vendor 0 keep the order
    // the port sort left: the bare one with 80 before Hall with 8080.
    EXPECT_EQ(column(1), (QStringList{"", "Hall", "Store", "Dock", "Yard"})) << "vendors 0, 0, 3, 4, 10, stable";
    emit found()->horizontalHeader()->sectionClicked(3);
    // An empty address sorts before the others.
    EXPECT_EQ(column(3).first(), "");
    EXPECT_EQ(column(3).last(), "aa:bb:cc:00:00:02");
}

TEST_F(CameraPage, ASearchReplyWithoutCamerasOrAFailedOneListsNothing) {
    open();
    // The list is empty here already; the point is that a root without cameras and text that isn't
    // XML both end without a row.
    fake.putFile("cgi-bin/SearchIPC.cgi", "<root></root>");
    button("Search")->click();
    EXPECT_EQ(found()->rowCount(), 0);
    fake.putFile("cgi-bin/SearchIPC.cgi", "not xml");
    button("Search")->click();
    EXPECT_EQ(found()->rowCount(), 0);
}

TEST_F(CameraPage, ASearchReplyBeyondTheCapListsTheFirstOnes) {
    std::string many = "<root>";
    // Three cameras more than the cap. The last part of the address starts again after 249 to stay
    // a valid number, while the names stay distinct.
    for (int i = 0; i < CDlgSetupPageSystemSetting_Camera::kMaxFound + 3; ++i)
        many += "<IPC IP=\"10.0.0." + std::to_string(i % 250) + "\" DeviceName=\"c" + std::to_string(i) + "\"/>";
    fake.putFile("cgi-bin/SearchIPC.cgi", many + "</root>");
    open();
    button("Search")->click();
    ASSERT_EQ(found()->rowCount(), CDlgSetupPageSystemSetting_Camera::kMaxFound);
    // The first row is the first camera of the reply, so the cap cuts the end and not the
    // beginning.
    EXPECT_EQ(devices::reportText(found(), 0, 1), "c0");
}

// The auto-setting dialog gets these filters and OK.
void answerFilters(ModalAnswerer& answerer, const QString& model, const QString& address, const QString& mac) {
    // Captures by value because the function runs when the dialog opens, after this one has
    // returned and its parameters may be gone.
    answerer.expectDialog("Auto Setting", [=](QDialog* d) {
        d->findChild<QLineEdit*>("Model")->setText(model);
        d->findChild<devices::IpAddressEdit*>("IP")->setAddress(address);
        d->findChild<QLineEdit*>("MAC")->setText(mac);
        // Queued, so the click comes after this function has returned and not while the dialog is
        // still being filled in.
        QMetaObject::invokeMethod(d->findChild<QPushButton*>("1"), &QPushButton::click, Qt::QueuedConnection);
    });
}

TEST_F(CameraPage, AutoSettingFiltersInCapitalsAndAddsWithTheTemplateAccount) {
    systemXml().m_F_b_SetValue(kTemplate, "Account", "tpl");
    systemXml().m_F_b_SetValue(kTemplate, "Password", "tpl pw");
    // A reply for Dock's address alone. The other cameras fall through to the general detect
    // reply.
    fake.putFile("cgi-bin/param.cgi?action=detect&camid=0&ip=192.168.10.5*", cameraFixtureText("detect.xml"));
    open();
    clickCamera(1);
    answerFilters(answerer, "", "192.168.1.0", "");
    mark();
    button("AutoSetting")->click();
    EXPECT_EQ(answerer.pending(), 0u);
    // Kept: Hall (192.168.1.21), Dock (192.168.10.5), Store (no family: passed by), the bare one.
    EXPECT_EQ(found()->rowCount(), 4);
    const auto requests = sent();
    // One search, then detect and support for three cameras, 7 in all. Store has no family and
    // costs no request. The detects are therefore at 1, 3 and 5.
    ASSERT_EQ(requests.size(), 1u + 2u * 3u);
    EXPECT_EQ(requests[1].query.at("ip"), "192.168.1.21");
    EXPECT_EQ(requests[1].query.at("uid"), "tpl");
    EXPECT_EQ(requests[1].query.at("pwd"), "tpl pw");
    EXPECT_EQ(requests[1].query.at("port"), "8080");
    EXPECT_EQ(requests[3].query.at("ip"), "192.168.10.5");
    EXPECT_EQ(requests[3].query.at("vendorid"), "4");
    // The authentication sent is 0, while the object added further down has 1, because the detect
    // reply decides.
    EXPECT_EQ(requests[3].query.at("onvifauth"), "0");
    EXPECT_EQ(requests[5].query.at("ip"), "192.168.1.50");

    EXPECT_EQ(value("/root/Camera", "count"), "6");
    EXPECT_EQ(itemTexts().mid(3), (QStringList{"ZV-3100 192.168.1.21", "IPC-3120 10.0.0.9", "ZV-3100 192.168.1.21"}));
    EXPECT_EQ(objects()[4], (std::pair<int, int>{4, 4}));
    EXPECT_EQ(slot(4)->m_F_r_GetConnectInfo().m_sUserName, "tpl");
    EXPECT_EQ(slot(4)->m_F_r_GetConnectInfo().m_nRtspPort, 8554);
    EXPECT_EQ(slot(4)->m_F_r_GetConnectInfo().m_nOnvifAuth, 1) << "as the detect reply says";
    // Each camera is reported as soon as it is added, so adds and refreshes alternate instead of
    // coming in two groups.
    EXPECT_EQ(ops, (Ops{"add 3", "refresh 3", "add 4", "refresh 4", "add 5", "refresh 5"}));
    // The last camera added becomes the chosen one, in place of Gate, which was chosen before the
    // run.
    EXPECT_EQ(tree()->currentItem(), tree()->topLevelItem(5));
    EXPECT_EQ(edit("CameraName")->text(), "ZV-3100 192.168.1.21");
    EXPECT_EQ(cameraButtons(), (std::vector<bool>{true, true, true}));
}

TEST_F(CameraPage, AutoSettingMatchesModelAndMacRegardlessOfCaseAndStopsAtMaxCam) {
    // Leaves one free place, so the single match fills the list.
    systemInfo().m_F_b_SetValue("/root/Local", "MaxCam", 4);
    open();
    // An address of zeros doesn't filter: Dock is found although its address starts with 192. The
    // lower-case model text must still match.
    answerFilters(answerer, "ipc", "0.0.0.0", "aa:bb");
    button("AutoSetting")->click();
    ASSERT_EQ(found()->rowCount(), 1);
    EXPECT_EQ(devices::reportText(found(), 0, 1), "Dock");
    EXPECT_EQ(tree()->topLevelItemCount(), 4);
    EXPECT_FALSE(enabled("Add"));
    EXPECT_FALSE(enabled("AutoSetting"));
}

TEST_F(CameraPage, AutoSettingSkipsFailedDetectsStopsWhenBothFailAndCancelEndsTheRun) {
    // Sets up two kinds of failure. Hall loses its detect reply but keeps a support reply, while
    // the cameras after it get neither.
    fake.putFile("cgi-bin/param.cgi?action=detect&camid=0&ip=192.168.1.21*", "");
    fake.putFile(kDetect, "");
    fake.putFile(kSupport, "");
    fake.putFile("cgi-bin/param.cgi?action=camerasupport&ip=192.168.1.21*", cameraFixtureText("support_zolv.xml"));
    open();
    clickCamera(2);
    answerFilters(answerer, "", "0.0.0.0", "");
    mark();
    button("AutoSetting")->click();
    // Hall: detect failed, support answered: passed by. Dock: both failed: the run stops there.
    EXPECT_EQ(sent().size(), 1u + 4u);
    // Nothing was added: the first camera was skipped and the second ended the run, so the 5
    // requests are the search and two pairs.
    EXPECT_EQ(tree()->topLevelItemCount(), 3);
    EXPECT_TRUE(ops.empty());
    // With nothing added, the choice from before the run comes back together with its fields.
    EXPECT_EQ(tree()->currentItem(), tree()->topLevelItem(2)) << "the camera chosen before";
    EXPECT_EQ(edit("CameraName")->text(), "Car park");

    answerer.expectDialog("Auto Setting", [](QDialog* d) {
        QMetaObject::invokeMethod(d->findChild<QPushButton*>("2"), &QPushButton::click, Qt::QueuedConnection);
    });
    mark();
    button("AutoSetting")->click();
    EXPECT_EQ(answerer.pending(), 0u);
    EXPECT_TRUE(sent().empty());
    // Cancel sends nothing, and the cameras found by the run before are no longer listed.
    EXPECT_EQ(found()->rowCount(), 0);
}

TEST_F(CameraPage, MenuOffersEveryCameraButTheChosenOne) {
    open();
    clickCamera(1);
    std::unique_ptr<QMenu> menu = page().m_F_p_CreateCameraMenu();
    ASSERT_TRUE(menu);
    using P = CDlgSetupPageSystemSetting_Camera;
    for (int n = 0; n < 3; ++n) {
        ASSERT_NE(menuAction(menu.get(), P::kMenuSwitchTo, n), nullptr);
        // The chosen camera is in the submenus too, but disabled, so the position in the submenu
        // still equals the camera index.
        EXPECT_EQ(menuAction(menu.get(), P::kMenuSwitchTo, n)->isEnabled(), n != 1);
        EXPECT_EQ(menuAction(menu.get(), P::kMenuCopyTo, n)->isEnabled(), n != 1);
    }
    EXPECT_EQ(menuAction(menu.get(), P::kMenuSwitchTo, 2)->text(), "Car park");
    // Actions for the whole list carry camera -1 instead of an index.
    EXPECT_TRUE(menuAction(menu.get(), P::kMenuApplyAll, -1)->isEnabled());
    EXPECT_TRUE(menuAction(menu.get(), P::kMenuRemoveAll, -1)->isEnabled());

    // The list is read when the page is built, so the count is cut first and a new sheet opened.
    // The old sheet goes before that, and the log is emptied after it.
    cx().m_F_b_SetValue("/root/Camera", "count", 1);
    sheet.reset();
    ops.clear();
    open();
    clickCamera(0);
    const std::unique_ptr<QMenu> single = page().m_F_p_CreateCameraMenu();
    // With one camera there is nothing to switch with or copy to.
    EXPECT_EQ(single->actions().size(), 1) << "one camera: Remove All only";
    EXPECT_EQ(menuAction(single.get(), P::kMenuApplyAll, -1), nullptr);
}

TEST_F(CameraPage, SwitchToExchangesEntriesObjectsSlotsAndTexts) {
    open();
    clickCamera(0);
    // Remembered so the test can see that the objects themselves change places and aren't made
    // anew.
    CCamObj_Base* first = slot(0);
    CCamObj_Base* third = slot(2);
    runMenu(CDlgSetupPageSystemSetting_Camera::kMenuSwitchTo, 2);
    EXPECT_EQ(value(cam(0), "Name"), "Car park");
    EXPECT_EQ(value(cam(2), "Name"), "Lobby");
    // The exchange must leave no helper node with this word in its name behind in the document.
    EXPECT_EQ(cx().m_F_s_GetXML().find("Switch"), std::string::npos);
    EXPECT_EQ(slot(0), third);
    EXPECT_EQ(slot(2), first);
    // Each object takes the index of its new slot: family 10 is now camera 0 and family 0 is
    // camera 2.
    EXPECT_EQ(objects(), (std::vector<std::pair<int, int>>{{10, 0}, {4, 1}, {0, 2}}));
    EXPECT_EQ(itemTexts(), (QStringList{"Car park", "Gate", "Lobby"}));
    // Row 0 stays the chosen one, and the fields show the camera that has moved into it.
    EXPECT_EQ(edit("CameraName")->text(), "Car park");
    EXPECT_EQ(ops, (Ops{"switch 0 2", "refresh 3"}));
}

TEST_F(CameraPage, CopyToAndApplyAllGiveTheTargetsNewObjectsOfTheCopiedVendor) {
    open();
    clickCamera(2);
    CCamObj_Base* source = slot(2);
    runMenu(CDlgSetupPageSystemSetting_Camera::kMenuCopyTo, 0);
    EXPECT_EQ(value(cam(0), "VendorID"), "10");
    // The copy takes over the whole entry, name included, so two cameras are now called Car park.
    EXPECT_EQ(value(cam(0), "Name"), "Car park");
    // The target gets an object of the source's family with the target's own index. Its old
    // object, of family 0, wouldn't fit the copied vendor.
    EXPECT_EQ(objects()[0], (std::pair<int, int>{10, 0}));
    EXPECT_EQ(slot(0)->m_F_r_GetConnectInfo().m_sIP, source->m_F_r_GetConnectInfo().m_sIP);
    EXPECT_EQ(itemTexts()[0], "Car park");
    EXPECT_EQ(ops, (Ops{"copy 2 0", "refresh 0"}));

    ops.clear();
    // Works as a copy to each other camera in turn. The source is left out, so its object stays
    // the same and no "copy 2 2" is logged.
    runMenu(CDlgSetupPageSystemSetting_Camera::kMenuApplyAll, -1);
    EXPECT_EQ(objects(), (std::vector<std::pair<int, int>>{{10, 0}, {10, 1}, {10, 2}}));
    EXPECT_EQ(slot(2), source);
    EXPECT_EQ(value("/root/Camera", "count"), "3");
    EXPECT_EQ(ops, (Ops{"copy 2 0", "refresh 0", "copy 2 1", "refresh 1"}));
}

TEST_F(CameraPage, RemoveAllEmptiesListDocumentAndSlots) {
    open();
    clickCamera(1);
    runMenu(CDlgSetupPageSystemSetting_Camera::kMenuRemoveAll, -1);
    EXPECT_EQ(value("/root/Camera", "count"), "0");
    EXPECT_EQ(value(cam(0), "Name"), "<none>");
    EXPECT_EQ(tree()->topLevelItemCount(), 0);
    // The slot array keeps its length; its entries become null.
    for (CCamObj_Base* object : sheet->m_arrCamObj)
        EXPECT_EQ(object, nullptr);
    // A single call with -1 stands for the three cameras, instead of one call per camera.
    EXPECT_EQ(ops, (Ops{"remove -1 3", "refresh -1"}));
    EXPECT_TRUE(enabled("Add"));
    EXPECT_EQ(edit("ModelName")->text(), "Any");

    // Quick Setup needs a camera to act on, so an empty list gets a message and no menu.
    answerer.expectBox("Error", "No Camera.");
    button("QuickSetup")->click();
    EXPECT_EQ(answerer.pending(), 0u);
}

TEST_F(CameraPage, QuickSetupChoosesTheFirstCameraAndShowsTheMenu) {
    open();
    QString seenFirst;
    // The menu blocks the click until it closes. The timer fires inside the menu's own event loop,
    // which is the only place the test can reach it from.
    QTimer::singleShot(50, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        seenFirst = menu->actions().first()->text();
        // The last action is Remove All. Triggering it doesn't close the menu here, so close()
        // follows to end its loop and let the click return.
        QAction* remove = menu->actions().last();
        remove->trigger();
        menu->close();
    });
    button("QuickSetup")->click();
    // No camera was clicked before. "Switch To" is offered because Quick Setup chose the first one
    // itself.
    EXPECT_EQ(seenFirst, "Switch To");
    EXPECT_EQ(tree()->topLevelItemCount(), 0);
    EXPECT_EQ(ops, (Ops{"remove -1 3", "refresh -1"}));
}

TEST_F(CameraPage, ARightClickChoosesTheCameraAndItsMenuActsOnIt) {
    open();
    QStringList switchTo;
    // Set before the signal is sent, because that call returns only after the menu has closed.
    QTimer::singleShot(50, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        QMenu* sub = menu->actions().first()->menu();
        ASSERT_NE(sub, nullptr);
        for (QAction* a : sub->actions())
            switchTo << a->text() + (a->isEnabled() ? "" : " (off)");
        // The first entry is camera 0, so camera 2, hit by the right click, changes places with
        // Lobby.
        sub->actions().first()->trigger();
        menu->close();
    });
    const QPoint at = tree()->visualItemRect(tree()->topLevelItem(2)).center();
    emit tree()->customContextMenuRequested(at);
    EXPECT_EQ(switchTo, (QStringList{"Lobby", "Gate", "Car park (off)"}));
    EXPECT_EQ(itemTexts(), (QStringList{"Car park", "Gate", "Lobby"}));
    // The choice stays on row 2 and doesn't follow Car park to row 0.
    EXPECT_EQ(tree()->currentItem(), tree()->topLevelItem(2));
    EXPECT_EQ(edit("CameraName")->text(), "Lobby") << "the chosen camera, now entry 2";
    EXPECT_EQ(ops, (Ops{"switch 2 0", "refresh 1"}));

    ops.clear();
    // A point near the bottom of the view, below the three rows. If a menu opened here, the call
    // would block, as no timer is waiting to close it.
    emit tree()->customContextMenuRequested(QPoint(5, tree()->viewport()->height() - 2));
    EXPECT_TRUE(ops.empty()) << "no camera hit: no menu";
}

TEST_F(CameraPage, OkUploadsTheCameraListThePageWrote) {
    systemXml().m_F_b_SetValue(kTemplate, "Account", "tpl");
    // Doesn't use open(): the sheet is the one the menu command opens, with its own pages. The
    // command blocks until the sheet closes, so what is done in it and the answer to the upload
    // message are set up first.
    expectSheetOnTab(0, [this](CDlgSetupPageSystemSetting* s, QWidget* tab) {
        auto* camera = dynamic_cast<CDlgSetupPageSystemSetting_Camera*>(tab);
        ASSERT_NE(camera, nullptr);
        auto* list = tab->findChild<QTreeWidget*>("ListCamera");
        list->setCurrentItem(list->topLevelItem(0));
        // Deletes Lobby through the handler, which works on the current item set just above.
        camera->OnBnClickedDelete();
        tab->findChild<QComboBox*>("TemplateFPS")->setCurrentIndex(3);
        // Queued, so OK is pressed after this function has returned.
        QMetaObject::invokeMethod(s->okButton(), &QPushButton::click, Qt::QueuedConnection);
    }).expectBox(QStringLiteral("Information"), QStringLiteral("Upload Setting Now. Please Waiting About 60 Seconds."));
    embedded()->OnMenuSystemSetting();
    EXPECT_EQ(answerer.pending(), 0u);
    const auto raw = fake.requests();
    CXmlObj cameras;
    CXmlObj system;
    for (const std::string& r : raw) {
        const DecodedRequest d = decodeRequest(r);
        // Looks before reading, as at() throws on a request without an action. If an upload was
        // sent more than once, the last one is kept.
        if (d.query.count("action") && d.query.at("action") == "UpdateCamera")
            cameras = postedDocument(r);
        if (d.query.count("action") && d.query.at("action") == "UpdateSystem")
            system = postedDocument(r);
    }
    ASSERT_TRUE(cameras.m_F_b_IsOpen());
    EXPECT_EQ(cameras.m_F_s_GetValue("/root/Camera", "count", ""), "2");
    // Gate has moved down to entry 0 in the upload as well, so the recorder gets the renumbered
    // list.
    EXPECT_EQ(cameras.m_F_s_GetValue(cam(0), "Name", ""), "Gate");
    EXPECT_EQ(cameras.m_F_s_GetValue(cam(1), "Name", ""), "Car park");
    ASSERT_TRUE(system.m_F_b_IsOpen());
    // Index 3 of the rate list stands for 15.
    EXPECT_EQ(system.m_F_s_GetValue(kTemplate, "FPS", ""), "15");
}

} // namespace
} // namespace dud::test
