/*
 * Checks the tesk::_rt exception classes as one family: which catch handlers catch each kind, the
 * what() text for every class and constructor shape, and that clone and copy keep the dynamic
 * class and every field. caughtBy runs a thrower under a single handler and reports whether that
 * handler caught it. The kFamily table drives the last tests through the common base: each entry
 * builds a fresh heap object, which the test owns through unique_ptr<TeskException>.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>

#include "library/rt/TeskIllegalArgumentException.h"
#include "library/rt/TeskIllegalStateException.h"
#include "library/rt/TeskNullPointerException.h"
#include "library/rt/TeskRuntimeException.h"
#include "library/rt/TeskSecurityException.h"
#include "library/rt/TeskStdException.h"

namespace {

using namespace tesk::_rt;

// Which of the handlers, tried in order, catches what thrower throws.
template <class Exception>
bool caughtBy(const std::function<void()>& thrower) {
    try {
        thrower();
    } catch (const Exception&) {
        // Reached when the thrown object is an Exception or has Exception as a public base.
        return true;
    } catch (...) {
        // Any other throw is swallowed, so a mismatched kind yields false instead of ending the
        // test.
        return false;
    }
    // Reached only when thrower returns without throwing.
    return false;
}

TEST(ExceptionFamilyTest, HandlersThatCatchEachKind) {
    const auto security = [] { throw TeskSecurityException(L"w", 1, L"m"); };
    EXPECT_TRUE(caughtBy<TeskRuntimeException>(security));
    EXPECT_TRUE(caughtBy<TeskException>(security));
    // Being caught by all three handlers shows that each is a public base of
    // TeskSecurityException.
    EXPECT_TRUE(caughtBy<std::exception>(security));
    // A security exception is not a TeskStdException, so a handler for the standard-error kind
    // lets it pass.
    EXPECT_FALSE(caughtBy<TeskStdException>(security));

    const auto standard = [] { throw TeskStdException(L"w", 1, L"m"); };
    EXPECT_TRUE(caughtBy<TeskException>(standard));
    // TeskStdException sits under TeskException but outside the runtime branch.
    EXPECT_FALSE(caughtBy<TeskRuntimeException>(standard));

    // All three kinds take the runtime branch; two of them use the constructor without a message.
    for (const auto& runtimeKind : std::initializer_list<std::function<void()>>{
             [] { throw TeskIllegalStateException(L"w", 1); },
             [] { throw TeskIllegalArgumentException(L"w", 1); },
             [] { throw TeskNullPointerException(L"w", 1, L"m"); }}) {
        EXPECT_TRUE(caughtBy<TeskRuntimeException>(runtimeKind));
        EXPECT_FALSE(caughtBy<TeskStdException>(runtimeKind));
    }
}

// name is the expected start of what(), make returns a new object the caller must delete, and type
// is the dynamic class that clone has to keep.
struct FamilyCase {
    const char* name;
    std::function<TeskException*()> make;
    // A reference into typeid results, which live for the whole program, so the static table holds
    // no dangling reference.
    const std::type_info& type;
};

// Every class with each constructor shape it has, and the name that leads its text.
const FamilyCase kFamily[] = {
    {"tesk::_rt::TeskRuntimeException", [] { return new TeskRuntimeException(L"w", 1, L"m"); },
     typeid(TeskRuntimeException)},
    {"tesk::_rt::TeskRuntimeException", [] { return new TeskRuntimeException(L"w", 1); },
     typeid(TeskRuntimeException)},
    {"tesk::_rt::TeskSecurityException", [] { return new TeskSecurityException(L"w", 1, L"m"); },
     typeid(TeskSecurityException)},
    {"tesk::_rt::TeskIllegalStateException",
     [] { return new TeskIllegalStateException(L"w", 1, L"m"); },
     typeid(TeskIllegalStateException)},
    {"tesk::_rt::TeskIllegalStateException", [] { return new TeskIllegalStateException(L"w", 1); },
     typeid(TeskIllegalStateException)},
    {"tesk::_rt::TeskIllegalArgumentException",
     [] { return new TeskIllegalArgumentException(L"w", 1); },
     typeid(TeskIllegalArgumentException)},
    {"tesk::_rt::TeskNullPointerException",
     [] { return new TeskNullPointerException(L"w", 1, L"m"); }, typeid(TeskNullPointerException)},
    {"tesk::_rt::TeskStdException", [] { return new TeskStdException(L"w", 1, L"m"); },
     typeid(TeskStdException)},
};

TEST(ExceptionFamilyTest, WhatLeadsWithTheClassName) {
    for (const FamilyCase& c : kFamily) {
        const std::unique_ptr<TeskException> e(c.make());
        // For example, TeskIllegalStateException(L"w", 1) has an empty message and gives
        // "tesk::_rt::TeskIllegalStateException @ w:L1 : ", while the three-argument form ends in
        // "m".
        const std::string expected =
            std::string(c.name) + " @ w:L1 : " + (e->getMessage().empty() ? "" : "m");
        EXPECT_EQ(e->what(), expected);
    }
}

TEST(ExceptionFamilyTest, CloneKeepsTheClassAndEveryField) {
    for (const FamilyCase& c : kFamily) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<TeskException> original(c.make());
        // what() runs first so that the original already holds its composed text when it is
        // cloned.
        original->what();
        const std::unique_ptr<TeskException> clone(original->clone());
        ASSERT_NE(clone, nullptr);
        const TeskException& cloned = *clone;
        // typeid of a reference to a polymorphic object gives its dynamic class, so this checks
        // that clone built the most-derived class.
        EXPECT_EQ(typeid(cloned), c.type);
        EXPECT_EQ(clone->getWhere(), original->getWhere());
        EXPECT_EQ(clone->getLine(), original->getLine());
        EXPECT_EQ(clone->getMessage(), original->getMessage());
        EXPECT_EQ(clone->getFullMessage(), original->getFullMessage());
        EXPECT_STREQ(clone->what(), original->what());
        // Equal characters at different addresses: each object keeps its text in its own storage.
        EXPECT_NE(clone->what(), original->what());
    }
}

TEST(ExceptionFamilyTest, CopyConstructorKeepsTheKeptText) {
    TeskIllegalStateException original(L"w", 1, L"m");
    original.what();
    // The message changes only after what() has composed its text.
    original.setMessage(L"changed");
    const TeskIllegalStateException copy(original);
    EXPECT_EQ(copy.getMessage(), L"changed");
    // The copy keeps the text composed before setMessage, even though its message field holds the
    // new value.
    EXPECT_STREQ(copy.what(), "tesk::_rt::TeskIllegalStateException @ w:L1 : m");
}

}  // namespace
