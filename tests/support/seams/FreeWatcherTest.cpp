/*
 * Tests FreeWatcher in a binary linked with the allocation seam, which reports each release. Wiped
 * and written blocks go back through free and through delete[]. Releasing an unwatched block, or a
 * nonzero byte past the watched size, must not change the answer.
 */
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "tests/support/seams/FreeWatcher.h"

namespace {

using tesk_test::FreeWatcher;

TEST(FreeWatcherTest, SeesTheBytesOfTheWatchedBlockAsItIsReleased) {
    struct Case {
        const char* label;
        int fill;
        bool asArray;  // new[] and delete[] rather than malloc and free
    };
    const Case cases[] = {
        {"wiped, free", 0, false},
        {"written, free", 0xA5, false},
        {"wiped, delete[]", 0, true},
        {"written, delete[]", 0xA5, true},
    };
    constexpr std::size_t kSize = 16;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The array case covers the seam's delete[] path; memset then sets every watched byte to
        // the fill.
        void* block = c.asArray ? new unsigned char[kSize] : std::malloc(kSize);
        std::memset(block, c.fill, kSize);
        FreeWatcher::watch(block, kSize);
        // watch clears the results, so this reads false until the block goes back.
        EXPECT_FALSE(FreeWatcher::released());
        if (c.asArray) {
            delete[] static_cast<unsigned char*>(block);
        } else {
            std::free(block);
        }
        EXPECT_TRUE(FreeWatcher::released());
        EXPECT_EQ(FreeWatcher::releasedZeroed(), c.fill == 0);
    }
}

TEST(FreeWatcherTest, OnlyTheWatchedBlockCounts) {
    void* watched = std::calloc(8, 1);
    void* other = std::calloc(8, 1);
    FreeWatcher::watch(watched, 8);
    // Releasing another block leaves the watched one unreleased.
    std::free(other);
    EXPECT_FALSE(FreeWatcher::released());
    // Only the first bytes are looked at.
    static_cast<unsigned char*>(watched)[4] = 1;
    // Watching again with 4 bytes resets the results and leaves the nonzero byte at index 4
    // outside the scan, so the block counts as zeroed.
    FreeWatcher::watch(watched, 4);
    std::free(watched);
    EXPECT_TRUE(FreeWatcher::released());
    EXPECT_TRUE(FreeWatcher::releasedZeroed());
}

}  // namespace
