// The demo configuration's map in the two e-map windows at their opening sizes: every camera the
// demo places lies wholly inside the map area of the viewer and of the setting dialog, and in the
// viewer a camera picked in the tree is drawn highlighted there; and each camera the map places
// stands in the room of the floor plan that bears its name.
#include "ConsoleConfig.h"

#include <emap/CDlgEMap.h>
#include <emap/CDlgEMapManagement.h>
#include <emap/CWndMapContainer.h>
#include <emap/CWndPosition.h>

#include <consoleshared/CEnvObj.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

namespace {

// The pixels of `picture` in `area` darker than halfway from `light` to `dark`: what was drawn
// there, cut to the smallest rectangle holding it.
QImage inkOf(const QImage& picture, QRect area, int light, int dark) {
    QImage ink(area.size(), QImage::Format_Mono);
    ink.fill(0);
    QRect drawn;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(picture.pixel(x, y)) < (light + dark) / 2) {
                ink.setPixel(x - area.left(), y - area.top(), 1);
                drawn |= QRect(x - area.left(), y - area.top(), 1, 1);
            }
    return drawn.isEmpty() ? QImage() : ink.copy(drawn);
}

// How far apart two inks are: the share of their pixels that differ (1 when their sizes differ).
double apart(const QImage& a, const QImage& b) {
    if (a.isNull() || b.isNull() || a.size() != b.size())
        return 1;
    int differ = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            differ += a.pixelIndex(x, y) != b.pixelIndex(x, y);
    return double(differ) / (a.width() * a.height());
}

// The room of `plan` around `spot`: the light pixels reached from it without crossing a wall or
// a letter, as the smallest rectangle holding them.
QRect roomAround(const QImage& plan, QPoint spot) {
    const auto light = [&](QPoint p) { return plan.rect().contains(p) && qGray(plan.pixel(p)) >= 200; };
    std::vector<bool> seen(size_t(plan.width() * plan.height()));
    std::deque<QPoint> next;
    QRect room;
    if (light(spot))
        next.push_back(spot);
    while (!next.empty()) {
        const QPoint p = next.front();
        next.pop_front();
        const size_t at = size_t(p.y() * plan.width() + p.x());
        if (seen[at])
            continue;
        seen[at] = true;
        room |= QRect(p, QSize(1, 1));
        for (const QPoint step : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)})
            if (light(p + step) && !seen[size_t((p + step).y() * plan.width() + (p + step).x())])
                next.push_back(p + step);
    }
    return room;
}

class DemoMap : public ::testing::Test {
protected:
    void SetUp() override {
        // The demo's sixteen cameras, written where this process's console configuration lives.
        dud::demorecorder::ConsolePlan plan;
        for (int c = 0; c < 16; ++c)
            plan.cameras.push_back("Camera " + std::to_string(c + 1));
        names = plan.cameras;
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
    std::vector<std::string> names;   // the cameras' names, in their order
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

// Each camera the map places, as the viewer shows it (its name from the console's camera list),
// stands in the room of the floor plan whose name is drawn as its own and no other camera's.
TEST_F(DemoMap, EveryPlacedCameraStandsInTheRoomNamedForIt) {
    CDlgEMap viewer;
    viewer.setAttribute(Qt::WA_DeleteOnClose, false);
    ASSERT_TRUE(viewer.m_F_b_Create(&env));
    const std::vector<CWndPosition*> icons = cameras(viewer);
    ASSERT_FALSE(icons.empty());
    pugi::xml_document map;
    ASSERT_TRUE(map.load_file((env.m_F_s_GetConfigFolder() + "Map.xml").c_str()));
    const QImage plan(QString::fromStdString(map.child("root").child("Map").child("P000").attribute("MapPath").as_string()));
    ASSERT_FALSE(plan.isNull());
    // The names as the plan draws them, each in a room of its own size, black on white.
    const auto drawn = [&](const std::string& name, QSize size) {
        QImage label(size, QImage::Format_RGB32);
        label.fill(Qt::white);
        QPainter p(&label);
        p.setFont(dud::demorecorder::planLabelFont());
        p.setPen(Qt::black);
        p.drawText(label.rect(), Qt::AlignCenter, QString::fromStdString(name));
        p.end();
        return inkOf(label, label.rect(), 255, 0);
    };
    for (CWndPosition* icon : icons) {
        const auto& info = icon->m_F_o_GetInfo();
        SCOPED_TRACE(info.sName);
        ASSERT_GE(info.nCam, 0);
        ASSERT_LT(size_t(info.nCam), names.size());
        EXPECT_EQ(info.sName, names[size_t(info.nCam)]);
        // Its place in the plan's pixels: the map space is the whole picture stretched.
        const QPoint spot(info.nX * plan.width() / CDlgEMap::vs_nMapSpace, info.nY * plan.height() / CDlgEMap::vs_nMapSpace);
        const QRect room = roomAround(plan, spot);
        ASSERT_GT(room.width() * room.height(), 100 * 100) << "no room around " << spot.x() << "," << spot.y();
        const QImage label = inkOf(plan, room, qGray(plan.pixel(spot)), 0x5a);
        ASSERT_FALSE(label.isNull()) << "the room holding it is not named";
        std::string nearest;
        double nearestApart = 2;
        for (const std::string& name : names) {
            const double d = apart(label, drawn(name, room.size()));
            if (d < nearestApart) {
                nearest = name;
                nearestApart = d;
            }
        }
        EXPECT_EQ(nearest, info.sName) << "its room bears the name of " << nearest;
        EXPECT_LT(nearestApart, 0.1);
    }
}

} // namespace
