#include "StitchedDeflate.h"

#include <QFile>
#include <QList>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <unordered_map>
#include <zip.h>
#include <zlib.h>

namespace StitchedDeflate {
namespace {
const QByteArray kHeader = "Zov backup pieces 1";
// A piece ends after about this many records on average (some 64 KB of events): small enough
// that an edit costs little, large enough that a piece deflates nearly as well as the whole.
constexpr quint64 kRecordsPerPiece = 64;
// The record's first bytes decide a cut: those of an event hold its ID, which no edit changes.
constexpr qint64 kRecordHead = 64;
// A piece is cut at its last record end by this size, or here where it has none.
constexpr qint64 kMaxPiece = 1 << 20;
// A piece is deflated with the end of the piece before it as its history, as the inflater has it:
// nearly as small as the file deflated whole. A piece is then taken again only after the same one.
constexpr qint64 kWindow = 32 * 1024;
// An empty final block (fixed codes): what ends the stream after the last piece.
constexpr unsigned char kFinalBlock[2] = {0x03, 0x00};

quint64 headHash(const char* bytes, qint64 length)
{
    quint64 h = 0x243f6a8885a308d3ull;
    for (qint64 i = 0; i < length; ++i)
        h = (h ^ quint8(bytes[i])) * 0x100000001b3ull;
    return h ^ (h >> 29);
}

bool writeAll(int fd, const void* data, qint64 length, qint64 at)
{
    const char* bytes = static_cast<const char*>(data);
    while (length > 0) {
        const ssize_t n = ::pwrite(fd, bytes, size_t(length), off_t(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        at += n;
        length -= n;
    }
    return true;
}

int unnamedFile(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    int fd = ::open(path.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    QByteArray name = path + "/.pieces.XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0)
        ::unlink(name.constData());
    return fd;
}

// The file's bytes from a piece's start on, read ahead in large blocks.
class Reader
{
public:
    Reader(int fd, qint64 size) : fd_(fd), size_(size), buffer_(4 * kMaxPiece, Qt::Uninitialized) {}

    // The bytes from `at` up to `length` of them (fewer at the end of the file), with the window's
    // bytes before `at` still in front of them; nullptr on a read error. `at` never goes back.
    const char* at(qint64 at, qint64 length, qint64& got)
    {
        const qint64 want = std::min(length, size_ - at);
        if (at + want > start_ + filled_) {
            const qint64 from = std::max(start_, at - kWindow);
            const qint64 keep = std::max<qint64>(0, start_ + filled_ - from);
            std::memmove(buffer_.data(), buffer_.constData() + (from - start_), size_t(keep));
            start_ = from;
            filled_ = keep;
            const qint64 room = std::min<qint64>(buffer_.size(), size_ - start_);
            while (filled_ < room) {
                const ssize_t n =
                    ::pread(fd_, buffer_.data() + filled_, size_t(room - filled_), off_t(start_ + filled_));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    return nullptr;
                filled_ += n;
            }
        }
        got = want;
        return buffer_.constData() + (at - start_);
    }

private:
    int fd_;
    qint64 size_;
    QByteArray buffer_;
    qint64 start_ = 0;
    qint64 filled_ = 0;
};

// Where the piece starting at `bytes` ends: after a record end whose next record's head meets
// the rule, else (a piece of the largest size) after its last record end; the file's end is a cut.
qint64 pieceLength(const char* bytes, qint64 length, const QByteArray& recordEnd)
{
    qint64 lastEnd = 0;
    for (qint64 from = 0; !recordEnd.isEmpty();) {
        const void* hit =
            ::memmem(bytes + from, size_t(length - from), recordEnd.constData(), size_t(recordEnd.size()));
        if (!hit)
            break;
        lastEnd = from = static_cast<const char*>(hit) - bytes + recordEnd.size();
        if (length - from >= kRecordHead && headHash(bytes + from, kRecordHead) % kRecordsPerPiece == 0)
            return from;
    }
    return length < kMaxPiece || lastEnd == 0 ? length : lastEnd;
}

// A piece's bytes and those of the piece before it, whose end it was deflated after.
struct Key
{
    qint64 length;
    quint32 crc;
    quint32 adler;
    qint64 beforeLength;
    quint32 beforeCrc;
    bool operator==(const Key&) const = default;
};
struct KeyHash
{
    size_t operator()(const Key& k) const
    {
        return size_t(k.length) * 31 + (quint64(k.crc) << 32 | k.adler) + size_t(k.beforeCrc) * 7;
    }
};

// A piece of the earlier entry to copy: where its deflated bytes lie there and where they go.
struct Copy
{
    qint64 from;
    qint64 length;
    quint32 crc;
    qint64 to;
};

class Deflater
{
public:
    explicit Deflater(int level)
    {
        ok_ = deflateInit2(&z_, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~Deflater()
    {
        if (ok_)
            deflateEnd(&z_);
    }
    // The piece deflated after the `history` bytes in front of it, ended on a byte boundary with an
    // empty stored block.
    bool piece(const char* bytes, qint64 length, qint64 history, QByteArray& out)
    {
        if (!ok_ || deflateReset(&z_) != Z_OK ||
            (history > 0 && deflateSetDictionary(&z_, reinterpret_cast<const Bytef*>(bytes - history),
                                                 uInt(history)) != Z_OK))
            return false;
        out.resize(qsizetype(deflateBound(&z_, uLong(length)) + 16));
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes));
        z_.avail_in = uInt(length);
        z_.next_out = reinterpret_cast<Bytef*>(out.data());
        z_.avail_out = uInt(out.size());
        if (deflate(&z_, Z_SYNC_FLUSH) != Z_OK || z_.avail_in != 0 || z_.avail_out == 0)
            return false;
        out.resize(out.size() - qsizetype(z_.avail_out));
        return true;
    }

private:
    z_stream z_{};
    bool ok_ = false;
};

// The earlier entry's deflated bytes, read in their order, checked against the index.
class EarlierEntry
{
public:
    EarlierEntry(const Entry& earlier, const QString& archive) : earlier_(earlier)
    {
        int error = 0;
        z_ = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
        const QByteArray name = earlier.name.toUtf8();
        index_ = z_ ? zip_name_locate(z_, name.constData(), 0) : -1;
        zip_stat_t st;
        zip_stat_init(&st);
        // The entry must be the one the index describes before any of its bytes are taken.
        matches_ = index_ >= 0 && zip_stat_index(z_, zip_uint64_t(index_), 0, &st) == 0 &&
                   st.comp_method == ZIP_CM_DEFLATE && qint64(st.size) == earlier.size &&
                   st.crc == earlier.crc && qint64(st.comp_size) == earlier.deflatedSize;
    }
    ~EarlierEntry()
    {
        if (file_)
            zip_fclose(file_);
        if (z_)
            zip_discard(z_);
    }

    // The `length` deflated bytes at `from`, when they are there and their CRC-32 is `crc`.
    bool read(qint64 from, qint64 length, quint32 crc, QByteArray& bytes)
    {
        if (!matches_ || from + length > earlier_.deflatedSize)
            return false;
        if (from < at_ || !file_) { // a piece taken twice: its entry read again from the start
            if (file_)
                zip_fclose(file_);
            file_ = zip_fopen_index(z_, zip_uint64_t(index_), ZIP_FL_COMPRESSED);
            at_ = 0;
        }
        bytes.resize(qsizetype(std::min<qint64>(std::max<qint64>(length, 1), kMaxPiece * 4)));
        while (file_ && at_ < from) {
            const qint64 n = std::min<qint64>(from - at_, bytes.size());
            if (zip_fread(file_, bytes.data(), zip_uint64_t(n)) != n)
                return false;
            at_ += n;
        }
        bytes.resize(qsizetype(length));
        if (!file_ || zip_fread(file_, bytes.data(), zip_uint64_t(length)) != length)
            return false;
        at_ += length;
        return crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(length)) == crc;
    }

private:
    const Entry& earlier_;
    zip_t* z_ = nullptr;
    zip_int64_t index_ = -1;
    zip_file_t* file_ = nullptr;
    qint64 at_ = 0;
    bool matches_ = false;
};

// Copies the earlier entry's pieces into place, reading its deflated bytes once in their order.
bool copyEarlier(std::vector<Copy> copies, const Entry& earlier, const QString& archive, int out)
{
    if (copies.empty())
        return true;
    std::sort(copies.begin(), copies.end(), [](const Copy& a, const Copy& b) { return a.from < b.from; });
    EarlierEntry entry(earlier, archive);
    QByteArray bytes;
    for (const Copy& c : copies)
        if (!entry.read(c.from, c.length, c.crc, bytes) || !writeAll(out, bytes.constData(), c.length, c.to))
            return false;
    return true;
}

// One pass over the file: each piece found in `earlier` keeps room for its deflated bytes, copied
// after the pass, and every other piece is deflated into place.
std::optional<Prepared> build(int fd, qint64 size, const QString& name, int level,
                              const QByteArray& recordEnd, const QString& folder, const Entry* earlier,
                              const QString& earlierArchive)
{
    std::unordered_map<Key, Copy, KeyHash> known;
    if (earlier) {
        qint64 at = 0;
        Piece before;
        for (const Piece& p : earlier->pieces) {
            known.emplace(Key{p.length, p.crc, p.adler, before.length, before.crc},
                          Copy{at, p.deflatedLength, p.deflatedCrc, 0});
            at += p.deflatedLength;
            before = p;
        }
    }
    Prepared prepared;
    prepared.fd = unnamedFile(folder);
    if (prepared.fd < 0)
        return std::nullopt;
    prepared.entry.name = name;
    prepared.entry.size = size;
    Reader reader(fd, size);
    Deflater deflater(level);
    std::vector<Copy> copies;
    QByteArray deflated;
    uLong crc = crc32(0, nullptr, 0);
    qint64 out = 0;
    for (qint64 at = 0; at < size;) {
        qint64 got = 0;
        const char* bytes = reader.at(at, kMaxPiece, got);
        if (!bytes)
            return std::nullopt;
        Piece piece;
        piece.length = pieceLength(bytes, got, recordEnd);
        piece.crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(bytes), uInt(piece.length)));
        piece.adler = quint32(adler32(1, reinterpret_cast<const Bytef*>(bytes), uInt(piece.length)));
        const Piece before = prepared.entry.pieces.empty() ? Piece() : prepared.entry.pieces.back();
        const auto found = known.find(Key{piece.length, piece.crc, piece.adler, before.length, before.crc});
        if (found != known.end()) {
            piece.deflatedLength = found->second.length;
            piece.deflatedCrc = found->second.crc;
            copies.push_back({found->second.from, piece.deflatedLength, piece.deflatedCrc, out});
            prepared.reused += piece.length;
        } else {
            if (!deflater.piece(bytes, piece.length, std::min(before.length, kWindow), deflated) ||
                !writeAll(prepared.fd, deflated.constData(), deflated.size(), out))
                return std::nullopt;
            piece.deflatedLength = deflated.size();
            piece.deflatedCrc = quint32(
                crc32(0, reinterpret_cast<const Bytef*>(deflated.constData()), uInt(deflated.size())));
        }
        crc = crc32_combine(crc, piece.crc, z_off_t(piece.length));
        out += piece.deflatedLength;
        at += piece.length;
        prepared.entry.pieces.push_back(piece);
    }
    if (!writeAll(prepared.fd, kFinalBlock, sizeof kFinalBlock, out))
        return std::nullopt;
    prepared.entry.crc = quint32(crc);
    prepared.entry.deflatedSize = out + qint64(sizeof kFinalBlock);
    if (earlier && !copyEarlier(std::move(copies), *earlier, earlierArchive, prepared.fd))
        return std::nullopt;
    return prepared;
}
} // namespace

const Entry* Index::find(const QString& name) const
{
    const auto it =
        std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.name == name; });
    return it == entries.end() ? nullptr : &*it;
}

QByteArray Text(const Index& index)
{
    QByteArray text = kHeader + "\narchive\t" + index.archive.toUtf8() + '\n';
    for (const Entry& e : index.entries) {
        text += "entry\t" + QByteArray::number(e.size) + '\t' + QByteArray::number(e.crc, 16) + '\t' +
                QByteArray::number(e.deflatedSize) + '\t' + QByteArray::number(qulonglong(e.pieces.size())) +
                '\t' + e.name.toUtf8() + '\n';
        for (const Piece& p : e.pieces)
            text += QByteArray::number(p.length) + ' ' + QByteArray::number(p.crc, 16) + ' ' +
                    QByteArray::number(p.adler, 16) + ' ' + QByteArray::number(p.deflatedLength) + ' ' +
                    QByteArray::number(p.deflatedCrc, 16) + '\n';
    }
    return text + "end\n";
}

std::optional<Index> Parse(const QByteArray& text)
{
    const QList<QByteArray> lines = text.split('\n');
    if (lines.size() < 4 || lines[0] != kHeader || !lines[1].startsWith("archive\t") ||
        lines[lines.size() - 2] != "end" || !lines.last().isEmpty())
        return std::nullopt;
    Index index;
    index.archive = QString::fromUtf8(lines[1].mid(8));
    if (index.archive.isEmpty() || index.archive.contains(QLatin1Char('/')))
        return std::nullopt;
    bool ok = true;
    auto number = [&ok](const QByteArray& field, int base = 10) {
        bool good = false;
        const qlonglong n = field.toLongLong(&good, base);
        ok = ok && good && n >= 0;
        return n;
    };
    for (qsizetype i = 2; ok && i + 2 < lines.size();) {
        const QList<QByteArray> head = lines[i++].split('\t');
        if (head.size() != 6 || head[0] != "entry")
            return std::nullopt;
        Entry e;
        e.size = number(head[1]);
        e.crc = quint32(number(head[2], 16));
        e.deflatedSize = number(head[3]);
        const qlonglong count = number(head[4]);
        e.name = QString::fromUtf8(head[5]);
        if (!ok || count > lines.size() - 2 - i)
            return std::nullopt;
        qint64 plain = 0;
        qint64 deflated = 0;
        for (qlonglong k = 0; ok && k < count; ++k) {
            const QList<QByteArray> f = lines[i++].split(' ');
            if (f.size() != 5)
                return std::nullopt;
            Piece p{number(f[0]), quint32(number(f[1], 16)), quint32(number(f[2], 16)), number(f[3]),
                    quint32(number(f[4], 16))};
            plain += p.length;
            deflated += p.deflatedLength;
            e.pieces.push_back(p);
        }
        // The pieces must add up to their entry, or the index is not whole.
        if (!ok || plain != e.size || deflated + qint64(sizeof kFinalBlock) != e.deflatedSize)
            return std::nullopt;
        index.entries.push_back(std::move(e));
    }
    if (!ok)
        return std::nullopt;
    return index;
}

Prepared::Prepared(Prepared&& other) noexcept
    : fd(std::exchange(other.fd, -1)), entry(std::move(other.entry)), reused(other.reused)
{
}

Prepared& Prepared::operator=(Prepared&& other) noexcept
{
    if (this != &other) {
        if (fd >= 0)
            ::close(fd);
        fd = std::exchange(other.fd, -1);
        entry = std::move(other.entry);
        reused = other.reused;
    }
    return *this;
}

Prepared::~Prepared()
{
    if (fd >= 0)
        ::close(fd);
}

std::optional<Prepared> Prepare(int fd, qint64 size, const QString& name, int level,
                                const QByteArray& recordEnd, const QString& folder, const Entry* earlier,
                                const QString& earlierArchive)
{
    if (earlier && earlier->name == name) {
        if (std::optional<Prepared> stitched =
                build(fd, size, name, level, recordEnd, folder, earlier, earlierArchive))
            return stitched;
    }
    // Without pieces to take, or with one that did not check out: every piece deflated here.
    return build(fd, size, name, level, recordEnd, folder, nullptr, {});
}

} // namespace StitchedDeflate
