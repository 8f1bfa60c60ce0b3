/*
 * Checks how errno values become Windows error numbers, how the Windows error category gives those
 * numbers text, and how a path turns a plain not-found into path-not-found when a folder on the
 * way is missing. Fixed tables pin each mapping. The category test walks errno 1 to 199, so a new
 * mapping without its own message text fails at once. The path test builds a real tree in a
 * temporary folder, so the refinement is judged against the file system.
 */
#include "platform/ErrorNumbers.h"

#include <cerrno>
#include <string>

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

#include "tests/support/DriveMapping.h"
#include "tests/support/TempDir.h"

namespace {

using platform::windowsErrorForPath;
using platform::windowsErrorFromErrno;

// Each row pairs an errno with the number windowsErrorFromErrno must return. 0 maps to 0, so
// success stays success. Several errno values share one number: EACCES, EPERM and EISDIR all give
// 5, and EBUSY and ETXTBSY both give 32.
TEST(ErrorNumbersTest, MapsErrnoToWhatWindowsReports) {
    const struct {
        int errnoValue;
        int windows;
    } cases[] = {
        {0, 0},
        {ENOENT, 2},
        {ENOTDIR, 3},
        {EMFILE, 4},
        {EACCES, 5},
        {EPERM, 5},
        {EISDIR, 5},
        {EBADF, 6},
        {ENOMEM, 8},
        {EXDEV, 17},
        {EROFS, 19},
        {EBUSY, 32},
        {ETXTBSY, 32},
        {EINVAL, 87},
        {ENOSPC, 112},
        {ENOTEMPTY, 145},
        {EEXIST, 183},
        {ENAMETOOLONG, 206},
        {EFBIG, 223},
        {EIO, 1117},
        {ELOOP, 1921},
        // Without an entry: outside every class the library tells apart.
        {EINTR, platform::kUnmappedError},
        {ECONNREFUSED, platform::kUnmappedError},
        {-7, platform::kUnmappedError},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(windowsErrorFromErrno(c.errnoValue), c.windows) << "errno " << c.errnoValue;
    }
    // The fallback must stay out of every class: not found, denied and standard.
    for (int classified : {2, 3, 123, 5, 6, 11, 12, 16, 19, 22, 129}) {
        // If kUnmappedError equalled one of these numbers, a caller testing for that class would
        // take an unmapped errno for a real one. The list is kept here by hand, so a new class has
        // to be added to it too.
        EXPECT_NE(platform::kUnmappedError, classified);
    }
}

TEST(ErrorNumbersTest, EveryNumberTheMappingGivesHasItsOwnText) {
    const auto& category = platform::windowsCategory();
    EXPECT_STREQ(category.name(), "windows");
    // Every errno below 200, mapped or not, must land on a number with real text. rfind with
    // position 0 only matches at the start, so this is a prefix test against the generic fallback
    // text that the last checks show for numbers without a message.
    for (int errnoValue = 1; errnoValue < 200; ++errnoValue) {
        const int number = windowsErrorFromErrno(errnoValue);
        EXPECT_EQ(category.message(number).rfind("Unknown error", 0), std::string::npos)
            << "errno " << errnoValue << " gives " << number;
    }
    // Numbers the path mapping and the wrappers give without an errno behind them.
    for (int number : {53, 123, 50, 4390}) {
        EXPECT_EQ(category.message(number).rfind("Unknown error", 0), std::string::npos) << number;
    }
    EXPECT_EQ(category.message(21), "Unknown error 21");
    EXPECT_EQ(category.message(-4), "Unknown error -4");
    // Distinct texts for 2 and 3 keep the path refinement visible in messages as well as in
    // numbers.
    EXPECT_NE(category.message(2), category.message(3));
}

TEST(ErrorNumbersTest, WindowsErrorCarriesTheNumberInTheWindowsCategory) {
    // The category is compared by address, so the error must be bound to the very object
    // windowsCategory returns. A nonzero value makes the code test true.
    const boost::system::error_code error = platform::windowsError(145);
    EXPECT_EQ(error.value(), 145);
    EXPECT_EQ(&error.category(), &platform::windowsCategory());
    EXPECT_TRUE(error);
    EXPECT_EQ(error.message(), platform::windowsCategory().message(145));
}

TEST(ErrorNumbersTest, MissingFolderOnTheWayTurnsNotFoundIntoPathNotFound) {
    tesk_test::TempDir dir;
    const std::string root = dir.path();
    boost::filesystem::create_directory(root + "/dir");
    tesk_test::DriveMapping::writeFile(root + "/file", "x");
    boost::filesystem::create_symlink(root + "/dir", root + "/linkToDir");
    // The link's target never exists, so a path through the link has a missing folder on the way
    // even though the link's own entry is there.
    boost::filesystem::create_symlink(root + "/gone", root + "/danglingLink");

    const struct {
        std::string path;
        int errnoValue;
        int windows;
    } cases[] = {
        {root + "/missing", ENOENT, 2},
        {root + "/dir/missing", ENOENT, 2},
        {root + "/dir/missing/", ENOENT, 2},  // trailing separators belong to the name
        {root + "/dir//missing", ENOENT, 2},
        {root + "/linkToDir/missing", ENOENT, 2},  // a link to a folder is a folder
        {root + "/missing/file", ENOENT, 3},
        {root + "/missing/deeper/file", ENOENT, 3},
        {root + "/file/missing", ENOENT, 3},  // a file where the folder should be
        {root + "/danglingLink/missing", ENOENT, 3},
        // Only ENOENT is refined.
        {root + "/missing/file", EACCES, 5},
        {root + "/missing/file", ENOTDIR, 3},
        {root + "/missing/file", EEXIST, 183},
    };
    // The same ENOENT gives 2 when only the last name is missing, and 3 when an earlier name is
    // missing or is not a folder. Other errno values take the plain mapping whatever the path.
    for (const auto& c : cases) {
        EXPECT_EQ(windowsErrorForPath(c.errnoValue, c.path), c.windows)
            << c.path << " errno " << c.errnoValue;
    }
}

}  // namespace
