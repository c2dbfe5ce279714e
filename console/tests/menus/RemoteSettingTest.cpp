// The recorder pane's "Remote Setting": the embedded recorder object's own remote setup menu at
// the cursor, and through it the "System Setting" sheet against the fake recorder, end to end.

#include "MenuTestSupport.h"

#include <consoleshared/CWinAES_DUD.h>
#include <devices/CDlgSetupPageSystemSetting.h>
#include <devices/CNvrSetupSheets.h>
#include <devices/CWndNvrEmbedded.h>
#include <devices/RegisterSetupPages.h>
#include <fakenvr/FakeNvr.h>
#include <testsupport/ModalAnswerer.h>

#include <QApplication>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <sstream>

namespace dud::test {
namespace {

// Binary mode keeps the line endings as they are in the fixture. A file that cannot be opened
// gives an empty string and no error.
std::string setupFixture(const std::string& name) {
    std::ifstream in(sourceDir() + "/devices/tests/fixtures/setup/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The five documents the exchange downloads, in its order, by request and fixture file.
const char* const kDocuments[5][2] = {
    {"cgi-bin/param.cgi?action=systeminfo", "systeminfo.xml"},
    {"cgi-bin/SyncSetting.cgi?action=SystemXML", "SystemXML.xml"},
    {"cgi-bin/SyncSetting.cgi?action=ScheduleXML", "ScheduleXML.xml"},
    {"cgi-bin/SyncSetting.cgi?action=CameraXML", "CameraXML.xml"},
    {"cgi-bin/SyncSetting.cgi?action=EMailXML", "EMailXML.xml"},
};

// Writes one recorder of Type 1, N003, and one of Type 0, N004, both on the fake recorder's port.
// The fake must already be running, since its port goes into the text.
std::string recorders(uint16_t port) {
    // The start-up (run by any event loop) logs in by itself.
    return R"(<root><Login Auto="1" AutoUID=")" + CWinAES_DUD::s_F_s_Encrypt("admin") + R"(" AutoPWD=")" +
           CWinAES_DUD::s_F_s_Encrypt("tessmor") + R"("/><NVR><N003 Name="embedded" Type="1" CamCount="1" IP="127.0.0.1" HttpPort=")" +
           std::to_string(port) + R"(" UID="admin" PWD=")" + CWinAES_DUD::s_F_s_Encrypt("secret") +
           R"("><C000 Name="c" Enable="1"/></N003><N004 Name="pc" Type="0" CamCount="0" IP="127.0.0.1" HttpPort=")" +
           std::to_string(port) + R"("/></NVR></root>)";
}

// Chooses the item with command `command` of the next popup menu by a mouse click, as an operator
// would, and keeps the texts of the menu it saw.
class PopupChooser {
public:
    // A popup menu runs its own event loop, and the code that opened it is stuck until it closes.
    // The timer keeps firing inside that loop, so the chooser must be created before the menu is
    // opened. It polls every 10 ms until a visible popup is there.
    explicit PopupChooser(int command) {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this, command] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible())
                return;
            // Stopped before the click, because the click can run the chosen action with its own
            // dialogs. Another tick in there would take the next popup for this one.
            m_timer.stop();
            for (QAction* a : menu->actions()) {
                // The loop does not end at the chosen entry, so texts also holds the entries that
                // follow it.
                texts.push_back(a->text().toStdString());
                if (a->data().toInt() == command)
                    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
            }
        });
        m_timer.start();
    }
    std::vector<std::string> texts;

private:
    QTimer m_timer;
};

class RemoteSetting : public MenuFrame {
protected:
    // The order matters: the port is known only once the fake has started, and the configuration
    // needs it. The "Update*" pattern answers all four uploads with one entry.
    void SetUp() override {
        ASSERT_TRUE(fake.start());
        for (const auto& doc : kDocuments)
            fake.putFile(doc[0], setupFixture(doc[1]));
        fake.putFile("cgi-bin/SyncSetting.cgi?action=Update*", "OK");
        installSystemXml(recorders(fake.port()));
        devices::registerSetupPages();
    }
    // The registration is static and outlives the fixture, so it is cleared for the tests that run
    // later in the same process.
    void TearDown() override { CNvrSetupSheets::s_S_Register(nullptr); }

    // Reduces each recorded request to method, path and query, such as "GET
    // /cgi-bin/param.cgi?action=systeminfo". Headers and bodies are left out, so only the kind and
    // order of the requests are compared.
    std::vector<std::string> requestLines() const {
        std::vector<std::string> out;
        for (const std::string& raw : fake.requests()) {
            const DecodedRequest r = decodeRequest(raw);
            std::string query;
            for (const auto& [name, value] : r.query)
                query += (query.empty() ? "?" : "&") + name + "=" + value;
            out.push_back(r.method + " " + r.path + query);
        }
        return out;
    }

    FakeNvr fake;
};

TEST_F(RemoteSetting, OpensTheSystemSettingSheetThroughTheRecorderMenuAndUploadsAfterOK) {
    CMainFrame frame(folder.bin);
    setRights("111111111");
    CNVRView* pane = frame.m_F_p_GetNvrView();
    int hooked = 0;
    // The hook receives the recorder object before its menu is used, the one chance to shorten the
    // restart wait to 200 ms. hooked is checked afterwards, since a hook that never ran would skip
    // the checks inside it unnoticed.
    pane->m_S_SetRemoteSettingHook([&](CWndNvrBase& nvr) {
        ++hooked;
        auto* embedded = dynamic_cast<CWndNvrEmbedded*>(&nvr);
        ASSERT_NE(embedded, nullptr);
        EXPECT_EQ(embedded->m_F_r_GetNvrInit().m_nHttpPort, fake.port());
        embedded->m_S_SetRestartWaitMs(200);
    });

    int tabs = 0;
    ModalAnswerer answerer;
    answerer.tolerate(QStringLiteral("NvrWait"))
        .expectDialog(QStringLiteral("System Setting"),
                      [&](QDialog* dialog) {
                          auto* sheet = dynamic_cast<CDlgSetupPageSystemSetting*>(dialog);
                          ASSERT_NE(sheet, nullptr);
                          tabs = sheet->tabControl()->count();
                          auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("1"));
                          ASSERT_NE(ok, nullptr);
                          ok->click();
                      })
        .expectBox(QStringLiteral("Information"), QStringLiteral("Upload Setting Now. Please Waiting About 60 Seconds."));
    PopupChooser chooser(CWndNvrEmbedded::kCmdSystemSetting);

    std::unique_ptr<QMenu> menu = pane->m_F_p_BuildContextMenu(recorderItem(*pane, "N003"));
    ASSERT_NE(menu, nullptr);
    QAction* entry = findCommand(*menu, 1606);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), "Remote Setting");
    ASSERT_TRUE(entry->isEnabled());
    // Popup, sheet, message box and uploads all happen inside this call. The hook, the answerer
    // and the chooser must therefore be in place before it, and the checks below can read the
    // results without waiting.
    entry->trigger();

    EXPECT_EQ(hooked, 1);
    EXPECT_EQ(chooser.texts, (std::vector<std::string>{"System Setting", "System Management", "Event Setting"}));
    EXPECT_EQ(answerer.pending(), 0u);
    EXPECT_EQ(tabs, 8);
    // Five downloads come first, then the uploads in the reverse order of their downloads, with
    // the system settings last. The first document, systeminfo, is only read and has no upload.
    std::vector<std::string> expected;
    for (const auto& doc : kDocuments)
        expected.push_back(std::string("GET /") + doc[0]);
    for (const char* update : {"UpdateEMail", "UpdateCamera", "UpdateSchedule", "UpdateSystem"})
        expected.push_back(std::string("POST /cgi-bin/SyncSetting.cgi?action=") + update);
    EXPECT_EQ(requestLines(), expected);
}

TEST_F(RemoteSetting, IsOfferedForEmbeddedRecordersUnderTheRecorderSettingRightOnly) {
    CMainFrame frame(folder.bin);
    CNVRView* pane = frame.m_F_p_GetNvrView();
    setRights("111111111");
    std::unique_ptr<QMenu> pc = pane->m_F_p_BuildContextMenu(recorderItem(*pane, "N004"));
    ASSERT_NE(pc, nullptr);
    EXPECT_EQ(findCommand(*pc, 1606), nullptr);

    // Only the right at position 3 is taken away. The entry stays in the menu but is disabled, and
    // running the command directly is refused too, whereas the recorder of Type 0 has no such
    // entry at all.
    setRights("111011111");
    std::unique_ptr<QMenu> embedded = pane->m_F_p_BuildContextMenu(recorderItem(*pane, "N003"));
    ASSERT_NE(embedded, nullptr);
    QAction* entry = findCommand(*embedded, 1606);
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(entry->isEnabled());
    EXPECT_FALSE(pane->m_F_b_RunCommand(1606));
    EXPECT_TRUE(fake.requests().empty()) << "nothing is asked of the recorder";
}

} // namespace
} // namespace dud::test
