#include <gtest/gtest.h>

#include "library/lang/TeskStringBytesConverter.h"
#include "library/lang/TeskStringBytesGeneralConverter.h"
#include "library/rt/TeskStdException.h"
#include "tests/support/seams/AllocationSeam.h"

namespace {

using tesk::lang::_sbconv::TeskStringBytesConverter;
using tesk::lang::_sbconv::TeskStringBytesGeneralConverter;
using tesk_test::AllocationSeam;

// This binary holds only this test, so the instance does not exist yet when it runs.
TEST(FirstInstanceTest, CreationFailureIsReportedAndReleasesTheLock) {
    const AllocationSeam::Scope plans;
    AllocationSeam::failNext(sizeof(TeskStringBytesGeneralConverter));
    try {
        TeskStringBytesConverter::getInstance();
        FAIL() << "no exception";
    } catch (const tesk::_rt::TeskStdException& e) {
        EXPECT_EQ(e.getWhere(), L"tesk::lang::_sbconv::TeskStringBytesConverter");
        EXPECT_EQ(e.getLine(), 47);
        EXPECT_NE(e.getWrapped(), nullptr);
    }
    ASSERT_EQ(AllocationSeam::pending(), 0);

    // The lock was released: a second call creates the instance, and a third finds it.
    TeskStringBytesConverter* instance = TeskStringBytesConverter::getInstance();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(TeskStringBytesConverter::getInstance(), instance);
}

}  // namespace
