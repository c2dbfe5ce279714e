/*
 * Checks the waiting dialog, the text of its title, and the export and backup jobs that run under
 * it. A job does its work on a second thread while the dialog handles events; the progress and the
 * wish to go on are atomics that both sides reach. The onDialog hook gives a test the dialog, so
 * that it can cancel from within the work. Cancelling only clears a flag: the work ends in its own
 * way, and the job then returns a summary, empty when a backup succeeds.
 */
#include "CPBBackup.h"
#include "CWaitDlg.h"
#include "JobRunner.h"

#include <oskavel/IniFile.h>
#include <recfixture/RecFixture.h>
#include <sarnoth/CEnvObj.h>
#include <sarnoth/ShareRecords.h>
#include <testsupport/WaitFor.h>

#include <QApplication>
#include <QProgressBar>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;

namespace dud::test {
namespace {

using dud::player::waitTitle;

// One call of waitTitle and the title it must give; elapsed is in milliseconds, and dots is the
// number of dots at the end.
struct TitleCase {
    const char* caption;
    bool hasProgress;
    int percent;
    uint32_t elapsed;
    const char* item;
    int dots;
    const char* want;
};

// Time left is elapsed / percent * (100 - percent) in whole numbers: 30000 / 25 * 75 = 90000 ms,
// and 98 / 99 is already 0. At 0 percent there is no estimate, as it would divide by zero.
TEST(WaitTitle, FormsOfTheTitle) {
    const TitleCase cases[] = {
        // 25 % after 30 s: 90 s remain.
        {"Export CAM01", true, 25, 30000, "", 1, "Export CAM01 - 25% - Left:00:01:30 ."},
        {"Export CAM03", true, 1, 3600000, "", 2, "Export CAM03 - 1% - Left:99:00:00 . ."},
        {"Export CAM03", true, 50, 7322000, "", 4, "Export CAM03 - 50% - Left:02:02:02 . . . ."},
        {"Export CAM01", true, 0, 99999, "", 3, "Export CAM01 - 0% . . ."},
        {"Backup", false, 0, 0, "V1.img", 1, "Backup(V1.img) ."},
        {"Backup", false, 0, 0, "", 2, "Backup . ."},
        // The unsigned arithmetic of the estimate: elapsed / p first, so small times give 0.
        {"E", true, 99, 98, "", 1, "E - 99% - Left:00:00:00 ."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(waitTitle(c.caption, c.hasProgress, c.percent, c.elapsed, "Left:", c.item, c.dots), c.want);
}

// The camera index counts from 0, its name from 1 with at least two digits.
TEST(WaitTitle, ExportCaptionNamesTheCamera) {
    EXPECT_EQ(dud::player::exportCaption("Export", 0), "Export CAM01");
    EXPECT_EQ(dud::player::exportCaption("Export", 63), "Export CAM64");
}

std::atomic<uint32_t> g_fakeTick {0};
uint32_t waitTick() { return g_fakeTick.load(); }

class WaitDialog : public testing::Test {
protected:
    // The tick source is static, so it is reset after each test, whether that test set it or not.
    void TearDown() override { MyLib::CWaitDlg::m_S_SetTickSource(nullptr); }
};

TEST_F(WaitDialog, PercentAndRemainingTimeInTheTitle) {
    MyLib::CWaitDlg::m_S_SetTickSource(&waitTick);
    g_fakeTick = 130000;
    MyLib::CWaitDlg dialog(nullptr);
    std::atomic<int> progress {25};
    dialog.m_S_SetCaption("Export CAM01");
    dialog.m_S_SetProgress(&progress);
    // 130000 - 100000 gives 30 seconds gone at 25 percent, hence 90 seconds to go.
    dialog.m_S_SetStartTick(100000);
    dialog.show();
    // The title is set by a timer and not by show(), so the test lets events run until there is
    // one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.windowTitle().isEmpty(); }, dud::test::kHangMs));
    EXPECT_EQ(dialog.windowTitle(), "Export CAM01 - 25% - Remaining Time:00:01:30 . .");
    EXPECT_EQ(dialog.m_F_p_Bar()->value(), 25);
    // The dots move on with each tick of the title.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.windowTitle().endsWith(". . ."); }, dud::test::kHangMs));
}

TEST_F(WaitDialog, WithoutPercentTheBarStepsAndTheItemShows) {
    MyLib::CWaitDlg dialog(nullptr);
    dialog.m_S_SetCaption("Backup");
    dialog.m_F_r_CurrentItem().set("VCH0001.img");
    // Without a percentage the bar only shows that something is going on: it moves from 90 to 100
    // in one tick and then starts again at 0.
    dialog.m_F_p_Bar()->setValue(90);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.m_F_p_Bar()->value() == 100; }, dud::test::kHangMs));
    EXPECT_EQ(dialog.windowTitle(), "Backup(VCH0001.img) . .");
    EXPECT_TRUE(!dialog.m_F_p_Bar()->isTextVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.m_F_p_Bar()->value() == 0; }, dud::test::kHangMs));
}

TEST_F(WaitDialog, CancelOnlyClearsKeepGoingUntilOk) {
    MyLib::CWaitDlg dialog(nullptr);
    dialog.show();
    ASSERT_TRUE(dialog.m_F_b_KeepGoing());
    // Escape rejects a QDialog, which would normally close it. Here it only clears the flag, so
    // the dialog stays up until the work has noticed and finished.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.m_F_b_KeepGoing());
    EXPECT_TRUE(dialog.isVisible());
    // The job's thread ends the dialog this way. Hiding happens in the dialog's own thread, so it
    // is waited for after the join. The result is Accepted even after a cancel; only the flag
    // tells the two apart.
    std::thread([&] { dialog.m_S_PostOK(); }).join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, dud::test::kHangMs));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// A stop does not skip the cameras that remain: each is still called in order, with the flag
// already cleared, and has to give up by itself.
TEST(ExportJob, EachTickedCameraInOrderAndGoesOnAfterAStop) {
    dud::player::JobChoice choice;
    choice.destination = "/nowhere";
    choice.cameraMask = std::string(64, '0');
    choice.cameraMask[0] = choice.cameraMask[2] = choice.cameraMask[5] = '1';
    choice.typeMask = "11111";
    std::mutex mutex;
    std::vector<std::pair<int, bool>> calls; // camera, keep going at its start
    MyLib::CWaitDlg* shown = nullptr;
    dud::player::JobContext context;
    context.onDialog = [&](MyLib::CWaitDlg& dialog) { shown = &dialog; };
    const std::string summary = dud::player::runExportJob(context, choice, [&](int camera, std::atomic<int>* progress,
                                                                               const std::atomic<bool>* keepGoing) {
        const bool going = keepGoing->load();
        {
            // The calls are recorded on the job's thread and read by the test after the job has
            // returned.
            std::lock_guard lock(mutex);
            calls.emplace_back(camera, going);
        }
        EXPECT_NE(progress, nullptr);
        if (camera == 0) {
            // The blocking call holds the job's thread until the dialog has handled the cancel, so
            // the flag is surely cleared before camera 2 starts. Made from the dialog's own thread
            // it would deadlock.
            progress->store(40);
            // The user stops the job during the first camera.
            QMetaObject::invokeMethod(shown, [&] { shown->reject(); }, Qt::BlockingQueuedConnection);
            return true;
        }
        return keepGoing->load();
    });
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], std::make_pair(0, true));
    EXPECT_EQ(calls[1], std::make_pair(2, false));
    EXPECT_EQ(calls[2], std::make_pair(5, false));
    // Cameras 2 and 5 returned false, but after a cancel the summary speaks of the cancel and not
    // of failed cameras.
    EXPECT_EQ(summary, "The export was cancelled.");
}

TEST(ExportJob, FailedCamerasAreNamed) {
    dud::player::JobChoice choice;
    choice.destination = "/nowhere";
    choice.cameraMask = std::string(64, '0');
    choice.cameraMask[1] = choice.cameraMask[3] = '1';
    // An empty context is enough, so the dialog hook is optional. Only index 3 fails and is named,
    // as CAM04.
    const std::string summary = dud::player::runExportJob(
        {}, choice, [](int camera, std::atomic<int>*, const std::atomic<bool>*) { return camera != 3; });
    EXPECT_EQ(summary, "Nothing exported for CAM04");
}

// Sets up a recording of 3 seconds, a player package holding one program file and a choice that
// covers both. The context points at the fixture's environment and roots, so these must stay alive
// while a job runs.
class BackupJob : public testing::Test {
protected:
    void SetUp() override {
        // Test name and process id keep runs side by side out of each other's folders.
        base = fs::temp_directory_path().string() + "/dud_backupjob_" +
               testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + std::to_string(::getpid());
        fs::remove_all(base);
        root = base + "/rec";
        dest = base + "/dest";
        package = base + "/package";
        fs::create_directories(dest);
        fs::create_directories(package);
        std::ofstream(package + "/Player") << "program";
        roots = {root};
        fixture = std::make_unique<RecFixture>(roots);
        VideoPlan p;
        p.startMs = kStart;
        p.seconds = 3;
        fixture->writeVideo(p);
        // Host name and device id together name the backup's folder, Desk_7.
        std::strcpy(fixture->system().HostName, "Desk");
        fixture->system().DeviceId = 7;
        choice.destination = dest;
        // The span starts one second before the recording and ends seven seconds after it, so no
        // part is cut off.
        choice.start = kStart - 1000;
        choice.end = kStart + 10000;
        choice.cameraMask = std::string(64, '1');
        choice.typeMask = "11111";
        choice.copyPlayer = true;
        context.env = &fixture->env();
        context.roots = &roots;
        context.packageFolder = package;
    }
    void TearDown() override {
        fixture.reset();
        fs::remove_all(base);
    }
    static constexpr uint64_t kStart = 1714557600000ull;
    std::string base, root, dest, package;
    std::vector<std::string> roots;
    std::unique_ptr<RecFixture> fixture;
    dud::player::JobChoice choice;
    dud::player::JobContext context;
};

TEST_F(BackupJob, CopiesUnderTheDialogAndAddsThePlayer) {
    const std::string summary = dud::player::runBackupJob(context, choice);
    EXPECT_EQ(summary, "");
    EXPECT_FALSE(filesWithExtension(dest + "/Desk_7", ".img").empty());
    EXPECT_TRUE(fs::exists(dest + "/Player"));
    EXPECT_EQ(dud::oskavel::IniFile(dest + "/Lang.ini").value("Player", "Device"), "Desk_7");
}

TEST_F(BackupJob, AMissingPlayerPackageIsToldNotSkipped) {
    for (const bool folderThere : {true, false}) {
        SCOPED_TRACE(folderThere);
        // The destination is emptied for each round; otherwise the files of the first would
        // satisfy the checks of the second.
        fs::remove_all(dest);
        fs::create_directories(dest);
        fs::remove_all(package);
        if (folderThere)
            fs::create_directories(package);   // a package folder without its player program
        const std::string summary = dud::player::runBackupJob(context, choice);
        EXPECT_NE(summary.find("The player package " + package + " is missing"), std::string::npos) << summary;
        EXPECT_FALSE(fs::exists(dest + "/Player"));
        // The recordings are backed up all the same.
        EXPECT_FALSE(filesWithExtension(dest + "/Desk_7", ".img").empty());
    }
}

// The copy function is a plain function pointer and cannot capture the dialog, so it finds it
// here.
MyLib::CWaitDlg* g_dialog = nullptr;

// The user stops the backup while its first file is copied.
dud::player::CopyResult stoppingCopy(const std::string& from, const std::string& to, std::string&) {
    // Waits until the cancel has been handled, then copies the file all the same. The job thus
    // learns of the stop only after a complete copy.
    QMetaObject::invokeMethod(g_dialog, [] { g_dialog->reject(); }, Qt::BlockingQueuedConnection);
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    return dud::player::CopyResult::Copied;
}

TEST_F(BackupJob, StoppedBackupLeavesOnlyThePlayerCopy) {
    context.onDialog = [](MyLib::CWaitDlg& dialog) { g_dialog = &dialog; };
    // The replacement is process-wide, so it is taken out again as soon as the job returns.
    dud::player::setBackupCopyFunction(&stoppingCopy);
    const std::string summary = dud::player::runBackupJob(context, choice);
    dud::player::setBackupCopyFunction(nullptr);
    EXPECT_NE(summary.find("cancelled"), std::string::npos) << summary;
    // One file was copied in full, yet the whole folder of recordings is gone after the stop. The
    // player and its Lang.ini are still written.
    EXPECT_FALSE(fs::exists(dest + "/Desk_7"));
    EXPECT_TRUE(fs::exists(dest + "/Player"));
    EXPECT_EQ(dud::oskavel::IniFile(dest + "/Lang.ini").value("Player", "Device"), "Desk_7");
}

} // namespace
} // namespace dud::test
