#include "CamObjTestSupport.h"
#include "NvrTestSupport.h"

#include <devices/CCamMotionEditor.h>
#include <devices/CCamObjPages.h>
#include <devices/CCamObj_DYNACOLOR.h>
#include <devices/CCamObj_FITI.h>
#include <devices/CCamObj_ONVIF.h>
#include <devices/CCamObj_PIXORD.h>
#include <devices/CCamObj_SMAX.h>
#include <devices/CCamObj_ZAVIO.h>
#include <devices/CCamObj_ZolvV5.h>
#include <devices/CCamObj_ZolvV6.h>

#include <consoleshared/CEnvObj.h>
#include <fakenvr/FakeNvr.h>

#include <typeindex>

using namespace dud::test;

TEST(CCamObj_Base, FactoryMakesTheFamilyOfTheVendorIdWithDefaults) {
    CEnvObj env;
    CWndNvrEmbedded nvr(nullptr, &env);
    const std::vector<std::pair<int32_t, std::type_index>> families = {
        {0, typeid(CCamObj_ZolvV5)}, {2, typeid(CCamObj_ZolvV6)}, {4, typeid(CCamObj_ONVIF)},
        {6, typeid(CCamObj_ZAVIO)},  {7, typeid(CCamObj_SMAX)},   {8, typeid(CCamObj_FITI)},
        {9, typeid(CCamObj_PIXORD)}, {10, typeid(CCamObj_DYNACOLOR)}};
    for (const auto& [id, type] : families) {
        CamPtr cam(CCamObj_Base::s_F_p_CreateCamObject(id, &nvr));
        ASSERT_TRUE(cam) << id;
        EXPECT_EQ(std::type_index(typeid(*cam)), type) << id;
        EXPECT_EQ(cam->m_F_n_GetFamilyID(), id);
        EXPECT_EQ(cam->m_F_p_GetOwner(), &nvr);
        EXPECT_EQ(cam->m_F_p_GetEnv(), &env);
        EXPECT_EQ(cam->m_F_p_GetMotionWnd(), nullptr);
        const stDef_CamConnectInfo& info = cam->m_F_r_GetConnectInfo();
        EXPECT_EQ(info.m_nVendorID, -1);
        EXPECT_EQ(info.m_sModel, "Any");
        EXPECT_EQ(info.m_nHttpPort, 80);
        EXPECT_EQ(info.m_nRtspPort, 554);
        EXPECT_EQ(info.m_nOnvifAuth, 1);
        EXPECT_EQ(info.m_sUserName, "admin");
        EXPECT_TRUE(info.m_sIP.empty() && info.m_sName.empty() && info.m_sPassword.empty());
    }
    for (int32_t id : {1, 3, 5, -1, 11})
        EXPECT_EQ(CCamObj_Base::s_F_p_CreateCamObject(id, &nvr), nullptr) << id;
}

TEST(CCamObj_Base, DeleteSelfClearsTheHolderFirst) {
    CWndNvrEmbedded nvr(nullptr, nullptr);
    CCamObj_Base* holder = CCamObj_Base::s_F_p_CreateCamObject(9, &nvr);
    ASSERT_TRUE(holder);
    holder->m_S_DeleteSelf(&holder);
    EXPECT_EQ(holder, nullptr);
    CCamObj_Base::s_F_p_CreateCamObject(0, &nvr)->m_S_DeleteSelf(nullptr);
}

TEST(CCamObj_Base, ConnectInfoNeedsAnAddressAUserAndAPortOfZeroOrMore) {
    CWndNvrEmbedded nvr(nullptr, nullptr);
    CamPtr cam(CCamObj_Base::s_F_p_CreateCamObject(4, &nvr));
    stDef_CamConnectInfo good;
    good.m_nVendorID = 4;
    good.m_sIP = "10.0.0.9";
    good.m_sPassword = "pw";
    ASSERT_TRUE(cam->m_F_b_SetConnectInfo(good));
    struct Case { const char* ip; const char* user; int32_t port; bool taken; };
    for (const Case& c : {Case{"", "admin", 80, false}, Case{"10.0.0.1", "", 80, false},
                          Case{"10.0.0.1", "admin", -1, false}, Case{"10.0.0.1", "u", 0, true}}) {
        stDef_CamConnectInfo info;
        info.m_sIP = c.ip;
        info.m_sUserName = c.user;
        info.m_nHttpPort = c.port;
        info.m_sName = "new";
        EXPECT_EQ(cam->m_F_b_SetConnectInfo(info), c.taken) << c.ip << "/" << c.user << "/" << c.port;
        EXPECT_EQ(cam->m_F_r_GetConnectInfo().m_sName, c.taken ? "new" : "") << c.port;
        EXPECT_EQ(cam->m_F_r_GetConnectInfo().m_sPassword, c.taken ? "" : "pw");
        if (c.taken) {
            ASSERT_TRUE(cam->m_F_b_SetConnectInfo(good));
        }
    }
}

// ---------------------------------------------------------------- entry from the detect reply

TEST_F(CamOnRecorder, EveryFamilyFillsExactlyItsKeysInOrderFromTheDetectReply) {
    CXmlObj detect = loadCameraFixture("detect.xml");
    for (int32_t id : kFamilyIds) {
        ASSERT_TRUE(cameras().m_F_b_LoadXML("<root><Camera count=\"2\"><Cam001 Extra=\"kept\"/></Camera></root>"));
        CamPtr cam = make(id, 1);
        ASSERT_TRUE(cam->m_F_b_SetCameraXml(&detect)) << id;
        const Attrs entry = attributesOf(cameras(), "/root/Camera/Cam001");
        Keys expected = fillKeysOf(id);
        expected.insert(expected.begin(), "Extra");
        EXPECT_EQ(namesOf(entry), expected) << id;
        for (const auto& [key, value] : entry) {
            if (key == "Name")
                EXPECT_EQ(value, "IPC-3120 10.0.0.9") << id;
            else if (key == "Extra")
                EXPECT_EQ(value, "kept");
            else
                EXPECT_EQ(value, detect.m_F_s_GetValue("/root/Camera/Cam000", key, "?")) << id << " " << key;
        }
    }
}

TEST_F(CamOnRecorder, AMissingReplyEntryGivesEmptyKeysAPortOf554AndABlankName) {
    CXmlObj noEntry;
    ASSERT_TRUE(noEntry.m_F_b_LoadXML("<root><Camera count=\"0\"/></root>"));
    for (int32_t id : kFamilyIds) {
        // An open reply without the entry, and no reply at all, fill the same way.
        for (CXmlObj* detect : {&noEntry, static_cast<CXmlObj*>(nullptr)}) {
            ASSERT_TRUE(cameras().m_F_b_LoadXML("<root><Camera count=\"1\"/></root>"));
            CamPtr cam = make(id);
            ASSERT_TRUE(cam->m_F_b_SetCameraXml(detect)) << id;
            const Attrs entry = attributesOf(cameras(), "/root/Camera/Cam000");
            ASSERT_EQ(namesOf(entry), fillKeysOf(id)) << id;
            for (const auto& [key, value] : entry)
                EXPECT_EQ(value, key == "RtspPort" ? "554" : key == "Name" ? " " : "") << id << " " << key;
        }
    }
}

TEST_F(CamOnRecorder, TheFillNeedsOneOpenDocumentAndWritesOnlyIntoAnOpenCameraDocument) {
    CXmlObj detect = loadCameraFixture("detect.xml");
    CXmlObj closed;
    cameras().m_F_b_Close();
    for (int32_t id : kFamilyIds) {
        CamPtr cam = make(id);
        EXPECT_FALSE(cam->m_F_b_SetCameraXml(&closed)) << id;
        EXPECT_FALSE(cam->m_F_b_SetCameraXml(nullptr)) << id;
        EXPECT_TRUE(cam->m_F_b_SetCameraXml(&detect)) << id;
        EXPECT_TRUE(attributesOf(cameras(), "/root/Camera/Cam000").empty()) << id;
    }
}

// ---------------------------------------------------------------- copy to another camera

namespace {

// Every key some family keeps, so that a copy shows which ones it carries.
Keys allKeys() {
    Keys all;
    for (int32_t id : kFamilyIds)
        for (const std::string& k : copyKeysOf(id))
            if (std::find(all.begin(), all.end(), k) == all.end())
                all.push_back(k);
    all.push_back("Resolution");
    return all;
}

} // namespace

TEST_F(CamOnRecorder, ACopyReplacesTheTargetByTheFamilysKeysAsTheLastEntry) {
    for (int32_t id : kFamilyIds) {
        ASSERT_TRUE(cameras().m_F_b_LoadXML(
            "<root><Camera count=\"4\"><Cam000/><Cam001 Name=\"one\"/><Cam002 Foreign=\"x\" LowBitrate=\"9\"/>"
            "<Cam003 Name=\"three\"/></Camera></root>"));
        for (const std::string& key : allKeys())
            if (key != "RtspPort")
                cameras().m_F_b_SetValue("/root/Camera/Cam000", key, "v-" + key);
        const Attrs source = attributesOf(cameras(), "/root/Camera/Cam000");
        CamPtr cam = make(id, 0);
        cam->m_S_CopyCameraXml(2);

        const Attrs copy = attributesOf(cameras(), "/root/Camera/Cam002");
        EXPECT_EQ(namesOf(copy), copyKeysOf(id)) << id;
        for (const auto& [key, value] : copy) {
            // Only the first family reads a missing port as empty.
            const std::string expected = key == "RtspPort" ? (id == 0 ? "" : "554") : "v-" + key;
            EXPECT_EQ(value, expected) << id << " " << key;
        }
        Keys order;
        cameras().m_F_n_GetChildKey("/root/Camera", order);
        EXPECT_EQ(order, (Keys{"Cam000", "Cam001", "Cam003", "Cam002"})) << id;
        EXPECT_EQ(cameras().m_F_s_GetValue("/root/Camera", "count", ""), "4");
        EXPECT_EQ(attributesOf(cameras(), "/root/Camera/Cam000"), source) << id;
        EXPECT_EQ(cam->m_F_n_GetCamIndex(), 0);

        // A port that is there but empty is copied empty; a target without an entry gets one.
        cameras().m_F_b_SetValue("/root/Camera/Cam000", "RtspPort", "");
        cam->m_S_CopyCameraXml(7);
        EXPECT_EQ(cameras().m_F_s_GetValue("/root/Camera/Cam007", "RtspPort", "?"), "") << id;
        EXPECT_EQ(namesOf(attributesOf(cameras(), "/root/Camera/Cam007")), copyKeysOf(id)) << id;
    }
}

TEST_F(CamOnRecorder, ACopyOntoItsOwnIndexOrANegativeOneIsRefused) {
    CXmlObj detect = loadCameraFixture("detect.xml");
    for (int32_t id : kFamilyIds) {
        ASSERT_TRUE(cameras().m_F_b_LoadXML("<root><Camera count=\"2\"/></root>"));
        CamPtr cam = make(id, 1);
        ASSERT_TRUE(cam->m_F_b_SetCameraXml(&detect));
        const std::string before = cameras().m_F_s_GetXML();
        testing::internal::CaptureStderr();
        cam->m_S_CopyCameraXml(1);
        cam->m_S_CopyCameraXml(-1);
        const std::string diagnostics = testing::internal::GetCapturedStderr();
        EXPECT_EQ(cameras().m_F_s_GetXML(), before) << id;
        EXPECT_NE(diagnostics.find("refused"), std::string::npos) << id;
    }
}

TEST_F(CamOnRecorder, ACopyNeedsAnOpenCameraDocument) {
    cameras().m_F_b_LoadXML("<root><Camera count=\"2\"><Cam000 Model=\"m\"/><Cam001 Model=\"t\"/></Camera></root>");
    cameras().m_F_b_Close();
    CamPtr cam = make(10, 0);
    cam->m_S_CopyCameraXml(1);
    EXPECT_EQ(attributesOf(cameras(), "/root/Camera/Cam001"), (Attrs{{"Model", "t"}}));
}

// ---------------------------------------------------------------- support request on the fake recorder

namespace {

class CamOnFakeRecorder : public CamOnRecorder {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(dud::test::SuiteFakeNvr::start()); }
    static void TearDownTestSuite() { dud::test::SuiteFakeNvr::stop(); }
    void SetUp() override {
        CamOnRecorder::SetUp();
        ASSERT_TRUE(dud::test::SuiteFakeNvr::forCase());
        ASSERT_EQ(nvr.m_F_n_Init(fakeNvrInit(fake.port())), 1);
    }
    FakeNvr& fake = dud::test::SuiteFakeNvr::fake();
};

} // namespace

TEST_F(CamOnFakeRecorder, TheSupportRequestCarriesTheConnectionRecordAndLoadsTheReply) {
    const std::string query =
        "cgi-bin/param.cgi?action=camerasupport&ip=10.0.0.9&port=80&uid=admin&pwd=&vendorid=9&onvifauth=1";
    fake.putFile(query, loadCameraFixture("support_pixord.xml").m_F_s_GetXML());
    CamPtr cam = make(9);
    stDef_CamConnectInfo info;
    info.m_nVendorID = 9;
    info.m_sIP = "10.0.0.9";
    ASSERT_TRUE(cam->m_F_b_SetConnectInfo(info));
    CXmlObj support;
    ASSERT_TRUE(cam->m_F_b_GetCameraSupport(&support, 5000));
    EXPECT_EQ(support.m_F_n_GetValueInt("/root/Support/Resolution", "Count", 0), 3);
    ASSERT_EQ(fake.requests().size(), 1u);
    EXPECT_EQ(requestLine(fake.requests()[0]), "GET /" + query + " HTTP/1.1");

    // A failed request leaves the document as it was.
    info.m_sIP = "10.0.0.10";
    ASSERT_TRUE(cam->m_F_b_SetConnectInfo(info));
    EXPECT_FALSE(cam->m_F_b_GetCameraSupport(&support, 5000));
    EXPECT_EQ(support.m_F_n_GetValueInt("/root/Support/Resolution", "Count", 0), 3);
}

TEST_F(CamOnFakeRecorder, TypedTextsArePercentEncodedInTheRequestPath) {
    const std::string query = "cgi-bin/param.cgi?action=camerasupport&ip=cam%26x%3D1&port=8080&uid=ad%20min"
                              "&pwd=p%40ss%2Fw%26vendorid%3D0%23&vendorid=4&onvifauth=0";
    fake.putFile(query, "<root><Support><Resolution Count=\"1\"/></Support></root>");
    CamPtr cam = make(4);
    stDef_CamConnectInfo info;
    info.m_nVendorID = 4;
    info.m_sIP = "cam&x=1";
    info.m_nHttpPort = 8080;
    info.m_sUserName = "ad min";
    info.m_sPassword = "p@ss/w&vendorid=0#";
    info.m_nOnvifAuth = 0;
    ASSERT_TRUE(cam->m_F_b_SetConnectInfo(info));
    CXmlObj support;
    EXPECT_TRUE(cam->m_F_b_GetCameraSupport(&support, 5000));
    ASSERT_EQ(fake.requests().size(), 1u);
    EXPECT_EQ(requestLine(fake.requests()[0]), "GET /" + query + " HTTP/1.1");
}

// ---------------------------------------------------------------- parameter sheet and motion editor

namespace {

using Log = std::vector<std::string>;

// A motion editor that records what the camera object asks of it; its save ticks windows 1 and 3.
class EditorDouble : public CCamMotionEditor {
public:
    EditorDouble(Log& log, CCamObj_Base* cam) : m_log(log), m_cam(cam) {}
    ~EditorDouble() override { m_log.push_back("delete"); }
    bool m_F_b_CreateWnd(QWidget* parent, const QRect& r, int32_t id) override {
        m_log.push_back("create " + std::string(parent ? "parent " : "") + std::to_string(r.left()) + "," +
                        std::to_string(r.top()) + " " + std::to_string(r.width()) + "x" +
                        std::to_string(r.height()) + " id " + std::to_string(id));
        return true;
    }
    bool m_F_b_InitMotionWnd() override {
        m_log.push_back("init");
        return true;
    }
    bool m_F_b_SaveMotionSetting() override {
        m_log.push_back("save");
        return m_cam->m_F_p_GetOwner()->m_F_p_GetCameraXml()->m_F_b_SetValue(m_cam->m_F_s_GetEntryPath(),
                                                                             "MotionSetting", "1:3");
    }
    void m_S_ShowWnd() override { m_log.push_back("show"); }
    void m_S_DestroyWnd() override { m_log.push_back("destroy"); }

private:
    Log& m_log;
    CCamObj_Base* m_cam;
};

class PagesDouble : public CCamObjPages {
public:
    void m_S_RunParameterSheet(CCamObj_Base* cam) override {
        log.push_back("sheet " + std::to_string(cam->m_F_n_GetFamilyID()) + " Cam" +
                      std::to_string(cam->m_F_n_GetCamIndex()));
    }
    std::unique_ptr<CCamMotionEditor> m_F_p_CreateMotionEditor(CCamObj_Base* cam) override {
        log.push_back("new " + std::to_string(cam->m_F_n_GetFamilyID()));
        if (!makeEditors)
            return nullptr;
        return std::make_unique<EditorDouble>(log, cam);
    }
    Log log;
    bool makeEditors = true;
};

class CamWithPages : public CamOnRecorder {
protected:
    void SetUp() override {
        CamOnRecorder::SetUp();
        CCamObjPages::s_S_Register(&pages);
    }
    void TearDown() override { CCamObjPages::s_S_Register(nullptr); }
    PagesDouble pages;
};

const std::string kCreate = "create 319,38 669x596 id 20000";

} // namespace

TEST_F(CamWithPages, TheParameterSheetRunsOnTheCameraObject) {
    for (int32_t id : kFamilyIds)
        make(id, 3)->m_S_ShowParameterDlg();
    EXPECT_EQ(pages.log, (Log{"sheet 0 Cam3", "sheet 2 Cam3", "sheet 4 Cam3", "sheet 6 Cam3", "sheet 7 Cam3",
                              "sheet 8 Cam3", "sheet 9 Cam3", "sheet 10 Cam3"}));
}

TEST_F(CamWithPages, AnEditorIsMadeOnceSetUpOnEveryShowAndSavedOnlyWhenAsked) {
    for (int32_t id : kFamilyIds) {
        if (id == 4)
            continue;
        pages.log.clear();
        cameras().m_F_b_SetValue("/root/Camera/Cam000", "MotionSetting", "");
        CamPtr cam = make(id);
        cam->m_S_ShowMotionWnd(nullptr);
        cam->m_S_ShowMotionWnd(nullptr);
        EXPECT_NE(cam->m_F_p_GetMotionWnd(), nullptr);
        cam->m_S_CloseMotionWnd(false);
        EXPECT_EQ(cam->m_F_p_GetMotionWnd(), nullptr);
        EXPECT_EQ(cameras().m_F_s_GetValue("/root/Camera/Cam000", "MotionSetting", "?"), "") << id;
        cam->m_S_ShowMotionWnd(nullptr);
        cam->m_S_CloseMotionWnd(true);
        EXPECT_EQ(cameras().m_F_s_GetValue("/root/Camera/Cam000", "MotionSetting", "?"), "1:3") << id;
        // Without an editor nothing happens, whatever the flag.
        cam->m_S_CloseMotionWnd(true);
        cam->m_S_CloseMotionWnd(false);
        const std::string made = "new " + std::to_string(id);
        EXPECT_EQ(pages.log, (Log{made, kCreate, "init", "init", "destroy", "delete", made, kCreate, "init", "save",
                                  "destroy", "delete"}))
            << id;
    }
}

TEST_F(CamWithPages, TheOnvifWindowIsOnlyShownAndNeverSaves) {
    cameras().m_F_b_SetValue("/root/Camera/Cam000", "MotionSetting", "2");
    CamPtr cam = make(4);
    cam->m_S_ShowMotionWnd(nullptr);
    cam->m_S_ShowMotionWnd(nullptr);
    cam->m_S_CloseMotionWnd(true);
    EXPECT_EQ(pages.log, (Log{"new 4", kCreate, "show", "show", "destroy", "delete"}));
    EXPECT_EQ(cameras().m_F_s_GetValue("/root/Camera/Cam000", "MotionSetting", "?"), "2");
}

TEST_F(CamWithPages, DestroyingTheCameraObjectClosesItsEditorWithoutSaving) {
    for (int32_t id : {0, 4, 10}) {
        pages.log.clear();
        make(id)->m_S_ShowMotionWnd(nullptr);
        ASSERT_GE(pages.log.size(), 2u);
        EXPECT_EQ(Log(pages.log.end() - 2, pages.log.end()), (Log{"destroy", "delete"})) << id;
        EXPECT_EQ(std::count(pages.log.begin(), pages.log.end(), "save"), 0) << id;
    }
}

TEST_F(CamWithPages, NoEditorFromThePagesOrNoPagesAtAllShowsNothing) {
    pages.makeEditors = false;
    CamPtr cam = make(7);
    cam->m_S_ShowMotionWnd(nullptr);
    EXPECT_EQ(cam->m_F_p_GetMotionWnd(), nullptr);
    cam->m_S_CloseMotionWnd(true);
    EXPECT_EQ(pages.log, (Log{"new 7"}));

    CCamObjPages::s_S_Register(nullptr);
    testing::internal::CaptureStderr();
    cam->m_S_ShowMotionWnd(nullptr);
    cam->m_S_ShowParameterDlg();
    const std::string diagnostics = testing::internal::GetCapturedStderr();
    EXPECT_EQ(cam->m_F_p_GetMotionWnd(), nullptr);
    EXPECT_NE(diagnostics.find("motion editor cannot be shown"), std::string::npos);
    EXPECT_NE(diagnostics.find("parameter sheet cannot be shown"), std::string::npos);
    EXPECT_EQ(pages.log, (Log{"new 7"}));
}
