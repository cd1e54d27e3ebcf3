#include "ChildProcess.h"
#include "StopSignals.h"

#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace ChildProcess {

void Cancellation::Cancel()
{
    if (cancelled_)
        return;
    cancelled_ = true;
    Q_EMIT CancelRequested();
}

QString Seconds(std::chrono::milliseconds time)
{
    const qint64 seconds =
        std::max<qint64>(1, std::chrono::duration_cast<std::chrono::seconds>(time).count());
    return seconds == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(seconds);
}

bool AddressSpaceCapped()
{
#ifdef ZOV_SANITIZE
    return false;
#else
    return true;
#endif
}

namespace {

constexpr int kChildCrashed = 2;

// The address space the process has mapped now.
qint64 MappedBytes()
{
    long pages = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    return qint64(pages) * sysconf(_SC_PAGESIZE);
}

void LimitChild(qint64 memoryBytes)
{
    // A child ended by its cap leaves no core file of that size behind.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    if (!AddressSpaceCapped() || memoryBytes <= 0)
        return;
    const auto cap = rlim_t(MappedBytes() + memoryBytes);
    const rlimit limit{cap, cap};
    setrlimit(RLIMIT_AS, &limit);
}

// The child holds none of the program's descriptors but the standard ones and its answer's: a
// connection it inherited (a command's caller, who waits for the answer's end) ends when the
// program closes it, however long the child is held in a file system's call.
void CloseInherited(int keep)
{
    const auto closeFrom = [](unsigned first, unsigned last) {
        if (first > last || ::close_range(first, last, 0) == 0)
            return;
        const long most = std::min(::sysconf(_SC_OPEN_MAX), 1L << 16);
        for (long fd = first; fd <= std::min<long>(last, most); ++fd)
            ::close(int(fd));
    };
    closeFrom(3, unsigned(keep) - 1);
    closeFrom(unsigned(keep) + 1, ~0U);
}

[[noreturn]] void RunChild(const std::function<int(int)>& work, int fd, qint64 memoryBytes)
{
    StopSignals::ForChild();
    CloseInherited(fd);
    LimitChild(memoryBytes);
    int code = kChildCrashed;
    try {
        code = work(fd);
    } catch (...) {
    }
    _exit(code);
}

// Room for more of the answer, never more than one byte past its cap.
bool Grow(Answer& answer, quint64 cap, const Memory& memory)
{
    if (answer.capacity > cap)
        return false;
    const quint64 want = std::min(std::max<quint64>(answer.capacity * 2, quint64(1) << 20), cap + 1);
    auto* more = static_cast<unsigned char*>(memory.realloc(answer.data.get(), size_t(want)));
    if (!more)
        return false;
    (void)answer.data.release();
    answer.data.reset(more);
    answer.capacity = want;
    return true;
}

enum class Intake { More, Done, TooLarge };

// Takes what the pipe holds now.
Intake TakeAvailable(int fd, quint64 cap, const Memory& memory, Answer& answer)
{
    for (;;) {
        if (answer.size == answer.capacity && !Grow(answer, cap, memory))
            return Intake::TooLarge;
        const ssize_t n = ::read(fd, answer.data.get() + answer.size, size_t(answer.capacity - answer.size));
        if (n > 0)
            answer.size += quint64(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return Intake::More;
        else
            return Intake::Done;
    }
}

// Takes the answer as it comes, with the window's events going on meanwhile.
End Wait(int fd, const Limits& limits, const Cancellation* cancel, const Memory& memory, Answer& answer)
{
    QEventLoop loop;
    std::optional<End> end;
    const auto finish = [&](End why) {
        if (!end)
            end = why;
        loop.quit();
    };
    QTimer deadline;
    QSocketNotifier readable(fd, QSocketNotifier::Read);
    QObject::connect(&readable, &QSocketNotifier::activated, &loop, [&] {
        const Intake intake = TakeAvailable(fd, quint64(limits.answerBytes), memory, answer);
        if (intake != Intake::More)
            finish(intake == Intake::Done ? End::Exited : End::TooLarge);
        else if (limits.fromLastWord)
            deadline.start(limits.time);
    });
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] { finish(End::TimedOut); });
    if (cancel)
        QObject::connect(cancel, &Cancellation::CancelRequested, &loop, [&] { finish(End::Cancelled); });
    deadline.start(limits.time);
    QTimer overrun;
    overrun.setSingleShot(true);
    QObject::connect(&overrun, &QTimer::timeout, &loop, [&] { finish(End::Overran); });
    if (limits.fromLastWord && limits.most.count() > 0)
        overrun.start(limits.most);
    loop.exec();
    // A loop that the program's end left early counts as stopped by the user.
    return end.value_or(End::Cancelled);
}

} // namespace

Answer Run(const std::function<int(int)>& work, const Limits& limits, const Cancellation* cancel,
           Memory memory)
{
    Answer answer;
    answer.data = std::unique_ptr<unsigned char, MemoryFree>(nullptr, MemoryFree{memory.free});
    if (cancel && cancel->Cancelled())
        return answer;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        answer.end = End::NotStarted;
        return answer;
    }
    // The program's stop signals wait until the child has let go of their handler.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    const pid_t child = fork();
    if (child != 0)
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (child == 0) {
        ::close(fds[0]);
        RunChild(work, fds[1], limits.memoryBytes);
    }
    ::close(fds[1]);
    if (child < 0) {
        ::close(fds[0]);
        answer.end = End::NotStarted;
        return answer;
    }
    fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    // A larger pipe wakes the waiting loop once a megabyte rather than every 64 KB; where the
    // system refuses, the pipe stays as it was.
    (void)fcntl(fds[0], F_SETPIPE_SZ, 1 << 20);
    answer.end = Wait(fds[0], limits, cancel, memory, answer);
    // Ended before its answer is closed, so that it cannot see the closed pipe and exit by itself.
    if (answer.end != End::Exited) {
        kill(child, SIGKILL);
        ::close(fds[0]);
        // A child stuck in a file system's call (a FUSE request its server has taken) ends only
        // once that call returns: it is waited for apart, never by the window.
        std::thread([child] {
            while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
            }
        }).detach();
        return answer;
    }
    ::close(fds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    answer.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return answer;
}

} // namespace ChildProcess
