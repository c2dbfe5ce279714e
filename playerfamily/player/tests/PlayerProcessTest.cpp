// Two real players: the second start raises the first, a stale holder is ended, a crash is logged.

#include "BuildPaths.h"
#include "CPlayerApp.h"

#include <lumbrith/Lumbrith.h>
#include <platform/InstanceLock.h>
#include <platform/PathParts.h>
#include <platform/SettingsStore.h>
#include <sarnoth/CEnvObj.h>
#include <sarnoth/CMyRegKey.h>
#include <sarnoth/ShareRecords.h>
#include <testsupport/ChildProcess.h>
#include <testsupport/WaitFor.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

namespace dud::test {
namespace {

const std::vector<std::string> kChildEnv = {"QT_QPA_PLATFORM=offscreen", "ASAN_OPTIONS=detect_leaks=0"};

class PlayerProcess : public ::testing::Test {
protected:
    void SetUp() override {
        // A stored folder, so the players do not ask for one while they start.
        MyLib::CMyRegKey().m_S_WriteSZ("InstallPlayer", "SelPath", folder.path().toStdString().c_str());
        ASSERT_EQ(env.m_F_n_Init(), 1);
        system = env.m_F_p_GetShmSystem();
        ASSERT_NE(system, nullptr);
    }

    uint64_t windowId() const {
        return dud::sarnoth::windowToken(*system);
    }

    // Waits until a player's window id differs from `old` (0: until any is there).
    uint64_t waitForWindow(uint64_t old = 0) const {
        for (int i = 0; i < 600; ++i) {
            const uint64_t id = windowId();
            if (id != 0 && id != old)
                return id;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return 0;
    }

    QTemporaryDir folder;
    MyLib::CEnvObj env;
    MyLib::SYS_INFO_S* system = nullptr;
};

TEST_F(PlayerProcess, SecondStartRaisesTheFirstAndEndsWithoutAWindow) {
    ChildProcess first;
    ASSERT_TRUE(first.start(DUD_PLAYER_PATH, {}, kChildEnv));
    const uint64_t id = waitForWindow();
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(platform::InstanceLock::isHeld(dud::player::kPlayerLockName));

    ChildProcess second;
    ASSERT_TRUE(second.start(DUD_PLAYER_PATH, {}, kChildEnv));
    EXPECT_EQ(second.waitExit(30000), 0);
    // Had the raise failed, the second would have ended the first as a stale player.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(first.running());
    EXPECT_EQ(first.waitExit(0), -1);
    EXPECT_EQ(windowId(), id);
}

TEST_F(PlayerProcess, StaleHolderIsEndedAndTheNewPlayerStarts) {
    ChildProcess stale;
    ASSERT_TRUE(stale.start(DUD_PLAYER_PATH, {}, kChildEnv));
    const uint64_t staleId = waitForWindow();
    ASSERT_NE(staleId, 0u);
    // A stopped player holds the lock but its window never answers.
    stale.kill(SIGSTOP);

    ChildProcess fresh;
    ASSERT_TRUE(fresh.start(DUD_PLAYER_PATH, {}, kChildEnv));
    EXPECT_EQ(stale.waitExit(30000), 128 + SIGKILL);
    const uint64_t freshId = waitForWindow(staleId);
    EXPECT_NE(freshId, 0u);
    EXPECT_TRUE(fresh.running());
}

TEST_F(PlayerProcess, CrashLeavesItsLineAndTheNextStartLogsIt) {
    QFile::remove(QString::fromStdString(dud::player::crashFilePath()));
    ChildProcess crashing;
    ASSERT_TRUE(crashing.start(DUD_PLAYER_PATH, {}, kChildEnv));
    const uint64_t id = waitForWindow();
    ASSERT_NE(id, 0u);
    crashing.kill(SIGSEGV);
    EXPECT_EQ(crashing.waitExit(30000), 255);
    QFile crash(QString::fromStdString(dud::player::crashFilePath()));
    ASSERT_TRUE(crash.open(QIODevice::ReadOnly));
    EXPECT_EQ(crash.readAll(), QByteArray("CPlayerApp signal:11\n"));
    crash.close();

    ChildProcess next;
    ASSERT_TRUE(next.start(DUD_PLAYER_PATH, {}, kChildEnv));
    ASSERT_NE(waitForWindow(id), 0u);
    // The line moved into the log; the running player keeps an empty crash file open.
    QFile after(QString::fromStdString(dud::player::crashFilePath()));
    EXPECT_TRUE(!after.exists() || after.size() == 0);
    MyLib::CSystemLog log(&env);
    std::vector<MyLib::st_SystemLogEntry> entries;
    log.m_S_ReadAll(entries);
    int found = 0;
    for (const auto& e : entries)
        if (e.strText == "CPlayerApp signal:11" && e.nCode == 2)
            ++found;
    EXPECT_EQ(found, 1);
}

// The player started from another working folder finds its numbered texts beside itself; a copy
// of the program without them says so, even when the working folder holds a text file.
TEST_F(PlayerProcess, FindsItsTextsBesideItselfWhateverTheWorkingFolder) {
    struct Case {
        const char* name;
        bool copyWithoutTexts;
        bool decoyInWorkingFolder;
        bool complaint;
    };
    const Case cases[] = {{"OwnFolder", false, false, false}, {"CopyWithoutTexts", true, true, true}};
    const std::string build = dud::platform::parentFolderOf(DUD_PLAYER_PATH);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir work;
        const std::string cwd = work.path().toStdString() + "/cwd";
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(cwd)));
        if (c.decoyInWorkingFolder) {
            ASSERT_TRUE(QFile::copy(QString::fromStdString(build + "/Lang_Eng.dll"), QString::fromStdString(cwd + "/Lang_Eng.dll")));
        }
        std::string program = DUD_PLAYER_PATH;
        if (c.copyWithoutTexts) {
            // The copy finds the libraries through its "../lib" run path, and nothing else.
            const std::string bin = work.path().toStdString() + "/prog/bin";
            ASSERT_TRUE(QDir().mkpath(QString::fromStdString(bin)));
            ASSERT_TRUE(QFile::link(QString::fromStdString(build + "/../lib"),
                                    QString::fromStdString(work.path().toStdString() + "/prog/lib")));
            program = bin + "/Player";
            ASSERT_TRUE(QFile::copy(DUD_PLAYER_PATH, QString::fromStdString(program)));
        }
        const std::string log = work.path().toStdString() + "/stderr.txt";
        ChildProcess player;
        ASSERT_TRUE(player.start("/bin/sh", {"-c", "cd \"$0\" && exec \"$1\" 2>\"$2\"", cwd, program, log}, kChildEnv));
        const uint64_t id = waitForWindow();
        ASSERT_NE(id, 0u) << "the player did not come up";
        player.kill(SIGTERM);
        player.waitExit(dud::test::kHangMs);
        QFile errors(QString::fromStdString(log));
        ASSERT_TRUE(errors.open(QIODevice::ReadOnly));
        const QByteArray text = errors.readAll();
        EXPECT_EQ(text.contains("Player: no texts from lang_eng.dll"), c.complaint) << text.toStdString();
        dud::sarnoth::setWindowToken(*system, 0);   // the next case waits for its own window
    }
}

// A first start, with only the stored folder in the configuration folder: the player's data
// folder is made for its system log, the recording database is not there yet, and that is no error.
TEST_F(PlayerProcess, FirstStartWritesNoErrorAndComesUp) {
    QTemporaryDir work;
    const std::string config = work.path().toStdString() + "/config";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(config + "/DUD")));
    const QString registry = platform::SettingsStore("PlayerRegistry").fileName();
    ASSERT_TRUE(QFile::copy(registry, QString::fromStdString(config + "/DUD/") + QFileInfo(registry).fileName()));
    const std::string log = work.path().toStdString() + "/stderr.txt";
    std::vector<std::string> childEnv = kChildEnv;
    childEnv.push_back("XDG_CONFIG_HOME=" + config);
    ChildProcess player;
    ASSERT_TRUE(player.start(DUD_PLAYER_PATH, {}, childEnv, log));
    const uint64_t id = waitForWindow();
    ASSERT_NE(id, 0u) << "the player did not come up";
    EXPECT_TRUE(QFile::exists(QString::fromStdString(config + "/DUD/PlayerData/SystemLog.db")));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(config + "/DUD/PlayerData/file.db")));
    player.kill(SIGTERM);
    player.waitExit(dud::test::kHangMs);
    QFile errors(QString::fromStdString(log));
    ASSERT_TRUE(errors.open(QIODevice::ReadOnly));
    const QByteArray text = errors.readAll();
    EXPECT_FALSE(text.contains("cannot open")) << text.toStdString();
    EXPECT_FALSE(text.contains("file.db")) << text.toStdString();
    dud::sarnoth::setWindowToken(*system, 0);
}

} // namespace
} // namespace dud::test
