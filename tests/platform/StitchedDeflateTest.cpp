// Files deflated in pieces: the stream inflates to the file, an archive holding it reads back
// whole, and the next file of a few changes takes the unchanged pieces from that archive.
#include "platform/StitchedDeflate.h"
#include "ArchiveContents.h"
#include "platform/LibzipArchiver.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

namespace {

const QByteArray kRecordEnd = "</EVENT>";

// An event record of the event file's shape, its description made from its number.
QByteArray record(int id, const char* note = "")
{
    QByteArray desc;
    for (quint32 x = quint32(id) * 2654435761u + 1; desc.size() < 40 + id % 50; x = x * 1103515245u + 12345u)
        desc += char('a' + (x >> 16) % 26);
    return "\t<EVENT>\n\t\t<IDCode>" + QByteArray::number(id).rightJustified(6, '0') +
           "</IDCode>\n\t\t<DaysLeft>" + QByteArray::number(id % 300) + "</DaysLeft>\n\t\t<Desc>" + desc +
           note + "</Desc>\n\t\t<Owner>Bob</Owner>\n\t\t<Deleted>0</Deleted>\n\t</EVENT>\n";
}

QByteArray events(const std::function<QByteArray(int)>& each, int count)
{
    QByteArray file = "<?xml version=\"1.0\"?>\n<Zov2>\n";
    for (int i = 0; i < count; ++i)
        file += each(i);
    return file + "</Zov2>\n";
}

// The raw deflate stream in the prepared file, inflated.
QByteArray inflated(const StitchedDeflate::Prepared& prepared)
{
    QByteArray stream(qsizetype(prepared.entry.deflatedSize), '\0');
    if (::pread(prepared.fd, stream.data(), size_t(stream.size()), 0) != stream.size())
        return {};
    z_stream z{};
    inflateInit2(&z, -15);
    QByteArray out(qsizetype(prepared.entry.size) + 1, '\0');
    z.next_in = reinterpret_cast<Bytef*>(stream.data());
    z.avail_in = uInt(stream.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int result = inflate(&z, Z_FINISH);
    out.resize(out.size() - qsizetype(z.avail_out));
    const bool whole = result == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    return whole ? out : QByteArray("not a whole stream");
}

class StitchedDeflateTest : public ::testing::Test
{
protected:
    QString path(const QString& name) const { return dir.filePath(name); }

    // The file written as `name`, deflated in pieces with the pieces of `earlier` at hand.
    std::optional<StitchedDeflate::Prepared> prepare(const QByteArray& bytes,
                                                     const StitchedDeflate::Entry* earlier,
                                                     const QString& earlierArchive = {})
    {
        QFile file(path("Events.xml"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        const int fd = ::open(QFile::encodeName(path("Events.xml")).constData(), O_RDONLY | O_CLOEXEC);
        std::optional<StitchedDeflate::Prepared> prepared = StitchedDeflate::Prepare(
            fd, bytes.size(), "Events.xml", 3, kRecordEnd, dir.path(), earlier, earlierArchive);
        ::close(fd);
        return prepared;
    }

    // The prepared entry written into a new archive by the archiver, as the backup writes it.
    qint32 archive(const QString& name, const StitchedDeflate::Prepared& prepared)
    {
        const int fd = ::open(QFile::encodeName(path("Events.xml")).constData(), O_RDONLY | O_CLOEXEC);
        Archiver::OpenedFile file{QFile::encodeName(path("Events.xml")), fd, prepared.entry.size};
        file.deflatedFd = prepared.fd;
        file.deflatedSize = prepared.entry.deflatedSize;
        file.crc = prepared.entry.crc;
        QByteArray messages;
        const qint32 result =
            LibzipArchiver().ZpArchiveOpened(QFile::encodeName(path(name)), {file}, 3, messages);
        ::close(fd);
        return result;
    }

    QTemporaryDir dir;
};

// Each edit a user makes costs the pieces it falls in; every other piece is the last archive's,
// and the stream made of both inflates to the file and reads back from an archive.
TEST_F(StitchedDeflateTest, AnEditedFileTakesItsUnchangedPiecesFromTheLastArchive)
{
    constexpr int kEvents = 4000;
    const QByteArray first = events([](int i) { return record(i); }, kEvents);
    struct Case
    {
        const char* what;
        std::function<QByteArray(int)> each;
        int count;
        int pieces; // at most this many pieces made again: those edited and each one after them
    } cases[] = {
        {"unchanged", [](int i) { return record(i); }, kEvents, 0},
        {"one event changed", [](int i) { return record(i, i == 2222 ? "!" : ""); }, kEvents, 2},
        {"the first event changed", [](int i) { return record(i, i == 0 ? "!" : ""); }, kEvents, 2},
        {"an event added", [](int i) { return i == 1500 ? record(9999) + record(i) : record(i); }, kEvents,
         3},
        {"an event removed", [](int i) { return i == 3100 ? QByteArray() : record(i); }, kEvents, 2},
        {"events added at the end", [](int i) { return record(i); }, kEvents + 40, 2},
        {"three events changed apart", [](int i) { return record(i, i % 1300 == 7 ? "!" : ""); }, kEvents, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<StitchedDeflate::Prepared> last = prepare(first, nullptr);
        ASSERT_TRUE(last.has_value());
        EXPECT_EQ(last->reused, 0);
        ASSERT_EQ(archive("Mon.zip", *last), Archiver::Ok);
        EXPECT_EQ(readArchive(path("Mon.zip"))["Events.xml"], first);
        EXPECT_GT(last->entry.pieces.size(), 20u); // pieces of some tens of events
        EXPECT_LT(last->entry.deflatedSize, first.size() / 2);

        const QByteArray next = events(c.each, c.count);
        std::optional<StitchedDeflate::Prepared> made = prepare(next, &last->entry, path("Mon.zip"));
        ASSERT_TRUE(made.has_value());
        EXPECT_EQ(inflated(*made), next);
        EXPECT_EQ(made->entry.crc,
                  crc32(0, reinterpret_cast<const Bytef*>(next.constData()), uInt(next.size())));
        std::vector<qint64> lengths;
        for (const StitchedDeflate::Piece& p : made->entry.pieces)
            lengths.push_back(p.length);
        std::sort(lengths.rbegin(), lengths.rend());
        lengths.resize(size_t(c.pieces));
        qint64 remade = 0;
        for (const qint64 l : lengths)
            remade += l;
        EXPECT_GE(made->reused, next.size() - remade);
        EXPECT_LT(made->reused, next.size() + (c.pieces ? 0 : 1));

        ASSERT_EQ(archive("Tue.zip", *made), Archiver::Ok);
        EXPECT_EQ(readArchive(path("Tue.zip"))["Events.xml"], next);
    }
}

// Pieces whose bytes in the last archive are not what the index says are never copied: the file
// is deflated whole, and the archive is right.
TEST_F(StitchedDeflateTest, ALastArchiveThatDiffersFromItsIndexCostsOnlyAWholeDeflate)
{
    const QByteArray file = events([](int i) { return record(i); }, 3000);
    const QByteArray edited = events([](int i) { return record(i, i == 10 ? "!" : ""); }, 3000);
    enum Damage { ByteInAPiece, PieceCrc, ArchiveMissing, OtherEntry };
    for (const Damage damage : {ByteInAPiece, PieceCrc, ArchiveMissing, OtherEntry}) {
        SCOPED_TRACE(int(damage));
        std::optional<StitchedDeflate::Prepared> last = prepare(file, nullptr);
        ASSERT_TRUE(last.has_value());
        ASSERT_EQ(archive("Mon.zip", *last), Archiver::Ok);
        StitchedDeflate::Entry index = last->entry;
        if (damage == ByteInAPiece) {
            // A byte of the archive's last piece changed in place: its deflated bytes no longer
            // match their CRC in the index, though the archive's own directory is unchanged.
            QFile zip(path("Mon.zip"));
            ASSERT_TRUE(zip.open(QIODevice::ReadWrite));
            QByteArray bytes = zip.readAll();
            const qsizetype at = bytes.indexOf("Events.xml", 30) + 10 + last->entry.deflatedSize - 40;
            bytes[at] = char(bytes[at] ^ 0x55);
            zip.seek(0);
            zip.write(bytes);
        }
        if (damage == PieceCrc)
            index.pieces.back().deflatedCrc ^= 1;
        if (damage == ArchiveMissing)
            QFile::remove(path("Mon.zip"));
        if (damage == OtherEntry)
            index.crc ^= 1;

        std::optional<StitchedDeflate::Prepared> made = prepare(edited, &index, path("Mon.zip"));

        ASSERT_TRUE(made.has_value());
        EXPECT_EQ(made->reused, 0);
        EXPECT_EQ(inflated(*made), edited);
        ASSERT_EQ(archive("Tue.zip", *made), Archiver::Ok);
        EXPECT_EQ(readArchive(path("Tue.zip"))["Events.xml"], edited);
    }
}

// A file with no record ends (a log) is cut at the largest piece, so what is appended to it
// leaves its earlier pieces as they were; an empty file is an empty stream.
TEST_F(StitchedDeflateTest, AFileWithoutRecordsIsCutAtTheLargestPiece)
{
    QByteArray log;
    for (int i = 0; log.size() < 3 * (1 << 20) + 5000; ++i)
        log += "1 02:14:38, line " + QByteArray::number(i) + " of the log\n";
    std::optional<StitchedDeflate::Prepared> last = prepare(log, nullptr);
    ASSERT_TRUE(last.has_value());
    ASSERT_EQ(last->entry.pieces.size(), 4u);
    ASSERT_EQ(archive("Mon.zip", *last), Archiver::Ok);

    std::optional<StitchedDeflate::Prepared> made =
        prepare(log + "appended\n", &last->entry, path("Mon.zip"));
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(made->reused, 3 * (1 << 20));
    EXPECT_EQ(inflated(*made), log + "appended\n");

    std::optional<StitchedDeflate::Prepared> empty = prepare({}, nullptr);
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(inflated(*empty), QByteArray());
    ASSERT_EQ(archive("Wed.zip", *empty), Archiver::Ok);
    EXPECT_EQ(readArchive(path("Wed.zip"))["Events.xml"], QByteArray());
}

// The index reads back what it was written from, and nothing from a text that is not whole or
// whose pieces do not add up to their entry.
TEST(StitchedDeflateIndexTest, ReadsBackItsOwnTextAndNothingFromADamagedOne)
{
    StitchedDeflate::Index index;
    index.archive = "Mon Autobackup.zip";
    index.entries.push_back(
        {"Events.xml", 30, 0xdeadbeef, 17, {{10, 1, 2, 5, 3}, {20, 0xffffffff, 4, 10, 6}}});
    index.entries.push_back({"Expired.xml", 0, 0, 2, {}});
    const QByteArray text = StitchedDeflate::Text(index);
    const std::optional<StitchedDeflate::Index> back = StitchedDeflate::Parse(text);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->archive, index.archive);
    ASSERT_EQ(back->entries.size(), 2u);
    EXPECT_EQ(back->find("Events.xml")->crc, 0xdeadbeef);
    EXPECT_EQ(back->find("Events.xml")->pieces[1].crc, 0xffffffff);
    EXPECT_EQ(back->find("Events.xml")->pieces[1].deflatedCrc, 6u);
    EXPECT_EQ(back->find("Expired.xml")->deflatedSize, 2);
    EXPECT_EQ(back->find("Other.xml"), nullptr);

    QByteArray badSum = text;
    badSum.replace("\n20 ", "\n21 ");
    for (const QByteArray& damaged : {text.left(text.size() - 3), badSum, QByteArray(), text.mid(1)})
        EXPECT_FALSE(StitchedDeflate::Parse(damaged).has_value()) << damaged.constData();
}

} // namespace
