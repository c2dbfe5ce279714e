// Shows a screen division on the second monitor and reports where its windows went, one
// "key: value" line each, then "done". Started by the manager tests with the offscreen platform
// configured with two screens, which must be set before the application exists.
#include <testsupport/EventPump.h>
#include <testsupport/TestDivCtrl.h>

#include <consoleshared/CEnvObj.h>
#include <consoleshared/CShareMemSystem.h>

#include <common/CSFunc.h>

#include <QApplication>
#include <QScreen>

#include <cstdio>
#include <memory>
#include <string>

namespace {

using dud::test::settle;

void report(const char* key, const QRect& r, const QString& extra = {}) {
    std::printf("%s: %d %d %d %d%s%s\n", key, r.x(), r.y(), r.width(), r.height(), extra.isEmpty() ? "" : " ",
                extra.toUtf8().constData());
    std::fflush(stdout);
}

QString screenName(const QWidget* widget) {
    return widget->screen() ? widget->screen()->name() : QStringLiteral("none");
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    nsDUD::stDef_SYS_INFO* sys = CAppEnv::s_objEnv.m_F_p_GetShmSystem(true);
    if (!sys)
        return 1;
    // The console stores the monitors at start, in the system's order.
    RECT rect{};
    uint8_t count = 0;
    while (count < CShareMemSystem::vs_nMaxMonitor && CSFunc::s_F_n_GetScreenRectByID(count, rect))
        sys->stMonitor[count++].set(rect);
    sys->byMonitorCount = count;
    std::printf("screens: %d\n", count);
    const RECT stored = sys->stMonitor[1].get();
    report("stored", QRect(stored.left, stored.top, stored.width(), stored.height()));

    QWidget view;
    {
        std::unique_ptr<TestDivManager> owner(startDivManager(view, QSize(800, 600)));
        TestDivManager& manager = *owner;
        stShowDivOnScreen request{1};
        if (manager.m_F_n_ShowDivOnScreen(request) != 1)
            return 2;
        settle();
        QWidget* container = manager.m_F_p_GetDivContainer(1);
        CWndDivCtrl_Base* division = manager.m_F_p_GetScreenDivCtrl(1);
        report("containerframe", container->frameGeometry(), screenName(container));
        std::printf("title: %s\n", container->windowTitle().toUtf8().constData());
        report("division", division->geometry());
        manager.m_S_SetQuad(1, 4, nullptr);
        report("tile15", division->m_F_p_GetViewCH(15)->geometry());

        manager.m_S_FullScreen(1, true);
        settle();
        report("fullscreen", division->geometry(), screenName(division));
        manager.m_S_FullScreen(1, false);
        settle();
        report("back", division->geometry(), division->parentWidget() == container ? "container" : "elsewhere");

        manager.m_S_FullScreen(-1, true);
        settle();
        report("mainfull", manager.m_F_p_GetWndMainDivCtrl()->geometry(),
               screenName(manager.m_F_p_GetWndMainDivCtrl()));
        manager.m_S_FullScreen(-1, false);
    }
    std::printf("done\n");
    std::fflush(stdout);
    return 0;
}
