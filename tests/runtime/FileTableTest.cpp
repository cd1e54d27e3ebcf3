/*
 * Checks FileTable, the shared table of numbered text files. It hands out the lowest free number
 * from one up to MaxFiles, writes and reads Windows-1252 lines ended by CRLF, and leaves written
 * files with mode 0600. It raises the run time's error numbers for failed opens and unknown
 * numbers. Every test uses the single instance, so each closes what it opens and leaves number 1
 * free for the next.
 */
#include "runtime/FileTable.h"
#include "ErrorOf.h"
#include "runtime/RuntimeError.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

TEST(FileTableNumbers, LowestFreeNumberFromOne)
{
    QTemporaryDir dir;
    FileTable& t = FileTable::Instance();
    const int a = t.Open(dir.filePath("a.txt"), FileTable::Mode::Output);
    const int b = t.Open(dir.filePath("b.txt"), FileTable::Mode::Output);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    // Closing 1 while 2 stays open makes 1 the lowest free number again, and the next open takes
    // it.
    t.Close(a);
    EXPECT_EQ(t.FreeFile(), 1);
    const int c = t.Open(dir.filePath("c.txt"), FileTable::Mode::Output);
    EXPECT_EQ(c, 1);
    t.Close(b);
    t.Close(c);
}

TEST(FileTableNumbers, RunsOutAfter255)
{
    QTemporaryDir dir;
    FileTable& t = FileTable::Instance();
    std::vector<int> open;
    // MaxFiles opens use up the numbers 1 to 255, so FreeFile has none left.
    for (int i = 0; i < FileTable::MaxFiles; ++i)
        open.push_back(t.Open(dir.filePath(QString::number(i)), FileTable::Mode::Output));
    EXPECT_EQ(open.back(), 255);
    EXPECT_EQ(ErrorOf([&] { t.FreeFile(); }), rterr::TooManyFiles);
    // CloseAll releases every number, leaving the table as the following tests expect.
    t.CloseAll();
    EXPECT_EQ(t.FreeFile(), 1);
}

TEST(FileTableText, WritesWindows1252LinesWithCrLfAndReadsThemBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("t.txt");
    FileTable& t = FileTable::Instance();
    int n = t.Open(path, FileTable::Mode::Output);
    // The é and € characters are written as their single code page bytes, 0xE9 and 0x80.
    t.PrintLine(n, QString::fromUtf8("caf\u00E9 \u20AC"));
    t.Print(n, "no end");
    t.Close(n);
    n = t.Open(path, FileTable::Mode::Append);
    // Append writes after "no end", which had no line end, so the leading newline finishes that
    // line with a bare LF.
    t.PrintLine(n, "\nlf inside");
    t.Close(n);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("caf\xE9 \x80\r\nno end\nlf inside\r\n"));

    n = t.Open(path, FileTable::Mode::Input);
    EXPECT_EQ(t.LineInput(n), QString::fromUtf8("caf\u00E9 \u20AC"));
    // Only CRLF ends a line when reading, so the bare LF stays inside the second line.
    EXPECT_EQ(t.LineInput(n), "no end\nlf inside");
    EXPECT_TRUE(t.Eof(n));
    EXPECT_EQ(ErrorOf([&] { t.LineInput(n); }), rterr::InputPastEnd);
    t.Close(n);
}

// Files written line by line are the user's own (the log, the own words): created for the owner
// alone, and an old one made so when it is written again.
TEST(FileTableText, AFileOpenedToBeWrittenIsItsOwnersAlone)
{
    // With umask 022 a plain create would give 0644, so the expected 0600 must come from FileTable
    // itself.
    const mode_t previousMask = ::umask(022);
    QTemporaryDir dir;
    const auto modeOf = [](const QString& path) {
        struct stat st = {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0u;
    };
    FileTable& t = FileTable::Instance();
    for (const auto mode : {FileTable::Mode::Output, FileTable::Mode::Append}) {
        const QString fresh = dir.filePath(QString::number(int(mode)) + "fresh");
        const QString old = dir.filePath(QString::number(int(mode)) + "old");
        QFile f(old);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old\r\n");
        f.close();
        ::chmod(QFile::encodeName(old).constData(), 0644);
        for (const QString& path : {fresh, old}) {
            const int n = t.Open(path, mode);
            t.PrintLine(n, "line");
            t.Close(n);
            EXPECT_EQ(modeOf(path), 0600u) << path.toStdString();
        }
        QFile back(old);
        ASSERT_TRUE(back.open(QIODevice::ReadOnly));
        // Output truncates the old content, while Append keeps it before the new line.
        EXPECT_EQ(back.readAll(), mode == FileTable::Mode::Append ? "old\r\nline\r\n" : "line\r\n");
    }
    ::umask(previousMask);
}

TEST(FileTableErrors, MapToTheRunTimesNumbers)
{
    QTemporaryDir dir;
    FileTable& t = FileTable::Instance();
    EXPECT_EQ(ErrorOf([&] { t.Open(dir.filePath("missing.txt"), FileTable::Mode::Input); }),
              rterr::FileNotFound);
    EXPECT_EQ(ErrorOf([&] { t.Open(dir.filePath("no/such/x.txt"), FileTable::Mode::Output); }),
              rterr::PathNotFound);
    EXPECT_EQ(ErrorOf([&] { t.Open(dir.path(), FileTable::Mode::Output); }), rterr::PathFileAccess);
    EXPECT_EQ(ErrorOf([&] { t.PrintLine(77, "x"); }), rterr::BadFileNameOrNumber);
    EXPECT_EQ(ErrorOf([&] { t.Close(77); }), rterr::BadFileNameOrNumber);
    EXPECT_EQ(t.FreeFile(), 1) << "failed opens take no number";
}

} // namespace
