#pragma once
// The committed restore archives of console/tests/restore-fixtures/ and a snapshot of a folder
// to compare before and after a restore.

#include <testsupport/TestEnvironment.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QString>

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace dud::test {

inline QString restoreFixture(const char* name) {
    return QString::fromStdString(sourceDir()) + QStringLiteral("/console/tests/restore-fixtures/") +
           QLatin1String(name);
}

// Every entry below `folder` with its content ("<dir>" for folders).
inline QMap<QString, QByteArray> snapshot(const QString& folder) {
    QMap<QString, QByteArray> entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        QFile file(info.filePath());
        entries.insert(QDir(folder).relativeFilePath(info.filePath()),
                       info.isDir() ? QByteArray("<dir>") : (file.open(QIODevice::ReadOnly) ? file.readAll() : "?"));
    }
    return entries;
}

// One entry of a zip written by the test itself, as other tools write them.
struct ZipEntry {
    QByteArray name;
    QByteArray data;
    uint32_t unixMode;             // the high half of the external attributes: type bits and permissions
    uint32_t declaredSize = 0;     // the unpacked size the headers claim; 0: the data's size
    // "Made by" MS-DOS: the Unix mode counts only beside the 0x8000 flag, and 7-Zip takes an
    // entry for a folder by the MS-DOS folder bit alone, given here.
    bool madeByDos = false;
    bool dosFolderBit = false;
    // `data` is a raw deflate stream whose unpacked bytes have this CRC-32; declaredSize gives
    // their count.
    std::optional<uint32_t> deflatedCrc = std::nullopt;
    // Written as a streaming writer does: the local header holds no sizes and a data descriptor
    // after the data repeats the central directory's.
    bool dataDescriptor = false;
    // MS-DOS attribute bits besides the folder bit of an entry made by MS-DOS (0x400: a link).
    uint32_t dosAttributes = 0;
};

inline uint32_t crc32Of(const QByteArray& data) {
    uint32_t crc = 0xFFFFFFFFu;
    for (const char c : data) {
        crc ^= uint8_t(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A zip of the entries, stored (uncompressed) unless deflated, each "made by" Unix with its mode
// as given (zero type bits is what Python's zipfile.writestr gives a plain name) unless made by
// MS-DOS.
inline QByteArray zipOf(const std::vector<ZipEntry>& entries) {
    QByteArray out, central;
    auto u16 = [](QByteArray& b, uint16_t v) { b.append(char(v & 0xFF)).append(char(v >> 8)); };
    auto u32 = [&](QByteArray& b, uint32_t v) { u16(b, uint16_t(v & 0xFFFF)); u16(b, uint16_t(v >> 16)); };
    for (const ZipEntry& e : entries) {
        const uint32_t offset = uint32_t(out.size());
        const uint32_t crc = e.deflatedCrc ? *e.deflatedCrc : crc32Of(e.data);
        const uint32_t size = e.declaredSize ? e.declaredSize : uint32_t(e.data.size());
        const uint16_t method = e.deflatedCrc ? 8 : 0, time = 0, date = (44 << 9) | (1 << 5) | 1;   // 2024-01-01 00:00
        const uint16_t flags = e.dataDescriptor ? 0x0008 : 0;
        u32(out, 0x04034b50);
        for (uint16_t v : {uint16_t(20), flags, method, time, date}) u16(out, v);
        u32(out, e.dataDescriptor ? 0 : crc);
        u32(out, e.dataDescriptor ? 0 : uint32_t(e.data.size()));
        u32(out, e.dataDescriptor ? 0 : size);
        u16(out, uint16_t(e.name.size()));
        u16(out, 0);
        out.append(e.name).append(e.data);
        if (e.dataDescriptor) {
            for (uint32_t v : {0x08074b50u, crc, uint32_t(e.data.size()), size}) u32(out, v);
        }

        u32(central, 0x02014b50);
        const uint16_t madeBy = e.madeByDos ? 0x0014 : 0x0314;
        for (uint16_t v : {madeBy, uint16_t(20), flags, method, time, date}) u16(central, v);
        u32(central, crc);
        u32(central, uint32_t(e.data.size()));
        u32(central, size);
        for (uint16_t v : {uint16_t(e.name.size()), uint16_t(0), uint16_t(0), uint16_t(0), uint16_t(0)}) u16(central, v);
        if (e.madeByDos)
            u32(central, e.unixMode << 16 | (e.unixMode ? 0x8000 : 0) | (e.dosFolderBit ? 0x10 : 0) | e.dosAttributes);
        else   // the MS-DOS folder bit as Python sets it beside a folder's Unix mode
            u32(central, e.unixMode << 16 | ((e.unixMode & 0170000) == 0040000 ? 0x10 : 0));
        u32(central, offset);
        central.append(e.name);
    }
    const uint32_t centralAt = uint32_t(out.size());
    out.append(central);
    u32(out, 0x06054b50);
    for (uint16_t v : {uint16_t(0), uint16_t(0), uint16_t(entries.size()), uint16_t(entries.size())}) u16(out, v);
    u32(out, uint32_t(central.size()));
    u32(out, centralAt);
    u16(out, 0);
    return out;
}

inline bool writeZip(const QString& path, const std::vector<ZipEntry>& entries) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(zipOf(entries)) >= 0 && file.flush();
}

// Deflates `size` (more than 7) bytes of "<root/>" followed by blanks (a valid system.xml of any size) with
// zlib's `windowBits` (-15 raw, 31 gzip with `gzipName` in its header), a chunk at a time, so
// the test never holds the unpacked bytes. Gives the stream and the data's CRC-32.
inline QByteArray deflatedConfig(qint64 size, int windowBits, uint32_t& crc, const char* gzipName = nullptr) {
    z_stream z {};
    deflateInit2(&z, 9, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY);
    gz_header header {};
    QByteArray name(gzipName ? gzipName : "");
    if (gzipName) {
        header.name = reinterpret_cast<Bytef*>(name.data());
        deflateSetHeader(&z, &header);
    }
    QByteArray out;
    crc = uint32_t(crc32(0, nullptr, 0));
    auto feed = [&](const char* data, qint64 n, int flush) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        z.avail_in = uInt(n);
        crc = uint32_t(crc32(crc, z.next_in, z.avail_in));
        char buffer[1 << 16];
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, flush);
            out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
        } while (z.avail_out == 0);
    };
    const QByteArray head = "<root/>", blanks(1 << 20, ' ');
    feed(head.constData(), head.size(), Z_NO_FLUSH);
    for (qint64 left = size - head.size(); left > 0;) {
        const qint64 n = std::min<qint64>(left, blanks.size());
        left -= n;
        feed(blanks.constData(), n, left == 0 ? Z_FINISH : Z_NO_FLUSH);
    }
    deflateEnd(&z);
    return out;
}

// A gzip of a `size`-byte system.xml whose trailer claims `claimed` bytes.
inline QByteArray lyingGzip(qint64 size, uint32_t claimed) {
    uint32_t crc = 0;
    QByteArray gzip = deflatedConfig(size, 31, crc, "system.xml");
    for (int k = 0; k < 4; ++k)
        gzip[gzip.size() - 4 + k] = char(claimed >> (8 * k));
    return gzip;
}

// A zip whose one deflated entry, system.xml, unpacks to `size` bytes but is listed with `claimed`.
inline QByteArray lyingZip(qint64 size, uint32_t claimed) {
    uint32_t crc = 0;
    QByteArray data = deflatedConfig(size, -15, crc);
    return zipOf({{"system.xml", std::move(data), 0100600u, claimed, false, false, crc}});
}

} // namespace dud::test
