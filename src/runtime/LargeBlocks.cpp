// Large arrays' blocks: mapped in huge pages, kept a while after they are freed, then unmapped.
#include "LargeBlocks.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#include <sys/mman.h>
#define ZOV_LARGE_BLOCKS 1
#endif

namespace {

#ifdef ZOV_LARGE_BLOCKS
using LargeBlocks::kHugePage;
using LargeBlocks::kMappedFrom;
// What is kept at most: the blocks of a refill of a million rows and of a sort of them.
constexpr size_t kMostKeptBlocks = 6;
constexpr size_t kMostKeptBytes = size_t(256) << 20;

using Clock = std::chrono::steady_clock;

// Rounded up to a sixteenth of the size, in huge pages: a list a few rows longer mostly takes the
// block of the last.
size_t mappedSize(size_t bytes)
{
    size_t step = kHugePage;
    while (step * 16 < bytes)
        step *= 2;
    return (bytes + step - 1) & ~(step - 1);
}

char* mapBlock(size_t size)
{
    // Mapped with a huge page to spare, then cut to start on a huge page's boundary.
    void* const mapped = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    char* const start = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(mapped) + kHugePage - 1) & ~(kHugePage - 1));
    char* const end = start + size;
    if (start > mapped)
        munmap(mapped, size_t(start - static_cast<char*>(mapped)));
    if (static_cast<char*>(mapped) + size + kHugePage > end)
        munmap(end, size_t(static_cast<char*>(mapped) + size + kHugePage - end));
    (void)madvise(start, size, MADV_HUGEPAGE);
    return start;
}

// A fresh block this large is filled in by a thread of its own ahead of its first use: the system
// clears its pages there rather than where the array is written.
constexpr size_t kFilledAheadFrom = size_t(16) << 20;

void fillAhead(char* block, size_t size)
{
#ifdef MADV_POPULATE_WRITE
    try {
        std::thread([block, size] {
            // Only page tables change: a block freed meanwhile, or its addresses used again, keeps
            // what it holds; the first call that fails ends the filling.
            for (size_t at = 0; at < size; at += kHugePage)
                if (madvise(block + at, std::min(kHugePage, size - at), MADV_POPULATE_WRITE) != 0)
                    return;
        }).detach();
    } catch (const std::system_error&) {
    }
#else
    (void)block;
    (void)size;
#endif
}

struct Kept
{
    char* at = nullptr;
    size_t size = 0;
    Clock::time_point since;
};

// The freed blocks, oldest first, and the thread that unmaps each once its time is up. It lives
// as long as the process: that thread never ends.
struct Store
{
    std::mutex lock;
    std::condition_variable wake;
    std::vector<Kept> kept;
    size_t bytes = 0;
    std::chrono::milliseconds keepFor{60000};
    bool reaping = false;

    Store() { kept.reserve(kMostKeptBlocks + 1); }

    void reap()
    {
        std::unique_lock<std::mutex> held(lock);
        for (;;) {
            if (kept.empty()) {
                wake.wait(held);
                continue;
            }
            const Clock::time_point due = kept.front().since + keepFor;
            if (Clock::now() < due) {
                wake.wait_until(held, due);
                continue;
            }
            const Kept old = kept.front();
            kept.erase(kept.begin());
            bytes -= old.size;
            held.unlock();
            munmap(old.at, old.size);
            held.lock();
        }
    }

    // Under the lock.
    bool startReaping()
    {
        if (!reaping) {
            try {
                std::thread([this] { reap(); }).detach();
                reaping = true;
            } catch (const std::system_error&) {
            }
        }
        return reaping;
    }
};

Store& store()
{
    static Store* const kept = new Store;
    return *kept;
}

char* takeKept(size_t size)
{
    Store& s = store();
    const std::lock_guard<std::mutex> held(s.lock);
    for (auto it = s.kept.rbegin(); it != s.kept.rend(); ++it)
        if (it->size == size) {
            char* const at = it->at;
            s.bytes -= size;
            s.kept.erase(std::next(it).base());
            return at;
        }
    return nullptr;
}

void keep(char* block, size_t size) noexcept
{
    Store& s = store();
    std::array<Kept, kMostKeptBlocks + 1> out{};
    size_t outs = 0;
    {
        const std::lock_guard<std::mutex> held(s.lock);
        if (size > kMostKeptBytes || !s.startReaping()) {
            out[outs++] = {block, size, {}};
        } else {
            // Until it is taken again, the system may have its memory if it runs short.
            (void)madvise(block, size, MADV_FREE);
            s.kept.push_back({block, size, Clock::now()}); // room was made for one more
            s.bytes += size;
            while (s.kept.size() > kMostKeptBlocks || s.bytes > kMostKeptBytes) {
                out[outs++] = s.kept.front();
                s.bytes -= s.kept.front().size;
                s.kept.erase(s.kept.begin());
            }
            s.wake.notify_one();
        }
    }
    for (size_t i = 0; i < outs; ++i)
        munmap(out[i].at, out[i].size);
}
#endif

} // namespace

void* LargeBlocks::Take(size_t bytes, Use use)
{
#ifdef ZOV_LARGE_BLOCKS
    if (bytes >= kMappedFrom) {
        const size_t size = mappedSize(bytes);
        if (char* const kept = takeKept(size))
            return kept;
        char* const block = mapBlock(size);
        if (size >= kFilledAheadFrom && use == Use::Again)
            fillAhead(block, size);
        return block;
    }
#endif
    return ::operator new(bytes);
}

void LargeBlocks::Give(void* block, size_t bytes, Use use) noexcept
{
    if (!block)
        return;
#ifdef ZOV_LARGE_BLOCKS
    if (bytes >= kMappedFrom) {
        if (use == Use::Again)
            keep(static_cast<char*>(block), mappedSize(bytes));
        else
            munmap(block, mappedSize(bytes));
        return;
    }
#endif
    ::operator delete(block);
}

size_t LargeBlocks::KeptBytes() noexcept
{
#ifdef ZOV_LARGE_BLOCKS
    Store& s = store();
    const std::lock_guard<std::mutex> held(s.lock);
    return s.bytes;
#else
    return 0;
#endif
}

void LargeBlocks::LetGoOfKept() noexcept
{
#ifdef ZOV_LARGE_BLOCKS
    Store& s = store();
    const std::lock_guard<std::mutex> held(s.lock);
    for (const Kept& k : s.kept)
        munmap(k.at, k.size);
    s.kept.clear();
    s.bytes = 0;
#endif
}

void LargeBlocks::SetKeepTime(std::chrono::milliseconds keepFor) noexcept
{
#ifdef ZOV_LARGE_BLOCKS
    Store& s = store();
    const std::lock_guard<std::mutex> held(s.lock);
    s.keepFor = keepFor;
    s.wake.notify_one();
#else
    (void)keepFor;
#endif
}
