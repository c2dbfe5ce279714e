#include "NvrTestSupport.h"

#include <devices/CNvrSetupSheets.h>
#include <devices/CWndNvrEmbedded.h>
#include <devices/CWndNvrPC.h>

#include <fakenvr/FakeNvr.h>
#include <testsupport/TestEnvironment.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>

using dud::test::FakeNvr;
using dud::test::fakeNvrInit;
using dud::test::makeNvr;
using dud::test::NvrPtr;
using dud::test::requestBody;
using dud::test::requestLine;

namespace {

// Setup sheets that record how they were run and answer as told.
class SheetsDouble : public CNvrSetupSheets {
public:
    SheetsDouble() { s_S_Register(this); }
    ~SheetsDouble() override { s_S_Register(nullptr); }

    int32_t m_F_n_RunSystemSetting(CWndNvrEmbedded* nvr, const std::string& title, int32_t firstPage) override {
        ++settingRuns;
        lastTitle = title;
        lastPage = firstPage;
        // The pages see the downloaded documents and change them in place.
        seenModel = nvr->m_F_p_GetSysInfoXml()->m_F_s_GetValue("/root/Local", "Model", "");
        seenOpen = nvr->m_F_p_GetSystemXml()->m_F_b_IsOpen() && nvr->m_F_p_GetScheduleXml()->m_F_b_IsOpen() &&
                   nvr->m_F_p_GetCameraXml()->m_F_b_IsOpen() && nvr->m_F_p_GetEMailXml()->m_F_b_IsOpen();
        nvr->m_F_p_GetSystemXml()->m_F_b_SetValue("/root/General", "Name", "edited");
        return answer;
    }
    void m_S_RunSystemManagement(CWndNvrEmbedded*, const std::string& title, int32_t firstPage) override {
        ++managementRuns;
        lastTitle = title;
        lastPage = firstPage;
    }

    int32_t answer = 1;
    int settingRuns = 0;
    int managementRuns = 0;
    std::string lastTitle;
    int32_t lastPage = -1;
    std::string seenModel;
    bool seenOpen = false;
};

// Answers every modal window that comes up: message boxes are confirmed and their texts kept;
// other modal windows (the wait) are only counted. A GUI-thread timer counts its ticks too, so a
// test sees whether the user interface kept running.
class ModalWatcher {
public:
    ModalWatcher() {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            ++ticks;
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                boxes.push_back(box->text().toStdString());
                box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->accept();
            } else if (modal != lastOther) {
                lastOther = modal;
                ++otherModals;
                ticksAtOther = ticks;
            }
        });
        timer.start();
    }
    QTimer timer;
    std::vector<std::string> boxes;
    QWidget* lastOther = nullptr;
    int otherModals = 0;
    int ticks = 0;
    int ticksAtOther = 0;
};

class EmbeddedSetup : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(dud::test::SuiteFakeNvr::start()); }
    static void TearDownTestSuite() { dud::test::SuiteFakeNvr::stop(); }
    void SetUp() override {
        ASSERT_TRUE(dud::test::SuiteFakeNvr::forCase());
        fake.putFile("cgi-bin/param.cgi?action=systeminfo", "<root><Local MAC=\"m\" Model=\"KX-16\"/></root>");
        fake.putFile("cgi-bin/SyncSetting.cgi?action=SystemXML", "<root><General Name=\"nvr\"/></root>");
        fake.putFile("cgi-bin/SyncSetting.cgi?action=ScheduleXML", "<root><Schedule/></root>");
        fake.putFile("cgi-bin/SyncSetting.cgi?action=CameraXML", "<root><Camera Count=\"0\"/></root>");
        fake.putFile("cgi-bin/SyncSetting.cgi?action=EMailXML", "<root><EMail To=\"a@b\"/></root>");
        // The recorder takes every upload.
        fake.putFile("cgi-bin/SyncSetting.cgi?action=Update*", "OK");
        nvr = makeNvr(1, &parent);
        ASSERT_EQ(nvr->m_F_n_Init(fakeNvrInit(fake.port())), 1);
        embedded()->m_S_SetRestartWaitMs(400);
    }
    CWndNvrEmbedded* embedded() { return static_cast<CWndNvrEmbedded*>(nvr.get()); }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const std::string& r : fake.requests())
            out.push_back(requestLine(r));
        return out;
    }

    FakeNvr& fake = dud::test::SuiteFakeNvr::fake();
    QWidget parent;
    NvrPtr nvr;
};

const std::vector<std::string> kDownloads = {
    "GET /cgi-bin/param.cgi?action=systeminfo HTTP/1.1",
    "GET /cgi-bin/SyncSetting.cgi?action=SystemXML HTTP/1.1",
    "GET /cgi-bin/SyncSetting.cgi?action=ScheduleXML HTTP/1.1",
    "GET /cgi-bin/SyncSetting.cgi?action=CameraXML HTTP/1.1",
    "GET /cgi-bin/SyncSetting.cgi?action=EMailXML HTTP/1.1",
};

} // namespace

TEST(NvrMenu, EmbeddedMenuItemsComeFromTheLanguageFileOrTheirDefaults) {
    NvrPtr nvr = makeNvr(1);
    auto* embedded = static_cast<CWndNvrEmbedded*>(nvr.get());
    auto texts = [](QMenu* menu) {
        std::vector<std::pair<std::string, int>> out;
        for (QAction* a : menu->actions())
            out.emplace_back(a->text().toStdString(), a->data().toInt());
        return out;
    };
    std::unique_ptr<QMenu> menu = embedded->m_F_p_CreateMenu();
    ASSERT_TRUE(menu);
    using Items = std::vector<std::pair<std::string, int>>;
    EXPECT_EQ(texts(menu.get()), (Items{{"System Setting", 2000}, {"System Management", 2001}, {"Event Setting", 2002}}));

    const std::string file = dud::test::tempDir() + "/lang_ENVR_test.xml";
    std::ofstream(file) << "<root><SystemSetting str=\"R\xC3\xA9glage\"/><EventSetting str=\"\xC3\x89v\"/></root>";
    nvr->m_F_b_InitLanguageXml(file);
    menu = embedded->m_F_p_CreateMenu();
    EXPECT_EQ(texts(menu.get()), (Items{{"R\xC3\xA9glage", 2000}, {"System Management", 2001}, {"\xC3\x89v", 2002}}));
    std::string out = "kept";
    EXPECT_EQ(nvr->m_F_n_LoadString("Missing", out, "Default"), 7);
    EXPECT_EQ(out, "Default");
}

TEST(NvrMenu, ChoosingAnyItemOfThePCMenuChangesNothing) {
    FakeNvr fake;
    ASSERT_TRUE(fake.start());
    SheetsDouble sheets;
    NvrPtr nvr = makeNvr(0);
    ASSERT_EQ(nvr->m_F_n_Init(fakeNvrInit(fake.port())), 1);
    std::unique_ptr<QMenu> menu = static_cast<CWndNvrPC*>(nvr.get())->m_F_p_CreateMenu();
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_EQ(menu->actions()[0]->text().toStdString(), "System Setting");
    EXPECT_EQ(menu->actions()[2]->data().toInt(), 2002);
    for (QAction* a : menu->actions())
        a->trigger();
    EXPECT_TRUE(fake.requests().empty());
    EXPECT_EQ(sheets.settingRuns + sheets.managementRuns, 0);
}

TEST_F(EmbeddedSetup, SettingExchangeDownloadsRunsTheSheetAndUploadsAfterOK) {
    SheetsDouble sheets;
    ModalWatcher watcher;
    // Choosing the menu item runs the whole exchange.
    std::unique_ptr<QMenu> menu = embedded()->m_F_p_CreateMenu();
    ASSERT_TRUE(menu);
    menu->actions()[0]->trigger();

    EXPECT_EQ(sheets.settingRuns, 1);
    EXPECT_EQ(sheets.lastTitle, "System Setting");
    EXPECT_EQ(sheets.lastPage, 0);
    EXPECT_EQ(sheets.seenModel, "KX-16");
    EXPECT_TRUE(sheets.seenOpen);

    std::vector<std::string> expected = kDownloads;
    for (const char* u : {"UpdateEMail", "UpdateCamera", "UpdateSchedule", "UpdateSystem"})
        expected.push_back(std::string("POST /cgi-bin/SyncSetting.cgi?action=") + u + " HTTP/1.0");
    EXPECT_EQ(lines(), expected);
    const auto requests = fake.requests();
    ASSERT_EQ(requests.size(), 9u);
    EXPECT_EQ(requestBody(requests[5]), embedded()->m_F_p_GetEMailXml()->m_F_s_GetXML());
    EXPECT_EQ(requestBody(requests[6]), embedded()->m_F_p_GetCameraXml()->m_F_s_GetXML());
    EXPECT_EQ(requestBody(requests[7]), embedded()->m_F_p_GetScheduleXml()->m_F_s_GetXML());
    // The sheet's change goes up.
    EXPECT_NE(requestBody(requests[8]).find("edited"), std::string::npos);

    EXPECT_EQ(watcher.boxes, (std::vector<std::string>{"Upload Setting Now. Please Waiting About 60 Seconds."}));
    // The wait dialog came up, and the user interface kept running behind it.
    EXPECT_EQ(watcher.otherModals, 1);
    EXPECT_GE(watcher.ticks - watcher.ticksAtOther, 3);
}

TEST_F(EmbeddedSetup, AFailedDownloadShowsTheErrorAndOpensNoSheet) {
    SheetsDouble sheets;
    ModalWatcher watcher;
    fake.putFile("cgi-bin/SyncSetting.cgi?action=SystemXML", "<root><General>");
    embedded()->OnMenuSystemSetting();
    // All five are fetched whatever the earlier results.
    EXPECT_EQ(lines(), kDownloads);
    EXPECT_EQ(sheets.settingRuns, 0);
    EXPECT_EQ(watcher.boxes, (std::vector<std::string>{"Get Setting File Faild, Please Try Again."}));
}

TEST_F(EmbeddedSetup, ASheetLeftWithoutOKUploadsNothing) {
    SheetsDouble sheets;
    sheets.answer = 0;
    ModalWatcher watcher;
    embedded()->OnMenuSystemSetting();
    EXPECT_EQ(sheets.settingRuns, 1);
    EXPECT_EQ(lines(), kDownloads);
    EXPECT_TRUE(watcher.boxes.empty());
    EXPECT_EQ(watcher.otherModals, 0);
}

TEST_F(EmbeddedSetup, WithoutSheetsTheSetupItemsDoNothing) {
    embedded()->OnMenuSystemSetting();
    embedded()->OnMenuSystemManagement();
    EXPECT_TRUE(fake.requests().empty());
}

TEST_F(EmbeddedSetup, SystemManagementRunsItsSheetWithoutTransfers) {
    SheetsDouble sheets;
    std::unique_ptr<QMenu> menu = embedded()->m_F_p_CreateMenu();
    menu->actions()[1]->trigger();
    EXPECT_EQ(sheets.managementRuns, 1);
    EXPECT_EQ(sheets.lastTitle, "System Management");
    EXPECT_EQ(sheets.lastPage, 0);
    menu->actions()[2]->trigger(); // event setting does nothing
    EXPECT_EQ(sheets.settingRuns, 0);
    EXPECT_TRUE(fake.requests().empty());
}

TEST_F(EmbeddedSetup, TheObjectIsAHiddenChildWindowOfItsParent) {
    ASSERT_NE(nvr->m_F_p_GetWnd(), nullptr);
    EXPECT_EQ(nvr->m_F_p_GetWnd()->parentWidget(), &parent);
    parent.show();
    EXPECT_FALSE(nvr->m_F_p_GetWnd()->isVisible());
    QPointer<QWidget> wnd = nvr->m_F_p_GetWnd();
    nvr.reset();
    EXPECT_TRUE(wnd.isNull());
}
