/*
 * Tests cSharedLogging, which writes timestamped lines to log.txt in the program folder and
 * buffers an action trail that is flushed on the twenty-first entry, on errors, on Shutdown and on
 * destruction. The fixture fakes both the wall clock and the monotonic clock, so every line's time
 * and the retry back-off can be predicted. Other tests cover the older converter line form,
 * rotation to a single .old copy at the size cap, keeping the file open during a burst of lines,
 * the thousand-entry trail cap, Trap's single entry, and the 0600 mode of the file.
 */
#include "TempProgramFolder.h"
#include "ValuePrint.h"
#include "foundation/Trap.h"
#include "foundation/cSHAREDSubs.h"
#include "foundation/cSharedLogging.h"
#include "foundation/cSharedOSInfo.h"
#include "runtime/Clock.h"
#include "runtime/FileTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

class LogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Clock::Advance moves the faked time forward, so each line's time stamp is the start time
        // plus the advances made so far.
        Clock::SetFakeNow(QDateTime(QDate(2026, 12, 14), QTime(14, 3, 22)));
        Clock::SetFakeMonotonic(1000000);
    }
    void TearDown() override
    {
        SetProgramLog(nullptr);
        Clock::Reset();
    }
    // The final CRLF is dropped before splitting, so an empty file gives an empty list rather than
    // one blank line.
    QStringList lines(const QString& name = "log.txt") const
    {
        QString text = QString::fromLatin1(folder.read(name));
        if (text.endsWith("\r\n"))
            text.chop(2);
        return text.isEmpty() ? QStringList() : text.split("\r\n");
    }

    TempProgramFolder folder;
};

// A fresh start writes six header lines before the message. Each line begins with the log's file
// number and the time.
TEST_F(LogTest, FreshLogHasTheSixHeaderLinesThenTheMessage)
{
    cSharedLogging log(folder.path());
    log.LogEvent("Zov Startup", true);
    const QString exe = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    const QStringList expected = {
        "1 14:03:22, Log file created ",
        "1 14:03:22, Operating System: " + cSharedOSInfo().fOSName(),
        "1 14:03:22, App: " + exe,
        "1 14:03:22, Version: " + cSHAREDSubs().AppVersion(),
        "1 14:03:22, Curdir: " + QDir::currentPath(),
        "1 14:03:22, App path: " + folder.path(),
        "1 14:03:22, Zov Startup",
    };
    EXPECT_EQ(lines(), expected);
    EXPECT_EQ(log.CurrentLogFilename(), folder.file("log.txt"));
    EXPECT_TRUE(folder.read("log.txt").endsWith("Zov Startup\r\n"));
}

// The converter form writes no header. A fresh start there discards "old line" from the earlier
// call.
TEST_F(LogTest, TheConvertersOlderLogHasOneLineACallAndNoHeader)
{
    cSharedLogging log(folder.path());
    log.setForm(cSharedLogging::Form::Converter);
    log.LogEvent("old line");
    log.LogEvent("first", true);
    log.LogEvent("second");
    // 50602 is the number of seconds after midnight at 14:03:22: 14*3600 + 3*60 + 22.
    const QString blanks13(13, ' ');
    EXPECT_EQ(lines(),
              QStringList({"14:03:22  50602" + blanks13 + "first", "14:03:22  50602" + blanks13 + "second"}));

    // The time, a blank, the seconds with a blank for the sign and one after, then the next zone.
    const std::vector<std::pair<QTime, QString>> cases = {
        {QTime(0, 0, 0), "00:00:00  0" + QString(3, ' ') + "x"},
        {QTime(0, 0, 5, 500), "00:00:05  5.5" + QString(15, ' ') + "x"}, // 14 columns used: the next zone
        {QTime(14, 3, 22, 250), "14:03:22  50602.25" + QString(10, ' ') + "x"},
        {QTime(23, 59, 59, 990), "23:59:59  86399.99" + QString(10, ' ') + "x"},
    };
    // Zones are 14 columns wide, counted from the start of the line. For zero: 9 columns for the
    // time and a blank, 1 for the sign, "0", and 1 blank after make 12, so 2 more blanks pad to
    // 14, giving 3 in all. For 5.5 the count already reaches 14, so the text moves on to the
    // 28-column zone.
    for (const auto& [time, line] : cases)
        EXPECT_EQ(cSharedLogging::OlderLogLine("x", time), line) << line.toStdString();
}

TEST_F(LogTest, LaterLinesAppendAndANewStartReplacesTheOldLog)
{
    {
        cSharedLogging log(folder.path());
        log.LogEvent("Zov Startup", true);
        // 61 seconds on from 14:03:22 gives the 14:04:23 in the line checked below.
        Clock::Advance(61000);
        log.LogEvent("second");
        EXPECT_EQ(lines().size(), 8);
        EXPECT_EQ(lines().last(), "1 14:04:23, second");
    }
    cSharedLogging next(folder.path());
    next.LogEvent("Zov Startup", true);
    // Destroying the first log and starting a fresh one replaces the file, leaving only the header
    // and the new startup line.
    EXPECT_EQ(lines().size(), 7);
    EXPECT_FALSE(lines().join("\n").contains("second"));
}

// A flood of lines (a peer's list of names touched again and again) costs at most the cap twice
// over: the full log becomes the one older copy, and the newest lines are always in the log.
TEST_F(LogTest, AFullLogBecomesTheOneOlderCopyAndANewLogStarts)
{
    constexpr qint64 kCap = 64 * 1024;
    const QString line(100, QLatin1Char('x'));
    // 4000 lines of about 100 bytes each far exceed the 64 KiB cap, so the log rotates several
    // times. Each rotation overwrites the one .old copy, and each new file starts with its own
    // header.
    for (const bool burst : {false, true}) {
        SCOPED_TRACE(burst ? "lines in bursts" : "a line at a time");
        cSharedLogging log(folder.path());
        log.setSizeCap(kCap);
        log.LogEvent("Zov Startup", true);
        for (int n = 0; n < 4000; ++n) {
            if (burst)
                log.LogEvents({line, line, line, QString::number(n)});
            else
                log.LogEvent(QString::number(n) + line);
        }
        ASSERT_TRUE(QFileInfo::exists(folder.file("log.txt.old")));
        EXPECT_FALSE(QFileInfo::exists(folder.file("log.txt.old.old")));
        for (const char* name : {"log.txt", "log.txt.old"}) {
            EXPECT_LE(QFileInfo(folder.file(name)).size(), kCap) << name;
            EXPECT_TRUE(lines(name).first().endsWith("Log file created ")) << name;
        }
        // In burst mode each batch ends with the bare number, so the last line ends with ", 3999".
        EXPECT_TRUE(lines().last().endsWith(burst ? ", 3999" : ", 3999" + line));
        struct stat st = {};
        ASSERT_EQ(::stat(QFile::encodeName(folder.file("log.txt")).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
}

// The number at the start of each line is the file number the log was opened under. With number 1
// already held by another file, the log gets 2.
TEST_F(LogTest, LineCarriesTheNumberOfTheFileItWasWrittenThrough)
{
    cSharedLogging log(folder.path());
    const int other = FileTable::Instance().Open(folder.file("other.txt"), FileTable::Mode::Output);
    ASSERT_EQ(other, 1);
    log.LogEvent("while another file is open");
    FileTable::Instance().Close(other);
    EXPECT_EQ(lines(), QStringList({"2 14:03:22, while another file is open"}));
}

// How many descriptors of this process are open on the file.
int OpenDescriptors(const QString& path)
{
    const QString target = QFileInfo(path).absoluteFilePath();
    int open = 0;
    // Each entry under /proc/self/fd is a link to an open file, so counting the links that resolve
    // to the log's path counts its open descriptors.
    for (const QFileInfo& fd :
         QDir("/proc/self/fd").entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
        if (fd.symLinkTarget() == target)
            ++open;
    return open;
}

// During a burst the log stays open on one descriptor, yet each line can be read back at once. A
// log erased in the meantime is recreated without a header, and the posted event that runs in the
// event loop closes the file.
TEST_F(LogTest, ABurstOfLinesOpensTheLogOnceWritesEachLineAtOnceAndClosesWhenTheEventLoopRuns)
{
    cSharedLogging log(folder.path());
    log.LogEvent("Zov Startup", true);
    for (int i = 0; i < 3; ++i) {
        Clock::Advance(1000);
        log.LogEvent(QString("No file for user %1").arg(i));
        // Each iteration advances one second, so line i is stamped 14:03:23 plus i.
        EXPECT_EQ(lines().last(), QString("1 14:03:2%1, No file for user %2").arg(3 + i).arg(i));
        EXPECT_EQ(OpenDescriptors(folder.file("log.txt")), 1);
    }
    EXPECT_EQ(lines().size(), 10);

    // A log erased (or replaced) meanwhile is opened afresh.
    QFile::remove(folder.file("log.txt"));
    Clock::Advance(1000);
    log.LogEvent("after the log was erased");
    EXPECT_EQ(lines(), QStringList({"1 14:03:26, after the log was erased"}));
    EXPECT_EQ(OpenDescriptors(folder.file("log.txt")), 1);

    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(OpenDescriptors(folder.file("log.txt")), 0);
}

// The sub adds " in P", the module adds " of module M", and debug entries get a "DBG: " prefix.
TEST_F(LogTest, TrailEntryTexts)
{
    struct Case
    {
        const char* text;
        const char* sub;
        const char* module;
        bool debug;
        const char* expected;
    } cases[] = {
        {"x", "", "", false, "x"},
        {"x", "P", "", false, "x in P"},
        {"x", "", "M", false, "x of module M"},
        {"x", "P", "M", false, "x in P of module M"},
        {"x", "P", "M", true, "DBG: x in P of module M"},
    };
    cSharedLogging log(folder.path());
    EXPECT_EQ(log.CurrentAction(), "");
    for (const auto& c : cases) {
        if (c.debug)
            log.AddDebug(c.text, c.sub, c.module);
        else
            log.AddAction(c.text, c.sub, c.module);
        EXPECT_EQ(log.CurrentAction(), c.expected);
    }
    // Logging is switched off so the pending entries are not written out when the log is
    // destroyed.
    log.setNOLOGGING(true);
}

// Twenty entries stay in memory. The direct line is written at once, and the twenty-first entry
// flushes the whole trail after it, each entry keeping the time at which it was added.
TEST_F(LogTest, TrailIsWrittenOnTheTwentyFirstEntryWithEachEntrysOwnTime)
{
    cSharedLogging log(folder.path());
    log.LogEvent("Zov Startup", true);
    for (int i = 1; i <= 20; ++i) {
        log.AddAction(QString("entry %1").arg(i));
        Clock::Advance(1000);
    }
    EXPECT_EQ(lines().size(), 7) << "twenty entries stay in memory";
    log.LogEvent("direct line");
    log.AddAction("entry 21");
    const QStringList all = lines();
    ASSERT_EQ(all.size(), 7 + 1 + 21);
    EXPECT_EQ(all[7], "1 14:03:42, direct line");
    EXPECT_EQ(all[8], "1 14:03:22, entry 1");
    EXPECT_EQ(all[27], "1 14:03:41, entry 20");
    EXPECT_EQ(all[28], "1 14:03:42, entry 21");
    EXPECT_EQ(log.PendingActions(), 0);
    EXPECT_EQ(log.CurrentAction(), "");
}

// LogError writes the error line, with its code and standard description, ahead of the flushed
// trail. That line names the module without the word "module".
TEST_F(LogTest, LogErrorWritesTheErrorLineBeforeTheTrailThatLedToIt)
{
    cSharedLogging log(folder.path());
    log.AddAction("step one", "LoadDB", "clsDbXml");
    log.LogError(RuntimeError(53), "LoadDB", "clsDbXml");
    EXPECT_EQ(lines(), QStringList({"1 14:03:22, Error 53 (File not found) in LoadDB of clsDbXml",
                                    "1 14:03:22, step one in LoadDB of module clsDbXml"}));
}

// Shutdown flushes the trail. An entry added afterwards is still written when the object is
// destroyed.
TEST_F(LogTest, ShutdownAndDestructionWriteWhatIsLeft)
{
    {
        cSharedLogging log(folder.path());
        log.AddAction("a");
        log.Shutdown();
        EXPECT_EQ(lines(), QStringList({"1 14:03:22, a"}));
        log.AddAction("b");
    }
    EXPECT_EQ(lines(), QStringList({"1 14:03:22, a", "1 14:03:22, b"}));
}

// With logging off, no file is created and new entries are ignored. The one entry added before
// stays pending and is not flushed.
TEST_F(LogTest, NoLoggingTouchesNothing)
{
    cSharedLogging log(folder.path());
    log.AddAction("kept");
    log.setNOLOGGING(true);
    log.LogEvent("Zov Startup", true);
    log.AddAction("ignored");
    log.LogError(RuntimeError(5), "x", "y");
    log.WriteActionsToLog();
    EXPECT_FALSE(QFileInfo::exists(folder.file("log.txt")));
    EXPECT_EQ(log.PendingActions(), 1);
    EXPECT_EQ(log.CurrentAction(), "kept");
}

// Overriding the log name into a missing folder keeps only the file name and places it in the
// program folder. A folder that exists is used as given.
TEST_F(LogTest, OverrideIntoAMissingFolderKeepsTheNameInTheProgramFolder)
{
    cSharedLogging log(folder.path());
    log.OverrideLogFilename(folder.file("missing/other.log"));
    EXPECT_EQ(log.CurrentLogFilename(), folder.file("other.log"));
    QDir(folder.path()).mkdir("there");
    log.OverrideLogFilename(folder.file("there/x.log"));
    log.LogEvent("hello");
    EXPECT_EQ(lines("there/x.log"), QStringList({"1 14:03:22, hello"}));
}

TEST_F(LogTest, UnwritableLogNeverThrowsAndRetriesWithBackOff)
{
    cSharedLogging log(folder.path());
    // The first override falls back to the program folder, so the folder is created and the
    // override repeated before the folder is removed, which leaves the log pointing at a missing
    // folder.
    log.OverrideLogFilename(folder.file("later/log.txt"));
    // OverrideLogFilename moved it into the program folder; point it at a missing folder directly.
    QDir(folder.path()).mkdir("later");
    log.OverrideLogFilename(folder.file("later/log.txt"));
    QDir(folder.file("later")).removeRecursively();

    EXPECT_NO_THROW(log.LogEvent("lost line"));
    for (int i = 0; i < 21; ++i)
        log.AddAction(QString("e%1").arg(i));
    // The flush on the twenty-first entry fails, so all twenty-one entries are kept.
    EXPECT_EQ(log.PendingActions(), 21) << "the flush failed and the entries wait";

    QDir(folder.path()).mkdir("later");
    log.AddAction("e21");
    EXPECT_FALSE(QFileInfo::exists(folder.file("later/log.txt"))) << "no retry before the back-off ends";
    // After the one-second back-off ends, the next entry retries the flush. The file then gets e0
    // through e22, 23 lines, while the lost line is never written.
    Clock::Advance(1001);
    log.AddAction("e22");
    EXPECT_EQ(log.PendingActions(), 0);
    EXPECT_EQ(lines("later/log.txt").size(), 23);
}

// At most a thousand entries are kept, and the oldest are dropped first. The count of dropped
// entries is written as the first line of the next flush.
TEST_F(LogTest, TrailKeepsTheNewestThousandAndSaysHowManyWereDropped)
{
    cSharedLogging log(folder.path());
    QDir(folder.path()).mkdir("gone");
    log.OverrideLogFilename(folder.file("gone/log.txt"));
    QDir(folder.file("gone")).removeRecursively();
    for (int i = 0; i < 1100; ++i)
        log.AddAction(QString("e%1").arg(i));
    EXPECT_EQ(log.PendingActions(), 1000);
    EXPECT_EQ(log.DroppedActions(), 100);
    QDir(folder.path()).mkdir("gone");
    log.Shutdown();
    const QStringList all = lines("gone/log.txt");
    ASSERT_EQ(all.size(), 1001);
    EXPECT_EQ(all[0], "1 14:03:22, 100 older entries were dropped from the action trail");
    EXPECT_EQ(all[1], "1 14:03:22, e100");
    EXPECT_EQ(all[1000], "1 14:03:22, e1099");
}

// Trap runs the step and catches the exception, so the rest of the step never runs and the call
// returns false after adding one trail entry. A step that finishes adds nothing. A std::exception
// is reported as an internal error with code 51.
TEST_F(LogTest, TrapAddsOneEntryAndReportsTheStepUndone)
{
    cSharedLogging log(folder.path());
    SetProgramLog(&log);
    int after = 0;
    const bool done = Trap("CopyFile", "cFile", [&] {
        throw RuntimeError(rterr::PathNotFound);
        after = 1;
    });
    EXPECT_FALSE(done);
    EXPECT_EQ(after, 0);
    EXPECT_EQ(log.CurrentAction(), "Path not found (76) in CopyFile of module cFile");
    EXPECT_TRUE(Trap("Fine", "cFile", [] {}));
    EXPECT_EQ(log.PendingActions(), 1);
    Trap("Other", "mod", [] { throw std::runtime_error("boom"); });
    EXPECT_EQ(log.CurrentAction(), "Internal error: boom (51) in Other of module mod");
    log.setNOLOGGING(true);
}

// The log is its owner's alone, however it comes to be: made fresh at start, made by a line or by
// the trail, or there already, open to others, from an older run.
TEST_F(LogTest, TheLogIsCreatedAndKeptForItsOwnerAlone)
{
    // With a umask of 022 a new file would normally get mode 0644, so a mode of 0600 shows the log
    // sets the mode itself. The older log is widened to 0644 to check that an existing file is
    // narrowed as well.
    const mode_t previousMask = ::umask(022);
    const auto modeOf = [&](const QString& path) {
        struct stat st = {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0u;
    };
    const struct
    {
        const char* name;
        std::function<void(cSharedLogging&)> write;
    } cases[] = {
        {"fresh at start", [](cSharedLogging& log) { log.LogEvent("Zov Startup", true); }},
        {"by a line", [](cSharedLogging& log) { log.LogEvent("a line"); }},
        {"by the trail", [](cSharedLogging& log) { log.AddAction("an entry"), log.WriteActionsToLog(); }},
    };
    for (const bool older : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (older ? ", over an older log" : ""));
            TempProgramFolder own;
            if (older) {
                own.write("log.txt", "older\r\n");
                ::chmod(QFile::encodeName(own.file("log.txt")).constData(), 0644);
            }
            cSharedLogging log(own.path());
            c.write(log);
            EXPECT_EQ(modeOf(own.file("log.txt")), 0600u);
            EXPECT_FALSE(own.read("log.txt").isEmpty());
        }
    ::umask(previousMask);
}

} // namespace
