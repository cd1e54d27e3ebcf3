#pragma once
#include <QObject>
#include <QString>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>

// Work on outside input done in a child process, with caps on its memory, its answer and its time,
// while the window's events go on.
namespace ChildProcess {

// "Cancel" while a child works: the child ends at once, and every later child of the same
// cancellation is not started.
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
struct Limits
{
    qint64 answerBytes = 0;
    qint64 memoryBytes = 0;
    std::chrono::milliseconds time{60000};
    // The time counts from the child's last word rather than its start: a child that tells how it
    // moves on may take longer in all, and one that stops is ended as soon.
    bool fromLastWord = false;
    // With fromLastWord, the longest the child may take in all; 0 for no bound.
    std::chrono::milliseconds most{0};
};

// Why the wait for a child ended: it closed its answer, the answer outgrew its cap, the time ran
// out, it moved on but past its longest time in all, the user (or the program's end) stopped it,
// or no child could be started.
enum class End { Exited, TooLarge, TimedOut, Overran, Cancelled, NotStarted };

// How the answer's memory is taken and given back, so that a caller can hand it on to a library
// that frees it itself (SQLite takes over its own allocations).
struct Memory
{
    void* (*realloc)(void*, size_t) = std::realloc;
    void (*free)(void*) = std::free;
};

struct MemoryFree
{
    void (*free)(void*) = std::free;
    void operator()(unsigned char* bytes) const { free(bytes); }
};

// What a child wrote and how it ended.
struct Answer
{
    End end = End::Cancelled;
    int exitCode = -1; // -1 when it did not exit by itself
    std::unique_ptr<unsigned char, MemoryFree> data;
    quint64 size = 0;
    quint64 capacity = 0;
};

// Runs work in a child process: it writes its answer to the descriptor it is given and its result
// is the child's exit code. A child that oversteps a limit or is cancelled is ended at once.
// fork() copies only the calling thread: the work must not take a lock another thread may hold.
Answer Run(const std::function<int(int fd)>& work, const Limits& limits, const Cancellation* cancel,
           Memory memory = {});

// A child's time limit in words: "1 second", "30 seconds" (at least one).
QString Seconds(std::chrono::milliseconds time);

// Whether children get the memory cap: a sanitizer build reserves more address space for its
// shadow memory than any cap leaves.
bool AddressSpaceCapped();

} // namespace ChildProcess
