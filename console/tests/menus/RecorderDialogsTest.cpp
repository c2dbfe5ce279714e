// The recorder list from the menu: OK takes the working copy over, saves and repairs the
// configuration and rebuilds the tree; Cancel leaves file and panes as they were.

#include "MenuTestSupport.h"

#include <controls/CListCtrlEx.h>
#include <testsupport/ModalAnswerer.h>
#include <testsupport/WaitFor.h>

#include <QCoreApplication>
#include <QDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <fstream>
#include <sstream>

namespace dud::test {
namespace {

using RecorderDialogs = MenuFrame;

const char* const kConfiguration =
    "<root><System Language=\"lang_eng.xml\"/>"
    "<NVR><N000 Name=\"B\" Type=\"0\" CamCount=\"1\"><C000 Name=\"hall\" Enable=\"1\"/></N000>"
    "<N001 Name=\"C\" Type=\"0\" CamCount=\"1\" Div01=\"000:000,001:000\"><C000 Name=\"gate\" Enable=\"1\"/></N001></NVR>"
    "<Group><G000 Count=\"2\"><M NVR=\"0\" Cam=\"0\"/><M NVR=\"1\" Cam=\"0\"/></G000></Group></root>";

std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Ticks the row of `key` and presses Remove once this step has returned (the confirmation is the
// next step's, then the dialog comes back to the step after it).
void removeRecorder(QDialog* dlg, const QString& key)
{
    auto* list = dlg->findChild<CListCtrlEx*>("1000");
    ASSERT_NE(list, nullptr);
    for (int row = 0; row < list->topLevelItemCount(); ++row)
        if (list->topLevelItem(row)->text(1) == key)
            list->SetCheck(row, 0, true);
    QTimer::singleShot(0, dlg->findChild<QPushButton*>("1273"), &QPushButton::click);
}

// Lets the start-up run first (this configuration has no automatic login, so its login dialog is
// cancelled): on a busy machine it would otherwise come up inside the recorder dialog's loop.
void finishStartUp(CMainFrame& frame)
{
    ModalAnswerer login;
    login.expectDialog("Login", [](QDialog* dialog) { dialog->reject(); });
    QSignalSpy started(&frame, &CMainFrame::startUpDone);
    ASSERT_TRUE(started.wait(dud::test::kHangMs));
}

void answerRemoval(ModalAnswerer& answerer, const QString& key, const char* endButton)
{
    answerer.expectDialog("NVR Management", [key](QDialog* dlg) { removeRecorder(dlg, key); });
    answerer.expectBox(QCoreApplication::applicationName(), "Are you sure you want to delete the data?", QMessageBox::Yes);   // the English file's text
    answerer.expectDialog("NVR Management", [endButton](QDialog* dlg) {
        dlg->findChild<QPushButton*>(endButton)->click();
    }, true);
}

TEST_F(RecorderDialogs, OkSavesTheRepairedConfigurationAndRebuildsTheTree) {
    installSystemXml(kConfiguration);
    CMainFrame frame(folder.bin);
    finishStartUp(frame);
    setRights("111111111");
    ModalAnswerer answerer;
    answerRemoval(answerer, "N000", "1");
    ASSERT_TRUE(frame.m_F_b_RunCommand(1700));

    EXPECT_EQ(recorderKeys(*frame.m_F_p_GetNvrView()), (std::vector<std::string>{"N001"}));
    CXmlObj saved;
    ASSERT_TRUE(saved.m_F_b_LoadXMLFile(systemXmlFile()));
    EXPECT_EQ(saved.m_F_n_GetValueInt("/root/NVR/N000", "CamCount", -1), -1);
    EXPECT_EQ(saved.m_F_s_GetValue("/root/Group/G000", "Count", ""), "1");
    EXPECT_EQ(saved.m_F_n_GetValueInt("/root/Group/G000/M", "NVR", -1), 1);
    EXPECT_EQ(saved.m_F_s_GetValue("/root/NVR/N001", "Div01", ""), "-01:-01,001:000");
}

TEST_F(RecorderDialogs, CancelLeavesTheFileAndTheTree) {
    installSystemXml(kConfiguration);
    CMainFrame frame(folder.bin);
    finishStartUp(frame);
    setRights("111111111");
    const std::string before = fileText(systemXmlFile());
    ModalAnswerer answerer;
    answerRemoval(answerer, "N001", "2");
    ASSERT_TRUE(frame.m_F_p_GetNvrView()->m_F_b_RunCommand(32782));
    EXPECT_EQ(fileText(systemXmlFile()), before);
    EXPECT_EQ(recorderKeys(*frame.m_F_p_GetNvrView()), (std::vector<std::string>{"N000", "N001"}));
}

} // namespace
} // namespace dud::test
