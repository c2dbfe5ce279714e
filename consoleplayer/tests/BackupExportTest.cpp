// Backup and AVI export: the backup order of a camera, the folder check, an export cancelled in
// its second camera, the export worker on its own copy of the choice, and the report of what did
// not complete.

#include "FrameFixture.h"
#include "PrivateTmpfs.h"
#include "RecordingJobs.h"

#include <consoleplayer/CMainFrame.h>
#include <consoleplayer/CQuilletApp.h>
#include <consoleplayer/CSimpleSearchDlg.h>
#include <consoleplayer/CWaitDlg.h>

#include <recfixture/RecFixture.h>
#include <rpbrecorder/RpbRecorder.h>
#include <testsupport/ClosedPort.h>
#include <testsupport/ModalAnswerer.h>
#include <testsupport/TestEnvironment.h>

#include <QApplication>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <QCheckBox>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace dud::test {
namespace {

struct OrderCase {
    const char* command;
    const char* name;
    int cam;
    int row;
    std::vector<std::string> renames;
    const char* backupName;
};

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.command << " cam " << c.cam << " row " << c.row; }

class BackupOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(BackupOrder, MarksTheCameraRenamesItsRowAndNamesTheTarget) {
    CQuilletApp app;
    CMainFrame::m_S_ParseCmdLine(app, GetParam().command);
    app.m_sTargetName = QString::fromUtf8(GetParam().name);
    const CSimpleSearchDlg select(1, "Backup");
    const auto choice = consoleplayer::internal::JobChoice::of(select, &app);
    app.m_sTargetName = "changed after OK";
    std::string mask, name;
    std::vector<std::string> renames;
    consoleplayer::internal::backupOrder(choice, GetParam().cam, GetParam().row, mask, renames, name);
    std::string want(64, '0');
    want[size_t(GetParam().cam)] = '1';
    EXPECT_EQ(mask, want);
    EXPECT_EQ(renames, GetParam().renames);
    EXPECT_EQ(name, GetParam().backupName);
}

INSTANTIATE_TEST_SUITE_P(
    Orders, BackupOrder,
    ::testing::Values(OrderCase{"NVR_ID=3", "Front gate", 5, 2, {"CH005_CH002"}, "N003_Front_gate"},
                      OrderCase{"NVR_ID=3", "Front gate", 5, 5, {}, "N003_Front_gate"},
                      OrderCase{"Group_ID=12", "Lobby", 0, 1, {"CH000_CH001"}, "G012_Lobby"},
                      OrderCase{"Division_ID=1", "../../etc", 63, 0, {"CH063_CH000"}, "D001_etc"},
                      OrderCase{"nothing", "x", 1, 1, {}, ""}),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return "Case" + std::to_string(info.index); });

class BackupExport : public FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        frame->show();
    }
};

TEST_F(BackupExport, WithoutAFolderNothingRuns) {
    target("NVR_ID=6");
    ModalAnswerer answers;
    answers.expectDialog("Convert To Avi", choose(2, ""))
        .expectBox("", "No availble record space!")
        .expectDialog("Backup", choose(2, ""))
        .expectBox("", "No availble record space!");
    frame->m_S_OnCommand(2024);
    frame->m_S_OnCommand(1009);
    EXPECT_TRUE(engine->exports.empty());
}

TEST_F(BackupExport, AnExportCancelledInItsSecondCameraStartsNoThird) {
    target("NVR_ID=6");
    QStringList captions;
    engine->onConvert = [&](const CPlayback::stDef_ConvertToAvi&) {
        if (engine->exports.size() == 2) {
            // The user closes the wait dialog while the second camera is written.
            QMetaObject::invokeMethod(
                qApp,
                [&] {
                    for (QWidget* w : QApplication::topLevelWidgets())
                        if (auto* wait = qobject_cast<CWaitDlg*>(w); wait && wait->isVisible()) {
                            captions << wait->m_F_s_Text();
                            wait->close();
                        }
                },
                Qt::BlockingQueuedConnection);
        }
        return true;
    };
    // A folder not there yet is made, as the backup makes its own.
    const std::string folder = tempDir() + "/avi/v1.2";
    ModalAnswerer answers;
    answers.tolerate("WaitDlg");
    answers.expectDialog("Convert To Avi", choose(3, QString::fromStdString(folder)))
        .expectBox("Convert To Avi", "Not completed:\nLot-C02\nNot started after the cancel:\nLot-C03");
    frame->m_S_OnCommand(1010);
    ASSERT_EQ(engine->exports.size(), 2u);
    EXPECT_EQ(engine->exports[0].camera, 0);
    EXPECT_EQ(engine->exports[1].camera, 1);
    EXPECT_EQ(engine->exports[1].address, "127.0.0.6");
    EXPECT_EQ(engine->exports[1].nameTemplate, "Lot-<OriginalName>");
    EXPECT_EQ(engine->exports[1].folder, folder);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(engine->exports[0].start, 1772445600000ull);
    EXPECT_EQ(captions, QStringList{"Converting. Please wait.Lot-C02"});
}

TEST_F(BackupExport, TheExportWorkerRunsOnItsCopyOfTheChoiceAndStopsOnTheFlag) {
    using namespace consoleplayer::internal;
    target("NVR_ID=6");
    JobChoice choice;
    {
        CSimpleSearchDlg select(2, "Convert To Avi");
        select.m_lstCam.clear();
        for (int cam = 0; cam < 3; ++cam) {
            CSimpleSearchDlg::stCamInfo info;
            info.Cam = cam;
            info.IP = QStringLiteral("127.0.0.%1").arg(cam + 1);
            info.sNvrName = QStringLiteral("Lot");
            select.m_lstCam.push_back(info);
        }
        select.m_sFolder = QString::fromStdString(tempDir() + "/copy");
        select.vm_nStart = 1772445600000ull;
        select.vm_nEnd = select.vm_nStart + 60000;
        std::strcpy(select.m_szRecordMask, "10100");
        choice = JobChoice::of(select, &app);
    } // the dialog is gone before the worker runs: it reads only its copy
    CWaitDlg wait;
    std::atomic<int32_t> percent {-1};
    wait.pm_pPercent = &percent;
    std::vector<std::string> masks;
    engine->onConvert = [&](const CPlayback::stDef_ConvertToAvi& info) {
        masks.emplace_back(info.pRecordMask);
        EXPECT_EQ(info.pPercent, &percent);
        EXPECT_EQ(percent.load(), 0) << "each camera starts at 0 %";
        EXPECT_EQ(info.pCancel, wait.m_F_p_CancelToken()) << "the dialog's one cancel goes to the engine";
        percent = 50;
        if (engine->exports.size() == 2)
            wait.reject(); // the user stops the export during the second camera
        return true;
    };
    const JobReport report = runAviExport(std::move(choice), engine, wait, percent);
    ASSERT_EQ(engine->exports.size(), 2u);
    EXPECT_EQ(engine->exports[1].address, "127.0.0.2");
    EXPECT_EQ(engine->exports[1].folder, tempDir() + "/copy");
    EXPECT_EQ(engine->exports[0].start, 1772445600000ull);
    EXPECT_EQ(masks, (std::vector<std::string> {"10100", "10100"}));
    EXPECT_EQ(report.failed, QStringList {"Lot-C02"});
    EXPECT_EQ(report.notStarted, QStringList {"Lot-C03"});
    EXPECT_FALSE(wait.m_F_b_KeepRunning());
}

TEST_F(BackupExport, ABackupThatCannotReachItsRecorderIsReported) {
    ClosedPort closed;
    // Recorder 1 with its playback port on a port that refuses connections.
    {
        auto lock = CAppEnv::s_objEnv.m_F_o_LockSysXml();
        CAppEnv::s_objEnv.m_F_p_GetMemSysXML()->m_F_b_SetValue("/root/NVR/N001", "PlayBackPort",
                                                                std::to_string(closed.port()));
    }
    target("NVR_ID=1");
    ModalAnswerer answers;
    answers.tolerate("WaitDlg");
    answers.expectDialog("Backup", choose(2, QString::fromStdString(tempDir())))
        .expectBox("Backup", "Not completed:\nHall PC-C01: the recorder cannot be reached\n"
                             "Hall PC-C03: the recorder cannot be reached");
    frame->m_S_OnCommand(2023);
    EXPECT_EQ(answers.pending(), 0u);
}

} // namespace
} // namespace dud::test

namespace dud::test {
namespace {

// Fills the selection dialog: 2014/07/30 10:00 to 10:30 UTC, the first record type, the cameras
// of `rows` and `folder`, then OK.
std::function<void(QDialog*)> chooseRecorded(std::vector<int> rows, std::string folder) {
    return [rows, folder](QDialog* d) {
        auto* dlg = static_cast<CSimpleSearchDlg*>(d);
        dlg->m_F_p_Start()->setDateTime(QDateTime(QDate(2014, 7, 30), QTime(10, 0), Qt::UTC));
        dlg->m_F_p_End()->setDateTime(QDateTime(QDate(2014, 7, 30), QTime(10, 30), Qt::UTC));
        dlg->m_F_p_RecordType(0)->setChecked(true);
        for (int row : rows)
            dlg->m_F_p_List()->topLevelItem(row)->setCheckState(0, Qt::Checked);
        dlg->m_F_p_Folder()->setText(QString::fromStdString(folder));
        dlg->m_F_p_OK()->click();
    };
}

constexpr uint64_t kRecordedStart = 1406678400000 + 10 * 3'600'000;   // 2014-07-30 10:00 UTC

// Video of each of `channels` under `root`, `seconds` long from 10:00.
void recordVideo(const std::string& root, const std::vector<int>& channels, int seconds = 4) {
    RecFixture fixture({root});
    for (int channel : channels) {
        VideoPlan plan;
        plan.channel = channel;
        plan.startMs = kRecordedStart;
        plan.seconds = seconds;
        fixture.writeVideo(plan);
    }
}

// A system.xml naming the embedded recorder N007 "Box" at `port` with the camera elements
// `cameras`, then `more` (groups), read afresh.
void useBox(int port, const std::string& cameras, const std::string& more = {}) {
    std::ofstream(CAppEnv::s_objEnv.m_F_s_GetConfigFolder() + "system.xml")
        << "<root><NVR><N007 Type=\"1\" Name=\"Box\" IP=\"127.0.0.1\" UID=\"admin\" HttpPort=\"" << port
        << "\" CamCount=\"8\">" << cameras << "</N007></NVR>" << more << "</root>";
    auto lock = CAppEnv::s_objEnv.m_F_o_LockSysXml();
    CAppEnv::s_objEnv.m_F_p_GetMemSysXML()->m_F_b_Close();
}

// A group whose third member is camera 5 of an embedded recorder: its recordings are stored as
// the group's channel 2, in a folder named after the group, a dot in the name or not.
TEST_F(BackupExport, ACameraListedInRowTwoIsBackedUpUnderThatRow) {
    const std::string root = tempDir() + "/group_rec";
    recordVideo(root, {5});
    RpbRecorder recorder;
    RpbRecorderOptions options;
    options.roots = {root};
    options.embedded = true;
    ASSERT_TRUE(recorder.start(options));
    useBox(recorder.port(), "<C000 Name=\"A\"/><C001 Name=\"B\"/><C005 Name=\"F\"/>",
           "<Group><G001 Name=\"Lobby 2.0\"><M0 NVR=\"7\" Cam=\"0\"/><M1 NVR=\"7\" Cam=\"1\"/><M2 NVR=\"7\" Cam=\"5\"/>"
           "</G001></Group>");
    target("Group_ID=1");
    const std::string folder = tempDir() + "/backup_out";
    std::filesystem::create_directories(folder);
    ModalAnswerer answers;
    answers.tolerate("WaitDlg");
    answers.expectDialog("Backup", chooseRecorded({2}, folder));
    frame->m_S_OnCommand(1009);
    EXPECT_EQ(answers.pending(), 0u);   // no report: the backup completed
    const std::string day = folder + "/G001_Lobby_2.0/disk0_record/20140730UTC/";
    EXPECT_TRUE(std::filesystem::is_directory(day + "CH002")) << day;
    EXPECT_FALSE(std::filesystem::exists(day + "CH005"));
}

// A camera whose backup the cancel cut short is named among those not completed, not taken for
// a whole one; the camera after it is not started.
TEST_F(BackupExport, ACancelledCameraIsNamedNotCompleted) {
    const std::string root = tempDir() + "/cancel_rec";
    recordVideo(root, {0, 1});
    const std::string log = tempDir() + "/cancel_requests";
    std::remove(log.c_str());
    RpbRecorder recorder;
    RpbRecorderOptions options;
    options.roots = {root};
    options.embedded = true;
    options.keepAliveMs = 200;
    options.requestLog = log;
    // The first camera's second group never comes, keep-alives do: its header and first group
    // are there, the rest of its range is not.
    options.hangType = 18;
    options.hangAt = 2;
    options.hang = "keepalives";
    ASSERT_TRUE(recorder.start(options));
    useBox(recorder.port(), "<C000 Name=\"A\" Enable=\"1\"/><C001 Name=\"B\" Enable=\"1\"/>");
    target("NVR_ID=7");
    const std::string folder = tempDir() + "/cancel_out";
    std::filesystem::create_directories(folder);
    // The user closes the wait dialog while the first camera's backup waits for its group.
    bool cancelled = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        std::ifstream in(log);
        const std::string requests((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (cancelled || requests.find("hang") == std::string::npos)
            return;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* wait = qobject_cast<CWaitDlg*>(w); wait && wait->isVisible()) {
                cancelled = true;
                wait->close();
            }
    });
    watch.start(20);
    ModalAnswerer answers;
    answers.tolerate("WaitDlg");
    answers.expectDialog("Backup", chooseRecorded({0, 1}, folder))
        .expectBox("Backup", "Not completed:\nBox-C01: cancelled\nNot started after the cancel:\nBox-C02");
    frame->m_S_OnCommand(1009);
    watch.stop();
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(answers.pending(), 0u);
}

// A backup into a disk that cannot take it (a small tmpfs of the case's own, so the writes meet
// a real full or read-only disk): the camera's line names what the disk did, in the language's
// text, under the heading.
struct DiskReportCase {
    const char* name;
    const char* options;   // the tmpfs's
    bool readOnly;
    const char* language;  // the file the player reads its texts from; none: the built-in texts
    const char* title;     // of the dialog and the report, in that language
    const char* report;
};

class BackupDiskReport : public BackupExport, public testing::WithParamInterface<DiskReportCase> {
protected:
    void TearDown() override {
        EXPECT_TRUE(disk.unmount()) << std::strerror(errno);
        BackupExport::TearDown();
    }
    PrivateTmpfs disk;
};

TEST_P(BackupDiskReport, TheCamerasLineNamesTheCause) {
    const DiskReportCase& c = GetParam();
    const std::string root = tempDir() + "/disk_rec";
    recordVideo(root, {0}, 60);   // more than the small disk holds
    RpbRecorder recorder;
    RpbRecorderOptions options;
    options.roots = {root};
    options.embedded = true;
    ASSERT_TRUE(recorder.start(options));
    useBox(recorder.port(), "<C000 Name=\"A\" Enable=\"1\"/>");
    if (*c.language) {
        useFolderWithLanguages(c.language);
        frame->m_S_BuildMenus();
    }
    target("NVR_ID=7");
    const std::string folder = tempDir() + "/disk_out";
    std::filesystem::create_directories(folder);
    if (!disk.mount(folder, c.options, c.readOnly))
        GTEST_SKIP() << "no mount namespace of its own for this process: " << std::strerror(errno);
    ModalAnswerer answers;
    answers.tolerate("WaitDlg");
    answers.expectDialog(QString::fromUtf8(c.title), chooseRecorded({0}, folder))
        .expectBox(QString::fromUtf8(c.title), QString::fromUtf8(c.report));
    frame->m_S_OnCommand(1009);
    EXPECT_EQ(answers.pending(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BackupDiskReport,
    testing::Values(DiskReportCase {"readOnly", "size=1m", true, "", "Backup", "Not completed:\nBox-C01: the disk is read-only"},
                    DiskReportCase {"full", "size=16k", false, "", "Backup", "Not completed:\nBox-C01: no room left on the disk"},
                    DiskReportCase {"fullGerman", "size=16k", false, "lang_de.xml", "Sicherung",
                                    "Nicht abgeschlossen:\nBox-C01: kein Platz mehr auf dem Datenträger"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace dud::test
