#include "platform/InstanceChannel.h"
#include "runtime/Clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Each test gets its own runtime folder, so parallel runs never meet.
class InstanceChannelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previous = qgetenv("XDG_RUNTIME_DIR");
        previousCache = qgetenv("XDG_CACHE_HOME");
        QFile::setPermissions(runtime.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    }
    void TearDown() override
    {
        qputenv("XDG_RUNTIME_DIR", previous);
        previousCache.isNull() ? qunsetenv("XDG_CACHE_HOME") : qputenv("XDG_CACHE_HOME", previousCache);
    }

    // A user's folder under A whose path leaves no room for a socket's name.
    QString DeepFolder() const
    {
        const QString deep = programA.path() + "/" + QString(100, 'd');
        QDir().mkpath(deep);
        return deep;
    }

    // The file in the user's folder that names a socket elsewhere, as the running copy writes it.
    static void writeRecord(const QString& userFolder, const QByteArray& named)
    {
        QFile record(userFolder + "/.zov2.where");
        ASSERT_TRUE(record.open(QIODevice::WriteOnly | QIODevice::Truncate));
        record.write(named);
    }

    // The second copy waits for its answer, so it sends from a thread of its own while this
    // thread runs the first copy's event loop.
    static void SendWhileRunning(const std::function<void()>& send)
    {
        std::atomic<bool> done = false;
        std::thread sender([&] {
            send();
            done = true;
        });
        const qint64 until = QDateTime::currentMSecsSinceEpoch() + 5000;
        while (!done && QDateTime::currentMSecsSinceEpoch() < until)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        sender.join();
    }

    QTemporaryDir runtime;
    QTemporaryDir programA, programB;
    QByteArray previous, previousCache;
};

TEST_F(InstanceChannelTest, TheFirstCopyHoldsTheLockAndTakesTheSecondCopysCommand)
{
    InstanceChannel first(programA.path());
    ASSERT_TRUE(first.TryLock());
    ASSERT_TRUE(first.Listen());
    QString received;
    QObject::connect(&first, &InstanceChannel::CommandReceived, [&](const QString& c) { received = c; });

    InstanceChannel second(programA.path());
    EXPECT_FALSE(second.TryLock()) << "a live copy holds the lock";
    bool sent = false;
    SendWhileRunning([&] { sent = second.Send("SHOW", 3000); });
    EXPECT_TRUE(sent) << "the running copy answered";
    EXPECT_EQ(received, "SHOW");
}

TEST_F(InstanceChannelTest, ACommandTheRunningCopyAnswersGetsItsTextBack)
{
    InstanceChannel first(programA.path());
    ASSERT_TRUE(first.TryLock());
    ASSERT_TRUE(first.Listen());
    first.SetAnswerer(
        [](const QString& c) { return c == "ASK" ? QByteArray("OK\n3 events\n") : QByteArray(); });
    QStringList received;
    QObject::connect(&first, &InstanceChannel::CommandReceived, [&](const QString& c) { received << c; });

    InstanceChannel second(programA.path());
    std::optional<QByteArray> answer;
    bool shown = false;
    SendWhileRunning([&] {
        answer = second.Ask("ASK", 3000);
        shown = second.Send("SHOW", 3000);
    });
    EXPECT_EQ(answer, QByteArray("OK\n3 events\n"));
    EXPECT_TRUE(shown) << "a command without an answer of its own is taken as before";
    EXPECT_EQ(received, QStringList{"SHOW"});
}

// File names hold whatever the file system allows; the running copy must act on that very file.
TEST_F(InstanceChannelTest, CommandsArriveExactlyAsSentUpToTheCap)
{
    InstanceChannel first(programA.path());
    ASSERT_TRUE(first.TryLock());
    ASSERT_TRUE(first.Listen());
    QStringList received;
    QObject::connect(&first, &InstanceChannel::CommandReceived, [&](const QString& c) { received << c; });

    const QString word = QStringLiteral("ICS-EXPORT ");
    const QString atCap = word + QString(InstanceChannel::kMaxCommandBytes - word.size(), QLatin1Char('x'));
    const QStringList commands = {
        word + "/tmp/a\n b.ics ",
        word + "  /tmp/lead and trail.ics  ",
        word + "/tmp/two\r\nlines\t.ics",
        word + QString::fromUtf8("/tmp/Kalender f\u00FCr Jos\u00E9 \u2013 \u65E5\u672C.ics"),
        atCap,
    };
    InstanceChannel second(programA.path());
    bool allSent = true;
    bool overSent = true;
    SendWhileRunning([&] {
        for (const QString& c : commands)
            allSent = second.Send(c, 3000) && allSent;
        overSent = second.Send(atCap + QLatin1Char('x'), 3000);
    });
    EXPECT_TRUE(allSent);
    EXPECT_FALSE(overSent) << "a command longer than the cap is not cut to fit";
    EXPECT_EQ(received, commands);
}

// Whatever a peer writes that is no whole frame of text, the running copy takes no action on it.
TEST_F(InstanceChannelTest, AMalformedOrOversizedFrameGetsNoAction)
{
    InstanceChannel first(programA.path());
    ASSERT_TRUE(first.TryLock());
    ASSERT_TRUE(first.Listen());
    QStringList received;
    QObject::connect(&first, &InstanceChannel::CommandReceived, [&](const QString& c) { received << c; });

    const auto frame = [](quint32 n, const QByteArray& bytes) {
        return QByteArray(1, char(n >> 24)) + char(n >> 16) + char(n >> 8) + char(n) + bytes;
    };
    const QByteArray big(InstanceChannel::kMaxCommandBytes + 1, 'x');
    const std::pair<const char*, QByteArray> frames[] = {
        {"a length above the cap", frame(quint32(big.size()), big)},
        {"a huge length", frame(0xFFFFFFFFu, "SHOW")},
        {"no UTF-8", frame(5, "SH\xFFOW")},
        {"a NUL", frame(5, QByteArray("SH\0OW", 5))},
        {"the old line form", "SHOW\n"},
    };
    for (const auto& [what, bytes] : frames) {
        QByteArray answer;
        bool dropped = false;
        SendWhileRunning([&] {
            QLocalSocket peer;
            peer.connectToServer(first.ServerName());
            if (!peer.waitForConnected(3000))
                return;
            peer.write(bytes);
            peer.waitForBytesWritten(3000);
            dropped = peer.state() == QLocalSocket::UnconnectedState || peer.waitForDisconnected(3000);
            answer = peer.readAll();
        });
        EXPECT_TRUE(dropped) << what;
        EXPECT_EQ(answer, QByteArray()) << what;
    }
    InstanceChannel second(programA.path());
    bool sent = false;
    SendWhileRunning([&] { sent = second.Send("SHOW", 3000); });
    EXPECT_TRUE(sent) << "the channel still serves well-formed commands";
    EXPECT_EQ(received, QStringList{"SHOW"});
}

TEST_F(InstanceChannelTest, TwoInstallationsNeverMeet)
{
    InstanceChannel a(programA.path()), b(programB.path());
    EXPECT_NE(a.ServerName(), b.ServerName());
    EXPECT_TRUE(a.TryLock());
    EXPECT_TRUE(b.TryLock());
    EXPECT_FALSE(b.Send("SHOW", 200)) << "nobody listens for the second installation";
}

TEST_F(InstanceChannelTest, ALockLeftByACrashedCopyIsTakenOver)
{
    InstanceChannel probe(programA.path());
    // The lock file as a copy leaves it when it dies: a process number nobody runs under.
    QFile stale(probe.LockPath());
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("2147483000\n" + QHostInfo::localHostName().toUtf8() + "\n");
    stale.close();
    InstanceChannel next(programA.path());
    EXPECT_TRUE(next.TryLock());
    EXPECT_EQ(next.LockFault(), "");
    InstanceChannel third(programA.path());
    EXPECT_FALSE(third.TryLock());
    EXPECT_EQ(third.LockFault(), "") << "a live copy holds it: no fault";
    EXPECT_EQ(third.Holder(), "process " + QString::number(::getpid()))
        << "the new holder wrote itself there";
}

// A copy started from ssh or cron, without the desktop session's runtime folder and with a cache
// folder of its own, finds the copy the desktop started: lock and socket are in the user's folder.
TEST_F(InstanceChannelTest, ACopyStartedFromAnotherEnvironmentFindsTheRunningOne)
{
    InstanceChannel first(programA.path());
    ASSERT_TRUE(first.TryLock());
    ASSERT_TRUE(first.Listen());
    EXPECT_EQ(first.LockPath(), programA.path() + "/.zov2.lock");
    EXPECT_EQ(first.ServerName(), programA.path() + "/.zov2.sock");
    EXPECT_TRUE(QDir(runtime.path()).isEmpty()) << "nothing is kept in the session's runtime folder";
    QStringList received;
    QObject::connect(&first, &InstanceChannel::CommandReceived, [&](const QString& c) { received << c; });

    QTemporaryDir otherHome;
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_CACHE_HOME", (otherHome.path() + "/cache").toLocal8Bit());
    InstanceChannel second(programA.path() + "/");
    EXPECT_FALSE(second.TryLock());
    EXPECT_EQ(second.ServerName(), first.ServerName());
    bool sent = false;
    SendWhileRunning([&] { sent = second.Send("SHOW", 3000); });
    EXPECT_TRUE(sent);
    EXPECT_EQ(received, QStringList{"SHOW"});
}

// A user's folder whose path leaves no room for a socket's name: the socket goes to a private
// runtime folder and the user's folder names it; a copy with another environment reads the name.
TEST_F(InstanceChannelTest, AUsersFolderTooDeepForASocketNamesItsSocketElsewhere)
{
    const QString deep = DeepFolder();
    {
        InstanceChannel first(deep);
        ASSERT_TRUE(first.TryLock());
        ASSERT_TRUE(first.Listen());
        EXPECT_TRUE(first.ServerName().startsWith(runtime.path() + "/zov2-"))
            << first.ServerName().toStdString();
        QStringList received;
        QObject::connect(&first, &InstanceChannel::CommandReceived, [&](const QString& c) { received << c; });
        qunsetenv("XDG_RUNTIME_DIR");
        InstanceChannel second(deep);
        EXPECT_EQ(second.ServerName(), first.ServerName());
        bool sent = false;
        SendWhileRunning([&] { sent = second.Send("SHOW", 3000); });
        EXPECT_TRUE(sent);
        EXPECT_EQ(received, QStringList{"SHOW"});
    }
    EXPECT_FALSE(QFile::exists(deep + "/.zov2.where")) << "a copy that ended names no socket";
}

// What the user's folder names is trusted, but the socket's folder is checked again: another
// account that moved a runtime folder away and put its own there would get the command.
TEST_F(InstanceChannelTest, ASocketNamedElsewhereIsReachedOnlyWhenItIsTheUsersOwn)
{
    const QString deep = DeepFolder();
    InstanceChannel first(deep);
    ASSERT_TRUE(first.TryLock());
    ASSERT_TRUE(first.Listen());
    const QString socket = first.ServerName();
    QFile plain(programA.path() + "/plain");
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const struct
    {
        const char* what;
        QByteArray named;
        std::function<void()> spoil, mend;
    } cases[] = {
        {"a folder others can write", socket.toUtf8(),
         [&] { ::chmod(QFile::encodeName(runtime.path()).constData(), 0777); },
         [&] { ::chmod(QFile::encodeName(runtime.path()).constData(), 0700); }},
        {"no socket", (programA.path() + "/plain").toUtf8(), [] {}, [] {}},
        {"a relative name", "zov2.sock", [] {}, [] {}},
        {"a name too long for a socket", "/" + QByteArray(120, 'n'), [] {}, [] {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.spoil();
        writeRecord(deep, c.named);
        InstanceChannel second(deep);
        EXPECT_EQ(second.ServerName(), "");
        EXPECT_FALSE(second.Send("SHOW", 200));
        c.mend();
    }
    writeRecord(deep, socket.toUtf8());
    InstanceChannel second(deep);
    EXPECT_EQ(second.ServerName(), socket) << "the same record, mended, is taken";
}

// A process that cannot end (a thread stuck on a hung network share) holds nothing once it let go:
// a new copy takes the lock and listens while the old one's objects are still there.
TEST_F(InstanceChannelTest, ACopyThatLetGoHoldsNeitherTheLockNorTheSocket)
{
    InstanceChannel old(programA.path());
    ASSERT_TRUE(old.TryLock());
    ASSERT_TRUE(old.Listen());
    old.Release();
    old.Release();
    EXPECT_FALSE(QFile::exists(programA.path() + "/.zov2.sock"));
    InstanceChannel asking(programA.path());
    EXPECT_FALSE(asking.Send("SHOW", 3000)) << "nobody listens";

    InstanceChannel next(programA.path());
    ASSERT_TRUE(next.TryLock());
    ASSERT_TRUE(next.Listen());
    QStringList received;
    QObject::connect(&next, &InstanceChannel::CommandReceived, [&](const QString& c) { received << c; });
    bool sent = false;
    SendWhileRunning([&] { sent = asking.Send("SHOW", 3000); });
    EXPECT_TRUE(sent);
    EXPECT_EQ(received, QStringList{"SHOW"});
}

TEST_F(InstanceChannelTest, ALockFileThatCannotBeOpenedIsAFaultNotARunningCopy)
{
    ASSERT_TRUE(QFile::link(programB.path() + "/elsewhere", programA.path() + "/.zov2.lock"));
    InstanceChannel channel(programA.path());
    EXPECT_FALSE(channel.TryLock());
    EXPECT_TRUE(channel.LockFault().startsWith("cannot be opened: ")) << channel.LockFault().toStdString();
    EXPECT_FALSE(QFile::exists(programB.path() + "/elsewhere")) << "no file is made through a link";
    EXPECT_FALSE(channel.TakesNoWrites()) << "a link is a fault, not a folder without writes";
}

// No copy can write in a folder that takes no writes, so its lock guards nothing there; a lock file
// this user may not write in a folder that takes writes is still a fault. Root writes in any
// folder, so for root the folder is a read-only file system (skipped where none can be mounted).
TEST_F(InstanceChannelTest, AFolderThatTakesNoWritesNeedsNoLock)
{
    const QString readOnly = programA.path() + "/ro";
    ASSERT_TRUE(QDir().mkdir(readOnly));
    const QByteArray path = QFile::encodeName(readOnly);
    const bool root = ::geteuid() == 0;
    if (root ? ::mount("tmpfs", path.constData(), "tmpfs", MS_RDONLY, "size=16k") != 0
             : ::chmod(path.constData(), 0500) != 0)
        GTEST_SKIP() << "no read-only folder can be made here";
    InstanceChannel channel(readOnly);
    EXPECT_FALSE(channel.TryLock());
    EXPECT_TRUE(channel.TakesNoWrites()) << channel.LockFault().toStdString();
    root ? ::umount2(path.constData(), MNT_DETACH) : ::chmod(path.constData(), 0700);
    if (root)
        return;

    QFile lock(programB.path() + "/.zov2.lock");
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.close();
    ASSERT_TRUE(QFile::setPermissions(lock.fileName(), QFileDevice::ReadOwner | QFileDevice::ReadUser));
    InstanceChannel locked(programB.path());
    EXPECT_FALSE(locked.TryLock());
    EXPECT_FALSE(locked.TakesNoWrites());
    EXPECT_FALSE(locked.LockFault().isEmpty());
}

// A copy holding the lock listens only once its events are loaded, which takes many seconds at a
// million events: a later copy keeps asking while the lock is held, and stops as soon as it is free.
TEST_F(InstanceChannelTest, ACopyStillLoadingIsWaitedForWhileItHoldsTheLock)
{
    InstanceChannel running(programA.path());
    ASSERT_TRUE(running.TryLock());
    InstanceChannel later(programA.path());
    Clock::SetFakeMonotonic(0);
    // Each try takes three seconds; the running copy answers after twelve.
    int tries = 0;
    const auto loadedAfter12s = [&] {
        ++tries;
        Clock::Advance(3000);
        return Clock::MonotonicMs() > 12000;
    };
    EXPECT_EQ(later.Reach(loadedAfter12s, InstanceChannel::kStartingPatienceMs),
              InstanceChannel::Reached::Answered);

    tries = 0;
    const auto ending = [&] {
        if (++tries == 2)
            running.Release();
        return false;
    };
    EXPECT_EQ(later.Reach(ending, InstanceChannel::kStartingPatienceMs), InstanceChannel::Reached::LockTaken);
    EXPECT_EQ(tries, 2) << "the lock come free ends the waiting at once";
    Clock::Reset();
}

TEST_F(InstanceChannelTest, TheRuntimeFolderIsPrivate)
{
    const QString folder = InstanceChannel::RuntimeFolder();
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_EQ(QFile::permissions(folder) & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());
}

// Without XDG_RUNTIME_DIR a socket that does not fit in the user's folder goes to a folder under the
// user's home, so another account that made the temporary folder's name first cannot keep the
// program from starting.
class InstanceChannelWithoutRuntimeDir : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* name : {"XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "HOME", "TMPDIR"})
            saved.emplace_back(name, qgetenv(name));
        qunsetenv("XDG_RUNTIME_DIR");
        qunsetenv("XDG_CACHE_HOME");
        qputenv("HOME", home.path().toLocal8Bit());
        qputenv("TMPDIR", temp.path().toLocal8Bit());
    }
    void TearDown() override
    {
        for (const auto& [name, value] : saved)
            value.isNull() ? qunsetenv(name) : qputenv(name, value);
    }

    // The fixed name an earlier fallback used, made first by another account.
    QString squat() const
    {
        const QString taken = temp.path() + "/zov2-" + QString::number(::geteuid());
        QDir().mkdir(taken);
        ::chown(QFile::encodeName(taken).constData(), 65534, 65534);
        return taken;
    }

    QTemporaryDir home, temp, program;
    std::vector<std::pair<const char*, QByteArray>> saved;
};

TEST_F(InstanceChannelWithoutRuntimeDir, AnotherAccountsFolderInTheTemporaryFolderStopsNothing)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another account needs root";
    squat();
    const QString folder = InstanceChannel::RuntimeFolder();
    EXPECT_EQ(folder, home.path() + "/.cache/zov2-runtime");
    EXPECT_EQ(QFileInfo(folder).ownerId(), ::geteuid());
    // A user's folder too deep for a socket's name, so that the runtime folder is used.
    const QString deep = program.path() + "/" + QString(100, 'd');
    ASSERT_TRUE(QDir().mkpath(deep));
    InstanceChannel first(deep);
    ASSERT_TRUE(first.TryLock());
    ASSERT_TRUE(first.Listen());
    EXPECT_TRUE(first.ServerName().startsWith(folder + "/"));
    // A second copy of the same user finds the same socket.
    InstanceChannel second(deep);
    EXPECT_FALSE(second.TryLock());
    EXPECT_EQ(second.ServerName(), first.ServerName());
}

TEST_F(InstanceChannelWithoutRuntimeDir, AFolderUnderTheHomeThatIsNotTheUsersOwnIsNeverUsed)
{
    QDir().mkpath(home.path() + "/.cache/zov2-runtime");
    ::chmod(QFile::encodeName(home.path() + "/.cache/zov2-runtime").constData(), 0777);
    EXPECT_EQ(InstanceChannel::RuntimeFolder(), temp.path() + "/zov2-" + QString::number(::geteuid()));
    if (::geteuid() != 0)
        return;
    squat();
    EXPECT_EQ(InstanceChannel::RuntimeFolder(), QString()) << "no folder of the user's own is left";
}

// A home too deep for a socket's name: the temporary folder's name, when it is the user's own.
TEST_F(InstanceChannelWithoutRuntimeDir, AHomeTooDeepForASocketNameFallsBackToAFolderOfTheUsersOwn)
{
    const QString deep = home.path() + "/" + QString(90, 'h');
    QDir().mkpath(deep);
    qputenv("HOME", deep.toLocal8Bit());
    const QString folder = InstanceChannel::RuntimeFolder();
    EXPECT_EQ(folder, temp.path() + "/zov2-" + QString::number(::geteuid()));
    EXPECT_FALSE(QFileInfo::exists(deep + "/.cache"));
    InstanceChannel channel(program.path());
    ASSERT_TRUE(channel.TryLock());
    EXPECT_TRUE(channel.Listen());
}

} // namespace
