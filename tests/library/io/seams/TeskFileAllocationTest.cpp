// Memory never runs out on demand, so this test binary links the allocation seam: it counts
// allocations in a window, fails the chosen one, and keeps the number of live blocks so that a
// failure path that leaks shows up.

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "library/io/TeskFile.h"
#include "library/rt/TeskStdException.h"
#include "tests/support/DriveMapping.h"
#include "tests/support/seams/AllocationSeam.h"

namespace {

using tesk::io::TeskFile;
using tesk_test::AllocationSeam;

constexpr int kMaxRecorded = AllocationSeam::kRecordedSizes;

void disarm() {
    AllocationSeam::stopCounting();
    AllocationSeam::reset();
}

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
    const long liveBefore = AllocationSeam::live();
    AllocationSeam::startCounting();
    if (failAt > 0) {
        AllocationSeam::failNth(failAt);
    }
    try {
        TeskFile* made = make();
        disarm();
        delete made;
    } catch (const tesk::_rt::TeskStdException& e) {
        disarm();
        outcome.kind = Outcome::Converted;
        outcome.line = e.getLine();
        outcome.whereIsFile = e.getWhere() == where;
        outcome.wrapsTheFailure =
            e.getWrapped() != nullptr && e.getWrapped()->what() == failureText;
    } catch (const std::bad_alloc&) {
        disarm();
        outcome.kind = Outcome::PassedOn;
    }
    disarm();
    outcome.leaked = AllocationSeam::live() - liveBefore;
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
        const int total = AllocationSeam::counted();
        ASSERT_LE(total, kMaxRecorded) << c.label;
        // The file object's own block is the last one of its size.
        int object = 0;
        for (int i = 1; i <= total; ++i) {
            if (AllocationSeam::countedSize(i - 1) == sizeof(TeskFile)) {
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
