#pragma once
#include "platform/Archiver.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

// What the last automatic backup was made from, kept in a small file beside the archives, so that
// a backup of files unchanged since then takes their compressed bytes from that archive.
namespace BackupRecord {

struct File
{
    QString path;
    qint64 size = 0;
    quint32 crc = 0; // CRC-32 of the bytes, as the archive's entry keeps it
};

struct Record
{
    QString archive; // the archive's file name in the backup folder
    std::vector<File> files;
};

// The record's text, and the record read back from it; nothing when the text is damaged.
QByteArray Text(const Record& record);
std::optional<Record> Parse(const QByteArray& text);

// The last archive, when it is still there and holds what the record says, and per opened file
// whether that archive already holds its bytes (a file not there to open counts as held). No
// archive when the files listed differ or it holds none of them as they are now. A file's CRC-32
// already worked out is given in `crcs` (by the files' order), so it is not read again.
struct Reuse
{
    QString archive;
    std::vector<bool> kept;
    bool All() const;
};
Reuse FindReuse(const std::optional<Record>& record, const QString& folder,
                const Archiver::OpenedFiles& files, const std::vector<std::optional<quint32>>& crcs = {});

// The record of `archive` (a path) just written from `files`: what its entries say of them.
// Nothing when an opened file has no entry of its size in it.
std::optional<Record> RecordOf(const QString& archive, const Archiver::OpenedFiles& files);

} // namespace BackupRecord
