// The share helper: a small process that makes the program's system calls on the shared folder, so
// that a share that hangs holds this process and never a thread of the program.
#include "ShareCallsWire.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
using ShareCallsWire::Op;
using ShareCallsWire::Reply;
using ShareCallsWire::Request;
constexpr int kSocket = ShareCallsWire::kSocket;

bool receive(void* to, size_t size)
{
    return ShareCallsWire::ReceiveAll(kSocket, to, size);
}

bool send(const void* from, size_t size)
{
    return ShareCallsWire::SendAll(kSocket, from, size);
}

bool answer(long long result, int error, const void* bytes = nullptr, size_t size = 0, bool more = false)
{
    const Reply reply{result, result < 0 ? error : 0, std::uint32_t(size), more ? 1 : 0, 0};
    return send(&reply, sizeof reply) && (size == 0 || send(bytes, size));
}

// Only descriptors this helper opened for the program are used: a wrong number never reaches the
// socket.
std::set<int> opened;

bool known(int fd)
{
    if (opened.count(fd))
        return true;
    errno = EBADF;
    return false;
}

int retried(int (*call)(int), int fd)
{
    int r;
    while ((r = call(fd)) != 0 && errno == EINTR) {
    }
    return r;
}

// The names of a folder's entries, a piece at a time, at most `count` in all (none: no bound).
bool list(const std::string& folder, long long count)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!dir) {
        const int err = errno; // before the close
        if (fd >= 0)
            ::close(fd);
        return answer(-1, err);
    }
    std::string names;
    long long listed = 0;
    bool sent = true;
    while (sent && (count <= 0 || listed < count)) {
        const dirent* entry = ::readdir(dir);
        if (!entry)
            break;
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        names.append(entry->d_name).push_back('\0');
        ++listed;
        if (names.size() >= ShareCallsWire::kPiece / 2) {
            sent = answer(0, 0, names.data(), names.size(), true);
            names.clear();
        }
    }
    ::closedir(dir);
    return sent && answer(listed, 0, names.data(), names.size());
}

// Makes the call the request asks for: its result, with errno set as the call left it.
long long call(const Request& r, const std::string& first, const std::string& second, struct stat& st)
{
    switch (r.op) {
    case Op::Open: {
        const int fd = ::open(first.c_str(), r.flags | O_CLOEXEC, mode_t(r.mode));
        if (fd >= 0)
            opened.insert(fd);
        return fd;
    }
    case Op::Close:
        if (!known(r.fd))
            return -1;
        opened.erase(r.fd);
        return ::close(r.fd);
    case Op::Write: {
        if (!known(r.fd))
            return -1;
        ssize_t n;
        while ((n = ::write(r.fd, first.data(), first.size())) < 0 && errno == EINTR) {
        }
        return n;
    }
    case Op::Fstat:
        return known(r.fd) ? ::fstat(r.fd, &st) : -1;
    case Op::Lstat:
        return ::lstat(first.c_str(), &st);
    case Op::Stat:
        return ::stat(first.c_str(), &st);
    case Op::Fsync:
        return known(r.fd) ? retried(::fsync, r.fd) : -1;
    case Op::Fdatasync:
        return known(r.fd) ? retried(::fdatasync, r.fd) : -1;
    case Op::Fchmod:
        return known(r.fd) ? ::fchmod(r.fd, mode_t(r.mode)) : -1;
    case Op::Rename:
        return ::rename(first.c_str(), second.c_str());
    case Op::Unlink:
        return ::unlink(first.c_str());
    case Op::Link:
        return ::linkat(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), r.flags);
    case Op::Read:
    case Op::List:
        break;
    }
    errno = ENOSYS;
    return -1;
}

bool serve(const Request& r, const std::string& first, const std::string& second)
{
    if (r.op == Op::List)
        return list(first, r.count);
    if (r.op == Op::Read) {
        if (!known(r.fd))
            return answer(-1, errno);
        // One buffer for every read: a large file is read a piece at a time, each the same size.
        static std::vector<char> bytes;
        bytes.resize(size_t(std::clamp<long long>(r.count, 0, ShareCallsWire::kPiece)));
        ssize_t n;
        while ((n = ::read(r.fd, bytes.data(), bytes.size())) < 0 && errno == EINTR) {
        }
        const int err = errno;
        return answer(n, err, bytes.data(), n > 0 ? size_t(n) : 0);
    }
    struct stat st = {};
    const long long result = call(r, first, second, st);
    const int err = errno;
    const bool stat = r.op == Op::Fstat || r.op == Op::Lstat || r.op == Op::Stat;
    return answer(result, err, &st, stat && result == 0 ? sizeof st : 0);
}
} // namespace

int main(int argc, char** argv)
{
    // Ends when its socket closes, with the program or at its word. No parent-death signal: that
    // follows the thread that started the helper, and a save's thread may end before its job.
    if (argc != 2 || ::getppid() != std::atoll(argv[1]))
        return 2;
    // Only the socket stays open: nothing of the program's (its lock, its files) is held here.
    ::close_range(kSocket + 1, ~0u, 0);
    Request request;
    std::string first;
    std::string second;
    while (receive(&request, sizeof request)) {
        if (request.first > ShareCallsWire::kPiece + ShareCallsWire::kPath ||
            request.second > ShareCallsWire::kPath)
            return 3;
        first.resize(request.first);
        second.resize(request.second);
        if (!receive(first.data(), first.size()) || !receive(second.data(), second.size()))
            return 0;
        errno = 0;
        if (!serve(request, first, second))
            return 0;
    }
    return 0;
}
