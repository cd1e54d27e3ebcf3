// Making an event file's events on several threads: pieces cut after closing event tags, handed
// over in the file's order, pieces with an unreadable field left to the caller, read errors and
// early stops.
#include "events/ParallelEventReader.h"
#include "ErrorOf.h"
#include "TempProgramFolder.h"
#include "events/EventFileWriter.h"
#include "events/clsEvent.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

class ParallelEventReaderTest : public ::testing::Test
{
protected:
    QString write(const QByteArray& bytes)
    {
        folder.write("Events.xml", bytes);
        return folder.file("Events.xml");
    }
    TempProgramFolder folder;
};

// An event as the program writes it, its description starting with its number.
QByteArray element(int n, qsizetype descLength, const QByteArray& dueDate = "2026-01-01")
{
    QString desc = QString::number(n) + ' ';
    while (desc.size() < descLength)
        desc += "abc ";
    clsEvent e;
    e.setDesc(desc);
    e.setDueDate(OleDate::DateSerial(2026, 1, 1));
    QByteArray bytes;
    EventFile::AppendEvent(bytes, e);
    return bytes.replace("2026-01-01", dueDate) + "\r\n";
}

TEST(EventFileRoom, RoomForAFilesEventsIsNeverShortAndSmallForAFewEvents)
{
    const QByteArray header = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n";
    for (const int count : {0, 1, 3, 1000}) {
        for (const qsizetype descLength : {0, 80}) {
            QByteArray file = header;
            for (int i = 0; i < count; ++i)
                file += "<Zov2>\r\n" + element(i, descLength) + "</Zov2>\r\n";
            const qsizetype room = EventFile::MostEventsIn(file.size());
            EXPECT_GE(room, count) << count << " events of " << descLength;
            EXPECT_LE(room, count * 3 / 2 + 1) << count << " events of " << descLength;
        }
    }
}

struct Read
{
    QStringList descs;     // of the made pieces' events, in order
    QList<int> unmade;     // the numbers of the pieces handed over unmade
    QByteArray unmadeBytes;
    QByteArray tail;
    bool hasRoot = false;
    int pieces = 0;
};

Read readAll(const QString& path, qsizetype pieceBytes, int threads)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    ParallelEventReader reader(f.handle(), pieceBytes, threads);
    Read read;
    while (auto piece = reader.Next()) {
        EXPECT_EQ(read.tail, QByteArray()) << "nothing after the last piece";
        for (const auto& e : piece->events)
            read.descs << e->Desc();
        if (!piece->made) {
            read.unmade << read.pieces;
            read.unmadeBytes += piece->bytes;
        }
        read.hasRoot = read.hasRoot || piece->hasRoot;
        if (piece->atEnd)
            read.tail = piece->bytes.isEmpty() ? QByteArray("(none)") : piece->bytes;
        ++read.pieces;
    }
    EXPECT_FALSE(reader.Next()) << "the end stays the end";
    return read;
}

TEST_F(ParallelEventReaderTest, TheLastClosingEventTagEndsWhereItsBytesEnd)
{
    const struct
    {
        QByteArrayView bytes;
        qsizetype end;
    } cases[] = {
        {"", -1},          {"</EVENT", -1},         {"</event>", -1},        {"</EVENT>", 8},
        {"x</EVENT>y", 9}, {"</EVENT></EVENT>z", 16}, {"<<</EVENT><", 10}, {"</EVENT><Desc>", 8},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EventFile::LastEventEnd(c.bytes), c.end) << c.bytes.toByteArray().toStdString();
}

TEST_F(ParallelEventReaderTest, EventsComeInTheFilesOrderWhateverThePiecesAndThreads)
{
    // Events shorter and longer than a piece, text between them, a lower-case closing tag that
    // does not end an event, a closing tag across two reads, and a root closed at the end.
    QByteArray bytes = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n";
    QStringList expected;
    for (int n = 0; n < 120; ++n) {
        // One event longer than the room in front of a piece: its rest is joined apart.
        const qsizetype length = n == 50 ? 70000 : n % 17 == 0 ? 5000 : 40 + n % 13 * 30;
        bytes += element(n, length);
        if (n % 29 == 0)
            bytes += "junk </event> between";
        QByteArray desc = QByteArray::number(n) + ' ';
        while (desc.size() < length)
            desc += "abc ";
        expected << QString::fromLatin1(desc);
    }
    bytes += "trailing </Zov2>";
    const QString path = write(bytes);
    for (const qsizetype piece : {64, 1000, 4096, 1 << 20})
        for (const int threads : {0, 1, 3}) {
            const Read read = readAll(path, piece, threads);
            EXPECT_EQ(read.descs, expected) << piece << " bytes a piece, " << threads << " threads";
            EXPECT_EQ(read.tail, "\r\n</Zov2>\r\ntrailing </Zov2>");
            EXPECT_TRUE(read.hasRoot);
            EXPECT_TRUE(read.unmade.isEmpty());
        }
}

TEST_F(ParallelEventReaderTest, WhatFollowsTheLastEventIsTheTailAndAnEventCutShortIsLeftUnmade)
{
    const QByteArray cutShort = element(2, 100).left(200);
    const QString path = write(element(0, 3000) + element(1, 50) + cutShort);
    for (const int threads : {0, 2}) {
        const Read read = readAll(path, 1000, threads);
        EXPECT_EQ(read.descs.size(), 2);
        const QByteArray tail = "\r\n</Zov2>\r\n" + cutShort;
        EXPECT_EQ(read.unmadeBytes, tail) << "its fields are missing";
        EXPECT_EQ(read.tail, tail);
    }
    EXPECT_EQ(readAll(write(""), 1000, 2).tail, "(none)");
    EXPECT_FALSE(readAll(write(element(0, 10).replace("Zov2", "Other")), 1000, 0).hasRoot);
}

TEST_F(ParallelEventReaderTest, APieceWithAFieldThatCannotBeReadIsHandedOverUnmadeWithItsBytes)
{
    QByteArray bytes;
    for (int n = 0; n < 40; ++n)
        bytes += element(n, 400, n == 25 ? "2026-02-30" : "2026-01-01");
    const QString path = write(bytes);
    for (const int threads : {0, 3}) {
        const Read read = readAll(path, 2000, threads);
        ASSERT_EQ(read.unmade.size(), 1) << threads << " threads";
        EXPECT_TRUE(read.unmadeBytes.contains("2026-02-30"));
        EXPECT_TRUE(read.unmadeBytes.endsWith("</EVENT>")) << "the piece ends after an event";
        // The events of every other piece, in order.
        QStringList expected;
        for (int n = 0; n < 40; ++n)
            if (!read.unmadeBytes.contains("<Desc>" + QByteArray::number(n) + "%20"))
                expected << QString::number(n);
        ASSERT_LT(expected.size(), 39);
        QStringList numbers;
        for (const QString& desc : read.descs)
            numbers << desc.section(' ', 0, 0);
        EXPECT_EQ(numbers, expected);
    }
}

TEST_F(ParallelEventReaderTest, AFileThatCannotBeReadIsTheRunTimesError75)
{
    for (const int threads : {0, 2}) {
        QFile f(write(element(0, 10)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append)); // a descriptor that cannot read
        ParallelEventReader reader(f.handle(), 100, threads);
        EXPECT_EQ(ErrorOf([&] { reader.Next(); }), 75);
    }
}

TEST_F(ParallelEventReaderTest, StoppingEarlyEndsTheThreads)
{
    QByteArray bytes;
    for (int n = 0; n < 2000; ++n)
        bytes += element(n, 200);
    QFile f(write(bytes));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    ParallelEventReader reader(f.handle(), 1000, 4);
    ASSERT_TRUE(reader.Next());
} // the threads stop taking pieces and end

} // namespace
