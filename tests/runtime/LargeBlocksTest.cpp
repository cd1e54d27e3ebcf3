/*
 * Checks LargeBlockAllocator and the LargeBlocks pool behind it, using a vector of quint64. Large
 * arrays must live outside the malloc heap, in huge pages where the system offers them. A freed
 * block is kept and reused by the next array of its size, and a fresh block is filled in ahead of
 * use. Kept blocks go back after the keep time, beyond a cap, or on LetGoOfKept. Page faults,
 * mallinfo2 and mincore are the measures, and checks skip where a sanitizer's allocator or system
 * settings leave nothing to measure.
 */
#include "runtime/LargeBlocks.h"

#include <QFile>
#include <QtGlobal>
#include <chrono>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <thread>
#include <vector>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

using Values = std::vector<quint64, LargeBlockAllocator<quint64>>;

long pageFaultsSoFar()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Whether the system backs memory that asks for it with huge pages, and our own allocator runs.
bool hugePagesOffered()
{
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
    QFile setting(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
    // The setting lists the modes with the chosen one in brackets; anything but [never] lets
    // memory ask for huge pages.
    return setting.open(QIODevice::ReadOnly) && !setting.readAll().contains("[never]");
#else
    return false;
#endif
}

size_t heapSize()
{
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
    // Under a sanitizer or another C library the heap size reads 0, so the heap check always
    // passes.
    return mallinfo2().arena;
#else
    return 0;
#endif
}

void fill(Values& values)
{
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = i * 3;
}

TEST(LargeBlocksTest, BlocksHoldTheirElementsOutsideTheHeap)
{
    // The sizes run from 8 KB to just over 24 MB, and push_back then grows each array past its
    // first size.
    for (const size_t count : {size_t(1000), size_t(1) << 20, (size_t(3) << 20) + 7}) {
        const size_t heapBefore = heapSize();
        const long faultsBefore = pageFaultsSoFar();
        {
            Values values(count);
            fill(values);
            values.push_back(1);
            EXPECT_EQ(values[count - 1], (count - 1) * 3);
            EXPECT_EQ(values.back(), 1u);
            // Only arrays of 4 MB or more are expected in huge pages, shown by an address aligned
            // to 2 MB; 1<<20 and (3<<20)+7 elements qualify.
            if (count * sizeof(quint64) >= (size_t(4) << 20) && hugePagesOffered()) {
                EXPECT_EQ(reinterpret_cast<uintptr_t>(values.data()) % (size_t(2) << 20), 0u);
                // 24 MB or more in pages of 4 KB alone would take over 6,000 faults.
                EXPECT_LT(pageFaultsSoFar() - faultsBefore, 2000) << count;
            }
        }
        // Whether or not huge pages were used, the malloc heap may grow by at most 1 MB for the
        // array.
        EXPECT_LE(heapSize(), heapBefore + (size_t(1) << 20)) << count;
    }
}

TEST(LargeBlocksTest, ABlockFreedServesTheNextArrayOfItsSizeWithoutFaults)
{
    constexpr size_t kCount = 3000000; // 24 MB
    const quint64* first = nullptr;
    {
        Values values(kCount);
        fill(values);
        first = values.data();
    }
    if (LargeBlocks::KeptBytes() == 0)
        GTEST_SKIP() << "blocks come from the heap here (a sanitizer's allocator)";
    const long faultsBefore = pageFaultsSoFar();
    // A row more takes the same block.
    Values again(kCount + 1);
    fill(again);
    // The same address shows the kept block was handed out again, so its pages are already present
    // and few faults follow.
    EXPECT_EQ(again.data(), first);
    EXPECT_EQ(again[kCount - 1], (kCount - 1) * 3);
    EXPECT_LT(pageFaultsSoFar() - faultsBefore, 100);
}

// How many of a block's pages the system holds in memory.
size_t residentPages(void* block, size_t bytes)
{
    // Pages are counted as 4 KB each, and a mincore failure counts as none resident.
    std::vector<unsigned char> pages(bytes / 4096);
    if (mincore(block, bytes, pages.data()) != 0)
        return 0;
    size_t resident = 0;
    for (const unsigned char page : pages)
        resident += page & 1;
    return resident;
}

TEST(LargeBlocksTest, AFreshLargeBlockIsFilledInAheadOfItsUse)
{
    constexpr size_t kBytes = size_t(32) << 20;
    // Emptying the pool first makes Take map a fresh block rather than reuse one already resident.
    LargeBlocks::LetGoOfKept();
    void* const block = LargeBlocks::Take(kBytes);
    if (LargeBlocks::KeptBytes() == 0 && !hugePagesOffered()) {
        LargeBlocks::Give(block, kBytes);
        GTEST_SKIP() << "blocks come from the heap here (a sanitizer's allocator)";
    }
#ifdef MADV_POPULATE_WRITE
    // Probing the first page skips the test where the kernel rejects MADV_POPULATE_WRITE.
    if (madvise(block, 4096, MADV_POPULATE_WRITE) != 0) {
        LargeBlocks::Give(block, kBytes);
        GTEST_SKIP() << "this system does not fill in pages ahead";
    }
#endif
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Filling happens in the background, so the test polls every 5 ms for up to 10 s.
    while (residentPages(block, kBytes) < kBytes / 4096 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(residentPages(block, kBytes), kBytes / 4096);
    LargeBlocks::Give(block, kBytes);
}

TEST(LargeBlocksTest, KeptBlocksGoBackOnceTheirTimeIsUp)
{
    // A 50 ms keep time lets the freed 8 MB block expire well within the polling window.
    LargeBlocks::SetKeepTime(std::chrono::milliseconds(50));
    {
        Values values(size_t(1) << 20);
        fill(values);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (LargeBlocks::KeptBytes() > 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(LargeBlocks::KeptBytes(), 0u);
    // The keep time is set back for the tests that follow.
    LargeBlocks::SetKeepTime(std::chrono::minutes(1));
}

TEST(LargeBlocksTest, OnlyAFewBlocksAreKeptAndTheyGoBackWhenAskedTo)
{
    {
        std::vector<Values> many;
        for (int i = 0; i < 20; ++i)
            many.emplace_back(size_t(1) << 20, quint64(i));
    }
    // Six blocks of 8 MB at most.
    EXPECT_LE(LargeBlocks::KeptBytes(), size_t(48) << 20);
    {
        const Values huge(size_t(40) << 20, 1); // 320 MB: more than is ever kept
    }
    // Freeing the 320 MB block must leave the pool at 256 MB or less.
    EXPECT_LE(LargeBlocks::KeptBytes(), size_t(256) << 20);
    // LetGoOfKept returns every kept block at once.
    LargeBlocks::LetGoOfKept();
    EXPECT_EQ(LargeBlocks::KeptBytes(), 0u);
}

} // namespace
