// The recorder dialogs run from the main frame with the fake companions: OK applies the working
// copy (saved, recorder pane rebuilt, the decoder and then the streaming service told to reload),
// Cancel changes nothing.

#include "ConsoleFixture.h"
#include "ProgramFolder.h"

#include <console/CMainFrame.h>
#include <console/CNVRView.h>

#include <controls/CTreeCtrlEx.h>
#include <testsupport/ModalAnswerer.h>

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace dud::test;

namespace {

nsDUD::stDef_SYS_INFO* record() { return CAppEnv::s_objEnv.m_F_p_GetShmSystem(true); }

class RecorderApply : public ::testing::Test {
protected:
    void start(CMainFrame& frame) {
        QSignalSpy done(&frame, &CMainFrame::startUpDone);
        frame.show();
        ASSERT_TRUE(done.wait(15000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return record()->hWndDecoder != 0 && record()->hWndStreaming != 0; }, 10000));
    }
    // The text of the recorder pane's first recorder.
    static QString firstRecorder(CMainFrame& frame) {
        QTreeWidgetItem* root = frame.m_F_p_GetNvrView()->m_F_p_GetTree()->topLevelItem(0);
        return root && root->childCount() > 0 ? root->child(0)->text(0) : QString();
    }
    ProgramFolder folder{false};
};

TEST_F(RecorderApply, OkOfTheSettingDialogSavesRebuildsAndTellsTheDecoderThenTheStreamingService) {
    installFixture("recorders.xml");
    CMainFrame frame(folder.bin);
    start(frame);
    ASSERT_EQ(firstRecorder(frame), "Loopback");
    EXPECT_TRUE(folder.lines("msg ").empty());

    frame.m_F_p_GetNvrView()->m_S_SetSelectedKey("N000");
    {
        ModalAnswerer answerer;
        // The connection is unchanged and the recorder has cameras: OK stores without asking it.
        answerer.expectDialog("NVR Management   <Modify NVR Setting>", [](QDialog* dialog) {
            dialog->findChild<QLineEdit*>("1007")->setText("Front office");
            dialog->findChild<QPushButton*>("1")->click();
        });
        frame.OnNvrSetting();
        EXPECT_EQ(answerer.pending(), 0u);
    }
    EXPECT_EQ(savedXml().m_F_s_GetValue("/root/NVR/N000", "Name", ""), "Front office");
    EXPECT_EQ(savedXml().m_F_s_GetValue("/root/NVR/N000/C001", "Name", ""), "Yard");
    EXPECT_EQ(firstRecorder(frame), "Front office");
    ASSERT_TRUE(folder.waitForLines("msg ", 2));
    EXPECT_EQ(folder.lines("msg "), (std::vector<std::string>{"msg Gallimont 2 ", "msg Rivenholt 2 "}));
}

TEST_F(RecorderApply, CancelOfTheRecorderListChangesNothing) {
    installFixture("recorders.xml");
    CMainFrame frame(folder.bin);
    start(frame);
    const std::string before = readText(systemXmlFile());
    {
        ModalAnswerer answerer;
        answerer.expectDialog("NVR Management", [](QDialog* dialog) {
            // The removal stays in the working copy, which Cancel throws away.
            QTimer::singleShot(0, dialog->findChild<QPushButton*>("1273"), &QPushButton::click);
        });
        answerer.expectBox(QCoreApplication::applicationName(), "Are you sure you want to delete the data?",
                           QMessageBox::Yes);
        answerer.expectDialog("NVR Management", [](QDialog* dialog) { dialog->findChild<QPushButton*>("2")->click(); },
                              true);
        frame.OnNvrManagement();
        EXPECT_EQ(answerer.pending(), 0u);
    }
    EXPECT_EQ(readText(systemXmlFile()), before);
    EXPECT_EQ(firstRecorder(frame), "Loopback");
    QTest::qWait(200);
    EXPECT_TRUE(folder.lines("msg ").empty());
}

} // namespace
