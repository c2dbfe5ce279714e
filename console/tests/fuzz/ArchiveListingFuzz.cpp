// The restore's reader of the archiver's technical listing over arbitrary text: whatever the
// listing says, an archive passes only when every entry is a relative file or folder within the
// restore's size limits.
#include "backup/SevenZip.h"

#include <cstdlib>

using namespace dud::console::internal;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray listing(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::vector<ArchiveEntry> entries = parseListing(listing);
    if (!refusedEntry(entries).isEmpty())
        return 0;
    qint64 total = 0;
    for (const ArchiveEntry& e : entries) {
        QString path = e.path;
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.split(QLatin1Char('/')).contains(QStringLiteral("..")))
            std::abort();
        if (e.type != EntryType::File && e.type != EntryType::Folder)
            std::abort();
        if (e.type == EntryType::File) {
            if (e.size < 0 || e.size > kMaxRestoreEntryBytes)
                std::abort();
            total += e.size;
        }
    }
    if (total > kMaxRestoreTotalBytes)
        std::abort();
    return 0;
}
