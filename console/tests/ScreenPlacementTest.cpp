// The console's windows on a real X server (Xvfb at 1024 x 768 and at 1920 x 1080, no window
// manager): each opens wholly inside the available area of its monitor. With a window manager on
// the display, the dialogs over the main window, over the full-screen live division and over the
// map are drawn and answer Escape.
// Skipped under the offscreen platform, whose one screen is no desktop.
#include "ConsoleFixture.h"
#include "ProgramFolder.h"
#include "divisions/CDivGroupChannlDlg.h"
#include "menus/CAboutDlg.h"
#include "recorders/CNvrMangDlg.h"
#include "recorders/CNvrSettingDlg.h"

#include <common/AppWindows.h>
#include <console/CLoginDlg.h>
#include <console/CMainFrame.h>
#include <console/CUserManagement.h>
#include <console/CWndDivManager_Live.h>
#include <emap/CDlgEMap.h>
#include <emap/CDlgEMapManagement.h>
#include <emap/CDlgPlaceMang.h>
#include <testsupport/UnderWindowManager.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace dud::test {
namespace {

class ScreenPlacement : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() == QLatin1String("offscreen"))
            GTEST_SKIP() << "needs an X server";
        dud::common::setUpAppWindows(); // as the program's main does
        installFixture("autologin.xml");
    }

    // Shows the window and compares its frame with its monitor's available area.
    static void expectInside(QWidget& window, const char* name) {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window)) << name;
        QCoreApplication::processEvents();
        const QRect area = window.screen()->availableGeometry();
        EXPECT_TRUE(area.contains(window.frameGeometry()))
            << name << ": " << window.frameGeometry().x() << "," << window.frameGeometry().y() << " "
            << window.frameGeometry().width() << "x" << window.frameGeometry().height() << " on " << area.width()
            << "x" << area.height();
    }

    // A dialog that opens over a window, made anew over `parent`.
    struct Dialog {
        const char* name;
        std::function<std::unique_ptr<QDialog>(QWidget*)> make;
    };
    static std::vector<Dialog> consoleDialogs() {
        return {
            {"about", [](QWidget* p) { return std::make_unique<CAboutDlg>(p); }},
            {"login", [](QWidget* p) { return std::make_unique<CLoginDlg>(p); }},
            {"user management", [](QWidget* p) { return std::make_unique<CUserManagement>(p); }},
            {"recorder management", [](QWidget* p) { return std::make_unique<CNvrMangDlg>(p); }},
            {"recorder setting", [](QWidget* p) { return std::make_unique<CNvrSettingDlg>(p); }},
            {"division setting", [](QWidget* p) { return std::make_unique<CDivisionMangChannlDlg>(p); }},
        };
    }
    static std::vector<Dialog> mapDialogs() {
        return {
            {"map management", [](QWidget* p) { return std::make_unique<CDlgEMapManagement>(p); }},
            {"place management", [](QWidget* p) { return std::make_unique<CDlgPlaceMang>(p); }},
        };
    }

    ProgramFolder folder{false};
};

TEST_F(ScreenPlacement, TheConsoleItsMapAndItsLargestDialogsOpenInsideTheScreen) {
    if (underWindowManager())
        GTEST_SKIP() << "the window manager places the windows";
    CMainFrame frame(folder.bin);
    expectInside(frame, "main window");
    CDlgEMap viewer;
    viewer.setAttribute(Qt::WA_DeleteOnClose, false);
    ASSERT_TRUE(viewer.m_F_b_Create(&CAppEnv::s_objEnv));
    expectInside(viewer, "e-map viewer");
    CNvrSettingDlg recorder(&frame);
    expectInside(recorder, "recorder setting");
    CDivisionMangChannlDlg division(&frame);
    expectInside(division, "division setting");
}

TEST_F(ScreenPlacement, EveryOtherDialogOfTheConsoleAndItsMapOpensInsideTheScreen) {
    if (underWindowManager())
        GTEST_SKIP() << "the window manager places the windows";
    CMainFrame frame(folder.bin);
    expectInside(frame, "main window");
    for (const Dialog& d : consoleDialogs()) {
        std::unique_ptr<QDialog> dialog = d.make(&frame);
        expectInside(*dialog, d.name);
    }
    CDlgEMap viewer;
    viewer.setAttribute(Qt::WA_DeleteOnClose, false);
    ASSERT_TRUE(viewer.m_F_b_Create(&CAppEnv::s_objEnv));
    expectInside(viewer, "e-map viewer");
    for (const Dialog& d : mapDialogs()) {
        std::unique_ptr<QDialog> dialog = d.make(&viewer);
        expectInside(*dialog, d.name);
    }
}

TEST_F(ScreenPlacement, DialogsOverTheConsoleAndOverTheMapAnswerUnderAWindowManager) {
    if (!underWindowManager())
        GTEST_SKIP() << "needs a window manager";
    CMainFrame frame(folder.bin);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    for (const Dialog& d : consoleDialogs()) {
        std::unique_ptr<QDialog> dialog = d.make(&frame);
        expectAnswersUnderWindowManager(*dialog, d.name);
    }
    // The live division as a frameless window over the whole screen.
    CWndDivCtrl_Base* live = frame.m_F_p_GetDivManager() ? frame.m_F_p_GetDivManager()->m_F_p_GetWndMainDivCtrl() : nullptr;
    ASSERT_NE(live, nullptr);
    live->m_S_FullScreen(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(live));
    for (const Dialog& d : consoleDialogs()) {
        std::unique_ptr<QDialog> dialog = d.make(live);
        expectAnswersUnderWindowManager(*dialog, (std::string(d.name) + " over the full-screen division").c_str());
    }
    live->m_S_FullScreen(false);
    CDlgEMap viewer;
    viewer.setAttribute(Qt::WA_DeleteOnClose, false);
    ASSERT_TRUE(viewer.m_F_b_Create(&CAppEnv::s_objEnv));
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    for (const Dialog& d : mapDialogs()) {
        std::unique_ptr<QDialog> dialog = d.make(&viewer);
        expectAnswersUnderWindowManager(*dialog, d.name);
    }
}

} // namespace
} // namespace dud::test
