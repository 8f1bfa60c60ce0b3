#include <gtest/gtest.h>

#include <memory>
#include <new>

#include "library/rt/TeskStdException.h"

namespace {

using tesk::_rt::TeskException;
using tesk::_rt::TeskStdException;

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
    EXPECT_NE(e.getWrapped(), &failure);
    EXPECT_STREQ(e.getWrapped()->what(), failure.what());
    expectNoCodes(e);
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
    EXPECT_EQ(clone->what(), text);
    expectNoCodes(*standard);

    const std::unique_ptr<TeskException> plain(TeskStdException(L"w", 1, L"m").clone());
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(dynamic_cast<const TeskStdException&>(*plain).getWrapped(), nullptr);
}

}  // namespace
