/*
 * Checks TeskStdException in its two forms: wrapping a copy of a std::bad_alloc or one of its
 * subclasses, or carrying only a message. When it wraps an exception, the message stays empty and
 * getWrapped returns the wrapped copy. When it carries a message, getWrapped is null. The tests
 * destroy the source exception before reading the copy, to show that each wrapper, its copies,
 * copies of those copies and its clones own a separate wrapped object whose what() text survives.
 * Neither form has codes set in these tests.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "library/rt/TeskStdException.h"

namespace {

using tesk::_rt::TeskException;
using tesk::_rt::TeskStdException;

// Both codes must be absent, and both read as zero.
void expectNoCodes(const TeskStdException& e) {
    EXPECT_FALSE(e.hasPrimaryCode());
    EXPECT_EQ(e.getPrimaryCode(), 0);
    EXPECT_FALSE(e.hasSecondaryCode());
    EXPECT_EQ(e.getSecondaryCode(), 0);
}

TEST(StdExceptionTest, FromAnAllocationFailureKeepsACopyOfIt) {
    const std::bad_alloc failure;
    const TeskStdException e(L"w", 5, failure);
    EXPECT_EQ(e.getMessage(), L"");
    EXPECT_EQ(e.getFullMessage(), L"");
    ASSERT_NE(e.getWrapped(), nullptr);
    // A different address shows the exception keeps its own copy instead of pointing at the
    // caller's object.
    EXPECT_NE(e.getWrapped(), &failure);
    EXPECT_STREQ(e.getWrapped()->what(), failure.what());
    expectNoCodes(e);
}

// An allocation failure of a kind of its own, whose text lives and dies with it.
class OwnFailure : public std::bad_alloc {
  public:
    explicit OwnFailure(std::string text) : text_(std::move(text)) {}
    // The text is stored in the object, so the pointer returned here is valid only while the
    // object lives.
    const char* what() const noexcept override { return text_.c_str(); }

  private:
    std::string text_;
};

TEST(StdExceptionTest, FromASubclassOfTheAllocationFailureKeepsItsDescription) {
    // The cases cover a standard subclass, a short text of its own and a text longer than 300
    // characters.
    const struct {
        const char* label;
        std::function<std::unique_ptr<std::bad_alloc>()> make;
        std::string text;
    } cases[] = {
        {"bad_array_new_length", [] { return std::make_unique<std::bad_array_new_length>(); },
         std::bad_array_new_length().what()},
        {"short own text", [] { return std::make_unique<OwnFailure>("no room"); }, "no room"},
        {"long own text",
         [] { return std::make_unique<OwnFailure>(std::string(300, 'x') + " pool exhausted"); },
         std::string(300, 'x') + " pool exhausted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::unique_ptr<std::bad_alloc> failure = c.make();
        auto made = std::make_unique<TeskStdException>(L"w", 5, *failure);
        failure.reset();  // the copy's text is its own
        ASSERT_NE(made->getWrapped(), nullptr);
        // The comparison is made as std::string, so it checks the characters, not the pointer.
        EXPECT_EQ(made->getWrapped()->what(), c.text);
        // The wrapped copy keeps a class derived from std::bad_alloc.
        EXPECT_NE(dynamic_cast<const std::bad_alloc*>(made->getWrapped()), nullptr);
        EXPECT_EQ(made->getMessage(), L"");

        const TeskStdException copy(*made);
        const std::unique_ptr<TeskException> clone(made->clone());
        // made is destroyed before the copy and the clone are read, so each of them must own its
        // wrapped text.
        made.reset();
        ASSERT_NE(copy.getWrapped(), nullptr);
        EXPECT_EQ(copy.getWrapped()->what(), c.text);
        ASSERT_NE(clone, nullptr);
        const auto& cloned = dynamic_cast<const TeskStdException&>(*clone);
        ASSERT_NE(cloned.getWrapped(), nullptr);
        EXPECT_EQ(cloned.getWrapped()->what(), c.text);
    }
}

TEST(StdExceptionTest, WithAMessageCarriesNoStandardException) {
    const TeskStdException e(L"w", 5, L"disk");
    EXPECT_EQ(e.getWrapped(), nullptr);
    EXPECT_EQ(e.getFullMessage(), L"disk");
    EXPECT_STREQ(e.what(), "tesk::_rt::TeskStdException @ w:L5 : disk");
    expectNoCodes(e);
}

TEST(StdExceptionTest, CopyOwnsItsOwnStandardExceptionWithTheSameText) {
    auto original = std::make_unique<TeskStdException>(L"w", 5, std::bad_alloc());
    const TeskStdException copy(*original);
    ASSERT_NE(copy.getWrapped(), nullptr);
    // The copy wraps its own object, not the original's.
    EXPECT_NE(copy.getWrapped(), original->getWrapped());
    original.reset();
    EXPECT_STREQ(copy.getWrapped()->what(), std::bad_alloc().what());
    EXPECT_EQ(copy.getWhere(), L"w");
    expectNoCodes(copy);

    // A copy of a copy still carries the text.
    const TeskStdException second(copy);
    ASSERT_NE(second.getWrapped(), nullptr);
    EXPECT_STREQ(second.getWrapped()->what(), std::bad_alloc().what());
}

TEST(StdExceptionTest, CloneIsAStandardErrorExceptionWithItsOwnCopy) {
    const TeskStdException original(L"w", 5, std::bad_alloc());
    const std::string text = original.what();
    const std::unique_ptr<TeskException> clone(original.clone());
    ASSERT_NE(clone, nullptr);
    const auto* standard = dynamic_cast<const TeskStdException*>(clone.get());
    ASSERT_NE(standard, nullptr);
    ASSERT_NE(standard->getWrapped(), nullptr);
    EXPECT_NE(standard->getWrapped(), original.getWrapped());
    EXPECT_STREQ(standard->getWrapped()->what(), std::bad_alloc().what());
    // The clone also takes over the what() text that the original had composed.
    EXPECT_EQ(clone->what(), text);
    expectNoCodes(*standard);

    const std::unique_ptr<TeskException> plain(TeskStdException(L"w", 1, L"m").clone());
    ASSERT_NE(plain, nullptr);
    // Cloning the message-only form gives a TeskStdException that still wraps nothing.
    EXPECT_EQ(dynamic_cast<const TeskStdException&>(*plain).getWrapped(), nullptr);
}

}  // namespace
