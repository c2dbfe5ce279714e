/*
 * Drives the Network tab of the settings sheet against the fake recorder, from the filled controls
 * to the document and the requests that result. A test first prepares the SystemXML and systeminfo
 * documents, then opens the tab, works controls found by object name and reads back the controls,
 * the document or the recorded requests. The order matters: controls take their values at opening,
 * so a later change to a document shows only where a rule reads it again. accept() writes the
 * controls back into SystemXML. The last test lets the recorder object raise the sheet itself and
 * checks the document that was uploaded.
 */
#include "SetupPageFixture.h"

#include "setup/SetupWidgets.h"


#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace dud::test {
namespace {

using devices::IpAddressEdit;

// Zero-based position of the page in the sheet's tab control. It must follow the sheet's page
// order, since the tests both open this tab and compare currentIndex() with it.
constexpr int kNetworkTab = 2;
// Ends in a slash so that an element name can be appended directly. The address settings sit one
// level down in an element that is also called network, so their full path is
// "/root/system/network/network".
constexpr char kNetwork[] = "/root/system/network/";

class NetworkPage : public SetupPageTest {
protected:
    QString text(const char* name) { return child<QLineEdit>(name)->text(); }
    // Address fields are IpAddressEdit widgets, so text(), which looks for a QLineEdit, is not the
    // reader for them.
    QString address(const char* name) { return child<IpAddressEdit>(name)->address(); }
    bool checked(const char* name) { return child<QCheckBox>(name)->isChecked(); }
    bool enabled(const char* name) { return child<QWidget>(name)->isEnabled(); }
    // Collects the label texts of the current tab only, so the Network tab has to be in front when
    // this is called. Labels are checked by their text, not by object name.
    QStringList labels() {
        QStringList out;
        for (auto* label : sheet->tabControl()->currentWidget()->findChildren<QLabel*>())
            out << label->text();
        return out;
    }
};

TEST_F(NetworkPage, OpensFilledFromSystemXmlAndTheSysteminfoReply) {
    open(kNetworkTab);
    EXPECT_FALSE(checked("DHCP"));
    EXPECT_EQ(text("MAC"), "00:1A:2B:3C:4D:5E");
    EXPECT_EQ(address("IPAddress"), "192.168.1.20");
    EXPECT_EQ(address("SubMask"), "255.255.255.0");
    EXPECT_EQ(address("GateWay"), "192.168.1.1");
    EXPECT_FALSE(checked("DHCPgetDNS"));
    EXPECT_EQ(address("PrimaryDNS"), "192.168.1.1");
    EXPECT_EQ(address("SecondDNS"), "8.8.8.8");
    EXPECT_FALSE(checked("isPPPOE"));
    EXPECT_EQ(text("PPPoE_Status"), "Disconnected");
    EXPECT_TRUE(checked("UPnPEnable"));
    EXPECT_EQ(text("FriendlyName"), "KX-16 Recorder");
    EXPECT_FALSE(checked("TraversalEnable"));
    EXPECT_EQ(text("MinPort"), "8000");
    EXPECT_EQ(text("MaxPort"), "8100");
    EXPECT_EQ(text("ExternalAddress"), "http://:8080");
    EXPECT_TRUE(checked("ServerRun"));
    EXPECT_EQ(text("HTTPPort"), "80");
    EXPECT_EQ(text("RTSPPort"), "554");
    EXPECT_FALSE(checked("RTSPOverHTTP"));
    EXPECT_TRUE(checked("DDNSEnable"));
    auto* server = child<QComboBox>("DDNSServer");
    ASSERT_EQ(server->count(), 2);
    EXPECT_EQ(server->itemText(0), "ddns1.example.com");
    // Index 1 is the second entry, the server stored in the fixture's SystemXML. The apply test
    // selects index 0 and finds the other name written.
    EXPECT_EQ(server->currentIndex(), 1);
    EXPECT_EQ(text("DDNSHost"), "lobby");
    EXPECT_EQ(text("DDNSUID"), "lobbyuser");
    // The control shows the plain ampersand; in the XML text it is escaped as "&amp;", which the
    // apply test looks for.
    EXPECT_EQ(text("DDNSPWD"), "dd&ns pw");
    EXPECT_EQ(text("CurrentIP"), "Unknow");
    // Passwords stay masked.
    EXPECT_EQ(child<QLineEdit>("DDNSPWD")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(child<QLineEdit>("PPPOEPassword")->echoMode(), QLineEdit::Password);

    // The enabling rules at opening: no DHCP, no PPPoE, no traversal; UPnP, server and DDNS on.
    for (const char* on : {"MAC", "IPAddress", "SubMask", "GateWay", "AddressTest", "PrimaryDNS", "SecondDNS",
                           "FriendlyName", "HTTPPort", "RTSPPort", "RTSPOverHTTP", "DDNSServer", "DDNSHost", "DDNSUID",
                           "DDNSPWD", "CurrentIP", "DDNSTest"})
        EXPECT_TRUE(enabled(on)) << on;
    // DHCPgetDNS belongs in this list because it depends on DHCP, which is off at opening, and not
    // on a box of its own.
    for (const char* off : {"DHCPgetDNS", "PPPOEUser", "PPPOEPassword", "PPPoE_IP", "PPPoE_SubMask", "PPPoE_Gateway",
                            "PPPoE_Status", "MinPort", "MaxPort", "ExternalAddress"})
        EXPECT_FALSE(enabled(off)) << off;

    const QStringList shown = labels();
    for (const char* label : {"MAC Address : ", "Subnet Mask : ", "Friendly : ", "Port Range : ", "External IP Address : ",
                              "Current IP : ", "(64 Characters)", "(1 ~ 30 Characters)", "(22 Characters)", "~",
                              "(1 ~ 65535)"})
        EXPECT_TRUE(shown.contains(QString::fromLatin1(label))) << label;
    EXPECT_EQ(child<QCheckBox>("DHCP")->text(), "Obtain IP Address automatically (DHCP)");
}

TEST_F(NetworkPage, ADdnsServerThatIsNeitherEntryLeavesNoSelectionAndIsKept) {
    // Differs from the fixture's stored server only in letter case, so a match that ignored case
    // would not do here.
    systemXml().m_F_b_SetValue("/root/system/network/DDNS", "Server", "DDNS2.example.com");
    ASSERT_TRUE(systemInfo().m_F_b_LoadXML("<root><Local MAC=\"m\"/></root>"));
    open(kNetworkTab);
    EXPECT_EQ(child<QComboBox>("DDNSServer")->currentIndex(), -1);
    EXPECT_EQ(text("ExternalAddress"), "http://:");
    // Nothing is selected, so there is no entry to write. Accepting must leave the stored name
    // alone instead of replacing it with an empty one.
    sheet->accept();
    EXPECT_EQ(systemXml().m_F_s_GetValue("/root/system/network/DDNS", "Server", ""), "DDNS2.example.com");
}

TEST_F(NetworkPage, EnablingRulesFollowTheirCheckBoxes) {
    open(kNetworkTab);
    // DHCP on: the address fields go, the DNS choice comes.
    click(child<QCheckBox>("DHCP"));
    for (const char* off : {"MAC", "IPAddress", "SubMask", "GateWay", "AddressTest"})
        EXPECT_FALSE(enabled(off)) << off;
    EXPECT_TRUE(enabled("DHCPgetDNS"));
    click(child<QCheckBox>("DHCPgetDNS"));
    EXPECT_FALSE(enabled("PrimaryDNS"));
    EXPECT_FALSE(enabled("SecondDNS"));
    // DHCP off again unchecks the DNS choice and brings the DNS fields back.
    click(child<QCheckBox>("DHCP"));
    EXPECT_TRUE(enabled("IPAddress"));
    EXPECT_FALSE(checked("DHCPgetDNS"));
    EXPECT_FALSE(enabled("DHCPgetDNS"));
    EXPECT_TRUE(enabled("PrimaryDNS"));

    // UPnP off empties the friendly name; on reloads it from the systeminfo reply.
    click(child<QCheckBox>("UPnPEnable"));
    EXPECT_FALSE(enabled("FriendlyName"));
    EXPECT_EQ(text("FriendlyName"), "");
    // Changed after opening, so that "Renamed" can only come from reading the reply again.
    // Restoring a remembered text would bring back "KX-16 Recorder".
    systemInfo().m_F_b_SetValue("/root/Local", "FriendlyName", "Renamed");
    click(child<QCheckBox>("UPnPEnable"));
    EXPECT_TRUE(enabled("FriendlyName"));
    EXPECT_EQ(text("FriendlyName"), "Renamed");

    struct Rule {
        const char* box;
        std::vector<const char*> controls;
    };
    // One flip per box covers both directions: isPPPOE and TraversalEnable start off, so their
    // controls become enabled, while ServerRun and DDNSEnable start on, so theirs become disabled.
    for (const Rule& rule : {Rule{"isPPPOE", {"PPPOEUser", "PPPOEPassword", "PPPoE_IP", "PPPoE_Status"}},
                             Rule{"TraversalEnable", {"MinPort", "MaxPort", "ExternalAddress"}},
                             Rule{"ServerRun", {"HTTPPort", "RTSPPort", "RTSPOverHTTP"}},
                             Rule{"DDNSEnable", {"DDNSServer", "DDNSHost", "DDNSPWD", "CurrentIP", "DDNSTest"}}}) {
        // Read before the click, because the expected state of the dependent controls is the
        // opposite of this value.
        const bool before = checked(rule.box);
        click(child<QCheckBox>(rule.box));
        for (const char* c : rule.controls)
            EXPECT_EQ(enabled(c), !before) << rule.box << " " << c;
    }
}

TEST_F(NetworkPage, AddressTestAnswersNoCgi) {
    open(kNetworkTab);
    const size_t before = fake.requests().size();
    // The answer has to be queued before the click that raises the box. pending() at 0 afterwards
    // shows that the box really appeared, and the unchanged request count shows that the recorder
    // was not asked.
    answerer.expectBox(QStringLiteral("Error"), QStringLiteral("No CGI"));
    click(child<QPushButton>("AddressTest"));
    EXPECT_EQ(answerer.pending(), 0u);
    EXPECT_EQ(fake.requests().size(), before);
}

// A SystemXML without a network element gets the six elements' attributes in writing order.
TEST_F(NetworkPage, ApplyWritesEveryElementInOrderCheckBoxesAsNumbers) {
    open(kNetworkTab);
    // Replaces the document after the controls were filled. What accept() writes can therefore
    // come only from the controls, and the elements have to be created.
    ASSERT_TRUE(systemXml().m_F_b_LoadXML("<root><system/></root>"));
    child<IpAddressEdit>("IPAddress")->setAddress("10.1.2.3");
    child<QLineEdit>("PPPOEUser")->setText("dsl user");
    child<QComboBox>("DDNSServer")->setCurrentIndex(0);
    // Turning DHCP on disables the address fields, yet IPAddress is still expected with the value
    // set above: disabled controls are written as well.
    click(child<QCheckBox>("DHCP"));
    sheet->accept();
    EXPECT_FALSE(sheet->isVisible());
    const std::string xml = systemXml().m_F_s_GetXML();
    // Enable occurs in three elements, and only the order tells them apart: "1" for UPnP, "0" for
    // UPnP_Traversal and "1" for DDNS. The blank after "<UPnP" keeps that piece from matching
    // "<UPnP_Traversal".
    const std::vector<std::string> order = {
        "<network", "DHCPType=\"1\"", "IPAddress=\"10.1.2.3\"", "SubMask=", "GateWay=", "DHCPgetDNS=\"0\"",
        "PrimaryDNS=\"192.168.1.1\"", "SecondDNS=", "<pppoe", "isPPPOE=\"0\"", "PPPOEUser=\"dsl user\"",
        "PPPOEPassword=", "<UPnP ", "Enable=\"1\"", "<UPnP_Traversal", "Enable=\"0\"", "MinPort=\"8000\"", "MaxPort=",
        "<server", "ServerRun=\"1\"", "HTTPPort=\"80\"", "RTSPPort=", "RTSPOverHTTP=\"0\"", "<DDNS", "Enable=\"1\"",
        "Server=\"ddns1.example.com\"", "Host=\"lobby\"", "UID=", "PWD=\"dd&amp;ns pw\""};
    // The search position moves past each match, so a piece that exists only earlier in the text
    // fails the test.
    size_t at = 0;
    for (const std::string& piece : order) {
        const size_t found = xml.find(piece, at);
        ASSERT_NE(found, std::string::npos) << piece << " after " << at << " in " << xml;
        at = found + piece.size();
    }
}

TEST_F(NetworkPage, ApplyRefusesWhenSystemXmlIsNotOpenAndKeepsTheSheetOnThePage) {
    open(kNetworkTab);
    // Another tab is brought to the front first; otherwise the return to the Network tab after the
    // refusal could not be seen.
    sheet->tabControl()->setCurrentIndex(0);
    systemXml().m_F_b_Close();
    sheet->accept();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->tabControl()->currentIndex(), kNetworkTab);
}

TEST_F(NetworkPage, WithoutTheSysteminfoReplyNothingIsFilledAndTheServerIsNotWritten) {
    // Only the systeminfo reply is closed. SystemXML stays loaded, and still no control is filled
    // from it.
    systemInfo().m_F_b_Close();
    open(kNetworkTab);
    EXPECT_EQ(text("CurrentIP"), "");
    EXPECT_EQ(child<QComboBox>("DDNSServer")->count(), 0);
    EXPECT_EQ(child<QCheckBox>("DHCP")->text(), "Obtain IP Address automatically (DHCP)");
    sheet->accept();
    // The server list is empty, so there is no selection and the stored server survives. Host is
    // written from its empty control; the fallback "x" tells an empty attribute from a missing
    // one.
    EXPECT_EQ(systemXml().m_F_s_GetValue("/root/system/network/DDNS", "Server", ""), "ddns2.example.com");
    EXPECT_EQ(systemXml().m_F_s_GetValue("/root/system/network/DDNS", "Host", "x"), "");
}

// One reply to the DDNS test and the text CurrentIP must show after it. The name becomes the
// suffix of the test's name.
struct DdnsCase {
    const char* name;
    const char* reply; // null: the recorder has no answer (404)
    const char* shown;
};

class DdnsTest : public NetworkPage, public ::testing::WithParamInterface<DdnsCase> {};

TEST_P(DdnsTest, ShowsTheAddressOfTheRecordersMsg) {
    if (GetParam().reply)
        fake.putFile("param.cgi?action=ddns*", GetParam().reply);
    open(kNetworkTab);
    // Typed but never applied, so the request can carry this host only if it is read from the
    // control. The document must still say "lobby" at the end.
    child<QLineEdit>("DDNSHost")->setText("front door");
    const size_t before = fake.requests().size();
    click(child<QPushButton>("DDNSTest"));
    EXPECT_EQ(text("CurrentIP"), QString::fromUtf8(GetParam().shown));
    // The values come from the controls, percent-encoded, to param.cgi without "cgi-bin/".
    const auto sent = requestsFrom(before);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "GET");
    EXPECT_EQ(sent[0].path, "/param.cgi");
    EXPECT_EQ(sent[0].query.at("action"), "ddns");
    EXPECT_EQ(sent[0].query.at("server"), "ddns2.example.com");
    EXPECT_EQ(sent[0].query.at("host"), "front door");
    EXPECT_EQ(sent[0].query.at("uid"), "lobbyuser");
    EXPECT_EQ(sent[0].query.at("pwd"), "dd&ns pw");
    // Nothing was written by the test.
    EXPECT_EQ(systemXml().m_F_s_GetValue("/root/system/network/DDNS", "Host", ""), "lobby");
}

// The shown text is what lies between the first "=" and a second one, if there is one, with the
// blanks around it removed: "=ok" is cut off in the second case. A reply without "=" or without
// Msg empties the field, while a failed request shows "Unknow", as at opening.
INSTANTIATE_TEST_SUITE_P(
    Replies, DdnsTest,
    ::testing::Values(DdnsCase{"LabelWithBlanks", "<root><Msg>Current IP =  203.0.113.9 </Msg></root>", "203.0.113.9"},
                      DdnsCase{"UpToASecondEquals", "<root><Msg>IP=10.0.0.1=ok</Msg></root>", "10.0.0.1"},
                      DdnsCase{"NoEquals", "<root><Msg>update failed</Msg></root>", ""},
                      DdnsCase{"NoMsg", "<root><Result>0</Result></root>", ""},
                      DdnsCase{"Failure", nullptr, "Unknow"}),
    [](const ::testing::TestParamInfo<DdnsCase>& info) { return std::string(info.param.name); });

TEST_F(NetworkPage, DdnsTestWithoutASelectedServerSendsTheStoredOne) {
    fake.putFile("param.cgi?action=ddns*", "<root><Msg>IP=1.2.3.4</Msg></root>");
    // This name is not in the list, so the combo box has no selection and the request has to fall
    // back on the stored server.
    systemXml().m_F_b_SetValue("/root/system/network/DDNS", "Server", "my.ddns.example");
    open(kNetworkTab);
    const size_t before = fake.requests().size();
    click(child<QPushButton>("DDNSTest"));
    const auto sent = requestsFrom(before);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].query.at("server"), "my.ddns.example");
}

// Through the recorder object's round trip: the edits go up with SystemXML after OK.
TEST_F(NetworkPage, OKUploadsTheEditsInSystemXml) {
    // The steps are queued before OnMenuSystemSetting() raises the sheet. The callback edits the
    // page and must press OK itself, which leads on to the upload message expected next.
    expectSheetOnTab(kNetworkTab,
                     [](CDlgSetupPageSystemSetting* s, QWidget* page) {
                         page->findChild<IpAddressEdit*>("SubMask")->setAddress("255.255.0.0");
                         page->findChild<QCheckBox*>("isPPPOE")->click();
                         page->findChild<QLineEdit*>("PPPOEPassword")->setText("pp&p");
                         page->findChild<QCheckBox*>("TraversalEnable")->click();
                         page->findChild<QLineEdit*>("MaxPort")->setText("8200");
                         page->findChild<QComboBox*>("DDNSServer")->setCurrentIndex(0);
                         s->okButton()->click();
                     })
        .expectBox(QStringLiteral("Information"),
                   QStringLiteral("Upload Setting Now. Please Waiting About 60 Seconds."));
    embedded()->OnMenuSystemSetting();
    EXPECT_EQ(answerer.pending(), 0u);

    const auto raw = fake.requests();
    ASSERT_FALSE(raw.empty());
    // The last recorded request must be the SystemXML upload, so an upload added after it would
    // break this test.
    const DecodedRequest last = decodeRequest(raw.back());
    ASSERT_EQ(last.query.at("action"), "UpdateSystem");
    const CXmlObj posted = postedDocument(raw.back());
    struct Entry {
        const char* element;
        const char* attr;
        const char* value;
    };
    // Edited and untouched values are mixed on purpose: SubMask and MaxPort must carry the edits,
    // while IPAddress, DHCPType and RTSPPort must come back as they were filled. The fallback "?"
    // makes a missing attribute fail.
    for (const Entry& e : {Entry{"network", "SubMask", "255.255.0.0"}, Entry{"network", "IPAddress", "192.168.1.20"},
                           Entry{"network", "DHCPType", "0"}, Entry{"pppoe", "isPPPOE", "1"},
                           Entry{"pppoe", "PPPOEPassword", "pp&p"}, Entry{"UPnP_Traversal", "Enable", "1"},
                           Entry{"UPnP_Traversal", "MaxPort", "8200"}, Entry{"server", "RTSPPort", "554"},
                           Entry{"DDNS", "Server", "ddns1.example.com"}, Entry{"DDNS", "PWD", "dd&ns pw"}})
        EXPECT_EQ(posted.m_F_s_GetValue(std::string(kNetwork) + e.element, e.attr, "?"), e.value)
            << e.element << " " << e.attr;
    // Other parts of the document went up as they came.
    EXPECT_EQ(posted.m_F_s_GetValue("/root/account/USER001", "UserName", ""), "guard");
}

} // namespace
} // namespace dud::test
