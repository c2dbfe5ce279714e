// The division manager under the offscreen platform: screen divisions in their containers,
// requests by division index, the focus across divisions, titles and closing.

#include <testsupport/EventPump.h>
#include <testsupport/SystemXmlScope.h>
#include <testsupport/TestDivCtrl.h>

#include <consoleshared/CEnvObj.h>
#include <consoleshared/CShareMemSystem.h>

#include <testsupport/ChildProcess.h>
#include <testsupport/TestEnvironment.h>
#include <testsupport/WaitFor.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

#include <fstream>
#include <map>
#include <string>

namespace {

using dud::test::settle;

class DivManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        sys = CAppEnv::s_objEnv.m_F_p_GetShmSystem(true);
        ASSERT_NE(sys, nullptr);
        manager = startDivManager(view, QSize(640, 480));
        settle();
    }
    void TearDown() override {
        delete manager;
        CAppEnv::s_objEnv.m_F_p_GetLangXml()->m_xmlLang = language;
    }

    int showScreen(int s) {
        stShowDivOnScreen request{s};
        const int shown = manager->m_F_n_ShowDivOnScreen(request);
        settle();
        return shown;
    }

    // Cameras are added to the configuration in memory: given back at the end.
    dud::test::SystemXmlScope config;
    // The process's language, given back at the end whatever a case loaded (a copy keeps the
    // document it had; a load gives the lookup a new one).
    const CXmlObj language = CAppEnv::s_objEnv.m_F_p_GetLangXml()->m_xmlLang;
    QWidget view;
    TestDivManager* manager = nullptr;
    nsDUD::stDef_SYS_INFO* sys = nullptr;
};

TEST_F(DivManagerTest, MainDivisionAndFocusAfterInit) {
    TestDivCtrl* main = manager->mainDiv();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(manager->parentWidget(), &view);
    EXPECT_FALSE(manager->isVisible());
    EXPECT_EQ(manager->windowTitle(), QStringLiteral("CWndDivManagerBase"));
    EXPECT_TRUE(main->m_F_b_GetMainWndCtrlFlag());
    EXPECT_EQ(main->m_F_n_GetViewCount(), 64);
    EXPECT_EQ(main->geometry(), QRect(0, 0, 640, 480));
    // The first tile holds the focus pointer, without a mark yet.
    EXPECT_EQ(manager->m_F_p_GetFocusViewCH(), main->m_F_p_GetViewCH(0));
    EXPECT_EQ(main->m_F_p_GetViewCH(0)->m_F_n_GetFocusStat(), 0);
    // A click on that tile first marks it all the same.
    manager->m_S_OnClientWndLB_Down(main->m_F_p_GetViewCH(0));
    EXPECT_EQ(main->m_F_p_GetViewCH(0)->m_F_n_GetFocusStat(), 1);
    stDef_WndView_CamInfo info{3, 3, "x"};
    manager->m_S_GetFocusCamInfo(info);
    EXPECT_EQ(info.nNvr, -1);
    EXPECT_EQ(info.nCam, -1);
    EXPECT_EQ(info.sName, QStringLiteral("No Camera"));
    // Moving the main division.
    manager->m_S_Move(-1, RECT{10, 20, 330, 260});
    EXPECT_EQ(main->geometry(), QRect(10, 20, 320, 240));
}

TEST_F(DivManagerTest, RequestsForScreensNotShownAreRefused) {
    const stDef_WndView_CamList cams{{1, 2, "Gate"}};
    for (int s : {5, 0, 9, 10, -2, 100, -100}) {
        manager->m_S_SetQuad(s, 3, &cams);
        manager->m_S_FullScreen(s, true);
        manager->m_S_Move(s, RECT{0, 0, 10, 10});
        manager->m_S_SetDisplayModeAndID(s, 0, "N001");
        int mode = 42;
        std::string id = "kept";
        manager->m_S_GetDisplayModeAndID(s, mode, id);
        EXPECT_EQ(mode, 42);
        EXPECT_EQ(id, "kept");
    }
    for (int s : {10, 11, -1, -2, -100}) {
        stShowDivOnScreen request{s};
        EXPECT_EQ(manager->m_F_n_ShowDivOnScreen(request), 0) << s;
    }
    EXPECT_EQ(manager->createdDivisions, 1) << "only the main division";
    for (int s = 0; s < 10; ++s) {
        EXPECT_EQ(manager->m_F_p_GetScreenDivCtrl(s), nullptr);
        EXPECT_EQ(manager->m_F_p_GetDivContainer(s), nullptr);
    }
    EXPECT_EQ(manager->mainDiv()->m_F_n_GetQuad(), 6);
    EXPECT_FALSE(manager->mainDiv()->m_F_b_IsFullScreen());

    // After showing screen 5 the same request lays it out.
    ASSERT_EQ(showScreen(5), 1);
    manager->m_S_SetQuad(5, 3, &cams);
    EXPECT_EQ(manager->screenDiv(5)->m_F_n_GetQuad(), 3);
    EXPECT_EQ(manager->mainDiv()->m_F_n_GetQuad(), 6);
}

TEST_F(DivManagerTest, ScreenDivisionInItsContainer) {
    // Monitor rectangle 2 of the system record, as the console stores it at start.
    sys->stMonitor[2].set(RECT{100, 50, 740, 530});
    ASSERT_EQ(showScreen(2), 1);
    QWidget* container = manager->m_F_p_GetDivContainer(2);
    TestDivCtrl* division = manager->screenDiv(2);
    ASSERT_NE(container, nullptr);
    ASSERT_NE(division, nullptr);
    EXPECT_TRUE(container->isWindow());
    EXPECT_TRUE(container->isVisible());
    EXPECT_EQ(container->windowTitle(), QStringLiteral("Screen 3"));
    // The window with its frame covers the rectangle; the division fills its client area.
    EXPECT_EQ(container->frameGeometry(), QRect(100, 50, 640, 480));
    const QSize client = container->size();
    EXPECT_EQ(division->parentWidget(), container);
    EXPECT_EQ(division->geometry(), QRect(QPoint(0, 0), client));
    EXPECT_EQ(division->m_F_n_GetViewCount(), 64);
    EXPECT_EQ(division->m_F_p_GetViewCH(63)->geometry().bottomRight(), QPoint(client.width() - 1, client.height() - 1));
    EXPECT_FALSE(division->m_F_b_GetMainWndCtrlFlag());
    EXPECT_EQ(manager->m_F_p_GetFocusViewCH(), division->m_F_p_GetViewCH(0));

    // Resizing the container fits the division again, keeping its layout.
    manager->m_S_SetQuad(2, 1, nullptr);
    container->resize(400, 300);
    settle();
    EXPECT_EQ(division->geometry(), QRect(0, 0, 400, 300));
    EXPECT_EQ(division->m_F_p_GetViewCH(3)->geometry(), QRect(200, 150, 200, 150));
    EXPECT_EQ(division->m_F_n_GetQuad(), 1);

    // Showing it again keeps one container and one division and rebuilds the tiles.
    CCMS_WndView_Base* oldTile = division->m_F_p_GetViewCH(0);
    QPointer<CCMS_WndView_Base> guard(oldTile);
    ASSERT_EQ(showScreen(2), 1);
    EXPECT_EQ(manager->m_F_p_GetDivContainer(2), container);
    EXPECT_EQ(manager->screenDiv(2), division);
    EXPECT_EQ(manager->createdDivisions, 2);
    EXPECT_TRUE(guard.isNull()) << "the tiles were rebuilt";
    EXPECT_EQ(container->frameGeometry(), QRect(100, 50, 640, 480));
    // A third show leaves the container's size as it was: the rebuilt tiles are still placed.
    ASSERT_EQ(showScreen(2), 1);
    EXPECT_EQ(division->m_F_p_GetViewCH(3)->geometry(), QRect(QPoint(client.width() / 2, client.height() / 2),
                                                              QSize(client.width() / 2, client.height() / 2)));
    EXPECT_TRUE(division->m_F_p_GetViewCH(3)->isVisible());
    EXPECT_EQ(manager->m_F_p_GetFocusViewCH(), division->m_F_p_GetViewCH(0));
}

TEST_F(DivManagerTest, TitlesFollowTheLanguage) {
    ASSERT_EQ(showScreen(0), 1);
    ASSERT_EQ(showScreen(2), 1);
    ASSERT_EQ(showScreen(9), 1);
    EXPECT_EQ(manager->m_F_p_GetDivContainer(0)->windowTitle(), QStringLiteral("Screen 1"));
    EXPECT_EQ(manager->m_F_p_GetDivContainer(9)->windowTitle(), QStringLiteral("Screen 10"));
    const std::string path = dud::test::tempDir() + "/lang_de.xml";
    std::ofstream(path) << R"(<?xml version="1.0" encoding="UTF-8"?><root><OtherScreen str="Bildschirm"/></root>)";
    ASSERT_TRUE(CAppEnv::s_objEnv.m_F_p_SetLangXml(path)->m_xmlLang.m_F_b_IsOpen());
    manager->m_F_p_GetDivContainer(9)->close();
    manager->m_S_ChangeLanguage();
    EXPECT_EQ(manager->m_F_p_GetDivContainer(2)->windowTitle(), QStringLiteral("Bildschirm 3"));
    EXPECT_EQ(manager->m_F_p_GetDivContainer(0)->windowTitle(), QStringLiteral("Bildschirm 1"));
    EXPECT_EQ(manager->m_F_p_GetDivContainer(9)->windowTitle(), QStringLiteral("Screen 10")) << "closed";
    // A reopened container takes the text now loaded.
    ASSERT_EQ(showScreen(9), 1);
    EXPECT_EQ(manager->m_F_p_GetDivContainer(9)->windowTitle(), QStringLiteral("Bildschirm 10"));
}

TEST_F(DivManagerTest, ClosingAContainerNotifiesOnceAndKeepsTheObjects) {
    ASSERT_EQ(showScreen(4), 1);
    QWidget* container = manager->m_F_p_GetDivContainer(4);
    TestDivCtrl* division = manager->screenDiv(4);
    EXPECT_EQ(division->resetFocusCalls, 0);
    container->close();
    settle();
    EXPECT_EQ(division->resetFocusCalls, 1);
    EXPECT_FALSE(container->isVisible());
    EXPECT_FALSE(division->m_F_b_HasWindow());
    EXPECT_EQ(manager->m_F_p_GetDivContainer(4), container);
    EXPECT_EQ(manager->screenDiv(4), division);
    // Closed: requests are refused, and closing all does not notify it again.
    manager->m_S_SetQuad(4, 0, nullptr);
    EXPECT_EQ(division->m_F_n_GetQuad(), 6);
    manager->m_S_CloseWnd();
    EXPECT_EQ(division->resetFocusCalls, 1);

    ASSERT_EQ(showScreen(4), 1);
    EXPECT_TRUE(container->isVisible());
    EXPECT_TRUE(division->m_F_b_HasWindow());
    EXPECT_EQ(manager->createdDivisions, 2);
    manager->m_S_SetQuad(4, 0, nullptr);
    EXPECT_EQ(division->m_F_n_GetQuad(), 0);

    // Closing every container through the manager.
    ASSERT_EQ(showScreen(7), 1);
    manager->m_S_CloseWnd();
    EXPECT_EQ(division->resetFocusCalls, 2);
    EXPECT_EQ(manager->screenDiv(7)->resetFocusCalls, 1);
    EXPECT_FALSE(manager->m_F_p_GetDivContainer(7)->isVisible());
    // The main division is untouched by all of it.
    EXPECT_TRUE(manager->mainDiv()->isVisible());
}

TEST_F(DivManagerTest, ClickInAScreenDivisionMovesTheFocusMark) {
    TestDivCtrl* main = manager->mainDiv();
    CCMS_WndView_Base* mainTile = main->m_F_p_GetViewCH(5);
    manager->m_S_OnClientWndLB_Down(mainTile);
    EXPECT_EQ(mainTile->m_F_n_GetFocusStat(), 1);
    ASSERT_EQ(showScreen(1), 1);
    // Showing moved the focus to the screen's first tile.
    EXPECT_EQ(mainTile->m_F_n_GetFocusStat(), 0);
    CCMS_WndView_Base* first = manager->screenDiv(1)->m_F_p_GetViewCH(0);
    EXPECT_EQ(first->m_F_n_GetFocusStat(), 1);

    manager->m_S_OnClientWndLB_Down(mainTile);
    CCMS_WndView_Base* tile = manager->screenDiv(1)->m_F_p_GetViewCH(9);
    tile->m_S_SetCamInfo({2, 7, "Dock"});
    QWidget* display = tile->m_F_p_GetDisplay();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 3), QPointF(display->mapToGlobal(QPoint(3, 3))),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(display, &press);
    EXPECT_EQ(manager->m_F_p_GetFocusViewCH(), tile);
    EXPECT_EQ(tile->m_F_n_GetFocusStat(), 1);
    EXPECT_EQ(mainTile->m_F_n_GetFocusStat(), 0);
    stDef_WndView_CamInfo info;
    manager->m_S_GetFocusCamInfo(info);
    EXPECT_EQ(info.nNvr, 2);
    EXPECT_EQ(info.nCam, 7);
    EXPECT_EQ(info.sName, QStringLiteral("Dock"));
    manager->m_S_OnClientWndLB_Down(nullptr);
    EXPECT_EQ(manager->m_F_p_GetFocusViewCH(), tile);
}

TEST_F(DivManagerTest, ClearCameraReloadsShownDivisions) {
    {
        auto lock = CAppEnv::s_objEnv.m_F_o_LockSysXml();
        CXmlObj* xml = CAppEnv::s_objEnv.m_F_p_GetMemSysXML();
        xml->m_F_b_SetValue("/root/NVR/N003/C001", "Enable", 1);
        xml->m_F_b_SetValue("/root/NVR/N003/C001", "Name", "Quay");
    }
    ASSERT_EQ(showScreen(0), 1);
    ASSERT_EQ(showScreen(1), 1);
    for (int s : {-1, 0, 1}) {
        manager->m_S_SetDisplayModeAndID(s, 0, "N003");
        manager->m_S_SetQuad(s, 1, nullptr);
    }
    manager->m_F_p_GetDivContainer(1)->close();
    {
        auto lock = CAppEnv::s_objEnv.m_F_o_LockSysXml();
        CAppEnv::s_objEnv.m_F_p_GetMemSysXML()->m_F_b_SetValue("/root/NVR/N003/C002", "Enable", 1);
    }
    manager->m_S_ClearCamera();
    auto second = [](CWndDivCtrl_Base* division) {
        stDef_WndView_CamInfo info;
        division->m_F_p_GetViewCH(1)->m_S_GetCamInfo(info);
        return info.nCam;
    };
    EXPECT_EQ(second(manager->mainDiv()), 2);
    EXPECT_EQ(second(manager->screenDiv(0)), 2);
    EXPECT_EQ(second(manager->screenDiv(1)), -1) << "closed: not reloaded";
}

// A second monitor (the offscreen platform configured with two screens) in a child process,
// which sets the platform before its application exists.
TEST(DivManagerScreensTest, ScreenDivisionOnTheSecondMonitor) {
    const std::string config = dud::test::tempDir() + "/screens.json";
    std::ofstream(config) << R"({"screens": [)"
                             R"({"name": "s0", "x": 0, "y": 0, "width": 1280, "height": 720, "logicalDpi": 96},)"
                             R"({"name": "s1", "x": 1280, "y": 0, "width": 1024, "height": 768, "logicalDpi": 96}]})";
    dud::test::ChildProcess child;
    ASSERT_TRUE(child.start(dud::test::testsBinDir() + "/DivScreenChild", {},
                            {"QT_QPA_PLATFORM=offscreen:configfile=" + config}));
    std::map<std::string, std::string> lines;
    while (auto line = child.readLine(dud::test::kHangMs)) {
        if (*line == "done")
            break;
        const size_t colon = line->find(':');
        if (colon != std::string::npos)
            lines[line->substr(0, colon)] = line->substr(colon + 2);
    }
    EXPECT_EQ(child.waitExit(dud::test::kHangMs), 0);
    EXPECT_EQ(lines["screens"], "2");
    EXPECT_EQ(lines["stored"], "1280 0 1024 768");
    EXPECT_EQ(lines["containerframe"], "1280 0 1024 768 s1");
    EXPECT_EQ(lines["title"], "Screen 2");
    // The division fills the client area (the offscreen frame is 2 pixels wide).
    EXPECT_EQ(lines["division"], "0 0 1020 764");
    EXPECT_EQ(lines["tile15"], "765 573 255 191");
    // Full screen stays on the tile's monitor; the main division's goes to the first.
    EXPECT_EQ(lines["fullscreen"], "1280 0 1024 768 s1");
    EXPECT_EQ(lines["back"], "0 0 1020 764 container");
    EXPECT_EQ(lines["mainfull"], "0 0 1280 720 s0");
}

} // namespace
