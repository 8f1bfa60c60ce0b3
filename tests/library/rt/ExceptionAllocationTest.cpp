/*
 * Tests how TeskException and its subclasses behave when an allocation fails. AllocationSeam fails
 * the next allocation of a given size, at least a given size, or the nth one. ThrowRecorder keeps
 * the where and line of each exception thrown meanwhile, and StdoutCapture collects what the
 * logger prints. Base clone, copy, setMessage and updateMessages catch the failure, keep what they
 * had and print one line. Subclass clones return null without printing, and TeskStdException goes
 * without its wrapped copy.
 */
#include <gtest/gtest.h>

#include <cwchar>
#include <functional>
#include <memory>
#include <string>

#include "library/io/TeskFileNotFoundException.h"
#include "library/io/TeskIOException.h"
#include "library/rt/TeskIllegalArgumentException.h"
#include "library/rt/TeskIllegalStateException.h"
#include "library/rt/TeskNullPointerException.h"
#include "library/rt/TeskRuntimeException.h"
#include "library/rt/TeskSecurityException.h"
#include "library/rt/TeskStdException.h"
#include "tests/library/rt/CausedException.h"
#include "tests/library/rt/StdoutCapture.h"
#include "tests/library/rt/ThrowRecorder.h"
#include "tests/support/seams/AllocationSeam.h"

namespace {

using namespace tesk::_rt;
using tesk_test::AllocationSeam;
using tesk_test::StdoutCapture;
using tesk_test::ThrowRecorder;

// The heap bytes of a wide string of that many units (beyond the short-string room).
std::size_t wideStringBytes(std::size_t units) {
    // Counts one more unit for the terminator: 50 units with a four-byte wchar_t need 204 bytes.
    return (units + 1) * sizeof(wchar_t);
}

// Each test holds an AllocationSeam::Scope and a ThrowRecorderScope for its whole length.
class ExceptionAllocationTest : public testing::Test {
  protected:
    tesk_test::AllocationSeam::Scope plans;
    tesk_test::ThrowRecorderScope throws;
};

// Failing the clone's object allocation makes clone return null. The failure is recorded as a
// TeskStdException thrown from TeskException's own where and line, and the printed line names it.
TEST_F(ExceptionAllocationTest, BaseCloneLogsTheCaughtFailure) {
    const TeskException original(L"w", 1, L"m");
    StdoutCapture capture;
    AllocationSeam::failNext(sizeof(TeskException));
    TeskException* clone = original.clone();
    const std::string output = capture.finish();

    EXPECT_EQ(clone, nullptr);
    // Zero pending shows the planned failure was actually used.
    EXPECT_EQ(AllocationSeam::pending(), 0);
    EXPECT_EQ(ThrowRecorder::firstWhere(), L"tesk::_rt::TeskException");
    EXPECT_EQ(ThrowRecorder::firstLine(), 134);
    EXPECT_EQ(output,
              "Cloning a cause of an exception was failed. "
              "tesk::_rt::TeskStdException @ tesk::_rt::TeskException:L134 : \r\n");
}

// When the second allocation, the wrapping exception's where-string, also fails, nothing is
// recorded as thrown and only the bare text is printed.
TEST_F(ExceptionAllocationTest, BaseCloneLogsAFailureOfAnyOtherKind) {
    const TeskException original(L"w", 1, L"m");
    StdoutCapture capture;
    AllocationSeam::failNext(sizeof(TeskException));
    // The where-string of the exception that would carry the failure.
    AllocationSeam::failNext(wideStringBytes(std::wcslen(L"tesk::_rt::TeskException")));
    TeskException* clone = original.clone();
    const std::string output = capture.finish();

    EXPECT_EQ(clone, nullptr);
    EXPECT_EQ(AllocationSeam::pending(), 0);
    EXPECT_EQ(ThrowRecorder::count(), 0);
    EXPECT_EQ(output, "Cloning a cause of an exception was failed. \r\n");
}

// what() runs before the failure is planned, so whatever it allocates happens first. The copy
// loses only its cause; the full message "m c" (message, space, cause's message) and what() are
// kept.
TEST_F(ExceptionAllocationTest, CopyWhoseCauseCannotBeClonedHasNoCause) {
    const tesk_test::CausedException original(L"w", 2, L"m", new TeskException(L"x", 1, L"c"));
    original.what();
    StdoutCapture capture;
    AllocationSeam::failNext(sizeof(TeskException));
    const TeskException copy(original);
    const std::string output = capture.finish();

    EXPECT_EQ(AllocationSeam::pending(), 0);
    EXPECT_EQ(copy.getCause(), nullptr);
    EXPECT_EQ(copy.getWhere(), L"w");
    EXPECT_EQ(copy.getFullMessage(), L"m c");
    EXPECT_STREQ(copy.what(), original.what());
    EXPECT_EQ(
        output.rfind("Cloning a cause of an exception was failed. tesk::_rt::TeskStdException", 0),
        0u)
        << output;
}

// 50 units go beyond the short-string room, so the new message needs a heap allocation the seam
// can fail; both messages keep "old".
TEST_F(ExceptionAllocationTest, SetMessageKeepsTheEarlierMessages) {
    const std::wstring longMessage(50, L'n');
    TeskException e(L"w", 1, L"old");
    StdoutCapture capture;
    AllocationSeam::failNext(wideStringBytes(longMessage.size()));
    e.setMessage(longMessage);
    const std::string output = capture.finish();

    EXPECT_EQ(AllocationSeam::pending(), 0);
    EXPECT_EQ(e.getMessage(), L"old");
    EXPECT_EQ(e.getFullMessage(), L"old");
    EXPECT_EQ(output, "Setting a message on an exception was failed. \r\n");
}

// The message is moved in, yet an allocation of its size still happens; failing it leaves the
// message empty while the line is still set.
TEST_F(ExceptionAllocationTest, ConstructorWhoseMessageCannotBeCopiedHasNone) {
    std::wstring longMessage(50, L'n');
    StdoutCapture capture;
    AllocationSeam::failNext(wideStringBytes(longMessage.size()));
    const TeskException e(L"w", 1, std::move(longMessage));
    const std::string output = capture.finish();

    EXPECT_EQ(AllocationSeam::pending(), 0);
    EXPECT_EQ(e.getMessage(), L"");
    EXPECT_EQ(e.getFullMessage(), L"");
    EXPECT_EQ(e.getLine(), 1);
    EXPECT_EQ(output, "Setting a message on an exception was failed. \r\n");
}

// setRaw changes the message and cause without rebuilding, so updateMessages does the rebuild
// here. The space is appended before the cause's 100 units fail, and "abc " stays.
TEST_F(ExceptionAllocationTest, UpdateMessagesKeepsWhatWasAppended) {
    tesk_test::CausedException e(L"w", 1, L"", nullptr);
    const std::wstring longCause(100, L'c');
    e.setRaw(L"abc", new TeskException(L"x", 2, longCause));
    StdoutCapture capture;
    // Only appending the cause's full message needs that much room.
    AllocationSeam::failNextAtLeast(wideStringBytes(longCause.size()));
    e.updateMessages();
    const std::string output = capture.finish();

    EXPECT_EQ(AllocationSeam::pending(), 0);
    EXPECT_EQ(e.getFullMessage(), L"abc ");
    EXPECT_EQ(output, "Updating messages on an exception was failed. \r\n");
}

// Each subclass clone returns null and prints nothing; the recorder shows the class and line the
// failure was thrown from.
TEST_F(ExceptionAllocationTest, FamilyClonesGiveNullWithoutAWord) {
    struct Case {
        std::function<TeskException*()> make;
        std::size_t size;
        const wchar_t* where;
        int32_t line;
    };
    const Case cases[] = {
        {[] { return new TeskRuntimeException(L"w", 1); }, sizeof(TeskRuntimeException),
         L"tesk::_rt::TeskRuntimeException", 81},
        {[] { return new TeskSecurityException(L"w", 1, L"m"); }, sizeof(TeskSecurityException),
         L"tesk::_rt::TeskSecurityException", 86},
        {[] { return new TeskIllegalStateException(L"w", 1); }, sizeof(TeskIllegalStateException),
         L"tesk::_rt::TeskIllegalStateException", 81},
        {[] { return new TeskIllegalArgumentException(L"w", 1); },
         sizeof(TeskIllegalArgumentException), L"tesk::_rt::TeskIllegalArgumentException", 81},
        {[] { return new TeskNullPointerException(L"w", 1, L"m"); },
         sizeof(TeskNullPointerException), L"tesk::_rt::TeskNullPointerException", 81},
        {[] { return new tesk::io::TeskIOException(L"w", 1, L"m"); },
         sizeof(tesk::io::TeskIOException), L"tesk::io::TeskIOException", 115},
        {[] { return new tesk::io::TeskFileNotFoundException(L"w", 1, L"m"); },
         sizeof(tesk::io::TeskFileNotFoundException), L"tesk::io::TeskFileNotFoundException", 88},
        {[] { return new TeskStdException(L"w", 1, std::bad_alloc()); }, sizeof(TeskStdException),
         L"tesk::_rt::TeskStdException", 339},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line);
        // Built before the seam is reset and the recorder started, so only the clone's own
        // allocations and throws count.
        const std::unique_ptr<TeskException> original(c.make());
        AllocationSeam::reset();
        ThrowRecorder::start();
        StdoutCapture capture;
        AllocationSeam::failNext(c.size);
        TeskException* clone = original->clone();
        const std::string output = capture.finish();

        EXPECT_EQ(clone, nullptr);
        EXPECT_EQ(AllocationSeam::pending(), 0);
        EXPECT_EQ(ThrowRecorder::firstWhere(), c.where);
        EXPECT_EQ(ThrowRecorder::firstLine(), c.line);
        EXPECT_EQ(output, "");
    }
}

// The copy of a subclass takes two allocations, the object and its text: either failing
// leaves the exception without its copy and nothing behind.
TEST_F(ExceptionAllocationTest, StandardExceptionWithoutItsCopyOfASubclass) {
    // A copy of a subclass of bad_alloc.
    const std::bad_array_new_length failure;
    for (const int n : {1, 2}) {
        SCOPED_TRACE(n);
        const long live = AllocationSeam::live();
        {
            // Fails the first allocation, then the second; live returning to its earlier count
            // shows the other allocation was freed.
            AllocationSeam::failNth(n);
            const TeskStdException made(L"w", 1, failure);
            EXPECT_EQ(AllocationSeam::pending(), 0);
            EXPECT_EQ(made.getWrapped(), nullptr);
            EXPECT_EQ(made.getWhere(), L"w");
        }
        EXPECT_EQ(AllocationSeam::live(), live);
    }
    EXPECT_EQ(ThrowRecorder::count(), 0);
}

// Failing an allocation the size of bad_alloc leaves the exception without its wrapped copy and
// records no throw.
TEST_F(ExceptionAllocationTest, StandardExceptionWithoutItsCopy) {
    const std::bad_alloc failure;
    AllocationSeam::failNext(sizeof(std::bad_alloc));
    const TeskStdException made(L"w", 1, failure);
    EXPECT_EQ(AllocationSeam::pending(), 0);
    EXPECT_EQ(made.getWrapped(), nullptr);
    EXPECT_EQ(ThrowRecorder::count(), 0);

    const TeskStdException original(L"w", 1, failure);
    ASSERT_NE(original.getWrapped(), nullptr);
    StdoutCapture capture;
    // The copy of the standard exception is the one allocation of this copy.
    AllocationSeam::failNextAtLeast(0);
    const TeskStdException copy(original);
    const std::string output = capture.finish();
    EXPECT_EQ(AllocationSeam::pending(), 0);
    EXPECT_EQ(copy.getWrapped(), nullptr);
    EXPECT_EQ(copy.getWhere(), L"w");
    EXPECT_EQ(ThrowRecorder::firstWhere(), L"tesk::_rt::TeskStdException");
    EXPECT_EQ(ThrowRecorder::firstLine(), 149);
    EXPECT_EQ(output, "");
}

}  // namespace
