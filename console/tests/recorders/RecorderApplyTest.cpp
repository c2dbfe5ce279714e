// The recorder dialogs run from the main frame with the fake companions: OK applies the working
// copy (saved, recorder pane rebuilt, the decoder and then the streaming service told to reload),
// Cancel changes nothing.

#include "ConsoleFixture.h"
#include "ProgramFolder.h"

#include <console/CMainFrame.h>
#include <console/CNVRView.h>

#include <controls/CTreeCtrlEx.h>
#include <testsupport/ClosedPort.h>
#include <testsupport/ModalAnswerer.h>

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <testsupport/WaitFor.h>

using namespace dud::test;

namespace {

class RecorderApply : public ::testing::Test {
protected:
    void start(CMainFrame& frame) {
        QSignalSpy done(&frame, &CMainFrame::startUpDone);
        frame.show();
        ASSERT_TRUE(done.wait(dud::test::kHangMs));
        ASSERT_TRUE(QTest::qWaitFor(ProgramFolder::servicesListening, dud::test::kHangMs));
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

// ---- A recorder saved without its answer keeps what shows its cameras ----

// The map shows all three cameras of recorders-mapped.xml.
const char* const kMap = "<root><Map CamCount=\"0\"><M000 CamCount=\"3\"><C000 NVR=\"0\" Cam=\"0\"/>"
                         "<C001 NVR=\"0\" Cam=\"1\"/><C002 NVR=\"1\" Cam=\"0\"/></M000></Map></root>";

std::string mapFile() { return CAppEnv::s_objEnv.m_F_s_GetConfigFolder() + "Map.xml"; }

// The XPath expression's value on the document, as a string (counts too).
std::string eval(CXmlObj doc, const char* query) {
    return pugi::xpath_query(query).evaluate_string(*doc.m_F_p_GetDOC());
}

struct KeptCase {
    const char* name;
    const char* key;
    bool unanswered; // the HTTP port is changed to one nobody answers and the recorder saved anyway
};

class RecorderKept : public RecorderApply, public ::testing::WithParamInterface<KeptCase> {
protected:
    void TearDown() override { std::remove(mapFile().c_str()); }
};

TEST_P(RecorderKept, ItsCamerasDivisionAndGroupMembersAndMapIconsSurvive) {
    const KeptCase& c = GetParam();
    installFixture("recorders-mapped.xml");
    std::ofstream(mapFile(), std::ios::binary) << kMap;
    ClosedPort closed;
    CMainFrame frame(folder.bin);
    start(frame);
    frame.m_F_p_GetNvrView()->m_S_SetSelectedKey(c.key);
    {
        ModalAnswerer answerer;
        answerer.expectDialog("NVR Management   <Modify NVR Setting>", [&](QDialog* dialog) {
            if (c.unanswered)
                dialog->findChild<QLineEdit*>("1054")->setText(QString::number(closed.port()));
            // Clicked once this step is over, so the answerer can take the question OK may bring up.
            QTimer::singleShot(0, dialog->findChild<QPushButton*>("1"), &QPushButton::click);
        });
        if (c.unanswered)
            // The language file's wording.
            answerer.expectBox("Error", "Can't find the NVR. Save the data anyway?", QMessageBox::Yes);
        frame.OnNvrSetting();
        EXPECT_EQ(answerer.pending(), 0u);
    }
    const CXmlObj saved = savedXml();
    const std::string element = std::string("/root/NVR/") + c.key;
    EXPECT_EQ(saved.m_F_s_GetValue(element, "HttpPort", ""), c.unanswered ? std::to_string(closed.port()) : "1");
    EXPECT_EQ(eval(saved, "string(/root/NVR/N000/@Type)"), "1");
    EXPECT_EQ(eval(saved, "string(/root/NVR/N000/@MAC)"), "00:1A:2B");
    EXPECT_EQ(eval(saved, "string(/root/NVR/N000/@Model)"), "KX-16");
    EXPECT_EQ(eval(saved, "string(/root/NVR/N000/@DstModel)"), "KX");
    EXPECT_EQ(eval(saved, "string(/root/NVR/N000/@CamCount)"), "2");
    EXPECT_EQ(eval(saved, "count(/root/NVR/N000/*[@Enable='1'])"), "2");
    EXPECT_EQ(eval(saved, "string(/root/NVR/N001/@Type)"), "0");
    EXPECT_EQ(eval(saved, "string(/root/NVR/N001/@CamCount)"), "1");
    EXPECT_EQ(eval(saved, "string(/root/NVR/N001/C000/@Name)"), "Desk");
    EXPECT_EQ(eval(saved, "string(/root/NVR/N001/C000/@Enable)"), "1");
    // The repair pass kept every member and tile; the map kept every icon.
    EXPECT_EQ(eval(saved, "count(/root/Group/G000/M)"), "3");
    EXPECT_EQ(eval(saved, "count(/root/Division/D000/M)"), "2");
    EXPECT_EQ(eval(saved, "string(/root/Division/D000/@Div01)"), "000:001,001:000,-01:-01,-01:-01");
    CXmlObj map;
    ASSERT_TRUE(map.m_F_b_LoadXMLFile(mapFile()));
    EXPECT_EQ(eval(map, "count(/root/Map/M000/*)"), "3");
    EXPECT_EQ(eval(map, "string(/root/Map/M000/@CamCount)"), "3");
}

INSTANTIATE_TEST_SUITE_P(Paths, RecorderKept,
                         ::testing::Values(KeptCase{"EmbeddedOnAPortNobodyAnswers", "N000", true},
                                           KeptCase{"PcRecorderUntouched", "N001", false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
