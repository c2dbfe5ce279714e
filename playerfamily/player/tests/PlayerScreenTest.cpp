// The player's windows on a real X server (Xvfb at 1024 x 768): the main window keeps its own
// size and place and the dialogs over it open inside the screen; with a window manager on the
// display, the dialogs over the frameless main window are drawn and answer Escape. Skipped under
// the offscreen platform, whose one screen is no desktop.
#include "CPBSearchSheet.h"
#include "PlayerTestKit.h"

#include <common/AppWindows.h>
#include <testsupport/UnderWindowManager.h>

#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace dud::test {
namespace {

class PlayerScreen : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() == QLatin1String("offscreen"))
            GTEST_SKIP() << "needs an X server";
        dud::common::setUpAppWindows(); // as the program's main does
        rig = std::make_unique<PlayerRig>();
        rig->wnd->setGeometry(0, 0, 1024, 768);
        rig->wnd->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(rig->wnd.get()));
    }

    // The dialogs that open over the main window, each made anew.
    struct Dialog {
        const char* name;
        std::function<std::unique_ptr<QDialog>(CPBMainWnd*)> make;
    };
    static std::vector<Dialog> dialogs() {
        return {
            {"search sheet",
             [](CPBMainWnd* main) {
                 return std::make_unique<CPBSearchSheet>(main->m_F_p_Env(), false, 0, "Search", main);
             }},
            {"message box",
             [](CPBMainWnd* main) {
                 return std::make_unique<QMessageBox>(QMessageBox::Information, "Backup", "Backup done",
                                                      QMessageBox::Ok, main);
             }},
        };
    }

    std::unique_ptr<PlayerRig> rig;
};

TEST_F(PlayerScreen, TheMainWindowKeepsItsPlaceAndItsDialogsOpenInsideTheScreen) {
    if (underWindowManager())
        GTEST_SKIP() << "the window manager places the windows";
    EXPECT_EQ(rig->wnd->frameGeometry(), QRect(0, 0, 1024, 768));
    for (const Dialog& d : dialogs()) {
        std::unique_ptr<QDialog> dialog = d.make(rig->wnd.get());
        // Larger than the screen, as a long title or a large font can make it.
        dialog->resize(1100, 800);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get())) << d.name;
        const QRect area = dialog->screen()->availableGeometry();
        EXPECT_TRUE(area.contains(dialog->frameGeometry())) << d.name;
    }
}

TEST_F(PlayerScreen, DialogsOverTheFramelessMainWindowAnswerUnderAWindowManager) {
    if (!underWindowManager())
        GTEST_SKIP() << "needs a window manager";
    for (const Dialog& d : dialogs()) {
        std::unique_ptr<QDialog> dialog = d.make(rig->wnd.get());
        expectAnswersUnderWindowManager(*dialog, d.name);
    }
}

} // namespace
} // namespace dud::test
