/*
 * Exercises how the player decides what to play and in which language, first through the plain
 * string and folder helpers, then through a whole main window. The window tests follow one
 * pattern: a `prepare` callback puts files in the program folder or values in the registry,
 * PlayerRig then builds the window, and the test reads back the source mode, roots, database path,
 * time zone and language. That order matters, because these settings are picked up while the
 * window is being built. Later folder choices and menu commands act on the running window, and
 * their effect is checked in the window and in Lang.ini or the registry.
 */
#include "BuildPaths.h"
#include "CPBWndCtrl.h"
#include "PlayerSource.h"
#include "PlayerTestKit.h"

#include <oskavel/IniFile.h>

#include <oskavel/MyFunc.h>
#include <sarnoth/CEnvObj.h>
#include <sarnoth/CMyRegKey.h>
#include <sarnoth/ShareRecords.h>
#include <recfixture/RecFixture.h>
#include <testsupport/ModalAnswerer.h>

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace dud::test {
namespace {

using namespace dud::player;

// Creates missing parent folders first, so a test can name a deep path directly. An existing file
// is truncated. Without the Text flag, the "\r\n" in the ini texts reaches the disk unchanged.
// ASSERT_TRUE leaves just this helper when opening fails: the test is marked failed, but its
// caller runs on.
void writeFile(const std::string& path, const std::string& text) {
    QDir().mkpath(QFileInfo(QString::fromStdString(path)).path());
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(text));
}

// Builds the text a backup.ini holds under Info: the bytes of a whole TIME_ZONE_INFORMATION. Bias
// is in minutes and is what is added to local time to get UTC, so -330 means UTC+5:30. The fixed
// DaylightBias lets a test see that fields after Bias survive decoding too.
std::string zoneHex(int bias) {
    TIME_ZONE_INFORMATION zone {};
    zone.Bias = bias;
    zone.DaylightBias = -60;
    return MyLib::g_F_s_EncodeMem(reinterpret_cast<const MyLib::BYTE*>(&zone), sizeof zone);
}

// An accepted name comes back in lower case, and a refused one is replaced by the English file,
// not by an empty string. ".dll lang_" holds both required parts in the wrong places, so a check
// that merely searched for them would let it through.
TEST(PlayerSource, LanguageNamesMustBeBareLangFiles) {
    const std::pair<const char*, const char*> table[] = {
        {"Lang_Ger.dll", "lang_ger.dll"},     {"LANG_FRA.DLL", "lang_fra.dll"},
        {"../lang_x.dll", "lang_eng.dll"},    {"/etc/lang_x.dll", "lang_eng.dll"},
        {"sub/lang_x.dll", "lang_eng.dll"},   {"lang_x", "lang_eng.dll"},
        {"other.dll", "lang_eng.dll"},        {".dll lang_", "lang_eng.dll"},
        {"", "lang_eng.dll"},                 {"x..lang_a.dll", "lang_eng.dll"}};
    for (auto [in, out] : table)
        EXPECT_EQ(safeLangName(in), out) << in;
}

TEST(PlayerSource, BackupZoneDecodesOnlyWhenWellFormed) {
    // The 42 is a marker: it must still be there after the three refused texts, which shows that a
    // failed decode leaves the caller's zone untouched. The "ZZ" text keeps its even length, so it
    // can fail on its digits alone.
    TIME_ZONE_INFORMATION zone {};
    zone.Bias = 42;
    EXPECT_FALSE(decodeZone("", zone));
    EXPECT_FALSE(decodeZone(zoneHex(-480).substr(1), zone));            // odd length
    EXPECT_FALSE(decodeZone("ZZ" + zoneHex(-480).substr(2), zone));     // not hexadecimal
    EXPECT_EQ(zone.Bias, 42);
    EXPECT_TRUE(decodeZone(zoneHex(-480), zone));
    EXPECT_EQ(zone.Bias, -480);
    EXPECT_EQ(zone.DaylightBias, -60);
}

// An empty result means "not below". "/opt/playerbk" begins with the same characters as the base
// but has no separator after them, so a bare prefix comparison would wrongly accept it. The folder
// itself also gives an empty result, and a trailing slash on the base makes no difference.
TEST(PlayerSource, RelativeOnlyStrictlyBelowAndCaseSensitive) {
    EXPECT_EQ(relativeBelow("/opt/player", "/opt/player/bk/one"), "bk/one");
    EXPECT_EQ(relativeBelow("/opt/player/", "/opt/player/bk"), "bk");
    EXPECT_EQ(relativeBelow("/opt/player", "/opt/playerbk"), "");
    EXPECT_EQ(relativeBelow("/opt/player", "/opt/Player/bk"), "");
    EXPECT_EQ(relativeBelow("/opt/player", "/opt/player"), "");
}

// One folder layout and the expected answer. The paths are relative to a fresh temporary folder;
// `chosen` may end in a slash, while `found` is expected without one.
struct WalkCase {
    const char* name;
    std::vector<const char*> folders;   // made below the temporary folder
    std::vector<const char*> backups;   // folders given a "backup.ini"
    const char* chosen;
    const char* found;
    SourceFolder::Kind kind;
};

// A backup wins even when a recording tree lies nearer to the choice: from
// bk/inner/20240101UTC/CH000 the walk passes the tree at bk/inner and still answers bk. Among
// trees the nearest wins: in the deep case `a` holds a day folder as well, yet a/b/c/rec is
// returned.
TEST(PlayerSource, WalkUpFindsTheBackupThenTheNearestRecordingTreeElseKeepsTheChoice) {
    const WalkCase cases[] = {
        {"TwoLevelsInsideABackup", {"bk/20240101UTC/CH000"}, {"bk"}, "bk/20240101UTC/CH000", "bk", SourceFolder::kBackup},
        {"TheBackupItself", {"bk/cam1"}, {"bk"}, "bk/", "bk", SourceFolder::kBackup},
        {"ABackupAboveARecordingTree", {"bk/inner/20240101UTC/CH000"}, {"bk"}, "bk/inner/20240101UTC/CH000", "bk",
         SourceFolder::kBackup},
        {"TheTreeRootChosen", {"rec/20240101UTC/CH000"}, {}, "rec", "rec", SourceFolder::kRecordings},
        {"OneLevelDown", {"rec/20240101UTC/CH000"}, {}, "rec/20240101UTC", "rec", SourceFolder::kRecordings},
        {"TwoLevelsDown", {"rec/20240101UTC/CH000"}, {}, "rec/20240101UTC/CH000", "rec", SourceFolder::kRecordings},
        {"DeepTreeStopsAtTheNearest", {"a/b/c/rec/20240101UTC/CH003", "a/20230101UTC"}, {},
         "a/b/c/rec/20240101UTC/CH003", "a/b/c/rec", SourceFolder::kRecordings},
        {"NothingKeepsTheChoice", {"plain/x/y"}, {}, "plain/x/y/", "plain/x/y", SourceFolder::kNothing},
        {"NotADayFolderName", {"odd/2024010UTC/CH000", "odd/20240101utc", "odd/20240101"}, {}, "odd", "odd",
         SourceFolder::kNothing},
    };
    for (const WalkCase& c : cases) {
        // A new folder for each case keeps one layout's backup.ini or day folders from being found
        // by the next.
        QTemporaryDir dir;
        const std::string root = dir.path().toStdString() + "/";
        for (const char* folder : c.folders)
            ASSERT_TRUE(QDir().mkpath(QString::fromStdString(root + folder))) << c.name;
        for (const char* backup : c.backups)
            writeFile(root + backup + "/backup.ini", "[TimeZone]\r\nInfo=\r\n");
        const SourceFolder found = walkUpToSource(root + c.chosen);
        EXPECT_EQ(found.folder, root + c.found) << c.name;
        EXPECT_EQ(found.kind, c.kind) << c.name;
    }
    // A day folder name that is a file marks nothing.
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    // The parent folder f is created by writeFile, and the day name inside it becomes a plain
    // file.
    writeFile(root + "/f/20240101UTC", "");
    EXPECT_EQ(walkUpToSource(root + "/f").kind, SourceFolder::kNothing);
}

// The form of the name is checked, not the calendar: eight zeros or eight nines pass, though
// neither is a date. Seven or nine digits, a letter among the digits and a lower-case "utc" fail.
TEST(PlayerSource, DayFolderNamesAreEightDigitsAndUtc) {
    for (const char* yes : {"20240101UTC", "00000000UTC", "99999999UTC"})
        EXPECT_TRUE(isDayFolderName(yes)) << yes;
    for (const char* no : {"20240101", "2024010UTC", "202401011UTC", "20240101utc", "2024o101UTC", "", "UTC"})
        EXPECT_FALSE(isDayFolderName(no)) << no;
}

// With a Device entry in Lang.ini the player runs in source mode 1. The device is a path relative
// to the program folder, each folder directly below it becomes a root, and the database path and
// time zone come from the same backup folder.
TEST(PlayerSource, BackupMediumReadsLangIniAndBackupIni) {
    PlayerRig rig({}, [](const std::string& folder) {
        writeFile(folder + "/Lang.ini", "[Player]\r\nDevice=bk\r\n[Lang]\r\nDll=Lang_Ger.dll\r\n");
        writeFile(folder + "/bk/backup.ini", "[TimeZone]\r\nInfo=" + zoneHex(-330) + "\r\n");
        QDir().mkpath(QString::fromStdString(folder + "/bk/cam1"));
        QDir().mkpath(QString::fromStdString(folder + "/bk/cam2"));
    });
    const std::string folder = rig.skin.path();
    EXPECT_EQ(rig.wnd->m_F_n_SourceMode(), 1);
    EXPECT_FALSE(rig.wnd->m_F_b_Console());
    std::vector<std::string> roots = rig.wnd->m_F_r_Roots();
    // Sorted because the order in which a file system lists folders is not fixed.
    std::sort(roots.begin(), roots.end());
    EXPECT_EQ(roots, (std::vector<std::string> {folder + "/bk/cam1", folder + "/bk/cam2"}));
    EXPECT_EQ(rig.wnd->m_F_s_DbPath(), folder + "/bk/file.db");
    EXPECT_EQ(std::string(rig.wnd->m_F_p_PathInfo()->pDbPrefix), folder + "/bk");
    EXPECT_EQ(rig.wnd->m_F_p_System()->TimeZone.Bias, -330);
    EXPECT_EQ(rig.fixture->env().m_F_s_GetLangDllName(), "lang_ger.dll");

    // Choosing a folder inside another backup below the program folder stores it relative.
    writeFile(folder + "/bk2/backup.ini", "[TimeZone]\r\nInfo=" + zoneHex(120) + "\r\n");
    QDir().mkpath(QString::fromStdString(folder + "/bk2/cam9/day"));
    // The choice lies two levels inside the backup. The walk goes up to bk2, and the roots are
    // then taken from directly below it, so the root is bk2/cam9 and not the chosen day folder.
    // The new backup's zone replaces -330, and Lang.ini is rewritten so that it names bk2.
    rig.wnd->m_S_SelectFolder((folder + "/bk2/cam9/day").c_str());
    EXPECT_EQ(rig.wnd->m_F_s_SelFolder(), "bk2");
    EXPECT_EQ(rig.wnd->m_F_p_System()->TimeZone.Bias, 120);
    EXPECT_EQ(rig.wnd->m_F_r_Roots(), (std::vector<std::string> {folder + "/bk2/cam9"}));
    EXPECT_EQ(dud::oskavel::IniFile(folder + "/Lang.ini").value("Player", "Device"), "bk2");

    // A backup elsewhere plays but is not written to Lang.ini.
    QTemporaryDir elsewhere;
    const std::string other = elsewhere.path().toStdString() + "/bk3";
    writeFile(other + "/backup.ini", "[TimeZone]\r\nInfo=NOTHEX\r\n");
    // This folder is outside the program folder, so there is no relative form to store: the
    // selection is kept as an absolute path and Lang.ini goes on naming bk2.
    rig.wnd->m_S_SelectFolder(other.c_str());
    EXPECT_EQ(rig.wnd->m_F_s_SelFolder(), other);
    EXPECT_EQ(rig.wnd->m_F_p_System()->TimeZone.Bias, 120);   // a bad zone leaves it unchanged
    EXPECT_EQ(dud::oskavel::IniFile(folder + "/Lang.ini").value("Player", "Device"), "bk2");
}

TEST(PlayerSource, AChosenFolderPlaysItsRecordingTreeOrSaysNothingWasFound) {
    PlayerRig rig;   // installed alone: the choice goes to the registry
    std::snprintf(rig.wnd->m_F_p_System()->ProgramFolder, sizeof rig.wnd->m_F_p_System()->ProgramFolder, "%s",
                  DUD_TEST_LANG_DIR);
    QTemporaryDir home;
    const std::string rec = home.path().toStdString() + "/recordings";
    // A second recording tree, apart from the rig's own, so that the roots can change only through
    // the folder choice.
    RecFixture tree({rec});
    VideoPlan plan;
    plan.startMs = kPlayerT0;
    plan.seconds = 2;
    tree.writeVideo(plan);
    std::vector<std::string> days;
    // The day folder is looked up instead of being spelled out here. The entries are full paths,
    // which is why the channel name can be appended directly below. Exactly one is required before
    // front() is used.
    MyLib::g_S_EnumerateFolders(rec.c_str(), days, false, true);
    ASSERT_EQ(days.size(), 1u);

    // A channel folder two levels down plays the whole tree, silently.
    {
        // Watches for message boxes during this choice. The block ends its life before the second
        // answerer, which does expect a box, is created.
        ModalAnswerer quiet;
        rig.wnd->m_S_SelectFolder((days.front() + "/CH000").c_str());
        EXPECT_EQ(rig.wnd->m_F_r_Roots(), (std::vector<std::string> {rec}));
        EXPECT_EQ(rig.wnd->m_F_s_SelFolder(), rec);
        // With no Lang.ini in the program folder the choice is remembered in the registry, and
        // what is stored is the tree found by the walk, not the channel folder that was chosen.
        EXPECT_EQ(MyLib::CMyRegKey().m_F_s_ReadSZ("InstallPlayer", "SelPath", ""), rec);
        EXPECT_TRUE(quiet.seen().empty());
    }

    // A folder with nothing in or above it is kept, and the operator is told.
    const std::string empty = home.path().toStdString() + "/empty/inner";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(empty)));
    ModalAnswerer answerer;
    // The answer has to be queued before the folder is selected, since a modal box holds up the
    // call that opens it. A pending count of zero afterwards shows that the box did appear.
    answerer.expectBox(QStringLiteral("Select Folder"),
                       QString::fromStdString("No recordings were found in this folder.\n" + empty));
    rig.wnd->m_S_SelectFolder(empty.c_str());
    EXPECT_EQ(answerer.pending(), 0u);
    EXPECT_EQ(rig.wnd->m_F_r_Roots(), (std::vector<std::string> {empty}));
    EXPECT_EQ(rig.wnd->m_F_s_SelFolder(), empty);
}

// A device folder that does not exist does not push the player into another source mode: it stays
// in mode 1 with an empty root list. The language name contains a path, so the English file is
// used in its place.
TEST(PlayerSource, LangIniNamingAMissingFolderLeavesNoRootsAndAnUnsafeLanguageIsReplaced) {
    PlayerRig rig({}, [](const std::string& folder) {
        writeFile(folder + "/Lang.ini", "[Player]\r\nDevice=gone\r\n[Lang]\r\ndll=../../lang_evil.dll\r\n");
    });
    EXPECT_EQ(rig.wnd->m_F_n_SourceMode(), 1);
    EXPECT_TRUE(rig.wnd->m_F_r_Roots().empty());
    EXPECT_EQ(rig.fixture->env().m_F_s_GetLangDllName(), "lang_eng.dll");
}

// An empty Fyrnwald.exe in the program folder is enough to select source mode 0. The roots are
// then Path0 up to Count - 1 and are listed as the registry gives them; this test never creates
// /rec/a or /rec/b. The language comes from a different key than the one a player installed alone
// uses.
TEST(PlayerSource, BesideTheConsoleReadsTheRegistry) {
    PlayerRig rig({}, [](const std::string& folder) {
        writeFile(folder + "/Fyrnwald.exe", "");
        MyLib::CMyRegKey reg;
        reg.m_S_WriteDWORD("SaveInfo", "Count", 2);
        reg.m_S_WriteSZ("SaveInfo", "Path0", "/rec/a");
        reg.m_S_WriteSZ("SaveInfo", "Path1", "/rec/b");
        reg.m_S_WriteSZ("System", "FileDB", "/rec/file.db");
        reg.m_S_WriteSZ("Parameter\\Lang", "Current", "Lang_Spa.dll");
    });
    EXPECT_EQ(rig.wnd->m_F_n_SourceMode(), 0);
    EXPECT_TRUE(rig.wnd->m_F_b_Console());
    EXPECT_EQ(rig.wnd->m_F_r_Roots(), (std::vector<std::string> {"/rec/a", "/rec/b"}));
    EXPECT_EQ(rig.wnd->m_F_s_DbPath(), "/rec/file.db");
    EXPECT_EQ(rig.fixture->env().m_F_s_GetLangDllName(), "lang_spa.dll");
    // No language sub-menu beside the console.
    QMenu* menu = rig.wnd->m_F_p_BuildInfoMenu();
    for (QAction* a : menu->actions())
        EXPECT_EQ(a->menu(), nullptr);
}

// The root count is written outside the player: it reads the roots the bound allows and says so.
TEST(PlayerSource, ARootCountBeyondTheBoundReadsTheFirstRootsAndSaysSo) {
    // Capturing starts before the rig is built because the message is written during construction.
    testing::internal::CaptureStderr();
    PlayerRig rig({}, [](const std::string& folder) {
        writeFile(folder + "/Fyrnwald.exe", "");
        MyLib::CMyRegKey reg;
        reg.m_S_WriteDWORD("SaveInfo", "Count", 0xFFFFFFFFul);
        reg.m_S_WriteSZ("SaveInfo", "Path0", "/rec/a");
        reg.m_S_WriteSZ("SaveInfo", "Path255", "/rec/z");
        reg.m_S_WriteSZ("SaveInfo", "Path256", "/rec/past");
    });
    const std::string diagnostics = testing::internal::GetCapturedStderr();
    const std::vector<std::string>& roots = rig.wnd->m_F_r_Roots();
    // Index 255 is the last one read, so Path256 must not show up. Path1 to Path254 were never
    // written, yet they still take up places in the list, which is why /rec/z is its last entry.
    ASSERT_EQ(roots.size(), 256u);
    EXPECT_EQ(roots.front(), "/rec/a");
    EXPECT_EQ(roots.back(), "/rec/z");
    EXPECT_NE(diagnostics.find("the settings count 4294967295 recording roots; the first 256 are read"), std::string::npos)
        << diagnostics;
}

TEST(PlayerMenus, InformationMenuShapeAndLanguageChoice) {
    PlayerRig rig({}, [](const std::string& folder) {
        // The two literals are joined by the compiler, so DUD_TEST_LANG_DIR has to end in a slash.
        QFile::copy(QStringLiteral(DUD_TEST_LANG_DIR "Lang_Eng.dll"), QString::fromStdString(folder + "/Lang_Eng.dll"));
        // A language file made by hand, with an id, a tab and a text on each line. The text of id
        // 1000 is what the language menu shows for the file. notes.txt is there to be left out of
        // that menu.
        writeFile(folder + "/lang_test.dll", "1000\tTestish\n2049\tLeave\n");
        writeFile(folder + "/notes.txt", "");
        // Stored in capitals while the file on disk is in lower case: the check mark must be found
        // regardless of case.
        MyLib::CMyRegKey().m_S_WriteSZ("InstallPlayer", "Lang", "LANG_TEST.DLL");
    });
    // The language files are read from the folder the system record names.
    const std::string folder = rig.skin.path() + "/";
    std::snprintf(rig.wnd->m_F_p_System()->ProgramFolder, sizeof rig.wnd->m_F_p_System()->ProgramFolder, "%s",
                  folder.c_str());
    QMenu* menu = rig.wnd->m_F_p_BuildInfoMenu();
    const QList<QAction*> items = menu->actions();
    // Four display switches, a separator, the folder choice and the language sub-menu. The loop
    // relies on the switches' command ids being consecutive from kCmdShowDate.
    ASSERT_EQ(items.size(), 7);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(items[i]->data().toInt(), kCmdShowDate + i);
        EXPECT_TRUE(items[i]->isChecked());
    }
    EXPECT_TRUE(items[4]->isSeparator());
    EXPECT_EQ(items[5]->data().toInt(), int(kCmdSelectFolder));
    ASSERT_NE(items[6]->menu(), nullptr);
    const QList<QAction*> langs = items[6]->menu()->actions();
    ASSERT_EQ(langs.size(), 2);
    EXPECT_EQ(langs[0]->text(), QStringLiteral("English"));
    EXPECT_FALSE(langs[0]->isChecked());
    EXPECT_EQ(langs[1]->text(), QStringLiteral("Testish"));
    EXPECT_TRUE(langs[1]->isChecked());

    // Choosing a language takes effect at once: the environment's name changes, the registry keeps
    // it in lower case, and the tool tips of existing buttons are replaced.
    langs[0]->trigger();
    EXPECT_EQ(rig.fixture->env().m_F_s_GetLangDllName(), "lang_eng.dll");
    EXPECT_EQ(MyLib::CMyRegKey().m_F_s_ReadSZ("InstallPlayer", "Lang", ""), "lang_eng.dll");
    EXPECT_EQ(rig.wnd->m_F_p_Button(kCmdExit)->toolTip(), QStringLiteral("Exit"));
    // An id past the list does nothing.
    rig.wnd->m_S_OnLanguageCommand(kCmdLanguageFirst + 5);
    EXPECT_EQ(rig.fixture->env().m_F_s_GetLangDllName(), "lang_eng.dll");
}

TEST(PlayerMenus, AudioMenuChecksTheModeAndSetsIt) {
    PlayerRig rig;
    // Set before the menu is built, since the check marks are read from the mode at that time. The
    // entries stand for modes 0, 1 and 2 in order.
    rig.wnd->m_F_p_System()->AudioMode = 1;
    QList<QAction*> items = rig.wnd->m_F_p_BuildAudioMenu()->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_FALSE(items[0]->isChecked());
    EXPECT_TRUE(items[1]->isChecked());
    items[2]->trigger();
    EXPECT_EQ(rig.wnd->m_F_p_System()->AudioMode, 2);
}

TEST(PlayerMenus, DisplayFlagsReachOnlyThePlayingSlots) {
    PlayerRig rig;
    MyLib::CEnvObj& env = rig.fixture->env();
    // Six slots start with the date on while four of them play. Slots 4 and 5 can thus show
    // whether the command reached too far: they must keep their 1 when slots 0 to 3 go to 0.
    // Sending the command again turns the date back on.
    for (int slot = 0; slot < 6; ++slot)
        env.m_F_p_GetPBShmCamInfo(slot, true)->ShowDate = 1;
    rig.wnd->m_F_p_System()->PlayCount = 4;
    rig.wnd->OnCommand(kCmdShowDate);
    EXPECT_FALSE(rig.wnd->m_F_b_DisplayFlag(0));
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_EQ(env.m_F_p_GetPBShmCamInfo(slot, false)->ShowDate, 0) << slot;
    EXPECT_EQ(env.m_F_p_GetPBShmCamInfo(4, false)->ShowDate, 1);
    EXPECT_EQ(env.m_F_p_GetPBShmCamInfo(5, false)->ShowDate, 1);
    rig.wnd->OnCommand(kCmdShowDate);
    EXPECT_EQ(env.m_F_p_GetPBShmCamInfo(3, false)->ShowDate, 1);
}

} // namespace
} // namespace dud::test
