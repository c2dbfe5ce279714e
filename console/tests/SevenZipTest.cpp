// The 7-Zip runs of the configuration backup and restore: finding the program, failures that
// name what failed, the time-out with the GUI thread still running, packing with the real 7zz,
// and the listing checks that refuse unsafe entries.
#include "backup/SevenZip.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>

namespace dud::test {
namespace {

using namespace dud::console::internal;

// Each test works in its own scratch folder and steers the code under test through the seam that
// sevenZipSeam() hands out, such as the program to run and the time-out. The seam outlives a test,
// so SetUp copies it and TearDown puts the copy back; without that a fake program or a short
// time-out would leak into the next test.
class SevenZipTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body, so no test writes files through
        // an invalid folder.
        ASSERT_TRUE(m_dir.isValid());
        m_saved = sevenZipSeam();
    }
    void TearDown() override { sevenZipSeam() = m_saved; }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    // A fake 7-Zip in this test's own folder.
    QString fake(const QString& name, const QByteArray& body) const {
        // The name may hold a subfolder, but it must exist already, since opening a file for
        // writing creates no folders.
        const QString file = path(name);
        QFile script(file);
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n" + body + "\n");
        // Closing flushes the buffered text, so the script is complete on disk before anything
        // starts it.
        script.close();
        // A newly written file has no execute permission, and without it the script could not be
        // started as a program.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return file;
    }

    // Missing parent folders are made first, so "config/Cam001/cache.bin" also creates "config"
    // and "Cam001". An existing file is truncated. A failed open ends only this helper, not the
    // calling test.
    void write(const QString& name, const QByteArray& data) const {
        QDir().mkpath(QFileInfo(path(name)).absolutePath());
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }

    // Empty when PATH has no 7zz, which is why the callers assert on it before they use it.
    static QString real() { return QStandardPaths::findExecutable(QStringLiteral("7zz")); }

    QTemporaryDir m_dir;
    SevenZipSeam m_saved;
};

TEST_F(SevenZipTest, ProgramFolderSubfolderComesBeforePath) {
    // The search is given "bin" and must look into its subfolder "7z" by itself. The folder is
    // made here because fake() does not create it.
    QDir().mkpath(path("bin/7z"));
    const QString bundled = fake("bin/7z/7z", "exit 0");
    EXPECT_EQ(findSevenZip(path("bin")), QFileInfo(bundled).absoluteFilePath());

    // Without it, PATH's 7zz (Debian's 7zip package) is taken.
    ASSERT_FALSE(real().isEmpty());
    // The folder "empty" is never created, so nothing can be found there and the search has to go
    // on to PATH. The assertion before it matters: with no 7zz installed, two empty strings could
    // compare equal.
    EXPECT_EQ(findSevenZip(path("empty")), real());
}

// One way a run can fail. The body picks the program, and a body that starts with "sleep" also
// switches on the heartbeat check.
struct FailureCase {
    const char* name;
    const char* body;     // nullptr: the program does not exist
    const char* message;  // part of the error text
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of the struct.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from SevenZipTest.
class SevenZipFailureTest : public SevenZipTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SevenZipFailureTest, FailureNamesWhatFailedAndKeepsGuiThreadRunning) {
    const FailureCase& c = GetParam();
    // For the null body the path lies in a folder that is never made, so starting the program must
    // fail.
    sevenZipSeam().program = c.body ? fake("fake7z", c.body) : path("missing/7zz");
    // Long enough for the scripts that exit at once, and far below the 30 s of the sleeping one.
    // The TimeOut case expects this number in the error text, so change both together.
    sevenZipSeam().timeoutMs = 700;

    int ticks = 0;
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] { ++ticks; });
    // A QTimer fires only while its thread serves events. Over 700 ms a 50 ms timer can tick about
    // 14 times; asking for 3 leaves room for a busy machine.
    heartbeat.start(50);

    const SevenZipResult result = runSevenZip({QStringLiteral("a")});
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.error.contains(QLatin1String(c.message))) << result.error.toStdString();
    // The other scripts end at once and may leave no time for a tick, so only the sleeping one is
    // held to a minimum.
    if (c.body && QByteArray(c.body).startsWith("sleep")) {
        // The run waited for the time-out without blocking the event loop.
        EXPECT_GE(ticks, 3);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Failures, SevenZipFailureTest,
    ::testing::Values(FailureCase{"Missing", nullptr, "not found"},
                      FailureCase{"NonZeroExit", "exit 2", "exit code 2"},
                      FailureCase{"TimeOut", "sleep 30", "did not finish within 700 ms"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SevenZipTest, PackWithRealProgramPutsFolderContentAtTopAndReplacesOldArchive) {
    ASSERT_FALSE(real().isEmpty());
    sevenZipSeam().program = real();
    write("config/system.xml", "<root/>");
    write("config/Map.xml", "<map/>");
    write("config/Cam001/cache.bin", "x");
    const QString archive = path("out/DUD_System_Backup_1.pck");
    QDir().mkpath(path("out"));
    // An existing file of that name must be replaced, never added to.
    write("out/DUD_System_Backup_1.pck", "not an archive");

    // The file already there is not an archive, so this pack has to replace it rather than open it
    // and add to it.
    SevenZipResult packed = packFolder(path("config"), archive);
    ASSERT_TRUE(packed.ok) << packed.error.toStdString();
    // The second pack runs without Map.xml. Had the first archive been updated instead of
    // replaced, its old Map.xml entry would still show up in the listing below.
    QFile::remove(path("config/Map.xml"));
    packed = packFolder(path("config"), archive);
    ASSERT_TRUE(packed.ok) << packed.error.toStdString();

    // With -slt, 7-Zip lists each entry as a block of "Key = value" lines, the form parseListing
    // reads.
    const SevenZipResult listed = runSevenZip({QStringLiteral("l"), QStringLiteral("-slt"), archive});
    ASSERT_TRUE(listed.ok) << listed.error.toStdString();
    QStringList names;
    for (const ArchiveEntry& entry : parseListing(listed.output)) names << entry.path;
    // Sorted so that the check does not depend on the order in the archive. Capitals sort before
    // small letters, hence "Cam001" ahead of "system.xml".
    names.sort();
    // The names carry no "config/" prefix, and the folder Cam001 has an entry of its own beside
    // its file.
    EXPECT_EQ(names, QStringList({"Cam001", "Cam001/cache.bin", "system.xml"}));
    // Hidden files are listed too, so a temporary file left beside the archive would fail the
    // check.
    EXPECT_EQ(QDir(path("out")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"DUD_System_Backup_1.pck"}));
    // It holds recorder passwords: the user's alone, whatever the umask.
    EXPECT_EQ(std::filesystem::status(archive.toStdString()).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(SevenZipTest, FailedPackLeavesNoFileAndKeepsExistingArchive) {
    // The fake writes part of its output file (third argument) and fails.
    sevenZipSeam().program = fake("fake7z", "echo partial > \"$3\"; exit 2");
    write("config/system.xml", "<root/>");
    QDir().mkpath(path("out"));
    write("out/old.pck", "old");

    // Both outcomes are tried with the same failing program: a target that did not exist, and one
    // that did and must survive.
    EXPECT_FALSE(packFolder(path("config"), path("out/new.pck")).ok);
    EXPECT_FALSE(packFolder(path("config"), path("out/old.pck")).ok);
    // Only old.pck may remain, so the partial output has to be gone under whatever name it was
    // written, hidden or not.
    EXPECT_EQ(QDir(path("out")).entryList(QDir::Files | QDir::Hidden), QStringList({"old.pck"}));
    QFile old(path("out/old.pck"));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    // The name alone proves little; the content shows that the old archive was neither truncated
    // nor overwritten by "partial".
    EXPECT_EQ(old.readAll(), QByteArray("old"));
}

TEST_F(SevenZipTest, RealListingOfLinkAndDotDotEntriesIsRefused) {
    ASSERT_FALSE(real().isEmpty());
    sevenZipSeam().program = real();
    write("config/system.xml", "<root/>");
    // A symbolic link that points out of the packed folder. Only the link is of interest here,
    // never the content of its target.
    ASSERT_TRUE(QFile::link(QStringLiteral("/etc/hostname"), path("config/link")));
    // -snl stores the link itself, as an archive made elsewhere may.
    ASSERT_TRUE(runSevenZip({"a", "-tzip", "-snl", path("links.zip"), path("config") + "/*"}).ok);
    const SevenZipResult listed = runSevenZip({QStringLiteral("l"), QStringLiteral("-slt"), path("links.zip")});
    ASSERT_TRUE(listed.ok);
    const std::vector<ArchiveEntry> entries = parseListing(listed.output);
    ASSERT_EQ(entries.size(), 2u);
    // The refusal is the entry's path followed by the reason in brackets; ListingTest relies on
    // the same form.
    EXPECT_EQ(refusedEntry(entries), QStringLiteral("link (a link)"));

    // The same folder without the link must pass, which shows that the link alone caused the
    // refusal. A second archive name is used because "a" adds to an archive that exists.
    QFile::remove(path("config/link"));
    ASSERT_TRUE(runSevenZip({"a", "-tzip", path("plain.zip"), path("config") + "/*"}).ok);
    const SevenZipResult plain = runSevenZip({QStringLiteral("l"), QStringLiteral("-slt"), path("plain.zip")});
    ASSERT_TRUE(plain.ok);
    EXPECT_EQ(refusedEntry(parseListing(plain.output)), QString());
}

// The entry text begins with the path itself and goes on with the further lines of the block, so
// each case decides which keys are present at all.
struct ListingCase {
    const char* name;
    const char* entry;    // the entry block after "Path = "
    bool refused;
};

void PrintTo(const ListingCase& c, std::ostream* os) { *os << c.name; }

// Needs no scratch folder and no seam: the listings are plain text and no program is run.
class ListingTest : public ::testing::TestWithParam<ListingCase> {};

TEST_P(ListingTest, UnsafeEntriesAreRefused) {
    const ListingCase& c = GetParam();
    // The block above the dashes describes the archive, and its "Path = x.pck" must not count as
    // an entry. A harmless system.xml comes before the tested entry, so the check has to look
    // beyond the first one.
    const QByteArray listing = QByteArray("Path = x.pck\nType = zip\n\n----------\n"
                                          "Path = system.xml\nFolder = -\nSize = 100\nAttributes = A -rw-r--r--\n\n"
                                          "Path = ") + c.entry + "\n";
    const std::vector<ArchiveEntry> entries = parseListing(listing);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].path, QStringLiteral("system.xml"));
    const QString refusal = refusedEntry(entries);
    EXPECT_EQ(!refusal.isEmpty(), c.refused) << refusal.toStdString();
    if (c.refused) {
        // The refusal must name the tested entry, not the harmless one before it.
        EXPECT_TRUE(refusal.startsWith(entries[1].path + " (")) << refusal.toStdString();
    }
}

// The size limit is inclusive: 268435456 bytes (256 x 1024 x 1024) pass and one byte more is
// refused, for files and folders alike. An entry without type bits can pass, but a file entry
// without a size cannot.
INSTANTIATE_TEST_SUITE_P(
    Entries, ListingTest,
    ::testing::Values(ListingCase{"File", "Cam001/cache.bin\nFolder = -\nSize = 3\nAttributes = A -rw-r--r--", false},
                      ListingCase{"Folder", "Cam001\nFolder = +\nAttributes = D drwxr-xr-x", false},
                      ListingCase{"NoTypeBits", "a.bin\nFolder = -\nSize = 3\nAttributes = V 01800000 0rw-------", false},
                      ListingCase{"DosOnly", "a.bin\nFolder = -\nSize = 3\nAttributes = A", false},
                      ListingCase{"AtTheSizeLimit", "a.bin\nFolder = -\nSize = 268435456\nAttributes = A -rw-r--r--", false},
                      ListingCase{"OverTheSizeLimit", "a.bin\nFolder = -\nSize = 268435457\nAttributes = A -rw-r--r--", true},
                      ListingCase{"NoSizeListed", "a.bin\nFolder = -\nAttributes = A -rw-r--r--", true},
                      ListingCase{"Fifo", "p\nFolder = -\nSize = 0\nAttributes =  prw-r--r--", true},
                      ListingCase{"Socket", "s\nFolder = -\nSize = 0\nAttributes =  srw-r--r--", true},
                      ListingCase{"UnknownType", "u\nFolder = -\nSize = 0\nAttributes =  ?rw-r--r--", true},
                      ListingCase{"LinkNamedAFolder", "l\nFolder = +\nAttributes = D lrwxrwxrwx", true},
                      ListingCase{"DotDot", "../x\nFolder = -", true},
                      ListingCase{"InnerDotDot", "a/../../x\nFolder = -", true},
                      ListingCase{"Absolute", "/etc/x\nFolder = -", true},
                      ListingCase{"DriveLetter", "C:\\x\nFolder = -", true},
                      ListingCase{"Symlink", "l\nFolder = -\nAttributes = A lrwxrwxrwx", true},
                      ListingCase{"SymlinkField", "l\nFolder = -\nSymbolic Link = /etc", true},
                      ListingCase{"Device", "d\nFolder = -\nAttributes = A crw-r--r--", true},
                      // 7-Zip writes data for "Folder = -" whatever the mode says, and makes a
                      // folder for "+": the two must agree, and a folder's size counts too.
                      ListingCase{"FolderModeHoldingData", "Cam001\nFolder = -\nSize = 3\nAttributes =  drwxr-xr-x", true},
                      ListingCase{"FolderFlagOnFileMode", "Cam001\nFolder = +\nSize = 0\nAttributes = D -rw-r--r--", true},
                      ListingCase{"FolderLetterOnFile", "Cam001\nFolder = -\nSize = 3\nAttributes = D", true},
                      ListingCase{"FolderWithoutTypeBits", "Cam001\nFolder = +\nSize = 0\nAttributes = DV 01800000 0rw-------", false},
                      ListingCase{"FolderOverTheSizeLimit", "Cam001\nFolder = +\nSize = 268435457\nAttributes = D drwxr-xr-x", true}),
    [](const auto& info) { return std::string(info.param.name); });

// A listing of `entries` files named "f<n>", the first with a name of `nameBytes` bytes.
QByteArray listingOf(int entries, int nameBytes = 2) {
    QByteArray listing = "Path = x.pck\nType = zip\n\n----------\n";
    for (int n = 0; n < entries; ++n) {
        // Only the first name has a chosen length; the others are "f1", "f2" and so on. With the
        // default of 2 the first is "ff", which no numbered name can equal.
        const QByteArray name = n == 0 ? QByteArray(nameBytes, 'f') : "f" + QByteArray::number(n);
        // The empty Comment line is a placeholder that the test below swaps for a very long one.
        listing += "Path = " + name + "\nFolder = -\nSize = 1\nComment = \nAttributes =  -rw-r--r--\n\n";
    }
    return listing;
}

// The reader refuses the listing past the entry or name limit, whether it comes whole or a few
// bytes at a time, and passes over a long line of a key it does not need.
TEST(ListingReaderTest, EntriesAndNamesAreBoundedPieceByPiece) {
    struct Case {
        const char* name;
        QByteArray listing;
        const char* refusal;   // "" when taken
    };
    QByteArray longComment = listingOf(2);
    // replace() changes every match, so both entries get a comment three times the line limit.
    longComment.replace("Comment = \n", "Comment = " + QByteArray(3 * ListingReader::kMaxListingLineBytes, 'c') + "\n");
    // Each limit is tried at its last accepted value and one beyond. "namePastTheLine" goes
    // further: the name is longer than the longest line, and must still be refused as a long name,
    // not skipped like the comment.
    const Case cases[] = {
        {"atTheEntryLimit", listingOf(kMaxRestoreEntries), ""},
        {"pastTheEntryLimit", listingOf(kMaxRestoreEntries + 1), "more than 10000 entries"},
        {"nameAtTheLimit", listingOf(2, kMaxRestoreNameBytes), ""},
        {"namePastTheLimit", listingOf(2, kMaxRestoreNameBytes + 1), "(a name longer than 1024 bytes)"},
        {"namePastTheLine", listingOf(2, 3 * ListingReader::kMaxListingLineBytes), "(a name longer than 1024 bytes)"},
        {"longCommentLine", longComment, ""},
    };
    for (const Case& c : cases) {
        // First the whole listing in one piece, then 7 bytes at a time, which cuts keys, values
        // and line ends at changing places.
        for (const qsizetype pieceBytes : {c.listing.size(), qsizetype(7)}) {
            SCOPED_TRACE(std::string(c.name) + " in pieces of " + std::to_string(pieceBytes));
            ListingReader reader;
            bool taken = true;
            // Stops at the first refused piece. The minimum keeps the last slice inside the
            // listing: 20 bytes would go in as 7, 7 and 6.
            for (qsizetype at = 0; taken && at < c.listing.size(); at += pieceBytes)
                taken = reader.feed(QByteArrayView(c.listing).sliced(at, std::min(pieceBytes, c.listing.size() - at)));
            // finish() has a say in the verdict too, and is called only when no piece was refused.
            taken = taken && reader.finish();
            EXPECT_EQ(taken, !*c.refusal);
            EXPECT_TRUE(reader.refusal().contains(QLatin1String(c.refusal))) << reader.refusal().toStdString();
            // Checked for refused listings as well: the reader must not have stored more entries
            // than the limit by the time it refuses.
            EXPECT_LE(reader.entries().size(), size_t(kMaxRestoreEntries));
            if (taken) {
                // Reading in pieces must find as many entries as parseListing does on the whole
                // text.
                EXPECT_EQ(reader.entries().size(), parseListing(c.listing).size());
                EXPECT_EQ(reader.entries().back().size, 1);
                EXPECT_EQ(refusedEntry(reader.entries()), QString());
            }
        }
    }
}

}  // namespace
}  // namespace dud::test
