/*
 * Reads a zip archive's entry list with libzip and takes a zlib CRC-32 of an open file's leading
 * bytes, the two values a caller compares to tell whether an archive holds a file's bytes.
 */
#include "ArchiveEntries.h"

#include <QFile>
#include <cerrno>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

namespace ArchiveEntries {

std::optional<std::vector<Entry>> Read(const QString& path)
{
    int error = 0;
    // ZIP_CHECKCONS makes libzip refuse an archive whose directory is inconsistent, so a damaged
    // archive yields nothing rather than a partial list.
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!z)
        return std::nullopt;
    std::vector<Entry> entries;
    const zip_int64_t count = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        const zip_uint64_t want = ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_CRC;
        // An entry lacking its name, size or CRC makes the whole list unusable, so the archive is
        // closed and nothing returned.
        if (zip_stat_index(z, zip_uint64_t(i), 0, &st) != 0 || (st.valid & want) != want) {
            zip_discard(z);
            return std::nullopt;
        }
        entries.push_back({QString::fromUtf8(st.name), qint64(st.size), quint32(st.crc)});
    }
    zip_discard(z);
    return entries;
}

std::optional<quint32> Checksum(int fd, qint64 size)
{
    // Large reads keep the system calls few; the file is mostly in the page cache already.
    constexpr qint64 kChunk = 1 << 20;
    QByteArray buffer(kChunk, Qt::Uninitialized);
    uLong crc = crc32(0, nullptr, 0);
    for (qint64 at = 0; at < size;) {
        const ssize_t n = ::pread(fd, buffer.data(), size_t(qMin(kChunk, size - at)), off_t(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::nullopt;
        crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.constData()), uInt(n));
        at += n;
    }
    return quint32(crc);
}

} // namespace ArchiveEntries
