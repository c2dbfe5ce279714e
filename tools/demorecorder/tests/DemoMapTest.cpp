// The demo configuration's map in the two e-map windows at their opening sizes: every camera the
// demo places lies wholly inside the map area of the viewer and of the setting dialog, and in the
// viewer a camera picked in the tree is drawn highlighted there.
#include "ConsoleConfig.h"

#include <emap/CDlgEMap.h>
#include <emap/CDlgEMapManagement.h>
#include <emap/CWndMapContainer.h>
#include <emap/CWndPosition.h>

#include <consoleshared/CEnvObj.h>

#include <QApplication>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

class DemoMap : public ::testing::Test {
protected:
    void SetUp() override {
        // The demo's sixteen cameras, written where this process's console configuration lives.
        dud::demorecorder::ConsolePlan plan;
        for (int c = 0; c < 16; ++c)
            plan.cameras.push_back("Camera " + std::to_string(c + 1));
        plan.httpPort = 8080;
        plan.rtspPort = 8554;
        plan.recordings = "/nonexistent";
        const char* home = std::getenv("XDG_CONFIG_HOME");
        ASSERT_NE(home, nullptr);
        ASSERT_TRUE(dud::demorecorder::writeConsoleConfig(home, plan));
        ASSERT_EQ(env.m_F_s_GetConfigFolder(), std::string(home) + "/DUD_Data/");
    }

    static void settle() {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }

    // The camera icons the demo places, in the order of Map.xml.
    template <typename Window>
    static std::vector<CWndPosition*> cameras(const Window& window) {
        std::vector<CWndPosition*> out;
        for (int c = 0; CWndPosition* icon = window.m_F_p_FindIcon("/root/Map/P000/C00" + std::to_string(c)); ++c)
            out.push_back(icon);
        return out;
    }

    // The icon lies wholly inside the map area, and the map area inside the window.
    static void expectInside(const QWidget& window, const CWndMapContainer& map, const CWndPosition& icon) {
        EXPECT_TRUE(map.rect().contains(icon.geometry()))
            << icon.m_F_o_GetInfo().sPath << " at " << icon.x() << "," << icon.y() << " " << icon.width() << "x"
            << icon.height() << " in a map of " << map.width() << "x" << map.height();
        EXPECT_TRUE(window.rect().contains(map.geometry()));
    }

    CEnvObj& env = CAppEnv::s_objEnv;
};

TEST_F(DemoMap, EveryPlacedCameraIsInsideTheViewerAndHighlightedFromTheTree) {
    CDlgEMap viewer;
    viewer.setAttribute(Qt::WA_DeleteOnClose, false);
    ASSERT_TRUE(viewer.m_F_b_Create(&env));
    viewer.show();
    settle();
    const std::vector<CWndPosition*> icons = cameras(viewer);
    ASSERT_EQ(icons.size(), 4u);
    QTreeWidget* tree = viewer.m_F_p_GetTree();
    tree->expandAll();
    for (CWndPosition* icon : icons) {
        SCOPED_TRACE(icon->m_F_o_GetInfo().sPath);
        QTreeWidgetItem* item = icon->m_F_o_GetInfo().hItem;
        ASSERT_NE(item, nullptr);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
        settle();
        EXPECT_TRUE(icon->m_F_b_IsSelected());
        EXPECT_TRUE(icon->isVisible());
        expectInside(viewer, *viewer.m_F_p_GetContainer(), *icon);
    }
}

TEST_F(DemoMap, EveryPlacedCameraIsInsideTheSettingDialog) {
    CDlgEMapManagement dialog;
    dialog.m_S_Init(&env);
    dialog.show();
    settle();
    const std::vector<CWndPosition*> icons = cameras(dialog);
    ASSERT_EQ(icons.size(), 4u);
    for (CWndPosition* icon : icons)
        expectInside(dialog, *dialog.m_F_p_GetContainer(), *icon);
}

} // namespace
