// Play set-up: the Search command's dialogs and worker, the slots it fills and the layout the
// channel count gives.

#include "FrameFixture.h"

#include <consoleplayer/CMainFrame.h>
#include <consoleplayer/CQuilletApp.h>
#include <consoleplayer/CQuilletView.h>
#include <consoleplayer/CSimpleSearchDlg.h>
#include <consoleplayer/CWaitDlg.h>

#include <panes/CCMS_PB_WndCtrl.h>

#include <testsupport/ModalAnswerer.h>

#include <QDateTimeEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstring>

namespace dud::test {
namespace {

// Drives Search from the command to the engine: target() names the recorder, the worker copies the
// ticked cameras into the slots of `app`, and the engine gets one stDef_SetPlayInfo pointing at
// those slots. The engine counts the calls in setUps and keeps the last one in lastInfo, so the
// tests can compare its pointers with the slots themselves.
class PlaySetup : public FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        frame->show();
    }

    // Runs Search, ticking the first `ticks` cameras of the dialog.
    void search(int ticks) {
        ModalAnswerer answers;
        // The wait dialog may show while the worker runs, so it is allowed here without being
        // required.
        answers.tolerate("WaitDlg");
        answers.expectDialog("Playback", choose(ticks));
        frame->m_S_OnCommand(1008);
    }
};

TEST_F(PlaySetup, SearchFillsTheSlotsAndChoosesTheLayoutByCount) {
    target("NVR_ID=6");
    // A picture left from an earlier list is cleared.
    auto* old = app.m_objCamVideo[12].m_F_p_GetData();
    old->nFrameTime = 5;
    old->stBmpInfo.biWidth = 320;
    old->stBmpInfo.biHeight = 240;
    // This search fills slot 2 again, yet the zoom flag set here must survive.
    app.m_objCamInfo[2].m_F_p_GetData()->byZoom = 1;

    search(3);
    ASSERT_EQ(engine->setUps, 1);
    const CPlayback::stDef_SetPlayInfo& info = engine->lastInfo;
    EXPECT_EQ(info.nChannel, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(info.pInfo[i], app.m_objCamInfo[i].m_F_p_GetData());
        EXPECT_EQ(info.pVideo[i], app.m_objCamVideo[i].m_F_p_GetData());
        EXPECT_EQ(info.pText[i], app.m_objCamText[i].m_F_p_GetData());
        EXPECT_EQ(info.pInfo[i]->nCamera, i);
        EXPECT_STREQ(info.pInfo[i]->szAddress, "127.0.0.6");
        EXPECT_EQ(info.pInfo[i]->nPort, 80);
        EXPECT_EQ(info.pInfo[i]->byLowBitRate, 1);
    }
    EXPECT_EQ(info.pInfo[3], nullptr);
    EXPECT_EQ(info.pAudio, app.m_objAudio.m_F_p_GetData());
    EXPECT_EQ(info.nStartTime, 1772445600000ull);
    // The end minute counts in full: one hour between the fields plus 59999 ms, so 10:00 to 11:00
    // ends at 11:00:59.999.
    EXPECT_EQ(info.nEndTime, 1772445600000ull + 3600000 + 59999);
    EXPECT_EQ(app.m_objCamInfo[2].m_F_p_GetData()->byZoom, 1);   // display flags stay
    EXPECT_EQ(old->nFrameTime, 0u);
    EXPECT_EQ(old->stBmpInfo.biWidth, 0);
    EXPECT_EQ(frame->m_F_p_View()->m_F_p_Grid()->m_F_n_CurrentLayout(), 1);
}

TEST_F(PlaySetup, AnEmptyListStillReachesTheEngineAndShowsOnePane) {
    target("NVR_ID=6");
    frame->m_S_OnCommand(1004);
    search(0);
    ASSERT_EQ(engine->setUps, 1);
    EXPECT_EQ(engine->lastInfo.nChannel, 0);
    EXPECT_EQ(frame->m_F_p_View()->m_F_p_Grid()->m_F_n_CurrentLayout(), 0);
}

TEST_F(PlaySetup, TenCamerasGiveSixteenPanes) {
    target("NVR_ID=6");
    search(10);
    EXPECT_EQ(engine->lastInfo.nChannel, 10);
    // This is a layout index, not a pane count: no camera gives 0, three give 1, ten give 4.
    EXPECT_EQ(frame->m_F_p_View()->m_F_p_Grid()->m_F_n_CurrentLayout(), 4);
}

TEST_F(PlaySetup, CancelInTheDialogDoesNothing) {
    ModalAnswerer answers;
    answers.expectDialog("Playback", [](QDialog* d) { d->reject(); });
    frame->m_S_OnCommand(2022);
    EXPECT_EQ(engine->setUps, 0);
}

// Calls the worker directly with a hand-made camera, without the dialog's OK checks. 63 bytes
// leave szUser[63] for the terminating zero.
TEST_F(PlaySetup, AUserOfSixtyThreeBytesFillsItsField) {
    CSimpleSearchDlg select(0, "Playback");
    CSimpleSearchDlg::stCamInfo cam;
    cam.UID = QString(63, u'a');
    cam.PWD = QStringLiteral("pässwort");
    cam.IP = QString(259, u'h');
    cam.port = 8866;
    select.m_lstCam = {cam};
    CWaitDlg wait;
    CMainFrame::stDef_WorkerContext context{frame.get(), &wait, &select};
    CMainFrame::s_F_n_PlayInfoThread(&context);
    const auto* record = app.m_objCamInfo[0].m_F_p_GetData();
    EXPECT_EQ(std::string(record->szUser), std::string(63, 'a'));
    EXPECT_EQ(record->szUser[63], 0);
    EXPECT_EQ(std::string(record->szAddress).size(), 259u);
    EXPECT_STREQ(record->szPassword, "p\xc3\xa4sswort");
    // The engine gets pointers into `wait` and `select`, not copies, so both must outlive its use
    // of them.
    EXPECT_EQ(engine->lastInfo.pCancel, wait.m_F_p_CancelToken());
    EXPECT_EQ(engine->lastInfo.pRecordMask, select.m_szRecordMask);
}

} // namespace
} // namespace dud::test
