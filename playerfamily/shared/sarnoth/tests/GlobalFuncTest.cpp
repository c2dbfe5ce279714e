/*
 * Exercises the free helpers for vendors, codec names, device ids and player command lines, and
 * the two calls that talk to a KIRV service over HTTP. The plain helpers are checked by value. The
 * service calls run against a FakeNvr on the local host, and serve() points the stored settings at
 * it before the call under test. Settings written through CMyRegKey outlive a test, so the Kirv
 * fixture deletes the ones it depends on first.
 */
#include <sarnoth/CMyRegKey.h>
#include <sarnoth/GlobalFunc.h>

#include <fakenvr/FakeNvr.h>
#include <oskavel/MyFunc.h>
#include <oskavel/MyReg.h>

#include <gtest/gtest.h>

using namespace MyLib;

namespace {

// Vendors 0 to 2 count as default even when the list lacks them, vendor 3 only when the list names
// it, and vendor 4 not even then. Entries match whole: "13" does not name vendor 3.
TEST(GlobalFunc, DefaultVendors) {
    struct Case { int vendor; const char* list; int expected; };
    const Case cases[] = {
        {0, "", 1}, {1, "", 1}, {2, "7", 1}, {3, "1,3", 1}, {3, "3", 1}, {3, "13", 0},
        {3, "", 0}, {3, "1,2", 0}, {-1, "3", 0}, {4, "3,4", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(g_F_n_IsDefaultVendor(c.vendor, c.list) != 0, c.expected != 0) << c.vendor << " " << c.list;
}

TEST(GlobalFunc, VendorRowsComeFromTheSettings) {
    EXPECT_EQ(g_F_s_GetVendor(0, IDX_VENDOR_NAME), "");
    EXPECT_EQ(g_F_s_GetVendor(0, IDX_VENDOR_SDK), "");
    const CMyRegKey reg;
    reg.m_S_WriteSZ("VendorTable", "Name2", "Acme");
    reg.m_S_WriteSZ("VendorTable", "Library2", "libacme.so");
    EXPECT_EQ(g_F_s_GetVendor(2, IDX_VENDOR_NAME), "Acme");
    INI ini;
    g_S_GetINI("libacme.so", &ini);
    EXPECT_EQ(g_F_s_GetVendor(2, IDX_VENDOR_SDK), ini.m_strFile);
    // The equality above would also hold for two empty strings; this rules that out.
    EXPECT_NE(ini.m_strFile.find("libacme.so"), std::string::npos);
    // The user's own name for a vendor comes first, also beyond the table.
    reg.m_S_WriteSZ("Parameter", "vendor2", "My Acme");
    reg.m_S_WriteSZ("Parameter", "vendor20", "Far");
    EXPECT_EQ(g_F_s_GetVendor(2, IDX_VENDOR_NAME), "My Acme");
    EXPECT_EQ(g_F_s_GetVendor(20, IDX_VENDOR_NAME), "Far");
    // The user's setting supplies a name only, so a vendor without a table row still has no
    // library.
    EXPECT_EQ(g_F_s_GetVendor(20, IDX_VENDOR_SDK), "");
    EXPECT_EQ(g_F_s_GetVendor(-1, IDX_VENDOR_SDK), "");
}

TEST(GlobalFunc, CodecAndResolutionNames) {
    // Codes are raw byte values, not digits: {2, 0} gives H264, while the character "2" is byte 50
    // and ends at MPEG4, as "ab" does.
    const char two[] = {2, 0};
    const char seven[] = {7, 0};
    const char nine[] = {9, 0};
    EXPECT_EQ(g_F_s_GetCodecName(two), "H264");
    EXPECT_EQ(g_F_s_GetCodecName("2"), "MPEG4");
    EXPECT_EQ(g_F_s_GetCodecName(""), "JPEG");
    EXPECT_EQ(g_F_s_GetCodecName(nullptr), "JPEG");
    EXPECT_EQ(g_F_s_GetCodecName("H265"), "H265");
    EXPECT_EQ(g_F_s_GetCodecName("ab"), "MPEG4");
    EXPECT_EQ(g_F_s_GetResolutionName(seven), "4CIF");
    EXPECT_EQ(g_F_s_GetResolutionName(nine), "QVGA");
    EXPECT_EQ(g_F_s_GetResolutionName(""), "QQVGA");
    EXPECT_EQ(g_F_s_GetResolutionName("1080P"), "1080P");
}

// The expected ids fit this sum: add the upper and lower three bytes, multiply by 10 and append
// the sum modulo 7. 00:00:01:00:00:01 gives 1 + 1 = 2, so 20 + 2 = 22; all FF gives 33554430,
// which 7 divides, so the last digit is 0.
TEST(GlobalFunc, DeviceIdOfAMac) {
    EXPECT_EQ(g_F_n_MAC_To_KIRV("00:00:00:00:00:07"), 70u);
    EXPECT_EQ(g_F_n_MAC_To_KIRV("00:00:01:00:00:01"), 22u);
    EXPECT_EQ(g_F_n_MAC_To_KIRV("FF:FF:FF:FF:FF:FF"), 335544300u);
    // A malformed or null address yields all bits set, which no id above can be confused with.
    EXPECT_EQ(g_F_n_MAC_To_KIRV("00:00:00:00:00:0"), ~0ull);
    EXPECT_EQ(g_F_n_MAC_To_KIRV(nullptr), ~0ull);
}

TEST(GlobalFunc, PlayerCommandLine) {
    SYSTEMTIME start {};
    start.wYear = 2015; start.wMonth = 3; start.wDay = 4; start.wHour = 5; start.wMinute = 6; start.wSecond = 7;
    // Must leave no trace in the result: SSec stays 7 and is not rounded up.
    start.wMilliseconds = 999;
    SYSTEMTIME end = start;
    end.wHour = 23; end.wMinute = 59; end.wSecond = 59;
    EXPECT_EQ(g_F_s_PlayerCmdLine(false, start, end, nullptr, ""),
              "UTC=0&SYear=2015&SMon=3&SDay=4&SHour=5&SMin=6&SSec=7&EYear=2015&EMon=3&EDay=4&EHour=23&EMin=59&ESec=59");
    EXPECT_EQ(g_F_s_PlayerCmdLine(true, start, end, "1100", "11111"),
              "UTC=1&SYear=2015&SMon=3&SDay=4&SHour=5&SMin=6&SSec=7&EYear=2015&EMon=3&EDay=4&EHour=23&EMin=59&ESec=59"
              "&Cam=1100&Type=11111");
}

class Kirv : public ::testing::Test {
protected:
    // No service settings: an earlier test of the process leaves its own.
    void SetUp() override {
        for (const char* value : {"KIRV_Svr", "KIRV_Port", "KIRV_UID", "KIRV_PWD", "KIRV_CGI"})
            reg.m_S_DelKeyValue("Server", value);
    }
    // The port is known only once the server runs, so the settings are written last. A failed
    // ASSERT here leaves only this helper; the test body still goes on.
    void serve(const std::string& reply) {
        nvr.putFile("request.php?id=70", reply);
        ASSERT_TRUE(nvr.start({"--user", "kid", "--password", "kpw"}));
        reg.m_S_WriteSZ("Server", "KIRV_Svr", "127.0.0.1");
        reg.m_S_WriteDWORD("Server", "KIRV_Port", nvr.port());
        reg.m_S_WriteSZ("Server", "KIRV_UID", "kid");
        reg.m_S_WriteSZ("Server", "KIRV_PWD", "kpw");
    }
    dud::test::FakeNvr nvr;
    CMyRegKey reg;
};

TEST_F(Kirv, LookUpTakesHostAndPort) {
    serve("<html>http://Cam.Example.NET:8081\r\n</html>");
    std::string host = "old";
    int port = 1;
    g_S_GetIPByKIRV(nullptr, 70, host, port);
    EXPECT_EQ(host, "cam.example.net");
    EXPECT_EQ(port, 8081);
    ASSERT_TRUE(nvr.waitForRequests(1));
    // The credentials in the Authorization line are the user and password that serve() stored.
    EXPECT_EQ(nvr.requests()[0], "GET /request.php?id=70 HTTP/1.1\r\nAccept: image/jpeg,*/*\r\nConnection: "
                                 "Keep-Alive\r\nHost:127.0.0.1\r\nAuthorization: Basic a2lkOmtwdw==\r\n\r\n");
}

class KirvReply : public Kirv, public ::testing::WithParamInterface<std::pair<const char*, const char*>> {};

// Replies whose address is used as it stands, or not at all.
TEST_P(KirvReply, Address) {
    serve(GetParam().first);
    std::string host = "old";
    int port = 1;
    g_S_GetIPByKIRV(nullptr, 70, host, port);
    EXPECT_EQ(host + ":" + std::to_string(port), GetParam().second) << GetParam().first;
}

INSTANTIATE_TEST_SUITE_P(
    Replies, KirvReply,
    ::testing::Values(std::pair {"http://10.1.2.3", "10.1.2.3:1"}, std::pair {"x http://h-1.lan:80", "h-1.lan:80"},
                      std::pair {"no address here", "old:1"}, std::pair {"http://evil\";rm:80", "old:1"},
                      std::pair {"http://host:0", "old:1"}, std::pair {"http://host:70000", "old:1"},
                      std::pair {"http://host:8x", "old:1"}, std::pair {"http://:80", "old:1"}));

TEST_F(Kirv, NothingIsSentWithoutAServiceOrWithABadTemplate) {
    std::string host = "old";
    int port = 1;
    g_S_GetIPByKIRV(nullptr, 70, host, port); // no "KIRV_Svr"
    EXPECT_FALSE(g_F_b_RegisterKIRV(nullptr, 9000));
    serve("http://a:1");
    // The id is a number, so a template with %s must be refused before any connection is opened.
    reg.m_S_WriteSZ("Server", "KIRV_CGI", "request.php?id=%s");
    g_S_GetIPByKIRV(nullptr, 70, host, port);
    EXPECT_EQ(host, "old");
    EXPECT_EQ(nvr.connections(), 0);
}

TEST_F(Kirv, Registration) {
    serve("");
    nvr.putFile("register.php*", "OK");
    EXPECT_TRUE(g_F_b_RegisterKIRV(nullptr, 9000));
    // Signed, because a failed conversion would then appear in the request as -1.
    const int64_t id = int64_t(g_F_n_MAC_To_KIRV(g_F_s_GetMacAddress().c_str()));
    ASSERT_TRUE(nvr.waitForRequests(1));
    EXPECT_EQ(nvr.requests()[0], "GET /register.php?id=" + std::to_string(id) +
                                     "&port=9000 HTTP/1.1\r\nAccept: image/jpeg,*/*\r\nConnection: Keep-Alive\r\n"
                                     "Host:127.0.0.1\r\nAuthorization: Basic a2lkOmtwdw==\r\n\r\n");
    nvr.putFile("register.php*", "");
    EXPECT_FALSE(g_F_b_RegisterKIRV(nullptr, 9000)); // an answer without data
}

} // namespace
