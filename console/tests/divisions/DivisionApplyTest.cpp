// After OK of a division or group dialog opened from its pane: the configuration taken over,
// saved and its tile orders repaired, this pane's tree rebuilt, the services told in order, the
// PTZ pane and the sound given no camera; the map and the other trees let be. Cancel changes
// nothing anywhere.

#include "DivisionTestSupport.h"

#include "LiveAudio.h"

#include <console/CPTZView.h>

#include <consoleshared/CEnvObj.h>
#include <consoleshared/CShareMemSystem.h>
#include <controls/CListCtrlEx.h>
#include <testsupport/ModalAnswerer.h>

#include <QCoreApplication>
#include <QDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <testsupport/WaitFor.h>

namespace dud::test {
namespace {

// Drives the main window against fake services and answers its modal dialogs by script, then
// compares files, the in-memory system document, tree items and the message log with what they
// were before. The two tests that check the message log wait for the start-up to finish first; the
// one that deletes a recorder looks just at the trees and works on a frame that is not shown.
// Answers have to be queued before a command runs, since the command does not return until its
// dialog is closed.
class DivisionApply : public MenuFrame {
protected:
    // The start-up: the fake services up and their windows known, the automatic login done.
    void startUp(CMainFrame& frame) {
        // The spy has to exist before show(), or a signal sent early would be lost and the wait
        // would run to its limit.
        QSignalSpy done(&frame, &CMainFrame::startUpDone);
        frame.show();
        ASSERT_TRUE(done.wait(dud::test::kHangMs));
        ASSERT_TRUE(QTest::qWaitFor(ProgramFolder::servicesListening, dud::test::kHangMs));
    }
    // The name is appended as it is, so the folder string has to end with a separator.
    std::string mapFile() const { return CAppEnv::s_objEnv.m_F_s_GetConfigFolder() + "Map.xml"; }
    void writeMap() {
        // The map places camera 0 of recorder 0, the one the OK test takes out of D003, so an
        // untouched file proves something there. The temporary stream closes at the end of the
        // statement, which puts the text on disk before it is read back.
        std::ofstream(mapFile()) << R"(<root><Map CamCount="1"><C000 NVR="0" Cam="0"/></Map></root>)";
    }
};

TEST_F(DivisionApply, OkSavesRepairsRebuildsThisTreeAndTellsTheServices) {
    installDivisions();
    writeMap();
    const std::string map = readText(mapFile());
    CMainFrame frame(folder.bin);
    startUp(frame);
    setRights("111111111");
    CDivisionView* division = frame.m_F_p_GetDivisionView();
    CGroupView* group = frame.m_F_p_GetGroupView();
    QTreeWidgetItem* groupMember = topItem(*group, "G001")->child(1);
    group->m_F_p_GetTree()->setCurrentItem(groupMember);
    // Gives the sound a camera to lose: the pair -1, -1 expected at the end then comes from OK.
    frame.m_S_SetFocusCamera(1, 0);
    // Must be empty here, or the list compared at the end would hold messages that OK did not
    // cause.
    ASSERT_TRUE(folder.lines("msg ").empty());

    // The command below carries just a number, so this call is what names D003 as its target.
    division->m_F_p_BuildContextMenu(topItem(*division, "D003"));
    ModalAnswerer answerer;
    answerer.expectDialog("Division Management   <Modify Division Setting>", [](QDialog* dlg) {
        auto* assigned = dlg->findChild<CListCtrlEx*>("1153");
        // Row 0 is C000 (hall). Removing it leaves C001 (gate) under its old key, so Count becomes
        // 1 and the later query for C000 falls back to its default of -1.
        assigned->SetCheck(0, 0, true);
        dlg->findChild<QPushButton*>("1262")->click();
        dlg->findChild<QPushButton*>("1")->click();
    });
    ASSERT_TRUE(division->m_F_b_RunCommand(2100));

    CXmlObj saved;
    ASSERT_TRUE(saved.m_F_b_LoadXMLFile(systemXmlFile()));
    EXPECT_EQ(saved.m_F_s_GetValue("/root/Division/D003", "Count", ""), "1");
    EXPECT_EQ(saved.m_F_n_GetValueInt("/root/Division/D003/C001", "NVR", -1), 1);
    EXPECT_EQ(saved.m_F_n_GetValueInt("/root/Division/D003/C000", "NVR", -1), -1);
    // Tiles keep only cameras that are members of their own division.
    EXPECT_EQ(saved.m_F_s_GetValue("/root/Division/D003", "Div03", ""), "-01:-01,-01:-01,001:000");
    {
        // The lock is held for this block alone, long enough to read the shared document, which
        // must carry the same repaired text as the file.
        auto lock = CAppEnv::s_objEnv.m_F_o_LockSysXml();
        EXPECT_EQ(CAppEnv::s_objEnv.m_F_p_GetMemSysXML()->m_F_s_GetValue("/root/Division/D003", "Div03", ""),
                  "-01:-01,-01:-01,001:000");
    }
    EXPECT_EQ(memberNames(*division, "D003"), std::vector<std::string>{"gate"});
    EXPECT_EQ(group->m_F_p_GetTree()->currentItem(), groupMember) << "the group tree is not rebuilt";
    EXPECT_EQ(readText(mapFile()), map);
    EXPECT_EQ(folder.lines("msg "), (std::vector<std::string>{"msg Gallimont 2 ", "msg Rivenholt 2 "}));
    EXPECT_EQ(frame.m_F_p_GetAudio()->camera(), std::make_pair(-1, -1));
    EXPECT_TRUE(frame.m_F_p_GetPTZDlg()->m_F_s_GetCapability().empty());
}

TEST_F(DivisionApply, CancelChangesNothingAnywhere) {
    installDivisions();
    CMainFrame frame(folder.bin);
    startUp(frame);
    setRights("111111111");
    const std::string file = readText(systemXmlFile());
    std::string memory;
    {
        auto lock = CAppEnv::s_objEnv.m_F_o_LockSysXml();
        memory = CAppEnv::s_objEnv.m_F_p_GetMemSysXML()->m_F_s_GetXML();
    }
    CGroupView* group = frame.m_F_p_GetGroupView();
    // The pointer is kept, not the text: a rebuilt tree would hold a new item with the same id.
    QTreeWidgetItem* first = topItem(*group, "G000");
    ModalAnswerer answerer;
    answerer.expectDialog("Group Management", [](QDialog* dlg) {
        dlg->findChild<CListCtrlEx*>("1117")->SetCheck(0, 0, true);
        // The click is left to the event loop because it opens the delete question; a direct click
        // would keep this callback waiting inside that box.
        QTimer::singleShot(0, dlg->findChild<QPushButton*>("1269"), &QPushButton::click);
    });
    answerer.expectBox(QCoreApplication::applicationName(), "Are you sure you want to delete the data?", QMessageBox::Yes);
    // The same dialog once more, after the question. One of the two groups is gone from its list,
    // so Cancel has a real change to drop.
    answerer.expectDialog("Group Management", [](QDialog* dlg) {
        EXPECT_EQ(dlg->findChild<CListCtrlEx*>("1117")->topLevelItemCount(), 1);
        dlg->findChild<QPushButton*>("2")->click();
    }, true);
    ASSERT_TRUE(frame.m_F_b_RunCommand(1710));
    EXPECT_EQ(readText(systemXmlFile()), file);
    {
        auto lock = CAppEnv::s_objEnv.m_F_o_LockSysXml();
        EXPECT_EQ(CAppEnv::s_objEnv.m_F_p_GetMemSysXML()->m_F_s_GetXML(), memory);
    }
    EXPECT_EQ(topItem(*group, "G000"), first);
    EXPECT_TRUE(folder.lines("msg ").empty());
}

TEST_F(DivisionApply, ARecorderChangeRebuildsBothTrees) {
    installDivisions();
    CMainFrame frame(folder.bin);
    setRights("111111111");
    ModalAnswerer answerer;
    answerer.expectDialog("NVR Management", [](QDialog* dlg) {
        auto* list = dlg->findChild<CListCtrlEx*>("1000");
        // Clears ticks as well as setting them, so N001 is the one recorder deleted whatever was
        // ticked before.
        for (int row = 0; row < list->topLevelItemCount(); ++row)
            list->SetCheck(row, 0, list->topLevelItem(row)->text(1) == "N001");
        QTimer::singleShot(0, dlg->findChild<QPushButton*>("1273"), &QPushButton::click);
    });
    answerer.expectBox(QCoreApplication::applicationName(), "Are you sure you want to delete the data?", QMessageBox::Yes);
    answerer.expectDialog("NVR Management", [](QDialog* dlg) { dlg->findChild<QPushButton*>("1")->click(); }, true);
    ASSERT_TRUE(frame.m_F_b_RunCommand(1700));
    // Deleting recorder 1 takes its cameras out of their divisions and groups: D003 and G001 keep
    // hall, which is on recorder 0, and D000 ends up without members.
    EXPECT_EQ(memberNames(*frame.m_F_p_GetDivisionView(), "D003"), std::vector<std::string>{"hall"});
    EXPECT_TRUE(memberNames(*frame.m_F_p_GetDivisionView(), "D000").empty());
    EXPECT_EQ(memberNames(*frame.m_F_p_GetGroupView(), "G001"), std::vector<std::string>{"hall"});
}

} // namespace
} // namespace dud::test
