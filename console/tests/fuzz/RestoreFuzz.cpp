// The whole configuration restore over arbitrary archive bytes with the real 7-Zip: listing,
// unpacking into a staging folder, the walk and the clean-up. Whatever the bytes, the
// configuration folder is as it was and nothing is left beside it; an archive that is taken is
// staged as files and folders with UTF-8 names, private (0600 and 0700), within the size limits,
// with a system.xml.
#include "backup/ConfigRestore.h"
#include "backup/SevenZip.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

using namespace dud::console::internal;
namespace fs = std::filesystem;

namespace {

const QByteArray kConfig = "<root><System/></root>";

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The names in `folder`, as bytes.
std::set<std::string> names(const QString& folder) {
    std::set<std::string> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(QFile::encodeName(folder).toStdString()))
        found.insert(entry.path().filename().native());
    return found;
}

// Aborts unless the staged tree is what a restore may swap in.
void checkStaged(const fs::path& staged) {
    if (!fs::is_regular_file(fs::symlink_status(staged / "system.xml")))
        std::abort();
    qint64 total = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(staged)) {
        if (!QByteArray::fromStdString(entry.path().filename().native()).isValidUtf8())
            std::abort();
        const fs::file_status status = entry.symlink_status();
        const fs::perms mode = status.permissions();
        if (status.type() == fs::file_type::directory) {
            if (mode != fs::perms::owner_all)
                std::abort();
        } else if (status.type() == fs::file_type::regular) {
            const qint64 size = qint64(entry.file_size());
            if (mode != (fs::perms::owner_read | fs::perms::owner_write) || size > kMaxRestoreEntryBytes)
                std::abort();
            total += size;
        } else {
            std::abort();
        }
    }
    if (total > kMaxRestoreTotalBytes)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // QProcess needs an application object; the restore runs without a window.
    static int argc = 1;
    static char name[] = "RestoreFuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);

    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("config"));
    const QString archive = dir.filePath(QStringLiteral("archive.pck"));
    if (!dir.isValid() || !QDir().mkpath(config) || !writeFile(config + QStringLiteral("/system.xml"), kConfig) ||
        !writeFile(archive, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size))))
        return 0;

    const RestoreStage stage = stageRestore(archive, config);
    if (stage.folder.isEmpty() == stage.error.isEmpty())
        std::abort();
    if (!stage.folder.isEmpty()) {
        checkStaged(fs::path(QFile::encodeName(stage.folder).toStdString()));
        discardStage(stage.folder);
    }

    if (names(dir.path()) != std::set<std::string>{"archive.pck", "config"} || names(config) != std::set<std::string>{"system.xml"})
        std::abort();
    QFile kept(config + QStringLiteral("/system.xml"));
    if (!kept.open(QIODevice::ReadOnly) || kept.readAll() != kConfig)
        std::abort();
    return 0;
}
