// The console's windows whose size the program chooses, on a real X server (Xvfb at 1024 x 768
// and at 1920 x 1080, no window manager): each opens wholly inside the available area of its
// monitor. Skipped under the offscreen platform, whose one screen is no desktop.
#include "ConsoleFixture.h"
#include "ProgramFolder.h"
#include "divisions/CDivGroupChannlDlg.h"
#include "recorders/CNvrSettingDlg.h"

#include <console/CMainFrame.h>
#include <emap/CDlgEMap.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace dud::test {
namespace {

class ScreenPlacement : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() == QLatin1String("offscreen"))
            GTEST_SKIP() << "needs an X server";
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

    ProgramFolder folder{false};
};

TEST_F(ScreenPlacement, TheConsoleItsMapAndItsLargestDialogsOpenInsideTheScreen) {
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

} // namespace
} // namespace dud::test
