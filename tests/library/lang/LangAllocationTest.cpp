/*
 * Checks how TeskBytes_ and the converter report failed allocations. AllocationSeam is told to
 * fail the next allocation of a given size, then the action runs. The test compares the
 * where-string and line of the TeskStdException that comes out, and checks that the planned
 * failure was used up (pending() is 0). SetUp fetches the converter singleton before any plan
 * exists, so its creation never meets a planned failure.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "library/lang/TeskBytes_.h"
#include "library/lang/TeskStringBytesConverter.h"
#include "library/rt/TeskStdException.h"
#include "tests/library/lang/ConverterTestSupport.h"
#include "tests/support/seams/AllocationSeam.h"
#include "tests/support/seams/FreeWatcher.h"

namespace {

using tesk::_rt::TeskStdException;
using tesk::lang::TeskBytes_;
using tesk::lang::_sbconv::TeskStringBytesConverter;
using tesk_test::AllocationSeam;

const wchar_t kBytesWhere[] = L"tesk::lang::TeskBytes";
const wchar_t kConverterWhere[] = L"tesk::lang::_sbconv::TeskStringBytesGeneralConverter";

// Runs action and answers the where-string and line of the TeskStdException it throws.
// A template, so that handing the action over allocates nothing.
template <class Action>
std::pair<std::wstring, int32_t> standardFailureOf(Action action) {
    // If nothing is thrown, the pair "(nothing thrown)", 0 makes the equality check fail with a
    // readable value.
    try {
        action();
    } catch (const TeskStdException& e) {
        // Every failure these tests provoke carries an empty message and a wrapped cause.
        EXPECT_EQ(e.getMessage(), L"");
        EXPECT_NE(e.getWrapped(), nullptr);
        return {e.getWhere(), e.getLine()};
    }
    return {L"(nothing thrown)", 0};
}

class LangAllocationTest : public testing::Test {
  protected:
    void SetUp() override {
        // Created before any allocation is made to fail.
        converter = TeskStringBytesConverter::getInstance();
    }

    tesk_test::AllocationSeam::Scope plans;
    TeskStringBytesConverter* converter = nullptr;
};

TEST_F(LangAllocationTest, BufferWithoutItsBlock) {
    // 777 is the length of the buffer's block, so the plan hits that block.
    AllocationSeam::failNext(777);
    EXPECT_EQ(standardFailureOf([] { TeskBytes_(777, nullptr); }),
              std::make_pair(std::wstring(kBytesWhere), 69));
    EXPECT_EQ(AllocationSeam::pending(), 0);
}

TEST_F(LangAllocationTest, AssignmentWithoutABlockLeavesAnEmptyBuffer) {
    // Both buffers are made before the plan, so their own blocks are allocated normally; null data
    // still gets a block of the given length.
    const TeskBytes_ source(777, nullptr);
    TeskBytes_ target(3, nullptr);
    AllocationSeam::failNext(777);
    EXPECT_EQ(standardFailureOf([&] { target = source; }),
              std::make_pair(std::wstring(kBytesWhere), 42));
    EXPECT_EQ(AllocationSeam::pending(), 0);
    // After the failed copy the target is empty and no longer holds its three old bytes.
    EXPECT_EQ(target.getData(), nullptr);
    EXPECT_EQ(target.getLength(), 0u);

    // With no plan left, the same assignment succeeds, so the failure left the target usable.
    target = source;
    EXPECT_EQ(target.getLength(), 777u);
}

TEST_F(LangAllocationTest, BlocksAreWipedBeforeTheyAreReleased) {
    const std::uint8_t secret[] = {0xA5, 0x5A, 0xFF, 0x01};
    auto* bytes = new TeskBytes_(sizeof secret, secret);
    // FreeWatcher watches the block, to see that it is freed and zeroed before that.
    tesk_test::FreeWatcher::watch(bytes->getData(), sizeof secret);
    delete bytes;
    EXPECT_TRUE(tesk_test::FreeWatcher::released());
    EXPECT_TRUE(tesk_test::FreeWatcher::releasedZeroed());

    TeskBytes_ assigned(sizeof secret, secret);
    tesk_test::FreeWatcher::watch(assigned.getData(), sizeof secret);
    // Assigning an empty buffer releases the old block the same way the destructor does.
    assigned = TeskBytes_();
    EXPECT_TRUE(tesk_test::FreeWatcher::released());
    EXPECT_TRUE(tesk_test::FreeWatcher::releasedZeroed());
}

TEST_F(LangAllocationTest, ResultBufferNotAllocated) {
    struct Case {
        const wchar_t* codePage;
        int skip;  // objects of the same size made before the result
        int32_t line;
    };
    // boost.locale makes one object of that size for a code page conversion.
    const Case cases[] = {{L"Shift_JIS", 1, 161}, {L"UTF-16", 0, 172}, {L"UTF-32", 0, 180}};
    const std::wstring text(10, L'a');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        AllocationSeam::reset();
        const tesk::lang::TeskLocale locale = tesk_test::localeWithCodePage(c.codePage);
        // A first conversion lets boost.locale set itself up.
        delete converter->toBytes(text, locale);
        AllocationSeam::failNext(sizeof(TeskBytes_), c.skip);
        // Each successful result is deleted at once, because toBytes gives ownership to the
        // caller.
        EXPECT_EQ(standardFailureOf([&] { delete converter->toBytes(text, locale); }),
                  std::make_pair(std::wstring(kConverterWhere), c.line));
        EXPECT_EQ(AllocationSeam::pending(), 0);
    }
}

TEST_F(LangAllocationTest, ResultBlockNotAllocatedPassesUnchanged) {
    struct Case {
        const wchar_t* codePage;
        std::size_t bytes;
    };
    const std::wstring text(300, L'a');
    // 300 'a' units give 300 Shift_JIS bytes, 600 UTF-16 bytes and 1200 UTF-32 bytes, so each size
    // picks out the result's block.
    const Case cases[] = {{L"Shift_JIS", 300}, {L"UTF-16", 600}, {L"UTF-32", 1200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.codePage));
        AllocationSeam::reset();
        const tesk::lang::TeskLocale locale = tesk_test::localeWithCodePage(c.codePage);
        // The block of the result's own bytes.
        AllocationSeam::failNext(c.bytes);
        const auto failure = standardFailureOf([&] { delete converter->toBytes(text, locale); });
        EXPECT_EQ(AllocationSeam::pending(), 0);
        // The failure comes from TeskBytes_ itself and is not rewrapped by the converter.
        EXPECT_EQ(failure, std::make_pair(std::wstring(kBytesWhere), 69));
    }
}

TEST_F(LangAllocationTest, CopyOfTheInputNotAllocated) {
    struct Case {
        const wchar_t* codePage;
        std::size_t terminator;
    };
    // The converter copies the input plus a zero terminator one code unit wide: 1000 + 1 for
    // Shift_JIS, 1000 + 2 for UTF-16 and 1000 + 4 for UTF-32.
    const Case cases[] = {{L"Shift_JIS", 1}, {L"UTF-16", 2}, {L"UTF-32", 4}};
    // The input's own 1000-byte block is allocated here, before any plan exists.
    const TeskBytes_ input(1000, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.terminator);
        AllocationSeam::reset();
        const tesk::lang::TeskLocale locale = tesk_test::localeWithCodePage(c.codePage);
        AllocationSeam::failNext(1000 + c.terminator);
        EXPECT_EQ(standardFailureOf([&] { converter->toWideString(input, locale); }),
                  std::make_pair(std::wstring(kConverterWhere), 191));
        EXPECT_EQ(AllocationSeam::pending(), 0);
    }
}

}  // namespace
