// Arrays of a million elements made and let go of again and again: mapped apart from the heap, in
// huge pages, and kept a while after they are freed for the next array of their size.
#pragma once
#include <chrono>
#include <cstddef>

// Blocks of a few megabytes and more, mapped apart from the heap in huge pages where the system
// offers them: for arrays of a million elements that are made and let go of again and again (a
// list's rows at each refill). Filled in from the heap in ordinary pages, such an array costs a page
// fault every 4 KB; trimming the heap after it would split the huge pages of the heap's other
// blocks. A fresh block of 16 MB and more is filled in by a thread of its own ahead of its use. A
// block freed is kept for a minute for the next one of its size, whose pages then need neither
// faulting in nor clearing again; the system may take their memory back meanwhile, and after the
// minute the block goes back whole. Smaller blocks come from the heap as ever.
namespace LargeBlocks {
// The size of a huge page on the processors this runs on, which blocks and heap room align to.
inline constexpr size_t kHugePage = size_t(2) << 20;
// From this size on a block is mapped apart: a few huge pages' worth.
inline constexpr size_t kMappedFrom = size_t(4) << 20;
// What a block is for. `Again`: an array made again and again by one writer (a list's rows),
// filled in ahead of it and kept once freed. `Seldom`: one written by several threads at once and
// seldom made again soon (a sort's entries), neither filled in ahead (a thread ahead would meet
// the writers at each page) nor kept, so that it does not stay in the process's memory.
enum class Use { Again, Seldom };
void* Take(size_t bytes, Use use = Use::Again); // throws std::bad_alloc
void Give(void* block, size_t bytes, Use use = Use::Again) noexcept;
// What the blocks kept for reuse hold.
size_t KeptBytes() noexcept;
// Gives the blocks kept for reuse back at once: before work that needs memory of its own, where no
// array of their sizes comes soon.
void LetGoOfKept() noexcept;
// How long a freed block is kept; a minute unless set.
void SetKeepTime(std::chrono::milliseconds keep) noexcept;
} // namespace LargeBlocks

template <typename T, LargeBlocks::Use use = LargeBlocks::Use::Again> struct LargeBlockAllocator
{
    using value_type = T;
    template <typename U> struct rebind
    {
        using other = LargeBlockAllocator<U, use>;
    };
    LargeBlockAllocator() noexcept = default;
    template <typename U> LargeBlockAllocator(const LargeBlockAllocator<U, use>&) noexcept {}
    T* allocate(size_t n) { return static_cast<T*>(LargeBlocks::Take(n * sizeof(T), use)); }
    void deallocate(T* block, size_t n) noexcept { LargeBlocks::Give(block, n * sizeof(T), use); }
    template <typename U> bool operator==(const LargeBlockAllocator<U, use>&) const noexcept { return true; }
};
