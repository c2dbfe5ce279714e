// Screens and the folder chooser, on Qt's offscreen platform with two screens side by side.
#include <common/CSFunc.h>

#include <testsupport/TestEnvironment.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {
// Before the test main makes the application object.
const bool kScreens = [] {
    setenv("QT_QPA_PLATFORM", "offscreen:configfile=" TUNDREL_TEST_DATA "/screens.json", 1);
    return true;
}();
} // namespace

TEST(CSFuncScreen, ScreenRectanglesByNumber) {
    ASSERT_TRUE(kScreens);
    RECT r;
    EXPECT_EQ(CSFunc::s_F_n_GetScreenRectByID(0, r), 1);
    EXPECT_EQ(r, (RECT {0, 0, 1280, 720}));
    EXPECT_EQ(CSFunc::s_F_n_GetScreenRectByID(1, r), 1);
    EXPECT_EQ(r, (RECT {1280, 0, 3200, 1080}));
    const RECT before = r;
    EXPECT_EQ(CSFunc::s_F_n_GetScreenRectByID(2, r), 0);
    EXPECT_EQ(r, before);
}

TEST(CSFuncScreen, WindowIsPlacedOnTheScreenThatHoldsACornerElseTheDesktop) {
    struct Case { QRect geometry; RECT want; };
    const Case cases[] = {
        {QRect(100, 100, 300, 200), RECT {0, 0, 1280, 720}},
        {QRect(2000, 500, 300, 200), RECT {1280, 0, 3200, 1080}},
        {QRect(1200, 800, 300, 200), RECT {1280, 0, 3200, 1080}},   // only a corner on screen 1
        {QRect(5000, 5000, 100, 100), RECT {0, 0, 3200, 1080}},
    };
    for (const Case& c : cases) {
        QWidget w;
        w.setGeometry(c.geometry);
        RECT r;
        CSFunc::s_S_GetWndPlacedScreenRect(&w, r);
        EXPECT_EQ(r, c.want) << c.geometry.x() << "," << c.geometry.y();
    }
}

TEST(CSFuncScreen, FolderChooserGivesTheChosenFolderOrNothing) {
    const QString folder = QString::fromStdString(dud::test::tempDir()) + "/picked";
    ASSERT_TRUE(QDir().mkpath(folder));
    for (bool accept : {true, false}) {
        bool seen = false;
        QTimer::singleShot(50, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            seen = true;
            EXPECT_EQ(dialog->windowTitle(), "Pick one");
            EXPECT_TRUE(dialog->testOption(QFileDialog::ReadOnly));   // no new-folder button
            if (accept) {
                dialog->setDirectory(folder);
                QMetaObject::invokeMethod(dialog, "accept");
            } else {
                dialog->reject();
            }
        });
        const std::string got = CSFunc::s_F_s_GetFolder("Pick one", nullptr, dud::test::tempDir(), "", false);
        EXPECT_TRUE(seen);
        EXPECT_EQ(got, accept ? folder.toStdString() : std::string());
    }
}
