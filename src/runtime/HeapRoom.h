#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

#include "LargeBlocks.h"

// Room at the top of the heap for a large load, mapped at once and in huge pages where the system
// offers them: a hundred thousand events then cost a few dozen page faults instead of twenty
// thousand. A thread of its own fills the room's pages in ahead of the load, so that the load
// does not wait for the system to clear them either. While the room stands, frees do not give
// memory back; when it goes, the part of it that was not used goes back to the system. Only a
// hint: where the allocator or the system does not take it, nothing changes.
class HeapRoom
{
public:
    // Below this a load is quick enough without room made for it.
    static constexpr size_t kWorthIt = size_t(4) << 20;

    // The thread fills in the first `filled` bytes of the room at once, then keeps a few dozen
    // megabytes ahead of what the load has taken: pages filled in count in the process's memory
    // whether the load uses them or not.
    explicit HeapRoom(size_t bytes, size_t filled = SIZE_MAX);
    ~HeapRoom();
    HeapRoom(const HeapRoom&) = delete;
    HeapRoom& operator=(const HeapRoom&) = delete;

    // Whether the room was made in huge pages.
    bool InHugePages() const { return huge_; }

private:
    bool active_ = false;
    bool holding_ = false; // frees keep the heap's memory while the room stands
    bool huge_ = false;
    std::atomic<bool> done_{false};
    std::thread filler_;
};

// Room for a load whose objects are made on several threads at once. Each such thread takes its
// blocks from a part of the heap of its own, which the allocator otherwise makes ready a page at
// a time, one system call for each; while the room stands it makes each part ready whole. Only a
// hint, like HeapRoom.
class ThreadsHeapRoom
{
public:
    ThreadsHeapRoom();
    ~ThreadsHeapRoom();
    ThreadsHeapRoom(const ThreadsHeapRoom&) = delete;
    ThreadsHeapRoom& operator=(const ThreadsHeapRoom&) = delete;

    // Asks for huge pages behind the part of the heap that holds a block this thread has just
    // made: a few page faults for each part instead of thousands. Once for each part.
    static void PreferHugePagesBehind(const void* block);
};

// Asks for huge pages behind a large block about to be filled, such as a buffer reserved for a
// file's worth of bytes: a few dozen page faults instead of thousands. Only a hint.
void PreferHugePages(void* data, size_t bytes);

// Sets the allocator's thresholds as a large load leaves them, once at the start: blocks under
// 32 MB come from the heap, and up to 64 MB free at its top stay there, so that buffers of a few
// megabytes made again and again (the peers' files at each month) are not mapped and faulted in
// anew each time, whatever the size of the event file. Only a hint.
void SettleHeap();

// The allocator asks the system for huge pages behind the heap and behind blocks it maps apart only
// when told so in the environment before the program starts (glibc's `glibc.malloc.hugetlb`): at a
// million events the start then takes tens of thousands fewer page faults. Where the system gives
// huge pages only when asked and the setting is not there yet, starts the program over at once with
// it, as the same process with the same arguments; otherwise, or where that fails, returns.
// Starting over costs a start's first tens of milliseconds, which only the load of a large event
// file wins back: it is done only for a file of `kStartOverFrom` bytes or more. The process
// started over puts the environment's tuning back as the user had it, so that programs it starts
// do not take the setting.
constexpr std::int64_t kStartOverFrom = std::int64_t(128) << 20;
void StartWithHugePageHeap(char** argv, std::int64_t eventFileBytes);

// Gives the system back the pages of memory the heap holds free, also those between blocks in
// use, after a large piece of work let go of its buffers. Only a hint.
void ReturnFreedMemory();
