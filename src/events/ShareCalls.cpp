/*
 * Routes file-system calls either straight to the system or, when the calling thread has set a
 * helper through Using, over a socket pair to a spawned helper process that makes them.
 * StartHelper spawns the helper with its socket end on kSocket, then proves it answers with a stat
 * of "/" before handing it out. Each Helper runs one exchange at a time on its socket, marks
 * itself dead on any transport failure, and records its pid in a fixed table so KillAll can signal
 * it. Killed helpers that cannot yet be reaped are kept in a list that the next StartHelper
 * retries. A failure to start is reported once through the callback given to UseHelper; from then
 * on StartHelper returns null and calls run in this process.
 */
#include "ShareCalls.h"

#include "ShareCallsWire.h"

#include <QFile>
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using ShareCallsWire::Op;
using ShareCallsWire::Reply;
using ShareCallsWire::Request;

class ShareCalls::Helper
{
public:
    Helper(pid_t pid, int socket);
    ~Helper();
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;

    // Sends the request and takes the reply: its bytes go to `into` (at most `room`) or, for a
    // listing, to `piece`. -1 with errno EIO when the helper is gone.
    long long Call(const Request& request, std::string_view first, std::string_view second, void* into,
                   size_t room, const std::function<void(std::string_view)>* piece = nullptr);
    bool Alive();
    void Kill();

private:
    bool exchange(const Request& request, std::string_view first, std::string_view second, Reply& reply,
                  void* into, size_t room, const std::function<void(std::string_view)>* piece);
    bool reaped();

    const pid_t pid_;
    const int socket_;
    // Set by Kill or by a failed exchange; once set, each Call fails with EIO without touching the
    // socket.
    std::atomic<bool> dead_{false};
    std::mutex calls_; // one call at a time on the socket
    // Guards reaped_ and the waitpid, so the pid is reaped once and Kill never signals a pid
    // already reaped, which the system may have reused.
    std::mutex reap_;
    bool reaped_ = false;
    // Index in `live`, or -1 when all 64 slots were taken, in which case KillAll never signals
    // this helper.
    int slot_ = -1;
};

namespace {
std::mutex setup;
QString helperProgram;
std::function<void(const QString&)> tellFailure;
// Cleared by UseHelper.
bool failed = false; // told once; the calls are made here from then on

// The helpers alive, for KillAll at the end.
std::array<std::atomic<pid_t>, 64> live{};
// Killed helpers not yet reaped: one held in a share's wait ends only when the share answers.
std::vector<pid_t> unreaped;

// Set and restored by Using; null means each call goes straight to the system.
thread_local std::shared_ptr<ShareCalls::Helper> current;

void reapLeftOnes()
{
    const std::lock_guard lock(setup);
    // Nonzero is either reaped (a pid) or an error such as no such child (-1); both drop the
    // entry, while 0 keeps a still-running helper for a later pass.
    std::erase_if(unreaped, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
}

void tellOnce(const QString& why)
{
    // The callback is copied under the lock and called outside it, so a callback that itself calls
    // UseHelper does not block on the non-recursive `setup`.
    std::function<void(const QString&)> tell;
    {
        const std::lock_guard lock(setup);
        if (failed)
            return;
        failed = true;
        tell = tellFailure;
    }
    if (tell)
        tell(why);
}

// `first` and `second` stay 0 here; exchange fills them from the payload sizes.
Request request(Op op, int fd = -1, long long count = 0, int flags = 0, mode_t mode = 0)
{
    return {op, fd, flags, std::uint32_t(mode), count, 0, 0};
}

int asInt(long long result)
{
    return int(result);
}
} // namespace

ShareCalls::Helper::Helper(pid_t pid, int socket) : pid_(pid), socket_(socket)
{
    // The compare-exchange claims a free slot, so two helpers built at once never take the same
    // one.
    for (size_t i = 0; i < live.size(); ++i) {
        pid_t none = 0;
        if (live[i].compare_exchange_strong(none, pid)) {
            slot_ = int(i);
            break;
        }
    }
}

ShareCalls::Helper::~Helper()
{
    Kill();
    ::close(socket_);
    // A helper still stuck in the share's wait is not yet a zombie to reap; its pid waits in
    // `unreaped` until reapLeftOnes collects it.
    if (!reaped()) {
        const std::lock_guard lock(setup);
        unreaped.push_back(pid_);
    }
}

bool ShareCalls::Helper::reaped()
{
    const std::lock_guard lock(reap_);
    // The slot is freed only once the pid is reaped, so KillAll never hits a reused pid.
    if (!reaped_ && ::waitpid(pid_, nullptr, WNOHANG) != 0) {
        reaped_ = true;
        if (slot_ >= 0)
            live[size_t(slot_)].store(0);
    }
    return reaped_;
}

bool ShareCalls::Helper::Alive()
{
    if (!dead_ && reaped())
        dead_ = true;
    return !dead_;
}

void ShareCalls::Helper::Kill()
{
    // Set before the kill, so a Call that takes the lock after this point fails at once instead of
    // sending.
    dead_ = true;
    {
        const std::lock_guard lock(reap_);
        if (!reaped_)
            ::kill(pid_, SIGKILL);
    }
    // The helper may stay in the share's wait despite the kill; the socket's shutdown lets a call
    // waiting for it go all the same.
    ::shutdown(socket_, SHUT_RDWR);
    // Reaps at once if the kill already ended the helper.
    reaped();
}

bool ShareCalls::Helper::exchange(const Request& request, std::string_view first, std::string_view second,
                                  Reply& reply, void* into, size_t room,
                                  const std::function<void(std::string_view)>* piece)
{
    // The payload sizes travel in the header; the helper exits when `first` exceeds kPiece plus
    // kPath or `second` exceeds kPath.
    Request sent = request;
    sent.first = std::uint32_t(first.size());
    sent.second = std::uint32_t(second.size());
    if (!ShareCallsWire::SendAll(socket_, &sent, sizeof sent) ||
        !ShareCallsWire::SendAll(socket_, first.data(), first.size()) ||
        !ShareCallsWire::SendAll(socket_, second.data(), second.size()))
        return false;
    std::string bytes;
    do {
        // A size above kPiece means the stream is out of step, so the call fails and the helper is
        // marked dead.
        if (!ShareCallsWire::ReceiveAll(socket_, &reply, sizeof reply) || reply.size > ShareCallsWire::kPiece)
            return false;
        if (piece) {
            bytes.resize(reply.size);
            if (!ShareCallsWire::ReceiveAll(socket_, bytes.data(), bytes.size()))
                return false;
            (*piece)(bytes);
        } else if (reply.size > room || !ShareCallsWire::ReceiveAll(socket_, into, reply.size)) {
            return false;
        }
    } while (reply.more);
    return true;
}

long long ShareCalls::Helper::Call(const Request& request, std::string_view first, std::string_view second,
                                   void* into, size_t room,
                                   const std::function<void(std::string_view)>* piece)
{
    // Replies carry no request tag, so two threads sharing a helper must not interleave exchanges.
    const std::lock_guard lock(calls_);
    Reply reply{};
    if (dead_ || !exchange(request, first, second, reply, into, room, piece)) {
        dead_ = true;
        errno = EIO;
        return -1;
    }
    // errno is set even on success; the helper sends 0 there, since it sends an error only for a
    // negative result.
    errno = reply.error;
    return reply.result;
}

void ShareCalls::UseHelper(const QString& program, std::function<void(const QString& why)> tell)
{
    const std::lock_guard lock(setup);
    helperProgram = program;
    tellFailure = std::move(tell);
    // Clearing the flag lets the new program be tried and a new failure be told.
    failed = false;
}

std::shared_ptr<ShareCalls::Helper> ShareCalls::StartHelper()
{
    reapLeftOnes();
    QByteArray program;
    {
        const std::lock_guard lock(setup);
        if (helperProgram.isEmpty() || failed)
            return nullptr;
        program = QFile::encodeName(helperProgram);
    }
    int pair[2];
    // SOCK_CLOEXEC keeps both ends out of other programs this process runs; the child gets its end
    // through the dup2 below.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        tellOnce(QString::fromLocal8Bit(std::strerror(errno)));
        return nullptr;
    }
    // Room for a whole piece and its reply header either way, so that a piece moves in one go.
    for (const int end : pair)
        for (const int option : {SO_SNDBUF, SO_RCVBUF}) {
            const int bytes = int(2 * ShareCallsWire::kPiece);
            ::setsockopt(end, SOL_SOCKET, option, &bytes, sizeof bytes);
        }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pair[1], ShareCallsWire::kSocket);
    // stdin and stdout go to /dev/null, and stderr becomes a copy of stdout.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // Nothing of the program's signal handling: a signal sent to the helper is the helper's.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    // The helper exits with 2 unless this pid equals its parent's.
    const QByteArray parent = QByteArray::number(::getpid());
    char* arguments[] = {program.data(), const_cast<char*>(parent.constData()), nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program.constData(), &actions, &attributes, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pair[1]);
    if (spawned != 0) {
        ::close(pair[0]);
        tellOnce(QString::fromLocal8Bit(program) + QStringLiteral(": ") +
                 QString::fromLocal8Bit(std::strerror(spawned)));
        return nullptr;
    }
    auto helper = std::make_shared<Helper>(pid, pair[0]);
    // A helper that does not come up (a wrong program, a broken copy) is found at once.
    struct stat st;
    // A reply that fails, or a nonzero result, ends this helper: the reset kills it, closes its
    // socket, and queues it for reaping.
    if (helper->Call(request(Op::Stat), "/", {}, &st, sizeof st) != 0) {
        helper.reset();
        tellOnce(QString::fromLocal8Bit(program) + QStringLiteral(": it ended without answering"));
        return nullptr;
    }
    return helper;
}

bool ShareCalls::Alive(const Helper& helper)
{
    // Alive updates dead_ and the reap state, hence the const_cast.
    return const_cast<Helper&>(helper).Alive();
}

void ShareCalls::Kill(Helper& helper)
{
    helper.Kill();
}

void ShareCalls::KillAll() noexcept
{
    // Empty slots hold 0 and are skipped.
    for (auto& pid : live)
        if (const pid_t p = pid.load(); p > 0)
            ::kill(p, SIGKILL);
}

// The previous helper is kept and restored on destruction, so nested Using scopes unwind in order.
ShareCalls::Using::Using(std::shared_ptr<Helper> helper) : before_(std::exchange(current, std::move(helper)))
{
}

ShareCalls::Using::~Using()
{
    current = std::move(before_);
}

int ShareCalls::Open(const char* path, int flags, mode_t mode)
{
    if (!current)
        return ::open(path, flags | O_CLOEXEC, mode);
    return asInt(current->Call(request(Op::Open, -1, 0, flags, mode), path, {}, nullptr, 0));
}

int ShareCalls::Close(int fd)
{
    if (!current)
        return ::close(fd);
    return asInt(current->Call(request(Op::Close, fd), {}, {}, nullptr, 0));
}

ssize_t ShareCalls::Read(int fd, void* to, size_t size)
{
    if (!current)
        return ::read(fd, to, size);
    // Capped at kPiece per call, so a 3 MiB request reads at most 1 MiB (1 << 20) and returns a
    // short count, as a partial read would.
    size = std::min<size_t>(size, ShareCallsWire::kPiece);
    // The wanted size travels in `count`; the helper reads into a buffer of that size, clamped to
    // kPiece.
    return ssize_t(current->Call(request(Op::Read, fd, (long long)size), {}, {}, to, size));
}

ssize_t ShareCalls::Write(int fd, const void* from, size_t size)
{
    if (!current)
        return ::write(fd, from, size);
    // The data travels as the `first` payload, so it is capped at kPiece like a read.
    size = std::min<size_t>(size, ShareCallsWire::kPiece);
    return ssize_t(
        current->Call(request(Op::Write, fd), {static_cast<const char*>(from), size}, {}, nullptr, 0));
}

int ShareCalls::Fstat(int fd, struct stat* st)
{
    if (!current)
        return ::fstat(fd, st);
    return asInt(current->Call(request(Op::Fstat, fd), {}, {}, st, sizeof *st));
}

int ShareCalls::Lstat(const char* path, struct stat* st)
{
    if (!current)
        return ::lstat(path, st);
    return asInt(current->Call(request(Op::Lstat), path, {}, st, sizeof *st));
}

int ShareCalls::Stat(const char* path, struct stat* st)
{
    if (!current)
        return ::stat(path, st);
    return asInt(current->Call(request(Op::Stat), path, {}, st, sizeof *st));
}

int ShareCalls::Fsync(int fd)
{
    if (!current)
        return ::fsync(fd);
    return asInt(current->Call(request(Op::Fsync, fd), {}, {}, nullptr, 0));
}

int ShareCalls::Fdatasync(int fd)
{
    if (!current)
        return ::fdatasync(fd);
    return asInt(current->Call(request(Op::Fdatasync, fd), {}, {}, nullptr, 0));
}

int ShareCalls::Fchmod(int fd, mode_t mode)
{
    if (!current)
        return ::fchmod(fd, mode);
    return asInt(current->Call(request(Op::Fchmod, fd, 0, 0, mode), {}, {}, nullptr, 0));
}

int ShareCalls::Rename(const char* from, const char* to)
{
    if (!current)
        return ::rename(from, to);
    return asInt(current->Call(request(Op::Rename), from, to, nullptr, 0));
}

int ShareCalls::Unlink(const char* path)
{
    if (!current)
        return ::unlink(path);
    return asInt(current->Call(request(Op::Unlink), path, {}, nullptr, 0));
}

int ShareCalls::Link(const char* from, const char* to, int flags)
{
    if (!current)
        return ::linkat(AT_FDCWD, from, AT_FDCWD, to, flags);
    return asInt(current->Call(request(Op::Link, -1, 0, flags), from, to, nullptr, 0));
}

bool ShareCalls::List(const char* folder, long long count,
                      const std::function<void(std::string_view name)>& name)
{
    if (current) {
        // Handed over once the call ended: `name` may make calls of its own.
        std::string names;
        const std::function<void(std::string_view)> piece = [&](std::string_view more) { names += more; };
        // Call holds `calls_` while pieces arrive, so a name callback that made a call from here
        // would block on that same mutex.
        if (current->Call(request(Op::List, -1, count), folder, {}, nullptr, 0, &piece) < 0)
            return false;
        // Names end with a zero byte each; for "a\0bc\0" (size 5) this yields "a", then "bc", then
        // stops at 5. The min also takes a last name that has no zero byte.
        for (size_t at = 0; at < names.size();) {
            const size_t end = std::min(names.find('\0', at), names.size());
            name(std::string_view(names).substr(at, end - at));
            at = end + 1;
        }
        return true;
    }
    // The local listing mirrors the helper's: "." and ".." skipped, `count` at most 0 meaning no
    // bound.
    const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!dir) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    long long listed = 0;
    while (count <= 0 || listed < count) {
        const dirent* entry = ::readdir(dir);
        if (!entry)
            break;
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            name(entry->d_name);
            ++listed;
        }
    }
    ::closedir(dir);
    return true;
}
