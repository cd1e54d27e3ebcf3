/*
 * Runs a FUSE program that mounts a backing folder over a mount point and steers it through
 * control files named after the mount point: ".blocked", ".failing", ".refusing" and ".slow". Each
 * control file is written under a ".new" name and renamed into place, so it appears whole. The
 * constructor sets missing_ with a reason when no mount can be made. Block starts a thread that
 * lifts the block after a bound, and Unblock joins that thread and reports whether the bound
 * passed. The destructor clears every control file before it unmounts and stops the program.
 */
#include "BlockingMount.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {
// Compared with statfs's f_type to tell a mounted FUSE file system from the plain folder
// underneath.
constexpr long kFuseMagic = 0x65735546;
}

namespace {
// Started by fork and exec, not QProcess: Qt's start of a program shares the parent's memory for
// a moment, which ThreadSanitizer takes for a fork, and then refuses the test's later threads.
pid_t spawn(const QList<QByteArray>& args, const QByteArray& output)
{
    // The pointers refer into args' buffers, which stay alive until execvp has copied them.
    std::vector<char*> argv;
    for (const QByteArray& a : args)
        argv.push_back(const_cast<char*>(a.constData()));
    argv.push_back(nullptr);
    // O_CLOEXEC keeps this descriptor out of the exec'd program, while the dup2 copies made for
    // stdout and stderr stay open across exec.
    const int out = ::open(output.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // A test program that dies takes the file system with it, which then unmounts itself.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (out >= 0) {
            ::dup2(out, STDOUT_FILENO);
            ::dup2(out, STDERR_FILENO);
        }
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    if (out >= 0)
        ::close(out);
    return pid;
}
} // namespace

BlockingMount::BlockingMount(const QString& program, const QString& backing, const QString& mountPoint)
    : control_(mountPoint + ".blocked"), mountPoint_(mountPoint), output_(mountPoint + ".output")
{
    // An empty program path means the FUSE program was not built; no process is started.
    if (program.isEmpty()) {
        missing_ = "the blocking file system was not built (no libfuse3)";
        return;
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        missing_ = "/dev/fuse cannot be opened here";
        return;
    }
    fs_ = spawn({QFile::encodeName(program), QFile::encodeName(backing), QFile::encodeName(control_),
                 QFile::encodeName(mountPoint)},
                QFile::encodeName(output_));
    // Polls every 20 ms for up to 10 s, stopping early if the program has already exited.
    const QDeadlineTimer deadline(10000);
    while (!mounted() && running() && !deadline.hasExpired())
        QThread::msleep(20);
    // The program's own output is folded into the reason given in missing_.
    if (!mounted()) {
        QFile said(output_);
        said.open(QIODevice::ReadOnly);
        missing_ = "the file system could not be mounted over " + mountPoint + ": " +
                   QString::fromLocal8Bit(said.readAll()).trimmed();
    }
}

BlockingMount::~BlockingMount()
{
    // Blocked or failing callers are released before the unmount, so no request is left waiting on
    // the old control files.
    Unblock();
    Mend();
    Refuse(0);
    Pace(std::chrono::microseconds(0));
    unmount();
}

bool BlockingMount::running()
{
    // Reaps a child that has exited and forgets its pid, so later calls never signal a pid that
    // has been reused.
    if (fs_ > 0 && ::waitpid(fs_, nullptr, WNOHANG) == fs_)
        fs_ = -1;
    return fs_ > 0;
}

bool BlockingMount::mounted() const
{
    struct statfs st = {};
    return ::statfs(QFile::encodeName(mountPoint_).constData(), &st) == 0 && st.f_type == kFuseMagic;
}

void BlockingMount::Block(std::chrono::seconds bound, const QString& only)
{
    // Joins any earlier bound thread first: assigning to bound_ while it is still joinable would
    // terminate the program.
    Unblock();
    // Whole when it appears: an empty one for a moment would hold every caller.
    QFile file(control_ + ".new");
    // An empty only leaves the file empty; otherwise the file holds the path "/" + only.
    if (file.open(QIODevice::WriteOnly) && !only.isEmpty())
        file.write(QFile::encodeName("/" + only));
    file.close();
    ::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(control_).constData());
    const std::lock_guard lock(mutex_);
    blocked_ = true;
    boundPassed_ = false;
    // Waits up to bound for Unblock; if the time runs out, the thread records that and removes the
    // control file itself, which releases the blocked callers.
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
        // blocked_ is changed under the mutex so the waiting thread's predicate cannot miss the
        // change.
        const std::lock_guard lock(mutex_);
        blocked_ = false;
    }
    changed_.notify_all();
    if (bound_.joinable())
        bound_.join();
    QFile::remove(control_);
    // false when the bound ran out before Unblock was called.
    return !boundPassed_;
}

void BlockingMount::Fail(const QString& only)
{
    QFile file(control_ + ".failing.new");
    if (file.open(QIODevice::WriteOnly))
        file.write(QFile::encodeName("/" + only));
    file.close();
    ::rename(QFile::encodeName(file.fileName()).constData(),
             QFile::encodeName(control_ + ".failing").constData());
}

void BlockingMount::Mend()
{
    QFile::remove(control_ + ".failing");
}

void BlockingMount::Refuse(int osError)
{
    // Zero or a negative number removes the file and ends the refusing.
    if (osError <= 0) {
        QFile::remove(control_ + ".refusing");
        return;
    }
    QFile file(control_ + ".refusing.new");
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray::number(osError));
    file.close();
    ::rename(QFile::encodeName(file.fileName()).constData(),
             QFile::encodeName(control_ + ".refusing").constData());
}

void BlockingMount::Pace(std::chrono::microseconds perKiB)
{
    // A zero or negative pace removes the file, so reads are no longer slowed.
    if (perKiB.count() <= 0) {
        QFile::remove(control_ + ".slow");
        return;
    }
    QFile file(control_ + ".slow.new");
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray::number(qint64(perKiB.count())));
    file.close();
    ::rename(QFile::encodeName(file.fileName()).constData(),
             QFile::encodeName(control_ + ".slow").constData());
}

// Detached from the folder at once, then stopped: a caller still inside is answered as the
// connection ends.
void BlockingMount::unmount()
{
    if (!running())
        return;
    // fusermount3 -u -z detaches the mount lazily; it is waited for before checking.
    const pid_t fusermount = spawn({"fusermount3", "-u", "-z", QFile::encodeName(mountPoint_)}, "/dev/null");
    if (fusermount > 0)
        ::waitpid(fusermount, nullptr, 0);
    // If fusermount3 is missing or fails, the kernel detach is tried directly.
    if (mounted())
        ::umount2(QFile::encodeName(mountPoint_).constData(), MNT_DETACH);
    ::kill(fs_, SIGTERM);
    // Gives the program 5 s to end after SIGTERM, then kills it and reaps it.
    const QDeadlineTimer deadline(5000);
    while (running() && !deadline.hasExpired())
        QThread::msleep(20);
    if (running()) {
        ::kill(fs_, SIGKILL);
        ::waitpid(fs_, nullptr, 0);
    }
}
