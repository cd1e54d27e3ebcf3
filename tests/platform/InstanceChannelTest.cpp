#include "platform/InstanceChannel.h"

#include <QCoreApplication>
#include <QFile>
#include <QHostInfo>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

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
    // The second copy waits for its answer, so it sends from a thread of its own while this
    // thread runs the first copy's event loop.
    std::atomic<bool> done = false, sent = false;
    std::thread sender([&] {
        sent = second.Send("SHOW", 3000);
        done = true;
    });
    const qint64 until = QDateTime::currentMSecsSinceEpoch() + 5000;
    while (!done && QDateTime::currentMSecsSinceEpoch() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    sender.join();
    EXPECT_TRUE(sent) << "the running copy answered";
    EXPECT_EQ(received, "SHOW");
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

} // namespace
