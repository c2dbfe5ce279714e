/*
 * Checks the recorder object from its factories to its HTTP traffic, comparing what it returns
 * with what a fake recorder received. An object takes its address and account through
 * m_F_n_Init(); requests then hand their result to the caller, while PTZ and remote UI commands
 * also need m_S_InitHTTP() and go out on a background thread. The KIRV look-up finds its service
 * through the settings store, which KirvService points at another fake. NvrOnFake cases share one
 * fake and call start() first; faults are start switches, so NvrOnFaultyFake owns its fake. The
 * last case checks the clearing that sharing relies on.
 */
#include "NvrTestSupport.h"

#include <devices/CWndNvrEmbedded.h>
#include <devices/CWndNvrPC.h>

#include <fakenvr/FakeNvr.h>

#include <platform/SettingsStore.h>
#include <testsupport/WaitFor.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using dud::test::FakeNvr;
using dud::test::fakeNvrInit;
using dud::test::kNvrPassword;
using dud::test::kNvrUser;
using dud::test::makeNvr;
using dud::test::NvrPtr;
using dud::test::requestBody;
using dud::test::requestLine;
using dud::test::SuiteFakeNvr;
using dud::test::waitFor;

namespace {

// The fake recorder's switches: it checks the test account.
std::vector<std::string> withAccount(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {"--user", kNvrUser, "--password", kNvrPassword};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// A recorder object of `type` initialised on a fake recorder that checks the test account; the
// suite's cases share the fake.
class NvrOnFake : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(SuiteFakeNvr::start(withAccount())); }
    static void TearDownTestSuite() { SuiteFakeNvr::stop(); }
    // Called by each case rather than from SetUp(), so that a case could pass another type. The
    // shared fake is set back first, which lets the cases count requests from zero.
    void start(int32_t type = 1) {
        ASSERT_TRUE(SuiteFakeNvr::forCase());
        nvr = makeNvr(type);
        ASSERT_TRUE(nvr);
        ASSERT_EQ(nvr->m_F_n_Init(fakeNvrInit(fake.port())), 1);
    }
    // Works on one copy of the request list, so the emptiness test and the last element belong to
    // the same state even while the fake goes on receiving.
    std::string lastLine() const {
        const auto r = fake.requests();
        return r.empty() ? std::string() : requestLine(r.back());
    }

    FakeNvr& fake = SuiteFakeNvr::fake();
    NvrPtr nvr;
};

// The same on a fake of its own with a fault, which a case changes the fake's behaviour by.
class NvrOnFaultyFake : public ::testing::Test {
protected:
    // `faults` are added after the account switches, so the fake still checks the account unless
    // the fault itself changes that.
    void start(const std::vector<std::string>& faults) {
        ASSERT_TRUE(fake.start(withAccount(faults)));
        nvr = makeNvr(1);
        ASSERT_TRUE(nvr);
        ASSERT_EQ(nvr->m_F_n_Init(fakeNvrInit(fake.port())), 1);
    }

    FakeNvr fake;
    NvrPtr nvr;
};

// Points the KIRV look-up at a fake service that answers `reply`.
class KirvService {
public:
    // The fake must be running before the settings are written, since its port is known only then.
    // Gives false when the fake does not start or either key cannot be stored.
    bool start(const std::string& reply) {
        fake.putFile("kirv/request.php", reply);
        if (!fake.start())
            return false;
        dud::platform::SettingsStore store("Vessamon");
        return store.setValue("KIRV", "Host", "127.0.0.1") && store.setValue("KIRV", "Port", fake.port());
    }
    FakeNvr fake;
};

} // namespace

TEST(CWndNvrBase, FactoriesMakeTheKindOfTheTypeAndReleaseNullsTheHolder) {
    NvrPtr pc = makeNvr(0);
    NvrPtr embedded = makeNvr(1);
    EXPECT_NE(dynamic_cast<CWndNvrPC*>(pc.get()), nullptr);
    EXPECT_NE(dynamic_cast<CWndNvrEmbedded*>(embedded.get()), nullptr);
    // Only 0 and 1 name a kind; a negative or larger type yields null instead of some default
    // object.
    for (int32_t type : {-1, 2, 100})
        EXPECT_EQ(CWndNvrBase::s_F_p_CreateNvrObject(type, nullptr, nullptr), nullptr) << type;
    EXPECT_EQ(CWndNvrBase::s_F_p_CreateNvrObjectByNvrID(0, nullptr, nullptr), nullptr);

    CWndNvrBase* holder = CWndNvrBase::s_F_p_CreateNvrObject(1, nullptr, nullptr);
    CWndNvrBase::s_S_ReleaseNvrObject(&holder);
    EXPECT_EQ(holder, nullptr);
    CWndNvrBase::s_S_ReleaseNvrObject(&holder); // a null holder: nothing
    CWndNvrBase::s_S_ReleaseNvrObject(nullptr);
    // A new object has the record's defaults and no window outside a GUI.
    EXPECT_EQ(pc->m_F_r_GetNvrInit().m_nID, -1);
    EXPECT_EQ(pc->m_F_r_GetNvrInit().m_sIP, "0.0.0.0");
    EXPECT_EQ(pc->m_F_r_GetNvrInit().m_nHttpPort, 80);
    EXPECT_EQ(pc->m_F_r_GetNvrInit().m_nRtspPort, 554);
    EXPECT_EQ(pc->m_F_r_GetNvrInit().m_nPlaybackPort, 8866);
    EXPECT_FALSE(pc->m_F_r_GetNvrInit().m_bKirv);
    EXPECT_EQ(pc->m_F_p_GetWnd(), nullptr);
}

TEST(CWndNvrBase, InitRefusesWhatTheRecordCannotUse) {
    struct Case {
        const char* name;
        int32_t id;
        const char* ip;
        int32_t port;
        const char* user;
        int32_t result;
    };
    // Pairs on both sides of each limit: id 16 passes and 17 does not, port 0 passes and -1 does
    // not. The id -1, which a new record carries, is accepted too.
    const Case cases[] = {
        {"id 16", 16, "10.1.1.1", 80, "u", 1},     {"id 17", 17, "10.1.1.1", 80, "u", 0},
        {"id -1", -1, "10.1.1.1", 80, "u", 1},     {"id 0", 0, "10.1.1.1", 0, "u", 1},
        {"empty ip", 0, "", 80, "u", 0},           {"negative port", 0, "10.1.1.1", -1, "u", 0},
        {"empty user", 0, "10.1.1.1", 80, "", 0},
    };
    for (const Case& c : cases) {
        NvrPtr nvr = makeNvr(0);
        stDef_NvrInit init;
        init.m_nID = c.id;
        init.m_sIP = c.ip;
        init.m_nHttpPort = c.port;
        init.m_sUser = c.user;
        EXPECT_EQ(nvr->m_F_n_Init(init), c.result) << c.name;
        // A refused record is not stored.
        EXPECT_EQ(nvr->m_F_r_GetNvrInit().m_sIP, c.result ? c.ip : "0.0.0.0") << c.name;
    }
}

TEST_F(NvrOnFake, GetCutsTheReplyToTheRootElement) {
    start();
    // Text stands on both sides of the root element, and the "<x/>" before it is markup itself, so
    // the cut has to look for "<root>" and not for the first tag.
    fake.putFile("cgi-bin/a.cgi",
                 "<?xml version=\"1.0\"?>\r\nprologue <x/> text\r\n<root><Local MAC=\"00:11\"/></root>\r\ntrailing <y>");
    CXmlObj doc;
    ASSERT_TRUE(nvr->m_F_b_GetRequest("cgi-bin/a.cgi?action=x", &doc, 5000));
    EXPECT_EQ(doc.m_F_s_GetValue("/root/Local", "MAC", ""), "00:11");
    EXPECT_EQ(doc.m_F_s_GetXML().find("prologue"), std::string::npos);
    EXPECT_EQ(doc.m_F_s_GetXML().find("trailing"), std::string::npos);
    const auto requests = fake.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requestLine(requests[0]), "GET /cgi-bin/a.cgi?action=x HTTP/1.1");

    // Without "<root>" the whole text is the document.
    fake.putFile("cgi-bin/b.cgi", "<doc v=\"1\"/>");
    // The target still holds the first reply; a successful request replaces it.
    ASSERT_TRUE(nvr->m_F_b_GetRequest("cgi-bin/b.cgi", &doc, 5000));
    EXPECT_EQ(doc.m_F_s_GetValue("/doc", "v", ""), "1");
}

TEST_F(NvrOnFake, FailedGetLeavesTheTargetAsItWas) {
    start();
    fake.putFile("cgi-bin/open.cgi", "<root><Cam000 Name=\"A\">");
    fake.putFile("cgi-bin/junk.cgi", "<root><a></b></root>");
    fake.putFile("cgi-bin/empty.cgi", "");
    struct Case { const char* path; };
    // Four ways to fail: an element left open, tags that do not match, an empty reply and a file
    // the recorder does not have. In each the target must keep its old document, so a reply may go
    // into it only after it has parsed.
    for (const char* path : {"cgi-bin/open.cgi", "cgi-bin/junk.cgi", "cgi-bin/empty.cgi", "cgi-bin/missing.cgi"}) {
        CXmlObj doc;
        ASSERT_TRUE(doc.m_F_b_LoadXML("<root><Keep v=\"1\"/></root>"));
        EXPECT_FALSE(nvr->m_F_b_GetRequest(path, &doc, 5000)) << path;
        EXPECT_TRUE(doc.m_F_b_IsOpen()) << path;
        EXPECT_EQ(doc.m_F_s_GetValue("/root/Keep", "v", ""), "1") << path;
    }
    EXPECT_FALSE(nvr->m_F_b_GetRequest("cgi-bin/open.cgi", nullptr, 5000));
}

TEST_F(NvrOnFaultyFake, WrongPasswordFailsEveryRequest) {
    // The recorder object keeps the right account; the fault is on the fake's side, so the same
    // record that works in the other cases is turned down here.
    start({"--fault", "wrong-password"});
    fake.putFile("cgi-bin/a.cgi", "<root/>");
    CXmlObj doc;
    CMemManage raw;
    EXPECT_FALSE(nvr->m_F_b_GetRequest("cgi-bin/a.cgi", &doc, 5000));
    EXPECT_FALSE(nvr->m_F_b_GetRequestData("cgi-bin/a.cgi", &raw, 5000));
    // The document was never loaded, and a refused request must not leave it open.
    EXPECT_FALSE(doc.m_F_b_IsOpen());
}

TEST_F(NvrOnFake, RequestsCarryTheRecordersAccount) {
    start();
    fake.putFile("cgi-bin/a.cgi", "<root/>");
    CXmlObj doc;
    ASSERT_TRUE(nvr->m_F_b_GetRequest("cgi-bin/a.cgi", &doc, 5000));
    // admin:s3cret
    EXPECT_NE(fake.requests().at(0).find("Authorization: Basic YWRtaW46czNjcmV0\r\n"), std::string::npos);
}

TEST(CWndNvrBase, WithoutAStoredRecordNothingIsSent) {
    FakeNvr fake;
    ASSERT_TRUE(fake.start());
    // m_F_n_Init() is left out on purpose: the object then has only its default record. The
    // document is loaded, so the POST cannot fail merely for want of something to send.
    NvrPtr nvr = makeNvr(1);
    CXmlObj doc;
    ASSERT_TRUE(doc.m_F_b_LoadXML("<root/>"));
    CMemManage raw;
    EXPECT_FALSE(nvr->m_F_b_GetRequest("cgi-bin/a.cgi", &doc, 1000));
    EXPECT_FALSE(nvr->m_F_b_PostRequest("cgi-bin/a.cgi", &doc, 1000));
    EXPECT_FALSE(nvr->m_F_b_GetRequestData("cgi-bin/a.cgi", &raw, 1000));
    // Not even a connection is made, so the missing record is noticed before any network work.
    EXPECT_EQ(fake.connections(), 0);
}

TEST_F(NvrOnFake, PostSendsTheDocumentAndKeepsNoReply) {
    start();
    fake.putFile("cgi-bin/SyncSetting.cgi", "<root>ok</root>");
    CXmlObj doc;
    ASSERT_TRUE(doc.m_F_b_LoadXML("<root><Name v=\"caf\xC3\xA9\"/></root>"));
    ASSERT_TRUE(nvr->m_F_b_PostRequest("cgi-bin/SyncSetting.cgi?action=UpdateSystem", &doc, 5000));
    const auto requests = fake.requests();
    ASSERT_EQ(requests.size(), 1u);
    // A POST goes out as HTTP/1.0, whereas the GET requests in these cases use HTTP/1.1.
    EXPECT_EQ(requestLine(requests[0]), "POST /cgi-bin/SyncSetting.cgi?action=UpdateSystem HTTP/1.0");
    // The body is the document's text byte for byte. The two UTF-8 bytes C3 A9 must arrive
    // unchanged, not converted to another code page.
    EXPECT_EQ(requestBody(requests[0]), doc.m_F_s_GetXML());
    EXPECT_NE(requestBody(requests[0]).find("caf\xC3\xA9"), std::string::npos);

    // A document that holds nothing is refused before sending, which the unchanged count of one
    // request shows.
    CXmlObj closed;
    EXPECT_FALSE(nvr->m_F_b_PostRequest("cgi-bin/SyncSetting.cgi", &closed, 5000));
    EXPECT_EQ(fake.requests().size(), 1u);
}

TEST_F(NvrOnFake, RawGetFillsTheCallersBuffer) {
    start();
    // The length is given because of the zero byte in the middle: 2 + 4 + 1 + 4 = 11. Without it
    // the string would end after "jpeg".
    const std::string bytes("\x01\x02jpeg\x00tail", 11);
    fake.putFile("cgi-bin/snapshot.cgi", bytes);
    CMemManage raw;
    ASSERT_TRUE(nvr->m_F_b_GetRequestData("cgi-bin/snapshot.cgi?camera=1", &raw, 5000));
    // The buffer may be larger than the reply, so only its first 11 bytes are compared.
    ASSERT_GE(raw.m_F_n_GetMemSize(), bytes.size());
    EXPECT_EQ(std::string(raw.m_F_p_GetStrCHAR(), bytes.size()), bytes);
    EXPECT_FALSE(nvr->m_F_b_GetRequestData("cgi-bin/missing.cgi", &raw, 5000));
}

TEST(CWndNvrBase, PTZCommandsBuildTheirCgiTexts) {
    struct Case {
        int32_t command, camera, value, value2;
        const char* path;
    };
    // Commands 24 and 26 scale -10..10 to -32768..32768, cutting the fraction: 5 gives 16384, -3
    // gives -9830 (from -9830.4) and -1 gives -3276 (from -3276.8). Command 25 sends 0:0 whatever
    // its values. The value is a speed for the moves, a tour number for 10 and 11 and a preset
    // number for 23; 14 and 17 leave it out. 9, 22 and numbers outside the list give an empty
    // text.
    const Case cases[] = {
        {0, 1, 5, 0, "cgi-bin/ptz.cgi?move=upleft&camera=1&speed=5"},
        {1, 1, 5, 0, "cgi-bin/ptz.cgi?move=up&camera=1&speed=5"},
        {2, 1, 5, 0, "cgi-bin/ptz.cgi?move=upright&camera=1&speed=5"},
        {3, 1, 5, 0, "cgi-bin/ptz.cgi?move=left&camera=1&speed=5"},
        {4, 1, 5, 0, "cgi-bin/ptz.cgi?move=right&camera=1&speed=5"},
        {5, 1, 5, 0, "cgi-bin/ptz.cgi?move=downleft&camera=1&speed=5"},
        {6, 1, 5, 0, "cgi-bin/ptz.cgi?move=down&camera=1&speed=5"},
        {7, 1, 5, 0, "cgi-bin/ptz.cgi?move=downright&camera=1&speed=5"},
        {8, 0, 3, 0, "cgi-bin/ptz.cgi?move=home&camera=0&speed=3"},
        {9, 1, 5, 0, ""},
        {10, 2, 4, 0, "cgi-bin/ptz.cgi?tournum=4&tour=on&camera=2"},
        {11, 2, 4, 0, "cgi-bin/ptz.cgi?tournum=4&tour=off&camera=2"},
        {12, 3, 1, 0, "cgi-bin/ptz.cgi?move=irisup&camera=3&speed=1"},
        {13, 3, 1, 0, "cgi-bin/ptz.cgi?move=irisdown&camera=3&speed=1"},
        {14, 3, 1, 0, "cgi-bin/ptz.cgi?autoiris=on&camera=3"},
        {15, 3, 2, 0, "cgi-bin/ptz.cgi?move=focusup&camera=3&speed=2"},
        {16, 3, 2, 0, "cgi-bin/ptz.cgi?move=focusdown&camera=3&speed=2"},
        {17, 3, 2, 0, "cgi-bin/ptz.cgi?autofocus=on&camera=3"},
        {18, 4, 6, 0, "cgi-bin/ptz.cgi?rzoom=1&camera=4&speed=6"},
        {19, 4, 6, 0, "cgi-bin/ptz.cgi?rzoom=-1&camera=4&speed=6"},
        {20, 4, 6, 0, "cgi-bin/ptz.cgi?autopan=on&camera=4&speed=6"},
        {21, 4, 6, 0, "cgi-bin/ptz.cgi?autopan=off&camera=4&speed=6"},
        {22, 4, 6, 0, ""},
        {23, 5, 7, 0, "cgi-bin/ptz.cgi?gotoserverpresetno=7&camera=5"},
        {24, 2, 5, -3, "cgi-bin/ptz.cgi?continuouspantiltmove=16384:-9830&camera=2&speed=0"},
        {24, 2, 10, -10, "cgi-bin/ptz.cgi?continuouspantiltmove=32768:-32768&camera=2&speed=0"},
        {25, 2, 5, 5, "cgi-bin/ptz.cgi?continuouspantiltmove=0:0&camera=2&speed=0"},
        {26, 1, -1, 0, "cgi-bin/ptz.cgi?continuouszoommove=-3276,0&camera=1"},
        // Far outside -10..10 the scaled value saturates instead of overflowing.
        {26, 1, 2000000000, 0, "cgi-bin/ptz.cgi?continuouszoommove=2147483647,0&camera=1"},
        {-1, 1, 1, 0, ""},
        {27, 1, 1, 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CWndNvrBase::s_F_s_PTZCommand(c.command, c.camera, c.value, c.value2), c.path) << c.command;
}

TEST_F(NvrOnFake, PTZAndLayoutCommandsGoOutInTheBackground) {
    start();
    fake.putFile("cgi-bin/ptz.cgi", "OK");
    // Commands go through the object's HTTP client, which this call sets up; the callback can be
    // attached only after it.
    nvr->m_S_InitHTTP();
    // Atomic because the callback counts on the command's thread while the test reads here.
    std::atomic<int> finished{0};
    nvr->m_F_p_GetHTTP()->m_S_SetFinishedCallback(
        [](int32_t, void* count, void*) { ++*static_cast<std::atomic<int>*>(count); }, &finished, nullptr);
    nvr->m_S_ExecPTZCmd(24, 2, 5, -3);
    // The request's arrival shows only that the command was sent. Its thread may still be reading
    // the reply, so the end is waited for separately.
    ASSERT_TRUE(fake.waitForRequests(1));
    EXPECT_EQ(lastLine(), "GET /cgi-bin/ptz.cgi?continuouspantiltmove=16384:-9830&camera=2&speed=0 HTTP/1.1");
    ASSERT_TRUE(waitFor([&] { return finished != 0; }, 60000));
    ASSERT_EQ(finished, 1);
    // The callback runs just before its thread ends: the release joins it, so the next command
    // finds none in flight (it would be dropped as a second click), and takes the callback away.
    CHTTP* http = nvr->m_F_p_GetHTTP();
    http->m_S_Release();
    http->m_S_SetFinishedCallback(
        [](int32_t, void* count, void*) { ++*static_cast<std::atomic<int>*>(count); }, &finished, nullptr);
    // The list numbers send nothing.
    nvr->m_S_ExecPTZCmd(9, 2, 5, 0);
    nvr->m_S_ExecPTZCmd(22, 2, 5, 0);
    nvr->m_S_RemoteUICtrl(1, 1, 2, "5,1,2,3,");
    ASSERT_TRUE(fake.waitForRequests(2));
    EXPECT_EQ(lastLine(), "GET /cgi-bin/uictrl.cgi?action=urlctrl&fullscreen=1&quad=1&style=2&camarray=5,1,2,3, HTTP/1.1");
    EXPECT_NE(fake.requests().back().find("Authorization: Basic YWRtaW46czNjcmV0\r\n"), std::string::npos);
    // Once the second command has ended nothing more goes out.
    ASSERT_TRUE(waitFor([&] { return finished == 2; }, 60000));
    EXPECT_EQ(fake.requests().size(), 2u);
}

TEST_F(NvrOnFaultyFake, ACommandWhileOneIsInFlightIsNotSent) {
    // Every reply byte comes 50 ms apart: the first command stays in flight for seconds.
    start({"--fault", "slow-drip", "--drip-ms", "50"});
    nvr->m_S_InitHTTP();
    std::atomic<int> finished{0};
    nvr->m_F_p_GetHTTP()->m_S_SetFinishedCallback(
        [](int32_t, void* count, void*) { ++*static_cast<std::atomic<int>*>(count); }, &finished, nullptr);
    // Three commands in a row: only the first finds the client free. The other two are dropped,
    // not queued, and do not wait for it either.
    nvr->m_S_ExecPTZCmd(1, 0, 5, 0);
    nvr->m_S_ExecPTZCmd(6, 0, 5, 0);
    nvr->m_S_RemoteUICtrl(0, 0, 0, "0,");
    // The calls came back while the first command was still in flight.
    EXPECT_EQ(finished, 0);
    ASSERT_TRUE(fake.waitForRequests(1));
    // Until the first command has ended, and after, nothing else went out.
    ASSERT_TRUE(waitFor([&] { return finished != 0; }, 60000));
    // A dropped command runs no callback, so the count stays at one for three calls.
    EXPECT_EQ(finished, 1);
    const auto requests = fake.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requestLine(requests[0]), "GET /cgi-bin/ptz.cgi?move=up&camera=0&speed=5 HTTP/1.1");
}

TEST_F(NvrOnFake, LoginInfoGivesPrivilegeAndDeviceFunc) {
    start();
    fake.putFile("cgi-bin/logininfo.cgi",
                 "<root><Preview_Privilege>111111</Preview_Privilege><DeviceFunc>0010101010</DeviceFunc></root>");
    // Filled beforehand to show that the list is replaced and not appended to.
    std::vector<std::string> info = {"stale"};
    nvr->m_S_GetLoginInfo(&info);
    EXPECT_EQ(info, (std::vector<std::string>{"111111", "0010101010"}));
    EXPECT_EQ(lastLine(), "GET /cgi-bin/logininfo.cgi HTTP/1.1");

    // A missing element leaves an empty text in its place, so the second entry is the DeviceFunc
    // text in either case and callers can rely on the position.
    fake.putFile("cgi-bin/logininfo.cgi", "<root><DeviceFunc>01</DeviceFunc></root>");
    nvr->m_S_GetLoginInfo(&info);
    EXPECT_EQ(info, (std::vector<std::string>{"", "01"}));
}

TEST(CWndNvrBase, LoginInfoOfAFailedRequestIsTwoEmptyTexts) {
    FakeNvr fake;
    ASSERT_TRUE(fake.start({"--fault", "not-found"}));
    NvrPtr nvr = makeNvr(0);
    ASSERT_EQ(nvr->m_F_n_Init(fakeNvrInit(fake.port())), 1);
    std::vector<std::string> info = {"stale"};
    nvr->m_S_GetLoginInfo(&info);
    // A failed request gives the same shape as a reply without either element, so a caller needs
    // no separate check before reading both entries.
    EXPECT_EQ(info, (std::vector<std::string>{"", ""}));
}

TEST(CWndNvrBase, KirvLookUpAcceptsOnlyAPlainHostAndAPort) {
    struct Case {
        const char* reply;
        bool ok;
        const char* ip;
        int32_t port;
    };
    const Case cases[] = {
        {"<html>your recorder: http://10.0.0.5:8080/</html>", true, "10.0.0.5", 8080},
        {"http://nvr-7.example.net:81", true, "nvr-7.example.net", 81},
        {"http://10.0.0.5:1", true, "10.0.0.5", 1},
        {"http://10.0.0.5:65535/", true, "10.0.0.5", 65535},
        // A further colon after the port makes everything before it the host: not a plain one.
        {"http://10.0.0.5:8080/x:9", false, "", 0},
        {"http://10.0.0.5:0/", false, "", 0},
        {"http://10.0.0.5:65536/", false, "", 0},
        {"http://10.0.0.5:99999999999/", false, "", 0},
        {"http://10.0.0.5:/", false, "", 0},
        {"http://user@evil.example:80/", false, "", 0},
        {"http://:80/", false, "", 0},
        {"http://10.0.0.5/", false, "", 0},
        {"https://10.0.0.5:443/", false, "", 0},
        {"no address here", false, "", 0},
        {"", false, "", 0},
    };
    KirvService kirv;
    ASSERT_TRUE(kirv.start(""));
    // No record is stored in this object: the look-up needs only the id and the settings.
    NvrPtr nvr = makeNvr(1);
    for (const Case& c : cases) {
        kirv.fake.putFile("kirv/request.php", c.reply);
        // Start values no reply contains, so an untouched result can be told from one that was
        // written. A refused reply must leave both as they were.
        std::string ip = "unchanged";
        int32_t port = -7;
        EXPECT_EQ(nvr->m_F_b_KirvToIpPort("AB12", ip, port), c.ok) << c.reply;
        EXPECT_EQ(ip, c.ok ? c.ip : "unchanged") << c.reply;
        EXPECT_EQ(port, c.ok ? c.port : -7) << c.reply;
    }
    const auto requests = kirv.fake.requests();
    // One request for each case, refused replies included: a bad answer is not asked for again.
    ASSERT_EQ(requests.size(), std::size(cases));
    EXPECT_EQ(requestLine(requests[0]), "GET /kirv/request.php?id=AB12 HTTP/1.1");
    // The service gets an empty account.
    EXPECT_NE(requests[0].find("Authorization: Basic Og==\r\n"), std::string::npos);
}

TEST(CWndNvrBase, KirvIdIsOneQueryValueAndEmptyIdsOrNoServiceSendNothing) {
    KirvService kirv;
    ASSERT_TRUE(kirv.start("http://10.0.0.9:80/"));
    NvrPtr nvr = makeNvr(1);
    std::string ip;
    int32_t port = 0;
    EXPECT_TRUE(nvr->m_F_b_KirvToIpPort("a b&c=d", ip, port));
    // The space, "&" and "=" are escaped, so the id cannot end its own value or add a second
    // parameter to the query.
    EXPECT_EQ(requestLine(kirv.fake.requests().at(0)), "GET /kirv/request.php?id=a%20b%26c%3Dd HTTP/1.1");
    EXPECT_FALSE(nvr->m_F_b_KirvToIpPort("", ip, port));
    EXPECT_EQ(kirv.fake.requests().size(), 1u);

    dud::platform::SettingsStore store("Vessamon");
    // With the host gone there is no service to ask, so even a usable id fails without a request;
    // the count below stays at one.
    ASSERT_TRUE(store.remove("KIRV", "Host"));
    EXPECT_FALSE(nvr->m_F_b_KirvToIpPort("AB12", ip, port));
    EXPECT_EQ(kirv.fake.requests().size(), 1u);
}

TEST(CWndNvrBase, InitWithKirvTakesTheFoundAddressOrFails) {
    FakeNvr recorder;
    ASSERT_TRUE(recorder.start());
    KirvService kirv;
    ASSERT_TRUE(kirv.start("http://127.0.0.1:" + std::to_string(recorder.port()) + "/"));
    recorder.putFile("cgi-bin/a.cgi", "<root><A v=\"1\"/></root>");

    stDef_NvrInit init = fakeNvrInit(1);
    // A documentation address together with port 1: the request further down can succeed only if
    // the look-up has replaced both.
    init.m_sIP = "192.0.2.1";
    init.m_sKirvID = "AB12";
    init.m_bKirv = true;
    NvrPtr nvr = makeNvr(0);
    ASSERT_EQ(nvr->m_F_n_Init(init), 1);
    EXPECT_EQ(nvr->m_F_r_GetNvrInit().m_sIP, "127.0.0.1");
    EXPECT_EQ(nvr->m_F_r_GetNvrInit().m_nHttpPort, recorder.port());
    CXmlObj doc;
    EXPECT_TRUE(nvr->m_F_b_GetRequest("cgi-bin/a.cgi", &doc, 5000));

    kirv.fake.putFile("kirv/request.php", "not found");
    NvrPtr failed = makeNvr(0);
    // Unlike a refused record, which is not stored, this one is kept although the result is 0. A
    // caller must go by the result and not by whether a record is there.
    EXPECT_EQ(failed->m_F_n_Init(init), 0);
    // The record is stored with its own address.
    EXPECT_EQ(failed->m_F_r_GetNvrInit().m_sIP, "192.0.2.1");
    EXPECT_EQ(failed->m_F_r_GetNvrInit().m_sKirvID, "AB12");
}

TEST_F(NvrOnFake, MultipartPartsComeThroughTheBoundClient) {
    start();
    // The files under the name of the CGI are the parts of the stream, sent in the order of their
    // numbers.
    fake.putFile("cgi-bin/motiondata.cgi/0001", "motion=1");
    fake.putFile("cgi-bin/motiondata.cgi/0002", "motion=0");
    CMemManage part(256);
    // Not bound yet: nothing is asked.
    EXPECT_EQ(nvr->m_F_n_MultiPartStreamGet("cgi-bin/motiondata.cgi", &part, 2000), 0);
    nvr->m_S_InitHTTP();
    EXPECT_EQ(nvr->m_F_n_MultiPartStreamGet("cgi-bin/motiondata.cgi", nullptr, 2000), 0);
    // The first part after opening is the rest of the reply head, then the parts in order; the
    // last one waits for a delimiter that an idle stream does not send.
    EXPECT_GT(nvr->m_F_n_MultiPartStreamGet("cgi-bin/motiondata.cgi", &part, 2000), 1);
    const int32_t n = nvr->m_F_n_MultiPartStreamGet("cgi-bin/motiondata.cgi", &part, 2000);
    ASSERT_GT(n, 1);
    // The blank line before the data shows that a part is handed over with its own header lines; a
    // caller must skip them to reach "motion=1".
    EXPECT_NE(std::string(part.m_F_p_GetStrCHAR(), size_t(n)).find("\r\n\r\nmotion=1"), std::string::npos);
    EXPECT_EQ(nvr->m_F_n_MultiPartStreamGet("cgi-bin/motiondata.cgi", &part, 300), 1);
    // The two calls that returned 0 sent nothing, so the stream's request is the first one
    // recorded.
    EXPECT_EQ(requestLine(fake.requests().at(0)), "GET /cgi-bin/motiondata.cgi HTTP/1.1");
}

// What a fake shared by a suite forgets between cases: the requests, the connections and the
// root's files; it then counts anew, as a fresh one started alike would.
TEST(FakeNvrForget, LeavesTheFakeAsAFreshOneStartedAlike) {
    FakeNvr fake;
    ASSERT_TRUE(fake.start(withAccount()));
    // Made once and used before and after forget(): the fake keeps running on the same port with
    // the same account.
    const stDef_NvrInit record = fakeNvrInit(fake.port());
    fake.putFile("cgi-bin/a.cgi", "<root><a/></root>");
    CXmlObj first;
    ASSERT_TRUE(CWndNvrBase::s_F_b_GetDocument(record, "cgi-bin/a.cgi", &first, 5000));
    ASSERT_EQ(fake.requests().size(), 1u);
    // At least one, not exactly one, since how many connections the client opens for a request is
    // not fixed here.
    ASSERT_GE(fake.connections(), 1);

    fake.forget();
    EXPECT_TRUE(fake.requests().empty());
    EXPECT_EQ(fake.connections(), 0);
    CXmlObj gone;
    // The file is gone but the fake still answers, and the failed request is recorded as well.
    // That is why two requests are expected at the end, beginning with this one.
    EXPECT_FALSE(CWndNvrBase::s_F_b_GetDocument(record, "cgi-bin/a.cgi", &gone, 5000)) << "the root kept its file";
    fake.putFile("cgi-bin/b.cgi", "<root><b/></root>");
    CXmlObj second;
    EXPECT_TRUE(CWndNvrBase::s_F_b_GetDocument(record, "cgi-bin/b.cgi", &second, 5000));
    const auto requests = fake.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requestLine(requests[0]), "GET /cgi-bin/a.cgi HTTP/1.1");
    EXPECT_EQ(requestLine(requests[1]), "GET /cgi-bin/b.cgi HTTP/1.1");
    EXPECT_GE(fake.connections(), 1);
}
