/*
 * Google Test cases that drive the copy, move, folder-copy, file-date, handle and disk routines of
 * cSharedFileSubs against files made in a throwaway TempProgramFolder. Before each test the
 * fixture makes a cSharedLogging in that folder the program log, and it clears that log again
 * afterwards, so tests can read log.txt for messages. Every Progress signal the object emits is
 * recorded in events as a triple of remaining bytes, copied bytes and destination, for comparison
 * with expected lists. Results are checked through return codes, file contents, modification times
 * and which files are left in the folder.
 */
#include "TempProgramFolder.h"
#include "foundation/CopyStatusBox.h"
#include "foundation/PictureBox.h"
#include "foundation/cSharedFileSubs.h"
#include "foundation/cSharedLogging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Builds a repeatable byte sequence of the given length so copies can be compared byte for byte;
// the i / 251 term shifts the 256-byte cycle of i * 7, so for example byte 1 is 7 but byte 251 is
// (1757 + 1) & 0xFF = 222.
QByteArray pattern(qint64 size)
{
    // Qt::Uninitialized skips zero-filling because the loop writes every byte.
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xFF);
    return bytes;
}

// The ASSERTs here only leave this helper on failure, not the calling test, but gtest still marks
// the test failed.
void setModified(const QString& path, const QDateTime& when)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
}

QDateTime modifiedOf(const QString& path)
{
    return QFileInfo(path).lastModified();
}

// Mirrors the three arguments of the Progress signal; the defaulted == lets EXPECT_EQ compare
// whole vectors of events.
struct ProgressEvent
{
    long remaining;
    long copied;
    QString destination;
    bool operator==(const ProgressEvent&) const = default;
};

class FileCopyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The log lives in the temporary folder, so log.txt is written there and read back by
        // logText.
        log = std::make_unique<cSharedLogging>(folder.path());
        SetProgramLog(log.get());
        // The connection ends when files is destroyed, so the captured this never outlives the
        // fixture.
        QObject::connect(&files, &cSharedFileSubs::Progress,
                         [this](long remaining, long copied, const QString& d) {
                             events.push_back({remaining, copied, d});
                         });
    }
    // Resets the program log before the log member is destroyed, so the global pointer is never
    // left pointing at a freed logger.
    void TearDown() override { SetProgramLog(nullptr); }
    QString logText() const { return QString::fromLatin1(folder.read("log.txt")); }

    // Declared first so it is built before log uses its path and destroyed after every other
    // member.
    TempProgramFolder folder;
    std::unique_ptr<cSharedLogging> log;
    cSharedFileSubs files;
    std::vector<ProgressEvent> events;
};

TEST_F(FileCopyTest, CopiesBytesAndKeepsTheModificationTime)
{
    const QDateTime when(QDate(2021, 3, 4), QTime(5, 6, 7, 250));
    folder.write("src.bin", pattern(1000));
    setModified(folder.file("src.bin"), when);

    // A return code of 0 means the copy succeeded.
    EXPECT_EQ(files.CopyFileWithRetCode(folder.file("src.bin"), folder.file("dst.bin")), 0);
    EXPECT_EQ(folder.read("dst.bin"), pattern(1000));
    // The 250 ms part of the time must survive too, not just the whole seconds.
    EXPECT_EQ(modifiedOf(folder.file("dst.bin")), when);
    // After a finished copy both the recorded size and the progress equal the source length.
    EXPECT_EQ(files.ReadCopyFileSize(), 1000);
    EXPECT_EQ(files.ReadCopyFileProgress(), 1000);
    // Nothing is left beside the destination.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList({"dst.bin", "src.bin"}));
}

TEST_F(FileCopyTest, DestinationFolderEndingInSlashReceivesTheSourceName)
{
    folder.write("report.txt", "abc");
    QDir().mkpath(folder.file("out"));
    // A destination ending in "/" names a folder, so the copy is written under the source's own
    // name.
    EXPECT_TRUE(files.CopyFile(folder.file("report.txt"), folder.file("out/")));
    EXPECT_EQ(folder.read("out/report.txt"), "abc");
}

TEST_F(FileCopyTest, ResultCodesForMissingSourceAndCopyOntoItself)
{
    const QString missing = folder.file("missing.txt");
    // A missing source gives FileNotFound, creates no destination and logs the message checked
    // below.
    EXPECT_EQ(files.CopyFileWithRetCode(missing, folder.file("x.txt")), rterr::FileNotFound);
    EXPECT_FALSE(QFile::exists(folder.file("x.txt")));
    EXPECT_TRUE(logText().contains(missing + " doesn't exist, can't copy it\r\n"));

    folder.write("self.txt", "keep me");
    const QDateTime when(QDate(2020, 1, 1), QTime(1, 1, 1));
    setModified(folder.file("self.txt"), when);
    // Three ways of naming the source as its own destination are refused with PathFileAccess: the
    // same path, its folder spelled with "./" so the source name is appended, and a symbolic link
    // pointing at the file.
    EXPECT_EQ(files.CopyFileWithRetCode(folder.file("self.txt"), folder.file("self.txt")),
              rterr::PathFileAccess);
    EXPECT_EQ(files.CopyFileWithRetCode(folder.file("self.txt"), folder.path() + "/./"),
              rterr::PathFileAccess);
    ASSERT_TRUE(QFile::link(folder.file("self.txt"), folder.file("alias.txt")));
    EXPECT_EQ(files.CopyFileWithRetCode(folder.file("alias.txt"), folder.file("self.txt")),
              rterr::PathFileAccess);
    // None of the refused copies touch the file's bytes or its modification time.
    EXPECT_EQ(folder.read("self.txt"), "keep me");
    EXPECT_EQ(modifiedOf(folder.file("self.txt")), when);
    EXPECT_FALSE(files.CopyFile(folder.file("self.txt"), folder.file("self.txt")));
}

TEST_F(FileCopyTest, ReadOnlyDestinationIsReplacedAndLeftWritable)
{
    folder.write("src.txt", "new");
    folder.write("dst.txt", "old contents");
    // Leaves only read bits, so the copy must get past a destination it could not normally write.
    ASSERT_TRUE(
        QFile::setPermissions(folder.file("dst.txt"), QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    EXPECT_EQ(files.CopyFileWithRetCode(folder.file("src.txt"), folder.file("dst.txt")), 0);
    EXPECT_EQ(folder.read("dst.txt"), "new");
    // The replaced file ends up with the owner write bit set.
    EXPECT_TRUE(QFileInfo(folder.file("dst.txt")).permissions() & QFileDevice::WriteOwner);
}

TEST_F(FileCopyTest, EmptySourceGivesEmptyDestination)
{
    folder.write("empty", "");
    folder.write("dst", "something");
    // Copying a zero-length source truncates an existing destination instead of leaving its old
    // bytes.
    EXPECT_EQ(files.CopyFileWithRetCode(folder.file("empty"), folder.file("dst")), 0);
    EXPECT_TRUE(QFileInfo(folder.file("dst")).exists());
    EXPECT_EQ(QFileInfo(folder.file("dst")).size(), 0);
}

// A Progress event fires each time another 1,536,000 bytes have been copied while bytes remain.
// For 3,500,000 bytes that gives remaining 1,964,000 after 1,536,000 and 428,000 after 3,072,000;
// exactly 1,536,000 bytes gives none because nothing remains.
TEST_F(FileCopyTest, ProgressIsReportedEveryOneAndAHalfMillionBytes)
{
    const struct
    {
        qint64 size;
        std::vector<ProgressEvent> expected;
    } cases[] = {
        {1000000, {}},
        {1536000, {}},
        {1536001, {{1, 1536000, ""}}},
        {2000000, {{464000, 1536000, ""}}},
        {3500000, {{1964000, 1536000, ""}, {428000, 3072000, ""}}},
    };
    for (const auto& c : cases) {
        events.clear();
        folder.write("big.bin", pattern(c.size));
        const QString dest = folder.file("copy.bin");
        EXPECT_EQ(files.CopyFileWithRetCode(folder.file("big.bin"), dest), 0) << c.size;
        // The table leaves the destination blank; it is filled in here because the path depends on
        // the temporary folder.
        auto expected = c.expected;
        for (auto& e : expected)
            e.destination = dest;
        EXPECT_EQ(events, expected) << c.size;
        EXPECT_EQ(QFileInfo(dest).size(), c.size);
        // ReadCopyFileSize returns a double, hence the conversion.
        EXPECT_EQ(files.ReadCopyFileSize(), double(c.size));
    }
    // Only the last case's copy is still on disk, so its bytes are checked once after the loop.
    EXPECT_EQ(folder.read("copy.bin"), pattern(3500000));
}

// 200 pixels times 1,536,000 / 2,000,000 gives a bar edge at 153.6, so pixel 150 lies inside the
// bar and pixel 158 beyond it.
TEST_F(FileCopyTest, ProgressIsDrawnOnAGivenPictureBox)
{
    folder.write("big.bin", pattern(2000000));
    PictureBox box;
    box.resize(200, 40);
    box.setBackColor(Qt::black);
    // Passing a CopyStatusBox makes the copy draw its progress on the box.
    CopyStatusBox status(&box);
    EXPECT_EQ(files.CopyFileWithRetCode(folder.file("big.bin"), folder.file("copy.bin"), &status), 0);
    // 1,536,000 of 2,000,000 bytes: the bar ends at 76.8% of the width.
    const QImage canvas = box.Canvas();
    EXPECT_EQ(canvas.pixelColor(150, 0), OleColorToQColor(0x80FF80));
    EXPECT_EQ(canvas.pixelColor(158, 0), OleColorToQColor(0x80000005));
}

TEST_F(FileCopyTest, FailedCopyLeavesTheOldDestinationWhole)
{
    // The source shrinks while it is copied.
    folder.write("src.bin", pattern(2000000));
    folder.write("dst.bin", "precious");
    // The first Progress event comes after 1,536,000 bytes; cutting the source to 10 bytes then
    // makes the next read run past its end. The fixture's own slot keeps recording alongside this
    // one.
    const auto shrink = QObject::connect(&files, &cSharedFileSubs::Progress,
                                         [&] { QFile::resize(folder.file("src.bin"), 10); });
    EXPECT_EQ(files.CopyFileWithRetCode(folder.file("src.bin"), folder.file("dst.bin")), rterr::InputPastEnd);
    QObject::disconnect(shrink);
    EXPECT_EQ(folder.read("dst.bin"), "precious");
    // Hidden files are listed as well, to show that no leftover partial copy stays beside the
    // destination; log.txt is dropped because the logger writes there.
    QStringList left = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
    left.removeAll("log.txt");
    EXPECT_EQ(left, QStringList({"dst.bin", "src.bin"}));

    // A destination folder that does not exist.
    EXPECT_EQ(files.CopyFileWithRetCode(folder.file("dst.bin"), folder.file("nowhere/dst.bin")),
              rterr::PathNotFound);
    EXPECT_FALSE(files.CopyFile(folder.file("dst.bin"), folder.file("nowhere/dst.bin")));
}

// The source is copied only when its time is at least one whole second later than the
// destination's; 900 ms later counts as the same second.
TEST_F(FileCopyTest, CopyFileIfNewerComparesModificationTimesToTheSecond)
{
    const QDateTime t(QDate(2024, 2, 3), QTime(4, 5, 6));
    folder.write("src.txt", "source");
    folder.write("dst.txt", "dest");
    const struct
    {
        QDateTime source;
        bool copied;
    } cases[] = {
        {t.addMSecs(900), false}, // same second
        {t.addSecs(-1), false},
        {t.addSecs(1), true},
    };
    for (const auto& c : cases) {
        // Each case rewrites and re-times the destination, because an earlier case may have
        // replaced it with the source.
        folder.write("dst.txt", "dest");
        setModified(folder.file("dst.txt"), t);
        setModified(folder.file("src.txt"), c.source);
        EXPECT_EQ(files.CopyFileIfNewer(folder.file("src.txt"), folder.file("dst.txt")), c.copied);
        EXPECT_EQ(folder.read("dst.txt"), c.copied ? "source" : "dest");
    }
    // A destination that does not exist yet is always treated as older, so the copy happens.
    EXPECT_TRUE(files.CopyFileIfNewer(folder.file("src.txt"), folder.file("fresh.txt")));
    EXPECT_EQ(folder.read("fresh.txt"), "source");
}

TEST_F(FileCopyTest, MoveFileRefusesAnExistingDestination)
{
    folder.write("a.txt", "A");
    folder.write("b.txt", "B");
    // An existing destination makes MoveFile fail and leaves both files as they were.
    EXPECT_FALSE(files.MoveFile(folder.file("a.txt"), folder.file("b.txt")));
    EXPECT_EQ(folder.read("a.txt"), "A");
    EXPECT_EQ(folder.read("b.txt"), "B");

    EXPECT_TRUE(files.MoveFile(folder.file("a.txt"), folder.file("c.txt")));
    EXPECT_FALSE(QFile::exists(folder.file("a.txt")));
    EXPECT_EQ(folder.read("c.txt"), "A");

    // The source was already moved away, so this move fails; the log then holds the two numbered
    // entries checked below.
    EXPECT_FALSE(files.MoveFile(folder.file("a.txt"), folder.file("d.txt")));
    log->WriteActionsToLog();
    EXPECT_TRUE(logText().contains("(58) in MoveFile of module cFile"));
    EXPECT_TRUE(logText().contains("(53) in MoveFile of module cFile"));
}

TEST_F(FileCopyTest, MoveFileAcrossFileSystemsCopiesThenRemoves)
{
    // /dev/shm is normally a separate in-memory file system, which forces a move that cannot be a
    // plain rename.
    QTemporaryDir other(QStringLiteral("/dev/shm/zov-move-XXXXXX"));
    struct stat here
    {
    };
    struct stat there
    {
    };
    // Comparing st_dev tells whether the two folders share a device; the test is skipped unless
    // they differ.
    if (!other.isValid() || ::stat(QFile::encodeName(folder.path()).constData(), &here) != 0 ||
        ::stat(QFile::encodeName(other.path()).constData(), &there) != 0 || here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second file system";
    const QDateTime when(QDate(2019, 9, 9), QTime(9, 9, 9));
    folder.write("a.txt", "across");
    setModified(folder.file("a.txt"), when);
    const QString target = other.filePath("a.txt");
    EXPECT_TRUE(files.MoveFile(folder.file("a.txt"), target));
    EXPECT_FALSE(QFile::exists(folder.file("a.txt")));
    QFile moved(target);
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    EXPECT_EQ(moved.readAll(), "across");
    // A move across file systems keeps the modification time of the source.
    EXPECT_EQ(modifiedOf(target), when);

    folder.write("b.txt", "B");
    // The destination now exists, so the move is refused and the source stays in place.
    EXPECT_FALSE(files.MoveFile(folder.file("b.txt"), target));
    EXPECT_TRUE(QFile::exists(folder.file("b.txt")));
}

TEST_F(FileCopyTest, CopyFolderCopiesTheTreeButNotThroughLinks)
{
    QDir().mkpath(folder.file("src/sub/deeper"));
    folder.write("src/a.txt", "a");
    folder.write("src/sub/deeper/c.bin", "c");
    folder.write("src/.hidden", "h");
    // Links src/sub/loop back to src itself, so following it would recurse without end.
    ASSERT_TRUE(QFile::link(folder.file("src"), folder.file("src/sub/loop")));

    // Although "txt" is passed, the checks below show the .bin file and the hidden file are copied
    // as well.
    files.CopyFolder(folder.file("src"), folder.file("dst"), "txt", OleDate());
    EXPECT_EQ(folder.read("dst/a.txt"), "a");
    EXPECT_EQ(folder.read("dst/sub/deeper/c.bin"), "c");
    EXPECT_EQ(folder.read("dst/.hidden"), "h");
    // The link is neither followed nor copied as an entry.
    EXPECT_FALSE(QFileInfo::exists(folder.file("dst/sub/loop")));
}

TEST_F(FileCopyTest, SetFileDateTimeAndShortName)
{
    folder.write("f.txt", "x");
    const QDateTime when(QDate(2010, 6, 7), QTime(8, 9, 10));
    // SetFileDateTime sets the modification time and returns false for a file that does not exist.
    EXPECT_TRUE(files.SetFileDateTime(folder.file("f.txt"), OleDate::FromQDateTime(when)));
    EXPECT_EQ(modifiedOf(folder.file("f.txt")), when);
    EXPECT_FALSE(files.SetFileDateTime(folder.file("none.txt"), OleDate::FromQDateTime(when)));

    // GetShortName gives back an existing path unchanged and returns an empty string when the path
    // does not exist.
    EXPECT_EQ(files.GetShortName(folder.file("f.txt")), folder.file("f.txt"));
    EXPECT_EQ(files.GetShortName(folder.path()), folder.path());
    EXPECT_EQ(files.GetShortName(folder.file("none.txt")), "");
}

TEST_F(FileCopyTest, HandlesReadAndWriteAtPositions)
{
    folder.write("data.bin", "0123456789");
    long handle = 0;
    qint64 size = 0;
    // Opening returns a positive handle and the current size through the reference arguments.
    files.API_OpenFile(folder.file("data.bin"), handle, size);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(size, 10);

    QByteArray data;
    long block = 4;
    files.API_ReadFile(handle, 3, block, data);
    EXPECT_EQ(block, 4);
    EXPECT_EQ(data, "3456");
    block = 8;
    // Asking for 8 bytes at offset 6 of a 10-byte file cuts block down to the 4 bytes actually
    // read.
    files.API_ReadFile(handle, 6, block, data);
    EXPECT_EQ(block, 4);
    EXPECT_EQ(data.left(block), "6789");

    QByteArray put("ab");
    block = 2;
    // Writing at offset 12 of a 10-byte file fills the gap at offsets 10 and 11 with zero bytes,
    // giving 14 bytes.
    files.API_WriteFile(handle, 12, block, put);
    EXPECT_EQ(block, 2);
    files.API_FileSize(handle, size);
    EXPECT_EQ(size, 14);
    EXPECT_EQ(folder.read("data.bin"), QByteArray("0123456789\0\0ab", 14));

    // Never more than the data holds.
    block = 100;
    // The count written is capped at the 2 bytes put holds, even though block asked for 100.
    files.API_WriteFile(handle, 0, block, put);
    EXPECT_EQ(block, 2);

    // Cuts the file to 5 bytes; after the earlier write at offset 0, the file holds "ab234".
    files.API_SetEndOfFile(handle, 5);
    files.API_FileSize(handle, size);
    EXPECT_EQ(size, 5);
    files.API_CloseFile(handle);
    EXPECT_EQ(folder.read("data.bin"), "ab234");

    // A closed handle reports size -1.
    files.API_FileSize(handle, size);
    EXPECT_EQ(size, -1);
    long missing = 0;
    // Opening a missing file returns handle -1 and does not create the file.
    files.API_OpenFile(folder.file("none.bin"), missing, size);
    EXPECT_EQ(missing, -1);
    EXPECT_FALSE(QFile::exists(folder.file("none.bin")));
}

TEST_F(FileCopyTest, HandleSizeBeyondFourGigabytes)
{
    // 2^32 bytes, so sizes and offsets need more than 32 bits; resize usually makes a sparse file
    // that uses little real disk space.
    const qint64 fourGiB = 4294967296LL;
    QFile sparse(folder.file("sparse.bin"));
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
    ASSERT_TRUE(sparse.resize(fourGiB));
    sparse.close();

    long handle = 0;
    qint64 size = 0;
    files.API_OpenFile(folder.file("sparse.bin"), handle, size);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(size, fourGiB);
    QByteArray tail("end");
    long block = 3;
    // Writing 3 bytes at 4 GiB + 1 leaves a one-byte gap and makes the size 4 GiB + 4.
    files.API_WriteFile(handle, fourGiB + 1, block, tail);
    files.API_FileSize(handle, size);
    EXPECT_EQ(size, fourGiB + 4);
    QByteArray back;
    block = 3;
    files.API_ReadFile(handle, fourGiB + 1, block, back);
    EXPECT_EQ(back, "end");
    files.API_CloseFile(handle);
}

TEST_F(FileCopyTest, DiskFactsOfTheVolumeHoldingAPath)
{
    const QStorageInfo volume(folder.path());
    // DiskSize reports the volume's total in units of 1000 bytes, matching QStorageInfo's byte
    // count divided by 1000.
    EXPECT_EQ(files.DiskSize(folder.path()), double(volume.bytesTotal()) / 1000.0);
    EXPECT_GT(files.DiskFree(folder.path()), 0.0);
    EXPECT_LE(files.DiskFree(folder.path()), files.DiskSize(folder.path()));
    EXPECT_EQ(files.VolumeLabel(folder.path()), volume.name());
    // An empty path gives size 0 and an empty label instead of failing.
    EXPECT_EQ(files.DiskSize(""), 0.0);
    EXPECT_EQ(files.VolumeLabel(""), "");
}

} // namespace
