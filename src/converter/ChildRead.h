#pragma once
#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <sqlite3.h>

// Work on outside input done in a child process, with caps on its memory, its answer and its time,
// while the window's events go on.
namespace dao::jet {

// "Cancel" while a database is read: the reading child ends at once, and the read in progress and
// every later read of the run raise error 20001.
class Cancellation : public QObject
{
    Q_OBJECT
public:
    void Cancel();
    bool Cancelled() const { return cancelled_; }

Q_SIGNALS:
    void CancelRequested();

private:
    bool cancelled_ = false;
};

// What a child may take. memoryBytes is address space beyond what the child started with; 0 means
// no cap.
struct ChildLimits
{
    qint64 answerBytes = 0;
    qint64 memoryBytes = 0;
    std::chrono::milliseconds time{60000};
};

// Why the wait for a child ended: it closed its answer, the answer outgrew its cap, the time ran
// out, or the user (or the program's end) stopped it.
enum class ChildEnd { Exited, TooLarge, TimedOut, Cancelled };

struct SqliteFree
{
    void operator()(unsigned char* bytes) const { sqlite3_free(bytes); }
};

// What a child wrote, in memory that SQLite can take over as it is, and how the child ended.
struct ChildAnswer
{
    ChildEnd end = ChildEnd::Cancelled;
    int exitCode = -1; // -1 when it did not exit by itself
    std::unique_ptr<unsigned char, SqliteFree> data;
    sqlite3_uint64 size = 0;
    sqlite3_uint64 capacity = 0;
};

// Runs work in a child process: it writes its answer to the descriptor it is given and its result
// is the child's exit code. A child that oversteps a limit or is cancelled is ended at once.
ChildAnswer RunInChild(const std::function<int(int fd)>& work, const ChildLimits& limits,
                       const Cancellation* cancel);

// Whether children get the memory cap: a sanitizer build reserves more address space for its
// shadow memory than any cap leaves.
bool AddressSpaceCapped();

} // namespace dao::jet
