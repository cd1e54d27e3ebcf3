// Reading a file a piece ahead: pieces in order, what a piece leaves unfinished in front of the
// next, rests longer than the room for them, early stops and read errors.
#include "events/ReadAhead.h"
#include "ErrorOf.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class ReadAheadTest : public ::testing::Test
{
protected:
    QString write(const QByteArray& bytes)
    {
        const QString path = dir.filePath("file");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QTemporaryDir dir;
};

QByteArray numbered(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char('a' + i % 23);
    return bytes;
}

TEST_F(ReadAheadTest, EachPieceBeginsWithWhatThePieceBeforeLeftUnfinished)
{
    struct Case
    {
        qsizetype size;
        qsizetype piece;
        qsizetype leaveOver; // bytes each step leaves unfinished; -1: all of them
    } cases[] = {
        {0, 1000, 0},         {1, 1000, 0},      {999, 1000, 3},     {1000, 1000, 3},
        {4500, 1000, 3},      {4500, 1000, 999}, {4500, 1000, -1}, // nothing finished until the end
        {300000, 100000, -1}, // rests longer than the room in front of a piece
        {0, 100000, 0},       {999, 100000, 3},  {5000, 100000, -1}, // within one piece: read without a
                                                                     // thread
    };
    for (const Case& c : cases) {
        const QByteArray bytes = numbered(c.size);
        QFile f(write(bytes));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QByteArray finished; // what the steps finished, in order (on the reader's thread)
        ReadAhead ahead(f.handle(), c.piece, [&](QByteArrayView piece, bool atEnd, int) {
            const qsizetype used =
                atEnd ? piece.size()
                      : (c.leaveOver < 0 ? 0 : std::max<qsizetype>(0, piece.size() - c.leaveOver));
            finished.append(piece.first(used));
            return used;
        });
        QByteArray lastPiece;
        int pieces = 0;
        while (const auto piece = ahead.Next()) {
            ++pieces;
            lastPiece = piece->bytes.toByteArray();
            if (piece->atEnd) {
                EXPECT_FALSE(ahead.Next()) << "the last piece is the last";
            }
        }
        EXPECT_EQ(finished, bytes) << c.size << " bytes";
        EXPECT_EQ(pieces, int(c.size / c.piece) + 1 + (c.size % c.piece ? 1 : 0)) << c.size << " bytes";
        if (c.leaveOver < 0) {
            EXPECT_EQ(lastPiece, bytes) << "the whole file was left over for the end";
        }
        EXPECT_FALSE(ahead.Next()) << "the end stays the end";
    }
}

TEST_F(ReadAheadTest, StoppingEarlyEndsTheReader)
{
    QFile f(write(numbered(100000)));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    {
        ReadAhead ahead(f.handle(), 100, [](QByteArrayView bytes, bool, int) { return bytes.size(); });
        ASSERT_TRUE(ahead.Next());
    } // the reader waits for a buffer that never comes back, and must still end
}

TEST_F(ReadAheadTest, AFileThatCannotBeReadIsTheRunTimesError75)
{
    for (const qsizetype piece : {4, 100000}) { // read on the thread, and without one
        QFile f(write("content"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append)); // a descriptor that cannot read
        ReadAhead ahead(f.handle(), piece, [](QByteArrayView bytes, bool, int) { return bytes.size(); });
        EXPECT_EQ(ErrorOf([&] { ahead.Next(); }), 75);
    }
}

} // namespace
