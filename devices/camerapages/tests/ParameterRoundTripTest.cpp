// The parameter sheet as the Camera page opens it: from the camera object's m_S_ShowParameterDlg
// inside the "System Setting" sheet, through OK on both sheets, to the recorder's UpdateCamera.
#include "CameraPageTestSupport.h"
#include "tests/SetupTestSupport.h"

#include <devices/CCamObjPages.h>
#include <devices/CCamObj_ZolvV5.h>
#include <devices/CDlgSetupPageSystemSetting.h>
#include <devices/CNvrSetupSheets.h>
#include <devices/RegisterSetupPages.h>

#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace dud::test {
namespace {

// Drives the real system settings sheet and a camera's parameter sheet against a fake recorder,
// then compares the camera document posted back with the one served. The fixture's start() has to
// run first: it starts the fake, serves the replies, registers the setup pages and connects. The
// answerer then plays the user from inside the modal dialogs, so its expectations are queued
// before the call that opens them. A second test delays the support reply and counts timer ticks
// to see that the GUI thread goes on running.
CXmlObj setupCameras() {
    CXmlObj doc;
    EXPECT_TRUE(doc.m_F_b_LoadXML(setupFixture("CameraXML.xml")));
    return doc;
}

// Finds the button by object name; "1" is OK on both sheets. A failed assertion here leaves only
// this helper, not the calling test.
void clickButton(QDialog* dialog, const char* name) {
    auto* button = dialog->findChild<QPushButton*>(name);
    ASSERT_NE(button, nullptr) << name;
    QTest::mouseClick(button, Qt::LeftButton);
}

class ParameterRoundTrip : public ::testing::Test {
protected:
    // The order counts: the port exists once the fake runs, and the files must be in place before
    // the recorder object connects to it.
    void start(const std::vector<std::string>& fakeArgs = {}) {
        ASSERT_TRUE(fake.start(fakeArgs));
        serveSetupFixtures(fake);
        fake.putFile(kSupportRequest, pageFixture("support_zolv.xml"));
        devices::registerSetupPages();
        nvr = makeNvr(1, &parent);
        ASSERT_EQ(nvr->m_F_n_Init(fakeNvrInit(fake.port())), 1);
        embedded()->m_S_SetRestartWaitMs(0);
        answerer.tolerate(QStringLiteral("NvrWait"));
        answerer.holdWhile([] { return consoleshared::BusyState::active(); });
    }
    // The registrations are static and outlive the fixture, so they are reset here; start() sets
    // them again for the next test.
    void TearDown() override {
        CNvrSetupSheets::s_S_Register(nullptr);
        CCamObjPages::s_S_Register(nullptr);
    }
    // Unchecked cast: it relies on makeNvr(1, ...) in start() creating the embedded kind.
    CWndNvrEmbedded* embedded() { return static_cast<CWndNvrEmbedded*>(nvr.get()); }
    // The camera object of Cam000 (ZolvV5) that the Camera page made in its slot of the open sheet.
    CCamObj_Base* cameraInSlot(CDlgSetupPageSystemSetting* sheet) {
        CCamObj_Base** slot = sheet->m_F_pp_CamSlot(0);
        EXPECT_NE(slot, nullptr);
        EXPECT_NE(*slot, nullptr);
        EXPECT_EQ((*slot)->m_F_n_GetFamilyID(), 0);
        EXPECT_EQ((*slot)->m_F_r_GetConnectInfo().m_sIP, "127.0.0.11");
        return *slot;
    }

    // Members are destroyed in reverse order, so the recorder object goes before its parent widget
    // and before the fake it talks to.
    FakeNvr fake;
    QWidget parent;
    NvrPtr nvr;
    ModalAnswerer answerer;
};

TEST_F(ParameterRoundTrip, ThePagesValuesReachTheRecorderAfterOKOnBothSheets) {
    start();
    answerer
        .expectDialog(QStringLiteral("System Setting"),
                      [&](QDialog* dialog) {
                          auto* sheet = dynamic_cast<CDlgSetupPageSystemSetting*>(dialog);
                          ASSERT_NE(sheet, nullptr);
                          CCamObj_Base* cam = cameraInSlot(sheet);
                          // As the Camera page's button does: from the sheet's own event loop.
                          QTimer::singleShot(0, dialog, [cam, dialog] {
                              // The outer OK is clicked after this call has come back, so the
                              // page's values are in place before the upload. The timer captures
                              // by value because the enclosing handler has returned by then.
                              cam->m_S_ShowParameterDlg();
                              clickButton(dialog, "1");
                          });
                      })
        .expectDialog(QStringLiteral("Parameter"),
                      [&](QDialog* dialog) {
                          EXPECT_EQ(dialog->objectName(), QStringLiteral("CDlgSetupPageParameter_ZolvV5"));
                          auto* profile = dialog->findChild<QComboBox*>("Profile");
                          ASSERT_NE(profile, nullptr);
                          // Row 2 is stored as ProfileID=3 and brings h265 and 1280x720 with it.
                          choose(profile, 2);
                          dialog->findChild<QCheckBox*>("EnableAudio")->click();
                          dialog->findChild<QLineEdit*>("Bitrate")->setText(QStringLiteral("3000"));
                          clickButton(dialog, "1");
                      })
        .expectBox(QStringLiteral("Information"),
                   QStringLiteral("Upload Setting Now. Please Waiting About 60 Seconds."));
    embedded()->OnMenuSystemSetting();
    EXPECT_EQ(answerer.pending(), 0u);

    const auto raw = fake.requests();
    CXmlObj posted;
    // Without a break the last UpdateCamera request wins; if none was sent, the document stays
    // closed and the assertion below stops the test.
    for (const std::string& r : raw)
        if (decodeRequest(r).query["action"] == "UpdateCamera")
            posted = postedDocument(r);
    ASSERT_TRUE(posted.m_F_b_IsOpen());
    const Attrs sent = attributesOf(posted, "/root/Camera/Cam000");
    CXmlObj original = setupCameras();
    const Attrs before = attributesOf(original, "/root/Camera/Cam000");
    // Lists just the attributes that differ, so a key changed by accident would show up as an
    // extra entry.
    EXPECT_EQ(changedAttributes(before, sent),
              (std::vector<std::string>{"EnableAudio=1", "ProfileID=3", "Format=h265", "Resolution=1280x720",
                                        // HTTP is not offered: the first protocol offered.
                                        "Protocol=1", "Bitrate=3000",
                                        // The default profile is the widest: the second stream is locked.
                                        "LowFPS=20", "WithFPS=1", "LowBitrate=1024"}));
    // The other cameras went up as they came.
    EXPECT_EQ(attributesOf(posted, "/root/Camera/Cam001"), attributesOf(original, "/root/Camera/Cam001"));
}

// The support request may take a minute: the GUI thread keeps running meanwhile.
TEST_F(ParameterRoundTrip, TheSupportRequestRunsOffTheGuiThread) {
    start({"--path-delay-ms", "cgi-bin/param.cgi?action=camerasupport*", "500"});
    ASSERT_TRUE(embedded()->m_F_p_GetCameraXml()->m_F_b_LoadXML(setupFixture("CameraXML.xml")));
    // Family 0 must match the cast to CCamObj_ZolvV5 below.
    CamPtr cam(CCamObj_Base::s_F_p_CreateCamObject(0, embedded()));
    cam->m_S_SetCamIndex(0);
    stDef_CamConnectInfo info;
    info.m_sIP = "127.0.0.11";
    ASSERT_TRUE(cam->m_F_b_SetConnectInfo(info));
    int ticks = 0;
    QTimer timer;
    // A 500 ms delay leaves room for about 25 ticks of 20 ms. Asking for 10 tolerates a slow
    // machine, while a blocked GUI thread would give next to none.
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    // The timer spans construction and show(), so the wait is counted whichever of the two makes
    // the request.
    CDlgSetupPageParameter_ZolvV5 sheet(static_cast<CCamObj_ZolvV5*>(cam.get()));
    sheet.show();
    timer.stop();
    EXPECT_GE(ticks, 10);
    EXPECT_EQ(sheet.findChild<QComboBox*>("Profile")->count(), 4);
}

} // namespace
} // namespace dud::test
