/*
 * Checks TeskException's own state: where, line, message, full message, cause, the what() text,
 * and copying and cloning. CausedException builds an exception with a cause, which is passed as a
 * newly allocated object. The full message joins the exception's own message and the full message
 * of its cause with a blank between them. what() writes "<class> @ <where>:L<line> : <message>",
 * then appends " > " and the cause's what() text when there is a cause. The text is composed on
 * the first call and kept; later changes to the fields do not alter it.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>

#include "library/rt/TeskException.h"
#include "library/rt/TeskSecurityException.h"
#include "library/rt/TeskStdException.h"
#include "tests/library/rt/CausedException.h"

namespace {

using tesk::_rt::TeskException;
using tesk_test::CausedException;

TEST(ExceptionTest, DefaultStateIsEmpty) {
    const TeskException e;
    EXPECT_EQ(e.getWhere(), L"");
    EXPECT_EQ(e.getLine(), 0);
    EXPECT_EQ(e.getMessage(), L"");
    EXPECT_EQ(e.getFullMessage(), L"");
    EXPECT_EQ(e.getCause(), nullptr);
    // Even with every field empty, what() still has the class name and all the separators.
    EXPECT_STREQ(e.what(), "tesk::_rt::TeskException @ :L0 : ");
}

TEST(ExceptionTest, ConstructorsSetWhereLineAndMessages) {
    const TeskException withoutMessage(L"w", 7);
    EXPECT_EQ(withoutMessage.getWhere(), L"w");
    EXPECT_EQ(withoutMessage.getLine(), 7);
    EXPECT_EQ(withoutMessage.getMessage(), L"");
    // The two-argument constructor leaves both messages empty.
    EXPECT_EQ(withoutMessage.getFullMessage(), L"");

    const TeskException emptyMessage(L"w", 7, L"");
    EXPECT_EQ(emptyMessage.getMessage(), L"");
    EXPECT_EQ(emptyMessage.getFullMessage(), L"");

    const TeskException withMessage(L"w", -3, L"abc");
    // Negative line numbers are stored unchanged.
    EXPECT_EQ(withMessage.getLine(), -3);
    EXPECT_EQ(withMessage.getMessage(), L"abc");
    EXPECT_EQ(withMessage.getFullMessage(), L"abc");
}

TEST(ExceptionTest, FullMessageJoinsTheCausesFullMessage) {
    struct Case {
        const wchar_t* message;
        const wchar_t* causeMessage;
        const wchar_t* fullMessage;
    };
    // For example, "abc" with a cause of "def" gives "abc def", and an empty message with the same
    // cause gives just "def".
    const Case cases[] = {
        {L"abc", L"def", L"abc def"},
        {L"", L"def", L"def"},
        // The blank depends on the message alone.
        {L"abc", L"", L"abc "},
        {L"", L"", L""},
    };
    for (const Case& c : cases) {
        const CausedException e(L"w", 1, c.message, new TeskException(L"x", 2, c.causeMessage));
        // what() is streamed into the failure output to show which case failed.
        EXPECT_EQ(e.getFullMessage(), c.fullMessage) << "message '" << e.what() << "'";
        EXPECT_EQ(e.getMessage(), c.message);
    }
}

TEST(ExceptionTest, FullMessagesOfAChainEndUpJoinedAtTheOutermost) {
    auto* inner = new TeskException(L"i", 1, L"c");
    auto* middle = new CausedException(L"m", 2, L"b", inner);
    const CausedException outer(L"o", 3, L"a", middle);
    // The joining is recursive: middle's full message "b c" becomes the cause part of outer, which
    // gives "a b c".
    EXPECT_EQ(outer.getFullMessage(), L"a b c");
    // getMessage keeps only the outermost exception's own part.
    EXPECT_EQ(outer.getMessage(), L"a");
}

TEST(ExceptionTest, SetMessageRebuildsTheFullMessage) {
    CausedException e(L"w", 1, L"old", new TeskException(L"x", 2, L"def"));
    e.setMessage(L"new");
    EXPECT_EQ(e.getMessage(), L"new");
    EXPECT_EQ(e.getFullMessage(), L"new def");
    // Setting the same message again rebuilds the same text; the cause part is not appended a
    // second time.
    e.setMessage(e.getMessage());
    EXPECT_EQ(e.getFullMessage(), L"new def");
}

TEST(ExceptionTest, UpdateMessagesStartsAfresh) {
    CausedException e(L"w", 1, L"abc", nullptr);
    e.setRaw(L"xyz", new TeskException(L"x", 2, L"def"));
    // setRaw changes the fields without rebuilding, so the full message still shows the old "abc".
    EXPECT_EQ(e.getFullMessage(), L"abc");
    e.updateMessages();
    // updateMessages recomputes from the current fields, which gives "xyz def".
    EXPECT_EQ(e.getFullMessage(), L"xyz def");
}

TEST(ExceptionTest, WhatTexts) {
    struct Case {
        std::unique_ptr<TeskException> exception;
        const char* text;
    };
    // A TeskStdException built from a std::bad_alloc has an empty message, so its text ends with "
    // : ". INT32_MIN and INT32_MAX are printed in full.
    Case cases[] = {
        {std::make_unique<tesk::_rt::TeskSecurityException>(L"tesk::io::TeskFile", 733, L"abc"),
         "tesk::_rt::TeskSecurityException @ tesk::io::TeskFile:L733 : abc"},
        {std::make_unique<tesk::_rt::TeskStdException>(L"tesk::_rt::TeskException", 134,
                                                       std::bad_alloc()),
         "tesk::_rt::TeskStdException @ tesk::_rt::TeskException:L134 : "},
        {std::make_unique<TeskException>(L"w", -1, L"m"), "tesk::_rt::TeskException @ w:L-1 : m"},
        {std::make_unique<TeskException>(L"w", 0, L"m"), "tesk::_rt::TeskException @ w:L0 : m"},
        {std::make_unique<TeskException>(L"w", INT32_MIN),
         "tesk::_rt::TeskException @ w:L-2147483648 : "},
        {std::make_unique<TeskException>(L"w", INT32_MAX),
         "tesk::_rt::TeskException @ w:L2147483647 : "},
        // Nothing is quoted or escaped.
        {std::make_unique<TeskException>(L" @ :L", 5, L" : > "),
         "tesk::_rt::TeskException @  @ :L:L5 :  : > "},
        // The wide pieces are converted to CP932.
        {std::make_unique<TeskException>(L"\x3042", 1, L"\x3044"),
         "tesk::_rt::TeskException @ \x82\xA0:L1 : \x82\xA2"},
        {std::make_unique<CausedException>(L"w", 2, L"m", new TeskException(L"x", 1, L"c")),
         "tesk::_rt::TeskException @ w:L2 : m > tesk::_rt::TeskException @ x:L1 : c"},
        {std::make_unique<CausedException>(
             L"w", 3, L"", new tesk::_rt::TeskSecurityException(L"x", -2, L"denied")),
         "tesk::_rt::TeskException @ w:L3 :  > tesk::_rt::TeskSecurityException @ x:L-2 : "
         "denied"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.exception->what(), c.text);
    }
}

TEST(ExceptionTest, WhatShowsTheMessageNotTheFullMessage) {
    const CausedException e(L"w", 2, L"m", new TeskException(L"x", 1, L"c"));
    ASSERT_EQ(e.getFullMessage(), L"m c");
    // what() uses the message "m" and then the cause's whole what() text, while getFullMessage
    // gives "m c".
    EXPECT_STREQ(e.what(),
                 "tesk::_rt::TeskException @ w:L2 : m > tesk::_rt::TeskException @ x:L1 : c");
}

TEST(ExceptionTest, WhatIsComposedOnceAndKept) {
    TeskException e(L"w", 1, L"first");
    const char* text = e.what();
    e.setMessage(L"second");
    // The same pointer comes back because the text is stored in the object; setMessage does not
    // rebuild it.
    EXPECT_EQ(e.what(), text);
    EXPECT_STREQ(e.what(), "tesk::_rt::TeskException @ w:L1 : first");
    EXPECT_EQ(e.getMessage(), L"second");
}

TEST(ExceptionTest, CopyTakesOverTheKeptText) {
    TeskException original(L"w", 1, L"first");
    original.what();
    original.setMessage(L"second");

    const TeskException copy(original);
    EXPECT_EQ(copy.getMessage(), L"second");
    EXPECT_STREQ(copy.what(), "tesk::_rt::TeskException @ w:L1 : first");
    // The copy holds the kept text in its own buffer, not at the original's address.
    EXPECT_NE(copy.what(), original.what());
}

TEST(ExceptionTest, CopyBeforeWhatComposesFromItsOwnFields) {
    const TeskException original(L"w", 4, L"abc");
    const TeskException copy(original);
    EXPECT_EQ(copy.getWhere(), L"w");
    EXPECT_EQ(copy.getLine(), 4);
    EXPECT_EQ(copy.getFullMessage(), L"abc");
    // Copied before any what() call, the copy composes its text from its own copied fields on its
    // first call.
    EXPECT_STREQ(copy.what(), "tesk::_rt::TeskException @ w:L4 : abc");
}

TEST(ExceptionTest, CopyOwnsASeparateCloneOfTheCause) {
    auto original = std::make_unique<CausedException>(
        L"w", 2, L"m", new tesk::_rt::TeskSecurityException(L"x", 1, L"c"));
    const TeskException copy(*original);
    const TeskException* originalCause = original->getCause();
    ASSERT_NE(copy.getCause(), nullptr);
    // The copy holds a separate cause object, whose dynamic class is still TeskSecurityException.
    EXPECT_NE(copy.getCause(), originalCause);
    EXPECT_NE(dynamic_cast<const tesk::_rt::TeskSecurityException*>(copy.getCause()), nullptr);

    // Destroying the original must leave the copy's cause usable, so the copy owns that cause.
    original.reset();
    EXPECT_EQ(copy.getCause()->getMessage(), L"c");
    EXPECT_EQ(copy.getFullMessage(), L"m c");
    EXPECT_STREQ(
        copy.what(),
        "tesk::_rt::TeskException @ w:L2 : m > tesk::_rt::TeskSecurityException @ x:L1 : c");
}

TEST(ExceptionTest, CloneCopiesEveryFieldAndTheCauseSeparately) {
    const CausedException original(L"w", 9, L"m", new TeskException(L"x", 1, L"c"));
    const std::string text = original.what();

    const std::unique_ptr<TeskException> clone(original.clone());
    ASSERT_NE(clone, nullptr);
    const TeskException& cloned = *clone;
    // Cloning through CausedException yields a plain TeskException, which is the class the clone
    // call builds here.
    EXPECT_EQ(typeid(cloned), typeid(TeskException));
    EXPECT_EQ(clone->getWhere(), L"w");
    EXPECT_EQ(clone->getLine(), 9);
    EXPECT_EQ(clone->getMessage(), L"m");
    EXPECT_EQ(clone->getFullMessage(), L"m c");
    ASSERT_NE(clone->getCause(), nullptr);
    EXPECT_NE(clone->getCause(), original.getCause());
    // The kept text is carried over, so the clone's what() matches the text the original composed.
    EXPECT_EQ(clone->what(), text);
}

}  // namespace
