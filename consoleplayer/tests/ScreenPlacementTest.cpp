// The console player's window, whose size the program chooses, on a real X server (Xvfb at
// 1024 x 768 and at 1920 x 1080, no window manager): it opens wholly inside the available area
// of its monitor. Skipped under the offscreen platform, whose one screen is no desktop.
#include "FakeEngine.h"
#include "PlayerFixture.h"

#include <consoleplayer/CMainFrame.h>
#include <consoleplayer/CQuilletApp.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace dud::test {
namespace {

TEST(ScreenPlacement, ThePlayerWindowOpensInsideTheScreen) {
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        GTEST_SKIP() << "needs an X server";
    installPlayerSystemXml();
    CQuilletApp app;
    app.m_S_SetEngine(std::make_unique<FakeEngine>());
    CMainFrame frame;
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    // The menus are built a moment after the start and may widen the window.
    QTest::qWait(CMainFrame::vs_nRebuildMs + 200);
    const QRect area = frame.screen()->availableGeometry();
    const QRect outer = frame.frameGeometry();
    EXPECT_TRUE(area.contains(outer)) << outer.x() << "," << outer.y() << " " << outer.width() << "x"
                                      << outer.height() << " on " << area.width() << "x" << area.height();
}

} // namespace
} // namespace dud::test
