/*
 * Defines the C allocation functions and the global new and delete as wrappers that hand on to
 * glibc's allocator. Every allocation first passes admit, which records its size while counting is
 * on and fails it with ENOMEM when the oldest pending plan matches; AllocationSeam queues and
 * clears these plans. Non-null hand-outs and releases keep liveBlocks as a count of blocks
 * outstanding, and each release reports its block to FreeWatcher before it is freed.
 */
#include "tests/support/seams/AllocationSeam.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

#include "tests/support/seams/FreeWatcher.h"

// glibc's own allocator, which the replacements below hand on to.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* block);
}

namespace tesk_test {

namespace {

// size is the exact size, or with orMore the least size, of an allocation that matches; skip is
// how many matching allocations pass before one fails.
struct Plan {
    std::size_t size;
    bool orMore;
    int skip;
};

// Fixed storage throughout: the seam must not allocate.
constexpr int kMaxPlans = 8;
// Only plans[nextPlan] is consulted, so plans fire in the order they were added.
Plan plans[kMaxPlans];
int planCount = 0;
int nextPlan = 0;

std::atomic<bool> counting{false};
std::atomic<int> countedAllocations{0};
// Holds the sizes of the first kRecordedSizes counted allocations; countedAllocations keeps
// counting past them.
std::size_t recordedSizes[AllocationSeam::kRecordedSizes];
std::atomic<long> liveBlocks{0};

// A size that does not match leaves the plan and its skip untouched. failNth(3) queues {0, orMore,
// 2}: two allocations pass while skip drops to 0, and the third fails.
bool planFires(std::size_t size) {
    if (nextPlan == planCount) {
        return false;
    }
    Plan& plan = plans[nextPlan];
    if (plan.orMore ? size < plan.size : size != plan.size) {
        return false;
    }
    if (plan.skip > 0) {
        --plan.skip;
        return false;
    }
    ++nextPlan;
    return true;
}

void addPlan(const Plan& plan) {
    // A ninth plan since the last reset aborts, because the fixed storage cannot grow.
    if (planCount == kMaxPlans) {
        std::abort();
    }
    plans[planCount++] = plan;
}

// Every allocation passes here first; false: it fails as the heap would, with ENOMEM.
bool admit(std::size_t size) {
    if (counting) {
        const int index = countedAllocations++;
        if (index < AllocationSeam::kRecordedSizes) {
            recordedSizes[index] = size;
        }
    }
    if (planFires(size)) {
        errno = ENOMEM;
        return false;
    }
    return true;
}

// Only non-null blocks count as live, so a failed allocation leaves liveBlocks as it was.
void* handedOut(void* block) {
    if (block != nullptr) {
        ++liveBlocks;
    }
    return block;
}

void* allocate(std::size_t size) {
    return admit(size) ? handedOut(__libc_malloc(size)) : nullptr;
}

void* allocateAligned(std::size_t alignment, std::size_t size) {
    return admit(size) ? handedOut(__libc_memalign(alignment, size)) : nullptr;
}

void* allocateOrThrow(void* block) {
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

void release(void* block) {
    if (block == nullptr) {
        return;
    }
    FreeWatcher::noteRelease(block);
    --liveBlocks;
    __libc_free(block);
}

}  // namespace

void AllocationSeam::failNext(std::size_t size, int skip) {
    addPlan(Plan{size, false, skip});
}

void AllocationSeam::failNextAtLeast(std::size_t minimum, int skip) {
    addPlan(Plan{minimum, true, skip});
}

// With n = 1 the skip is 0, so the very next allocation fails; a minimum of 0 matches any size.
void AllocationSeam::failNth(int n) {
    failNextAtLeast(0, n - 1);
}

int AllocationSeam::pending() {
    return planCount - nextPlan;
}

// Leaves counting and the recorded sizes as they are.
void AllocationSeam::reset() {
    planCount = nextPlan = 0;
}

void AllocationSeam::startCounting() {
    countedAllocations = 0;
    counting = true;
}

void AllocationSeam::stopCounting() {
    counting = false;
}

int AllocationSeam::counted() {
    return countedAllocations;
}

std::size_t AllocationSeam::countedSize(int index) {
    return recordedSizes[index];
}

long AllocationSeam::live() {
    return liveBlocks;
}

}  // namespace tesk_test

using tesk_test::allocate;
using tesk_test::allocateAligned;
using tesk_test::allocateOrThrow;
using tesk_test::release;

extern "C" void* malloc(std::size_t size) noexcept {
    return allocate(size);
}

// The compiler may turn a malloc followed by zero-filling into calloc.
extern "C" void* calloc(std::size_t count, std::size_t size) noexcept {
    std::size_t total = 0;
    // An overflowing product fails before admit, so it neither uses up a plan nor is counted;
    // otherwise admit sees the total, e.g. 4 × 16 as 64.
    if (__builtin_mul_overflow(count, size, &total)) {
        errno = ENOMEM;
        return nullptr;
    }
    return tesk_test::admit(total) ? tesk_test::handedOut(__libc_calloc(count, size)) : nullptr;
}

extern "C" void* realloc(void* block, std::size_t size) noexcept {
    if (block == nullptr) {
        return allocate(size);
    }
    // glibc releases the block and answers null.
    if (size == 0) {
        release(block);
        return nullptr;
    }
    // Either way the live count stays the same: on success one block replaces another, and on
    // refusal the caller keeps the original.
    return tesk_test::admit(size) ? __libc_realloc(block, size) : nullptr;
}

extern "C" void free(void* block) noexcept {
    release(block);
}

extern "C" void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    return allocateAligned(alignment, size);
}

extern "C" void* memalign(std::size_t alignment, std::size_t size) noexcept {
    return allocateAligned(alignment, size);
}

extern "C" int posix_memalign(void** result, std::size_t alignment, std::size_t size) noexcept {
    // The alignment must be a power of two and a multiple of sizeof(void*); with 8-byte pointers
    // 16 passes, while 4 and 24 give EINVAL.
    const bool powerOfTwo = alignment != 0 && (alignment & (alignment - 1)) == 0;
    if (!powerOfTwo || alignment % sizeof(void*) != 0) {
        return EINVAL;
    }
    void* block = allocateAligned(alignment, size);
    if (block == nullptr) {
        return ENOMEM;
    }
    *result = block;
    return 0;
}

void* operator new(std::size_t size) {
    // A refusal by the seam or by the heap surfaces as std::bad_alloc; the nothrow forms return
    // null instead.
    return allocateOrThrow(allocate(size));
}
void* operator new[](std::size_t size) {
    return allocateOrThrow(allocate(size));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocateOrThrow(allocateAligned(static_cast<std::size_t>(alignment), size));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return allocateOrThrow(allocateAligned(static_cast<std::size_t>(alignment), size));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocateAligned(static_cast<std::size_t>(alignment), size);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocateAligned(static_cast<std::size_t>(alignment), size);
}

// The runtime's nothrow deletes call these.
void operator delete(void* block) noexcept {
    // Every delete form ignores size and alignment and goes to release, which frees through
    // __libc_free.
    release(block);
}
void operator delete[](void* block) noexcept {
    release(block);
}
void operator delete(void* block, std::size_t) noexcept {
    release(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    release(block);
}
void operator delete(void* block, std::align_val_t) noexcept {
    release(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
    release(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
    release(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
    release(block);
}
