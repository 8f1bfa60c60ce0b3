// Memory never runs out on demand, so this test binary replaces the global operator new: while
// armed it counts allocations, fails the chosen one, and keeps the number of live blocks so
// that a failure path that leaks shows up.

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "library/io/TeskFile.h"
#include "library/rt/TeskStdException.h"
#include "tests/support/DriveMapping.h"

namespace {

constexpr int kMaxRecorded = 64;

struct AllocationSeam {
    bool armed = false;
    int count = 0;
    int failAt = 0;  // 0: none
    long live = 0;
    std::size_t sizes[kMaxRecorded] = {};
};

AllocationSeam seam;

void* allocate(std::size_t size) {
    if (seam.armed) {
        ++seam.count;
        if (seam.count <= kMaxRecorded) {
            seam.sizes[seam.count - 1] = size;
        }
        if (seam.count == seam.failAt) {
            return nullptr;
        }
    }
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block != nullptr) {
        ++seam.live;
    }
    return block;
}

// Kept out of line: inlined into a delete expression, free() would look mismatched to the compiler.
[[gnu::noinline]] void release(void* block) {
    if (block != nullptr) {
        --seam.live;
        std::free(block);
    }
}

}  // namespace

void* operator new(std::size_t size) {
    void* block = allocate(size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void operator delete(void* block) noexcept {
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

namespace {

using tesk::io::TeskFile;

struct Outcome {
    enum Kind { Made, Converted, PassedOn } kind = Made;
    int line = 0;
    bool whereIsFile = false;
    bool wrapsTheFailure = false;
    long leaked = 0;
};

// Runs make with the failAt-th allocation failing (0: none).
Outcome attempt(const std::function<TeskFile*()>& make, int failAt) {
    const std::wstring where = L"tesk::io::TeskFile";
    const std::string failureText = std::bad_alloc().what();
    Outcome outcome;
    const long liveBefore = seam.live;
    seam.count = 0;
    seam.failAt = failAt;
    seam.armed = true;
    try {
        TeskFile* made = make();
        seam.armed = false;
        delete made;
    } catch (const tesk::_rt::TeskStdException& e) {
        seam.armed = false;
        outcome.kind = Outcome::Converted;
        outcome.line = e.getLine();
        outcome.whereIsFile = e.getWhere() == where;
        outcome.wrapsTheFailure =
            e.getWrapped() != nullptr && e.getWrapped()->what() == failureText;
    } catch (const std::bad_alloc&) {
        seam.armed = false;
        outcome.kind = Outcome::PassedOn;
    }
    seam.armed = false;
    outcome.leaked = seam.live - liveBefore;
    return outcome;
}

TEST(TeskFileAllocationTest, OnlyTheNamedAllocationsBecomeStandardExceptions) {
    // Paths long enough that every copy needs a block of its own.
    const std::wstring path = L"C:\\some folder\\some file.txt";
    std::unique_ptr<TeskFile> original(TeskFile::create(path));
    // Each attempt at an entry takes the first one of its own iteration, made beforehand: a
    // reset allocates too, and its failures are not the entry's.
    tesk_test::DriveMapping drive;
    for (const wchar_t* name : {L"entry one.txt", L"entry two.txt", L"entry six.txt"}) {
        drive.makeFile(std::wstring(L"C:\\some folder\\") + name);
    }
    std::vector<std::unique_ptr<TeskFile>> iterating;
    for (int i = 0; i <= kMaxRecorded; ++i) {
        iterating.emplace_back(TeskFile::create(L"C:\\some folder"));
        iterating.back()->resetIterator();
    }
    std::size_t used = 0;
    struct Case {
        const char* label;
        std::function<TeskFile*()> make;
        int line;
        bool onlyTheObject;  // later allocations pass on as std::bad_alloc
    };
    const Case cases[] = {
        {"create(path)", [&] { return TeskFile::create(path); }, 228, false},
        {"create(parent, child)",
         [] { return TeskFile::create(L"C:\\some folder", L".\\some file.txt"); }, 239, false},
        {"clone", [&] { return original->clone(); }, 650, true},
        {"getParentFile", [&] { return original->getParentFile(); }, 670, false},
        {"next", [&] { return iterating.at(used++)->next(); }, 1897, false},
    };
    for (const Case& c : cases) {
        const Outcome plain = attempt(c.make, 0);
        ASSERT_EQ(plain.kind, Outcome::Made) << c.label;
        ASSERT_EQ(plain.leaked, 0) << c.label;
        const int total = seam.count;
        ASSERT_LE(total, kMaxRecorded) << c.label;
        // The file object's own block is the last one of its size.
        int object = 0;
        for (int i = 1; i <= total; ++i) {
            if (seam.sizes[i - 1] == sizeof(TeskFile)) {
                object = i;
            }
        }
        ASSERT_GT(object, 0) << c.label;
        ASSERT_LT(object, total) << c.label << ": the path copy must need a block";
        for (int failAt = 1; failAt <= total; ++failAt) {
            const Outcome outcome = attempt(c.make, failAt);
            const bool converted = failAt >= object && (failAt == object || !c.onlyTheObject);
            EXPECT_EQ(outcome.leaked, 0) << c.label << ", failing allocation " << failAt;
            if (converted) {
                EXPECT_EQ(outcome.kind, Outcome::Converted) << c.label << ", " << failAt;
                EXPECT_EQ(outcome.line, c.line) << c.label << ", " << failAt;
                EXPECT_TRUE(outcome.whereIsFile) << c.label << ", " << failAt;
                EXPECT_TRUE(outcome.wrapsTheFailure) << c.label << ", " << failAt;
            } else {
                EXPECT_EQ(outcome.kind, Outcome::PassedOn) << c.label << ", " << failAt;
            }
        }
    }
}

}  // namespace
