/*
 * Runs the exchange of settings with a fake recorder from end to end: the menu command downloads
 * five documents, shows the sheet, and after OK uploads four of them. A test calls start() first,
 * then tells the answerer which dialogs to expect and what to do in them, and only then calls
 * OnMenuSystemSetting(), which returns once those dialogs are done. Afterwards the requests
 * recorded by the fake are compared with the expected list or with the documents in memory. Two
 * tests use RecorderRequest directly, to check the behaviour during a slow request and the results
 * it returns.
 */
#include "SetupPageFixture.h"

#include "src/RecorderRequest.h"

#include <devices/CCamObj_Base.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <sstream>

namespace dud::test {
namespace {

const QString kInformation = QStringLiteral("Information");
const QString kWaiting = QStringLiteral("Upload Setting Now. Please Waiting About 60 Seconds.");

// The recorder object of a fake recorder that serves the fixture documents, with the product's
// sheets registered and no restart wait.
class RoundTrip : public SetupRecorderTest {
protected:
    void start(const std::vector<std::string>& fakeArgs = {}) {
        // A fatal failure inside the base start() leaves just that function; the macro makes this
        // one return too, before the sheets are registered.
        ASSERT_NO_FATAL_FAILURE(SetupRecorderTest::start(fakeArgs));
        registerSheets();
    }
    std::vector<DecodedRequest> decoded() const { return requestsFrom(0); }
    // "GET action" per request.
    std::vector<std::string> summary() const {
        std::vector<std::string> out;
        for (const DecodedRequest& r : decoded()) {
            // The action is added only when the query has one: an upload reads "POST
            // /cgi-bin/SyncSetting.cgi UpdateEMail", while a request without an action ends at the
            // path.
            const auto action = r.query.find("action");
            out.push_back(r.method + " " + r.path + (action == r.query.end() ? "" : " " + action->second));
        }
        return out;
    }
};

// The order counts, since whole lists are compared. These five take positions 0 to 4, so the
// uploads of a run begin at position 5.
const std::vector<std::string> kDownloads = {
    "GET /cgi-bin/param.cgi systeminfo",        "GET /cgi-bin/SyncSetting.cgi SystemXML",
    "GET /cgi-bin/SyncSetting.cgi ScheduleXML", "GET /cgi-bin/SyncSetting.cgi CameraXML",
    "GET /cgi-bin/SyncSetting.cgi EMailXML",
};

// Buttons are looked up by object name; the tests below use "1" for OK and "2" for Cancel. When
// none is found, ASSERT leaves this function before the click.
void clickButton(QDialog* dialog, const char* name) {
    auto* button = dialog->findChild<QPushButton*>(name);
    ASSERT_NE(button, nullptr) << name;
    QTest::mouseClick(button, Qt::LeftButton);
}

TEST_F(RoundTrip, OKUploadsTheFourDocumentsAsTheyAreInMemory) {
    start();
    // Set inside the dialog callback, so the check after the menu command proves that the callback
    // ran on the right kind of sheet.
    bool seen = false;
    answerer
        .expectDialog(QStringLiteral("System Setting"),
                      [&](QDialog* dialog) {
                          auto* sheet = dynamic_cast<CDlgSetupPageSystemSetting*>(dialog);
                          ASSERT_NE(sheet, nullptr);
                          seen = true;
                          EXPECT_EQ(sheet->tabControl()->count(), 8);
                          EXPECT_EQ(sheet->tabControl()->currentIndex(), 0);
                          EXPECT_EQ(sheet->m_arrCamObj.size(), 16u); // MaxCam of the fixture
                          // A page's change in memory goes up with the document.
                          embedded()->m_F_p_GetEMailXml()->m_F_b_SetValue("/root/EMail/Mail001", "Name", "Boss & Co");
                          clickButton(dialog, "1");
                      })
        .expectBox(kInformation, kWaiting);
    embedded()->OnMenuSystemSetting();
    EXPECT_TRUE(seen);
    EXPECT_EQ(answerer.pending(), 0u);

    // Five downloads, then the uploads in the fixed order EMail, Camera, Schedule, System.
    std::vector<std::string> expected = kDownloads;
    for (const char* u : {"UpdateEMail", "UpdateCamera", "UpdateSchedule", "UpdateSystem"})
        expected.push_back(std::string("POST /cgi-bin/SyncSetting.cgi ") + u);
    // Has to be fatal: the code below indexes the raw requests up to position 8.
    ASSERT_EQ(summary(), expected);

    const auto raw = fake.requests();
    // Listed in upload order, so documents[i] belongs to the request at position 5 + i; for
    // example, i = 3 pairs the system document with request 8.
    CXmlObj* documents[4] = {embedded()->m_F_p_GetEMailXml(), embedded()->m_F_p_GetCameraXml(),
                             embedded()->m_F_p_GetScheduleXml(), embedded()->m_F_p_GetSystemXml()};
    for (int i = 0; i < 4; ++i) {
        CXmlObj posted = postedDocument(raw[size_t(5 + i)]);
        ASSERT_TRUE(posted.m_F_b_IsOpen()) << i;
        EXPECT_EQ(posted.m_F_s_GetXML(), documents[i]->m_F_s_GetXML()) << i;
    }
    CXmlObj email = postedDocument(raw[5]);
    // Ampersands and tags inside values must survive the trip: they are escaped in the posted XML
    // and come back as plain text.
    EXPECT_EQ(email.m_F_s_GetValue("/root/EMail/Mail001", "Name", ""), "Boss & Co");
    EXPECT_EQ(email.m_F_s_GetValue("/root/EMail/Mail001", "Remark", ""), "<b>urgent</b>");
    EXPECT_EQ(postedDocument(raw[6]).m_F_s_GetValue("/root/Camera/Cam001", "VEncoderToken_M", ""), "enc0");
    EXPECT_EQ(postedDocument(raw[8]).m_F_s_GetValue("/root/account/USER001", "UserName", ""), "guard");
}

// One way to leave the sheet without OK; the name becomes the suffix of the test name.
struct LeaveCase {
    const char* name;
    void (*leave)(QDialog*);
};

class RoundTripLeft : public RoundTrip, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(RoundTripLeft, LeavingWithoutOKUploadsNothing) {
    start();
    answerer.expectDialog(QStringLiteral("System Setting"), GetParam().leave);
    embedded()->OnMenuSystemSetting();
    EXPECT_EQ(answerer.pending(), 0u);
    // The request list ends with the downloads, so no upload was even attempted.
    EXPECT_EQ(summary(), kDownloads);
}

INSTANTIATE_TEST_SUITE_P(Ways, RoundTripLeft,
                         ::testing::Values(LeaveCase{"Cancel", [](QDialog* d) { clickButton(d, "2"); }},
                                           LeaveCase{"CloseWindow", [](QDialog* d) { d->close(); }}),
                         [](const ::testing::TestParamInfo<LeaveCase>& info) { return std::string(info.param.name); });

TEST_F(RoundTrip, AFailedDownloadShowsTheErrorAndNoSheet) {
    // Makes the third of the five downloads fail, so the two after it show whether the sequence
    // carries on.
    start({"--path-status", "cgi-bin/SyncSetting.cgi?action=ScheduleXML", "500 Internal Server Error"});
    answerer.expectBox(QStringLiteral("Error"), QStringLiteral("Get Setting File Faild, Please Try Again."));
    embedded()->OnMenuSystemSetting();
    EXPECT_EQ(answerer.pending(), 0u);
    // All five are asked for whatever the earlier answers.
    EXPECT_EQ(summary(), kDownloads);
    // The error box is the only dialog that came up; a settings sheet would be listed here by its
    // title.
    EXPECT_EQ(answerer.seen(), (std::vector<QString>{QStringLiteral("Error")}));
}

TEST_F(RoundTrip, UploadsTheRecorderDidNotTakeAreToldByNameAfterTheWait) {
    // Two of the four uploads fail, with different status codes. The report names the documents,
    // not the actions: UpdateCamera appears as CameraXML and UpdateSystem as SystemXML.
    start({"--path-status", "cgi-bin/SyncSetting.cgi?action=UpdateCamera", "500 Internal Server Error",
           "--path-status", "cgi-bin/SyncSetting.cgi?action=UpdateSystem", "404 Not Found"});
    // The fixture normally runs without a restart wait; a short one is needed here to see that the
    // report follows it.
    embedded()->m_S_SetRestartWaitMs(150);
    answerer.expectDialog(QStringLiteral("System Setting"), [](QDialog* d) { clickButton(d, "1"); })
        .expectBox(kInformation, kWaiting)
        .expectBox(QStringLiteral("Error"), QStringLiteral("Upload Setting Faild: CameraXML, SystemXML"));
    embedded()->OnMenuSystemSetting();
    EXPECT_EQ(answerer.pending(), 0u);
    // Every upload was tried, and the wait came before the report.
    EXPECT_EQ(summary().size(), 9u);
    // The order is the point: the sheet, then the information about the wait, and the error last.
    EXPECT_EQ(answerer.seen(), (std::vector<QString>{QStringLiteral("System Setting"), kInformation, kInformation,
                                                     QStringLiteral("Error")}));
}

// While a slow request is under way the GUI thread keeps running its timers, and the open sheet
// refuses a click on its Cancel button.
TEST_F(RoundTrip, TheSheetStaysLiveButRefusesInputDuringARequest) {
    // The trailing * stands for the rest of the query, which holds the camera's values. The delay
    // of 1500 ms leaves room for about 75 ticks of the 20 ms timer, of which the test needs three.
    start({"--path-delay-ms", "cgi-bin/param.cgi?action=detect*", "1500"});
    fake.putFile("cgi-bin/param.cgi?action=detect*", "<root><Camera count=\"1\"/></root>");
    // The sheet is built by hand here, without the downloads of the menu command, so the system
    // information is loaded from the fixture.
    ASSERT_TRUE(embedded()->m_F_p_GetSysInfoXml()->m_F_b_LoadXML(setupFixture("systeminfo.xml")));
    CDlgSetupPageSystemSetting sheet(embedded(), QString(), 0);
    answerer.tolerate(sheet.objectName());
    sheet.show();
    int ticks = 0;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        // Equality, not "at least", so the click is made once, on the third tick.
        if (ticks == 3)
            QTest::mouseClick(sheet.cancelButton(), Qt::LeftButton);
    });
    timer.start();
    stDef_CamConnectInfo camera;
    camera.m_sIP = "127.0.0.9";
    // The ampersand and the equals sign would split the query if sent raw, and the blank and the ü
    // need encoding as well.
    camera.m_sPassword = "p&w=d ü";
    camera.m_nVendorID = 4;
    CXmlObj reply;
    const devices::RecorderRequest request(*embedded());
    // The call returns only with the answer, yet the timer above must fire meanwhile. The limit of
    // 60000 ms is far above the delay, so the request does not time out.
    EXPECT_TRUE(request.getDocument("cgi-bin/param.cgi?action=detect&camid=0&" + CCamObj_Base::s_F_s_CameraQuery(camera),
                                    &reply, 60000));
    timer.stop();
    // Timers ran during the request, the click among them (how many more depends on the load).
    ASSERT_GE(ticks, 3);
    // The click on Cancel fell into the request; had it been taken, the sheet would be closed by
    // now.
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(reply.m_F_n_GetValueInt("/root/Camera", "count", -1), 1);
    // The values went out percent-encoded and come back whole.
    const DecodedRequest sent = decoded().back();
    EXPECT_EQ(sent.query.at("pwd"), "p&w=d ü");
    EXPECT_EQ(sent.query.at("ip"), "127.0.0.9");
    EXPECT_EQ(sent.query.at("vendorid"), "4");
    // Input works again afterwards.
    QTest::mouseClick(sheet.cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet.isVisible());
}

TEST_F(RoundTrip, RequestResultsComeBackFromTheWorker) {
    start({"--path-status", "cgi-bin/upload.cgi", "500 Internal Server Error"});
    fake.putFile("cgi-bin/raw.cgi", "0123456789");
    const devices::RecorderRequest request(*embedded());
    CMemManage raw;
    // A successful getData() returns the number of bytes received, here 10.
    EXPECT_EQ(request.getData("cgi-bin/raw.cgi", &raw, 5000), 10);
    // The length is passed explicitly, so the check does not depend on a terminating zero after
    // the data.
    EXPECT_EQ(std::string(raw.m_F_p_GetStrCHAR(), 10), "0123456789");
    // Failure is a negative number, which cannot be confused with a length.
    EXPECT_EQ(request.getData("cgi-bin/missing.cgi", &raw, 5000), -3);
    EXPECT_EQ(request.post("cgi-bin/SyncSetting.cgi?action=UpdateEMail", "<root/>", 5000), 200);
    // An error status from the server is handed back as it is: post() returns the HTTP code, 200
    // or 500, and not a success flag.
    EXPECT_EQ(request.post("cgi-bin/upload.cgi", "<root/>", 5000), 500);
    // Filled beforehand to show that a failed getDocument() leaves the target as it was, still
    // open and with its old content.
    CXmlObj kept;
    ASSERT_TRUE(kept.m_F_b_LoadXML("<root><Keep/></root>"));
    EXPECT_FALSE(request.getDocument("cgi-bin/missing.cgi", &kept, 5000));
    EXPECT_TRUE(kept.m_F_b_IsOpen());
    EXPECT_EQ(kept.m_F_s_GetXML().find("Keep") != std::string::npos, true);
}

// The pages' edits travel to the recorder with the sheet's OK.

// The document the upload of `action` carried.
CXmlObj posted(const FakeNvr& fake, const std::string& action) {
    // Returns the first match. Each request is decoded into a temporary, so the empty entry that
    // [] creates for a request without an action disappears with it.
    for (const std::string& raw : fake.requests())
        if (decodeRequest(raw).query["action"] == action)
            return postedDocument(raw);
    // ASSERT cannot be used in a function that returns a value, so the failure is recorded and an
    // empty document returned; callers stop at their own check of m_F_b_IsOpen().
    ADD_FAILURE() << "no " << action;
    return {};
}

template <class W>
W* find(QWidget* page, const char* name) {
    // EXPECT takes the place of ASSERT because the function returns a value; the failure message
    // names the widget.
    W* w = page->findChild<W*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
}

TEST_F(RoundTrip, OKSendsTheAccountsTheAddressBookAndTheNotificationAsEdited) {
    start();
    answerer
        .expectDialog(QStringLiteral("System Setting"),
                      [](QDialog* d) {
                          auto* sheet = static_cast<CDlgSetupPageSystemSetting*>(d);
                          // A new account.
                          sheet->setActivePage(4);
                          // Tabs 4, 6 and 7 are each activated before they are edited, because a
                          // page starts when it is first shown and OK applies only started pages.
                          QWidget* users = sheet->page(4);
                          auto* list = find<QTableWidget>(users, "ListUser");
                          // The new account is entered from the last row of the list, and Add must
                          // append it: the upload holds four accounts, with the new one as
                          // USER003.
                          list->selectRow(list->rowCount() - 1);
                          find<QLineEdit>(users, "UserName")->setText(QStringLiteral("auditor"));
                          find<QPushButton>(users, "Add")->click();
                          // Entry 0 of the address book goes.
                          sheet->setActivePage(6);
                          find<QTableWidget>(sheet->page(6), "ListMail")->selectRow(0);
                          find<QPushButton>(sheet->page(6), "Delete")->click();
                          // A notification value.
                          sheet->setActivePage(7);
                          find<QLineEdit>(sheet->page(7), "TcpPort")->setText(QStringLiteral("9100"));
                          // Clicked from inside the callback: it ends the sheet and so lets the
                          // menu command go on to the uploads.
                          sheet->okButton()->click();
                      })
        .expectBox(kInformation, kWaiting);
    embedded()->OnMenuSystemSetting();
    EXPECT_EQ(answerer.pending(), 0u);

    CXmlObj system = posted(fake, "UpdateSystem");
    ASSERT_TRUE(system.m_F_b_IsOpen());
    EXPECT_EQ(system.m_F_n_GetValueInt("/root/account", "count", -1), 4);
    EXPECT_EQ(system.m_F_s_GetValue("/root/account/USER003", "UserName", ""), "auditor");
    EXPECT_EQ(system.m_F_s_GetValue("/root/system/Notification/TCP", "Port", ""), "9100");
    // The box for Attach was not touched, so inverting on load and again on save must give the
    // stored 1 back.
    EXPECT_EQ(system.m_F_s_GetValue("/root/system/Notification/SMTP", "Attach", ""), "1");
    CXmlObj email = posted(fake, "UpdateEMail");
    ASSERT_TRUE(email.m_F_b_IsOpen());
    EXPECT_EQ(email.m_F_n_GetValueInt("/root/EMail", "count", -1), 1);
    // The entries are renumbered after the deletion: the one left moves to Mail000, the count
    // drops to 1, and Mail001 is gone.
    EXPECT_EQ(email.m_F_s_GetValue("/root/EMail/Mail000", "Name", ""), "Manager");
    EXPECT_EQ(email.m_F_s_GetValue("/root/EMail/Mail001", "Name", "<missing>"), "<missing>");
}

// Tab 0 is the one in front when OK is clicked, so the notification page never starts and must not
// rewrite its element.
TEST_F(RoundTrip, ANotificationTabNeverOpenedSendsTheElementAsItCame) {
    start();
    answerer.expectDialog(QStringLiteral("System Setting"), [](QDialog* d) { static_cast<CDlgSetupPageSystemSetting*>(d)->okButton()->click(); })
        .expectBox(kInformation, kWaiting);
    embedded()->OnMenuSystemSetting();
    EXPECT_EQ(answerer.pending(), 0u);
    // A fresh copy of the file the fake serves, independent of the documents the recorder object
    // holds in memory.
    CXmlObj fixture;
    ASSERT_TRUE(fixture.m_F_b_LoadXML(setupFixture("SystemXML.xml")));
    CXmlObj system = posted(fake, "UpdateSystem");
    ASSERT_TRUE(system.m_F_b_IsOpen());
    // Prints just the Notification subtree, so a change made elsewhere in the document by another
    // page does not matter here.
    auto element = [](CXmlObj& doc) {
        pugi::xml_node n = doc.m_F_p_GetDOC()->select_node("/root/system/Notification").node();
        std::ostringstream out;
        n.print(out);
        return out.str();
    };
    EXPECT_EQ(element(system), element(fixture));
    // Guards the comparison above: if the element were absent from both documents, two empty
    // strings would be equal.
    EXPECT_NE(element(system).find("RecycleDays=\"14\""), std::string::npos);
}

} // namespace
} // namespace dud::test
