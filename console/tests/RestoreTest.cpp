// The file side of a configuration restore with the real 7zz: unsafe or incomplete archives are
// refused with the configuration folder untouched, a valid one replaces the whole folder, and a
// failure after unpacking keeps the old content.
#include "backup/ConfigRestore.h"
#include "backup/SevenZip.h"
#include "RestoreFixtures.h"

#include <testsupport/TestEnvironment.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace dud::test {
namespace {

using namespace dud::console::internal;

class RestoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_saved = sevenZipSeam();
        sevenZipSeam().program = QStandardPaths::findExecutable(QStringLiteral("7zz"));
        ASSERT_FALSE(sevenZipSeam().program.isEmpty());
        m_config = m_dir.filePath(QStringLiteral("config"));
        QDir().mkpath(m_config + QStringLiteral("/Cam007"));
        write(QStringLiteral("system.xml"), "<root><System/></root>");
        write(QStringLiteral("Cam007/cache.bin"), "old");
        m_before = snapshot(m_config);
    }
    void TearDown() override { sevenZipSeam() = m_saved; }

    void write(const QString& name, const QByteArray& data) const {
        QFile file(QDir(m_config).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }
    // Nothing but the configuration folder beside it.
    QStringList besideConfig() const {
        return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    QTemporaryDir m_dir;
    SevenZipSeam m_saved;
    QString m_config;
    QMap<QString, QByteArray> m_before;
};

struct RefusedCase {
    const char* archive;
    const char* message;
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.archive; }

class RefusedRestoreTest : public RestoreTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedRestoreTest, ChangesNothing) {
    const RestoreStage stage = stageRestore(restoreFixture(GetParam().archive), m_config);
    EXPECT_TRUE(stage.folder.isEmpty());
    EXPECT_TRUE(stage.error.contains(QLatin1String(GetParam().message))) << stage.error.toStdString();
    EXPECT_EQ(snapshot(m_config), m_before);
    EXPECT_EQ(besideConfig(), QStringList({"config"}));
}

INSTANTIATE_TEST_SUITE_P(Archives, RefusedRestoreTest,
                         ::testing::Values(RefusedCase{"dotdot.zip", "../escaped.txt"},
                                           RefusedCase{"absolute.zip", "/tmp/dud-absolute-entry.txt"},
                                           RefusedCase{"link.zip", "passwd"},
                                           RefusedCase{"no-system.zip", "no system.xml"},
                                           RefusedCase{"bad-system.zip", "not a valid configuration"},
                                           RefusedCase{"wrong-root.zip", "not a valid configuration"},
                                           RefusedCase{"missing.zip", "could not be read"}),
                         [](const auto& info) {
                             std::string name = info.param.archive;
                             name.resize(name.find('.'));
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });

TEST_F(RestoreTest, ValidArchiveReplacesWholeFolderOnlyAtSwap) {
    const RestoreStage stage = stageRestore(restoreFixture("valid.zip"), m_config);
    ASSERT_TRUE(stage.error.isEmpty()) << stage.error.toStdString();
    // Staged beside the folder; the folder itself is still the old one.
    EXPECT_EQ(QFileInfo(stage.folder).absolutePath(), QFileInfo(m_config).absolutePath());
    EXPECT_EQ(snapshot(m_config), m_before);

    ASSERT_EQ(swapInStage(m_config, stage.folder), QString());
    const QMap<QString, QByteArray> after = snapshot(m_config);
    EXPECT_EQ(after.keys(), QStringList({"Cam001", "Cam001/cache.bin", "Map.xml", "system.xml"}));
    EXPECT_EQ(after.value("Cam001/cache.bin"), QByteArray("restored"));
    EXPECT_EQ(besideConfig(), QStringList({"config"}));
}

TEST_F(RestoreTest, FailureAfterUnpackingKeepsOldFolder) {
    const RestoreStage stage = stageRestore(restoreFixture("valid.zip"), m_config);
    ASSERT_TRUE(stage.error.isEmpty()) << stage.error.toStdString();
    // The staged content disappears before the swap: the move into place fails.
    ASSERT_TRUE(QDir(stage.folder).removeRecursively());

    EXPECT_FALSE(swapInStage(m_config, stage.folder).isEmpty());
    EXPECT_EQ(snapshot(m_config), m_before);
    EXPECT_EQ(besideConfig(), QStringList({"config"}));
}

}  // namespace
}  // namespace dud::test
