/*
 * Checks HeapRoom, which prepares heap room for a load of a given size. For a large load, huge
 * pages let many small allocations cost few page faults, and room never used goes back to the
 * system. Small loads and a room nested inside another change nothing. StartWithHugePageHeap hands
 * the user's GLIBC_TUNABLES back to what it starts.
 */
#include "runtime/HeapRoom.h"

#include <QFile>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <vector>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

long pageFaultsSoFar()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Minor faults count pages touched for the first time, which is the cost huge pages cut.
    return usage.ru_minflt;
}

// What a load does: many small blocks, each written once.
std::vector<std::unique_ptr<char[]>> fillSmallBlocks(size_t bytes)
{
    constexpr size_t kBlock = 200;
    std::vector<std::unique_ptr<char[]>> blocks;
    blocks.reserve(bytes / kBlock);
    for (size_t i = 0; i < bytes / kBlock; ++i) {
        blocks.push_back(std::make_unique<char[]>(kBlock));
        // Writing one byte makes each block touch its memory, as a real load would.
        blocks.back()[0] = char(i);
    }
    return blocks;
}

TEST(HeapRoomTest, SmallBlocksOfALargeLoadCostFewPageFaults)
{
    constexpr size_t kBytes = size_t(64) << 20;
    const HeapRoom room(kBytes);
    if (!room.InHugePages())
        GTEST_SKIP() << "no huge pages here (system setting, or a sanitizer's allocator)";
    const long before = pageFaultsSoFar();
    const auto blocks = fillSmallBlocks(kBytes / 2);
    // In pages of 4 KB the blocks alone would take 8,192 faults; the vector's own mapping adds some.
    EXPECT_LT(pageFaultsSoFar() - before, 2000);
}

TEST(HeapRoomTest, RoomThatWasNotUsedGoesBackToTheSystem)
{
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
    const size_t heapBefore = mallinfo2().arena;
    {
        const HeapRoom room(size_t(64) << 20);
        const auto blocks = fillSmallBlocks(size_t(8) << 20);
    }
    // After only 8 MB of the 64 MB room was used and the room went out of scope, the arena must
    // have grown by less than 32 MB.
    EXPECT_LT(mallinfo2().arena, heapBefore + (size_t(32) << 20));
#else
    GTEST_SKIP() << "only with the system's own allocator";
#endif
}

TEST(HeapRoomTest, SmallLoadsAndNestedRoomsChangeNothing)
{
    const HeapRoom small(HeapRoom::kWorthIt - 1);
    EXPECT_FALSE(small.InHugePages());
    const HeapRoom outer(size_t(16) << 20);
    // The inner room is made while outer is alive, so it takes no huge pages of its own.
    const HeapRoom inner(size_t(16) << 20);
    EXPECT_FALSE(inner.InHugePages());
}

} // namespace

// The process started over for huge pages hands its children the environment the user gave it.
TEST(HeapRoomTest, AStartOverGivesTheUsersTuningBackToWhatItStarts)
{
    const struct
    {
        const char* kept;
        const char* tuning; // nullptr: unset
    } cases[] = {{"unset", nullptr}, {"set:glibc.malloc.arena_max=2", "glibc.malloc.arena_max=2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kept);
        // The saved variable holds "unset", or "set:" followed by the user's value, while
        // GLIBC_TUNABLES carries the added hugetlb setting.
        setenv("ZOV2_GLIBC_TUNABLES_BEFORE", c.kept, 1);
        setenv("GLIBC_TUNABLES", "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1", 1);
        char name[] = "Zov2";
        char* argv[] = {name, nullptr};
        StartWithHugePageHeap(argv, kStartOverFrom * 2);
        const char* now = std::getenv("GLIBC_TUNABLES");
        // After the call GLIBC_TUNABLES must be the user's value again, or unset, and the saved
        // variable must be gone.
        EXPECT_EQ(now ? std::string(now) : std::string("(unset)"), c.tuning ? c.tuning : "(unset)");
        EXPECT_EQ(std::getenv("ZOV2_GLIBC_TUNABLES_BEFORE"), nullptr);
    }
    unsetenv("GLIBC_TUNABLES");
}
