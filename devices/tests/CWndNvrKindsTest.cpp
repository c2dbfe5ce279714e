#include "NvrTestSupport.h"

#include <devices/CWndNvrEmbedded.h>
#include <devices/CWndNvrPC.h>

#include <common/CSFunc.h>
#include <consoleshared/CEnvObj.h>
#include <consoleshared/CShareMemSystem.h>

#include <fakenvr/FakeNvr.h>
#include <testsupport/TestEnvironment.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using dud::test::FakeNvr;
using dud::test::fakeNvrInit;
using dud::test::makeNvr;
using dud::test::NvrPtr;
using dud::test::requestLine;
using dud::test::SuiteFakeNvr;

namespace {

using Names = std::vector<std::string>;

class KindOnFake : public ::testing::Test {
protected:
    NvrPtr open(int32_t type) {
        NvrPtr nvr = makeNvr(type);
        EXPECT_EQ(nvr->m_F_n_Init(fakeNvrInit(fake.port())), 1);
        return nvr;
    }
    static void SetUpTestSuite() { ASSERT_TRUE(SuiteFakeNvr::start()); }
    static void TearDownTestSuite() { SuiteFakeNvr::stop(); }
    void SetUp() override { ASSERT_TRUE(SuiteFakeNvr::forCase()); }
    FakeNvr& fake = SuiteFakeNvr::fake();
};

} // namespace

TEST_F(KindOnFake, EmbeddedPTZNamesAreNumberedAttributesOfItsCamElement) {
    fake.putFile("cgi-bin/param.cgi?action=list&camera=2&group=tourset",
                 "<root><Cam002><tourset count=\"3\" Name000=\"Gate\" Name001=\"\" Name002=\"Yard\" Name003=\"x\"/>"
                 "</Cam002><Cam001><tourset count=\"1\" Name000=\"other\"/></Cam001></root>");
    fake.putFile("cgi-bin/param.cgi?action=list&camera=2&group=preset",
                 "<root><Cam002><preset count=\"2\" Name000=\"P1\"/></Cam002></root>");
    NvrPtr nvr = open(1);
    Names names = {"stale"};
    nvr->m_S_GetPTZData(9, 2, &names);
    EXPECT_EQ(names, (Names{"Gate", "", "Yard"}));
    EXPECT_EQ(requestLine(fake.requests().back()), "GET /cgi-bin/param.cgi?action=list&camera=2&group=tourset HTTP/1.1");
    // A missing attribute gives an empty name.
    nvr->m_S_GetPTZData(22, 2, &names);
    EXPECT_EQ(names, (Names{"P1", ""}));
    EXPECT_EQ(requestLine(fake.requests().back()), "GET /cgi-bin/param.cgi?action=list&camera=2&group=preset HTTP/1.1");

    // Another kind empties the list and sends nothing; a failed request leaves it empty.
    const size_t sent = fake.requests().size();
    nvr->m_S_GetPTZData(10, 2, &names);
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(fake.requests().size(), sent);
    names = {"stale"};
    nvr->m_S_GetPTZData(9, 5, &names);
    EXPECT_TRUE(names.empty());
}

TEST_F(KindOnFake, PTZNameCountsAreBoundedByTheThreeDigitNames) {
    fake.putFile("cgi-bin/param.cgi?action=list&camera=0&group=preset",
                 "<root><Cam000><preset count=\"2000000000\" Name000=\"P\"/></Cam000></root>");
    NvrPtr nvr = open(1);
    Names names;
    nvr->m_S_GetPTZData(22, 0, &names);
    ASSERT_EQ(names.size(), 1000u);
    EXPECT_EQ(names[0], "P");
}

TEST_F(KindOnFake, PCPTZNamesAreTheNameElementsOfItsCameraElement) {
    fake.putFile("cgi-bin/param.cgi?action=list&camera=2&group=tourset",
                 "<root><Camera_1><tourset><Name>other</Name></tourset></Camera_1>"
                 "<Camera_2><tourset><Name>T1</Name><Name>T <b>2</b></Name><Skip>no</Skip><Name/></tourset></Camera_2>"
                 "<Camera_20><tourset><Name>twenty</Name></tourset></Camera_20></root>");
    fake.putFile("cgi-bin/param.cgi?action=list&camera=2&group=preset",
                 "<root><Camera_2><preset><Name>P1</Name></preset><tourset><Name>T</Name></tourset></Camera_2></root>");
    NvrPtr nvr = open(0);
    Names names;
    nvr->m_S_GetPTZData(9, 2, &names);
    EXPECT_EQ(names, (Names{"T1", "T 2", ""}));
    nvr->m_S_GetPTZData(22, 2, &names);
    EXPECT_EQ(names, (Names{"P1"}));
    const size_t sent = fake.requests().size();
    nvr->m_S_GetPTZData(0, 2, &names);
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(fake.requests().size(), sent);
    names = {"stale"};
    nvr->m_S_GetPTZData(9, 3, &names);
    EXPECT_TRUE(names.empty());
}

namespace {

// A recorder object of `type` (id 3 unless told) in an environment whose configuration folder is this
// test's own.
class SyncOnFake : public KindOnFake {
protected:
    NvrPtr openInEnv(int32_t type, int32_t id = 3) {
        NvrPtr nvr = makeNvr(type, nullptr, &env);
        EXPECT_EQ(nvr->m_F_n_Init(fakeNvrInit(fake.port(), id)), 1);
        return nvr;
    }
    std::string cacheFile(const char* kind, int32_t id = 3) {
        char tail[32];
        std::snprintf(tail, sizeof tail, "/N%03d/Camera.xml", id);
        return env.m_F_s_GetConfigFolder() + kind + tail;
    }

    CEnvObj env;
};

const char* kCameras = "<root><Camera Count=\"2\"/><Cam000 Name=\"A\" Remark=\"x\"/><Cam001 Name=\"B\"/></root>";

} // namespace

TEST_F(SyncOnFake, EmbeddedSynchronisationListsIdentityAndCamerasAndKeepsTheCache) {
    fake.putFile("cgi-bin/param.cgi?action=systeminfo",
                 "<root><Local MAC=\"00:1A:2B\" Model=\"KX-16\" DefaultModel=\"KX\"/></root>");
    fake.putFile("cgi-bin/DUD.cgi?action=CamXml", kCameras);
    NvrPtr nvr = openInEnv(1);
    Names list = {"stale"};
    ASSERT_TRUE(nvr->m_F_n_CameraSynchronization(list));
    EXPECT_EQ(list, (Names{"00:1A:2B", "KX-16", "KX", "A;x", "B;"}));
    std::vector<std::string> lines;
    for (const std::string& r : fake.requests())
        lines.push_back(requestLine(r));
    EXPECT_EQ(lines, (Names{"GET /cgi-bin/param.cgi?action=systeminfo HTTP/1.1",
                            "GET /cgi-bin/DUD.cgi?action=CamXml HTTP/1.1"}));
    CXmlObj cache;
    ASSERT_TRUE(cache.m_F_b_LoadXMLFile(cacheFile("Embedded")));
    EXPECT_EQ(cache.m_F_s_GetValue("/root/Cam001", "Name", ""), "B");
    CXmlObj viaObject;
    nvr->m_S_GetCameraXml(viaObject);
    EXPECT_EQ(viaObject.m_F_s_GetXML(), cache.m_F_s_GetXML());
}

TEST_F(SyncOnFake, PCSynchronisationListsTheHostNameAndCameras) {
    fake.putFile("cgi-bin/SystemStatus.cgi", "<root><OS><HostName>pc-nvr</HostName></OS></root>");
    fake.putFile("cgi-bin/DUD.cgi?action=CamXml", kCameras);
    NvrPtr nvr = openInEnv(0);
    Names list;
    ASSERT_TRUE(nvr->m_F_n_CameraSynchronization(list));
    EXPECT_EQ(list, (Names{"pc-nvr", "A;x", "B;"}));
    EXPECT_EQ(requestLine(fake.requests().at(0)), "GET /cgi-bin/SystemStatus.cgi HTTP/1.1");
    CXmlObj cache;
    nvr->m_S_GetCameraXml(cache);
    EXPECT_EQ(cache.m_F_n_GetValueInt("/root/Camera", "Count", 0), 2);

    // No cameras: the host name alone, and the cache is still written.
    fake.putFile("cgi-bin/DUD.cgi?action=CamXml", "<root/>");
    ASSERT_TRUE(nvr->m_F_n_CameraSynchronization(list));
    EXPECT_EQ(list, (Names{"pc-nvr"}));
    nvr->m_S_GetCameraXml(cache);
    EXPECT_EQ(cache.m_F_n_GetValueInt("/root/Camera", "Count", -1), -1);
}

TEST_F(SyncOnFake, AFailedRequestGivesFalseAnEmptyListAndNoCache) {
    fake.putFile("cgi-bin/param.cgi?action=systeminfo", "<root><Local MAC=\"m\"/></root>");
    fake.putFile("cgi-bin/SystemStatus.cgi", "<root/>");
    for (int32_t type : {0, 1}) {
        NvrPtr nvr = openInEnv(type, 9);
        Names list = {"stale"};
        EXPECT_FALSE(nvr->m_F_n_CameraSynchronization(list)) << type;
        EXPECT_TRUE(list.empty()) << type;
        CXmlObj cache;
        nvr->m_S_GetCameraXml(cache);
        EXPECT_FALSE(cache.m_F_b_IsOpen()) << type;
    }
    EXPECT_FALSE(std::filesystem::exists(cacheFile("Embedded", 9)));
    EXPECT_FALSE(std::filesystem::exists(cacheFile("PC", 9)));
}

TEST_F(SyncOnFake, CameraCountsAreBoundedByTheThreeDigitNames) {
    fake.putFile("cgi-bin/SystemStatus.cgi", "<root/>");
    fake.putFile("cgi-bin/DUD.cgi?action=CamXml", "<root><Camera Count=\"2147483647\"/></root>");
    NvrPtr nvr = openInEnv(0);
    Names list;
    ASSERT_TRUE(nvr->m_F_n_CameraSynchronization(list));
    EXPECT_EQ(list.size(), 1001u);
}

TEST(CWndNvrEmbedded, InitLoadsTheLanguageFileOfTheConsolesLanguage) {
    CEnvObj env;
    nsDUD::stDef_SYS_INFO* sys = env.m_F_p_GetShmSystem(true);
    ASSERT_NE(sys, nullptr);
    const std::string folder = dud::test::tempDir() + "/program/";
    std::filesystem::create_directories(folder);
    sys->szProgramFolder.set(CSFunc::s_F_s_Utf8ToUnicode(folder));
    std::ofstream(folder + "lang_ENVR_cht.xml") << "<root><SystemSetting str=\"cht\"/></root>";
    std::ofstream(folder + "lang_ENVR_eng.xml") << "<root><SystemSetting str=\"eng\"/></root>";
    struct Case { int language; int32_t result; const char* text; };
    for (const Case& c : {Case{0, 3, "cht"}, Case{1, 3, "eng"}, Case{3, -1, "kept"}, Case{9, -1, "kept"}}) {
        env.vm_nLanguage = c.language;
        NvrPtr nvr = makeNvr(1, nullptr, &env);
        ASSERT_EQ(nvr->m_F_n_Init(fakeNvrInit(80)), 1);
        std::string text = "kept";
        EXPECT_EQ(nvr->m_F_n_LoadString("SystemSetting", text, "System Setting"), c.result) << c.language;
        EXPECT_EQ(text, c.text) << c.language;
    }
    // The PC kind never loads one.
    env.vm_nLanguage = 1;
    NvrPtr pc = makeNvr(0, nullptr, &env);
    ASSERT_EQ(pc->m_F_n_Init(fakeNvrInit(80)), 1);
    std::string text;
    EXPECT_EQ(pc->m_F_n_LoadString("SystemSetting", text, "System Setting"), -1);
}

TEST(CWndNvrBase, FactoryByRecorderIdReadsTheTypeFromTheSystemDocument) {
    CEnvObj env;
    CXmlObj* sys = env.m_F_p_GetMemSysXML();
    sys->m_F_b_SetValue("/root/NVR/N002", "Type", 0);
    sys->m_F_b_SetValue("/root/NVR/N005", "Type", 1);
    sys->m_F_b_SetValue("/root/NVR/N007", "Type", 3);
    sys->m_F_b_SetValue("/root/NVR/N008", "IP", "10.0.0.8");
    NvrPtr pc(CWndNvrBase::s_F_p_CreateNvrObjectByNvrID(2, nullptr, &env));
    NvrPtr embedded(CWndNvrBase::s_F_p_CreateNvrObjectByNvrID(5, nullptr, &env));
    EXPECT_NE(dynamic_cast<CWndNvrPC*>(pc.get()), nullptr);
    EXPECT_NE(dynamic_cast<CWndNvrEmbedded*>(embedded.get()), nullptr);
    EXPECT_EQ(embedded->m_F_p_GetEnv(), &env);
    for (int32_t id : {7, 8, 9, -1, 1000})
        EXPECT_EQ(CWndNvrBase::s_F_p_CreateNvrObjectByNvrID(id, nullptr, &env), nullptr) << id;
}
