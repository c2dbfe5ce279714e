/*
 * Drives the remote UI dialog against a fake recorder on the local machine and checks what the
 * dialog shows as well as the HTTP request lines the recorder receives. The fixture writes
 * recorder N001 into the environment's system document and a login reply into the fake's root; the
 * dialog reads the first when it opens and takes cameras, layouts and styles from the second.
 * Widgets are reached by object name. A submitted command runs on its own thread, so submit()
 * waits for that thread before it returns. The last two cases go through the entry function, which
 * blocks in a modal dialog until a timer closes it.
 */
#include "NvrTestSupport.h"

#include <devices/CDlgENVR_UI_Ctrl.h>

#include <consoleshared/CEnvObj.h>
#include <consoleshared/CWinAES_DUD.h>

#include <fakenvr/FakeNvr.h>

#include <platform/CancelToken.h>
#include <platform/SettingsStore.h>
#include <testsupport/WaitFor.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using dud::test::FakeNvr;
using dud::test::kNvrPassword;
using dud::test::kNvrUser;
using dud::test::requestLine;

namespace {

// Only a hang takes this long, even on a busy machine.
using dud::test::kHangMs;

// A recorder "N001" in the environment's system document, served by a fake recorder whose login
// information reports the given texts.
class RemoteUI : public ::testing::Test {
protected:
    // The account given here is the one setRecorder() stores for N001, so the fake accepts the
    // dialog's requests.
    static void SetUpTestSuite() {
        ASSERT_TRUE(dud::test::SuiteFakeNvr::start({"--user", kNvrUser, "--password", kNvrPassword}));
    }
    static void TearDownTestSuite() { dud::test::SuiteFakeNvr::stop(); }
    void SetUp() override { ASSERT_TRUE(dud::test::SuiteFakeNvr::forCase()); }

    // Writes both halves a case depends on: the login reply the fake serves and the record the
    // dialog opens. Each "1" in `privilege` gives one camera here, so "111111" makes six, and
    // `deviceFunc` decides the styles. A further call overwrites the same file and keys, so a case
    // can change one value and open again.
    void setRecorder(const char* privilege, const char* deviceFunc, int32_t type = 1, int32_t dstType = 0) {
        fake.putFile("cgi-bin/logininfo.cgi", std::string("<root><Preview_Privilege>") + privilege +
                                                  "</Preview_Privilege><DeviceFunc>" + deviceFunc +
                                                  "</DeviceFunc></root>");
        CXmlObj* sys = env.m_F_p_GetMemSysXML();
        sys->m_F_b_SetValue("/root/NVR/N001", "Type", type);
        sys->m_F_b_SetValue("/root/NVR/N001", "IP", "127.0.0.1");
        sys->m_F_b_SetValue("/root/NVR/N001", "UID", kNvrUser);
        // The document holds the password encrypted; the opened recorder must hold it in plain
        // text again, which OpeningRefusesWhatCannotBeARecorder compares.
        sys->m_F_b_SetValue("/root/NVR/N001", "PWD", CWinAES_DUD::s_F_s_Encrypt(kNvrPassword));
        sys->m_F_b_SetValue("/root/NVR/N001", "HttpPort", int32_t(fake.port()));
        // The cases use 0 for a plain address, 1 for a domain name and 2 for a KIRV look-up with
        // the id stored below.
        sys->m_F_b_SetValue("/root/NVR/N001", "DstType", dstType);
        sys->m_F_b_SetValue("/root/NVR/N001", "KIRV", "AB12");
    }
    // Opens N001 and fills the dialog; the login request is the fake's first.
    void open(const char* privilege, const char* deviceFunc) {
        // The record and the reply must be in place before the dialog opens, and the recorder must
        // be open before m_S_InitDialog() fills the widgets from its login information.
        setRecorder(privilege, deviceFunc);
        ASSERT_TRUE(dialog.m_F_b_OpenRecorder("N001", &env));
        dialog.m_S_InitDialog();
    }
    template <typename T>
    T* child(const char* name) {
        // findChild() gives null for a missing name as well as for a widget of another class, so
        // the message names the widget sought.
        T* w = dialog.findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    std::vector<bool> layoutButtons() {
        std::vector<bool> out;
        for (const char* name : {"layout0", "layout1", "layout2", "layout3"})
            out.push_back(child<QPushButton>(name)->isEnabled());
        return out;
    }
    std::vector<std::pair<std::string, int>> items(const char* name) {
        std::vector<std::pair<std::string, int>> out;
        QComboBox* box = child<QComboBox>(name);
        for (int i = 0; i < box->count(); ++i)
            out.emplace_back(box->itemText(i).toStdString(), box->itemData(i).toInt());
        return out;
    }
    void choose(const char* name, int index) {
        QComboBox* box = child<QComboBox>(name);
        // setCurrentIndex() alone does not emit activated(), which Qt keeps for a choice made by
        // the user, so the signal is emitted by hand. `index` is the row in the list, not the
        // value the row carries.
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
    void clickCell(int cell) {
        QWidget* w = dialog.findChild<QWidget*>(QStringLiteral("cell%1").arg(cell));
        ASSERT_NE(w, nullptr);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        // sendEvent() delivers at once, so the cell has handled the press when this returns.
        QApplication::sendEvent(w, &press);
    }
    // Submits and returns the command the recorder received, once the command's thread has ended:
    // a command given while the previous one still runs is dropped, as a second click would be.
    std::string submit() {
        CHTTP* http = dialog.m_F_p_GetRecorder()->m_F_p_GetHTTP();
        // The token lives on this call's stack while the command's thread holds its address, so
        // the function must not return before that thread has ended.
        dud::platform::CancelToken ended;
        http->m_S_SetFinishedCallback(
            [](int32_t, void* token, void*) { static_cast<dud::platform::CancelToken*>(token)->cancel(); }, &ended,
            nullptr);
        // Counted before the click, so that the wait is met by this command's request and not by
        // the login or an earlier submit.
        const size_t before = fake.requests().size();
        child<QPushButton>("submit")->click();
        const bool received = fake.waitForRequests(before + 1, kHangMs);
        // Without a request there may be no thread to wait for; the wait is then skipped and the
        // empty result fails the caller's comparison.
        EXPECT_TRUE(!received || ended.waitFor(kHangMs)) << "the command's thread did not end";
        // Past its callback the thread is joined here, so the next command finds none running;
        // the release also clears the callback, which points at this call's token.
        http->m_S_Release();
        return received ? requestLine(fake.requests().back()) : std::string();
    }

    FakeNvr& fake = dud::test::SuiteFakeNvr::fake();
    CEnvObj env;
    CDlgENVR_UI_Ctrl dialog;
};

using Items = std::vector<std::pair<std::string, int>>;

// Builds the whole request line to compare with. `cameras` is taken as it stands and needs its
// closing comma: command(0, 1, 0, "0,1,2,3,") ends in
// "fullscreen=0&quad=1&style=0&camarray=0,1,2,3, HTTP/1.1".
std::string command(int fullscreen, int quad, int style, const char* cameras) {
    return "GET /cgi-bin/uictrl.cgi?action=urlctrl&fullscreen=" + std::to_string(fullscreen) +
           "&quad=" + std::to_string(quad) + "&style=" + std::to_string(style) + "&camarray=" + cameras +
           " HTTP/1.1";
}

} // namespace

TEST_F(RemoteUI, SixCamerasEnableOneAndFourAndListSixEntries) {
    open("111111", "0011111111");
    EXPECT_EQ(requestLine(fake.requests().at(0)), "GET /cgi-bin/logininfo.cgi HTTP/1.1");
    // Six cameras fill the four cells of layout 1 but are too few for layouts 2 and 3.
    EXPECT_EQ(layoutButtons(), (std::vector<bool>{true, true, false, false}));
    EXPECT_EQ(items("camera"), (Items{{"1", 0}, {"2", 1}, {"3", 2}, {"4", 3}, {"5", 4}, {"6", 5}}));
    EXPECT_EQ(dialog.m_F_n_GetCellCount(), 6);
    EXPECT_EQ(dialog.m_F_n_GetLayout(), 1);
    EXPECT_EQ(dialog.m_F_n_GetSelectedCamera(), 0);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "NVR Remote UI Setting");
    EXPECT_EQ(child<QCheckBox>("fullScreen")->text().toStdString(), "Full Screen");
    // Only the cells of the 2 x 2 layout show.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(dialog.findChild<QWidget*>(QStringLiteral("cell%1").arg(i))->isVisibleTo(&dialog), i < 4) << i;
}

TEST_F(RemoteUI, SubmitSendsTheLayoutItsCamerasTheStyleAndFullScreen) {
    open("111111", "0011111111");
    EXPECT_EQ(submit(), command(0, 1, 0, "0,1,2,3,"));
    // Camera "6" for the selected first cell.
    choose("camera", 5);
    EXPECT_EQ(dialog.m_F_n_GetCellCamera(0), 5);
    // Cell 0 now shows camera 5, yet this stays 0: it is the number of the selected cell, not of
    // the camera chosen for it.
    EXPECT_EQ(dialog.m_F_n_GetSelectedCamera(), 0);
    child<QCheckBox>("fullScreen")->setChecked(true);
    // Row 2 carries the value 2 only because "0011111111" offers all four styles. With styles left
    // out the two differ: in the list Simple 1, Advanced 3, row 1 carries 3.
    choose("style", 2);
    EXPECT_EQ(submit(), command(1, 1, 2, "5,1,2,3,"));
    // The single view shows cell 0, reset to its own camera.
    child<QPushButton>("layout0")->click();
    EXPECT_EQ(submit(), command(1, 0, 2, "0,"));
}

TEST_F(RemoteUI, CellsFollowClicksResetAndLayoutChanges) {
    // Ten cameras, so that layout 2 is enabled and row 9, a camera other than the cell's own,
    // exists for cell 7.
    open("1111111111", "0011111111");
    child<QPushButton>("layout2")->click();
    clickCell(7);
    EXPECT_EQ(dialog.m_F_n_GetSelectedCamera(), 7);
    EXPECT_EQ(child<QComboBox>("camera")->currentData().toInt(), 7);
    choose("camera", 9);
    EXPECT_EQ(dialog.m_F_n_GetCellCamera(7), 9);
    // The list change does not move the selection.
    EXPECT_EQ(dialog.m_F_n_GetSelectedCamera(), 7);
    child<QPushButton>("resetQuad")->click();
    EXPECT_EQ(dialog.m_F_n_GetCellCamera(7), 7);
    EXPECT_EQ(child<QComboBox>("camera")->currentData().toInt(), 7);
    // Camera 7 is not among the four cells of the 2 x 2 layout: the selection goes back to 0.
    child<QPushButton>("layout1")->click();
    EXPECT_EQ(dialog.m_F_n_GetSelectedCamera(), 0);
    // Cell 3 belongs to both layouts, so unlike cell 7 above it stays selected across the change.
    clickCell(3);
    child<QPushButton>("layout2")->click();
    EXPECT_EQ(dialog.m_F_n_GetSelectedCamera(), 3);
}

TEST_F(RemoteUI, StylesAreOfferedByTheDeviceFuncText) {
    struct Case {
        const char* deviceFunc;
        Items styles;
    };
    // Normal, Simple, Professional and Advanced hang on positions 2, 4, 6 and 8, counted from 0.
    // "0000100010" has a 1 at 4 and 8, hence Simple and Advanced. Six characters are enough for
    // the first two styles, while the five of "00101" offer nothing, although positions 2 and 4
    // hold a 1.
    const Case cases[] = {
        {"0000100010", {{"Simple", 1}, {"Advanced", 3}}},
        {"0011111111", {{"Normal", 0}, {"Simple", 1}, {"Professional", 2}, {"Advanced", 3}}},
        // Positions beyond a short text offer nothing.
        {"0010101", {{"Normal", 0}, {"Simple", 1}, {"Professional", 2}}},
        {"001010", {{"Normal", 0}, {"Simple", 1}}},
        {"00101", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        // A new dialog for each text, so no list entry or button state carries over from the case
        // before. items() reads the fixture's dialog, so the list is read here directly.
        CDlgENVR_UI_Ctrl dlg;
        setRecorder("1111", c.deviceFunc);
        ASSERT_TRUE(dlg.m_F_b_OpenRecorder("N001", &env));
        dlg.m_S_InitDialog();
        QComboBox* box = dlg.findChild<QComboBox*>("style");
        Items got;
        for (int i = 0; i < box->count(); ++i)
            got.emplace_back(box->itemText(i).toStdString(), box->itemData(i).toInt());
        EXPECT_EQ(got, c.styles) << c.deviceFunc;
        // With no style to send, submitting is barred; one style is enough to allow it.
        EXPECT_EQ(dlg.findChild<QPushButton*>("submit")->isEnabled(), !c.styles.empty()) << c.deviceFunc;
    }
}

TEST_F(RemoteUI, MoreThanSixteenCamerasFillSixteenCells) {
    open("11111111111111111111", "0011111111");
    EXPECT_EQ(dialog.m_F_n_GetCameraCount(), 20);
    // Cells stop at 16, the size of the largest layout, while the list keeps all 20 cameras.
    // Cameras 16 to 19 are therefore shown only when chosen for a cell, as 19 is for cell 0 below.
    EXPECT_EQ(dialog.m_F_n_GetCellCount(), 16);
    EXPECT_EQ(items("camera").size(), 20u);
    EXPECT_EQ(layoutButtons(), (std::vector<bool>{true, true, true, true}));
    child<QPushButton>("layout3")->click();
    choose("camera", 19);
    EXPECT_EQ(submit(), command(0, 3, 0, "19,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,"));
}

TEST_F(RemoteUI, FewCamerasNeverSubmitCellsTheRecorderLacks) {
    open("11", "0011111111");
    // Two cameras cannot fill four cells, so only the single view remains and becomes the starting
    // layout. Submitting then names camera 0 alone.
    EXPECT_EQ(layoutButtons(), (std::vector<bool>{true, false, false, false}));
    EXPECT_EQ(dialog.m_F_n_GetLayout(), 0);
    EXPECT_EQ(submit(), command(0, 0, 0, "0,"));
}

TEST_F(RemoteUI, NoLoginInformationMeansNoCamerasNoStylesAndNoSubmit) {
    setRecorder("", "");
    // Must follow setRecorder(), which writes the same file. The text is no complete document, so
    // the login gives nothing, yet opening still succeeds: the record alone decides that.
    fake.putFile("cgi-bin/logininfo.cgi", "<html>");
    ASSERT_TRUE(dialog.m_F_b_OpenRecorder("N001", &env));
    dialog.m_S_InitDialog();
    EXPECT_EQ(dialog.m_F_n_GetCellCount(), 0);
    EXPECT_EQ(layoutButtons(), (std::vector<bool>{false, false, false, false}));
    EXPECT_TRUE(items("camera").empty());
    EXPECT_TRUE(items("style").empty());
    EXPECT_FALSE(child<QPushButton>("submit")->isEnabled());
}

TEST_F(RemoteUI, OpeningRefusesWhatCannotBeARecorder) {
    setRecorder("1111", "0011111111", 5);
    EXPECT_FALSE(dialog.m_F_b_OpenRecorder("N001", &env));
    EXPECT_EQ(dialog.m_F_p_GetRecorder(), nullptr);
    // Type 0 is accepted, so the refusals that follow come from the key or the null environment
    // and not from the type left by the check above.
    setRecorder("1111", "0011111111", 0);
    for (const char* key : {"N01", "X001", "N0011", "N-01", ""})
        EXPECT_FALSE(dialog.m_F_b_OpenRecorder(key, &env)) << key;
    EXPECT_FALSE(dialog.m_F_b_OpenRecorder("N001", nullptr));
    // A recorder given by a domain name opens at its stored address, without a look-up.
    setRecorder("1111", "0011111111", 0, 1);
    ASSERT_TRUE(dialog.m_F_b_OpenRecorder("N001", &env));
    EXPECT_EQ(dialog.m_F_p_GetRecorder()->m_F_r_GetNvrInit().m_sIP, "127.0.0.1");
    EXPECT_EQ(dialog.m_F_p_GetRecorder()->m_F_r_GetNvrInit().m_sPassword, kNvrPassword);
}

TEST_F(RemoteUI, AFailedKirvLookUpOpensNoRecorder) {
    // A second fake plays the look-up service. Its reply holds no address, so with DstType 2
    // opening must fail rather than fall back on the stored 127.0.0.1.
    FakeNvr kirv;
    kirv.putFile("kirv/request.php", "unknown id");
    ASSERT_TRUE(kirv.start());
    dud::platform::SettingsStore store("Vessamon");
    ASSERT_TRUE(store.setValue("KIRV", "Host", "127.0.0.1"));
    ASSERT_TRUE(store.setValue("KIRV", "Port", kirv.port()));
    setRecorder("1111", "0011111111", 1, 2);
    EXPECT_FALSE(dialog.m_F_b_OpenRecorder("N001", &env));
    EXPECT_EQ(dialog.m_F_p_GetRecorder(), nullptr);
    EXPECT_EQ(requestLine(kirv.requests().at(0)), "GET /kirv/request.php?id=AB12 HTTP/1.1");
}

TEST_F(RemoteUI, TheEntryRunsTheDialogModallyOrNotAtAll) {
    setRecorder("1111", "0011111111");
    int shown = 0;
    QTimer closer;
    closer.setInterval(20);
    // gLib_S_RemoteUICtrl() returns only once the dialog is closed. The timer fires inside the
    // dialog's own event loop and clicks "close", so it must be started before the call.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            ++shown;
            dlg->findChild<QPushButton*>("close")->click();
        }
    });
    closer.start();
    gLib_S_RemoteUICtrl("N001", &env);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(requestLine(fake.requests().at(0)), "GET /cgi-bin/logininfo.cgi HTTP/1.1");
    // An unknown recorder: silently nothing.
    gLib_S_RemoteUICtrl("N009", &env);
    gLib_S_RemoteUICtrl(nullptr, &env);
    // The timer is still running, so a dialog opened for these keys would be closed and counted
    // instead of blocking the test.
    EXPECT_EQ(shown, 1);
}

TEST(RemoteUIEntry, TheGuiThreadKeepsRunningWhileTheRecorderIsSlowToAnswer) {
    FakeNvr slow;
    // The delay is a switch given at the start, so this case needs a fake of its own. The record
    // is written by hand below because setRecorder() points at the suite's fake.
    ASSERT_TRUE(slow.start({"--user", kNvrUser, "--password", kNvrPassword, "--path-delay-ms", "cgi-bin/logininfo.cgi", "1500"}));
    slow.putFile("cgi-bin/logininfo.cgi",
                 "<root><Preview_Privilege>1111</Preview_Privilege><DeviceFunc>0011111111</DeviceFunc></root>");
    CEnvObj env;
    CXmlObj* sys = env.m_F_p_GetMemSysXML();
    sys->m_F_b_SetValue("/root/NVR/N001", "Type", 1);
    sys->m_F_b_SetValue("/root/NVR/N001", "IP", "127.0.0.1");
    sys->m_F_b_SetValue("/root/NVR/N001", "UID", kNvrUser);
    sys->m_F_b_SetValue("/root/NVR/N001", "PWD", CWinAES_DUD::s_F_s_Encrypt(kNvrPassword));
    sys->m_F_b_SetValue("/root/NVR/N001", "HttpPort", int32_t(slow.port()));

    // Ticks of a GUI timer before the dialog shows: the request's wait must not stop them.
    int ticksBeforeDialog = 0;
    bool shown = false;
    QTimer ticker;
    ticker.setInterval(20);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            // Another modal dialog may be up during the wait; without a "close" button it is left
            // alone and the tick still counts as one before the dialog.
            if (dlg->findChild<QPushButton*>("close")) {
                shown = true;
                dlg->findChild<QPushButton*>("close")->click();
                return;
            }
        }
        if (!shown)
            ++ticksBeforeDialog;
    });
    ticker.start();
    gLib_S_RemoteUICtrl("N001", &env);
    EXPECT_TRUE(shown);
    // A wait of 1500 ms has room for about 75 ticks of 20 ms. Five are asked for, which a loaded
    // machine can still reach and a blocked GUI thread cannot.
    EXPECT_GE(ticksBeforeDialog, 5);
    ASSERT_FALSE(slow.requests().empty());
    EXPECT_EQ(requestLine(slow.requests().at(0)), "GET /cgi-bin/logininfo.cgi HTTP/1.1");
}
