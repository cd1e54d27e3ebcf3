#pragma once
#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>
#include <vector>

// What a zip archive says of its entries, and the same check of a file, so that a caller can tell
// whether an archive already holds a file's bytes without unpacking it.
namespace ArchiveEntries {

struct Entry
{
    QString name;
    qint64 size = 0;
    quint32 crc = 0; // the CRC-32 the zip format keeps for every entry
};

// The entries of the archive at `path`, read from its central directory; nothing when it is
// missing or no consistent zip archive.
std::optional<std::vector<Entry>> Read(const QString& path);

// The CRC-32 of the first `size` bytes of the open file `fd`, read without moving its offset;
// nothing when they cannot all be read.
std::optional<quint32> Checksum(int fd, qint64 size);

} // namespace ArchiveEntries
