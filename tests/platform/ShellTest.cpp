/*
 * Tests the shell layer: QtShell starting programs and opening documents or addresses, its helpers
 * IsAddress and Target that decide what may be opened, and RecordingShell with the ScopedShell
 * installer that tests use to capture calls and script results. Real processes are checked through
 * their effects on the file system or through callbacks, so waits here poll against deadlines
 * instead of blocking on the process.
 */
#include "platform/QtShell.h"
#include "platform/RecordingShell.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace {

// Polls every 20 ms for up to 10 seconds until each name exists in dir; an empty list counts as
// found at once.
bool waitForFiles(const QDir& dir, const QStringList& names)
{
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        bool all = true;
        for (const QString& name : names)
            all = all && QFile::exists(dir.filePath(name));
        if (all)
            return true;
        QThread::msleep(20);
    }
    return false;
}

} // namespace

// Each argument must reach the program as exactly one file name, with its spaces, quotes,
// semicolons, substitutions, pipes, redirections and wildcards left as they are; the sorted
// listing must hold those two files and nothing else, hidden ones included.
TEST(QtShell, StartProgramPassesArgumentsVerbatimWithoutAShell)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Relative names: touch creates them in the working folder it was started in.
    QStringList names = {QStringLiteral("a b;$(x).txt"), QStringLiteral("it's \"q\" `id` & | > *.txt")};

    QtShell shell;
    // touch runs in dir, so its relative arguments become files there.
    ASSERT_TRUE(shell.StartProgram(QStringLiteral("/usr/bin/touch"), names, dir.path()));
    // A shell would have made its own files (redirections) before touch made these.
    ASSERT_TRUE(waitForFiles(QDir(dir.path()), names));
    QStringList present = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    present.sort();
    names.sort();
    EXPECT_EQ(present, names);
}

// StartProgram reports failure for a missing program, an empty program name and a working folder
// that does not exist.
TEST(QtShell, StartProgramFailsWhenNothingCanBeStarted)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct
    {
        const char* name;
        QString program;
        QString workingFolder;
    } cases[] = {
        {"missing program", dir.filePath(QStringLiteral("no-such-program")), dir.path()},
        {"empty program", QString(), dir.path()},
        {"missing working folder", QStringLiteral("/usr/bin/true"), dir.filePath(QStringLiteral("gone"))},
    };
    QtShell shell;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(shell.StartProgram(c.program, {}, c.workingFolder));
    }
}

// Text with a scheme such as http, ftp, mailto or file counts as an address; drive-letter paths
// with either slash, plain relative or absolute paths and the empty string do not.
TEST(QtShell, TellsAddressesFromPaths)
{
    const struct
    {
        const char* text;
        bool address;
    } cases[] = {
        {"http://example.com/", true},
        {"https://example.com/a?b=c", true},
        {"ftp://files.example.com/x.zip", true},
        {"mailto:someone@example.com", true},
        {"file:///tmp/x.txt", true},
        {"C:\\Docs\\x.txt", false},
        {"c:/Docs/x.txt", false},
        {"notes.txt", false},
        {"/home/user/notes.txt", false},
        {"Docs\\x.txt", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(QtShell::IsAddress(QString::fromUtf8(c.text)), c.address);
    }
}

// Target keeps addresses as URLs and turns an existing file or folder into a file URL, resolving
// relative text against the working folder and accepting backslashes and dot segments; missing
// files, drive-letter paths and empty text give nullopt.
TEST(QtShell, ResolvesWhatToOpen)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub dir")));
    const QString document = dir.filePath(QStringLiteral("sub dir/notes.txt"));
    {
        QFile file(document);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QUrl documentUrl = QUrl::fromLocalFile(document);

    const struct
    {
        const char* name;
        QString text;
        QString workingFolder;
        std::optional<QUrl> expected;
    } cases[] = {
        {"address kept", QStringLiteral("https://example.com/a?b=c"), dir.path(),
         QUrl(QStringLiteral("https://example.com/a?b=c"))},
        {"mail address kept",
         QStringLiteral("mailto:someone@example.com"),
         {},
         QUrl(QStringLiteral("mailto:someone@example.com"))},
        {"absolute path", document, {}, documentUrl},
        {"relative path", QStringLiteral("sub dir/notes.txt"), dir.path(), documentUrl},
        {"backslashes", QStringLiteral("sub dir\\notes.txt"), dir.path(), documentUrl},
        {"dot segments", QStringLiteral(".\\sub dir\\..\\sub dir\\notes.txt"), dir.path(), documentUrl},
        {"folder", QStringLiteral("sub dir"), dir.path(),
         QUrl::fromLocalFile(dir.filePath(QStringLiteral("sub dir")))},
        {"missing relative file", QStringLiteral("sub dir\\missing.txt"), dir.path(), std::nullopt},
        {"missing absolute file", dir.filePath(QStringLiteral("missing.txt")), {}, std::nullopt},
        {"drive letter path", QStringLiteral("C:\\Docs\\notes.txt"), dir.path(), std::nullopt},
        {"empty", QString(), dir.path(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QtShell::Target(c.text, c.workingFolder), c.expected);
    }
}

// OpenDocument returns false for the same kinds of text that Target resolves to nullopt.
TEST(QtShell, OpenDocumentFailsForMissingFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QtShell shell;
    EXPECT_FALSE(shell.OpenDocument(QStringLiteral("missing.txt"), dir.path()));
    EXPECT_FALSE(shell.OpenDocument(dir.filePath(QStringLiteral("missing.txt"))));
    EXPECT_FALSE(shell.OpenDocument(QStringLiteral("C:\\missing.txt"), dir.path()));
    EXPECT_FALSE(shell.OpenDocument(QString()));
}

// Each call is recorded with its kind, target, arguments and working folder; queued results answer
// calls in order, and once they are used up calls return true. Clear drops the record and any
// queued result.
TEST(RecordingShell, RecordsCallsAndAnswersFromQueue)
{
    RecordingShell shell;
    shell.QueueResult(false);

    EXPECT_FALSE(shell.OpenDocument(QStringLiteral("notes.txt"), QStringLiteral("/data")));
    EXPECT_TRUE(shell.StartProgram(QStringLiteral("/usr/bin/editor"),
                                   {QStringLiteral("a b"), QStringLiteral("--x")}, QStringLiteral("/work")));
    EXPECT_TRUE(shell.OpenDocument(QStringLiteral("https://example.com/")));

    const auto& calls = shell.Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].kind, RecordingShell::Kind::OpenDocument);
    EXPECT_EQ(calls[0].target, QStringLiteral("notes.txt"));
    EXPECT_EQ(calls[0].workingFolder, QStringLiteral("/data"));
    EXPECT_EQ(calls[1].kind, RecordingShell::Kind::StartProgram);
    EXPECT_EQ(calls[1].target, QStringLiteral("/usr/bin/editor"));
    EXPECT_EQ(calls[1].arguments, (QStringList{QStringLiteral("a b"), QStringLiteral("--x")}));
    EXPECT_EQ(calls[1].workingFolder, QStringLiteral("/work"));
    EXPECT_EQ(calls[2].target, QStringLiteral("https://example.com/"));
    EXPECT_TRUE(calls[2].workingFolder.isEmpty());
    // The one queued result went to the first call.
    EXPECT_EQ(shell.PendingResults(), 0);

    shell.QueueResult(false);
    shell.Clear();
    EXPECT_TRUE(shell.Calls().empty());
    EXPECT_EQ(shell.PendingResults(), 0);
}

// Stacks like the scoped prompter: calls through Instance() reach the innermost recorder, and each
// scope restores its predecessor.
TEST(ScopedShell, InstallsRecorderAndRestoresThePreviousOne)
{
    EXPECT_EQ(Shell::Installed(), nullptr);
    EXPECT_NE(dynamic_cast<QtShell*>(&Shell::Instance()), nullptr);
    {
        ScopedShell outer;
        {
            ScopedShell inner;
            inner->QueueResult(false);
            EXPECT_FALSE(Shell::Instance().OpenDocument(QStringLiteral("x.txt")));
            EXPECT_EQ(inner->Calls().size(), 1u);
        }
        EXPECT_EQ(&Shell::Instance(), &outer.Recorder());
        EXPECT_TRUE(Shell::Instance().StartProgram(QStringLiteral("prog"), {}));
        EXPECT_EQ(outer->Calls().size(), 1u);
    }
    EXPECT_EQ(Shell::Installed(), nullptr);
    EXPECT_NE(dynamic_cast<QtShell*>(&Shell::Instance()), nullptr);
}

// The desktop's opener can start and then find no program for a folder (xdg-open ends with 3):
// that end is what tells the caller, not the start.
TEST(QtShell, OpenDocumentThenReportsWhetherTheOpenerFoundAProgram)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("Autobackups"));
    ASSERT_TRUE(QDir().mkdir(folder));
    // Only the test's opener is found; the real PATH comes back however the test ends.
    const std::shared_ptr<void> restorePath(nullptr,
                                            [path = qgetenv("PATH")](void*) { qputenv("PATH", path); });
    // With PATH holding only dir, the only xdg-open to be found is the script written below.
    qputenv("PATH", QFile::encodeName(dir.path()));
    QtShell shell;
    // Exit 0 must report success; 3, the no-program case, and 4 must report failure.
    for (const int exitCode : {0, 3, 4}) {
        SCOPED_TRACE(exitCode);
        QFile script(dir.filePath(QStringLiteral("xdg-open")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The script writes its first argument, without a newline, to the file asked and exits
        // with the case's code.
        script.write("#!/bin/sh\nprintf %s \"$1\" > '" + QFile::encodeName(dir.filePath("asked")) +
                     "'\nexit " + QByteArray::number(exitCode) + "\n");
        script.close();
        // Owner execute permission, so the script can be run.
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        std::optional<bool> opened;
        // True means only that the opener started; its outcome arrives later through the callback,
        // which needs the event loop run below.
        ASSERT_TRUE(shell.OpenDocumentThen(folder, {}, [&](bool result) { opened = result; }));
        const QDeadlineTimer deadline(10000);
        while (!opened && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_TRUE(opened.has_value());
        EXPECT_EQ(*opened, exitCode == 0);
        QFile asked(dir.filePath(QStringLiteral("asked")));
        ASSERT_TRUE(asked.open(QIODevice::ReadOnly));
        // The opener was handed the folder path itself.
        EXPECT_EQ(QFile::decodeName(asked.readAll()), folder);
    }
    // A target that does not exist fails at once, and its callback must never run.
    EXPECT_FALSE(shell.OpenDocumentThen(dir.filePath(QStringLiteral("gone")), {}, [](bool) { FAIL(); }));
}
