// The main frame's System Backup, System Restore and User Management commands, with the fake
// companions in a temporary program folder: the real 7zz, fake 7-Zip programs in the test's own
// folder, and what the console player and the services receive around a restore.

#include "ConsoleFixture.h"
#include "ProgramFolder.h"
#include "RestoreFixtures.h"
#include "backup/BackupFiles.h"
#include "backup/SevenZip.h"

#include <console/CMainFrame.h>
#include <console/CWndDivManager_Live.h>

#include <consoleshared/CShmWDT_DUD.h>
#include <consoleshared/ConsoleMessages.h>
#include <platform/WindowMessages.h>
#include <testsupport/ModalAnswerer.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>
#include <testsupport/WaitFor.h>

using dud::test::kHangMs;

using namespace dud::test;
using namespace dud::console::internal;

namespace {

// Going through QDir drops a trailing slash, with which besideConfig would list the folder itself
// instead of its parent.
QString configFolder() { return QDir(QString::fromStdString(CAppEnv::s_objEnv.m_F_s_GetConfigFolder())).absolutePath(); }

// The configuration folder and anything left beside it.
QStringList besideConfig() {
    // Hidden entries count too, so a leftover with a dotted name is noticed as well.
    return QFileInfo(configFolder()).absoluteDir().entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Creates missing parent folders and replaces earlier content. A failed open ends just this
// helper, not the calling test, because ASSERT_TRUE returns from the function it stands in.
void writeFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// Runs the commands in a real main frame but swaps two process-wide hooks: the 7-Zip program with
// its time-out, and the file chooser. A test sets m_answer before it runs a command and reads from
// m_asked what the chooser was asked for.
class BackupCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // Both hooks are saved before the first assertion, because TearDown runs even when SetUp
        // fails and must then have the real values to put back.
        m_savedSeam = sevenZipSeam();
        m_savedChooser = backupFileChooser();
        sevenZipSeam().program = QStandardPaths::findExecutable(QStringLiteral("7zz"));
        ASSERT_FALSE(sevenZipSeam().program.isEmpty());
        m_work = QString::fromStdString(tempDir()) + "/work";
        QDir(m_work).removeRecursively();   // an earlier test of the process leaves its files
        QDir().mkpath(m_work);
        // Stands in for the file dialog: it records the request and returns m_answer at once. An
        // empty answer is what a cancelled dialog gives.
        backupFileChooser() = [this](QWidget*, bool save, const QString& suggested) {
            m_asked.push_back({save, suggested});
            return m_answer;
        };
    }
    void TearDown() override {
        sevenZipSeam() = m_savedSeam;
        backupFileChooser() = m_savedChooser;
    }

    // A frame after its start-up with every right (automatic login).
    void start() {
        // The fixture has to be in place before the frame is built, since the start-up reads the
        // configuration and logs in from it.
        installFixture("autologin.xml");
        m_frame = std::make_unique<CMainFrame>(m_folder.bin);
        // The spy is connected before the frame is shown, so a start-up that ends quickly is not
        // missed.
        QSignalSpy done(m_frame.get(), &CMainFrame::startUpDone);
        m_frame->show();
        ASSERT_TRUE(done.wait(kHangMs));
        ASSERT_TRUE(m_frame->vm_bLoggedIn);
    }

    // A fake 7-Zip in the test's own folder.
    QString fake(const QByteArray& body) const {
        const QString file = m_work + "/fake7z";
        writeFile(file, "#!/bin/sh\n" + body + "\n");
        // Without the execute bit the script could not be started as a program.
        QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return file;
    }

    // Uses the program the hook names at that moment, so it needs the real 7zz and not a fake. The
    // names are sorted to make the result independent of the order in the archive. A failure is
    // reported with EXPECT_TRUE because ASSERT_TRUE cannot be used in a function that returns a
    // value.
    QStringList listing(const QString& archive) const {
        const SevenZipResult listed = runSevenZip({QStringLiteral("l"), QStringLiteral("-slt"), archive});
        EXPECT_TRUE(listed.ok) << listed.error.toStdString();
        QStringList names;
        for (const ArchiveEntry& entry : parseListing(listed.output))
            names << entry.path;
        names.sort();
        return names;
    }

    // Declared before m_frame, so the frame is destroyed first, while its program folder still
    // exists.
    ProgramFolder m_folder{false};
    std::unique_ptr<CMainFrame> m_frame;
    QString m_work;
    QString m_answer;
    // One pair per chooser call: true for saving or false for opening, then the suggested file
    // name.
    std::vector<std::pair<bool, QString>> m_asked;
    SevenZipSeam m_savedSeam;
    BackupFileChooser m_savedChooser;
};

// The stamp has 17 digits: eight for the date, six for the time and three for the milliseconds.
// The first case has small values to show the zero padding: 03:04:05.006 becomes 030405006.
TEST(BackupFileName, CarriesTheLocalTimeToTheMillisecond) {
    EXPECT_EQ(backupFileName(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6))), "DUD_System_Backup_20260102030405006.pck");
    EXPECT_EQ(backupFileName(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59, 999))),
              "DUD_System_Backup_20261231235959999.pck");
}

TEST_F(BackupCommands, TheSystemSettingRightGuardsAllThree) {
    start();
    for (int id : {1536, 1537, 1538})
        EXPECT_TRUE(m_frame->m_F_b_IsCommandEnabled(id)) << id;
    // Just the seventh digit is cleared, so the commands must go off because of that one right
    // while the others stay granted.
    record()->szRights.set(u"111111011", false);
    for (int id : {1536, 1537, 1538})
        EXPECT_FALSE(m_frame->m_F_b_IsCommandEnabled(id)) << id;
    // Running the command directly must be refused as well, before the chooser comes up; a
    // disabled menu entry alone would not be enough.
    EXPECT_FALSE(m_frame->m_F_b_RunCommand(1536));
    EXPECT_TRUE(m_asked.empty());
}

TEST_F(BackupCommands, BackupPacksTheConfigurationFolderIntoTheChosenFile) {
    start();
    writeFile(configFolder() + "/Map.xml", "<map/>");
    // A file in a subfolder shows that the packing goes down the tree; the listing then holds the
    // folder as an entry of its own beside the file.
    writeFile(configFolder() + "/Cam003/cache.bin", "cache");
    m_answer = m_work + "/chosen.pck";
    ASSERT_TRUE(m_frame->m_F_b_RunCommand(1536));
    ASSERT_EQ(m_asked.size(), 1u);
    EXPECT_TRUE(m_asked[0].first);
    EXPECT_TRUE(QRegularExpression("^DUD_System_Backup_\\d{17}\\.pck$").match(m_asked[0].second).hasMatch())
        << m_asked[0].second.toStdString();
    EXPECT_EQ(listing(m_answer), QStringList({"Cam003", "Cam003/cache.bin", "Map.xml", "system.xml"}));
    // The archive must be the sole file in the work folder, hidden ones included, so no temporary
    // file may stay behind.
    EXPECT_EQ(QDir(m_work).entryList(QDir::Files | QDir::Hidden), QStringList({"chosen.pck"}));

    // Cancel in the chooser does nothing.
    m_answer.clear();
    // True means that the command was permitted and ran, not that a backup was made; the failing
    // backups below return true as well.
    ASSERT_TRUE(m_frame->m_F_b_RunCommand(1536));
    EXPECT_EQ(QDir(m_work).entryList(QDir::Files | QDir::Hidden), QStringList({"chosen.pck"}));
}

TEST_F(BackupCommands, AFailedBackupIsToldAndLeavesNoFile) {
    start();
    sevenZipSeam().program = m_work + "/missing/7zz";
    m_answer = m_work + "/out.pck";
    ModalAnswerer answerer;
    answerer.expectBox("Error", "The backup could not be made: The 7-Zip program was not found.");
    ASSERT_TRUE(m_frame->m_F_b_RunCommand(1536));
    EXPECT_EQ(answerer.pending(), 0u);
    EXPECT_FALSE(QFileInfo::exists(m_answer));
}

TEST_F(BackupCommands, TheHeartbeatGoesOnWhileSevenZipRunsAndTheTimeOutIsTold) {
    start();
    // The script sleeps for 30 seconds, far beyond the limit of 2600 ms, so the run can end in no
    // way but the time-out.
    sevenZipSeam().program = fake("sleep 30");
    sevenZipSeam().timeoutMs = 2600;
    m_answer = m_work + "/slow.pck";
    CShmWDT_DUD* wdt = CAppEnv::s_objEnv.m_F_p_GetWdtBinding();
    ASSERT_NE(wdt, nullptr);
    const uint32_t before = wdt->m_F_n_GetHeartbeat(0);
    uint32_t atMessage = 0;
    bool waitShown = false;
    // Fires 300 ms into the run, which works only if events are handled while 7-Zip is busy. It
    // looks for the wait window at a moment when it must be up.
    QTimer::singleShot(300, [&] { waitShown = m_frame->findChild<QWidget*>("SevenZipWait") != nullptr; });
    ModalAnswerer answerer;
    answerer.tolerate("SevenZipWait");
    answerer.expectBox("Error", "The backup could not be made: 7-Zip did not finish within 2600 ms and was stopped.");
    // The heartbeat is read when the message comes, right after the run.
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        // No pending box means that the error message has come. The first reading after that is
        // kept, so later heartbeats cannot hide a standstill during the run.
        if (!atMessage && answerer.pending() == 0)
            atMessage = wdt->m_F_n_GetHeartbeat(0);
    });
    probe.start(20);
    ASSERT_TRUE(m_frame->m_F_b_RunCommand(1536));
    // Covers the case that the probe did not tick between the message and the return of the
    // command.
    if (!atMessage)
        atMessage = wdt->m_F_n_GetHeartbeat(0);
    EXPECT_TRUE(waitShown);
    EXPECT_GE(atMessage - before, 1000u) << "the heartbeat stood still during the run";
    EXPECT_FALSE(QFileInfo::exists(m_answer));
    // The fake program is the one file left, so nothing of the unfinished archive remains under
    // another name either.
    EXPECT_EQ(QDir(m_work).entryList(QDir::Files | QDir::Hidden), QStringList({"fake7z"}));
}

// A fixture archive and the text that must follow the common opening of the error message.
struct RefusedCase {
    const char* archive;
    const char* reason;
};
// GoogleTest finds this by its name and prints the archive in failure messages instead of the raw
// bytes of the struct.
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.archive; }

class RefusedRestore : public BackupCommands, public ::testing::WithParamInterface<RefusedCase> {};

// A bad archive must be turned down before anything is touched, so files, neighbours, connection
// state and message count are taken first and compared afterwards.
TEST_P(RefusedRestore, ChangesNothingAndTellsNobody) {
    start();
    // The services must be listening first; otherwise an unchanged message count would prove
    // nothing.
    ASSERT_TRUE(QTest::qWaitFor(ProgramFolder::servicesListening, kHangMs));
    // Set to true so that a disconnect by the refused restore would show.
    CAppEnv::s_objEnv.vm_bLiveViewConnected = true;
    const QMap<QString, QByteArray> before = snapshot(configFolder());
    const QStringList beside = besideConfig();
    const size_t messages = m_folder.lines("msg ").size();
    m_answer = restoreFixture(GetParam().archive);
    ModalAnswerer answerer;
    answerer.tolerate("SevenZipWait");
    answerer.expectBox("Error", QString("The configuration could not be restored: ") + GetParam().reason);
    ASSERT_TRUE(m_frame->m_F_b_RunCommand(1537));
    EXPECT_EQ(answerer.pending(), 0u);
    ASSERT_EQ(m_asked.size(), 1u);
    EXPECT_FALSE(m_asked[0].first);
    EXPECT_EQ(snapshot(configFolder()), before);
    EXPECT_EQ(besideConfig(), beside);
    EXPECT_TRUE(CAppEnv::s_objEnv.vm_bLiveViewConnected);
    EXPECT_EQ(m_folder.lines("msg ").size(), messages);
}

const char* const kInvalidSystem = "The system.xml of the archive is not a valid configuration.";

INSTANTIATE_TEST_SUITE_P(
    Archives, RefusedRestore,
    ::testing::Values(RefusedCase{"dotdot.zip", "The archive contains an entry that is not allowed: ../escaped.txt (a name that leads out through \"..\")"},
                      RefusedCase{"absolute.zip",
                                  "The archive contains an entry that is not allowed: /tmp/dud-absolute-entry.txt (an absolute name)"},
                      RefusedCase{"link.zip", "The archive contains an entry that is not allowed: passwd (a link)"},
                      RefusedCase{"no-system.zip", "The archive has no system.xml."},
                      RefusedCase{"bad-system.zip", kInvalidSystem},
                      RefusedCase{"wrong-root.zip", kInvalidSystem}),
    [](const auto& info) {
        // Test names may hold letters, digits and underscores, so the extension and the hyphens
        // go: "no-system.zip" becomes "nosystem". The archive name must contain a dot, since
        // resize would throw on npos.
        std::string name = info.param.archive;
        name.resize(name.find('.'));
        std::erase(name, '-');
        return name;
    });

// Builds up state that a restore has to undo, namely a running player, a wall showing a camera
// source, a connected flag and an extra file, then checks the result and the order of the
// messages.
TEST_F(BackupCommands, ARestoreWhileConnectedClosesThePlayerThenReloadsEverything) {
    start();
    ASSERT_TRUE(QTest::qWaitFor(ProgramFolder::servicesListening, kHangMs));
    m_frame->m_S_SendPlayerCmd("NVR_ID=000");
    ASSERT_TRUE(QTest::qWaitFor([&] { return dud::platform::isWindowAlive(record()->hWndPlayer); }, kHangMs));
    CWndDivManager_Live* wall = m_frame->m_F_p_GetDivManager();
    ASSERT_NE(wall, nullptr);
    // Gives the main division a mode and an id that differ from the -1 and empty id expected after
    // the restore.
    wall->m_S_SetDisplayModeAndID(CWndDivManagerBase::vs_nMainDiv, 0, "N000");
    CAppEnv::s_objEnv.vm_bLiveViewConnected = true;
    // This file is not in the archive, so its absence afterwards shows that the folder is replaced
    // and not merged.
    writeFile(configFolder() + "/Old/left.bin", "old");
    const size_t messages = m_folder.lines("msg ").size();
    const QStringList beside = besideConfig();

    m_answer = restoreFixture("valid.zip");
    ModalAnswerer answerer;
    answerer.tolerate("SevenZipWait");
    ASSERT_TRUE(m_frame->m_F_b_RunCommand(1537));

    const QMap<QString, QByteArray> after = snapshot(configFolder());
    EXPECT_EQ(after.keys(), QStringList({"Cam001", "Cam001/cache.bin", "Map.xml", "system.xml"}));
    EXPECT_EQ(after.value("Cam001/cache.bin"), QByteArray("restored"));
    EXPECT_FALSE(CAppEnv::s_objEnv.vm_bLiveViewConnected);
    // Starts at 0 so that the -1 checked below must come from the wall.
    int mode = 0;
    std::string id;
    wall->m_S_GetDisplayModeAndID(CWndDivManagerBase::vs_nMainDiv, mode, id);
    EXPECT_EQ(mode, -1);
    EXPECT_EQ(id, "");
    {
        // The in-memory document is the restored one.
        auto lock = CAppEnv::s_objEnv.m_F_o_LockSysXml();
        EXPECT_EQ(CAppEnv::s_objEnv.m_F_p_GetMemSysXML()->m_F_s_GetValue("/root/System/Language", "Name", ""), "eng");
        EXPECT_EQ(CAppEnv::s_objEnv.m_F_p_GetMemSysXML()->m_F_n_GetValueInt("/root/Login", "Auto", -1), -1);
    }
    // The player is told to close first; the language reload follows; the decoder, then the
    // streaming service, are told to reload last.
    std::vector<std::string> sent = m_folder.lines("msg ");
    // Drops the lines logged before the restore, so front() is the first message the restore
    // caused.
    sent.erase(sent.begin(), sent.begin() + std::ptrdiff_t(messages));
    // Has to be fatal: the checks below index from the end and would run outside a shorter list.
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent.front(), "msg Quillet " + std::to_string(dud::consoleshared::kMsgClose) + " ");
    EXPECT_EQ(sent[sent.size() - 2], "msg Gallimont 2 ");
    EXPECT_EQ(sent.back(), "msg Rivenholt 2 ");
    EXPECT_EQ(besideConfig(), beside) << "nothing is left beside the folder";
    // Qt reports owner bits in 0x7000 besides the user bits, and the mask removes them. What
    // remains must be 0x0700: full access for the user and none for group or others.
    EXPECT_EQ(QFileInfo(configFolder()).permissions() & 0x0777, QFile::ReadUser | QFile::WriteUser | QFile::ExeUser)
        << "the folder stays the user's alone";
}

TEST_F(BackupCommands, UserManagementTakesTheWorkingDocumentAtOk) {
    start();
    ModalAnswerer answerer;
    // The widgets are found by object name: the name goes into 1230, 1243 takes it over, and 1
    // closes the dialog with OK.
    answerer.expectDialog("User Management", [](QDialog* dialog) {
        dialog->findChild<QLineEdit*>("1230")->setText("newcomer");
        dialog->findChild<QPushButton*>("1243")->click();
        dialog->findChild<QPushButton*>("1")->click();
    });
    ASSERT_TRUE(m_frame->m_F_b_RunCommand(1538));
    EXPECT_EQ(answerer.pending(), 0u);
    // Held to the end of the test because xml points into the shared document.
    auto lock = CAppEnv::s_objEnv.m_F_o_LockSysXml();
    const CXmlObj* xml = CAppEnv::s_objEnv.m_F_p_GetMemSysXML();
    std::vector<std::string> users;
    xml->m_F_n_GetChildKey("/root/System/User", users);
    bool found = false;
    // The account name is stored enciphered in Data, so every entry is deciphered and compared;
    // the typed name is followed by a colon and nothing more.
    for (const std::string& user : users)
        found |= CWinAES_DUD::s_F_s_Decrypt(xml->m_F_s_GetValue("/root/System/User/" + user, "Data", "")) == "newcomer:";
    EXPECT_TRUE(found);
    // OK must also write the file: the saved text has to equal the document in memory.
    EXPECT_EQ(savedXml().m_F_s_GetXML(), xml->m_F_s_GetXML());
}

TEST_F(BackupCommands, UserManagementCancelKeepsTheDocument) {
    start();
    std::string before;
    {
        // Taken after the start-up, which may itself change the document. The block releases the
        // lock before the command runs.
        auto lock = CAppEnv::s_objEnv.m_F_o_LockSysXml();
        before = CAppEnv::s_objEnv.m_F_p_GetMemSysXML()->m_F_s_GetXML();
    }
    ModalAnswerer answerer;
    answerer.expectDialog("User Management", [](QDialog* dialog) {
        dialog->findChild<QLineEdit*>("1230")->setText("newcomer");
        dialog->findChild<QPushButton*>("1243")->click();
        // The same edit as in the OK test, but closed with button 2, so the added user must be
        // discarded with the dialog's working copy.
        dialog->findChild<QPushButton*>("2")->click();
    });
    ASSERT_TRUE(m_frame->m_F_b_RunCommand(1538));
    auto lock = CAppEnv::s_objEnv.m_F_o_LockSysXml();
    EXPECT_EQ(CAppEnv::s_objEnv.m_F_p_GetMemSysXML()->m_F_s_GetXML(), before);
}

} // namespace
