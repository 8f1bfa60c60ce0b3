/*
 * Checks the IO exception classes. A file-not-found exception is caught as an IO exception, as the
 * base exception and as std::exception, but never as a runtime exception. what() reads "class @
 * where:Lline : message". A clone made through the base pointer keeps the dynamic class and every
 * field.
 */
#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

#include "library/io/TeskFileNotFoundException.h"
#include "library/io/TeskIOException.h"
#include "library/rt/TeskRuntimeException.h"

namespace {

using tesk::_rt::TeskException;
using tesk::io::TeskFileNotFoundException;
using tesk::io::TeskIOException;

// Whether a handler for Handler catches what thrower throws.
template <class Handler, class Thrower>
bool caughtBy(Thrower thrower) {
    // Every other exception is swallowed by the catch-all, so the answer is false for it.
    try {
        thrower();
    } catch (const Handler&) {
        return true;
    } catch (...) {
    }
    return false;
}

TEST(IOExceptionTest, FileNotFoundIsAnIOFailureAndNotARuntimeOne) {
    const auto notFound = [] { throw TeskFileNotFoundException(L"w", 1, L"m"); };
    EXPECT_TRUE(caughtBy<TeskIOException>(notFound));
    EXPECT_TRUE(caughtBy<TeskException>(notFound));
    EXPECT_TRUE(caughtBy<std::exception>(notFound));
    EXPECT_FALSE(caughtBy<tesk::_rt::TeskRuntimeException>(notFound));

    const auto io = [] { throw TeskIOException(L"w", 1, L"m"); };
    EXPECT_TRUE(caughtBy<TeskException>(io));
    // The base IO exception is not caught as the more specific not-found class.
    EXPECT_FALSE(caughtBy<TeskFileNotFoundException>(io));
}

TEST(IOExceptionTest, WhatTexts) {
    EXPECT_STREQ(TeskIOException(L"tesk::io::TeskFile", 12, L"io").what(),
                 "tesk::io::TeskIOException @ tesk::io::TeskFile:L12 : io");
    // A negative line prints with its sign, as L-7, and an empty message leaves the text ending in
    // ": ".
    EXPECT_STREQ(TeskFileNotFoundException(L"tesk::io::TeskFileAttributes", -7, L"").what(),
                 "tesk::io::TeskFileNotFoundException @ tesk::io::TeskFileAttributes:L-7 : ");
}

TEST(IOExceptionTest, CloneThroughTheBaseKeepsTheClassAndEveryField) {
    const std::unique_ptr<TeskException> original(new TeskFileNotFoundException(L"w", 3, L"gone"));
    const std::string text = original->what();
    const std::unique_ptr<TeskException> clone(original->clone());
    ASSERT_NE(clone, nullptr);
    const TeskException& cloned = *clone;
    // typeid of a reference to a polymorphic object gives the dynamic class, here the derived one.
    EXPECT_EQ(typeid(cloned), typeid(TeskFileNotFoundException));
    EXPECT_EQ(clone->getWhere(), L"w");
    EXPECT_EQ(clone->getLine(), 3);
    EXPECT_EQ(clone->getMessage(), L"gone");
    EXPECT_EQ(clone->getFullMessage(), L"gone");
    EXPECT_EQ(clone->what(), text);

    const std::unique_ptr<TeskException> base(TeskIOException(L"v", 4, L"x").clone());
    ASSERT_NE(base, nullptr);
    const TeskException& baseClone = *base;
    EXPECT_EQ(typeid(baseClone), typeid(TeskIOException));
    EXPECT_STREQ(base->what(), "tesk::io::TeskIOException @ v:L4 : x");
}

}  // namespace
