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
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <common/CXmlObj.h>

#include <algorithm>
#include <iostream>

#include <sys/resource.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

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

// Holds open every file that appears at the top of a restore's staging folder in `folder`, so
// that their sizes can be read after the restore removed them: the bytes that reached the disk.
// A file that lives less than a scan (a millisecond) can be missed; the large ones these tests
// look for cannot.
class HeldFiles {
public:
    explicit HeldFiles(const QString& folder)
        : m_folder(QFile::encodeName(folder).toStdString()), m_thread([this] { run(); }) {}
    ~HeldFiles() { bytes(); }
    HeldFiles(const HeldFiles&) = delete;
    HeldFiles& operator=(const HeldFiles&) = delete;

    // Stops watching; the sizes of all the files seen, as they were last written.
    qint64 bytes() {
        if (m_thread.joinable()) {
            m_stop = true;
            m_thread.join();
            scan();
        }
        qint64 total = 0;
        for (auto& [name, fd] : m_held) {
            struct stat info {};
            if (fstat(fd, &info) == 0)
                total += info.st_size;
            close(fd);
        }
        m_held.clear();
        return total;
    }

private:
    void run() {
        while (!m_stop) {
            scan();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void scan() {
        namespace fs = std::filesystem;
        std::error_code error;
        for (fs::directory_iterator stages(m_folder, error), end; !error && stages != end; stages.increment(error)) {
            if (stages->path().filename().native().find(".restore-") == std::string::npos)
                continue;
            std::error_code inner;
            for (fs::directory_iterator it(stages->path(), inner); !inner && it != end; it.increment(inner)) {
                const std::string path = it->path().native();
                if (m_held.count(path) || !it->is_regular_file(inner))
                    continue;
                if (const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0)
                    m_held[path] = fd;
            }
        }
    }

    const std::string m_folder;
    std::map<std::string, int> m_held;   // the scanning thread's until it is joined
    std::atomic<bool> m_stop {false};
    std::thread m_thread;
};

// A 7zz that lists `shown` whatever it is asked to list and unpacks what it is given: the listing
// lies about every entry. It becomes 7zz itself, so that ending it ends the unpacking.
QString listingLiar(const QString& folder, const QString& real, const QString& shown) {
    const QString path = QDir(folder).filePath(QStringLiteral("liar7z"));
    QFile script(path);
    EXPECT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\nif [ \"$1\" = l ]; then exec \"%1\" l -slt -tzip \"%2\"; fi\nexec \"%1\" \"$@\"\n")
                     .arg(real, shown)
                     .toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// An entry of `size` bytes of a valid system.xml's kind, deflated, with the mode and maker given.
ZipEntry deflatedEntry(const QByteArray& name, qint64 size, uint32_t unixMode, bool madeByDos = false, bool dosFolderBit = false) {
    uint32_t crc = 0;
    QByteArray data = deflatedConfig(size, -15, crc);
    return {name, std::move(data), unixMode, uint32_t(size), madeByDos, dosFolderBit, crc};
}

// Entries that 7-Zip's "Folder" and the listed mode or folder bit describe differently, a
// folder whose listed size is past the limit and an entry Windows marked as a link: each refused
// from the listing, before anything is unpacked (the first would put 16 MiB on the disk as a
// file the listing calls a folder).
TEST_F(RestoreTest, EveryEntryTypeAndListedSizeIsCheckedBeforeUnpacking) {
    struct Case {
        const char* name;
        ZipEntry entry;
        const char* refusal;
    };
    const qint64 data = qint64(16) << 20;
    const Case cases[] = {
        {"folderModeHoldingData", deflatedEntry("Cam001", data, kFolder | 0755, true),
         "Cam001 (listed both as a folder and as a file)"},
        {"folderBitOnFileMode", deflatedEntry("Cam002", data, kFile | 0644, true, true),
         "Cam002 (listed both as a folder and as a file)"},
        {"folderListedPastTheLimit", {"Cam003", "", 0, uint32_t(kMaxRestoreEntryBytes + 1), true, true},
         "Cam003 (larger than 256 MiB)"},
        // Windows' link attribute (a reparse point) on an entry whose mode says plain file.
        {"windowsLinkAttribute", {"lnk", "target", kFile | 0644, 0, true, false, std::nullopt, false, 0x400 | 0x20},
         "lnk (a link)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString archive = m_dir.filePath(QStringLiteral("folders.pck"));
        ASSERT_TRUE(writeZip(archive, {{"system.xml", kSystemXml, kFile | 0600}, c.entry}));
        HeldFiles unpacked(m_dir.path());
        const RestoreStage stage = stageRestore(archive, m_config);
        const qint64 onDisk = unpacked.bytes();
        RecordProperty(std::string(c.name) + "BytesOnDisk", std::to_string(onDisk));
        EXPECT_TRUE(stage.folder.isEmpty());
        EXPECT_TRUE(stage.error.contains(QLatin1String(c.refusal))) << stage.error.toStdString();
        EXPECT_EQ(onDisk, 0);
        EXPECT_EQ(snapshot(m_config), m_before);
        EXPECT_EQ(besideConfig(), QStringList({"config", "folders.pck"}));
    }
}

// Whatever the listing says, no file grows past the entry limit and 7-Zip is ended soon after
// the unpacked files pass the total: the listing shows a small system.xml while the archive
// unpacks a file past the limit, or files that are each at the limit but together pass the total.
TEST_F(RestoreTest, UnpackingIsBoundedWithoutTheListing) {
    const QString shown = m_dir.filePath(QStringLiteral("shown.zip"));
    ASSERT_TRUE(writeZip(shown, {{"system.xml", kSystemXml, kFile | 0600}}));
    QTemporaryDir tools;
    ASSERT_TRUE(tools.isValid());
    sevenZipSeam().program = listingLiar(tools.path(), sevenZipSeam().program, shown);

    const ZipEntry atLimit = deflatedEntry("part", kMaxRestoreEntryBytes, kFile | 0600);
    std::vector<ZipEntry> parts = {{"system.xml", kSystemXml, kFile | 0600}};
    for (int n = 1; n <= 5; ++n) {
        parts.push_back(atLimit);
        parts.back().name += QByteArray::number(n) + ".bin";
    }
    struct Case {
        const char* name;
        std::vector<ZipEntry> entries;
        const char* refusal;
        qint64 atLeast, atMost;   // bytes on disk
    };
    // The margin past the total: what 7-Zip writes between two polls of the staging folder (a
    // poll every 20 ms; 7-Zip unpacks a few hundred MB/s here: about 2 MiB), with room for a busy
    // machine.
    const qint64 margin = qint64(128) << 20;
    const Case cases[] = {
        {"pastTheEntryLimit",
         {{"system.xml", kSystemXml, kFile | 0600}, deflatedEntry("big.bin", kMaxRestoreEntryBytes + (qint64(16) << 20), kFile | 0600)},
         "big.bin (larger than 256 MiB)", kMaxRestoreEntryBytes, kMaxRestoreEntryBytes + kSystemXml.size()},
        {"pastTheTotal", parts, "(the entries up to it pass 1024 MiB together)", kMaxRestoreTotalBytes, kMaxRestoreTotalBytes + margin},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString archive = m_dir.filePath(QStringLiteral("lying.pck"));
        ASSERT_TRUE(writeZip(archive, c.entries));
        HeldFiles unpacked(m_dir.path());
        const RestoreStage stage = stageRestore(archive, m_config);
        const qint64 onDisk = unpacked.bytes();
        RecordProperty(std::string(c.name) + "BytesOnDisk", std::to_string(onDisk));
        std::cout << c.name << ": " << onDisk << " bytes reached the disk" << std::endl;
        EXPECT_TRUE(stage.folder.isEmpty());
        EXPECT_TRUE(stage.error.contains(QLatin1String(c.refusal))) << stage.error.toStdString();
        EXPECT_GE(onDisk, c.atLeast);
        EXPECT_LE(onDisk, c.atMost);
        EXPECT_EQ(snapshot(m_config), m_before);
        EXPECT_EQ(besideConfig(), QStringList({"config", "lying.pck", "shown.zip"}));
    }
}

// Entries written with a data descriptor unpack to what their data hold, whatever the central
// directory lists (7-Zip does not stop them at the listed size): within the bounds on bytes
// written, only the comparison of each unpacked file with its listed size refuses them, by name.
// Honest ones restore.
TEST_F(RestoreTest, UnpackedSizesMustBeTheListedOnes) {
    auto streamed = [](const QByteArray& name, qint64 size, uint32_t listed) {
        ZipEntry entry = deflatedEntry(name, size, kFile | 0600);
        entry.declaredSize = listed;
        entry.dataDescriptor = true;
        return entry;
    };
    const ZipEntry systemXml {"system.xml", kSystemXml, kFile | 0600};
    const qint64 large = qint64(40) << 20;
    struct Case {
        const char* name;
        std::vector<ZipEntry> entries;
        const char* refusal;   // "" when the archive is restored
    };
    const Case cases[] = {
        {"systemXmlLongerThanListed", {streamed("system.xml", 1 << 20, 100)},
         "system.xml (unpacked to 1048576 bytes, listed as 100)"},
        {"entryOf40MiBListedAs100", {systemXml, streamed("Map.xml", 100, 100), streamed("Cam001/cache.bin", large, 100)},
         "Cam001/cache.bin (unpacked to 41943040 bytes, listed as 100)"},
        {"shorterThanListed", {systemXml, streamed("Map.xml", 57, 1000)}, "Map.xml (unpacked to 57 bytes, listed as 1000)"},
        {"honest", {streamed("system.xml", 100, 100), streamed("Cam001/cache.bin", large, uint32_t(large))}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString archive = m_dir.filePath(QStringLiteral("streamed.pck"));
        ASSERT_TRUE(writeZip(archive, c.entries));
        const RestoreStage stage = stageRestore(archive, m_config);
        EXPECT_EQ(snapshot(m_config), m_before);
        if (!*c.refusal) {
            ASSERT_TRUE(stage.error.isEmpty()) << stage.error.toStdString();
            EXPECT_EQ(QFileInfo(QDir(stage.folder).filePath(QStringLiteral("Cam001/cache.bin"))).size(), large);
            discardStage(stage.folder);
        } else {
            EXPECT_TRUE(stage.folder.isEmpty());
            EXPECT_TRUE(stage.error.contains(QLatin1String(c.refusal))) << stage.error.toStdString();
        }
        EXPECT_EQ(besideConfig(), QStringList({"config", "streamed.pck"}));
    }
}

// A file the listing does not name at all is refused by its name: the listing shows system.xml
// alone while the archive unpacks another file too.
TEST_F(RestoreTest, AnUnpackedFileTheListingLacksIsRefused) {
    const QString shown = m_dir.filePath(QStringLiteral("shown.zip"));
    ASSERT_TRUE(writeZip(shown, {{"system.xml", kSystemXml, kFile | 0600}}));
    QTemporaryDir tools;
    ASSERT_TRUE(tools.isValid());
    sevenZipSeam().program = listingLiar(tools.path(), sevenZipSeam().program, shown);
    const QString archive = m_dir.filePath(QStringLiteral("lying.pck"));
    ASSERT_TRUE(writeZip(archive, {{"system.xml", kSystemXml, kFile | 0600}, {"Cam001/extra.bin", "extra", kFile | 0600}}));
    const RestoreStage stage = stageRestore(archive, m_config);
    EXPECT_TRUE(stage.folder.isEmpty());
    EXPECT_TRUE(stage.error.contains(QLatin1String("Cam001/extra.bin (its unpacked data do not match the listing)")))
        << stage.error.toStdString();
    EXPECT_EQ(snapshot(m_config), m_before);
    EXPECT_EQ(besideConfig(), QStringList({"config", "lying.pck", "shown.zip"}));
}

// The peak resident growth of one restore of `archive`, in a fresh process whose allocator
// reuses what it frees, as the console's does (ASan's quarantine would count every freed piece):
// kB, or -1 when the helper failed. `error` gets the restore's error.
long restorePeakKb(const QString& archive, const QString& config, QString& error) {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":quarantine_size_mb=0"));
    child.setProcessEnvironment(environment);
    child.start(QString::fromStdString(testsBinDir()) + QStringLiteral("/RestorePeak"),
                {QStandardPaths::findExecutable(QStringLiteral("7zz")), archive, config});
    if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return -1;
    const QList<QByteArray> lines = child.readAllStandardOutput().split('\n');
    error = lines.size() > 1 ? QString::fromUtf8(lines[1]) : QString();
    bool ok = false;
    const long kb = lines[0].toLong(&ok);
    return ok ? kb : -1;
}

// Archives generated here, refused while the listing is read at the first entry past the
// limit, so the listing is never held whole: 60,000 empty files, and one entry more than the
// limit with names of the longest kind kept, the most the reader holds.
TEST_F(RestoreTest, EntryCountIsBoundedWhileTheListingIsRead) {
    struct Case {
        const char* name;
        int entries;
        int nameBytes;
    };
    const Case cases[] = {{"sixtyThousandEntries", 60000, 8}, {"longestNamesKept", kMaxRestoreEntries + 1, kMaxRestoreNameBytes}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString archive = m_dir.filePath(QStringLiteral("many.pck"));
        {
            std::vector<ZipEntry> entries = {{"system.xml", kSystemXml, kFile | 0600}};
            for (int n = 1; n < c.entries; ++n) {
                const QByteArray number = QByteArray::number(n);
                entries.push_back({QByteArray(c.nameBytes - number.size(), 'e') + number, QByteArray(), kFile | 0600});
            }
            ASSERT_TRUE(writeZip(archive, entries));
        }
        QString error;
        const long growthKb = restorePeakKb(archive, m_config, error);
        RecordProperty(std::string(c.name) + "PeakResidentGrowthKb", std::to_string(growthKb));
        std::cout << c.name << ": peak resident growth " << growthKb << " kB" << std::endl;
        EXPECT_TRUE(error.contains(QStringLiteral("more than %1 entries").arg(kMaxRestoreEntries))) << error.toStdString();
        EXPECT_GE(growthKb, 0);
        // The names kept (10,000 of 1 KiB, 2 KiB each as text, more with ASan's red zones) and
        // little else.
        EXPECT_LT(growthKb, 48 * 1024);
        EXPECT_EQ(snapshot(m_config), m_before);
        EXPECT_EQ(besideConfig(), QStringList({"config", "many.pck"}));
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
