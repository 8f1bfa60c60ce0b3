/*
 * Checks how renaming onto an existing folder behaves on a mapped drive. A folder, a file or a
 * symbolic link renamed onto an existing folder, empty or not, must fail with a security exception
 * that names the source path. Each failure must leave the whole tree unchanged and print nothing.
 * A folder renamed to a name not yet taken must still move with its contents.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "library/io/TeskFile.h"
#include "tests/library/io/TeskFileOutcome.h"
#include "tests/support/DriveMapping.h"
#include "tests/support/TreeSnapshot.h"

namespace {

using tesk::io::TeskFile;
using tesk_test::DriveMapping;

// Windows refuses a rename onto an existing folder as access denied, and the file object
// classifies that as a security failure: nothing changes and nothing is printed.
TEST(TeskFileRenameOntoFolderTest, IsRefusedAsASecurityFailure) {
    // Each case pairs a source with a target; source is the narrow form of the path the exception
    // must report, equal to from in every case, and the second case's target ends in a backslash.
    const struct {
        const wchar_t* from;
        const wchar_t* to;
        const char* source;
    } cases[] = {
        {L"C:\\dir", L"C:\\emptyDir", "C:\\dir"},
        {L"C:\\dir", L"C:\\full\\", "C:\\dir"},
        {L"C:\\emptyDir", L"C:\\full", "C:\\emptyDir"},
        {L"C:\\file.txt", L"C:\\emptyDir", "C:\\file.txt"},
        {L"C:\\link", L"C:\\emptyDir", "C:\\link"},
    };
    // All cases share one drive, so the setup below must leave every source and target in place
    // for each case in turn.
    DriveMapping drive;
    drive.makeFile(L"C:\\dir\\inner.txt", "inner");
    drive.makeDirectory(L"C:\\emptyDir");
    drive.makeFile(L"C:\\full\\entry.txt", "entry");
    drive.makeFile(L"C:\\file.txt", "file");
    // The relative target makes C:\link point at file.txt beside it; the assert stops the test if
    // the link cannot be made.
    ASSERT_EQ(::symlink("file.txt", drive.nativePath(L"C:\\link").c_str()), 0);
    // Taken once after all setup: every case compares against this same tree, so a case that
    // changed it would also fail the cases after it.
    const std::string before = tesk_test::treeSnapshot(drive.root());
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.from) + L" -> " + c.to));
        ::testing::internal::CaptureStdout();
        // The target object is owned by a temporary unique_ptr and freed at the end of the full
        // expression, after renameTo returns.
        const std::string outcome = tesk_test::outcomeOf(c.from, [&c](const TeskFile& file) {
            return file.renameTo(*std::unique_ptr<TeskFile>(TeskFile::create(c.to)));
        });
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(outcome,
                  tesk_test::thrown("TeskSecurityException", 1294,
                                    "A security error occurred in renaming a file.", c.source, 5));
        // Comparing the whole tree, not just the two paths, catches a partial move or a removed
        // target.
        EXPECT_EQ(tesk_test::treeSnapshot(drive.root()), before);
    }
}

TEST(TeskFileRenameOntoFolderTest, AFolderStillMovesToAFreeName) {
    // Only the source folder is made, so C:\moved is free and the rename is expected to succeed.
    DriveMapping drive;
    drive.makeFile(L"C:\\dir\\inner.txt", "inner");
    std::unique_ptr<TeskFile> source(TeskFile::create(L"C:\\dir"));
    EXPECT_TRUE(source->renameTo(*std::unique_ptr<TeskFile>(TeskFile::create(L"C:\\moved"))));
    EXPECT_EQ(DriveMapping::readFile(drive.nativePath(L"C:\\moved\\inner.txt")), "inner");
    // The old object's path must be gone, so the folder was moved rather than copied.
    EXPECT_FALSE(source->exists(false));
}

}  // namespace
