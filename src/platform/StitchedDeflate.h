#pragma once
#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>
#include <vector>

// An archive entry deflated in pieces, each after the end of the one before and ended on a byte,
// so that the next archive of a changed file copies the deflated bytes of the pieces that did not
// change (nor the piece before them).
namespace StitchedDeflate {

struct Piece
{
    qint64 length = 0; // bytes of the file
    quint32 crc = 0;
    quint64 hash = 0; // with the length, what tells the piece's bytes apart
    qint64 deflatedLength = 0;
    quint32 deflatedCrc = 0; // of the deflated bytes: a copy is checked against it
};

// One entry's pieces in their order; their deflated bytes follow each other from the start of the
// entry's data, ended by an empty final block.
struct Entry
{
    QString name;
    qint64 size = 0;
    quint32 crc = 0;
    qint64 deflatedSize = 0;
    std::vector<Piece> pieces;
};

// The index kept beside the archives: the archive it describes and its entries made in pieces.
struct Index
{
    QString archive; // its file name in the backup folder
    std::vector<Entry> entries;
    const Entry* find(const QString& name) const;
};
QByteArray Text(const Index& index);
// Nothing when the text is not a whole index.
std::optional<Index> Parse(const QByteArray& text);

// A file's deflated bytes made ready in an unnamed file of their own, for the archiver to copy.
class Prepared
{
public:
    Prepared() = default;
    Prepared(Prepared&& other) noexcept;
    Prepared& operator=(Prepared&& other) noexcept;
    ~Prepared();

    int fd = -1; // the raw deflate stream of entry.deflatedSize bytes
    Entry entry;
    qint64 reused = 0; // bytes of the file whose deflated form came from the earlier archive
};

// A file's pieces found in one pass over its first `size` bytes, cut after records that end with
// `recordEnd` where the record's first bytes meet a rule: an edit moves no cut but its own
// record's. The pieces that `earlier` holds, after the same piece, take their CRC-32 and deflated
// form from it; the others get their CRC-32 here. Nothing when the file cannot be read.
struct Scan
{
    std::vector<Piece> pieces;
    std::vector<qint64> earlierAt; // where each piece's deflated bytes begin in `earlier`, or -1
    quint32 crc = 0;               // of the whole file
    qint64 size = 0;
    qint64 reused = 0; // bytes of the pieces found in `earlier`
};
std::optional<Scan> ScanFile(int fd, qint64 size, const QByteArray& recordEnd, const Entry* earlier);

// The scanned file deflated at `level` into an unnamed file made in `folder`: the pieces found in
// `earlier` (an entry of the archive at `earlierArchive`) are copied from that archive when their
// deflated bytes check out; when one does not, every piece is deflated. Nothing when the file
// cannot be read or the unnamed file written.
std::optional<Prepared> Prepare(int fd, const Scan& scan, const QString& name, int level,
                                const QString& folder, const Entry* earlier, const QString& earlierArchive);

} // namespace StitchedDeflate
