#include "StitchedDeflate.h"

#include <QFile>
#include <QList>
#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <type_traits>
#include <unistd.h>
#include <unordered_map>
#include <zip.h>
#include <zlib.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace StitchedDeflate {
namespace {
const QByteArray kHeader = "Zov backup pieces 1";
// A piece ends after about this many records on average (some 32 KB of events): small enough
// that an edit costs little, large enough that a piece deflates nearly as well as the whole.
constexpr quint64 kRecordsPerPiece = 32;
// The record's first bytes decide a cut: those of an event hold its ID, which no edit changes.
constexpr qint64 kRecordHead = 64;
// A piece is cut at its last record end by this size, or here where it has none.
constexpr qint64 kMaxPiece = 1 << 20;
// A piece is deflated with the end of the piece before it as its history, as the inflater has it:
// nearly as small as the file deflated whole. A piece is then taken again only after the same one.
constexpr qint64 kWindow = 32 * 1024;
// An empty final block (fixed codes): what ends the stream after the last piece.
constexpr unsigned char kFinalBlock[2] = {0x03, 0x00};

// A 64-bit hash of a piece's bytes in four lanes of eight bytes, several bytes a cycle: with the
// length it tells pieces apart, so that only the pieces not found need their CRC-32 worked out.
constexpr quint64 kP1 = 0x9E3779B185EBCA87ull;
constexpr quint64 kP2 = 0xC2B2AE3D27D4EB4Full;
constexpr quint64 kP3 = 0x165667B19E3779F9ull;
constexpr quint64 kP4 = 0x85EBCA77C2B2AE63ull;
constexpr quint64 kP5 = 0x27D4EB2F165667C5ull;

quint64 rotl(quint64 x, int r)
{
    return (x << r) | (x >> (64 - r));
}

quint64 word(const char* p)
{
    quint64 w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

quint64 round(quint64 acc, quint64 input)
{
    return rotl(acc + input * kP2, 31) * kP1;
}

quint64 bytesHash(const char* p, qint64 n)
{
    qint64 i = 0;
    quint64 h = kP5;
    if (n >= 32) {
        quint64 v1 = kP1 + kP2;
        quint64 v2 = kP2;
        quint64 v3 = 0;
        quint64 v4 = 0 - kP1;
        for (; i + 32 <= n; i += 32) {
            v1 = round(v1, word(p + i));
            v2 = round(v2, word(p + i + 8));
            v3 = round(v3, word(p + i + 16));
            v4 = round(v4, word(p + i + 24));
        }
        h = rotl(v1, 1) + rotl(v2, 7) + rotl(v3, 12) + rotl(v4, 18);
        for (const quint64 lane : {v1, v2, v3, v4})
            h = (h ^ round(0, lane)) * kP1 + kP4;
    }
    h += quint64(n);
    for (; i + 8 <= n; i += 8)
        h = rotl(h ^ round(0, word(p + i)), 27) * kP1 + kP4;
    for (; i < n; ++i)
        h = rotl(h ^ (quint8(p[i]) * kP5), 11) * kP1;
    h ^= h >> 33;
    h *= kP2;
    h ^= h >> 29;
    h *= kP3;
    return h ^ (h >> 32);
}

// Calls `io` (pread or pwrite) until all `length` bytes at `at` are done; false on an error or
// the file's end.
template <typename Bytes, typename Io> bool whole(Io io, int fd, Bytes* data, qint64 length, qint64 at)
{
    auto* bytes = static_cast<std::conditional_t<std::is_const_v<Bytes>, const char*, char*>>(data);
    while (length > 0) {
        const ssize_t n = io(fd, bytes, size_t(length), off_t(at));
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

bool readAll(int fd, char* data, qint64 length, qint64 at)
{
    return whole(::pread, fd, data, length, at);
}

bool writeAll(int fd, const void* data, qint64 length, qint64 at)
{
    return whole(::pwrite, fd, data, length, at);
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

    // The bytes from `at` up to `length` of them (fewer at the end of the file); nullptr on a read
    // error. `at` never goes back.
    const char* at(qint64 at, qint64 length, qint64& got)
    {
        const qint64 want = std::min(length, size_ - at);
        if (at + want > start_ + filled_) {
            const qint64 keep = std::max<qint64>(0, start_ + filled_ - at);
            std::memmove(buffer_.data(), buffer_.constData() + (at - start_), size_t(keep));
            start_ = at;
            filled_ = keep;
            const qint64 room = std::min<qint64>(buffer_.size(), size_ - start_);
            if (!readAll(fd_, buffer_.data() + filled_, room - filled_, start_ + filled_))
                return nullptr;
            filled_ = room;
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

// The first `needle` in the `length` bytes at `bytes`. Sixteen places are
// looked at a time by the needle's second and last but one bytes, which in a text of tags are
// seldom both there (a closing tag's "/" and a letter of its name); the library's search takes
// the rest.
const char* find(const char* bytes, qint64 length, const QByteArray& needle)
{
    const qint64 n = needle.size();
    qint64 at = 0;
#if defined(__SSE2__)
    const __m128i second = _mm_set1_epi8(needle[1]);
    const __m128i beforeLast = _mm_set1_epi8(needle[n - 2]);
    for (; n >= 2 && at + n + 16 <= length; at += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at + 1));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at + n - 2));
        unsigned mask = unsigned(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, second), _mm_cmpeq_epi8(b, beforeLast))));
        for (; mask != 0; mask &= mask - 1) {
            const char* candidate = bytes + at + std::countr_zero(mask);
            if (std::memcmp(candidate, needle.constData(), size_t(n)) == 0)
                return candidate;
        }
    }
#endif
    return static_cast<const char*>(::memmem(bytes + at, size_t(length - at), needle.constData(), size_t(n)));
}

// Where the piece starting at `bytes` ends: after a record end whose next record's head meets
// the rule, else (a piece of the largest size) after its last record end; the file's end is a cut.
qint64 pieceLength(const char* bytes, qint64 length, const QByteArray& recordEnd)
{
    qint64 lastEnd = 0;
    for (qint64 from = 0; !recordEnd.isEmpty();) {
        const char* hit = find(bytes + from, length - from, recordEnd);
        if (!hit)
            break;
        lastEnd = from = hit - bytes + recordEnd.size();
        if (length - from >= kRecordHead && bytesHash(bytes + from, kRecordHead) % kRecordsPerPiece == 0)
            return from;
    }
    return length < kMaxPiece || lastEnd == 0 ? length : lastEnd;
}

// A piece's bytes and those of the piece before it, whose end it was deflated after.
struct Key
{
    qint64 length;
    quint64 hash;
    qint64 beforeLength;
    quint64 beforeHash;
    bool operator==(const Key&) const = default;
};
struct KeyHash
{
    size_t operator()(const Key& k) const
    {
        return size_t(k.hash ^ rotl(k.beforeHash, 17) ^ quint64(k.length));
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

// The pieces deflated in their order into an unnamed file: those the scan found in `earlier` are
// copied from its archive after the others are done; without `earlier` every piece is deflated.
std::optional<Prepared> deflatePieces(int fd, const Scan& scan, const QString& name, int level,
                                      const QString& folder, const Entry* earlier,
                                      const QString& earlierArchive)
{
    Prepared prepared;
    prepared.fd = unnamedFile(folder);
    if (prepared.fd < 0)
        return std::nullopt;
    prepared.entry = {name, scan.size, scan.crc, 0, scan.pieces};
    Deflater deflater(level);
    std::vector<Copy> copies;
    QByteArray bytes;
    QByteArray deflated;
    qint64 at = 0;
    qint64 out = 0;
    for (size_t i = 0; i < scan.pieces.size(); ++i) {
        Piece& piece = prepared.entry.pieces[i];
        if (earlier && scan.earlierAt[i] >= 0) {
            copies.push_back({scan.earlierAt[i], piece.deflatedLength, piece.deflatedCrc, out});
            prepared.reused += piece.length;
        } else {
            const qint64 history = i > 0 ? std::min(scan.pieces[i - 1].length, kWindow) : 0;
            bytes.resize(qsizetype(history + piece.length));
            if (!readAll(fd, bytes.data(), bytes.size(), at - history) ||
                !deflater.piece(bytes.constData() + history, piece.length, history, deflated) ||
                !writeAll(prepared.fd, deflated.constData(), deflated.size(), out))
                return std::nullopt;
            piece.deflatedLength = deflated.size();
            piece.deflatedCrc = quint32(
                crc32(0, reinterpret_cast<const Bytef*>(deflated.constData()), uInt(deflated.size())));
        }
        at += piece.length;
        out += piece.deflatedLength;
    }
    if (!writeAll(prepared.fd, kFinalBlock, sizeof kFinalBlock, out))
        return std::nullopt;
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
                    QByteArray::number(p.hash, 16) + ' ' + QByteArray::number(p.deflatedLength) + ' ' +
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
        uLong crc = crc32(0, nullptr, 0);
        for (qlonglong k = 0; ok && k < count; ++k) {
            const QList<QByteArray> f = lines[i++].split(' ');
            if (f.size() != 5)
                return std::nullopt;
            bool hashed = false;
            Piece p{number(f[0]), quint32(number(f[1], 16)), f[2].toULongLong(&hashed, 16), number(f[3]),
                    quint32(number(f[4], 16))};
            ok = ok && hashed;
            plain += p.length;
            deflated += p.deflatedLength;
            crc = crc32_combine(crc, p.crc, z_off_t(p.length));
            e.pieces.push_back(p);
        }
        // The pieces must add up to their entry, or the index is not whole.
        if (!ok || plain != e.size || deflated + qint64(sizeof kFinalBlock) != e.deflatedSize || crc != e.crc)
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

std::optional<Scan> ScanFile(int fd, qint64 size, const QByteArray& recordEnd, const Entry* earlier)
{
    std::unordered_map<Key, qint64, KeyHash> known; // a piece of `earlier` and its place there
    std::unordered_map<Key, const Piece*, KeyHash> pieces;
    if (earlier) {
        qint64 at = 0;
        Piece before;
        for (const Piece& p : earlier->pieces) {
            const Key key{p.length, p.hash, before.length, before.hash};
            known.emplace(key, at);
            pieces.emplace(key, &p);
            at += p.deflatedLength;
            before = p;
        }
    }
    Scan scan;
    scan.size = size;
    Reader reader(fd, size);
    uLong crc = crc32(0, nullptr, 0);
    for (qint64 at = 0; at < size;) {
        qint64 got = 0;
        const char* bytes = reader.at(at, kMaxPiece, got);
        if (!bytes)
            return std::nullopt;
        Piece piece;
        piece.length = pieceLength(bytes, got, recordEnd);
        piece.hash = bytesHash(bytes, piece.length);
        const Piece before = scan.pieces.empty() ? Piece() : scan.pieces.back();
        const Key key{piece.length, piece.hash, before.length, before.hash};
        const auto found = known.find(key);
        if (found != known.end()) {
            piece = *pieces.at(key);
            scan.earlierAt.push_back(found->second);
            scan.reused += piece.length;
        } else {
            piece.crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(bytes), uInt(piece.length)));
            scan.earlierAt.push_back(-1);
        }
        crc = crc32_combine(crc, piece.crc, z_off_t(piece.length));
        at += piece.length;
        scan.pieces.push_back(piece);
    }
    scan.crc = quint32(crc);
    return scan;
}

std::optional<Prepared> Prepare(int fd, const Scan& scan, const QString& name, int level,
                                const QString& folder, const Entry* earlier, const QString& earlierArchive)
{
    if (earlier && scan.reused > 0) {
        if (std::optional<Prepared> stitched =
                deflatePieces(fd, scan, name, level, folder, earlier, earlierArchive))
            return stitched;
    }
    // Nothing to take, or a piece that did not check out: every piece deflated here.
    return deflatePieces(fd, scan, name, level, folder, nullptr, {});
}

} // namespace StitchedDeflate
