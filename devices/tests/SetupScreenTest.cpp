// The recorder setup sheets on a real X server (Xvfb at 1024 x 768, no window manager), opened
// the way the console opens them against the fake recorder: each opens wholly inside the screen
// once its first page has filled it. Skipped under the offscreen platform.
#include "NvrTestSupport.h"
#include "SetupTestSupport.h"

#include <common/AppWindows.h>
#include <consoleshared/BusyState.h>
#include <devices/CWndNvrEmbedded.h>
#include <devices/RegisterSetupPages.h>
#include <fakenvr/FakeNvr.h>

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace dud::test {
namespace {

TEST(SetupScreen, TheRecorderSheetsOpenInsideTheScreen) {
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        GTEST_SKIP() << "needs an X server";
    dud::common::setUpAppWindows(); // as the console's main does
    FakeNvr fake;
    ASSERT_TRUE(fake.start());
    serveSetupFixtures(fake);
    dud::devices::registerSetupPages();
    QWidget frame;
    NvrPtr nvr = makeNvr(1, &frame);
    nvr->m_F_n_Init(fakeNvrInit(fake.port()));
    auto* embedded = static_cast<CWndNvrEmbedded*>(nvr.get());
    struct Sheet {
        const char* name;
        std::function<void()> open;
    };
    const Sheet sheets[] = {
        {"System Setting", [&] { embedded->OnMenuSystemSetting(); }},
        {"System Management", [&] { embedded->OnMenuSystemManagement(); }},
    };
    for (const Sheet& s : sheets) {
        SCOPED_TRACE(s.name);
        // Once the sheet is up, filled and settled, look at it and leave it with Cancel.
        QRect outer, area;
        int shownPolls = 0;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* sheet = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!sheet || !sheet->isVisible() || dud::consoleshared::BusyState::active() || ++shownPolls < 5)
                return;
            poll.stop();
            outer = sheet->frameGeometry();
            area = sheet->screen()->availableGeometry();
            sheet->reject();
        });
        poll.start(100);
        s.open();
        poll.stop();
        ASSERT_FALSE(outer.isNull()) << "no sheet came up";
        EXPECT_TRUE(area.contains(outer)) << outer.x() << "," << outer.y() << " " << outer.width() << "x"
                                          << outer.height() << " on " << area.width() << "x" << area.height();
    }
}

} // namespace
} // namespace dud::test
