// Opens a recorder setup sheet the way the console does, against the fake recorder serving the
// setup fixtures, and saves a grab of the real window. For the documentation:
//   xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb SetupShot system-setting <out.png>
// Sheets: "system-setting" (the "System Setting" sheet as it opens), "schedule", "network" and
// "system" (the sheet on its Schedule, Network or System tab).
#include "NvrTestSupport.h"
#include "SetupTestSupport.h"

#include <devices/CWndNvrEmbedded.h>
#include <devices/RegisterSetupPages.h>

#include <fakenvr/FakeNvr.h>
#include <testsupport/TestEnvironment.h>

#include <QApplication>
#include <QDialog>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    // A private configuration folder and namespace: never a running console's.
    dud::test::setUpProcessEnvironment();
    QApplication app(argc, argv);
    const std::string sheetName = argc >= 3 ? argv[1] : "";
    const int tab = sheetName == "system-setting" ? 0
                    : sheetName == "schedule"     ? 1
                    : sheetName == "network"      ? 2
                    : sheetName == "system"       ? 3
                                                  : -1;
    if (tab < 0) {
        std::fprintf(stderr, "usage: SetupShot system-setting|schedule|network|system <out.png>\n");
        dud::test::cleanUpProcessEnvironment();
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[2]);
    int result = 1;
    {
        dud::test::FakeNvr fake;
        if (!fake.start()) {
            std::fprintf(stderr, "SetupShot: the fake recorder did not start\n");
            dud::test::cleanUpProcessEnvironment();
            return 1;
        }
        dud::test::serveSetupFixtures(fake);
        dud::devices::registerSetupPages();
        QWidget frame;
        dud::test::NvrPtr nvr = dud::test::makeNvr(1, &frame);
        nvr->m_F_n_Init(dud::test::fakeNvrInit(fake.port()));

        // Once the sheet is up and painted, grab it and leave it with Cancel.
        QTimer poll;
        int shownPolls = 0;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* sheet = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!sheet || !sheet->isVisible() || ++shownPolls < 5)
                return;
            if (auto* tabs = sheet->findChild<QTabWidget*>(QStringLiteral("TabControl")); tabs && tabs->currentIndex() != tab) {
                tabs->setCurrentIndex(tab);
                shownPolls = 0;
                return;
            }
            poll.stop();
            result = sheet->grab().save(out) ? 0 : 1;
            sheet->reject();
        });
        poll.start(100);
        static_cast<CWndNvrEmbedded*>(nvr.get())->OnMenuSystemSetting();
    }
    if (result != 0)
        std::fprintf(stderr, "SetupShot: no sheet was grabbed\n");
    dud::test::cleanUpProcessEnvironment();
    return result;
}
