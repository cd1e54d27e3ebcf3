/*
 * Tests the data backup of modBackupZov and the zip list and archiver code beneath it. A backup
 * lists the event stores, settings, log, to-do list and two older data files, and writes them to
 * Autobackups/<short weekday> <kind>.zip. ScopedArchiver installs a FakeArchiver that records each
 * call and returns queued outcomes; tests without it write real archives with libzip.
 * StartBackupDataToZip runs the backup on its own thread and reports through a callback, and
 * FinishBackups waits for it. The unchanged-files tests use the Autobackup.last record and the
 * Autobackup.pieces index, which let an automatic backup reuse its last archive.
 */
#include "../events/EventsTestBase.h"
#include "ArchiveContents.h"
#include "ErrorOf.h"
#include "events/clsDbXml.h"
#include "platform/FakeArchiver.h"
#include "platform/RecordingPrompter.h"
#include "shell/BackupRecord.h"
#include "shell/cSHAREDZipFiles.h"
#include "shell/mSHAREDZipModule.h"
#include "shell/modBackupZov.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTimer>
#include <atomic>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>
#include <zip.h>

namespace {

// Names reach the archiver as bytes in the file-name encoding; decoding them back lets them be
// compared with folder paths.
QStringList decoded(const std::vector<QByteArray>& names)
{
    QStringList list;
    for (const QByteArray& name : names)
        list.append(QFile::decodeName(name));
    return list;
}

// Backups run in a program folder of their own on Monday 1 January 2024, in English.
class BackupTest : public EventsTestBase
{
protected:
    // The default locale and the clock are fixed so that archive names begin with "Mon". The
    // member previousLocale is built from the old default before this body runs, so the destructor
    // can restore it. The startup line gives log.txt content to back up.
    BackupTest()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        Clock::SetFakeNow(QDateTime(QDate(2024, 1, 1), QTime(9, 30)));
        ctx.CreateStores();
        ctx.LocalEvents->SetDBFilename(folder.file("Events.xml"));
        ctx.ExpiredEvents->SetDBFilename(folder.file("Expired.xml"));
        log.LogEvent("Zov Startup", true);
    }
    ~BackupTest() override { QLocale::setDefault(previousLocale); }

    QString archive(const QString& name) const { return folder.file("Autobackups/" + name); }
    // The backup that writes its archive on a thread of its own, waited for: its result.
    bool backUpInBackground(const QString& kind)
    {
        std::optional<bool> result;
        modBackupZov::StartBackupDataToZip(ctx, kind, [&](bool written) { result = written; });
        // FinishBackups waits for the background job; if the callback never set a result,
        // value_or(false) counts the backup as failed.
        modBackupZov::FinishBackups();
        return result.value_or(false);
    }
    QByteArray logText()
    {
        // Pending actions are written out first so the file read holds the latest lines.
        log.WriteActionsToLog();
        return folder.read("log.txt");
    }

    QLocale previousLocale;
};

TEST_F(BackupTest, ListsTheDataFilesInOrderUnderTheirOwnNames)
{
    ScopedArchiver fake;

    EXPECT_TRUE(modBackupZov::BackupDataToZip(ctx, "Manual"));

    ASSERT_EQ(fake->Calls().size(), 1u);
    const FakeArchiver::Call& call = fake->Calls()[0];
    EXPECT_EQ(QFile::decodeName(call.zipFile), archive("Mon Manual.zip"));
    EXPECT_EQ(decoded(call.names),
              (QStringList{folder.file("Events.xml"), folder.file("Expired.xml"), folder.file("Zov.ini"),
                           folder.file("log.txt"), folder.file("tasklist.xml"), folder.file("Events.dat"),
                           folder.file("Expired.dat")}));
    EXPECT_EQ(call.options.flag(Archiver::ZipOptions::JunkPaths), -1);
    EXPECT_EQ(call.options.flag(Archiver::ZipOptions::Recurse), 0);
    EXPECT_EQ(call.options.flag(Archiver::ZipOptions::Update), 0);
    EXPECT_TRUE(QFileInfo(folder.file("Autobackups")).isDir());
    // The Autobackups folder is made for its owner alone.
    EXPECT_EQ(mode(folder.file("Autobackups")), 0700u);
    EXPECT_TRUE(logText().contains(("Backup to " + archive("Mon Manual.zip") + " complete\r\n").toUtf8()));
}

TEST_F(BackupTest, UnfinishedArchivesOfKilledBackupsAreRemovedAtTheNextBackup)
{
    ScopedArchiver fake;
    QDir().mkpath(folder.file("Autobackups"));
    // Only names made of an archive name, a dot and six letters or digits count as unfinished
    // archives. A seven-character or three-character suffix, another stem, and a link with a
    // fitting suffix all stay.
    const QStringList partial = {"Mon Autobackup.zip.a1B2c3", "Sat Manual.zip.Zz9yX0"};
    const QStringList kept = {"Sun Manual.zip", "notes.zip.txt", "Mon Autobackup.zip.bad", "x.zip.1234567"};
    for (const QString& name : partial + kept)
        folder.write("Autobackups/" + name, "PK");
    ASSERT_TRUE(QFile::link(folder.file("Events.xml"), archive("Tue Manual.zip.link00")));

    EXPECT_TRUE(modBackupZov::BackupDataToZip(ctx, "Manual"));

    for (const QString& name : partial)
        EXPECT_FALSE(QFileInfo::exists(archive(name))) << name.toStdString();
    for (const QString& name : kept)
        EXPECT_TRUE(QFileInfo::exists(archive(name))) << name.toStdString();
    EXPECT_TRUE(QFileInfo(archive("Tue Manual.zip.link00")).isSymLink());
    EXPECT_TRUE(logText().contains(
        ("Removed the unfinished backup " + archive("Mon Autobackup.zip.a1B2c3") + "\r\n").toUtf8()));
}

TEST_F(BackupTest, TheToDoListComesFromTheDataFolder)
{
    ScopedArchiver fake;
    settings.sSet("DataPath", folder.file("data"));

    modBackupZov::BackupDataToZip(ctx, "Autobackup");

    ASSERT_EQ(fake->Calls().size(), 1u);
    // Index 4 is the to-do list, the fifth of the seven names in their fixed order.
    EXPECT_EQ(QFile::decodeName(fake->Calls()[0].names[4]), folder.file("data/tasklist.xml"));
}

TEST_F(BackupTest, ANameListedTwiceIsLoggedAndTheBackupGoesOn)
{
    ScopedArchiver fake;
    // Giving the expired store the events file lists that name twice. The second AddFile raises,
    // the error is logged, and the backup still succeeds.
    ctx.ExpiredEvents->SetDBFilename(folder.file("Events.xml"));

    EXPECT_TRUE(modBackupZov::BackupDataToZip(ctx, "Manual"));

    ASSERT_EQ(fake->Calls().size(), 1u);
    EXPECT_EQ(fake->Calls()[0].count, 5); // both store files, and both older files, are one name each
    // -2147219503 is 0x800407D1 read as a signed 32-bit number, the list's already-listed error.
    EXPECT_TRUE(logText().contains(
        "File is already in Zip List (-2147219503) in BackupDataToZip of module modBackupZov"));
}

TEST_F(BackupTest, EveryFailureOfTheArchiverFailsTheBackup)
{
    struct Case
    {
        const char* what;
        FakeArchiver::Outcome outcome;
        bool missing;
        bool succeeds;
        const char* trail;
    } cases[] = {
        {"written", {0, {}, {}}, false, true, nullptr},
        {"nothing matched", {Archiver::NothingToDo, {}, {}}, false, false, nullptr},
        {"raised while zipping",
         {0, {}, RuntimeError(61, "Disk full")},
         false,
         false,
         "Disk full (61) in ZipFiles of module mSHAREDZipModule"},
        {"library missing",
         {},
         true,
         false,
         "File not found: libzip (53) in ZipFiles of module mSHAREDZipModule"},
    };
    // Each case backs up twice, in the foreground and on the background thread. The outcome is
    // queued again before the second run, and each log line must appear twice. NothingToDo also
    // fails the backup.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedArchiver fake;
        fake->QueueOutcome(c.outcome);
        fake->SetMissing(c.missing);
        const qsizetype logBefore = logText().size();

        EXPECT_EQ(modBackupZov::BackupDataToZip(ctx, "Autobackup"), c.succeeds);
        fake->QueueOutcome(c.outcome);
        EXPECT_EQ(backUpInBackground("Autobackup"), c.succeeds) << "in the background";

        // Each way tells the result with the same lines.
        const QByteArray added = logText().mid(logBefore);
        const QByteArray line =
            ("Backup to " + archive("Mon Autobackup.zip") + (c.succeeds ? " complete" : " failed")).toUtf8();
        EXPECT_EQ(added.count(line), 2) << added.constData();
        if (c.trail) {
            EXPECT_EQ(added.count(c.trail), 2) << added.constData();
        }
    }
}

TEST_F(BackupTest, TheArchiveIsNamedAfterTheWeekdayInTheUsersLanguage)
{
    struct Case
    {
        QLocale locale;
        QDate date;
        QString name;
    } cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), QDate(2024, 1, 1), "Mon Manual.zip"},
        {QLocale(QLocale::English, QLocale::UnitedStates), QDate(2024, 1, 8), "Mon Manual.zip"},
        {QLocale(QLocale::English, QLocale::UnitedStates), QDate(2024, 1, 6), "Sat Manual.zip"},
        {QLocale(QLocale::German, QLocale::Germany), QDate(2024, 1, 3), "Mi. Manual.zip"},
    };
    // The name uses the default locale's short day name. 8 January 2024 is again a Monday and
    // reuses that name, and German gives "Mi." with its dot.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        QLocale::setDefault(c.locale);
        Clock::SetFakeNow(QDateTime(c.date, QTime(12, 0)));
        EXPECT_EQ(modBackupZov::BackupArchivePath(ctx, "Manual"), archive(c.name));
    }
    // A kind containing "../" raises InvalidCall, so the archive name cannot leave the Autobackups
    // folder.
    EXPECT_EQ(ErrorOf([&] { modBackupZov::BackupArchivePath(ctx, "../Manual"); }), rterr::InvalidCall);
}

TEST_F(BackupTest, WritesARealArchiveAndASecondRunReplacesItsEntries)
{
    folder.write("Events.xml", "<events>first</events>");
    folder.write("Zov.ini", "OWNER,me\r\n");
    folder.write("tasklist.xml", "<tasks/>");

    // With no ScopedArchiver, a real archive is written, readable only by its owner (0600). A week
    // later the same weekday name is used again, so the second run replaces the entries, and the
    // log entry now holds the first run's completion line.
    ASSERT_TRUE(modBackupZov::BackupDataToZip(ctx, "Manual"));
    const QString zipFile = archive("Mon Manual.zip");
    Entries entries = readArchive(zipFile);
    EXPECT_EQ(entries.size(), 4u); // the expired store and the two older files do not exist
    EXPECT_EQ(entries["Events.xml"], "<events>first</events>");
    EXPECT_EQ(entries["Zov.ini"], "OWNER,me\r\n");
    EXPECT_EQ(entries["tasklist.xml"], "<tasks/>");
    EXPECT_TRUE(entries["log.txt"].contains("Zov Startup"));
    EXPECT_EQ(mode(zipFile), 0600u);

    folder.write("Events.xml", "<events>second</events>");
    Clock::SetFakeNow(QDateTime(QDate(2024, 1, 8), QTime(9, 30))); // the next Monday
    ASSERT_TRUE(modBackupZov::BackupDataToZip(ctx, "Manual"));

    entries = readArchive(zipFile);
    EXPECT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries["Events.xml"], "<events>second</events>");
    EXPECT_TRUE(entries["log.txt"].contains("Backup to " + zipFile.toUtf8() + " complete"));
}

TEST_F(BackupTest, FailsWhenTheArchiveCannotBeWrittenOrNothingMatched)
{
    folder.write("Events.xml", "<events/>");
    // A regular file where the folder belongs stops the backup for the super-user too.
    folder.write("Autobackups", "not a folder");
    EXPECT_FALSE(modBackupZov::BackupDataToZip(ctx, "Manual"));
    EXPECT_TRUE(logText().contains(("Backup to " + archive("Mon Manual.zip") + " failed").toUtf8()));

    QFile::remove(folder.file("Autobackups"));
    QFile::remove(folder.file("Events.xml"));
    ctx.SettingsFilePath = folder.file("missing/Zov.ini");
    QDir(folder.path()).mkdir("later");
    log.OverrideLogFilename(folder.file("later/log.txt")); // no log file to back up either
    // With no data file, no settings file and a fresh log path, nothing exists to archive; the
    // backup fails and leaves no archive.
    EXPECT_FALSE(modBackupZov::BackupDataToZip(ctx, "Manual"));
    EXPECT_FALSE(QFile::exists(archive("Mon Manual.zip")));
}

TEST_F(BackupTest, TheBackgroundBackupHoldsTheFilesAsTheyWereWhenItStarted)
{
    folder.write("Events.xml", "<events>before the reminder pass</events>");
    folder.write("Zov.ini", "OWNER,me\r\n");
    std::optional<bool> result;

    modBackupZov::StartBackupDataToZip(ctx, "Autobackup", [&](bool written) { result = written; });
    // The program replaces its files by rename and appends to its log meanwhile.
    folder.write("Events.xml.new", "<events>after</events>");
    // The rename swaps in a new Events.xml while the background backup runs; the archive must
    // still hold the bytes from the start.
    ASSERT_EQ(::rename(QFile::encodeName(folder.file("Events.xml.new")).constData(),
                       QFile::encodeName(folder.file("Events.xml")).constData()),
              0);
    log.LogEvent("Displaying Reminders");
    modBackupZov::FinishBackups();

    ASSERT_EQ(result, std::optional<bool>(true));
    Entries entries = readArchive(archive("Mon Autobackup.zip"));
    // Three entries, because tasklist.xml was never written.
    EXPECT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries["Events.xml"], "<events>before the reminder pass</events>");
    EXPECT_EQ(entries["Zov.ini"], "OWNER,me\r\n");
    EXPECT_TRUE(entries["log.txt"].contains("Zov Startup"));
    EXPECT_FALSE(entries["log.txt"].contains("Displaying Reminders"));
    EXPECT_EQ(mode(archive("Mon Autobackup.zip")), 0600u);
}

// The archive is not even begun before the start-up is over: the event loop's first wait.
TEST_F(BackupTest, TheStartDoesNotWaitForTheArchive)
{
    ScopedArchiver fake;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> idle = false;
    std::atomic<bool> begunWhenIdle = false;
    QObject loopWatch;
    // aboutToBlock fires when the event loop is about to wait, which marks the end of start-up.
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                     &loopWatch, [&] { idle = true; });
    // The archiver hook records whether that wait had happened when archiving began. It then holds
    // the background job until release, so the job's unfinished file stays in the folder during
    // the manual backup.
    fake->SetWhileArchiving([released, &idle, &begunWhenIdle] {
        begunWhenIdle = idle.load();
        released.wait();
    });
    QDir(folder.path()).mkdir("Autobackups");
    std::optional<bool> result;

    modBackupZov::StartBackupDataToZip(ctx, "Autobackup", [&](bool written) { result = written; });
    EXPECT_FALSE(result.has_value());
    // What a killed backup left, and the unfinished file of the backup now running.
    folder.write("Autobackups/Mon Manual.zip.Ab12Cd", "left by a killed backup");
    folder.write("Autobackups/Mon Autobackup.zip.Xy34Zw", "being written");
    EXPECT_FALSE(logText().contains("Backup to"));
    // A manual backup meanwhile removes what killed backups left, not the running one's file.
    EXPECT_TRUE(modBackupZov::BackupDataToZip(ctx, "Manual"));
    EXPECT_FALSE(QFile::exists(archive("Mon Manual.zip.Ab12Cd")));
    EXPECT_TRUE(QFile::exists(archive("Mon Autobackup.zip.Xy34Zw")));

    QCoreApplication::processEvents(); // the start-up's own passes through the loop do not wait
    release.set_value();
    const QDeadlineTimer deadline(30000); // only ends a hung run
    QTimer wake;
    // The 50 ms timer wakes the waiting loop so that the result and the deadline get checked.
    wake.start(50);
    while (!result && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    ASSERT_EQ(result, std::optional<bool>(true));
    EXPECT_TRUE(begunWhenIdle);
    EXPECT_TRUE(logText().contains(("Backup to " + archive("Mon Autobackup.zip") + " complete").toUtf8()));
    const auto& calls = fake->Calls();
    ASSERT_EQ(calls.size(), 2u);
    // The manual and background calls run at the same time, so their order is not fixed; the
    // background call is picked by its archive name.
    const FakeArchiver::Call& background = calls[1].zipFile.endsWith("Autobackup.zip") ? calls[1] : calls[0];
    EXPECT_EQ(decoded(background.names),
              (QStringList{folder.file("Events.xml"), folder.file("Expired.xml"), ctx.SettingsFilePath,
                           log.CurrentLogFilename(), folder.file("tasklist.xml"), folder.file("Events.dat"),
                           folder.file("Expired.dat")}));
    // The background call passes compression level 3.
    EXPECT_EQ(background.options.level, 3);
    // Waits for the background job before the fixture is torn down.
    modBackupZov::FinishBackups();
}

TEST_F(BackupTest, EventsReadFromADamagedFileNeverReplaceAnArchive)
{
    ScopedArchiver fake;
    ScopedPrompter prompts;
    // The events file is cut off mid-element, so loading it marks the store Damaged.
    folder.write("Events.xml", "<?xml version=\"1.0\"?>\r\n<Zov2>\r\n\t<EVENT>\r\n\t\t<Desc>cut");
    ctx.LocalEvents->LoadDB(folder.file("Events.xml"));
    ASSERT_TRUE(ctx.LocalEvents->Damaged());
    QDir(folder.path()).mkdir("Autobackups");
    folder.write("Autobackups/Mon Autobackup.zip", "the last good archive");

    EXPECT_FALSE(modBackupZov::BackupDataToZip(ctx, "Autobackup"));
    EXPECT_FALSE(backUpInBackground("Autobackup"));
    EXPECT_TRUE(fake->Calls().empty());
    // The archiver is never called, and the last good archive keeps its bytes.
    EXPECT_EQ(folder.read("Autobackups/Mon Autobackup.zip"), "the last good archive");
    EXPECT_TRUE(logText().contains(
        ("Backup to " + archive("Mon Autobackup.zip") + " skipped: the events were read from a damaged file")
            .toUtf8()));

    // Where no archive would be replaced, the backup is made.
    EXPECT_TRUE(modBackupZov::BackupDataToZip(ctx, "Manual"));
    EXPECT_EQ(fake->Calls().size(), 1u);
}

// The file's inode: two names of one archive share it, and an archive written again gets another.
ino_t inode(const QString& path)
{
    struct stat st;
    // A path that cannot be stat'ed gives 0.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Whether Info-ZIP's unzip finds every entry of the archive whole. Started by fork and exec, not
// QProcess: Qt's start shares the test's memory for its first steps (vfork), which leaves
// ThreadSanitizer blind to the test's later locks between the backup's threads.
bool unzipTests(const QString& archive)
{
    const QByteArray path = QFile::encodeName(archive);
    const pid_t child = ::fork();
    if (child == 0) {
        // In the child, output goes to /dev/null and unzip -tq tests every entry quietly; 127 is
        // the exit status when exec fails.
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execlp("unzip", "unzip", "-tq", path.constData(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    // True only for a started child that exited normally with status 0; a failed fork gives -1 and
    // so false.
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// The automatic backup of files unchanged since its last archive, on Monday 1 January 2024 first.
class UnchangedBackupTest : public BackupTest
{
protected:
    UnchangedBackupTest()
    {
        // 5000 repeated bytes make Events.xml compress well, and tasklist.xml is the fourth file
        // beside the log.
        folder.write("Events.xml", QByteArray("<events>") + QByteArray(5000, 'e') + "</events>");
        folder.write("Zov.ini", "OWNER,me\r\n");
        folder.write("tasklist.xml", "<tasks/>");
    }
    void onDay(int day) { Clock::SetFakeNow(QDateTime(QDate(2024, 1, day), QTime(9, 30))); }
    std::optional<BackupRecord::Record> record()
    {
        // Autobackup.last records the last automatic archive; Parse gives nothing for text that is
        // not whole.
        return BackupRecord::Parse(folder.read("Autobackups/Autobackup.last"));
    }
    // The same bytes at one place of the file, its size and modification time kept.
    void changeOneByte(const QString& name)
    {
        // Size and times are read before the write and put back after it, so only the file's bytes
        // show the change.
        struct stat before;
        ASSERT_EQ(::stat(QFile::encodeName(folder.file(name)).constData(), &before), 0);
        QByteArray bytes = folder.read(name);
        bytes[bytes.size() / 2] = 'X';
        folder.write(name, bytes);
        const struct utimbuf times = {before.st_atime, before.st_mtime};
        ASSERT_EQ(::utime(QFile::encodeName(folder.file(name)).constData(), &times), 0);
    }
};

// Nothing changed since the last archive: today's archive is that archive again, under today's
// name where that differs, and nothing is compressed. The log is given back the bytes the first
// archive holds of it, as if the first backup had said nothing.
TEST_F(UnchangedBackupTest, AnArchiveOfUnchangedFilesIsTheLastArchiveAgain)
{
    struct Case
    {
        const char* what;
        int nextDay;
        QString name;
    } cases[] = {{"the next day", 2, "Tue Autobackup.zip"},
                 {"the same weekday a week later", 8, "Mon Autobackup.zip"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts without the Autobackups folder, so no record from an earlier case is
        // found.
        QDir(folder.file("Autobackups")).removeRecursively();
        onDay(1);
        // The log is set back to its bytes from before the first backup, so it matches that
        // archive's copy and all four files count as unchanged.
        const QByteArray logged = folder.read("log.txt");
        ASSERT_TRUE(backUpInBackground("Autobackup"));
        folder.write("log.txt", logged);
        const ino_t first = inode(archive("Mon Autobackup.zip"));
        ASSERT_TRUE(record().has_value());
        EXPECT_EQ(record()->archive, "Mon Autobackup.zip");
        EXPECT_EQ(record()->files.size(), 4u);

        onDay(c.nextDay);
        ASSERT_TRUE(backUpInBackground("Autobackup"));

        EXPECT_EQ(inode(archive(c.name)), first); // the same bytes, not an archive written again
        EXPECT_EQ(mode(archive(c.name)), 0600u);
        Entries entries = readArchive(archive(c.name));
        EXPECT_EQ(entries.size(), 4u);
        EXPECT_EQ(entries["Events.xml"], folder.read("Events.xml"));
        EXPECT_TRUE(unzipTests(archive(c.name)));
        ASSERT_TRUE(record().has_value());
        // The record now names today's archive, which the next run compares against.
        EXPECT_EQ(record()->archive, c.name);
        EXPECT_TRUE(
            logText().contains(("Backup to " + archive(c.name) +
                                " complete, nothing compressed: the files are unchanged since the backup " +
                                archive("Mon Autobackup.zip"))
                                   .toUtf8()));
    }
}

// A changed file is compressed again, whatever its size and time say; the log, which grows with
// every start, is one. The unchanged ones keep their entries of the last archive.
TEST_F(UnchangedBackupTest, AChangedFileIsArchivedAgainBesideTheUnchangedOnes)
{
    ASSERT_TRUE(backUpInBackground("Autobackup"));
    const QByteArray before = folder.read("Events.xml");
    // Size and time stay the same, so only a comparison of contents can see the change.
    changeOneByte("Events.xml");
    ASSERT_NE(folder.read("Events.xml"), before);
    onDay(2);

    ASSERT_TRUE(backUpInBackground("Autobackup"));

    // A new archive file, not the last one under a new name.
    EXPECT_NE(inode(archive("Tue Autobackup.zip")), inode(archive("Mon Autobackup.zip")));
    Entries entries = readArchive(archive("Tue Autobackup.zip"));
    EXPECT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries["Events.xml"], folder.read("Events.xml"));
    EXPECT_EQ(entries["Zov.ini"], "OWNER,me\r\n");
    EXPECT_TRUE(
        entries["log.txt"].contains(("Backup to " + archive("Mon Autobackup.zip") + " complete").toUtf8()));
    EXPECT_EQ(readArchive(archive("Mon Autobackup.zip"))["Events.xml"], before); // the last archive is whole
    EXPECT_TRUE(unzipTests(archive("Tue Autobackup.zip")));
    EXPECT_TRUE(logText().contains(("Backup to " + archive("Tue Autobackup.zip") +
                                    " complete, compressing only the files changed since the backup " +
                                    archive("Mon Autobackup.zip"))
                                       .toUtf8()));
    ASSERT_TRUE(record().has_value());
    EXPECT_EQ(record()->archive, "Tue Autobackup.zip");
}

// Without a record that matches the last archive, the archive is made as it always was.
TEST_F(UnchangedBackupTest, ADamagedRecordOrAMissingOrOtherLastArchiveMakesANormalArchive)
{
    // CutShort drops the record's last five bytes. OtherFiles leaves a record with an archive but
    // no files. ArchiveMissing removes the last archive. ArchiveReplaced puts in its place an
    // archive whose Events.xml has one byte changed.
    enum Damage { CutShort, OtherFiles, ArchiveMissing, ArchiveReplaced };
    for (const Damage damage : {CutShort, OtherFiles, ArchiveMissing, ArchiveReplaced}) {
        SCOPED_TRACE(int(damage));
        QDir(folder.file("Autobackups")).removeRecursively();
        onDay(1);
        ASSERT_TRUE(backUpInBackground("Autobackup"));
        const QString last = archive("Mon Autobackup.zip");
        const QByteArray text = folder.read("Autobackups/Autobackup.last");
        if (damage == CutShort)
            folder.write("Autobackups/Autobackup.last", text.left(text.size() - 5));
        if (damage == OtherFiles)
            folder.write("Autobackups/Autobackup.last", "Zov backup record 1\narchive\tMon Autobackup.zip\n");
        if (damage == ArchiveMissing || damage == ArchiveReplaced) {
            ASSERT_TRUE(QFile::remove(last));
        }
        if (damage == ArchiveReplaced) {
            // Another archive of the same names and sizes, but other bytes.
            int error = 0;
            zip_t* z = zip_open(QFile::encodeName(last).constData(), ZIP_CREATE, &error);
            ASSERT_NE(z, nullptr);
            QByteArray other = folder.read("Events.xml");
            other[1] = '!';
            zip_file_add(z, "Events.xml",
                         zip_source_buffer(z, other.constData(), zip_uint64_t(other.size()), 0),
                         ZIP_FL_ENC_UTF_8);
            ASSERT_EQ(zip_close(z), 0);
        }
        const qsizetype logBefore = logText().size();
        onDay(2);

        ASSERT_TRUE(backUpInBackground("Autobackup"));

        // No damage may lead to the unchanged-files path, whose log lines say "since the backup".
        EXPECT_FALSE(logText().mid(logBefore).contains("since the backup"));
        EXPECT_NE(inode(archive("Tue Autobackup.zip")), inode(last));
        Entries entries = readArchive(archive("Tue Autobackup.zip"));
        EXPECT_EQ(entries.size(), 4u);
        EXPECT_EQ(entries["Events.xml"], folder.read("Events.xml"));
        EXPECT_TRUE(unzipTests(archive("Tue Autobackup.zip")));
        ASSERT_TRUE(record().has_value());
        EXPECT_EQ(record()->archive, "Tue Autobackup.zip");
    }
}

// An event file of a few megabytes, one event edited between two backups: the second archive
// copies the deflated pieces of the first where the events did not change, Info-ZIP's unzip reads
// it whole, and a damaged index only makes the file deflated whole again.
TEST_F(UnchangedBackupTest, AChangedLargeEventFileTakesTheUnchangedPiecesOfTheLastArchive)
{
    // 5000 events of about 490 bytes each make some 2.4 MB. Each description holds a varying
    // number, the edit lands only in event 4000, and the 400 blanks make each event compress well.
    const auto eventFile = [](const QByteArray& edit) {
        QByteArray file = "<?xml version=\"1.0\"?>\n<Zov2>\n";
        for (int i = 0; i < 5000; ++i)
            file += "\t<EVENT>\n\t\t<IDCode>" + QByteArray::number(i) + "</IDCode>\n\t\t<Desc>Call " +
                    QByteArray::number(i * 7919 % 100003) + (i == 4000 ? edit : QByteArray()) +
                    "</Desc>\n\t\t<Owner>Bob</Owner>\n" + QByteArray(400, ' ') + "\n\t</EVENT>\n";
        return file + "</Zov2>\n";
    };
    // The entry's deflated bytes as the archive holds them.
    const auto deflated = [](const QString& path) {
        int error = 0;
        zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
        zip_stat_t st;
        QByteArray bytes;
        if (z && zip_stat(z, "Events.xml", 0, &st) == 0) {
            bytes.resize(qsizetype(st.comp_size));
            zip_file_t* f = zip_fopen(z, "Events.xml", ZIP_FL_COMPRESSED);
            zip_fread(f, bytes.data(), st.comp_size);
            zip_fclose(f);
        }
        if (z)
            zip_discard(z);
        return bytes;
    };
    for (const bool damagedIndex : {false, true}) {
        SCOPED_TRACE(damagedIndex);
        QDir(folder.file("Autobackups")).removeRecursively();
        folder.write("Events.xml", eventFile(""));
        onDay(1);
        ASSERT_TRUE(backUpInBackground("Autobackup"));
        const QByteArray index = folder.read("Autobackups/Autobackup.pieces");
        ASSERT_TRUE(index.contains("archive\tMon Autobackup.zip\n"));
        // Cutting the index in half damages it; the second backup must then deflate Events.xml
        // whole and log no taken pieces.
        if (damagedIndex)
            folder.write("Autobackups/Autobackup.pieces", index.left(index.size() / 2));
        folder.write("Events.xml", eventFile(" again"));
        onDay(2);
        const qsizetype logBefore = logText().size();

        ASSERT_TRUE(backUpInBackground("Autobackup"));

        EXPECT_EQ(readArchive(archive("Tue Autobackup.zip"))["Events.xml"], folder.read("Events.xml"));
        EXPECT_EQ(readArchive(archive("Mon Autobackup.zip"))["Events.xml"], eventFile(""));
        EXPECT_TRUE(unzipTests(archive("Tue Autobackup.zip")));
        EXPECT_TRUE(folder.read("Autobackups/Autobackup.pieces").contains("archive\tTue Autobackup.zip\n"));
        // The pieces are deflated as the file deflated whole would be: after the piece before.
        EXPECT_LT(deflated(archive("Tue Autobackup.zip")).size(), folder.read("Events.xml").size() / 20);
        // The first number is the bytes taken from the last archive and the second is the file's
        // size. With an intact index, more than nine tenths must be taken, since only event 4000
        // changed.
        const QRegularExpression taken("; Events.xml: (\\d+) of (\\d+) bytes taken deflated from " +
                                       QRegularExpression::escape(archive("Mon Autobackup.zip")));
        const QRegularExpressionMatch match = taken.match(QString::fromUtf8(logText().mid(logBefore)));
        if (damagedIndex) {
            EXPECT_FALSE(match.hasMatch());
        } else {
            ASSERT_TRUE(match.hasMatch());
            EXPECT_EQ(match.captured(2).toLongLong(), folder.read("Events.xml").size());
            EXPECT_GT(match.captured(1).toLongLong(), match.captured(2).toLongLong() * 9 / 10);
        }
    }
}

// The record reads back what it was written from, and nothing from a text that is not whole.
TEST(BackupRecordTest, ReadsBackItsOwnTextAndNothingFromADamagedOne)
{
    // The path holds a non-ASCII letter and a blank, and the size needs more than 32 bits, so the
    // text must carry both unchanged.
    const BackupRecord::Record record{
        "Mi. Autobackup.zip", {{"/home/bö b/Events.xml", 1234567890123, 0xdeadbeefu}, {"/z/log.txt", 0, 0}}};
    const QByteArray text = BackupRecord::Text(record);
    const std::optional<BackupRecord::Record> read = BackupRecord::Parse(text);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->archive, record.archive);
    ASSERT_EQ(read->files.size(), 2u);
    EXPECT_EQ(read->files[0].path, record.files[0].path);
    EXPECT_EQ(read->files[0].size, record.files[0].size);
    EXPECT_EQ(read->files[0].crc, record.files[0].crc);

    // The damaged texts are: cut by the last byte, empty, missing the first byte, a size that is
    // no number, an archive name leading out of the folder, and a file line without its path.
    for (const QByteArray& damaged : {text.left(text.size() - 1), QByteArray(), text.mid(1),
                                      QByteArray(text).replace("1234567890123", "12x"),
                                      QByteArray(text).replace("Mi. Autobackup.zip", "../x.zip"),
                                      QByteArray(text).replace("\t/z/log.txt", "")})
        EXPECT_FALSE(BackupRecord::Parse(damaged).has_value()) << damaged.constData();
}

class BackupZipFilesTest : public EventsTestBase
{
protected:
    ScopedArchiver fake;
};

TEST_F(BackupZipFilesTest, HandsOverAtMostOneHundredNamesPerCall)
{
    cSHAREDZipFiles zip;
    zip.Setup();
    zip.setZipFileName("/backups/big.zip");
    QStringList all;
    // 250 names make three calls, of 100, 100 and 50 names.
    for (int i = 0; i < 250; ++i) {
        all.append(QStringLiteral("/data/file%1.txt").arg(i));
        zip.AddFile(all.last());
    }

    struct Case
    {
        std::vector<qint32> results;
        qint32 expected;
    } cases[] = {
        {{0, 0, 0}, 0}, {{0, 0, 7}, 7}, {{12, 0, 0}, 12}, // a failed call is not undone by later ones
    };
    // Each call takes the next queued result. A non-zero one is returned even when the calls after
    // it succeed, and all three calls are still made after a failure.
    for (const Case& c : cases) {
        ScopedArchiver calls;
        for (qint32 r : c.results)
            calls->QueueResult(r);
        EXPECT_EQ(zip.MakeZipFile(), c.expected);

        ASSERT_EQ(calls->Calls().size(), 3u);
        QStringList handed;
        for (const FakeArchiver::Call& call : calls->Calls()) {
            EXPECT_EQ(call.zipFile, "/backups/big.zip");
            handed += decoded(call.names);
        }
        EXPECT_EQ(calls->Calls()[0].count, 100);
        EXPECT_EQ(calls->Calls()[1].count, 100);
        EXPECT_EQ(calls->Calls()[2].count, 50);
        EXPECT_EQ(handed, all);
    }
}

TEST_F(BackupZipFilesTest, AnEmptyListMakesNoCall)
{
    cSHAREDZipFiles zip;
    zip.Setup();
    EXPECT_EQ(zip.MakeZipFile(), 0);
    EXPECT_TRUE(fake->Calls().empty());
    EXPECT_EQ(zip.ZipFileCount(), 0);
}

TEST_F(BackupZipFilesTest, TheListRefusesDuplicatesInAnyCaseAndUnknownRemovals)
{
    cSHAREDZipFiles zip;
    // Without Setup the placeholder is still listed and goes to the archiver like a name.
    EXPECT_EQ(ErrorOf([&] { zip.AddFile("QUERTY"); }), cSHAREDZipFiles::ErrFileAlreadyListed);
    zip.AddFile("/data/Events.xml");
    try {
        zip.AddFile("/DATA/events.XML");
        FAIL() << "a name listed in another case was added";
    } catch (const RuntimeError& e) {
        // 0x800407D1 and 0x800407D2, read as signed numbers, are the list's already-listed and
        // not-listed errors.
        EXPECT_EQ(e.Number(), int(0x800407D1u));
        EXPECT_EQ(e.Description(), "File is already in Zip List");
        EXPECT_EQ(e.Source(), "CGZip::AddFile");
    }
    // A name listed in another case counts as already listed. The placeholder appears as "querty",
    // and ZipFileCount is 1 with it in the list.
    EXPECT_EQ(zip.Names(), (QStringList{"querty", "/data/Events.xml"}));
    EXPECT_EQ(zip.ZipFileCount(), 1);

    try {
        zip.RemoveFile("/data/Other.xml");
        FAIL() << "an unlisted name was removed";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), int(0x800407D2u));
        EXPECT_EQ(e.Description(), "File is not in Zip List");
        EXPECT_EQ(e.Source(), "CGZip::RemoveFile");
    }
    // Removal also ignores case.
    zip.RemoveFile("/DATA/EVENTS.xml");
    EXPECT_EQ(zip.Names(), QStringList{"querty"});

    zip.MakeZipFile();
    ASSERT_EQ(fake->Calls().size(), 1u);
    EXPECT_EQ(decoded(fake->Calls()[0].names), QStringList{"querty"});
}

TEST_F(BackupZipFilesTest, PassesTheOptionsAndRootFolderAsSet)
{
    cSHAREDZipFiles zip;
    // Before Setup the root folder is a single backslash.
    EXPECT_EQ(zip.RootDirectory(), "\\");
    zip.Setup();
    zip.AddFile("/data/a.txt");
    zip.setZipFileName("/b/a.zip");
    zip.setRecurseFolders(true);
    zip.setUpdatingZip(true);
    zip.setEncrypted(true);
    zip.setIncludeSystemFiles(true);
    zip.setRootDirectory("/home/user/zov");

    zip.MakeZipFile();

    ASSERT_EQ(fake->Calls().size(), 1u);
    const Archiver::ZipOptions& options = fake->Calls()[0].options;
    // Flags are numbered from 1, so flag n sits at position n - 1 of the array, and only Recurse
    // and Update are expected set.
    std::array<qint32, Archiver::ZipOptions::FlagCount> expected{};
    expected[Archiver::ZipOptions::Recurse - 1] = 1;
    expected[Archiver::ZipOptions::Update - 1] = 1;
    EXPECT_EQ(options.flags, expected); // encryption and system files never reach the archiver
    EXPECT_EQ(options.level, 0);
    EXPECT_TRUE(options.date.isEmpty());
    // Linux paths are case-sensitive, so the root folder keeps its case.
    EXPECT_EQ(options.rootDir, "/home/user/zov");
}

TEST_F(BackupZipFilesTest, ZipArchivesOneFile)
{
    cSHAREDZipFiles zip;
    fake->QueueResult(0);
    // The second call's queued result is Archiver::Write, so Zip returns false for it.
    fake->QueueResult(Archiver::Write);

    EXPECT_TRUE(zip.Zip("/b/one.zip", "/data/one.txt"));
    EXPECT_FALSE(zip.Zip("/b/two.zip", "/data/two.txt"));

    ASSERT_EQ(fake->Calls().size(), 2u);
    EXPECT_EQ(decoded(fake->Calls()[1].names), QStringList{"/data/two.txt"});
    EXPECT_EQ(fake->Calls()[1].zipFile, "/b/two.zip");
}

TEST_F(BackupZipFilesTest, KeepsTheMessagesOfTheLastCallCutAtAZeroByte)
{
    cSHAREDZipFiles zip;
    zip.Setup();
    zip.setZipFileName("/b/m.zip");
    // 150 names make two calls, and only the second call's messages are kept.
    for (int i = 0; i < 150; ++i)
        zip.AddFile(QStringLiteral("/data/%1").arg(i));
    fake->QueueOutcome({0, {"first call\n"}, {}});
    fake->QueueOutcome({0, {"  adding: a\n", QByteArray("  adding: b\0hidden", 18), "\n"}, {}});

    zip.MakeZipFile();

    EXPECT_EQ(zip.GetLastMessage(), "  adding: a\n  adding: b\n");
    // The callbacks decline a password and leave the archive without a comment.
    EXPECT_EQ(fake->Calls()[0].passwordResult, 1);
    EXPECT_EQ(fake->Calls()[0].comment, QByteArray());
    // Each of the two calls initialises the archiver and sets its options once.
    EXPECT_EQ(fake->InitCalls(), 2);
    EXPECT_EQ(fake->OptionCalls(), 2);
}

TEST_F(BackupZipFilesTest, AnArchiverCallFromAHandlerRunningInsideAnotherIsRefused)
{
    cSHAREDZipFiles zip;
    zip.Setup();
    zip.setZipFileName("/b/outer.zip");
    zip.AddFile("/data/a.txt");
    fake->QueueOutcome({0, {"outer\n"}, {}});
    qint32 nested = -1;
    // The print callback lets window messages through; a timer then starts a second call.
    QTimer::singleShot(0, [&] { nested = mSHAREDZipModule::ZipFiles(1, "/b/inner.zip", {}, 0, 0, 0, "\\"); });
    // The pump runs at most every 0.25 s; each run of this test starts well past the last pass.
    static qint64 fakeMs = Clock::MonotonicMs();
    fakeMs += 10'000'000;
    Clock::SetFakeMonotonic(fakeMs);

    // The outer call still succeeds. The nested one returns FileAlreadyOpen without reaching the
    // archiver, and its error, 55, is the action logged.
    EXPECT_EQ(zip.MakeZipFile(), 0);

    EXPECT_EQ(nested, rterr::FileAlreadyOpen);
    EXPECT_EQ(fake->Calls().size(), 1u);
    EXPECT_EQ(zip.GetLastMessage(), "outer\n");
    EXPECT_EQ(log.CurrentAction(), "Archiver already in use (55) in ZipFiles of module mSHAREDZipModule");
}

TEST_F(BackupZipFilesTest, TheMessageCallbackReadsExactlyTheBytesItIsGiven)
{
    mSHAREDZipModule::ZipFiles(0, "/b/x.zip", {}, 0, 0, 0, "\\"); // starts a fresh message text
    const char buffer[] = {'a', 'b', 'c', 'd', 'e', 'f'};

    // The callback reads only the given length, so only "abc" is taken from the six bytes, and a
    // length of 0 adds nothing; each call returns 0.
    EXPECT_EQ(mSHAREDZipModule::ZipMessageCallback(buffer, 3), 0);
    EXPECT_EQ(mSHAREDZipModule::ZipMessageCallback(buffer + 3, 0), 0);

    EXPECT_EQ(mSHAREDZipModule::ZipMessages(), "abc");
}

} // namespace
