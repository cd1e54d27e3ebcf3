/*
 * Checks the path-text helpers and disk helpers of cSharedFileSubs against expected results. The
 * pure text helpers are driven through a table of member-function pointers, so one loop can call
 * each helper on its input and report which case failed. The disk tests each get a fresh
 * TempProgramFolder and install a cSharedLogging on it as the program log, so failures can be
 * checked as trail entries or as log lines. ScopedFileFaults injects write and permission
 * failures, and ScopedShell records program launches instead of running them.
 * FileTable::Instance() is shared across the whole process, so tests that open numbered files
 * either close them all or check that the next free number is back to 1.
 */
#include "ErrorOf.h"
#include "TempProgramFolder.h"
#include "foundation/FileFaults.h"
#include "foundation/cSharedFileSubs.h"
#include "foundation/cSharedLogging.h"
#include "platform/RecordingShell.h"
#include "runtime/FileTable.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>

namespace {

using Member = QString (cSharedFileSubs::*)(const QString&) const;

// Notable expectations in the table: PathOnly of a bare name gives "./", but ExtractPath gives "".
// Both slash kinds count as separators. ExtOnly is expected to return all text after the dot even
// across a slash. ExtractUNCShare needs both a server and a share part. AddSlashIfMissing keeps
// the separator style already present and leaves an empty string empty. DriveOnly returns a UNC
// path unchanged.
TEST(FilePathText, TableOfPathHelpers)
{
    struct Case
    {
        // Every helper under test has the same signature, so a single pointer-to-member type can
        // hold any of them.
        Member f;
        // A member pointer cannot be streamed into a failure message, so the helper's name is
        // carried alongside it.
        const char* name;
        QString in, expected;
    } cases[] = {
        {&cSharedFileSubs::PathOnly, "PathOnly", "Events.xml", "./"},
        {&cSharedFileSubs::PathOnly, "PathOnly", "/data/", "/data/"},
        {&cSharedFileSubs::PathOnly, "PathOnly", "a/b/c.txt", "a/b/"},
        {&cSharedFileSubs::PathOnly, "PathOnly", "C:\\data\\x.xml", "C:\\data\\"},
        {&cSharedFileSubs::ExtractPath, "ExtractPath", "Events.xml", ""},
        {&cSharedFileSubs::ExtractPath, "ExtractPath", "/data/Events.xml", "/data/"},
        {&cSharedFileSubs::FileOnly, "FileOnly", "/data/", ""},
        {&cSharedFileSubs::FileOnly, "FileOnly", "a/b/c.txt", "c.txt"},
        {&cSharedFileSubs::FileOnly, "FileOnly", "C:\\data\\c.txt", "c.txt"},
        {&cSharedFileSubs::FileOnly, "FileOnly", "c.txt", "c.txt"},
        {&cSharedFileSubs::FileExPath, "FileExPath", "a\\b/c.txt", "c.txt"},
        {&cSharedFileSubs::ExtOnly, "ExtOnly", "/my.folder/readme", "folder/readme"},
        {&cSharedFileSubs::ExtOnly, "ExtOnly", "readme", ""},
        {&cSharedFileSubs::ExtOnlyWithDot, "ExtOnlyWithDot", "a.tar.gz", ".gz"},
        {&cSharedFileSubs::FileWithoutExt, "FileWithoutExt", "/a/b.tar.gz", "/a/b.tar"},
        {&cSharedFileSubs::FileWithoutExt, "FileWithoutExt", "readme", "readme"},
        {&cSharedFileSubs::Fileroot, "Fileroot", "/a/b.txt", "/a/b"},
        {&cSharedFileSubs::AddSlashIfMissing, "AddSlashIfMissing", "", ""},
        {&cSharedFileSubs::AddSlashIfMissing, "AddSlashIfMissing", "C:", "C:/"},
        {&cSharedFileSubs::AddSlashIfMissing, "AddSlashIfMissing", "/x/", "/x/"},
        {&cSharedFileSubs::AddSlashIfMissing, "AddSlashIfMissing", "C:\\x\\", "C:\\x\\"},
        {&cSharedFileSubs::AddSlashIfMissing, "AddSlashIfMissing", "/x", "/x/"},
        {&cSharedFileSubs::AddForwardSlashIfMissing, "AddForwardSlashIfMissing", "http://a", "http://a/"},
        {&cSharedFileSubs::RemoveSlashFromEnd, "RemoveSlashFromEnd", "/x/", "/x"},
        {&cSharedFileSubs::RemoveSlashFromEnd, "RemoveSlashFromEnd", "C:\\x\\", "C:\\x"},
        {&cSharedFileSubs::RemoveSlashFromEnd, "RemoveSlashFromEnd", "", ""},
        {&cSharedFileSubs::ExtractUNCShare, "ExtractUNCShare", "\\\\server", ""},
        {&cSharedFileSubs::ExtractUNCShare, "ExtractUNCShare", "\\\\server\\share", "\\\\server\\share"},
        {&cSharedFileSubs::ExtractUNCShare, "ExtractUNCShare", "\\\\server\\share\\dir", "\\\\server\\share"},
        {&cSharedFileSubs::ExtractUNCShare, "ExtractUNCShare", "//server/share/dir", "//server/share"},
        {&cSharedFileSubs::ExtractUNCPath, "ExtractUNCPath", "\\\\server\\share", ""},
        {&cSharedFileSubs::ExtractUNCPath, "ExtractUNCPath", "\\\\server\\share\\dir\\f", "\\dir\\f"},
        {&cSharedFileSubs::LastFolder, "LastFolder", "x", "x"},
        {&cSharedFileSubs::LastFolder, "LastFolder", "\\", ""},
        {&cSharedFileSubs::LastFolder, "LastFolder", "C:\\a\\b\\", "b"},
        {&cSharedFileSubs::LastFolder, "LastFolder", "/a/b", "b"},
        {&cSharedFileSubs::DriveOnly, "DriveOnly", "C:\\x", "C"},
        {&cSharedFileSubs::DriveOnly, "DriveOnly", "\\\\srv\\x", "\\\\srv\\x"},
        {&cSharedFileSubs::FolderExDrive, "FolderExDrive", "C:\\a\\b", "a\\b"},
        {&cSharedFileSubs::FolderExDrive, "FolderExDrive", "\\\\srv\\share\\d", "share\\d"},
        {&cSharedFileSubs::FolderExDrive, "FolderExDrive", "nodrive", ""},
    };
    cSharedFileSubs files;
    for (const auto& c : cases)
        EXPECT_EQ((files.*c.f)(c.in), c.expected) << c.name << "(" << qPrintable(c.in) << ")";
}

// Combine joins two parts with "/" and drops one leading separator from the second part, so
// "C:\\a" plus "\\b.txt" gives mixed separators. An empty part yields the other part unchanged.
TEST(FilePathText, CombineAndCleanString)
{
    cSharedFileSubs files;
    EXPECT_EQ(files.Combine("/a", "/b.txt"), "/a/b.txt");
    EXPECT_EQ(files.Combine("C:\\a", "\\b.txt"), "C:\\a/b.txt");
    EXPECT_EQ(files.Combine("", "b.txt"), "b.txt");
    EXPECT_EQ(files.Combine("/a", ""), "/a");
    // CleanString trims the text. Characters such as ':', '?', '"' and both slashes are expected
    // to become spaces, and '%', ',' and '&' disappear after trimming. Only the uppercase reserved
    // name "PRN" gets a "1" appended. Names made only of dots turn each dot into '_', even when
    // surrounded by blanks.
    struct Case
    {
        QString in, expected;
    } cases[] = {
        {" a:b?c ", "a b c"}, {"PRN", "PRN1"}, {"prn", "prn"}, {"x\"y\"", "x y"}, {"a/b\\c", "a b c"},
        {"50%,&", "50"},      {".", "_"},      {"..", "__"},   {" .. ", "__"},    {"a.b", "a.b"},
    };
    // CleanString edits its argument in place, so each case is copied into s before the call and
    // the original input remains available for the failure message.
    for (auto c : cases) {
        QString s = c.in;
        files.CleanString(s);
        EXPECT_EQ(s, c.expected) << qPrintable(c.in);
    }
}

// Each disk test gets its own folder and its own log, and the log is installed as the program log
// so the helpers' failures are recorded there.
class FileDiskTest : public ::testing::Test
{
protected:
    void SetUp() override { SetProgramLog(&log); }
    void TearDown() override
    {
        // Logging is switched off before the log is uninstalled, so the leftover trail entries are
        // not written out when the log is destroyed.
        log.setNOLOGGING(true);
        SetProgramLog(nullptr);
    }
    // The folder is declared before the log, so it is constructed first for the log's path and
    // destroyed after the log.
    TempProgramFolder folder;
    cSharedLogging log{folder.path()};
    cSharedFileSubs files;
};

// FileExists accepts a wildcard pattern. A name that actually contains '*' is matched as an exact
// name before any pattern match is tried. A folder, a name with a trailing slash, and an empty
// string all count as not existing. FolderExists accepts a path with or without a trailing slash,
// including the root "/".
TEST_F(FileDiskTest, ExistenceOfFilesFoldersAndPatterns)
{
    folder.write("a.xml", "x");
    folder.write("star*.txt", "x");
    QDir(folder.path()).mkdir("sub");
    EXPECT_TRUE(files.FileExists(folder.file("a.xml")));
    EXPECT_FALSE(files.FileExists(folder.file("sub")));
    EXPECT_FALSE(files.FileExists(folder.file("a.xml/")));
    EXPECT_FALSE(files.FileExists(""));
    EXPECT_TRUE(files.FileExists(folder.file("*.xml")));
    EXPECT_FALSE(files.FileExists(folder.file("*.doc")));
    EXPECT_TRUE(files.FileExists(folder.file("star*.txt"))) << "the exact name comes first";
    EXPECT_TRUE(files.FolderExists(folder.file("sub")));
    EXPECT_TRUE(files.FolderExists(folder.file("sub/")));
    EXPECT_TRUE(files.FolderExists("/"));
    EXPECT_FALSE(files.FolderExists(folder.file("a.xml")));
    EXPECT_FALSE(files.FolderExists(""));
}

TEST_F(FileDiskTest, FoldersAreMadeAndErasedWithRealResults)
{
    // MkMissingDir returns true only when it actually created something. An existing folder and a
    // blank name both give false.
    EXPECT_FALSE(files.MkMissingDir(folder.path())) << "an existing folder";
    EXPECT_FALSE(files.MkMissingDir("  "));
    // The doubled slash and the trailing slash are tolerated, and the intermediate folder "a" is
    // created along with "b".
    EXPECT_TRUE(files.MkMissingDir(folder.file("a//b/")));
    EXPECT_TRUE(QFileInfo(folder.file("a/b")).isDir());
    // The no-recurse variant creates only the last level of the path.
    EXPECT_FALSE(files.MkMissingDirNoRecurse(folder.file("x/y"))) << "its parent is missing";
    EXPECT_TRUE(files.MkMissingDirNoRecurse(folder.file("x")));
    folder.write("a/b/f.txt", "1");
    // A folder that still holds a file is not erased. The call returns false and adds nothing to
    // the trail.
    EXPECT_FALSE(files.EraseFolder(folder.file("a/b")));
    EXPECT_EQ(log.PendingActions(), 0) << "a folder that holds files is no failure to log";
    EXPECT_TRUE(files.EraseFile(folder.file("a/b/f.txt")));
    EXPECT_TRUE(files.EraseFile(folder.file("a/b/f.txt"))) << "a missing file is erased";
    EXPECT_TRUE(files.EraseFolder(folder.file("a/b/")));
    EXPECT_FALSE(files.EraseFolder(folder.file("a/b")));
    folder.write("blocker", "1");
    // A plain file standing where a parent folder should be makes the creation fail. That failure,
    // unlike the non-empty folder above, leaves a trail entry.
    EXPECT_FALSE(files.MkMissingDir(folder.file("blocker/c")));
    EXPECT_TRUE(log.CurrentAction().endsWith("in MkMissingDir of module cFile"));
}

// WriteTextFile clears the read-only permission of an existing file before writing, and the
// permission stays cleared afterwards.
TEST_F(FileDiskTest, ReadOnlyFilesAreMadeWritableBeforeWriting)
{
    const QString f = folder.file("ro.txt");
    folder.write("ro.txt", "old");
    QFile::setPermissions(f, QFileDevice::ReadOwner);
    EXPECT_TRUE(files.isReadonly(f));
    EXPECT_TRUE(files.WriteTextFile(f, "new"));
    EXPECT_FALSE(files.isReadonly(f));
    EXPECT_EQ(folder.read("ro.txt"), "new");

    // The second fault hook selects only f. Under it, all three write routes refuse the file, its
    // contents stay "new", and the refusal is written as a line in log.txt.
    ScopedFileFaults faults({{}, [&](const QString& p) { return p == f; }});
    // A fresh log start makes sure log.txt exists, so the read-only complaint can be read back
    // from it.
    log.LogEvent("start", true);
    EXPECT_FALSE(files.WriteTextFile(f, "newer"));
    EXPECT_EQ(files.CreateOutputFile(f), -1);
    EXPECT_EQ(files.OpenAppendFile(f), -1);
    EXPECT_EQ(folder.read("ro.txt"), "new");
    EXPECT_TRUE(QString::fromLatin1(folder.read("log.txt"))
                    .contains(f + " is read only, can't change it to read write, can't update it"));
}

// Text is stored one byte per character: é is written as byte 0xE9 and € as 0x80, and LoadTextFile
// maps those bytes back to the same string.
TEST_F(FileDiskTest, TextFilesRoundTripAndAFailedReadGivesNothing)
{
    const QString f = folder.file("t.txt");
    const QString text = QString::fromUtf8("caf\u00E9\r\nline two\u20AC");
    EXPECT_TRUE(files.WriteTextFile(f, text));
    EXPECT_EQ(folder.read("t.txt"), QByteArray("caf\xE9\r\nline two\x80"));
    QString back = "stale";
    EXPECT_TRUE(files.LoadTextFile(f, back));
    EXPECT_EQ(back, text);
    back = "stale";
    // A failed read clears the output string instead of leaving its stale contents in place.
    EXPECT_FALSE(files.ReadTextFile(folder.file("missing.txt"), back));
    EXPECT_EQ(back, "");

    files.AppendToTextFile(folder.file("app.txt"), "one");
    files.AppendToTextFile(folder.file("app.txt"), "two");
    // Each append adds the text followed by CRLF.
    EXPECT_EQ(folder.read("app.txt"), "one\r\ntwo\r\n");
    EXPECT_EQ(files.LinesInFile(folder.file("app.txt")), 2);
    folder.write("mixed.txt", "a\nb\rc\r\nd");
    // LF, CR and CRLF each count as one line break, and a final line without a break still counts.
    // For "a\nb\rc\r\nd" that gives four lines. A missing file gives 0.
    EXPECT_EQ(files.LinesInFile(folder.file("mixed.txt")), 4);
    EXPECT_EQ(files.LinesInFile(folder.file("missing.txt")), 0);
    // A next free number of 1 shows that no file number is still held by any of the helpers above.
    EXPECT_EQ(FileTable::Instance().FreeFile(), 1) << "every helper closed what it opened";
}

TEST_F(FileDiskTest, AFailedWholeFileWriteLeavesTheOldFile)
{
    folder.write("keep.txt", "old contents");
    // The first fault hook makes every write report DiskFull. The write goes to a temporary file,
    // so the old contents survive and the temporary file is removed.
    ScopedFileFaults faults({[](const QString&) { return rterr::DiskFull; }, {}});
    EXPECT_FALSE(files.WriteTextFile(folder.file("keep.txt"), "new"));
    EXPECT_EQ(folder.read("keep.txt"), "old contents");
    EXPECT_TRUE(log.CurrentAction().startsWith("Disk full (61) writing "));
    // WriteWholeFile throws a runtime error instead of returning a result, and ErrorOf captures
    // that error's code.
    EXPECT_EQ(ErrorOf([&] { WriteWholeFile(folder.file("nofolder/x.txt"), "x"); }), rterr::DiskFull);
    FileFaults::Current() = {};
    // Once the faults are cleared, real errors map to their own codes: a missing parent folder
    // gives PathNotFound, and writing onto a folder gives PathFileAccess.
    EXPECT_EQ(ErrorOf([&] { WriteWholeFile(folder.file("nofolder/x.txt"), "x"); }), rterr::PathNotFound);
    EXPECT_EQ(ErrorOf([&] { WriteWholeFile(folder.path(), "x"); }), rterr::PathFileAccess);
    QDir dir(folder.path());
    // Only keep.txt should remain: no temporary file from any of the failed writes is left behind.
    EXPECT_EQ(dir.entryList({"*"}, QDir::Files).size(), 1) << "no temporary file left behind";
}

// FileDate converts the modification time to an OleDate, and FileSize gives the byte count. A
// missing file gives 0 and a zero date. FolderDate is zero for anything that is not a folder.
TEST_F(FileDiskTest, FactsOfFilesAndFolders)
{
    folder.write("f.bin", QByteArray(1234, 'x'));
    const QDateTime when(QDate(2024, 2, 29), QTime(13, 14, 15));
    QFile f(folder.file("f.bin"));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.setFileTime(when, QFileDevice::FileModificationTime);
    f.close();
    EXPECT_EQ(files.FileDate(folder.file("f.bin")), OleDate::FromQDateTime(when));
    EXPECT_EQ(files.FileSize(folder.file("f.bin")), 1234);
    EXPECT_EQ(files.FileSize(folder.file("none")), 0);
    EXPECT_TRUE(files.FileDate(folder.file("none")).IsZero());
    EXPECT_FALSE(files.FolderDate(folder.path() + "/").IsZero());
    EXPECT_TRUE(files.FolderDate(folder.file("f.bin")).IsZero());
}

TEST_F(FileDiskTest, FileNumbersAreHandedOutAndOpeningsGoThroughTheShell)
{
    // File numbers start at 1, and each successful open takes the next number. Opening a missing
    // file gives -1.
    const int n = files.CreateOutputFile(folder.file("n.txt"));
    EXPECT_EQ(n, 1);
    EXPECT_EQ(files.OpenFile(folder.file("n.txt")), 2);
    EXPECT_EQ(files.OpenFile(folder.file("none.txt")), -1);
    // All files are closed so that later tests find the shared table empty again.
    FileTable::Instance().CloseAll();

    ScopedShell shell;
    folder.write("doc.txt", "x");
    // RunFile reports success as a value above 32 and failure as 32 or less. QueueResult(false)
    // makes the next recorded shell call fail.
    EXPECT_GT(files.RunFile(folder.file("doc.txt"), ""), 32);
    shell->QueueResult(false);
    EXPECT_LE(files.RunFile("missing.txt", folder.path()), 32);
    ASSERT_EQ(shell->Calls().size(), 2);
    EXPECT_EQ(shell->Calls()[0].target, folder.file("doc.txt")) << "the name is passed as it is, no quotes";
    EXPECT_EQ(shell->Calls()[1].workingFolder, folder.path());
}

} // namespace
