// The recorder's web page: the address from system.xml or from the KIRV look-up, built apart
// (scheme, host, port) and opened only when valid; the look-up keeps the GUI thread running.

#include "MenuTestSupport.h"

#include <consoleshared/CWinAES_DUD.h>
#include <fakenvr/FakeNvr.h>
#include <platform/SettingsStore.h>
#include <testsupport/WaitFor.h>

#include <QDesktopServices>
#include <QSignalSpy>
#include <QTimer>
#include <QUrl>

namespace dud::test {
namespace {

// Takes the place of the browser: while it lives, QDesktopServices hands http addresses to open().
// The handler is found by the slot's name, which is why the class needs Q_OBJECT and the moc
// include at the end. It is registered for the whole process, so the destructor must remove it
// before the object is gone.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher() { QDesktopServices::setUrlHandler("http", this, "open"); }
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler("http"); }
    std::vector<std::string> opened;

public slots:
    void open(const QUrl& url) { opened.push_back(url.toString().toStdString()); }
};

// The port is passed as text so that a case can write values no port can have, such as "-5".
std::string recorder(const std::string& ip, const std::string& port, int dstType = 0, const std::string& kirv = "") {
    // The start-up (run by any event loop) logs in by itself.
    return R"(<root><Login Auto="1" AutoUID=")" + CWinAES_DUD::s_F_s_Encrypt("admin") + R"(" AutoPWD=")" +
           CWinAES_DUD::s_F_s_Encrypt("tessmor") + R"("/><NVR><N003 Name="web" Type="1" CamCount="1" IP=")" + ip + R"(" HttpPort=")" + port +
           R"(" DstType=")" + std::to_string(dstType) + R"(" KIRV=")" + kirv + R"(" UID="admin" PWD=")" +
           CWinAES_DUD::s_F_s_Encrypt("secret") + R"("><C000 Name="c" Enable="1"/></N003></NVR></root>)";
}

struct AddressCase {
    const char* name;
    const char* ip;
    const char* port;
    const char* opened;   // "" nothing
};
void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name; }

class WebPage : public MenuFrame, public ::testing::WithParamInterface<AddressCase> {};

TEST_P(WebPage, OpensOnlyAValidAddress) {
    const AddressCase& c = GetParam();
    installSystemXml(recorder(c.ip, c.port));
    CMainFrame frame(folder.bin);
    setRights("111111111");
    UrlCatcher catcher;
    // The main menu's command and the pane's own entry open the same page.
    frame.m_S_UpdateCommands();
    ASSERT_TRUE(frame.m_F_b_RunCommand(1703));
    ASSERT_TRUE(frame.m_F_p_GetNvrView()->m_F_b_RunCommand(1602));
    // Two commands ran, so a valid address must appear twice and any other not at all.
    const std::vector<std::string> expected =
        *c.opened ? std::vector<std::string>{c.opened, c.opened} : std::vector<std::string>{};
    EXPECT_EQ(catcher.opened, expected);
}

const AddressCase kAddresses[] = {
    {"Plain", "127.0.0.1", "8080", "http://127.0.0.1:8080"},
    {"HostName", "recorder.local", "80", "http://recorder.local:80"},
    {"PortZero", "127.0.0.1", "0", ""},
    {"PortTooLarge", "127.0.0.1", "70000", ""},
    {"NegativePort", "127.0.0.1", "-5", ""},
    {"EmptyAddress", "", "80", ""},
    {"PathInAddress", "127.0.0.1/admin?x=1", "80", ""},
    {"UserInAddress", "evil@127.0.0.1", "80", ""},
    {"Blank", "127.0.0.1 x", "80", ""},
    {"SchemeInAddress", "file:///etc/passwd", "80", ""},
};
INSTANTIATE_TEST_SUITE_P(Addresses, WebPage, ::testing::ValuesIn(kAddresses),
                         [](const auto& info) { return std::string(info.param.name); });

class KirvWebPage : public MenuFrame {
protected:
    // Only the host can be stored here. The port is not known until open() has started its fake
    // service.
    void SetUp() override {
        dud::platform::SettingsStore store("Vessamon");
        ASSERT_TRUE(store.setValue("KIRV", "Host", "127.0.0.1"));
    }
    // Runs 1703 with the look-up service answering `reply` after a delay; the ticks of a GUI
    // timer meanwhile.
    int open(const std::string& reply, std::vector<std::string>& opened) {
        FakeNvr kirv;
        kirv.putFile("kirv/request.php", reply);
        EXPECT_TRUE(kirv.start({"--path-delay-ms", "kirv/request.php*", "1000"}));
        EXPECT_TRUE(dud::platform::SettingsStore("Vessamon").setValue("KIRV", "Port", kirv.port()));
        // The empty address and port 0 open nothing by themselves, as the cases above show, so a
        // page that opens can only come from the look-up's answer.
        installSystemXml(recorder("", "0", 2, "AB12"));
        CMainFrame frame(folder.bin);
        QSignalSpy started(&frame, &CMainFrame::startUpDone);
        frame.show();
        // Waits for the start-up with its automatic login, so that none of it falls into the time
        // in which ticks are counted.
        EXPECT_TRUE(started.wait(dud::test::kHangMs));
        UrlCatcher catcher;
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        // At 20 ms a tick, the 1000 ms delay leaves room for about 50. A look-up that blocked the
        // GUI thread would leave none, because timers fire only while events are handled.
        ticker.start(20);
        EXPECT_TRUE(frame.m_F_b_RunCommand(1703));
        ticker.stop();
        EXPECT_EQ(kirv.requests().size(), 1u);
        opened = catcher.opened;
        return ticks;
    }
};

TEST_F(KirvWebPage, TheLookUpRunsOffTheGuiThreadAndItsAnswerIsOpened) {
    std::vector<std::string> opened;
    // Five is far below the possible 50, so a slow machine still passes while a blocked thread
    // does not.
    EXPECT_GE(open("http://127.0.0.9:8123", opened), 5);
    EXPECT_EQ(opened, std::vector<std::string>{"http://127.0.0.9:8123"});
}

TEST_F(KirvWebPage, AFailedLookUpOpensNothing) {
    std::vector<std::string> opened;
    // The service does answer, but its text is no address. The tick count does not matter here and
    // is dropped.
    open("no such id", opened);
    EXPECT_TRUE(opened.empty());
}

} // namespace
} // namespace dud::test

#include "WebPageTest.moc"
