// Opens a recorder setup sheet the way the console does, against the fake recorder serving the
// setup fixtures, and saves a grab of the real window. For the documentation:
//   xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb SetupShot system-setting <out.png>
// Sheets: "system-setting" (the "System Setting" sheet as it opens), "schedule", "network" and
// "system" (the sheet on its Schedule, Network or System tab), "user" (its User tab with the
// second account selected), "system-management" (the "System Management" sheet),
// "camera" (its Camera tab with four cameras, one unchecked, the second chosen and a search
// result in the found list), "parameter-zolvv5" (a ZolvV5 camera's parameter sheet on a wide
// profile, second stream free, audio on), "parameter-smax" (a SMAX camera's parameter sheet, its
// smaller control set), "parameter-fiti" and "parameter-onvif" (the FITI and ONVIF cameras' sheets
// on their fixtures' values), "motion" (the Motion tab with the ZolvV5 camera's editor: three
// windows, the first selected, the second checked, the third reporting motion).
#include "NvrTestSupport.h"
#include "SetupTestSupport.h"

#include <devices/CCamObj_Base.h>
#include <devices/CDlgSetupPageSystemSetting.h>
#include <devices/CWndNvrEmbedded.h>
#include <devices/RegisterSetupPages.h>

#include <consoleshared/BusyState.h>
#include <fakenvr/FakeNvr.h>
#include <testsupport/TestEnvironment.h>

#include <devices/PropertySheet.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A camera parameter sheet from the camera pages' own fixtures.
struct ParameterShot {
    const char* kind;
    const char* support; // the camerasupport reply
    const char* cameras; // the camera document
    int32_t index;       // the camera's entry
    int32_t vendorId;
    const char* ip;
};

// ZolvV5: Cam000 on a 1920 profile with a 640 default profile, audio on. SMAX: Cam001 on 1280x720.
// FITI and ONVIF: the two entries of their shared camera document.
constexpr ParameterShot kParameterShots[] = {
    {"parameter-zolvv5", "support_zolv.xml", "CameraXML.xml", 0, 0, "127.0.0.11"},
    {"parameter-smax", "support_smax.xml", "CameraXML_pixord_smax_zavio.xml", 1, 7, "127.0.0.11"},
    {"parameter-fiti", "support_fiti.xml", "CameraXML_fiti_onvif.xml", 0, 8, "127.0.0.21"},
    {"parameter-onvif", "support_onvif.xml", "CameraXML_fiti_onvif.xml", 1, 4, "127.0.0.22"},
};

const ParameterShot* parameterShot(const std::string& kind) {
    for (const ParameterShot& shot : kParameterShots)
        if (kind == shot.kind)
            return &shot;
    return nullptr;
}

} // namespace

int main(int argc, char** argv) {
    // A private configuration folder and namespace: never a running console's.
    dud::test::setUpProcessEnvironment();
    QApplication app(argc, argv);
    const std::string kind = argc < 3 ? std::string() : std::string(argv[1]);
    // The tab to grab: -1 leaves the sheet's own choice.
    const int tab = kind == "schedule" ? 1 : kind == "network" ? 2 : kind == "system" ? 3 : kind == "motion" ? 5 : -1;
    if (kind != "system-setting" && kind != "camera" && kind != "schedule" && kind != "network" && kind != "system" &&
        kind != "user" && kind != "system-management" && kind != "motion" && !parameterShot(kind)) {
        std::fprintf(stderr, "usage: SetupShot system-setting|camera|schedule|network|system|user|system-management|"
                             "parameter-zolvv5|parameter-smax|parameter-fiti|parameter-onvif|motion <out.png>\n");
        dud::test::cleanUpProcessEnvironment();
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[2]);
    int result = 1;
    {
        dud::test::FakeNvr fake;
        std::vector<std::string> fakeArgs;
        if (kind == "motion")
            fakeArgs = {"--motion", dud::test::sourceDir() + "/devices/setup/tests/fixtures/motion-windows.xml"};
        if (!fake.start(fakeArgs)) {
            std::fprintf(stderr, "SetupShot: the fake recorder did not start\n");
            dud::test::cleanUpProcessEnvironment();
            return 1;
        }
        dud::test::serveSetupFixtures(fake);
        if (kind == "camera") {
            // A fourth camera, the second one unchecked, and the network search's reply.
            CXmlObj cameras;
            cameras.m_F_b_LoadXML(dud::test::setupFixture("CameraXML.xml"));
            cameras.m_F_b_SetValue("/root/Camera", "count", 4);
            for (const auto& [key, value] : {std::pair{"VendorID", "2"}, {"Model", "ZV-6"}, {"Name", "Loading dock"},
                                             {"IP", "127.0.0.14"}, {"UserName", "admin"}, {"Enable", "1"}})
                cameras.m_F_b_SetValue("/root/Camera/Cam003", key, value);
            cameras.m_F_b_SetValue("/root/Camera/Cam001", "Enable", "0");
            fake.putFile(dud::test::kSetupDocuments[3][0], cameras.m_F_s_GetXML());
            fake.putFile("cgi-bin/SearchIPC.cgi", dud::test::setupFixture("SearchIPC.xml"));
        }
        dud::devices::registerSetupPages();
        QWidget frame;
        dud::test::NvrPtr nvr = dud::test::makeNvr(1, &frame);
        nvr->m_F_n_Init(dud::test::fakeNvrInit(fake.port()));

        auto* embedded = static_cast<CWndNvrEmbedded*>(nvr.get());
        // Once the sheet is up and painted, grab it and leave it with Cancel.
        QTimer poll;
        int shownPolls = 0;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* sheet = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // A sheet still reading from the recorder is not ready to be seen.
            if (!sheet || !sheet->isVisible() || dud::consoleshared::BusyState::active())
                return;
            if (++shownPolls == 1 && kind == "camera") {
                if (auto* list = sheet->findChild<QTreeWidget*>("ListCamera"))
                    list->setCurrentItem(list->topLevelItem(1));
                if (auto* search = sheet->findChild<QAbstractButton*>("Search"))
                    search->click();
                sheet->adjustSize();
                return;
            }
            if (shownPolls == 1 && kind == "user") {
                auto* tabs = dynamic_cast<dud::devices::PropertySheet*>(sheet);
                if (tabs)
                    tabs->setActivePage(4);
                if (auto* list = sheet->findChild<QTableWidget*>("ListUser"))
                    list->selectRow(1);
                sheet->adjustSize();
            }
            if (shownPolls == 1 && kind == "motion") {
                // The camera objects the Camera page keeps in the slots, one per fixture camera.
                auto* setting = dynamic_cast<CDlgSetupPageSystemSetting*>(sheet);
                for (int32_t i = 0; setting && i < 3; ++i) {
                    CCamObj_Base** slot = setting->m_F_pp_CamSlot(i);
                    const int32_t vendor = embedded->m_F_p_GetCameraXml()->m_F_n_GetValueInt(
                        "/root/Camera/Cam00" + std::to_string(i), "VendorID", -1);
                    if (slot && !*slot && (*slot = CCamObj_Base::s_F_p_CreateCamObject(vendor, embedded)))
                        (*slot)->m_S_SetCamIndex(i);
                }
                fake.pushMotionPart(0, "group=2&motion=1\r\n");
            }
            if (shownPolls < 5)
                return;
            if (auto* tabs = sheet->findChild<QTabWidget*>(QStringLiteral("TabControl")); tab >= 0 && tabs && tabs->currentIndex() != tab) {
                tabs->setCurrentIndex(tab);
                shownPolls = 0;
                return;
            }
            poll.stop();
            result = sheet->grab().save(out) ? 0 : 1;
            sheet->reject();
        });
        poll.start(100);
        if (kind == "system-management") {
            embedded->OnMenuSystemManagement();
        } else if (const ParameterShot* shot = parameterShot(kind); !shot) {
            embedded->OnMenuSystemSetting();
        } else {
            const std::string pages = dud::test::sourceDir() + "/devices/camerapages/tests/fixtures/";
            std::ifstream support(pages + shot->support, std::ios::binary);
            std::ostringstream bytes;
            bytes << support.rdbuf();
            fake.putFile("cgi-bin/param.cgi?action=camerasupport*", bytes.str());
            embedded->m_F_p_GetCameraXml()->m_F_b_LoadXMLFile(pages + shot->cameras);
            std::unique_ptr<CCamObj_Base> camera(CCamObj_Base::s_F_p_CreateCamObject(shot->vendorId, embedded));
            camera->m_S_SetCamIndex(shot->index);
            stDef_CamConnectInfo info;
            info.m_nVendorID = shot->vendorId;
            info.m_sIP = shot->ip;
            camera->m_F_b_SetConnectInfo(info);
            camera->m_S_ShowParameterDlg();
        }
    }
    if (result != 0)
        std::fprintf(stderr, "SetupShot: no sheet was grabbed\n");
    dud::test::cleanUpProcessEnvironment();
    return result;
}
