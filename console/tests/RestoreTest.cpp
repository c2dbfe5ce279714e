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

#include <common/CXmlObj.h>

#include <algorithm>
#include <iostream>

#include <sys/resource.h>
#include <filesystem>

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

constexpr uint32_t kNoType = 0;           // Python's writestr: permissions only
constexpr uint32_t kFile = 0100000;
constexpr uint32_t kFolder = 0040000;
const QByteArray kSystemXml = "<root><System/></root>";

// Archives as other tools make them: a first good entry, then the entry of the case.
struct ForeignCase {
    const char* name;
    ZipEntry entry;
    const char* refusal;   // "" when the archive is restored
};
void PrintTo(const ForeignCase& c, std::ostream* os) { *os << c.name; }

class ForeignArchiveTest : public RestoreTest, public ::testing::WithParamInterface<ForeignCase> {};

TEST_P(ForeignArchiveTest, PlainEntriesRestoreAndOthersAreRefusedByNameAndReason) {
    const ForeignCase& c = GetParam();
    const QString archive = m_dir.filePath(QStringLiteral("other.pck"));
    ASSERT_TRUE(writeZip(archive, {{"system.xml", kSystemXml, kNoType | 0600}, c.entry}));
    const RestoreStage stage = stageRestore(archive, m_config);
    if (*c.refusal) {
        EXPECT_TRUE(stage.folder.isEmpty());
        EXPECT_TRUE(stage.error.contains(QString::fromUtf8(c.refusal))) << stage.error.toStdString();
        EXPECT_EQ(snapshot(m_config), m_before);
        EXPECT_EQ(besideConfig(), QStringList({"config", "other.pck"}));
        return;
    }
    ASSERT_TRUE(stage.error.isEmpty()) << stage.error.toStdString();
    ASSERT_EQ(swapInStage(m_config, stage.folder), QString());
    const QMap<QString, QByteArray> after = snapshot(m_config);
    EXPECT_EQ(after.value("system.xml"), kSystemXml);
    const bool folder = c.entry.name.endsWith('/');
    EXPECT_EQ(after.value(QString::fromUtf8(folder ? c.entry.name.chopped(1) : c.entry.name)),
              folder ? QByteArray("<dir>") : c.entry.data);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, ForeignArchiveTest,
    ::testing::Values(
        ForeignCase{"noTypeBits", {"Cam001/cache.bin", "cache", kNoType | 0644}, ""},
        ForeignCase{"plainFile", {"Map.xml", "<map/>", kFile | 0644}, ""},
        ForeignCase{"folder", {"Cam001/", "", kFolder | 0775}, ""},
        ForeignCase{"symlink", {"passwd", "/etc/passwd", 0120777}, "passwd (a link)"},
        ForeignCase{"characterDevice", {"tty", "", 0020644}, "tty (a device)"},
        ForeignCase{"blockDevice", {"disk", "", 0060644}, "disk (a device)"},
        ForeignCase{"fifo", {"pipe", "", 0010644}, "pipe (a FIFO)"},
        ForeignCase{"socket", {"sock", "", 0140644}, "sock (a socket)"},
        ForeignCase{"dotDotWithoutTypeBits", {"../escaped.txt", "x", kNoType | 0644}, "../escaped.txt (a name that leads out"},
        ForeignCase{"absoluteWithoutTypeBits", {"/tmp/dud-absolute.txt", "x", kNoType | 0644},
                    "/tmp/dud-absolute.txt (an absolute name)"},
        // Three gigabytes claimed by a few bytes: refused before anything is unpacked.
        ForeignCase{"hugeEntry", {"Cam002/huge.xml", "x", kFile | 0644, 3u << 30}, "Cam002/huge.xml (larger than 256 MiB)"},
        // Names the file system keeps as bytes but the console cannot show or handle as text.
        ForeignCase{"fileNameNotUtf8", {"bad\xff\xfe.xml", "x", kFile | 0644},
                    "bad\uFFFD\uFFFD.xml (a name that is not valid UTF-8)"},
        ForeignCase{"folderNameNotUtf8", {"Cam\xff/", "", kFolder | 0755}, "Cam\uFFFD (a name that is not valid UTF-8)"}),
    [](const auto& info) { return std::string(info.param.name); });

// A 3 GiB system.xml in a small archive, and entries that pass the limit only together.
TEST_F(RestoreTest, SizeLimitsAreCheckedBeforeUnpacking) {
    struct Case {
        std::vector<ZipEntry> entries;
        QString refusal;
    };
    const uint32_t entryLimit = uint32_t(kMaxRestoreEntryBytes);
    const std::vector<Case> cases = {
        {{{"system.xml", kSystemXml, kNoType | 0600, 3u << 30}}, "system.xml (larger than 256 MiB)"},
        {{{"system.xml", kSystemXml, kFile | 0600}, {"a.bin", "x", kFile | 0600, entryLimit},
          {"b.bin", "x", kFile | 0600, entryLimit}, {"c.bin", "x", kFile | 0600, entryLimit},
          {"d.bin", "x", kFile | 0600, entryLimit}},
         "d.bin (the entries up to it pass 1024 MiB together)"},
    };
    for (const Case& c : cases) {
        const QString archive = m_dir.filePath(QStringLiteral("big.pck"));
        ASSERT_TRUE(writeZip(archive, c.entries));
        const RestoreStage stage = stageRestore(archive, m_config);
        EXPECT_TRUE(stage.folder.isEmpty());
        EXPECT_TRUE(stage.error.contains(c.refusal)) << stage.error.toStdString();
        EXPECT_EQ(snapshot(m_config), m_before);
        EXPECT_EQ(besideConfig(), QStringList({"big.pck", "config"}));
    }
}

// Runs the real 7zz and notes, when it has unpacked, how many bytes of files it left in the
// folder it unpacked into: what reached the disk, before the restore removes it.
QString countingSevenZip(const QString& folder, const QString& real, const QString& log) {
    const QString path = QDir(folder).filePath(QStringLiteral("counting7z"));
    QFile script(path);
    EXPECT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\n\"%1\" \"$@\"\nrc=$?\nfor a; do case \"$a\" in -o*)\n"
                                "  find \"${a#-o}\" -type f -printf '%s\\n' | awk '{s += $1} END {print s + 0}' >> \"%2\";; esac; done\n"
                                "exit $rc\n")
                     .arg(real, log)
                     .toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

long peakResidentKb() {
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Archives whose listing says system.xml is 200 bytes while it unpacks to more than an entry may
// hold: a gzip (its size is a trailer anyone writes) and a zip whose deflated data run on. The
// limits hold on what is unpacked: little reaches the disk, no file is read whole, nothing stays.
TEST_F(RestoreTest, UnpackedBytesAreBoundedWhateverTheListingSays) {
    struct Case {
        const char* name;
        QByteArray archive;
        const char* refusal;
    };
    const qint64 unpacked = kMaxRestoreEntryBytes + (qint64(16) << 20);
    const Case cases[] = {
        {"gzip", lyingGzip(unpacked, 200), "The archive could not be read"},
        {"zip", lyingZip(unpacked, 200), "system.xml (its unpacked data do not match the listing)"},
    };
    QTemporaryDir tools;
    ASSERT_TRUE(tools.isValid());
    const QString log = tools.filePath(QStringLiteral("unpacked-bytes.log"));
    sevenZipSeam().program = countingSevenZip(tools.path(), sevenZipSeam().program, log);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(log);
        const QString archive = m_dir.filePath(QStringLiteral("lying.pck"));
        QFile file(archive);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.archive);
        file.close();

        const long peakBefore = peakResidentKb();
        const RestoreStage stage = stageRestore(archive, m_config);
        const long peakGrowthKb = peakResidentKb() - peakBefore;
        QFile counted(log);
        const QList<QByteArray> runs = counted.open(QIODevice::ReadOnly) ? counted.readAll().trimmed().split('\n') : QList<QByteArray>();
        const qint64 onDisk = runs.isEmpty() || runs[0].isEmpty() ? 0 : runs[0].toLongLong();
        RecordProperty(std::string(c.name) + "PeakResidentGrowthKb", std::to_string(peakGrowthKb));
        RecordProperty(std::string(c.name) + "BytesOnDisk", std::to_string(onDisk));
        std::cout << c.name << ": " << c.archive.size() << " bytes unpacking to " << unpacked << "; peak resident growth "
                  << peakGrowthKb << " kB, " << onDisk << " bytes reached the disk" << std::endl;

        EXPECT_TRUE(stage.folder.isEmpty());
        EXPECT_TRUE(stage.error.contains(QLatin1String(c.refusal))) << stage.error.toStdString();
        EXPECT_LE(onDisk, 200);
        // The restore's own memory: far below the unpacked size, so nothing was read whole.
        EXPECT_LT(peakGrowthKb, 64 * 1024);
        EXPECT_EQ(snapshot(m_config), m_before);
        EXPECT_EQ(besideConfig(), QStringList({"config", "lying.pck"}));
    }
}

std::filesystem::perms modeOf(const QString& path) {
    return std::filesystem::status(path.toStdString()).permissions();
}

// Whatever modes the archive carries, the restored configuration is the user's alone, and a
// save keeps it so even after a copy made a file readable by others.
TEST_F(RestoreTest, RestoredAndSavedFilesArePrivate) {
    using std::filesystem::perms;
    const QString archive = m_dir.filePath(QStringLiteral("shared.pck"));
    ASSERT_TRUE(writeZip(archive, {{"system.xml", kSystemXml, kFile | 0644},
                                   {"Cam001/", "", kFolder | 0777},
                                   {"Cam001/cache.bin", "c", kFile | 0666},
                                   {"Map.xml", "<root/>", kNoType | 0644}}));
    const RestoreStage stage = stageRestore(archive, m_config);
    ASSERT_TRUE(stage.error.isEmpty()) << stage.error.toStdString();
    ASSERT_EQ(swapInStage(m_config, stage.folder), QString());
    const perms file = perms::owner_read | perms::owner_write;
    for (const char* name : {"system.xml", "Cam001/cache.bin", "Map.xml"})
        EXPECT_EQ(modeOf(QDir(m_config).filePath(name)), file) << name;
    EXPECT_EQ(modeOf(QDir(m_config).filePath("Cam001")), perms::owner_all);

    const QString systemXml = QDir(m_config).filePath(QStringLiteral("system.xml"));
    ASSERT_TRUE(QFile::setPermissions(systemXml, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                     QFile::ReadOther));
    CXmlObj document;
    ASSERT_TRUE(document.m_F_b_LoadXMLFile(systemXml.toStdString()));
    ASSERT_TRUE(document.m_F_b_SetValue("/root/System", "Saved", "1"));
    ASSERT_TRUE(document.m_F_b_Save(""));
    EXPECT_EQ(modeOf(systemXml), file) << "a save makes a 0644 copy private again";
}

}  // namespace
}  // namespace dud::test
