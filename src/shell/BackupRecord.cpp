/*
 * Writes and reads back a small text record of which archive a backup was made from and the size
 * and CRC-32 of each opened file in it, and decides from such a record which files a new backup
 * can take from that archive. RecordOf builds the record from an archive just written, Text turns
 * it into lines and Parse reads them back. FindReuse checks a parsed record against the files
 * opened now: the same paths in the same order, the archive still readable in the folder, and each
 * file's size and CRC-32 agreeing with both the record and the archive's entry. Files with a
 * negative descriptor were not opened and take no part in the record.
 */
#include "BackupRecord.h"

#include "platform/ArchiveEntries.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <algorithm>

namespace BackupRecord {
namespace {
const QByteArray kHeader = "Zov backup record 1";

// The opened files the archive holds: those that were there to open.
std::vector<QString> openedPaths(const Archiver::OpenedFiles& files)
{
    std::vector<QString> paths;
    for (const Archiver::OpenedFile& file : files)
        if (file.fd >= 0)
            paths.push_back(QFile::decodeName(file.path));
    return paths;
}

const ArchiveEntries::Entry* entryFor(const std::vector<ArchiveEntries::Entry>& entries, const QString& path)
{
    // Entries are matched by the file's name alone, without its folder; the first entry of that
    // name is taken.
    const QString name = QFileInfo(path).fileName();
    const auto it = std::find_if(entries.begin(), entries.end(),
                                 [&](const ArchiveEntries::Entry& e) { return e.name == name; });
    return it == entries.end() ? nullptr : &*it;
}

// Whether the archive's entry and the opened file both hold the recorded bytes. The file's
// checksum is read only when its size leaves the question open and it is not `known`.
bool unchanged(const File& recorded, const ArchiveEntries::Entry* entry, const Archiver::OpenedFile& file,
               const quint32* known)
{
    // The sizes and the entry's CRC settle most cases before any of the file's bytes are read.
    if (!entry || entry->size != recorded.size || entry->crc != recorded.crc || file.size != recorded.size)
        return false;
    if (known)
        return *known == recorded.crc;
    // An empty checksum never equals the recorded CRC, so the file then counts as changed.
    return ArchiveEntries::Checksum(file.fd, file.size) == std::optional<quint32>(recorded.crc);
}
} // namespace

bool Reuse::All() const
{
    // With no flags in `kept`, all_of gives true and the archive alone decides.
    return !archive.isEmpty() && std::all_of(kept.begin(), kept.end(), [](bool k) { return k; });
}

QByteArray Text(const Record& record)
{
    // For example, a 120-byte file /a/b.txt with CRC 0x1F gives the line "120\t1f\t/a/b.txt", the
    // CRC in lowercase hex.
    QByteArray text = kHeader + "\narchive\t" + record.archive.toUtf8() + '\n';
    for (const File& file : record.files)
        text += QByteArray::number(file.size) + '\t' + QByteArray::number(file.crc, 16) + '\t' +
                QFile::encodeName(file.path) + '\n';
    return text;
}

std::optional<Record> Parse(const QByteArray& text)
{
    const QList<QByteArray> lines = text.split('\n');
    // A whole record ends with a line break, so its last piece is empty.
    if (lines.size() < 3 || lines[0] != kHeader || !lines[1].startsWith("archive\t") ||
        !lines.last().isEmpty())
        return std::nullopt;
    Record record;
    // 8 is the length of "archive\t".
    record.archive = QString::fromUtf8(lines[1].mid(8));
    // File lines lie between the archive line and the final empty piece: a record of two files
    // splits into five pieces, of which indexes 2 and 3 are read.
    for (qsizetype i = 2; i + 1 < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].split('\t');
        bool sized = false;
        bool summed = false;
        File file;
        // A line with other than three fields leaves both flags false, which rejects the whole
        // record.
        if (fields.size() == 3) {
            file.size = fields[0].toLongLong(&sized);
            file.crc = fields[1].toUInt(&summed, 16);
            file.path = QFile::decodeName(fields[2]);
        }
        if (!sized || !summed || file.size < 0 || file.path.isEmpty())
            return std::nullopt;
        record.files.push_back(file);
    }
    // The name is joined to the backup folder later, so it may not reach into another folder.
    if (record.archive.isEmpty() || record.archive.contains(QLatin1Char('/')))
        return std::nullopt;
    return record;
}

Reuse FindReuse(const std::optional<Record>& record, const QString& folder,
                const Archiver::OpenedFiles& files, const std::vector<std::optional<quint32>>& crcs)
{
    Reuse reuse;
    if (!record)
        return reuse;
    std::vector<QString> recorded;
    for (const File& file : record->files)
        recorded.push_back(file.path);
    // The loop below pairs recorded files with opened ones by position, so order has to agree as
    // well as the paths.
    if (recorded != openedPaths(files))
        return reuse;
    const QString last = folder + QLatin1Char('/') + record->archive;
    const std::optional<std::vector<ArchiveEntries::Entry>> entries = ArchiveEntries::Read(last);
    if (!entries)
        return reuse;
    reuse.archive = last;
    // A file that was not there to open has nothing to write: it counts as kept.
    auto next = record->files.begin();
    bool any = false;
    for (size_t i = 0; i < files.size(); ++i) {
        const Archiver::OpenedFile& file = files[i];
        if (file.fd < 0) {
            reuse.kept.push_back(true);
            continue;
        }
        // The path check above gives exactly one recorded file for each opened file, in the same
        // order.
        const File& recordedFile = *next++;
        // `crcs` is indexed over all files, unopened ones included, as `files` is.
        const quint32* known = i < crcs.size() && crcs[i] ? &*crcs[i] : nullptr;
        reuse.kept.push_back(unchanged(recordedFile, entryFor(*entries, recordedFile.path), file, known));
        any = any || reuse.kept.back();
    }
    // An archive that holds none of the files is no better a start than today's own.
    if (!any)
        reuse = {};
    return reuse;
}

std::optional<Record> RecordOf(const QString& archive, const Archiver::OpenedFiles& files)
{
    const std::optional<std::vector<ArchiveEntries::Entry>> entries = ArchiveEntries::Read(archive);
    if (!entries)
        return std::nullopt;
    Record record;
    // Only the name is kept; FindReuse joins it to the folder again.
    record.archive = QFileInfo(archive).fileName();
    for (const Archiver::OpenedFile& file : files) {
        if (file.fd < 0)
            continue;
        const QString path = QFile::decodeName(file.path);
        const ArchiveEntries::Entry* entry = entryFor(*entries, path);
        // An entry of another size means the archive does not hold this file as it was opened.
        if (!entry || entry->size != file.size)
            return std::nullopt;
        record.files.push_back({path, file.size, entry->crc});
    }
    return record;
}

} // namespace BackupRecord
