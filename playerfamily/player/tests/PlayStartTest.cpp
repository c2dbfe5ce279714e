/*
 * Drives the real main window through a PlayerRig and reads the outcome back from its slots,
 * buttons, mode and position. Play is started either directly with a camera mask or by a command
 * text sent as a window message, and the tests then look at which camera landed in which slot and
 * what was set for it. Each test builds its own rig, and stored camera settings are written before
 * play starts.
 */
#include "BuildPaths.h"
#include "PlayerTestKit.h"

#include <platform/WindowMessages.h>
#include <sarnoth/CEnvObj.h>
#include <sarnoth/CMyRegKey.h>
#include <sarnoth/ShareRecords.h>

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace dud::test {
namespace {

using namespace dud::player;

// The camera number is padded to three digits, so camera 2 is stored under "Main\Camera\Cam002".
// Writing a camera again replaces its values. The lens values are texts in different number forms,
// and "bad" is there to show that an unreadable one becomes 0.
void writeCamera(int camera, unsigned long vendor, const std::string& cap) {
    char key[32];
    std::snprintf(key, sizeof key, "Main\\Camera\\Cam%03d", camera);
    MyLib::CMyRegKey reg;
    reg.m_S_WriteDWORD(key, "VendorID", vendor);
    reg.m_S_WriteSZ(key, "Cap", cap.c_str());
    reg.m_S_WriteSZ(key, "CenterX", "0.5");
    reg.m_S_WriteSZ(key, "CenterY", "0.25");
    reg.m_S_WriteSZ(key, "P1", "1.5e-3");
    reg.m_S_WriteSZ(key, "P2", "-2");
    reg.m_S_WriteSZ(key, "P3", "bad");
    reg.m_S_WriteSZ(key, "P4", "7");
}

TEST(PlayerFisheye, LensSettingsOnlyForCapableCamerasOfSupportedVendors) {
    // The capability flag is the 23rd character, index 22; a text of only 22 characters has no
    // such flag even when it is all ones.
    const std::string capable = std::string(22, '0') + "1";
    writeCamera(0, 1, capable);                           // fisheye
    writeCamera(1, 1, std::string(22, '1'));              // "Cap" too short
    writeCamera(2, 3, capable);                           // vendor 3 not in the support list
    // Characters after the flag make no difference.
    writeCamera(3, 3, capable + "000");                   // vendor 3 listed below
    // The list adds vendors: vendor 1 is not in it, yet camera 0 is still expected to get its lens
    // settings.
    MyLib::CMyRegKey().m_S_WriteSZ("System", "SupportVendor", "5,3");
    // Replaces vendor 3 written above, which the list would now accept, with vendor 4, which it
    // does not hold.
    writeCamera(2, 4, capable);
    PlayerRig rig;
    const std::string cams = std::string("1111") + std::string(60, '0');
    rig.wnd->m_S_StartPlay(cams.c_str(), kPlayerT0, kPlayerT0 + 1000, "11111", false);
    // The first four cameras are chosen, so slot and camera numbers agree here; 0 means no
    // fisheye.
    const int expectedMode[4] = {6, 0, 0, 6};
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_EQ(rig.wnd->m_F_p_SlotInfo(slot)->Fisheye.mode, expectedMode[slot]) << slot;
    const auto& lens = rig.wnd->m_F_p_SlotInfo(0)->Fisheye;
    EXPECT_FLOAT_EQ(lens.CenterX, 0.5f);
    EXPECT_FLOAT_EQ(lens.CenterY, 0.25f);
    EXPECT_FLOAT_EQ(lens.P1, 0.0015f);
    EXPECT_FLOAT_EQ(lens.P2, -2.0f);
    EXPECT_FLOAT_EQ(lens.P3, 0.0f);
    EXPECT_FLOAT_EQ(lens.P4, 7.0f);
}

TEST(PlayerPlayStart, StepTooltipsFollowTheCameraCount) {
    PlayerRig rig;
    std::snprintf(rig.wnd->m_F_p_System()->ProgramFolder, sizeof rig.wnd->m_F_p_System()->ProgramFolder, "%s",
                  DUD_TEST_LANG_DIR);
    // One camera steps by single frames; the two cameras further down step by a second.
    rig.wnd->m_S_StartPlay("1", kPlayerT0, kPlayerT0 + 1000, "11111", false);
    EXPECT_EQ(rig.wnd->m_F_p_Button(kCmdPrevious)->toolTip(), QStringLiteral("Previous Frame"));
    EXPECT_EQ(rig.wnd->m_F_p_Button(kCmdNext)->toolTip(), QStringLiteral("Next Frame"));
    // The mask may be shorter than 64 characters. Chosen cameras fill the slots in order without
    // gaps, so cameras 1 and 3 land in slots 0 and 1.
    rig.wnd->m_S_StartPlay("0101", kPlayerT0, kPlayerT0 + 1000, "11111", false);
    EXPECT_EQ(rig.wnd->m_F_p_Button(kCmdPrevious)->toolTip(), QStringLiteral("Back 1 Second"));
    EXPECT_EQ(rig.wnd->m_F_p_Button(kCmdNext)->toolTip(), QStringLiteral("Forward 1 Second"));
    EXPECT_EQ(rig.wnd->m_F_p_SlotInfo(0)->Channel, 1);
    EXPECT_EQ(rig.wnd->m_F_p_SlotInfo(1)->Channel, 3);
}

// Another program's message: sent from a thread of its own while this one runs the window's loop.
bool sendFromAnotherThread(uint64_t id, uint32_t kind, const QByteArray& data) {
    // -1 means still waiting, 0 failed, 1 delivered.
    std::atomic<int> result {-1};
    std::thread sender([&] { result = platform::sendMessage(id, kind, data, 20000) ? 1 : 0; });
    // qWait keeps this thread's event loop running so the window can answer; joining at once would
    // block it. 1000 rounds of 20 ms match the sender's own limit.
    for (int i = 0; i < 1000 && result < 0; ++i)
        QTest::qWait(20);
    // The thread uses this function's variables by reference, so it must end before they go.
    sender.join();
    return result == 1;
}

TEST(PlayerMessages, CommandTextMessageIsAppliedLikeACommandLine) {
    PlayerRig rig;
    rig.record({2});
    const uint64_t id = rig.wnd->m_F_n_WindowId();
    ASSERT_NE(id, 0u);
    // The text ends at its length even without a terminating zero; a zero ends it earlier.
    QByteArray text = QByteArray::fromStdString(PlayerRig::commandLine("2"));
    // The part after the zero must be dropped: a later cam field overrides an earlier one, so if
    // it were read, slot 0 would show camera 5 instead of 2.
    text += '\0';
    text += "&cam=5";
    EXPECT_TRUE(sendFromAnotherThread(id, kCommandTextMessage, text));
    EXPECT_EQ(rig.wnd->m_F_n_Mode(), kCmdPlay);
    EXPECT_EQ(rig.wnd->m_F_p_SlotInfo(0)->Channel, 2);
    // Other kinds are ignored.
    EXPECT_TRUE(sendFromAnotherThread(id, 4, QByteArray::fromStdString(PlayerRig::commandLine("7"))));
    EXPECT_EQ(rig.wnd->m_F_p_SlotInfo(0)->Channel, 2);
}

TEST(PlayerWindow, DragMovesTheWindowByTheFace) {
    PlayerRig rig;
    rig.wnd->move(100, 100);
    rig.wnd->show();
    const QPoint press(500, 300);   // on the face, away from every control
    QTest::mousePress(rig.wnd.get(), Qt::LeftButton, {}, press);
    // Built by hand to report the left button as held while no button changes, as in a real drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(press + QPoint(40, 25)),
                     QPointF(rig.wnd->mapToGlobal(press + QPoint(40, 25))), Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(rig.wnd.get(), &move);
    QTest::mouseRelease(rig.wnd.get(), Qt::LeftButton, {}, press + QPoint(40, 25));
    // The window follows the pointer's shift: (100, 100) plus (40, 25).
    EXPECT_EQ(rig.wnd->pos(), QPoint(140, 125));
    EXPECT_EQ(rig.wnd->size(), QSize(1024, 768));
    // Without a press nothing moves.
    QMouseEvent stray(QEvent::MouseMove, QPointF(10, 10), QPointF(rig.wnd->mapToGlobal(QPoint(10, 10))), Qt::NoButton,
                      Qt::LeftButton, {});
    // This event reports the left button held too, so only the missing press keeps the window in
    // place.
    QCoreApplication::sendEvent(rig.wnd.get(), &stray);
    EXPECT_EQ(rig.wnd->pos(), QPoint(140, 125));
}

} // namespace
} // namespace dud::test
