#pragma once
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <sys/socket.h>

// What the program and its share helper say to each other over their socket: a request, the bytes
// it carries, a reply and the bytes it brings back. Both sides are the same build on the same machine.
namespace ShareCallsWire {

enum class Op : std::int32_t {
    Open = 1,
    Close,
    Read,
    Write,
    Fstat,
    Lstat,
    Stat,
    Fsync,
    Fdatasync,
    Fchmod,
    Rename,
    Unlink,
    Link,
    List,
};

// Followed by `first` bytes (a path, or the bytes to write) and `second` bytes (a second path).
struct Request
{
    Op op;
    std::int32_t fd;
    std::int32_t flags;
    std::uint32_t mode;
    std::int64_t count;
    std::uint32_t first;
    std::uint32_t second;
};

// Followed by `size` bytes: what was read, a struct stat, or names each ended by a zero byte. A
// listing comes in several replies; each but the last has `more` set.
struct Reply
{
    std::int64_t result;
    std::int32_t error;
    std::uint32_t size;
    std::int32_t more;
    std::int32_t unused;
};

// The most bytes one request or reply carries: a read or write moves at most this much.
constexpr std::uint32_t kPiece = 1u << 20;
// The most bytes of a path.
constexpr std::uint32_t kPath = 1u << 16;
// The descriptor the helper finds its socket on.
constexpr int kSocket = 3;

// Moves `size` bytes with `step` (a send or a receive) until all went; false once the other side
// is gone or its end was shut down.
template <typename Step> bool Whole(char* p, std::size_t size, Step step)
{
    while (size > 0) {
        const ssize_t n = step(p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

inline bool SendAll(int socket, const void* from, std::size_t size)
{
    return Whole(const_cast<char*>(static_cast<const char*>(from)), size,
                 [socket](const char* p, std::size_t n) { return ::send(socket, p, n, MSG_NOSIGNAL); });
}

// The wait of a call: a socket wait, which a signal, the other side's end and a shutdown all end.
inline bool ReceiveAll(int socket, void* to, std::size_t size)
{
    return Whole(static_cast<char*>(to), size,
                 [socket](char* p, std::size_t n) { return ::recv(socket, p, n, 0); });
}

} // namespace ShareCallsWire
