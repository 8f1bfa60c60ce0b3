/*
 * Tests the allocation seam through the heap entry points a linked test binary replaces. A table
 * puts each way into and out of the heap behind one signature, and one test runs every entry
 * through counting, a planned failure, the live count and alignment. Further tests trace plan
 * order against sizes, the errno a failure sets, the sizes a window records, realloc keeping its
 * block on failure and releasing on zero, requests refused before any plan fires, and Scope
 * clearing state at both ends. Tests read pending() before calling reset(), because a plan left
 * armed would strike gtest's own allocations.
 */
#include <malloc.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/seams/AllocationSeam.h"

namespace {

using tesk_test::AllocationSeam;

constexpr std::size_t kAlignment = 64;

// Turns a throwing allocation into the null answer of the C functions, so every entry reports
// failure the same way; only bad_alloc is caught.
template <class Make>
void* orNull(Make make) {
    try {
        return make();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// One way into the heap, answering null where it failed, and its way back out.
struct Entry {
    const char* label;
    void* (*allocate)(std::size_t size);
    void (*release)(void* block, std::size_t size);
    // Zero where the entry promises no particular alignment; otherwise the boundary the block's
    // address is checked against.
    std::size_t alignment;
};

void releaseFree(void* block, std::size_t) {
    std::free(block);
}

// Each entry releases through its matching deallocation form (plain, sized, array, nothrow or
// aligned), so the replaced delete forms are exercised along with the new forms.
const Entry kEntries[] = {
    {"malloc", [](std::size_t n) { return std::malloc(n); }, releaseFree, 0},
    {"calloc", [](std::size_t n) { return std::calloc(n, 1); }, releaseFree, 0},
    {"realloc of nothing", [](std::size_t n) { return std::realloc(nullptr, n); }, releaseFree, 0},
    {"aligned_alloc", [](std::size_t n) { return std::aligned_alloc(kAlignment, n); }, releaseFree,
     kAlignment},
    {"memalign", [](std::size_t n) { return memalign(kAlignment, n); }, releaseFree, kAlignment},
    {"posix_memalign",
     [](std::size_t n) {
         void* block = nullptr;
         // posix_memalign answers with an error code rather than null, so a nonzero answer is
         // mapped to null to match the other entries.
         return posix_memalign(&block, kAlignment, n) == 0 ? block : nullptr;
     },
     releaseFree, kAlignment},
    {"new", [](std::size_t n) { return orNull([n] { return ::operator new(n); }); },
     [](void* block, std::size_t) { ::operator delete(block); }, 0},
    {"new, sized delete", [](std::size_t n) { return orNull([n] { return ::operator new(n); }); },
     [](void* block, std::size_t n) { ::operator delete(block, n); }, 0},
    {"new[]", [](std::size_t n) { return orNull([n] { return ::operator new[](n); }); },
     [](void* block, std::size_t n) { ::operator delete[](block, n); }, 0},
    {"new nothrow", [](std::size_t n) { return ::operator new(n, std::nothrow); },
     [](void* block, std::size_t) { ::operator delete(block, std::nothrow); }, 0},
    {"new[] nothrow", [](std::size_t n) { return ::operator new[](n, std::nothrow); },
     [](void* block, std::size_t) { ::operator delete[](block, std::nothrow); }, 0},
    {"aligned new",
     [](std::size_t n) {
         return orNull([n] { return ::operator new(n, std::align_val_t(kAlignment)); });
     },
     [](void* block, std::size_t n) { ::operator delete(block, n, std::align_val_t(kAlignment)); },
     kAlignment},
    {"aligned new[]",
     [](std::size_t n) {
         return orNull([n] { return ::operator new[](n, std::align_val_t(kAlignment)); });
     },
     [](void* block, std::size_t) { ::operator delete[](block, std::align_val_t(kAlignment)); },
     kAlignment},
    {"aligned new nothrow",
     [](std::size_t n) { return ::operator new(n, std::align_val_t(kAlignment), std::nothrow); },
     [](void* block, std::size_t) {
         ::operator delete(block, std::align_val_t(kAlignment), std::nothrow);
     },
     kAlignment},
};

TEST(AllocationSeamTest, EveryEntryIsCountedCanFailAndKeepsTheLiveCount) {
    constexpr std::size_t kSize = 100;
    for (const Entry& e : kEntries) {
        SCOPED_TRACE(e.label);
        // Built inside the loop, so each entry starts with no plans and a closed window whatever
        // the previous entry left.
        const AllocationSeam::Scope scope;
        // Compared relative to before, since blocks already held by gtest and the runtime are
        // counted as live.
        const long before = AllocationSeam::live();
        AllocationSeam::startCounting();
        void* block = e.allocate(kSize);
        // Closed before the assertions so gtest's own allocations do not join the count.
        AllocationSeam::stopCounting();
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(AllocationSeam::counted(), 1);
        EXPECT_EQ(AllocationSeam::countedSize(0), kSize);
        EXPECT_EQ(AllocationSeam::live(), before + 1);
        if (e.alignment != 0) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % e.alignment, 0u);
        }
        e.release(block, kSize);
        EXPECT_EQ(AllocationSeam::live(), before);

        // failNth(1) fails the very next allocation, and nothing allocates between here and
        // allocate, so it must land on the entry itself.
        AllocationSeam::failNth(1);
        void* failed = e.allocate(kSize);
        const int pending = AllocationSeam::pending();
        // A plan left over would hit the test's own allocations.
        AllocationSeam::reset();
        EXPECT_EQ(failed, nullptr);
        EXPECT_EQ(pending, 0);
        // A failed allocation hands out no block, so the live count stays at before.
        EXPECT_EQ(AllocationSeam::live(), before);
    }
}

TEST(AllocationSeamTest, PlansFireInTheOrderMadeOnTheirSizes) {
    struct Case {
        const char* label;
        void (*plan)();
        std::vector<std::size_t> sizes;
        std::vector<bool> failed;
        int pending;
    };
    // Traced for the first case: the skip of 1 serves the first 24-byte request, 16 does not
    // match, the third request fails and uses the plan up, and the fourth is served.
    const Case cases[] = {
        {"exact size after a skip",
         [] { AllocationSeam::failNext(24, 1); },
         {24, 16, 24, 24},
         {false, false, true, false},
         0},
        {"at least a size",
         [] { AllocationSeam::failNextAtLeast(100); },
         {50, 200, 100},
         {false, true, false},
         0},
        {"n-th of any size",
         [] { AllocationSeam::failNth(3); },
         {8, 500, 1, 2},
         {false, false, true, false},
         0},
        {"a later plan waits for the earlier",
         [] {
             // The 8-byte plan heads the queue, so the first 16 passes; 8 fails, the 16-byte plan
             // then takes the next 16, and the last 8 finds no plan left.
             AllocationSeam::failNext(8);
             AllocationSeam::failNext(16);
         },
         {16, 8, 16, 8},
         {false, true, true, false},
         0},
        {"no allocation of the size",
         [] { AllocationSeam::failNext(7); },
         {8, 9},
         {false, false},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Allocated before the plan is made, so it cannot take a plan meant for the mallocs below.
        std::vector<bool> failed(c.sizes.size());
        const AllocationSeam::Scope scope;
        c.plan();
        for (std::size_t i = 0; i < c.sizes.size(); ++i) {
            // Request i is the i-th allocation the plan sees; after a failure, free gets null and
            // does nothing.
            void* block = std::malloc(c.sizes[i]);
            failed[i] = block == nullptr;
            std::free(block);
        }
        const int pending = AllocationSeam::pending();
        // A plan left over would hit the test's own allocations.
        AllocationSeam::reset();
        EXPECT_EQ(failed, c.failed);
        EXPECT_EQ(pending, c.pending);
    }
}

TEST(AllocationSeamTest, FailureIsOutOfMemory) {
    const AllocationSeam::Scope scope;
    AllocationSeam::failNth(1);
    // Cleared first so ENOMEM can only come from the planned failure.
    errno = 0;
    void* block = std::malloc(10);
    const int error = errno;
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(error, ENOMEM);
}

TEST(AllocationSeamTest, WindowCountsEveryAllocationAndKeepsTheFirstSizes) {
    // Six more than the size table holds, so the count must keep going past it.
    constexpr int kAllocations = AllocationSeam::kRecordedSizes + 6;
    AllocationSeam::startCounting();
    for (int i = 1; i <= kAllocations; ++i) {
        // Asks for i bytes, so the size recorded at index k is k + 1.
        std::free(std::malloc(i));
    }
    AllocationSeam::stopCounting();
    // Made after the window closed, so it must not add to the count.
    std::free(std::malloc(1));
    ASSERT_EQ(AllocationSeam::counted(), kAllocations);
    for (int i = 0; i < AllocationSeam::kRecordedSizes; ++i) {
        EXPECT_EQ(AllocationSeam::countedSize(i), static_cast<std::size_t>(i + 1)) << i;
    }
    // A new window starts from nothing.
    AllocationSeam::startCounting();
    AllocationSeam::stopCounting();
    EXPECT_EQ(AllocationSeam::counted(), 0);
}

TEST(AllocationSeamTest, ReallocReleasesToNothingAndKeepsTheBlockWhenItFails) {
    const AllocationSeam::Scope scope;
    auto* block = static_cast<char*>(std::malloc(10));
    ASSERT_NE(block, nullptr);
    std::memcpy(block, "kept", 5);
    // Already includes block, so a successful realloc must leave the count unchanged.
    const long before = AllocationSeam::live();

    // The failed realloc must leave the old block in place with its bytes intact, so the string
    // still reads back and the live count does not move.
    AllocationSeam::failNth(1);
    EXPECT_EQ(std::realloc(block, 1000), nullptr);
    EXPECT_STREQ(block, "kept");
    EXPECT_EQ(AllocationSeam::live(), before);

    // Whether the block moves or stays, one block is still live and its first five bytes are
    // carried over.
    auto* grown = static_cast<char*>(std::realloc(block, 1000));
    ASSERT_NE(grown, nullptr);
    EXPECT_STREQ(grown, "kept");
    EXPECT_EQ(AllocationSeam::live(), before);

    // realloc to zero is expected to release the block and answer null, so one fewer block is
    // live.
    EXPECT_EQ(std::realloc(grown, 0), nullptr);
    EXPECT_EQ(AllocationSeam::live(), before - 1);
}

TEST(AllocationSeamTest, RefusedRequestsLeaveThePlans) {
    const AllocationSeam::Scope scope;
    // Read through volatile so the size is only known at run time.
    volatile std::size_t huge = SIZE_MAX;
    // posix_memalign accepts only a power of two that is a multiple of sizeof(void*), so 0, 3 and
    // half a pointer's size are each rejected with EINVAL.
    const std::size_t badAlignments[] = {0, 3, sizeof(void*) / 2};
    int alignmentAnswers[std::size(badAlignments)] = {};
    void* block = nullptr;
    // Armed first: the calloc whose element count times size overflows (SIZE_MAX times 2) and the
    // bad alignments must be turned away before the seam reaches the plan, so it is still pending
    // afterwards.
    AllocationSeam::failNth(1);
    errno = 0;
    void* overflowed = std::calloc(huge, 2);
    const int overflowError = errno;
    for (std::size_t i = 0; i < std::size(badAlignments); ++i) {
        alignmentAnswers[i] = posix_memalign(&block, badAlignments[i], 8);
    }
    const int pending = AllocationSeam::pending();
    AllocationSeam::reset();
    EXPECT_EQ(overflowed, nullptr);
    EXPECT_EQ(overflowError, ENOMEM);
    for (std::size_t i = 0; i < std::size(badAlignments); ++i) {
        EXPECT_EQ(alignmentAnswers[i], EINVAL) << badAlignments[i];
    }
    // The failing calls are expected to leave the out parameter untouched.
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(pending, 1);
}

TEST(AllocationSeamTest, ScopeDropsThePlansAndClosesTheWindow) {
    // Made outside any scope, so the Scope constructor must drop it.
    AllocationSeam::failNext(12345);
    {
        const AllocationSeam::Scope scope;
        EXPECT_EQ(AllocationSeam::pending(), 0);
        AllocationSeam::failNext(12345);
        AllocationSeam::startCounting();
    }
    EXPECT_EQ(AllocationSeam::pending(), 0);
    // The window opened inside the block was closed by the destructor, so this allocation is not
    // counted.
    std::free(std::malloc(1));
    EXPECT_EQ(AllocationSeam::counted(), 0);
}

}  // namespace
