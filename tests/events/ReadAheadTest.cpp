// Reading an event file a piece ahead: pieces in order, room in front of each, early stops and
// read errors.
#include "events/ReadAhead.h"
#include "ErrorOf.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstring>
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

TEST_F(ReadAheadTest, PiecesComeInOrderWithRoomInFrontOfEach)
{
    for (const qsizetype size : {0, 1, 999, 1000, 1001, 4500}) {
        const QByteArray bytes = numbered(size);
        QFile f(write(bytes));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        ReadAhead ahead(f.handle(), 1000);
        QByteArray read;
        while (const auto piece = ahead.Next()) {
            ASSERT_GT(piece->size, 0);
            ASSERT_LE(piece->size, 1000);
            std::memset(piece->data - ReadAhead::kFront, '#', ReadAhead::kFront); // the room is there
            read.append(piece->data, piece->size);
        }
        EXPECT_EQ(read, bytes) << size << " bytes";
        EXPECT_FALSE(ahead.Next()) << "the end stays the end";
    }
}

TEST_F(ReadAheadTest, StoppingEarlyEndsTheReader)
{
    QFile f(write(numbered(100000)));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    {
        ReadAhead ahead(f.handle(), 100);
        ASSERT_TRUE(ahead.Next());
    } // the reader waits for a buffer that never comes back, and must still end
    ReadAhead unused(f.handle(), 100);
}

TEST_F(ReadAheadTest, AFileThatCannotBeReadIsTheRunTimesError75)
{
    QFile f(write("content"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append)); // a descriptor that cannot read
    ReadAhead ahead(f.handle(), 100);
    EXPECT_EQ(ErrorOf([&] { ahead.Next(); }), 75);
}

} // namespace
