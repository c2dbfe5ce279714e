// The restore's reader of the archiver's technical listing over arbitrary text: fed whole or a
// few bytes at a time it reads the same, it never keeps more entries or longer names than the
// limits, and an archive passes only when every entry is a relative file or folder whose type is
// listed one way, within the restore's size limits.
#include "backup/SevenZip.h"

#include <algorithm>
#include <cstdlib>

using namespace dud::console::internal;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView listing(data, qsizetype(size));
    ListingReader whole, pieces;
    const bool wholeTaken = whole.feed(listing) && whole.finish();
    const qsizetype step = size ? 1 + data[0] % 64 : 1;
    bool piecesTaken = true;
    for (qsizetype at = 0; piecesTaken && at < listing.size(); at += step)
        piecesTaken = pieces.feed(listing.sliced(at, std::min(step, listing.size() - at)));
    piecesTaken = piecesTaken && pieces.finish();
    const std::vector<ArchiveEntry>& entries = whole.entries();
    if (wholeTaken != piecesTaken || whole.refusal() != pieces.refusal() || entries.size() != pieces.entries().size())
        std::abort();
    if (entries.size() > size_t(kMaxRestoreEntries))
        std::abort();
    for (size_t k = 0; k < entries.size(); ++k) {
        const ArchiveEntry& a = entries[k];
        const ArchiveEntry& b = pieces.entries()[k];
        if (a.path != b.path || a.type != b.type || a.size != b.size || a.typeConflict != b.typeConflict)
            std::abort();
        if (a.utf8Name && a.path.toUtf8().size() > kMaxRestoreNameBytes)
            std::abort();
    }
    if (!wholeTaken || !refusedEntry(entries).isEmpty())
        return 0;
    qint64 total = 0;
    for (const ArchiveEntry& e : entries) {
        QString path = e.path;
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.split(QLatin1Char('/')).contains(QStringLiteral("..")))
            std::abort();
        if ((e.type != EntryType::File && e.type != EntryType::Folder) || e.typeConflict)
            std::abort();
        if ((e.type == EntryType::File && e.size < 0) || e.size > kMaxRestoreEntryBytes)
            std::abort();
        total += std::max<qint64>(e.size, 0);
    }
    if (total > kMaxRestoreTotalBytes)
        std::abort();
    return 0;
}
