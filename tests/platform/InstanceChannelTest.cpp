#include "platform/InstanceChannel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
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
        QFile::setPermissions(runtime.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", previous); }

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
    QByteArray previous;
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
    const QString lockPath = QString(probe.ServerName()).replace(".sock", ".lock");
    // The lock file as a copy leaves it when it dies: a process number nobody runs under.
    QFile stale(lockPath);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("2147483000\nZov2\n" + QHostInfo::localHostName().toUtf8() + "\n");
    stale.close();
    InstanceChannel next(programA.path());
    EXPECT_TRUE(next.TryLock());
}

TEST_F(InstanceChannelTest, TheRuntimeFolderIsPrivate)
{
    const QString folder = InstanceChannel::RuntimeFolder();
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_EQ(QFile::permissions(folder) & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());
}

// Without XDG_RUNTIME_DIR the lock and the socket go to a folder under the user's home, so another
// account that made the temporary folder's name first cannot keep the program from starting.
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
    InstanceChannel first(program.path());
    ASSERT_TRUE(first.TryLock());
    ASSERT_TRUE(first.Listen());
    EXPECT_TRUE(first.ServerName().startsWith(folder + "/"));
    // A second copy of the same user finds the same folder.
    InstanceChannel second(program.path());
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
