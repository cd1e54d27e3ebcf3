#pragma once
#include <QString>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <sys/types.h>
#include <thread>

// The blocking test file system (blockfs.c) mounted over a folder while it lives: it shows a
// backing folder, and while blocked every look, listing, open, read and write there waits, as on a
// share whose server stopped answering. Its end always lets the callers go, unmounts and stops it.
class BlockingMount
{
public:
    // `program` is the built file system, empty where libfuse was not found.
    BlockingMount(const QString& program, const QString& backing, const QString& mountPoint);
    ~BlockingMount();
    BlockingMount(const BlockingMount&) = delete;
    BlockingMount& operator=(const BlockingMount&) = delete;

    // Empty when mounted; else why not (for the test's skip).
    QString Missing() const { return missing_; }

    // Holds every caller from now on, or only those on the file `only` (a name in the mount). After
    // `bound` the mount lets them go by itself, so a test whose call waits fails in place of hanging.
    void Block(std::chrono::seconds bound = std::chrono::seconds(60), const QString& only = {});
    // Lets the callers go; false when the bound had already done it.
    bool Unblock();
    // Looks at the file `only` (a name in the mount) fail with an I/O error until Mend.
    void Fail(const QString& only);
    void Mend();
    // Every change there fails with the system's error number `osError` (EROFS, ENOSPC, ...) until
    // Refuse(0): a share that can be read but takes no write.
    void Refuse(int osError);
    // Each read and write call takes `perKiB` longer for each KiB it moves, until Pace(0): a share
    // that is slow but answers.
    void Pace(std::chrono::microseconds perKiB);

private:
    bool mounted() const;
    bool running();
    void unmount();

    QString control_;
    QString mountPoint_;
    QString output_; // what the file system said
    pid_t fs_ = -1;
    QString missing_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool blocked_ = false;
    std::atomic<bool> boundPassed_{false};
    std::thread bound_;
};
