#include <platform/SettingsStore.h>

#include <gtest/gtest.h>

#include <QFile>

#include <cstdlib>

using dud::platform::SettingsStore;

TEST(SettingsStore, ValuesSurviveANewStoreAndKeyPathsBecomeGroups) {
    {
        SettingsStore s("Player");
        EXPECT_EQ(s.fileName(), QString(std::getenv("XDG_CONFIG_HOME")) + "/DUD/Player.ini");
        EXPECT_EQ(s.value("SOFTWARE\\VUVARI", "Lang", 3).toInt(), 3);
        ASSERT_TRUE(s.setValue("SOFTWARE\\VUVARI", "Lang", 5));
        ASSERT_TRUE(s.setValue("SOFTWARE\\VUVARI\\Player\\", "Path", "/x y"));
    }
    SettingsStore s("Player");
    EXPECT_EQ(s.value("SOFTWARE\\VUVARI", "Lang").toInt(), 5);
    EXPECT_EQ(s.value("SOFTWARE/VUVARI/Player", "Path").toString(), "/x y");
    EXPECT_TRUE(s.contains("SOFTWARE\\VUVARI", "Lang"));
    EXPECT_TRUE(s.remove("SOFTWARE\\VUVARI", "Lang"));
    EXPECT_FALSE(s.contains("SOFTWARE\\VUVARI", "Lang"));

    QFile f(s.fileName());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("[SOFTWARE]"));
}
