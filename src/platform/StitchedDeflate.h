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
    quint32 crc = 0;   // with the length and the Adler-32, what tells the piece's bytes apart
    quint32 adler = 0;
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

// Deflates the first `size` bytes of the open file `fd` at `level`, cut into pieces after records
// that end with `recordEnd`, where the record's first bytes meet a rule: an edit moves no cut but
// its own record's. The pieces that `earlier` (an entry of the archive at `earlierArchive`) holds
// are copied from that archive when their deflated bytes check out; when one does not, the whole
// file is deflated. The unnamed file is made in `folder`. Nothing when the file cannot be read or
// the unnamed file written.
std::optional<Prepared> Prepare(int fd, qint64 size, const QString& name, int level,
                                const QByteArray& recordEnd, const QString& folder, const Entry* earlier,
                                const QString& earlierArchive);

} // namespace StitchedDeflate
