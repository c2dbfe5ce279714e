// The camera and time selection dialog: the cameras of each target kind, the span, count and
// record-type results of OK, and the refusals.

#include "PlayerFixture.h"

#include <consoleplayer/CMainFrame.h>
#include <consoleplayer/CQuilletApp.h>
#include <consoleplayer/CSimpleSearchDlg.h>

#include <testsupport/ModalAnswerer.h>
#include <testsupport/TestEnvironment.h>

#include <common/CXmlObj.h>

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QLineEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace dud::test {
namespace {

using Info = CSimpleSearchDlg::stCamInfo;

// Checks the selection dialog in two halves. SelectionList builds the dialog for each command line
// and compares its cameras with rows of Listed, then calls the loaders itself for the names left
// out. SelectionOk sets the fields and calls accept() directly, then reads the result code and the
// dialog's public members. Both install the XML fixture first and set the target in a CQuilletApp
// before a dialog is built, because the dialog is not passed a target.
struct Listed {
    int type;
    int row;
    int cam;
    const char* ip;
    const char* user;
    const char* password;
    const char* nvr;
    int port;
    const char* camera;
};

// `skipped` holds the cameras left out because their recorder's type is unknown, each written as
// "recorder - camera". Cameras left out for being disabled are not named there.
struct ListCase {
    const char* command;
    std::vector<Listed> cameras;
    std::vector<const char*> skipped;
};

// GoogleTest finds this by argument-dependent lookup and prints the command in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const ListCase& c, std::ostream* os) { *os << c.command; }

class SelectionList : public ::testing::TestWithParam<ListCase> {
protected:
    void SetUp() override { installPlayerSystemXml(); }
};

// The target is parsed into `app` before the dialog is constructed, since the constructor already
// fills m_lstCam and the tree.
TEST_P(SelectionList, ListsTheTargetsCameras) {
    CQuilletApp app;
    CMainFrame::m_S_ParseCmdLine(app, GetParam().command);
    CMainFrame::m_S_sTitleOf(app);
    CSimpleSearchDlg dlg(0, "Playback");
    // These sizes are asserted, not just expected, because the loop below indexes all three lists
    // with the same i.
    ASSERT_EQ(dlg.m_lstCam.size(), GetParam().cameras.size());
    ASSERT_EQ(dlg.m_F_p_List()->topLevelItemCount(), int(GetParam().cameras.size()));
    for (size_t i = 0; i < dlg.m_lstCam.size(); ++i) {
        const Info& got = dlg.m_lstCam[i];
        const Listed& want = GetParam().cameras[i];
        EXPECT_EQ(got.Type, want.type) << i;
        EXPECT_EQ(got.row, want.row) << i;
        EXPECT_EQ(got.Cam, want.cam) << i;
        EXPECT_EQ(got.IP.toStdString(), want.ip) << i;
        EXPECT_EQ(got.UID.toStdString(), want.user) << i;
        EXPECT_EQ(got.PWD.toStdString(), want.password) << i;
        EXPECT_EQ(got.sNvrName.toStdString(), want.nvr) << i;
        EXPECT_EQ(got.port, want.port) << i;
        const QTreeWidgetItem* item = dlg.m_F_p_List()->topLevelItem(int(i));
        EXPECT_EQ(item->text(0).toStdString(), want.camera);
        EXPECT_EQ(item->text(1).toStdString(), want.nvr);
        // `row` counts from 0 while the third column counts from 1, so row 0 is shown as 1.
        EXPECT_EQ(item->text(2).toInt(), want.row + 1);
        EXPECT_EQ(item->checkState(0), Qt::Unchecked);
    }
    // The loaders are called a second time here to get the skipped names. With no target neither
    // loader runs and the list stays empty, as the "none" case expects.
    QStringList skipped;
    std::vector<Info> list;
    if (app.vm_nTargetKind == CQuilletApp::Recorder)
        CSimpleSearchDlg::m_S_LoadNvrCameras(app.m_sTargetPath, list, skipped);
    else if (app.vm_nTargetKind != CQuilletApp::None)
        CSimpleSearchDlg::m_S_LoadGroupCameras(app.m_sTargetPath, list, skipped);
    ASSERT_EQ(skipped.size(), qsizetype(GetParam().skipped.size()));
    for (size_t i = 0; i < GetParam().skipped.size(); ++i)
        EXPECT_EQ(skipped[qsizetype(i)].toStdString(), GetParam().skipped[i]);
}

// `row` is the position in the resulting list and `cam` the number on the recorder: for NVR_ID=1,
// C001 is disabled and C003 has no Enable, so Cam C is row 1 with camera 2. A camera left out
// takes no row either: in Division_ID=2 the first member is skipped and Yard 1 still gets row 0.
// Recorder 3 has no port in the XML and yields 8866. The cases are named by index because
// GoogleTest allows no "=" in a test name.
INSTANTIATE_TEST_SUITE_P(
    Targets, SelectionList,
    ::testing::Values(
        // Only enabled cameras of a recorder; a PC recorder gives its playback port.
        ListCase{"NVR_ID=1",
                 {{0, 0, 0, "127.0.0.1", "admin", "secret", "Hall PC", 9001, "Cam A"},
                  {0, 1, 2, "127.0.0.1", "admin", "secret", "Hall PC", 9001, "Cam C"}},
                 {}},
        // An embedded recorder gives its HTTP port.
        ListCase{"NVR_ID=2",
                 {{1, 0, 0, "127.0.0.2", "op", "pw2", "Gate box", 8080, "Gate 1"},
                  {1, 1, 1, "127.0.0.2", "op", "pw2", "Gate box", 8080, "Gate 2"}},
                 {}},
        ListCase{"NVR_ID=3", {{0, 0, 0, "127.0.0.3", "u", "", "Yard", 8866, "Yard 1"}}, {}},
        // A group lists every member, a disabled camera too.
        ListCase{"Group_ID=1",
                 {{1, 0, 1, "127.0.0.2", "op", "pw2", "Gate box", 8080, "Gate 2"},
                  {0, 1, 1, "127.0.0.1", "admin", "secret", "Hall PC", 9001, "Cam B"}},
                 {}},
        // A member on a recorder of unknown type is left out and named.
        ListCase{"Division_ID=2", {{0, 0, 0, "127.0.0.3", "u", "", "Yard", 8866, "Yard 1"}}, {"Odd - Odd 1"}},
        ListCase{"NVR_ID=4", {}, {"Odd - Odd 1"}},
        ListCase{"NVR_ID=40", {}, {}},
        ListCase{"none", {}, {}}),
    [](const ::testing::TestParamInfo<ListCase>& info) { return "Case" + std::to_string(info.index); });

// Holds one application whose target has 17 cameras, one more than playback accepts, so the same
// list serves both sides of the limit.
class SelectionOk : public ::testing::Test {
protected:
    void SetUp() override {
        installPlayerSystemXml();
        CMainFrame::m_S_ParseCmdLine(app, target);
        CMainFrame::m_S_sTitleOf(app);
    }
    // The fields are given to the minute; the seconds that show up in vm_nEnd are added by
    // accept().
    static void setSpan(CSimpleSearchDlg& dlg, const QString& start, const QString& end) {
        dlg.m_F_p_Start()->setDateTime(QDateTime::fromString(start, "yyyy/MM/dd HH:mm"));
        dlg.m_F_p_End()->setDateTime(QDateTime::fromString(end, "yyyy/MM/dd HH:mm"));
    }
    // Parses the text as local time and then relabels it as UTC without shifting the clock
    // reading, so the expected value does not depend on the machine's time zone.
    static uint64_t utcMs(const char* text) {
        QDateTime t = QDateTime::fromString(text, "yyyy/MM/dd HH:mm:ss.zzz");
        t.setTimeSpec(Qt::UTC);
        return uint64_t(t.toMSecsSinceEpoch());
    }
    // `count` must not exceed the number of rows, since topLevelItem() returns null past the end.
    static void tickAll(CSimpleSearchDlg& dlg, int count) {
        for (int i = 0; i < count; ++i)
            dlg.m_F_p_List()->topLevelItem(i)->setCheckState(0, Qt::Checked);
    }

    QString target = "NVR_ID=6";
    CQuilletApp app;
};

// 17:59 is the last end minute that passes from 10:00: with its 59.999 seconds the span is one
// millisecond short of eight hours.
TEST_F(SelectionOk, SpanUpToEightHoursPassesAndTheEndGetsItsLastMillisecond) {
    CSimpleSearchDlg dlg(0, "Playback");
    setSpan(dlg, "2026/03/02 10:00", "2026/03/02 17:59");
    dlg.m_F_p_RecordType(0)->setChecked(true);
    dlg.m_F_p_RecordType(3)->setChecked(true);
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.vm_nStart, utcMs("2026/03/02 10:00:00.000"));
    EXPECT_EQ(dlg.vm_nEnd, utcMs("2026/03/02 17:59:59.999"));
    // Box i sets character i + 1 of the mask and the first character stays 0, so boxes 0 and 3
    // give "01001".
    EXPECT_STREQ(dlg.m_szRecordMask, "01001");
    EXPECT_EQ(dlg.vm_byLowBitRate, 1);   // ticked by default in playback mode
    EXPECT_TRUE(dlg.m_lstCam.empty());   // nothing ticked still closes
    EXPECT_TRUE(dlg.m_sFolder.isEmpty());
}

TEST_F(SelectionOk, EqualMinutesPass) {
    CSimpleSearchDlg dlg(0, "Playback");
    setSpan(dlg, "2026/03/02 10:00", "2026/03/02 10:00");
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.vm_nEnd - dlg.vm_nStart, 59999u);
}

// The three accept() calls meet the three boxes in this order: 10:00 to 18:00 is already too long,
// then the end lies before the start, then 17 cameras are ticked.
TEST_F(SelectionOk, RefusalsKeepTheDialog) {
    ModalAnswerer answers;
    answers.expectBox("Playback", "Selected over 8 hours")
        .expectBox("Playback", "Error Start Time or End Time!")
        .expectBox("Playback", "Select Camera Over limit!");
    CSimpleSearchDlg dlg(0, "Playback");
    // -1 is neither Accepted nor Rejected, so a refusal that closed the dialog either way would
    // show in result().
    dlg.setResult(-1);
    setSpan(dlg, "2026/03/02 10:00", "2026/03/02 18:00");
    dlg.accept();
    setSpan(dlg, "2026/03/02 10:01", "2026/03/02 10:00");
    dlg.accept();
    setSpan(dlg, "2026/03/02 10:00", "2026/03/02 11:00");
    tickAll(dlg, 17);
    dlg.accept();
    EXPECT_EQ(dlg.result(), -1);
    EXPECT_EQ(dlg.m_lstCam.size(), 17u);   // the list is untouched until OK passes
    // Sixteen ticked cameras are accepted, so the limit itself is still allowed.
    dlg.m_F_p_List()->topLevelItem(16)->setCheckState(0, Qt::Unchecked);
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_lstCam.size(), 16u);
}

TEST_F(SelectionOk, BackupTakesAnyNumberTheFolderAndNoLowBitRate) {
    CSimpleSearchDlg dlg(1, "Backup");
    // isVisibleTo() tells whether the field would appear with the dialog; isVisible() would be
    // false for both fields, as the dialog is never shown.
    EXPECT_FALSE(dlg.m_F_p_LowBitRate()->isVisibleTo(&dlg));
    EXPECT_TRUE(dlg.m_F_p_Folder()->isVisibleTo(&dlg));
    setSpan(dlg, "2026/03/02 10:00", "2026/03/02 11:00");
    tickAll(dlg, 17);
    dlg.m_F_p_List()->topLevelItem(3)->setCheckState(0, Qt::Unchecked);
    dlg.m_F_p_RecordType(1)->setChecked(true);
    dlg.m_F_p_Folder()->setText("/tmp/out");
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    ASSERT_EQ(dlg.m_lstCam.size(), 16u);
    // Accepting removes the unticked row 3 and closes the gap, so index 3 now holds camera 4,
    // which keeps its original row number 4.
    EXPECT_EQ(dlg.m_lstCam[3].Cam, 4);
    EXPECT_EQ(dlg.m_lstCam[3].row, 4);
    EXPECT_EQ(dlg.vm_byLowBitRate, 0);
    EXPECT_EQ(dlg.m_sFolder, "/tmp/out");
    EXPECT_STREQ(dlg.m_szRecordMask, "00100");
}

// Backup and export: OK with no record type ticked is refused, since such a job copies nothing;
// the folder field is read as the folder chooser reads it, and a relative name is refused naming
// it. Each refusal keeps the dialog.
TEST_F(SelectionOk, BackupAndExportNeedARecordTypeAndAFolderThatCanBeRead) {
    for (const auto& [mode, title] : {std::pair {1, "Backup"}, std::pair {2, "Convert To Avi"}}) {
        SCOPED_TRACE(title);
        ModalAnswerer answers;
        answers.expectBox(title, "Tick at least one record type!")
            .expectBox(title, "Type the folder's full path, beginning with / or ~:\nrelbk")
            .expectBox(title, "Type the folder's full path, beginning with / or ~:\n~x2");
        CSimpleSearchDlg dlg(mode, title);
        dlg.setResult(-1);
        setSpan(dlg, "2026/03/02 10:00", "2026/03/02 11:00");
        tickAll(dlg, 1);
        // The folder is valid at this point, so the missing record type is the only reason left to
        // refuse.
        dlg.m_F_p_Folder()->setText("/tmp/out");
        dlg.accept();
        dlg.m_F_p_RecordType(3)->setChecked(true);
        // "~x2" is refused like a plain relative name: the tilde stands for the home folder only
        // when a slash follows, as the accepted " ~/x2/ " shows.
        for (const char* relative : {"relbk", "~x2"}) {
            dlg.m_F_p_Folder()->setText(relative);
            dlg.accept();
        }
        EXPECT_EQ(dlg.result(), -1);
        dlg.m_F_p_Folder()->setText(" ~/x2/ ");
        dlg.accept();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        // The blanks around the name and the trailing slash are dropped, and ~ becomes the home
        // folder.
        EXPECT_EQ(dlg.m_sFolder, QDir::homePath() + "/x2");
        EXPECT_STREQ(dlg.m_szRecordMask, "00001");
        EXPECT_EQ(answers.pending(), 0u);
    }
}

// Every console language file says the new refusals in its own words.
TEST(SelectionTexts, EveryLanguageFileTranslatesTheRefusals) {
    const std::string folder = sourceDir() + "/console/language/";
    const char* const keys[] = {"SelNoRecordType", "FolderNotFullPath", "FolderIsFile"};
    CXmlObj english;
    ASSERT_TRUE(english.m_F_b_LoadXMLFile(folder + "lang_eng.xml"));
    for (const char* language : {"cht", "cz", "de", "es", "pl", "pt", "sk"}) {
        CXmlObj xml;
        ASSERT_TRUE(xml.m_F_b_LoadXMLFile(folder + "lang_" + language + ".xml")) << language;
        for (const char* key : keys) {
            // A missing key reads as the empty default, so the first check catches an absent text
            // and the second an English text copied unchanged.
            const std::string text = xml.m_F_s_GetValue(std::string("/root/") + key, "str", "");
            EXPECT_FALSE(text.empty()) << language << " " << key;
            EXPECT_NE(text, english.m_F_s_GetValue(std::string("/root/") + key, "str", "")) << language << " " << key;
        }
    }
    // English is checked on its own, because an empty English text would let the comparison above
    // pass for any translation.
    for (const char* key : keys)
        EXPECT_FALSE(english.m_F_s_GetValue(std::string("/root/") + key, "str", "").empty()) << key;
}

// The user of N005 has 64 bytes, one more than the 63 that fit. Both of its cameras share that
// user, but only the ticked one is named. The box does not stop OK: the dialog still closes as
// accepted, with that camera removed and the list empty.
TEST_F(SelectionOk, AnOverLongUserIsRefusedNamingTheCamera) {
    CMainFrame::m_S_ParseCmdLine(app, "NVR_ID=5");
    CMainFrame::m_S_sTitleOf(app);
    ModalAnswerer answers;
    answers.expectBox("Playback",
                      "The recorder address, user or password of these cameras is too long; they are not used:\n"
                      "Long - Long 2");
    CSimpleSearchDlg dlg(0, "Playback");
    setSpan(dlg, "2026/03/02 10:00", "2026/03/02 11:00");
    dlg.m_F_p_List()->topLevelItem(1)->setCheckState(0, Qt::Checked);
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(dlg.m_lstCam.empty());
}

} // namespace
} // namespace dud::test
