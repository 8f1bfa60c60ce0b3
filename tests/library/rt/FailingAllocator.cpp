/*
 * Replaces malloc, calloc and the global new and delete operators for a test binary so that
 * planned allocations fail. Plans are stored in a fixed array in the order they are made. Only the
 * plan at nextPlan is checked: it fires on a request of a matching size once skip matching
 * requests have been served, and then the next plan becomes current. Requests that do not fail go
 * to __libc_malloc and __libc_calloc, so the replacements never call back into themselves. Every
 * form of delete releases with std::free.
 */
#include "tests/library/rt/FailingAllocator.h"

#include <cstdlib>
#include <new>

extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* __libc_calloc(std::size_t count, std::size_t size);

namespace tesk_test {

namespace {

// orMore chooses "at least size" over "exactly size"; skip counts matching requests still to be
// served before the plan fires.
struct Plan {
    std::size_t size;
    bool orMore;
    int skip;
};

constexpr int kMaxPlans = 8;
Plan plans[kMaxPlans];
int planCount = 0;
int nextPlan = 0;

bool shouldFail(std::size_t size) {
    if (nextPlan == planCount) {
        return false;
    }
    Plan& plan = plans[nextPlan];
    // A request of another size leaves the plan untouched, so unrelated allocations do not use up
    // skip.
    if (plan.orMore ? size < plan.size : size != plan.size) {
        return false;
    }
    // For example, after failNext(16, 1) the first 16-byte request is served and lowers skip to 0,
    // and the second one fails.
    if (plan.skip > 0) {
        --plan.skip;
        return false;
    }
    ++nextPlan;
    return true;
}

void* allocate(std::size_t size) {
    if (shouldFail(size)) {
        return nullptr;
    }
    return __libc_malloc(size);
}

void addPlan(const Plan& plan) {
    // Plans live in static storage, so adding one never allocates; a ninth pending plan aborts.
    if (planCount == kMaxPlans) {
        std::abort();
    }
    plans[planCount++] = plan;
}

}  // namespace

void FailingAllocator::failNext(std::size_t size, int skip) {
    addPlan(Plan{size, false, skip});
}

void FailingAllocator::failNextAtLeast(std::size_t minimum, int skip) {
    addPlan(Plan{minimum, true, skip});
}

int FailingAllocator::pending() {
    return planCount - nextPlan;
}

void FailingAllocator::reset() {
    // Later calls to addPlan overwrite the old slots.
    planCount = nextPlan = 0;
}

}  // namespace tesk_test

extern "C" void* malloc(std::size_t size) {
    return tesk_test::allocate(size);
}

// The compiler may turn a malloc followed by zero-filling into calloc.
extern "C" void* calloc(std::size_t count, std::size_t size) {
    // The total byte count is what gets matched against the plan.
    if (tesk_test::shouldFail(count * size)) {
        return nullptr;
    }
    return __libc_calloc(count, size);
}

void* operator new(std::size_t size) {
    void* block = tesk_test::allocate(size);
    if (block == nullptr) {
        // Throwing new turns a planned failure into std::bad_alloc, while the nothrow forms return
        // null.
        throw std::bad_alloc();
    }
    return block;
}

void* operator new[](std::size_t size) {
    // Array new goes through the same path, so planned failures hit it too.
    return operator new(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return tesk_test::allocate(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return tesk_test::allocate(size);
}

void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}
