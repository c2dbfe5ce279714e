/*
 * Checks a store of settings kept in an ini file under XDG_CONFIG_HOME, where a value is found by
 * a key path and a name. Stores made with the same name share one file, so the tests write through
 * one and read through another; each test uses its own name to keep the contents apart.
 * XDG_CONFIG_HOME must be set before they run.
 */
#include <platform/SettingsStore.h>

#include <gtest/gtest.h>

#include <QFile>

#include <cstdlib>
#include <sys/stat.h>

using dud::platform::SettingsStore;

TEST(SettingsStore, ValuesSurviveANewStoreAndKeyPathsBecomeGroups) {
    {
        // The inner scope ends this store, so the values below have to come from what it saved.
        SettingsStore s("Player");
        EXPECT_EQ(s.fileName(), QString(std::getenv("XDG_CONFIG_HOME")) + "/DUD/Player.ini");
        // Nothing is stored yet, so the default 3 comes back.
        EXPECT_EQ(s.value("SOFTWARE\\VUVARI", "Lang", 3).toInt(), 3);
        ASSERT_TRUE(s.setValue("SOFTWARE\\VUVARI", "Lang", 5));
        ASSERT_TRUE(s.setValue("SOFTWARE\\VUVARI\\Player\\", "Path", "/x y"));
    }
    SettingsStore s("Player");
    EXPECT_EQ(s.value("SOFTWARE\\VUVARI", "Lang").toInt(), 5);
    // Slashes and backslashes name the same key, and a closing backslash makes no difference.
    EXPECT_EQ(s.value("SOFTWARE/VUVARI/Player", "Path").toString(), "/x y");
    EXPECT_TRUE(s.contains("SOFTWARE\\VUVARI", "Lang"));
    EXPECT_TRUE(s.remove("SOFTWARE\\VUVARI", "Lang"));
    EXPECT_FALSE(s.contains("SOFTWARE\\VUVARI", "Lang"));

    QFile f(s.fileName());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // "Path" is still stored after "Lang" is gone, so the group remains.
    EXPECT_TRUE(f.readAll().contains("[SOFTWARE]"));
}

TEST(SettingsStore, KeyTreesAreListedAndRemovedWhole) {
    SettingsStore s("Tree");
    ASSERT_TRUE(s.setValue("Root\\A", "v1", 1));
    ASSERT_TRUE(s.setValue("Root\\A\\Deep\\Deeper", "v2", 2));
    ASSERT_TRUE(s.setValue("Root\\B", "v3", 3));
    ASSERT_TRUE(s.setValue("Root", "top", 4));
    ASSERT_TRUE(s.setValue("Other", "keep", 5));

    EXPECT_EQ(s.childKeys("Root"), QStringList({"A", "B"}));
    // Only direct children are listed: "Deep" but not "Deeper".
    EXPECT_EQ(s.childKeys("Root\\A\\"), QStringList({"Deep"}));
    EXPECT_EQ(s.valueNames("Root"), QStringList({"top"}));
    EXPECT_TRUE(s.childKeys("Missing").isEmpty());
    // This key holds no value itself; having a key below it is enough to exist.
    EXPECT_TRUE(s.containsKey("Root\\A\\Deep"));
    EXPECT_FALSE(s.containsKey("Root\\C"));

    ASSERT_TRUE(s.removeKey("Root\\A"));
    EXPECT_FALSE(s.containsKey("Root\\A"));
    EXPECT_FALSE(s.containsKey("Root\\A\\Deep\\Deeper"));
    EXPECT_EQ(s.childKeys("Root"), QStringList({"B"}));
    EXPECT_EQ(s.value("Other", "keep").toInt(), 5);

    // Made while the first store is still open, this one must already see the removal.
    SettingsStore reread("Tree");
    EXPECT_FALSE(reread.containsKey("Root\\A"));
    EXPECT_TRUE(reread.containsKey("Root\\B"));
}

// A store may hold the stored-password key: its folder and files are the user's alone, whatever
// the umask, and stay so when a file is rewritten.
TEST(SettingsStore, TheFolderAndItsFilesAreTheUsersAlone) {
    const std::string root = std::string(std::getenv("XDG_CONFIG_HOME")) + "/DUD";
    ::mkdir(root.c_str(), 0755);
    ::chmod(root.c_str(), 0755);   // as an earlier version left it
    // Under this umask new files would usually be readable by others, so the strict modes must
    // come from the store. The umask belongs to the whole process and is put back afterwards.
    const mode_t saved = ::umask(022);
    {
        SettingsStore store("Secrets");
        ASSERT_TRUE(store.setValue("Keys", "Stored", QByteArray(16, 'k')));
        ASSERT_TRUE(store.setValue("Keys", "Stored", QByteArray(16, 'j')));   // a rewrite
    }
    ::umask(saved);
    struct stat st {};
    ASSERT_EQ(::stat(root.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((root + "/Secrets.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}
