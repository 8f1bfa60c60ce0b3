/*
 * Tests TeskBytes_, a length with an owned byte block. A default object holds no block. A length
 * with a source copies the bytes, a null source zero-fills, and even length 0 gets a block. Copy
 * assignment gives the target its own block, or none when the source is empty, and self-assignment
 * keeps the block it has.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "library/lang/TeskBytes_.h"

namespace {

using tesk::lang::TeskBytes_;

// Copies the bytes out so tests compare by value; a null block reads as empty without reading
// getLength.
std::vector<std::uint8_t> contents(const TeskBytes_& bytes) {
    if (bytes.getData() == nullptr) {
        return {};
    }
    return {bytes.getData(), bytes.getData() + bytes.getLength()};
}

TEST(BytesTest, EmptyBufferHoldsNoBlock) {
    const TeskBytes_ empty;
    EXPECT_EQ(empty.getData(), nullptr);
    EXPECT_EQ(empty.getLength(), 0u);
}

TEST(BytesTest, ConstructorCopiesOrZeroFills) {
    const std::uint8_t source[] = {1, 0, 2, 0, 0, 3};
    const TeskBytes_ copied(sizeof source, source);
    // A different pointer proves the bytes were copied rather than the caller's array kept.
    EXPECT_NE(copied.getData(), source);
    EXPECT_EQ(contents(copied), std::vector<std::uint8_t>(source, source + sizeof source));

    const TeskBytes_ zeros(5, nullptr);
    EXPECT_EQ(contents(zeros), std::vector<std::uint8_t>(5, 0));

    // Even 0 bytes get a block of their own, whatever the source.
    for (const std::uint8_t* data : {static_cast<const std::uint8_t*>(nullptr), source}) {
        // Unlike a default object, a 0-length one from this constructor has a non-null block, so
        // getData alone cannot tell them apart.
        const TeskBytes_ none(0, data);
        EXPECT_NE(none.getData(), nullptr);
        EXPECT_EQ(none.getLength(), 0u);
    }
}

TEST(BytesTest, AssignmentGivesAnIndependentCopy) {
    const std::uint8_t source[] = {9, 0, 8};
    TeskBytes_ original(sizeof source, source);
    // The target starts with a block of another length and contents, so the assignment must change
    // both.
    TeskBytes_ copy(7, nullptr);
    copy = original;
    ASSERT_EQ(contents(copy), contents(original));
    EXPECT_NE(copy.getData(), original.getData());

    // Wiping and replacing the source leaves the copy alone.
    const std::uint8_t other[] = {1};
    // Replacing original's block leaves copy untouched, which shows the two never shared a block.
    original = TeskBytes_(sizeof other, other);
    EXPECT_EQ(contents(original), (std::vector<std::uint8_t>{1}));
    EXPECT_EQ(contents(copy), (std::vector<std::uint8_t>{9, 0, 8}));
}

TEST(BytesTest, AssignmentFromAnEmptySourceLeavesNoBlock) {
    // A 0-length source holding a block and a default one holding none both leave the target with
    // no block.
    for (TeskBytes_* source : {new TeskBytes_(0, nullptr), new TeskBytes_()}) {
        TeskBytes_ target(4, nullptr);
        target = *source;
        EXPECT_EQ(target.getData(), nullptr);
        EXPECT_EQ(target.getLength(), 0u);
        delete source;
    }
}

TEST(BytesTest, SelfAssignmentChangesNothing) {
    const std::uint8_t source[] = {4, 5, 6};
    TeskBytes_ bytes(sizeof source, source);
    const std::uint8_t* block = bytes.getData();
    const TeskBytes_& alias = bytes;
    // Assigning through an alias of the same object must keep the same block and bytes.
    bytes = alias;
    EXPECT_EQ(bytes.getData(), block);
    EXPECT_EQ(contents(bytes), (std::vector<std::uint8_t>{4, 5, 6}));
}

}  // namespace
