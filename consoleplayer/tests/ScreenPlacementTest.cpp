// The console player's windows on a real X server (Xvfb at 1024 x 768 and at 1920 x 1080, no
// window manager): each opens wholly inside the available area of its monitor. With a window
// manager on the display, the dialogs over the main window and over the full-screen panes are
// drawn and answer Escape. Skipped under the offscreen platform, whose one screen is no desktop.
#include "FakeEngine.h"
#include "PlayerFixture.h"

#include <common/AppWindows.h>
#include <consoleplayer/CAboutDlg.h>
#include <consoleplayer/CMainFrame.h>
#include <consoleplayer/CQuilletApp.h>
#include <consoleplayer/CQuilletView.h>
#include <consoleplayer/CSimpleSearchDlg.h>
#include <panes/CCMS_PB_WndCtrl.h>
#include <testsupport/UnderWindowManager.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace dud::test {
namespace {

class ScreenPlacement : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() == QLatin1String("offscreen"))
            GTEST_SKIP() << "needs an X server";
        dud::common::setUpAppWindows(); // as the program's main does
        installPlayerSystemXml();
        app = std::make_unique<CQuilletApp>();
        app->m_S_SetEngine(std::make_unique<FakeEngine>());
        frame = std::make_unique<CMainFrame>();
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        // The menus are built a moment after the start and may widen the window.
        QTest::qWait(CMainFrame::vs_nRebuildMs + 200);
    }

    static void expectInside(QWidget& window, const char* name) {
        const QRect area = window.screen()->availableGeometry();
        const QRect outer = window.frameGeometry();
        EXPECT_TRUE(area.contains(outer)) << name << ": " << outer.x() << "," << outer.y() << " " << outer.width()
                                          << "x" << outer.height() << " on " << area.width() << "x" << area.height();
    }

    // The dialogs that open over the main window, each made anew.
    struct Dialog {
        const char* name;
        std::function<std::unique_ptr<QDialog>(QWidget*)> make;
    };
    static std::vector<Dialog> dialogs() {
        return {
            {"search", [](QWidget* parent) { return std::make_unique<CSimpleSearchDlg>(0, "Search", parent); }},
            {"about", [](QWidget* parent) { return std::make_unique<CAboutDlg>(parent); }},
        };
    }

    std::unique_ptr<CQuilletApp> app;
    std::unique_ptr<CMainFrame> frame;
};

TEST_F(ScreenPlacement, ThePlayerWindowAndItsDialogsOpenInsideTheScreen) {
    if (dud::test::underWindowManager())
        GTEST_SKIP() << "the window manager places the windows";
    expectInside(*frame, "main window");
    for (const Dialog& d : dialogs()) {
        std::unique_ptr<QDialog> dialog = d.make(frame.get());
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get())) << d.name;
        expectInside(*dialog, d.name);
    }
}

TEST_F(ScreenPlacement, DialogsAnswerUnderAWindowManagerOverTheWindowAndOverTheFullScreenPanes) {
    if (!dud::test::underWindowManager())
        GTEST_SKIP() << "needs a window manager";
    for (const Dialog& d : dialogs()) {
        std::unique_ptr<QDialog> dialog = d.make(frame.get());
        expectAnswersUnderWindowManager(*dialog, d.name);
    }
    // The panes as a frameless window over the whole screen, the main window hidden.
    CCMS_PB_WndCtrl* grid = frame->m_F_p_View()->m_F_p_Grid();
    ASSERT_NE(grid, nullptr);
    grid->m_S_SetFullScreen(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(grid));
    for (const Dialog& d : dialogs()) {
        std::unique_ptr<QDialog> dialog = d.make(grid);
        expectAnswersUnderWindowManager(*dialog, (std::string(d.name) + " over the full-screen panes").c_str());
    }
    grid->m_S_SetFullScreen(false);
}

} // namespace
} // namespace dud::test
