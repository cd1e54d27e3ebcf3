#include "HeapRoom.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#define ZOV_HEAP_ROOM 1
#endif

namespace {

#ifdef ZOV_HEAP_ROOM
using LargeBlocks::kHugePage;
// Blocks this small always come from the heap itself, never from a mapping of their own.
constexpr size_t kPiece = size_t(32) << 10;
// The allocator's default padding, put back once the heap has grown.
constexpr int kDefaultTopPad = 128 * 1024;
// Setting any of the allocator's parameters ends its own adjustment of when it maps large blocks
// apart and when it gives memory back; these are the values that adjustment settles on once large
// blocks have been freed, which any load of an event file does.
constexpr int kSettledMmapThreshold = 32 * 1024 * 1024;
constexpr int kSettledTrimThreshold = 2 * kSettledMmapThreshold;
constexpr size_t kMostRoom = size_t(1) << 30;
// The largest part of the heap the allocator gives a thread of its own, aligned to its size.
constexpr size_t kThreadHeap = size_t(64) << 20;

int depth = 0;

char* alignUp(char* p)
{
    return reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(p) + kHugePage - 1) & ~(kHugePage - 1));
}

char* alignDown(char* p)
{
    return reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(p) & ~(kHugePage - 1));
}

// Makes the heap grow by `bytes` in one step: the blocks it holds free are taken in small pieces
// until one more piece needs new memory, which then comes with `bytes` of padding. Gives where
// the heap ended before.
char* growHeap(size_t bytes)
{
    char* const before = static_cast<char*>(sbrk(0));
    mallopt(M_TOP_PAD, int(bytes));
    std::vector<void*> taken;
    taken.reserve(bytes / kPiece + 64);
    while (taken.size() < taken.capacity() && static_cast<char*>(sbrk(0)) == before) {
        void* p = std::malloc(kPiece);
        if (!p)
            break;
        taken.push_back(p);
    }
    mallopt(M_TOP_PAD, kDefaultTopPad);
    std::for_each(taken.rbegin(), taken.rend(), [](void* p) { std::free(p); });
    return before;
}

// Fills in the room's first `filled` bytes, then stays `kAhead` past what the heap has handed out
// since, until the room is full or the load is done.
void fillAhead(char* from, char* to, size_t filled, const std::atomic<bool>& done)
{
    constexpr size_t kAhead = size_t(32) << 20;
    const size_t inUseBefore = mallinfo2().uordblks;
    char* end = from + std::min(size_t(to - from), filled);
    if (end > from)
        madvise(from, size_t(end - from), MADV_POPULATE_WRITE);
    while (end < to && !done) {
        const size_t inUse = mallinfo2().uordblks;
        const size_t taken = inUse > inUseBefore ? inUse - inUseBefore : 0;
        char* const wanted = from + std::min(size_t(to - from), taken + kAhead);
        if (wanted > end) {
            madvise(end, size_t(wanted - end), MADV_POPULATE_WRITE);
            end = wanted;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}
#endif

} // namespace

HeapRoom::HeapRoom(size_t bytes, size_t filled)
{
#ifdef ZOV_HEAP_ROOM
    if (bytes < kWorthIt || depth > 0)
        return;
    ++depth;
    active_ = true;
    bytes = std::min(bytes, kMostRoom);
    // Memory the heap already holds free has been used before: it costs no page faults.
    if (mallinfo2().fordblks >= bytes)
        return;
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
    holding_ = true;
    char* const before = growHeap(bytes);
    char* const from = alignUp(before + kPiece * 2);
    char* const to = alignDown(static_cast<char*>(sbrk(0)));
    huge_ = to > from && madvise(from, size_t(to - from), MADV_HUGEPAGE) == 0;
    if (huge_)
        filler_ = std::thread([this, from, to, filled] { fillAhead(from, to, filled, done_); });
#else
    (void)bytes;
    (void)filled;
#endif
}

#ifdef ZOV_HEAP_ROOM
namespace {
// Puts the allocator's parameters where its own adjustment settles them, which setting any of
// them ends.
void settle()
{
    mallopt(M_MMAP_THRESHOLD, kSettledMmapThreshold);
    mallopt(M_TRIM_THRESHOLD, kSettledTrimThreshold);
}
} // namespace
#endif

HeapRoom::~HeapRoom()
{
#ifdef ZOV_HEAP_ROOM
    done_ = true;
    if (filler_.joinable())
        filler_.join();
    if (!active_)
        return;
    --depth;
    if (!holding_)
        return;
    settle();
    malloc_trim(kDefaultTopPad); // what the load left unused at the top goes back at once
#endif
}

ThreadsHeapRoom::ThreadsHeapRoom()
{
#ifdef ZOV_HEAP_ROOM
    // A thread's part of the heap is made ready with this much room at once: all of it.
    mallopt(M_TOP_PAD, int(kThreadHeap));
#endif
}

ThreadsHeapRoom::~ThreadsHeapRoom()
{
#ifdef ZOV_HEAP_ROOM
    mallopt(M_TOP_PAD, kDefaultTopPad);
    settle();
#endif
}

void ThreadsHeapRoom::PreferHugePagesBehind(const void* block)
{
#ifdef ZOV_HEAP_ROOM
    // The heap of the main thread grows at the program's break; those of the others are mapped
    // apart, each at an address aligned to its largest size.
    thread_local uintptr_t lastPart = 0;
    const uintptr_t part = reinterpret_cast<uintptr_t>(block) & ~(kThreadHeap - 1);
    if (!block || block < sbrk(0) || part == lastPart)
        return;
    lastPart = part;
    (void)madvise(reinterpret_cast<void*>(part), kThreadHeap, MADV_HUGEPAGE);
#else
    (void)block;
#endif
}

void PreferHugePages(void* data, size_t bytes)
{
#ifdef ZOV_HEAP_ROOM
    char* const from = alignUp(static_cast<char*>(data));
    char* const to = alignDown(static_cast<char*>(data) + bytes);
    if (to > from)
        (void)madvise(from, size_t(to - from), MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

void SettleHeap()
{
#ifdef ZOV_HEAP_ROOM
    settle();
#endif
}

#if defined(ZOV_HEAP_ROOM) && !defined(__SANITIZE_THREAD__)
namespace {
// Whether the system gives huge pages to memory that asks for them, and only to that.
bool hugePagesWhenAsked()
{
    std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string line;
    return std::getline(setting, line) && line.find("[madvise]") != std::string::npos;
}
} // namespace
#endif

namespace {
// Carries the environment's tuning as it was over a start over: "unset", or "set:" and the value.
constexpr const char* kTuningBefore = "ZOV2_GLIBC_TUNABLES_BEFORE";

// In the process started over: the allocator took its tuning as the process began, and what the
// program starts (an alarm's program) sees the user's environment as it was.
bool tookTuningBack()
{
    const char* const before = std::getenv(kTuningBefore);
    if (!before)
        return false;
    const std::string value = before;
    if (value.rfind("set:", 0) == 0)
        setenv("GLIBC_TUNABLES", value.c_str() + 4, 1);
    else
        unsetenv("GLIBC_TUNABLES");
    unsetenv(kTuningBefore);
    return true;
}
} // namespace

void StartWithHugePageHeap(char** argv, std::int64_t eventFileBytes)
{
    if (tookTuningBack())
        return;
#if defined(ZOV_HEAP_ROOM) && !defined(__SANITIZE_THREAD__)
    if (eventFileBytes < kStartOverFrom)
        return;
    constexpr const char* kSetting = "glibc.malloc.hugetlb=1";
    const char* const found = std::getenv("GLIBC_TUNABLES");
    const std::string before = found ? found : "";
    if (before.find("glibc.malloc.hugetlb=") != std::string::npos || !hugePagesWhenAsked())
        return;
    // Started by its own path, so that the process keeps its name.
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0 || size_t(length) >= sizeof path - 1)
        return;
    path[length] = '\0';
    const std::string setting = before.empty() ? kSetting : before + ":" + kSetting;
    const std::string kept = found ? "set:" + before : std::string("unset");
    if (setenv(kTuningBefore, kept.c_str(), 1) != 0 || setenv("GLIBC_TUNABLES", setting.c_str(), 1) != 0) {
        unsetenv(kTuningBefore);
        return;
    }
    execv(path, argv);
    // Not started over: on as it is, and what it starts sees the environment it was given.
    tookTuningBack();
#else
    (void)argv;
    (void)eventFileBytes;
#endif
}

void ReturnFreedMemory()
{
#ifdef ZOV_HEAP_ROOM
    malloc_trim(0);
#endif
}
