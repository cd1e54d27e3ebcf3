#pragma once
#include <QString>
#include <functional>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

// The one road from the program to the shared folder's file system. A thread that works for the
// share's worker makes its calls through the worker's helper process, which holds the descriptors;
// a share that hangs then holds only that process, which can be killed, never a thread of the
// program. Elsewhere (tests, a program that runs without its helper) the calls are made here.
// Each call answers as the system call of its name does: -1 with errno set when it failed. A
// helper that is gone or was killed fails each call with EIO.
namespace ShareCalls {

class Helper;

// The helper program the share's workers start from now on; `tell` hears once, on the thread
// that starts a helper, why one could not be started (the calls are then made here). An empty
// program: none is started.
void UseHelper(const QString& program, std::function<void(const QString& why)> tell);
// A new helper for a worker; null where no helper is used or it could not be started. It ends when
// the socket to it closes, or by Kill.
std::shared_ptr<Helper> StartHelper();
// Whether it still answers: not killed, its socket not closed.
bool Alive(const Helper& helper);
// Kills the helper: a call waiting for it fails at once, whatever the share does.
void Kill(Helper& helper);
// Kills every helper there is. System calls only, for the very end of the program.
void KillAll() noexcept;

// While it lives, this thread's calls go to `helper` (null: they are made here).
class Using
{
public:
    explicit Using(std::shared_ptr<Helper> helper);
    ~Using();
    Using(const Using&) = delete;
    Using& operator=(const Using&) = delete;

private:
    std::shared_ptr<Helper> before_;
};

int Open(const char* path, int flags, mode_t mode = 0);
int Close(int fd);
ssize_t Read(int fd, void* to, size_t size);
ssize_t Write(int fd, const void* from, size_t size);
int Fstat(int fd, struct stat* st);
int Lstat(const char* path, struct stat* st);
int Stat(const char* path, struct stat* st);
int Fsync(int fd);
int Fdatasync(int fd);
int Fchmod(int fd, mode_t mode);
int Rename(const char* from, const char* to);
int Unlink(const char* path);
int Link(const char* from, const char* to, int flags);
// Hands `name` the folder's entries but "." and "..", at most `count` of them (0: all); false
// with errno set when the folder could not be opened.
bool List(const char* folder, long long count, const std::function<void(std::string_view name)>& name);

} // namespace ShareCalls
