#include "BlockingMount.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <cstdio>
#include <sys/mount.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {
constexpr long kFuseMagic = 0x65735546;
}

BlockingMount::BlockingMount(const QString& program, const QString& backing, const QString& mountPoint)
    : control_(mountPoint + ".blocked"), mountPoint_(mountPoint)
{
    if (program.isEmpty()) {
        missing_ = "the blocking file system was not built (no libfuse3)";
        return;
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        missing_ = "/dev/fuse cannot be opened here";
        return;
    }
    fs_.setProcessChannelMode(QProcess::MergedChannels);
    fs_.start(program, {backing, control_, mountPoint});
    const QDeadlineTimer deadline(10000);
    while (!mounted() && fs_.state() != QProcess::NotRunning && !deadline.hasExpired())
        QThread::msleep(20);
    if (!mounted())
        missing_ = "the file system could not be mounted over " + mountPoint + ": " +
                   QString::fromLocal8Bit(fs_.readAll()).trimmed();
}

BlockingMount::~BlockingMount()
{
    Unblock();
    unmount();
}

bool BlockingMount::mounted() const
{
    struct statfs st = {};
    return ::statfs(QFile::encodeName(mountPoint_).constData(), &st) == 0 && st.f_type == kFuseMagic;
}

void BlockingMount::Block(std::chrono::seconds bound, const QString& only)
{
    Unblock();
    // Whole when it appears: an empty one for a moment would hold every caller.
    QFile file(control_ + ".new");
    if (file.open(QIODevice::WriteOnly) && !only.isEmpty())
        file.write(QFile::encodeName("/" + only));
    file.close();
    ::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(control_).constData());
    const std::lock_guard lock(mutex_);
    blocked_ = true;
    boundPassed_ = false;
    bound_ = std::thread([this, bound] {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, bound, [this] { return !blocked_; })) {
            boundPassed_ = true;
            QFile::remove(control_);
        }
    });
}

bool BlockingMount::Unblock()
{
    {
        const std::lock_guard lock(mutex_);
        blocked_ = false;
    }
    changed_.notify_all();
    if (bound_.joinable())
        bound_.join();
    QFile::remove(control_);
    return !boundPassed_;
}

// Detached from the folder at once, then stopped: a caller still inside is answered as the
// connection ends.
void BlockingMount::unmount()
{
    if (fs_.state() == QProcess::NotRunning)
        return;
    QProcess::execute("fusermount3", {"-u", "-z", mountPoint_});
    if (mounted())
        ::umount2(QFile::encodeName(mountPoint_).constData(), MNT_DETACH);
    fs_.terminate();
    if (!fs_.waitForFinished(5000)) {
        fs_.kill();
        fs_.waitForFinished(5000);
    }
}
