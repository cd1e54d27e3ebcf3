// The real Zov2 program, started in a private program folder on the offscreen platform and
// driven through its files, its single-instance channel and signals.
#include "../events/RecordFixture.h"
#include "../net/LoopbackServer.h"
#include "ArchiveContents.h"
#include "BlockingMount.h"
#include "TempProgramFolder.h"
#include "foundation/EventFileRecord.h"
#include "platform/StopSignals.h"
#include "runtime/HeapRoom.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>
#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray kDentist =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//T//T//EN\r\nBEGIN:VEVENT\r\nUID:1\r\n"
    "SUMMARY:Dentist\r\nDTSTART:20370105T090000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";

class ProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The program beside its resources, as the build lays them out.
        const QDir bin(QStringLiteral(ZOV2_BIN_DIR));
        for (const QString& entry : bin.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            const QString from = bin.filePath(entry);
            if (QFileInfo(from).isDir())
                copyFolder(from, folder.file(entry));
            else
                QFile::copy(from, folder.file(entry));
        }
        QFile::setPermissions(folder.file("Zov2"),
                              QFile::permissions(folder.file("Zov2")) | QFileDevice::ExeOwner);
    }
    void TearDown() override
    {
        for (const int fd : heldLocks)
            ::close(fd);
        for (QProcess* p : running)
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(3000);
            }
        qDeleteAll(running);
    }

    static void copyFolder(const QString& from, const QString& to)
    {
        QDir().mkpath(to);
        for (const QFileInfo& e : QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            if (e.isDir())
                copyFolder(e.filePath(), to + "/" + e.fileName());
            else
                QFile::copy(e.filePath(), to + "/" + e.fileName());
        }
    }

    // The program's environment: a desktop session's, with the test's own folders.
    QProcessEnvironment programEnvironment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        // The user's own folders, never the real home.
        env.insert("HOME", home.path());
        env.insert("XDG_DATA_HOME", home.path() + "/data");
        env.insert("XDG_CONFIG_HOME", home.path() + "/config");
        env.insert(environment);
        return env;
    }

    QProcess* start(QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel)
    {
        auto* p = new QProcess;
        p->setProcessEnvironment(programEnvironment());
        p->setWorkingDirectory(folder.path());
        p->setProcessChannelMode(channels);
        // The signals as a session gives them, whatever the test runner ignores.
        p->setChildProcessModifier([] {
            for (const int signal : {SIGTERM, SIGINT, SIGHUP})
                ::signal(signal, SIG_DFL);
        });
        p->start(folder.file("Zov2"), {});
        EXPECT_TRUE(p->waitForStarted(5000));
        running << p;
        return p;
    }

    // The per-user folder, where a program folder without "Zov.ini" keeps the user's files.
    QString userFolder() const { return home.path() + "/data/brevant"; }

    // The log's texts, in the program folder unless another folder is named.
    QStringList logTexts(const QString& in = {}) const
    {
        QFile file((in.isEmpty() ? folder.path() : in) + "/log.txt");
        QStringList out;
        if (!file.open(QIODevice::ReadOnly))
            return out;
        for (const QString& line : QString::fromLatin1(file.readAll()).split("\r\n", Qt::SkipEmptyParts))
            out << line.section(", ", 1);
        return out;
    }

    // Polls while the program runs on; the deadline only stops a hung run.
    static bool waitFor(const std::function<bool()>& condition)
    {
        const QDeadlineTimer deadline(30000);
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(20);
        }
        return true;
    }
    // Gathers what `p` writes on stderr into `said` until it holds `text`.
    static bool waitForStderr(QProcess* p, QByteArray& said, const QByteArray& text)
    {
        return waitFor([&] {
            p->waitForReadyRead(20);
            said += p->readAllStandardError();
            return said.contains(text);
        });
    }
    bool waitForLog(const QString& text, const QString& in = {}) const
    {
        return waitFor([&] { return logTexts(in).contains(text); });
    }
    // Each file is written whole (temp file and rename), so once it exists it can be read.
    bool waitForFiles(const QStringList& names) const
    {
        return waitFor([&] {
            return std::all_of(names.begin(), names.end(),
                               [&](const QString& n) { return QFile::exists(folder.file(n)); });
        });
    }

    // A private X server on a number of its own. Servers left to pick their number (-displayfd
    // alone) race each other when several start at once, and a client may then find none on the
    // number one of them reported; a number asked for is guarded by its lock file, and a server
    // that finds it taken stops, so the next one is tried.
    static QString startX11(QProcess& server, const QString& xvfb)
    {
        const int first = 100 + int(QCoreApplication::applicationPid() % 400);
        for (int n = first; n < first + 20; ++n) {
            server.start(xvfb, {":" + QString::number(n), "-displayfd", "1", "-nolisten", "tcp", "-noreset",
                                "-screen", "0", "1280x1024x24"});
            const QDeadlineTimer deadline(30000);
            while (!server.canReadLine() && server.state() != QProcess::NotRunning && !deadline.hasExpired())
                server.waitForReadyRead(100);
            if (server.canReadLine())
                return ":" + QString::fromLatin1(server.readLine()).trimmed();
            server.kill();
            server.waitForFinished(3000);
        }
        return {};
    }

    static bool terminate(QProcess* p)
    {
        ::kill(pid_t(p->processId()), SIGTERM);
        return p->waitForFinished(30000) && p->exitStatus() == QProcess::NormalExit;
    }

    void writeSettings(const QByteArray& lines) const { folder.write("Zov.ini", lines); }

    // Runs the program with arguments, in the environment of start() as `change` leaves it, to its end.
    void runCommand(QProcess& p, const QStringList& arguments,
                    const std::function<void(QProcessEnvironment&)>& change = {})
    {
        QProcessEnvironment env = programEnvironment();
        if (change)
            change(env);
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(folder.path());
        p.start(folder.file("Zov2"), arguments);
        ASSERT_TRUE(p.waitForFinished(60000));
    }

    // This test's own process holds the lock `name` in the program folder, as a running copy would
    // that listens nowhere, with its process number written there; until the test ends.
    bool holdLock(const QString& name)
    {
        folder.write(name, QByteArray::number(::getpid()) + "\n");
        const int fd = ::open(QFile::encodeName(folder.file(name)).constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            return false;
        heldLocks << fd;
        return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    }

    // What a test changes in the program's environment beyond the above.
    QProcessEnvironment environment;
    TempProgramFolder folder;
    QTemporaryDir runtime;
    QTemporaryDir home;
    QList<QProcess*> running;
    QList<int> heldLocks;
};

// A program folder without "Zov.ini" is an installation or a build: the user's files go to the
// per-user folder, made owner-only, and nothing is written beside the program.
TEST_F(ProgramTest, AbortedFirstTimeSetupEndsWithoutWritingEventFiles)
{
    const QStringList programFiles = QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QProcess* p = start();
    ASSERT_TRUE(waitForLog("Reminder options not set. First time setup.", userFolder()));
    ASSERT_TRUE(terminate(p));
    EXPECT_FALSE(QFile::exists(userFolder() + "/Events.xml"));
    EXPECT_FALSE(QFile::exists(userFolder() + "/Expired.xml"));
    // Nor an empty settings file: the next start is a first start again, and says so.
    EXPECT_FALSE(QFile::exists(userFolder() + "/Zov.ini"));
    EXPECT_EQ(QFile::permissions(userFolder()), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                    QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), programFiles);
}

TEST_F(ProgramTest, AbortedFirstTimeSetupKeepsASettingsFileThatWasThere)
{
    writeSettings("OWNER,Not Set\r\nNOSOUNDS,-1 \r\n");
    QProcess* p = start();
    ASSERT_TRUE(waitForLog("Reminder options not set. First time setup."));
    ASSERT_TRUE(terminate(p));
    EXPECT_EQ(folder.read("Zov.ini"), "OWNER,Not Set\r\nNOSOUNDS,-1 \r\n");
}

// Each signal that asks the program to end is taken the orderly way, also while a question waits
// for the user: the setup's settings file is written back as it was, and all is written.
TEST_F(ProgramTest, EachStopSignalEndsTheProgramWhileAQuestionIsOpen)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        writeSettings("OWNER,Not Set\r\nNOSOUNDS,-1 \r\n");
        QFile::remove(folder.file("log.txt"));
        QProcess* p = start();
        // The question is asked right after this line, before the event loop runs again.
        ASSERT_TRUE(waitForLog("Reminder options not set. First time setup."));
        ::kill(pid_t(p->processId()), signal);
        ASSERT_TRUE(p->waitForFinished(30000));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0);
        const QString name = signal == SIGTERM ? "SIGTERM" : signal == SIGINT ? "SIGINT" : "SIGHUP";
        EXPECT_TRUE(logTexts().contains("Shutting down on " + name)) << qPrintable(logTexts().join('\n'));
        EXPECT_EQ(folder.read("Zov.ini"), "OWNER,Not Set\r\nNOSOUNDS,-1 \r\n");
    }
}

// The session ends on a disk where the settings file cannot be written: what would have been a
// box that nobody answers goes to the log, and the process ends, saying so by its status.
TEST_F(ProgramTest, ASettingsFileThatCannotBeWrittenDoesNotHoldTheEndOfTheSession)
{
    writeSettings("OWNER,Bob\r\nNOAUTOBACKUPS,True\r\n");
    QProcess* p = start();
    ASSERT_TRUE(waitForLog("Setting main window width and height"));
    // A folder in the file's place: not even the super-user can write the settings there.
    ASSERT_TRUE(QFile::remove(folder.file("Zov.ini")));
    ASSERT_TRUE(QDir().mkdir(folder.file("Zov.ini")));
    ::kill(pid_t(p->processId()), SIGTERM);
    ASSERT_TRUE(p->waitForFinished(30000)) << "the end waits for nobody";
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 1);
    const QStringList log = logTexts();
    EXPECT_TRUE(log.contains("Shutting down on SIGTERM"));
    EXPECT_TRUE(log.contains("Zov2: Your settings file is read-only and I can't change it. Save cancelled. "
                             "[nobody to answer; answered OK]"))
        << qPrintable(log.join('\n'));
    EXPECT_TRUE(log.contains("The settings were not written to " + folder.file("Zov.ini") + "."));
}

TEST_F(ProgramTest, StartUpLogsItsStepsRunsTheExpiryPassAndBacksUp)
{
    writeSettings("OWNER,Bob\r\nSILENTSTART, 0 \r\n");
    // One event past due and gone: the expiry pass moves it to the expired file.
    folder.write("Events.xml", "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n"
                               "<Zov2>\r\n\t<EVENT>\r\n\t\t<IDCode>000123</IDCode>\r\n"
                               "\t\t<Desc>Old%20one</Desc>\r\n\t\t<DueDate>2001-01-01</DueDate>\r\n"
                               "\t\t<Owner>Bob</Owner>\r\n\t\t<Layer>1</Layer>\r\n\t</EVENT>\r\n</Zov2>\r\n");
    QProcess* p = start();
    ASSERT_TRUE(waitForLog("Setting main window width and height"));
    const QStringList log = logTexts();
    const QStringList steps = {"Zov Startup",
                               "Options loaded",
                               "Loading category names",
                               "Shared DB file: Shared_Bob.xml",
                               "Local events loaded",
                               "Expired events loaded",
                               "Loading main form",
                               "Displaying Reminders",
                               "Filling events"};
    qsizetype at = 0;
    for (const QString& s : steps) {
        const qsizetype found = log.indexOf(s, at);
        EXPECT_GE(found, at) << qPrintable(s);
        if (found >= 0)
            at = found;
    }
    // Then the icon, or a word that there is no tray for one.
    const bool icon = log.indexOf("Displaying system tray icon", at) > at;
    const bool noTray = log.indexOf("No system tray; running without an icon", at) > at;
    EXPECT_NE(icon, noTray);
    EXPECT_TRUE(folder.read("Expired.xml").contains("<IDCode>000123</IDCode>"));
    // The local file is written while the window comes up.
    ASSERT_TRUE(waitForLog("Background save of " + folder.file("Events.xml") + " done"));
    EXPECT_FALSE(folder.read("Events.xml").contains("000123"));
    // Its finish waits for the window, however soon the file was written.
    const QString logged = QString::fromLatin1(folder.read("log.txt"));
    EXPECT_LT(logged.indexOf("Setting main window width and height"),
              logged.indexOf("Background save of " + folder.file("Events.xml") + " done"));
    // The automatic backup is written meanwhile, with the files as they were before the pass.
    const QString weekday = QLocale().dayName(QDate::currentDate().dayOfWeek(), QLocale::ShortFormat);
    const QString zipFile = folder.file("Autobackups/" + weekday + " Autobackup.zip");
    ASSERT_TRUE(waitForLog("Backup to " + zipFile + " complete"));
    EXPECT_TRUE(readArchive(zipFile)["Events.xml"].contains("<IDCode>000123</IDCode>"));

    ASSERT_TRUE(terminate(p));
    EXPECT_TRUE(folder.read("Zov.ini").contains("MAINWINDOWWIDTH,")) << "SIGTERM saves the settings";
}

// Docks and task bars match windows to the menu entry by their X11 class, which the entry names.
TEST_F(ProgramTest, ItsWindowsCarryTheClassTheMenuEntryNames)
{
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    const QString xwininfo = QStandardPaths::findExecutable("xwininfo");
    if (xvfb.isEmpty() || xwininfo.isEmpty())
        GTEST_SKIP() << "no Xvfb or xwininfo";
#ifdef __SANITIZE_THREAD__
    // On X11 the program runs on glib, libdbus and xcb, whose threads ThreadSanitizer sees only
    // half of; the window's class is no matter of threads.
    GTEST_SKIP() << "the X11 platform's libraries are not built with ThreadSanitizer";
#endif
    QProcess server;
    const QString display = startX11(server, xvfb);
    ASSERT_FALSE(display.isEmpty());
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("DISPLAY", display);
    // libxkbcommon-x11 copies the keymap's names with strndup past their terminator, which the
    // sanitizers' strict string checks report inside the X11 platform plugin, not in our code.
    if (qEnvironmentVariableIsSet("ASAN_OPTIONS"))
        environment.insert("ASAN_OPTIONS", qEnvironmentVariable("ASAN_OPTIONS") + ":strict_string_checks=0");
    writeSettings("OWNER,Bob\r\nSILENTSTART, 0 \r\n");
    QProcess* p = start();

    // xwininfo lists each window as its title, then its instance and class names.
    QString windows;
    EXPECT_TRUE(waitFor([&] {
        QProcess list;
        list.start(xwininfo, {"-display", display, "-root", "-tree"});
        list.waitForFinished(10000);
        windows = QString::fromUtf8(list.readAllStandardOutput());
        return windows.contains("Brevant 2 - Kestrelon Software");
    })) << qPrintable(windows);
    const QRegularExpression mainWindow(R"re("Brevant 2 - Kestrelon Software[^"]*": \("Zov2" "([^"]*)"\))re");
    const QRegularExpressionMatch found = mainWindow.match(windows);
    ASSERT_TRUE(found.hasMatch()) << qPrintable(windows);
    QFile entry(QStringLiteral(ZOV_SOURCE_DIR "/packaging/example.kestrelon.Brevant.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    EXPECT_TRUE(entry.readAll().contains("\nStartupWMClass=" + found.captured(1).toUtf8() + "\n"))
        << qPrintable(found.captured(1));
    EXPECT_EQ(found.captured(1), "Brevant");

    EXPECT_TRUE(terminate(p));
    server.terminate();
    server.waitForFinished(10000);
}

// A run killed while it wrote the user's shared file may have left its new copy beside it; the
// next start takes that copy away, and no other user's.
TEST_F(ProgramTest, TheStartRemovesTheUnfinishedCopyOfTheUsersSharedFile)
{
    writeSettings("OWNER,Bob\r\nSILENTSTART, 0 \r\n");
    folder.write(".Shared_Bob.xml.k3x9q2", "cut short");
    folder.write(".Shared_Alice.xml.k3x9q2", "Alice's");
    QProcess* p = start();
    ASSERT_TRUE(waitForLog("Local events loaded"));
    EXPECT_TRUE(logTexts().contains("Removed the unfinished copy " + folder.file(".Shared_Bob.xml.k3x9q2")));
    EXPECT_FALSE(QFile::exists(folder.file(".Shared_Bob.xml.k3x9q2")));
    EXPECT_EQ(folder.read(".Shared_Alice.xml.k3x9q2"), "Alice's");
    ASSERT_TRUE(terminate(p));
}

// A shared folder that does not answer holds neither the start nor the window: the copy a cut-short
// save left there goes once the share answers again.
TEST_F(ProgramTest, AShareThatHangsDoesNotHoldTheStart)
{
    QDir(folder.path()).mkdir("net");
    QDir(folder.path()).mkdir("server");
    BlockingMount share(ZOV_BLOCKFS, folder.file("server"), folder.file("net"));
    if (!share.Missing().isEmpty())
        GTEST_SKIP() << share.Missing().toStdString();
    folder.write("server/ZovShared.ini", "Bob\r\n");
    folder.write("server/.Shared_Bob.xml.k3x9q2", "cut short");
    writeSettings("OWNER,Bob\r\nSILENTSTART, 0 \r\nNetworked,-1 \r\nSharedDataPath," +
                  folder.file("net").toUtf8() + "\r\n");
    share.Block();
    QProcess* p = start();
    EXPECT_TRUE(waitForLog("Setting main window width and height")) << qPrintable(logTexts().join('\n'));
    ASSERT_TRUE(share.Unblock()) << "the start waited for the share until the test's bound let it go";
    EXPECT_TRUE(waitFor([&] { return !QFile::exists(folder.file("server/.Shared_Bob.xml.k3x9q2")); }));
    ASSERT_TRUE(terminate(p));
}

// The share's file work is done by a helper process: with the share hanging in the middle of a
// call, SIGTERM ends the program in its orderly way, a new start meanwhile starts, and the killed
// helper goes as soon as the share lets it go.
TEST_F(ProgramTest, AShareThatHangsKeepsNeitherTheEndNorTheNextStartWaiting)
{
#ifdef __SANITIZE_THREAD__
    // After the suite's earlier programs and mounts this process is one of many threads, and the
    // file system this case mounts is started by fork, which ThreadSanitizer then refuses; the
    // ends of processes are no matter of threads.
    GTEST_SKIP() << "ThreadSanitizer refuses the forks of a process with many threads";
#endif
    QDir(folder.path()).mkdir("net");
    QDir(folder.path()).mkdir("server");
    BlockingMount share(ZOV_BLOCKFS, folder.file("server"), folder.file("net"));
    if (!share.Missing().isEmpty())
        GTEST_SKIP() << share.Missing().toStdString();
    folder.write("server/ZovShared.ini", "Bob\r\nAnn\r\n");
    folder.write("server/Shared_Ann.xml", "");
    writeSettings("OWNER,Bob\r\nSILENTSTART, 0 \r\nNetworked,-1 \r\nSharedDataPath," +
                  folder.file("net").toUtf8() + "\r\n");
    const QString ready = "Setting main window width and height";
    share.Block();
    QProcess* first = start();
    ASSERT_TRUE(waitForLog(ready)) << qPrintable(logTexts().join('\n'));
    const auto helpers = [&] {
        QList<pid_t> found;
        for (const QString& pid : QDir("/proc").entryList(QDir::Dirs))
            if (QFileInfo(QFile::symLinkTarget("/proc/" + pid + "/exe")).fileName() == "Zov2-share" &&
                QFile::symLinkTarget("/proc/" + pid + "/exe").startsWith(folder.path()))
                found << pid.toInt();
        return found;
    };
    ASSERT_TRUE(waitFor([&] { return !helpers().isEmpty(); })) << "no helper works on the share";
    ASSERT_TRUE(terminate(first)) << "the program waited for the share until the test's bound let it go";
    EXPECT_NE(first->exitCode(), StopSignals::WatchdogStatus) << "ended by the watchdog";
    EXPECT_TRUE(waitForLog("Shutting down on SIGTERM"));

    // The new start begins a new log.
    QProcess* second = start();
    EXPECT_TRUE(waitFor([&] {
        const QStringList lines = logTexts();
        return lines.contains(ready) && !lines.contains("Shutting down on SIGTERM");
    })) << qPrintable(logTexts().join('\n'));
    ASSERT_TRUE(share.Unblock()) << "the share was held until the test's bound let it go";
    ASSERT_TRUE(terminate(second));
    EXPECT_TRUE(waitFor([&] { return helpers().isEmpty(); })) << "a helper outlived its program";
}

// The user's own files are the user's alone: whatever a start, a save and the automatic backup
// write there is made 0600, an older file open to others too; only the shared file is for others.
TEST_F(ProgramTest, TheFilesAStartASaveAndABackupWriteAreTheUsersAlone)
{
    const auto modeOf = [&](const QString& name) {
        struct stat st = {};
        return ::stat(QFile::encodeName(folder.file(name)).constData(), &st) == 0 ? st.st_mode & 0777 : 0u;
    };
    writeSettings("OWNER,Bob\r\nSILENTSTART,-1 \r\n");
    folder.write("log.txt", "older\r\n");
    folder.write("Events.xml", "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n"
                               "<Zov2>\r\n\t<EVENT>\r\n\t\t<IDCode>000123</IDCode>\r\n"
                               "\t\t<Desc>Old%20one</Desc>\r\n\t\t<DueDate>2001-01-01</DueDate>\r\n"
                               "\t\t<Owner>Bob</Owner>\r\n\t\t<Layer>0</Layer>\r\n\t</EVENT>\r\n</Zov2>\r\n");
    for (const char* name : {"Zov.ini", "log.txt", "Events.xml"})
        ::chmod(QFile::encodeName(folder.file(name)).constData(), 0644);
    const QString weekday = QLocale().dayName(QDate::currentDate().dayOfWeek(), QLocale::ShortFormat);
    const QString zipFile = "Autobackups/" + weekday + " Autobackup.zip";
    QProcess* p = start();
    ASSERT_TRUE(waitForLog("Background save of " + folder.file("Events.xml") + " done"));
    ASSERT_TRUE(waitForLog("Backup to " + folder.file(zipFile) + " complete"));
    ASSERT_TRUE(terminate(p));
    for (const QString& name :
         {QString("Zov.ini"), QString("log.txt"), QString("Events.xml"), QString("Expired.xml"), zipFile}) {
        EXPECT_TRUE(QFile::exists(folder.file(name))) << name.toStdString();
        EXPECT_EQ(modeOf(name), 0600u) << name.toStdString();
    }
    EXPECT_EQ(modeOf("Shared_Bob.xml") & 0044, 0044u) << "the shared file is for the others to read";
}

TEST_F(ProgramTest, AStartUpReportStopsNeitherTheStartNorTheTick)
{
    writeSettings("OWNER,Bob\r\nSILENTSTART, 0 \r\n");
    // A peer's link in place of the user's own shared file: the first save reports it.
    folder.write("elsewhere.xml", "");
    ASSERT_TRUE(QFile::link(folder.file("elsewhere.xml"), folder.file("Shared_Bob.xml")));
    QProcess* p = start();
    EXPECT_TRUE(waitForLog("Setting main window width and height"));
    // The shared export follows the local file's save, which is written while the window comes up.
    EXPECT_TRUE(
        waitForLog("Not writing " + folder.file("Shared_Bob.xml") + ": it is a symbolic link; left as it is"))
        << qPrintable(logTexts().join('\n'));
    ASSERT_TRUE(terminate(p)) << "the report does not hold the program";
}

// The machine sleeps (here: the process is stopped) from before an alarm until after midnight. A
// zone of the test's own puts the program's clock 75 seconds before midnight at the start, as the
// real clock cannot be moved. When it wakes, the alarm fires late, before the new day's pass
// expires its one-off event.
TEST_F(ProgramTest, AnAlarmMissedWhileTheMachineSleptOverMidnightFiresBeforeItsEventExpires)
{
    const QDateTime utc = QDateTime::currentDateTimeUtc();
    int offset = (86400 - 75 - utc.time().msecsSinceStartOfDay() / 1000) % 86400;
    if (offset > 43200)
        offset -= 86400;
    const auto localNow = [offset] { return QDateTime::currentDateTimeUtc().addSecs(offset); };
    const QDate day = localNow().date();
    // POSIX counts the offset west of Greenwich.
    const int west = std::abs(offset);
    environment.insert("TZ", QString("ZOV%1%2:%3:%4")
                                 .arg(offset >= 0 ? '-' : '+')
                                 .arg(west / 3600, 2, 10, QChar('0'))
                                 .arg(west / 60 % 60, 2, 10, QChar('0'))
                                 .arg(west % 60, 2, 10, QChar('0')));
    writeSettings("OWNER,Bob\r\nNOAUTOBACKUPS,True\r\nNOSOUNDS,-1 \r\n");
    folder.write("Events.xml",
                 "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n"
                 "<Zov2>\r\n\t<EVENT>\r\n\t\t<IDCode>000321</IDCode>\r\n"
                 "\t\t<AlarmSet>-1</AlarmSet>\r\n\t\t<AlarmTime>1899-12-30 23:59</AlarmTime>\r\n"
                 "\t\t<Desc>Flight%20check</Desc>\r\n\t\t<DueDate>" +
                     day.toString(Qt::ISODate).toLatin1() +
                     "</DueDate>\r\n"
                     "\t\t<Owner>Bob</Owner>\r\n\t\t<Layer>1</Layer>\r\n\t</EVENT>\r\n</Zov2>\r\n");
    QProcess* p = start();
    ASSERT_TRUE(waitForLog("Setting main window width and height"));
    // The refresh tick starts after this line, and its first comes 30 seconds later.
    ::kill(pid_t(p->processId()), SIGSTOP);
    ASSERT_EQ(localNow().date(), day) << "the start took past midnight";
    QThread::msleep(quint64(std::max<qint64>(
        0, localNow().msecsTo(QDateTime(day.addDays(1), QTime(0, 0, 3), QTimeZone::utc())))));
    ::kill(pid_t(p->processId()), SIGCONT);

    const QRegularExpression late("^Alarm due at 23:59 on .+ fired \\d+ minutes? late: Flight check$");
    ASSERT_TRUE(waitFor([&] { return logTexts().indexOf(late) >= 0; })) << qPrintable(logTexts().join('\n'));
    ASSERT_TRUE(waitFor([&] { return folder.read("Expired.xml").contains("Flight%20check"); }));
    const QStringList log = logTexts();
    EXPECT_LT(log.indexOf(late),
              log.indexOf(QRegularExpression("^Event expired and deleted: .+ Flight check$")));
    ASSERT_TRUE(terminate(p));
}

// A user's folder that another account could have filled is not used at all: nothing is loaded
// from it, nothing written to it, the log included, and the user is told why.
TEST_F(ProgramTest, AUsersFolderThatIsNotTheUsersOwnIsRefusedBeforeAnythingIsReadFromIt)
{
    writeSettings("OWNER,Bob\r\nNOAUTOBACKUPS,True\r\n");
    folder.write("Events.xml", "");
    QTemporaryDir elsewhere;
    const struct
    {
        const char* name;
        std::function<void()> spoil;
        QString refused;
        const char* reason;
    } cases[] = {
        {"a portable copy's folder open to all",
         [&] { ::chmod(QFile::encodeName(folder.path()).constData(), 0777); }, folder.path(),
         "can be written by other users"},
        {"the per-user folder a link", [&] { QFile::link(elsewhere.path(), userFolder()); }, userFolder(),
         "is a link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir().mkpath(home.path() + "/data");
        if (c.refused == userFolder())
            QFile::remove(folder.file("Zov.ini")); // an installation: the per-user folder is used
        c.spoil();
        QProcess* p = start(QProcess::SeparateChannels);
        QByteArray said;
        EXPECT_TRUE(waitForStderr(p, said, "Zov2 does not use it"));
        EXPECT_TRUE(said.contains(("Zov2 keeps your settings and events in the folder " + c.refused +
                                   ", but that folder " + c.reason)
                                      .toUtf8()))
            << said.toStdString();
        EXPECT_FALSE(QFile::exists(c.refused + "/log.txt"));
        EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
        p->kill();
        p->waitForFinished(3000);
        ::chmod(QFile::encodeName(folder.path()).constData(), 0700);
    }
}

// Settings that cannot be read are not taken for a first start: the user is told which file and
// why, and neither a first-time setup nor the end writes the defaults over it.
TEST_F(ProgramTest, ASettingsFileThatCannotBeReadEndsTheStartAndIsLeftAsItIs)
{
    QFile::remove(folder.file("Zov.ini"));
    ASSERT_TRUE(QDir().mkdir(folder.file("Zov.ini")));
    QProcess* p = start(QProcess::SeparateChannels);
    QByteArray said;
    EXPECT_TRUE(waitForStderr(p, said, "start Zov2 again"));
    EXPECT_TRUE(said.contains(("Zov2 could not read your settings file " + folder.file("Zov.ini") +
                               " (it is a folder), so Zov2 leaves it as it is and ends.")
                                  .toUtf8()))
        << said.toStdString();
    EXPECT_FALSE(logTexts().contains("Reminder options not set. First time setup."));
    p->kill();
    p->waitForFinished(3000);
    EXPECT_TRUE(QFileInfo(folder.file("Zov.ini")).isDir());
    EXPECT_TRUE(QDir(folder.file("Zov.ini")).isEmpty());
    EXPECT_FALSE(QFile::exists(folder.file("Events.xml")));
}

// A data folder others can write to gives way to the user's folder, and the user is told once the
// program runs.
TEST_F(ProgramTest, ADataFolderOthersCanWriteIsNotLoadedFrom)
{
    QDir().mkdir(folder.file("data"));
    ::chmod(QFile::encodeName(folder.file("data")).constData(), 0777);
    writeSettings("OWNER,Bob\r\nNOAUTOBACKUPS,True\r\nDATAPATH," + folder.file("data").toUtf8() + "\r\n");
    QProcess* p = start();
    ASSERT_TRUE(waitForLog("Setting main window width and height"));
    const QStringList log = logTexts();
    EXPECT_TRUE(log.contains("Not using the data folder " + folder.file("data") +
                             ": it can be written by other users"));
    EXPECT_TRUE(log.contains("DB file: " + folder.file("Events.xml")));
    ASSERT_TRUE(terminate(p));
    EXPECT_FALSE(QFile::exists(folder.file("data/Events.xml")));
}

// A small memory file system over a folder while it lives, made to fill up; a test skips where the
// machine lets it mount nothing.
class FullDisk
{
public:
    explicit FullDisk(const QString& folder) : folder_(QFile::encodeName(folder))
    {
        QDir().mkpath(folder);
        mounted_ = ::mount("tmpfs", folder_.constData(), "tmpfs", 0, "size=64k,mode=0700") == 0;
    }
    ~FullDisk()
    {
        if (mounted_)
            ::umount2(folder_.constData(), MNT_DETACH);
    }
    bool Mounted() const { return mounted_; }
    // Takes every free byte, so that no file can be written or grow there.
    void Fill()
    {
        QFile filler(QFile::decodeName(folder_) + "/filler");
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Append));
        const QByteArray block(512, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    void Free() { QFile::remove(QFile::decodeName(folder_) + "/filler"); }

private:
    QByteArray folder_;
    bool mounted_ = false;
};

// Changes that a full disk keeps out of the event files are kept beside at the end, however the
// program ends, and the next start takes them in and saves them.
TEST_F(ProgramTest, AFullDiskKeepsTheChangesAsideAtTheEndAndTheNextStartTakesThemIn)
{
    FullDisk disk(folder.file("data"));
    if (!disk.Mounted())
        GTEST_SKIP() << "no memory file system can be mounted here";
    folder.write("data/Events.xml",
                 "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n"
                 "<Zov2>\r\n\t<EVENT>\r\n\t\t<IDCode>000123</IDCode>\r\n"
                 "\t\t<Desc>Old%20one</Desc>\r\n\t\t<DueDate>2001-01-01</DueDate>\r\n"
                 "\t\t<Owner>Bob</Owner>\r\n\t\t<Layer>1</Layer>\r\n\t</EVENT>\r\n</Zov2>\r\n");
    disk.Fill();
    writeSettings("OWNER,Bob\r\nNOAUTOBACKUPS,True\r\nDATAPATH," + folder.file("data").toUtf8() + "\r\n");
    // The start's expiry pass cannot move the event to the expired file, so it stays in the
    // events, and the events' file cannot take the pass's other changes.
    QProcess* p = start();
    ASSERT_TRUE(waitForLog("Setting main window width and height"));
    ASSERT_TRUE(waitForLog("Background save of " + folder.file("data/Events.xml") + " failed"));
    EXPECT_TRUE(waitForLog("Expired events kept in " + folder.file("data/Events.xml") + ": unable to write " +
                           folder.file("data/Expired.xml")));
    ASSERT_TRUE(terminate(p));
    const QStringList kept = QDir(folder.path()).entryList({"*.unsaved"}, QDir::Files);
    EXPECT_EQ(kept, QStringList{"Events.xml." + kept.value(0).section('.', 2, 2) + ".unsaved"})
        << "the expired events hold what their file holds";
    for (const QString& name : kept)
        EXPECT_TRUE(logTexts().contains(
            QString("Events that could not be saved to %1 kept in %2")
                .arg(folder.file(name.startsWith("Events") ? "data/Events.xml" : "data/Expired.xml"),
                     folder.file(name))));
    EXPECT_TRUE(folder.read("data/Events.xml").contains("000123"));

    disk.Free();
    p = start();
    // The log begins anew with each start.
    ASSERT_TRUE(waitFor([&] { return logTexts().filter("Recovery copy taken in: ").size() == 1; }));
    // This start's pass moves the event, and its background save writes the events' file.
    ASSERT_TRUE(waitForLog("Background save of " + folder.file("data/Events.xml") + " done"));
    EXPECT_TRUE(QDir(folder.path()).entryList({"*.unsaved"}, QDir::Files).isEmpty());
    EXPECT_FALSE(folder.read("data/Events.xml").contains("000123")) << qPrintable(logTexts().join('\n'));
    EXPECT_TRUE(folder.read("data/Expired.xml").contains("000123"));
    ASSERT_TRUE(terminate(p));
}

// The share was unmounted between two runs, its mount point left empty: the next start takes it for
// out of reach, writes nothing there and keeps the peers' events of the last load.
TEST_F(ProgramTest, AStartWhileTheShareIsUnmountedWritesNothingIntoTheMountPoint)
{
    QDir(folder.path()).mkdir("net");
    folder.write("net/ZovShared.ini", "Bob\r\nAnn\r\n");
    folder.write("net/Shared_Ann.xml",
                 "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n"
                 "<Zov2>\r\n\t<EVENT>\r\n\t\t<IDCode>000777</IDCode>\r\n"
                 "\t\t<Desc>Ann%27s%20bins</Desc>\r\n\t\t<DueDate>2099-01-01</DueDate>\r\n"
                 "\t\t<Owner>Ann</Owner>\r\n\t\t<SharedEvent>1</SharedEvent>\r\n"
                 "\t\t<Layer>1</Layer>\r\n\t</EVENT>\r\n</Zov2>\r\n");
    writeSettings("OWNER,Bob\r\nNOAUTOBACKUPS,True\r\nNetworked,-1 \r\nSharedDataPath," +
                  folder.file("net").toUtf8() + "\r\n");
    QProcess* p = start();
    ASSERT_TRUE(waitForLog("Setting main window width and height"));
    ASSERT_TRUE(waitFor([&] { return folder.read("SharedPeers.xml").contains("000777"); }));
    ASSERT_TRUE(QFile::exists(folder.file("SharedFolder.dat")));
    ASSERT_TRUE(terminate(p));

    ASSERT_TRUE(QDir(folder.path()).rename("net", "net.away"));
    ASSERT_TRUE(QDir(folder.path()).mkdir("net"));
    p = start();
    ASSERT_TRUE(waitFor([&] { return !logTexts().filter(" cannot be reached: ").isEmpty(); }))
        << qPrintable(logTexts().join('\n'));
    ASSERT_TRUE(waitForLog("Setting main window width and height"));
    EXPECT_TRUE(QDir(folder.file("net")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    EXPECT_TRUE(folder.read("SharedPeers.xml").contains("000777"));
    ASSERT_TRUE(terminate(p));
    EXPECT_TRUE(QDir(folder.file("net")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

TEST_F(ProgramTest, ASecondCopyHandsOverAndEnds)
{
    writeSettings("OWNER,Bob\r\nNOAUTOBACKUPS,True\r\n");
    QProcess* first = start();
    ASSERT_TRUE(waitForLog("Setting main window width and height"));
    // A login entry run twice (or two entries) finds it running and leaves its window alone.
    QProcess atLogin;
    runCommand(atLogin, {"--autostart"});
    EXPECT_EQ(atLogin.exitCode(), 0);
    EXPECT_TRUE(waitForLog("Started again at login; Brevant is already running"));
    EXPECT_FALSE(logTexts().contains("Command passed in: SHOW")) << "the window opened";
    QProcess* second = start();
    ASSERT_TRUE(second->waitForFinished(30000));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(waitForLog("Command passed in: SHOW"));
    EXPECT_EQ(logTexts().count("Zov Startup"), 1) << "the second copy does not restart the log";
    ASSERT_TRUE(terminate(first));
}

// "--import-ics" from ssh or cron (no desktop session's runtime folder, a cache folder of its own)
// while the desktop's copy runs: the running copy imports, so that its next save keeps the event.
TEST_F(ProgramTest, AnImportFromAnotherEnvironmentIsHandedToTheRunningCopy)
{
    writeSettings("OWNER,Bob\r\nNOAUTOBACKUPS,True\r\n");
    folder.write("in.ics", kDentist);
    QProcess* first = start();
    ASSERT_TRUE(waitForLog("Setting main window width and height"));
    QTemporaryDir otherCache;
    QProcess import;
    runCommand(import, {"--import-ics", folder.file("in.ics")}, [&](QProcessEnvironment& env) {
        env.remove("XDG_RUNTIME_DIR");
        env.insert("XDG_CACHE_HOME", otherCache.path());
    });
    EXPECT_EQ(import.exitCode(), 0) << import.readAllStandardError().toStdString();
    const QByteArray out = import.readAllStandardOutput();
    EXPECT_TRUE(out.startsWith("1 event added from in.ics.\n")) << out.toStdString();
    EXPECT_EQ(logTexts().count("DB file: " + folder.file("Events.xml")), 1)
        << "the command did not load the events itself";
    ASSERT_TRUE(terminate(first));
    EXPECT_TRUE(folder.read("Events.xml").contains("Dentist"));
    EXPECT_FALSE(QFile::exists(folder.file(".zov2.sock"))) << "the end takes its socket away";
    EXPECT_TRUE(QDir(otherCache.path()).isEmpty());
}

// A copy that crashed left its lock file and its socket: the next start runs, and takes commands.
TEST_F(ProgramTest, ALockAndASocketLeftByACrashedCopyAreTakenOver)
{
    writeSettings("OWNER,Bob\r\nNOAUTOBACKUPS,True\r\n");
    folder.write(".zov2.lock", "2147483000\nelsewhere\n");
    folder.write(".zov2.sock", "");
    QProcess* first = start();
    ASSERT_TRUE(waitForLog("Setting main window width and height"));
    QProcess* second = start();
    ASSERT_TRUE(second->waitForFinished(30000));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(waitForLog("Command passed in: SHOW"));
    ASSERT_TRUE(terminate(first));
}

// The lock held by a live process that does not answer (one hung in its end, say): a new start and
// an import each say so and end, and nothing in the user's folder is written, the log included.
TEST_F(ProgramTest, ALockHeldByAProcessThatDoesNotAnswerStopsEveryWriter)
{
    writeSettings("OWNER,Bob\r\nNOAUTOBACKUPS,True\r\n");
    folder.write("in.ics", kDentist);
    ASSERT_TRUE(holdLock(".zov2.lock"));
    const QString holder = "(process " + QString::number(::getpid()) + ")";
    const QStringList before = QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);

    QProcess import;
    runCommand(import, {"--import-ics", folder.file("in.ics")});
    EXPECT_EQ(import.exitCode(), 1);
    EXPECT_TRUE(import.readAllStandardError().contains(
        ("a running copy " + holder +
         " holds your events but did not answer within 20 seconds; nothing was "
         "changed")
            .toUtf8()));

    QProcess* p = start(QProcess::SeparateChannels);
    QByteArray said;
    EXPECT_TRUE(waitForStderr(p, said, "once it has ended."));
    EXPECT_TRUE(said.contains(("Zov2 is already running " + holder +
                               " but did not answer within 20 seconds; it may still be loading your events")
                                  .toUtf8()))
        << said.toStdString();
    p->kill();
    p->waitForFinished(3000);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System), before);
    EXPECT_FALSE(QFile::exists(folder.file("log.txt"))) << folder.read("log.txt").toStdString();
}

// A lock file that cannot be opened (here a link, which is never followed) is no proof that no copy
// runs: a start and an import each say why and end.
TEST_F(ProgramTest, ALockFileThatCannotBeOpenedStopsEveryWriter)
{
    writeSettings("OWNER,Bob\r\nNOAUTOBACKUPS,True\r\n");
    folder.write("in.ics", kDentist);
    ASSERT_TRUE(QFile::link(home.path() + "/elsewhere", folder.file(".zov2.lock")));
    const QByteArray why = ("its lock file " + folder.file(".zov2.lock") + " cannot be opened: ").toUtf8();

    QProcess import;
    runCommand(import, {"--import-ics", folder.file("in.ics")});
    EXPECT_EQ(import.exitCode(), 1);
    const QByteArray importSaid = import.readAllStandardError();
    EXPECT_TRUE(importSaid.contains(why)) << importSaid.toStdString();

    QProcess* p = start(QProcess::SeparateChannels);
    QByteArray said;
    EXPECT_TRUE(waitForStderr(p, said, "Zov2 ends without changing anything")) << said.toStdString();
    EXPECT_TRUE(said.contains(why)) << said.toStdString();
    p->kill();
    p->waitForFinished(3000);
    EXPECT_FALSE(QFile::exists(home.path() + "/elsewhere"));
    EXPECT_FALSE(QFile::exists(folder.file("log.txt")));
    EXPECT_FALSE(QFile::exists(folder.file("Events.xml")));
}

// A data folder that takes no writes (here a read-only file system) holds no lock, as no copy can
// write there: the start goes on and says so in the log.
TEST_F(ProgramTest, ADataFolderThatTakesNoWritesStartsWithoutItsLock)
{
    const QByteArray data = QFile::encodeName(folder.file("data"));
    ASSERT_TRUE(QDir().mkpath(folder.file("data")));
    if (::mount("tmpfs", data.constData(), "tmpfs", MS_RDONLY, "size=16k,mode=0700") != 0)
        GTEST_SKIP() << "no read-only file system can be mounted here";
    const auto unmount = qScopeGuard([&] { ::umount2(data.constData(), MNT_DETACH); });
    writeSettings("OWNER,Bob\r\nNOAUTOBACKUPS,True\r\nDATAPATH," + data + "\r\n");
    QProcess* p = start();
    EXPECT_TRUE(waitForLog("Setting main window width and height"));
    EXPECT_TRUE(logTexts().contains("The data folder " + folder.file("data") +
                                    " takes no writes, so Zov2 uses it without its lock"));
    ASSERT_TRUE(terminate(p));
}

// A data folder apart from the user's folder is locked too: another installation with a user's folder
// of its own may name it. Held by a live process, a start and an import each end without writing.
TEST_F(ProgramTest, ADataFolderAnotherCopyRunsOnIsLeftAlone)
{
    ASSERT_TRUE(QDir(folder.path()).mkdir("data"));
    ::chmod(QFile::encodeName(folder.file("data")).constData(), 0700);
    writeSettings("OWNER,Bob\r\nNOAUTOBACKUPS,True\r\nDATAPATH," + folder.file("data").toUtf8() + "\r\n");
    folder.write("in.ics", kDentist);
    ASSERT_TRUE(holdLock("data/.zov2.lock"));
    const QString message = "Another copy of Zov2 (process " + QString::number(::getpid()) +
                            ") runs on the events in the data folder " + folder.file("data") +
                            ". This copy ends without changing anything.";

    QProcess import;
    runCommand(import, {"--import-ics", folder.file("in.ics")});
    EXPECT_EQ(import.exitCode(), 1);
    EXPECT_TRUE(import.readAllStandardError().contains(message.toUtf8()));

    QProcess* p = start(QProcess::SeparateChannels);
    QByteArray said;
    EXPECT_TRUE(waitForStderr(p, said, message.toUtf8())) << said.toStdString();
    p->kill();
    p->waitForFinished(3000);
    EXPECT_TRUE(logTexts().contains(message));
    EXPECT_EQ(QDir(folder.file("data")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{".zov2.lock"});
}

// The running copy holds its data folder's lock while it runs, so another installation naming it ends.
TEST_F(ProgramTest, TheRunningCopyHoldsItsDataFolderUntilItsEnd)
{
    ASSERT_TRUE(QDir(folder.path()).mkdir("data"));
    ::chmod(QFile::encodeName(folder.file("data")).constData(), 0700);
    writeSettings("OWNER,Bob\r\nNOAUTOBACKUPS,True\r\nDATAPATH," + folder.file("data").toUtf8() + "\r\n");
    const auto lockFree = [&] {
        const int fd =
            ::open(QFile::encodeName(folder.file("data/.zov2.lock")).constData(), O_RDWR | O_CLOEXEC);
        const bool free = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (fd >= 0)
            ::close(fd);
        return free;
    };
    QProcess* p = start();
    ASSERT_TRUE(waitForLog("Setting main window width and height"));
    EXPECT_FALSE(lockFree());
    ASSERT_TRUE(terminate(p));
    EXPECT_TRUE(lockFree());
}

TEST_F(ProgramTest, RecordFilesAreConvertedOnce)
{
    writeSettings("OWNER,Bob\r\nNOAUTOBACKUPS,True\r\n");
    folder.write("Events.dat", Join({MainRecord("000042", "Dentist").due(Serial(2099, 1, 1))}));
    QProcess* p = start();
    // The conversion is told in a message box; both files are written before it.
    ASSERT_TRUE(waitForFiles({"Events.xml", "Expired.xml"}));
    EXPECT_TRUE(folder.read("Events.xml").contains("Dentist"));
    ASSERT_TRUE(terminate(p));

    folder.write("Events.dat", Join({MainRecord("000043", "Changed")}));
    // The first run's log holds the line waited for; the wait is for this run's.
    QFile::remove(folder.file("log.txt"));
    QProcess* again = start();
    ASSERT_TRUE(waitForLog("Setting main window width and height"));
    EXPECT_FALSE(folder.read("Events.xml").contains("Changed")) << "converted once only";
    ASSERT_TRUE(terminate(again));
}

// A repeating event taken over whose rule gives no date is named once, in the log and the
// take-over's message, and shows "never due" in the list rather than passing for expired.
TEST_F(ProgramTest, TheTakeOverNamesRepeatingEventsThatNeverFallDue)
{
    writeSettings("OWNER,Bob\r\nNOAUTOBACKUPS,True\r\n");
    using R = EventFileRecord;
    const auto monthly31st = [](const QByteArray& id, const QByteArray& desc, int16_t month) {
        return MainRecord(id, desc)
            .due(Serial(2001, 1, 31))
            .i16(R::Recurring.offset, -1)
            .i16(R::RecurrenceType.offset, 1)
            .i16(R::DayOfMonth.offset, 31)
            .i16(R::MonthNumber.offset, month);
    };
    folder.write("Events.dat", Join({monthly31st("000042", "Rent, no month", 0),
                                     monthly31st("000043", "Rent, every month", 13)}));
    QProcess* p = start();
    ASSERT_TRUE(waitForLog("Setting main window width and height"));
    EXPECT_TRUE(logTexts().contains("Taken over, never falls due: Rent, no month"));
    EXPECT_FALSE(logTexts().contains("Taken over, never falls due: Rent, every month"));
    ASSERT_TRUE(terminate(p));
}

// An event file as the program writes it, with one event or none.
QByteArray EventFile(const QByteArray& id = {}, const QByteArray& desc = {})
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<Zov2>\r\n";
    if (!id.isEmpty())
        text += "\t<EVENT>\r\n\t\t<IDCode>" + id + "</IDCode>\r\n\t\t<Desc>" + desc +
                "</Desc>\r\n\t\t<DueDate>2099-01-01</DueDate>\r\n\t\t<Owner>Bob</Owner>\r\n"
                "\t\t<Layer>1</Layer>\r\n\t</EVENT>\r\n";
    return text + "</Zov2>\r\n";
}

TEST_F(ProgramTest, TheTakeOverKeepsTheExpiredFileAndTheAutomaticBackupHoldsIt)
{
    const struct
    {
        const char* name;
        QByteArray expiredDat;
    } cases[] = {{"no Expired.dat", {}}, {"an older Expired.dat", Join({MainRecord("000077", "Stale")})}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder.file("Autobackups")).removeRecursively();
        QFile::remove(folder.file("Events.xml"));
        QFile::remove(folder.file("log.txt"));
        writeSettings("OWNER,Bob\r\n");
        const QByteArray expired = EventFile("000123", "Kept");
        folder.write("Expired.xml", expired);
        if (!c.expiredDat.isEmpty())
            folder.write("Expired.dat", c.expiredDat);
        folder.write("Events.dat", Join({MainRecord("000042", "Dentist").due(Serial(2099, 1, 1))}));
        QProcess* p = start();
        ASSERT_TRUE(waitFor(
            [&] { return !logTexts().filter(QRegularExpression("^Data automatically zipped")).isEmpty(); }));
        EXPECT_TRUE(folder.read("Events.xml").contains("Dentist"));
        EXPECT_EQ(folder.read("Expired.xml"), expired);
        const QString weekday = QLocale().dayName(QDate::currentDate().dayOfWeek(), QLocale::ShortFormat);
        Entries archive = readArchive(folder.file("Autobackups/" + weekday + " Autobackup.zip"));
        EXPECT_EQ(archive["Expired.xml"], expired);
        EXPECT_TRUE(archive["Events.xml"].contains("Dentist"));
        ASSERT_TRUE(terminate(p));
    }
}

// A program started once before the converted files were copied in left an empty "Events.xml".
TEST_F(ProgramTest, AnEmptyEventFileIsTakenOverFromANewerRecordFileOnly)
{
    const QDateTime now = QDateTime::currentDateTime();
    const struct
    {
        const char* name;
        QByteArray xml;
        QDateTime xmlModified;
        QDateTime datModified;
        bool takenOver;
    } cases[] = {
        {"empty, record file newer", EventFile(), now.addSecs(-3600), now, true},
        {"empty, record file older", EventFile(), now, now.addSecs(-3600), false},
        {"with an event, record file newer", EventFile("000123", "Mine"), now.addSecs(-3600), now, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(folder.file("log.txt"));
        writeSettings("OWNER,Bob\r\nNOAUTOBACKUPS,True\r\n");
        folder.write("Events.xml", c.xml);
        folder.write("Events.dat", Join({MainRecord("000042", "Dentist").due(Serial(2099, 1, 1))}));
        QFile xml(folder.file("Events.xml"));
        ASSERT_TRUE(xml.open(QIODevice::ReadWrite));
        ASSERT_TRUE(xml.setFileTime(c.xmlModified, QFileDevice::FileModificationTime));
        xml.close();
        QFile dat(folder.file("Events.dat"));
        ASSERT_TRUE(dat.open(QIODevice::ReadWrite));
        ASSERT_TRUE(dat.setFileTime(c.datModified, QFileDevice::FileModificationTime));
        dat.close();
        QProcess* p = start();
        ASSERT_TRUE(waitForLog("Autobackups disabled"));
        EXPECT_EQ(folder.read("Events.xml").contains("Dentist"), c.takenOver);
        // The reminder pass may have saved the file again since, with the same events.
        EXPECT_EQ(folder.read("Events.xml").count("<EVENT>"), c.xml.count("<EVENT>") + (c.takenOver ? 1 : 0));
        EXPECT_EQ(folder.read("Events.xml").contains("<Desc>Mine</Desc>"),
                  c.xml.contains("<Desc>Mine</Desc>"));
        ASSERT_TRUE(terminate(p));
    }
}

TEST_F(ProgramTest, TheTakeOverBringsTheUsersOwnSharedEventsAndPublishesThem)
{
    writeSettings("OWNER,Alice\r\nNOAUTOBACKUPS,True\r\n");
    folder.write("Events.dat",
                 Join({MainRecord("000042", "Dentist").due(Serial(2099, 1, 1)).owner("Alice").layer(1)}));
    folder.write("Shared.dat",
                 Join({ConverterRecord("000042", "Meeting", "alice").due(Serial(2099, 1, 1)).layer(2),
                       ConverterRecord("000043", "Lunch", "Bob").due(Serial(2099, 1, 1)).layer(2)}));
    QProcess* p = start();
    ASSERT_TRUE(waitForLog("Autobackups disabled"));
    const QByteArray events = folder.read("Events.xml");
    EXPECT_TRUE(events.contains("Dentist"));
    EXPECT_TRUE(events.contains("Meeting")) << "the user's own shared event, under a new ID";
    EXPECT_FALSE(events.contains("Lunch")) << "another user's event stays with its owner";
    const QByteArray shared = folder.read("Shared_Alice.xml");
    EXPECT_TRUE(shared.contains("Meeting")) << "published by the shared export";
    EXPECT_FALSE(shared.contains("Dentist"));
    EXPECT_FALSE(shared.contains("Lunch"));
    ASSERT_TRUE(terminate(p));
}

// Automatic checks on and the maker's site at a loopback stand-in: the silent check runs once,
// about five seconds after the main window loads, and the day is recorded.
TEST_F(ProgramTest, TheAutomaticUpdateCheckRunsOnceAndRecordsTheDay)
{
    QTemporaryDir site;
    QDir().mkpath(site.path() + "/versions");
    QFile version(site.path() + "/versions/Zov2_current.txt");
    ASSERT_TRUE(version.open(QIODevice::WriteOnly));
    version.write("2.0.0\nhttp://127.0.0.1/Zov2_Upd.exe");
    version.close();
    LoopbackServer server("update_site.py", {folder.file("requests.txt"), site.path()});
    writeSettings("OWNER,Bob\r\nSILENTSTART, -1 \r\nNOAUTOBACKUPS, -1 \r\nDISABLEAUTOUPDATECHECK,False\r\n"
                  "UPDATESITE," +
                  server.Address("").toLatin1() + "\r\n");
    QProcess* p = start();
    ASSERT_TRUE(waitForLog("Already up to date (Available version is 2.0.0)"));
    ASSERT_TRUE(terminate(p));
    const QStringList requests = RecordedRequests(folder.file("requests.txt"));
    ASSERT_EQ(requests.size(), 1);
    EXPECT_TRUE(requests[0].startsWith("/versions/Zov2_current.txt\t"));
    const QDate today = QDate::currentDate();
    const QByteArray settings = folder.read("Zov.ini");
    // The day number, rounded: from noon on it is the next day's.
    const qint64 dayNumber = QDate(1899, 12, 30).daysTo(today) + (QTime::currentTime().hour() >= 12 ? 1 : 0);
    EXPECT_TRUE(settings.contains("LASTUPDATECHECK, " + QByteArray::number(dayNumber)) ||
                settings.contains("LASTUPDATECHECK, " + QByteArray::number(dayNumber + 1)))
        << settings.constData();
}

// Where the system gives huge pages only when asked and its event file is large, the program
// starts over at once as the same process, under its own name, with the allocator told to ask for
// them; a setting of the user's own for the allocator is kept beside it. A small file is loaded by
// the first start: starting over would cost more than it wins.
TEST_F(ProgramTest, TheProgramStartsOverWithTheAllocatorAskingForHugePagesForALargeEventFile)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(__GLIBC__)
    GTEST_SKIP() << "only with the system's own allocator";
#else
    QFile setting("/sys/kernel/mm/transparent_hugepage/enabled");
    if (!setting.open(QIODevice::ReadOnly) || !setting.readAll().contains("[madvise]"))
        GTEST_SKIP() << "this system does not give huge pages only when asked";
    writeSettings("OWNER,Bob\r\nSILENTSTART, -1 \r\nNOAUTOBACKUPS, -1 \r\n");
    // One event, and blank lines up to the size that pays for starting over.
    QByteArray large = EventFile("000001", "Dentist");
    large.insert(large.indexOf("</Zov2>"), QByteArray(qsizetype(kStartOverFrom), '\n'));
    const struct
    {
        const char* name;
        QByteArray events;
        QString before;
        bool startsOver;
    } cases[] = {
        {"small file", EventFile("000001", "Dentist"), {}, false},
        {"large file", large, {}, true},
        {"large file, a setting of the user's", large, QStringLiteral("glibc.malloc.perturb=0"), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        folder.write("Events.xml", c.events);
        QFile::remove(folder.file("log.txt"));
        environment.remove("GLIBC_TUNABLES");
        if (!c.before.isEmpty())
            environment.insert("GLIBC_TUNABLES", c.before);
        QProcess* p = start();
        ASSERT_TRUE(waitForLog("Setting main window width and height"));
        const QString proc = "/proc/" + QString::number(p->processId());
        QFile environ(proc + "/environ"), name(proc + "/comm");
        ASSERT_TRUE(environ.open(QIODevice::ReadOnly) && name.open(QIODevice::ReadOnly));
        // Some versions of the allocator cut the setting into its parts in place as they read it.
        const QByteArray variables = environ.readAll();
        const auto holds = [&](char between) {
            return variables.contains(
                "GLIBC_TUNABLES=" + (c.before.isEmpty() ? "" : c.before.toLatin1() + between) +
                "glibc.malloc.hugetlb=1");
        };
        EXPECT_EQ(holds(':') || holds('\0'), c.startsOver) << variables.toStdString();
        EXPECT_EQ(name.readAll().trimmed(), "Zov2");
        EXPECT_TRUE(logTexts().contains("Local events loaded"));
        ASSERT_TRUE(terminate(p));
    }
#endif
}

} // namespace
