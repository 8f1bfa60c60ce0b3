/*
 * Tests TeskFile where a drive ends: roots that must not be removed or renamed, a drive whose
 * mapped folder is missing, an empty mapping variable, a current directory whose native name holds
 * a backslash, and a link named with a trailing separator. The FencedDrive fixture maps C: with
 * C:\work as the current directory, and it snapshots what lies beside the drive when the fixture
 * is built, so a test can show that nothing outside was touched. outcomeOf runs one operation and
 * renders its result or exception as a string, which is compared with the string thrown builds.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "library/io/TeskFile.h"
#include "tests/library/io/TeskFileOutcome.h"
#include "tests/support/DriveMapping.h"
#include "tests/support/EnvironmentGuard.h"
#include "tests/support/ExistsNoFollow.h"
#include "tests/support/FencedDrive.h"
#include "tests/support/TempDir.h"
#include "tests/support/TreeSnapshot.h"

// The file object at a drive's edges: the platform layer decides, the object classifies.
namespace {

using tesk::io::TeskFile;
using tesk_test::DriveMapping;
using tesk_test::outcomeOf;
using tesk_test::thrown;

// Wraps the raw pointer from create so each object is deleted at the end of its scope.
std::unique_ptr<TeskFile> fileOf(const std::wstring& path) {
    return std::unique_ptr<TeskFile>(TeskFile::create(path));
}

// Operations stored as FileOperation values so outcomeOf can run them against any path.
const tesk_test::FileOperation kRemove = [](const TeskFile& f) { return f.remove(); };
const tesk_test::FileOperation kMkdir = [](const TeskFile& f) { return f.mkdir(); };
const tesk_test::FileOperation kMkdirs = [](const TeskFile& f) { return f.mkdirs(); };

// The destination is captured by value, and a fresh destination object is made each time the
// operation runs.
tesk_test::FileOperation renameTo(const std::wstring& destination) {
    return [destination](const TeskFile& f) { return f.renameTo(*fileOf(destination)); };
}

// What a change printed, and how it ended.
std::string printedOutcome(const std::wstring& path, const tesk_test::FileOperation& operation,
                           std::string& printed) {
    ::testing::internal::CaptureStdout();
    // outcomeOf runs while stdout is captured, so any log line the operation prints ends up in
    // printed.
    const std::string outcome = outcomeOf(path, operation);
    printed = ::testing::internal::GetCapturedStdout();
    return outcome;
}

// For example, logged("X.", "C:\\", 3) gives "X. (C:\, error=3, " then systemText(3) then
// ").\r\n", the form the library logs.
std::string logged(const char* message, const char* path, int number) {
    return std::string(message) + " (" + path + ", error=" + std::to_string(number) + ", " +
           tesk_test::systemText(number) + ").\r\n";
}

class TeskFileDriveEdgesTest : public ::testing::Test {
  protected:
    // The native path is joined with '/', so a backslash inside name stays a literal character of
    // one folder name.
    std::string inDrive(const std::string& name) const { return fence_.drive() + "/" + name; }

    tesk_test::FencedDrive fence_;  // C:, the current directory C:\work
    // Declared after fence_, so the snapshot is taken after the drive is set up and before the
    // test body runs.
    const std::string before_ = fence_.besideSnapshot();
};

TEST_F(TeskFileDriveEdgesTest, ADrivesRootIsNeitherRemovedNorRenamed) {
    // Maps D: to an empty folder, so the roots of a second drive are tried as well.
    DriveMapping empty('D');
    DriveMapping::writeFile(inDrive("work/file.txt"), "file");
    const char* const removeDenied = "A security error occurred in deleting a file.";
    const char* const renameDenied = "A security error occurred in renaming a file.";
    // Each spelling, including climbs such as C:\.. and .. from C:\work, and a share root, must be
    // refused as a source to remove, a source to rename and a rename destination.
    for (const char* root : {"D:\\", "D:\\..", "d:/a/../..", "\\??\\C:\\..\\..", "C:\\..", "..",
                             "\\\\server\\share"}) {
        // Widens each character on its own, which works because these literals are plain ASCII.
        const std::wstring path(root, root + std::char_traits<char>::length(root));
        EXPECT_EQ(outcomeOf(path, kRemove),
                  thrown("TeskSecurityException", 1343, removeDenied, root, 5));
        EXPECT_EQ(outcomeOf(path, renameTo(L"C:\\moved")),
                  thrown("TeskSecurityException", 1294, renameDenied, root, 5));
        // When the root is the destination, the logged path is the source file.
        EXPECT_EQ(outcomeOf(L"C:\\work\\file.txt", renameTo(path)),
                  thrown("TeskSecurityException", 1294, renameDenied, "C:\\work\\file.txt", 5));
    }
    EXPECT_TRUE(tesk_test::existsNoFollow(empty.root()));
    EXPECT_EQ(tesk_test::treeSnapshot(empty.root()), "");
    EXPECT_FALSE(tesk_test::existsNoFollow(inDrive("moved")));
    EXPECT_EQ(DriveMapping::readFile(inDrive("work/file.txt")), "file");
    EXPECT_EQ(fence_.besideSnapshot(), before_);
}

TEST_F(TeskFileDriveEdgesTest, ADriveWithoutItsFolderIsNotThere) {
    tesk_test::TempDir scratch;
    tesk_test::EnvironmentGuard variables;
    // The C: folder lies inside the D: folder, and neither is created, so both drives lack their
    // folders.
    variables.set("TESK_DRIVE_C", scratch.path() + "/nodrive/deeper");
    variables.set("TESK_DRIVE_D", scratch.path() + "/nodrive");
    for (const char* root : {"C:\\", "D:\\"}) {
        // root + 3 copies just the three characters of "C:\" or "D:\".
        const std::wstring path(root, root + 3);
        SCOPED_TRACE(root);
        EXPECT_FALSE(fileOf(path)->exists(false));
        EXPECT_FALSE(fileOf(path)->isDirectory(false));
        std::string printed;
        EXPECT_EQ(printedOutcome(path, kMkdir, printed), "false");
        EXPECT_EQ(printed, logged("An error occurred in making a directory.", root, 3));
        const std::wstring deeper = path + L"x\\y";
        EXPECT_EQ(printedOutcome(deeper, kMkdirs, printed), "false");
        EXPECT_EQ(printed, logged("An error occurred in making a directories.",
                                  (std::string(root) + "x\\y").c_str(), 3));
        // Climbing above the root still lands on the missing drive, so it fails the same way and
        // nothing is made.
        const std::wstring above = path + L"..\\x";
        EXPECT_EQ(printedOutcome(above, kMkdirs, printed), "false");
        EXPECT_EQ(printed, logged("An error occurred in making a directories.",
                                  (std::string(root) + "..\\x").c_str(), 3));
    }
    // Failed calls must not have created any part of either mapped folder.
    EXPECT_EQ(tesk_test::treeSnapshot(scratch.path()), "");
}

TEST_F(TeskFileDriveEdgesTest, AnEmptyVariableMapsNoFolder) {
    tesk_test::EnvironmentGuard variables;
    // An empty value must leave C: with no folder, so none of these names is found and the
    // canonical path stays as written.
    variables.set("TESK_DRIVE_C", "");
    EXPECT_FALSE(fileOf(L"C:\\")->exists(false));
    EXPECT_FALSE(fileOf(L"C:\\tmp")->isDirectory(false));
    EXPECT_EQ(fileOf(L"C:\\etc")->getCanonicalPath(), L"C:\\etc");
}

TEST_F(TeskFileDriveEdgesTest, RelativePathsStayOnTheDriveFromAFolderWithABackslash) {
    ASSERT_EQ(::mkdir(inDrive("a\\b").c_str(), 0755), 0);
    ASSERT_EQ(::chdir(inDrive("a\\b").c_str()), 0);
    EXPECT_FALSE(fileOf(L"..\\..\\outside.txt")->exists(false));
    EXPECT_EQ(fileOf(L"..\\..\\outside.txt")->length(), 0);
    std::string printed;
    // outdir lies beside the drive and must stay out of reach, so the mkdir fails and logs.
    EXPECT_EQ(printedOutcome(L"..\\..\\outdir\\new", kMkdir, printed), "false");
    EXPECT_EQ(printed,
              logged("An error occurred in making a directory.", "..\\..\\outdir\\new", 3));
    EXPECT_TRUE(fileOf(L"..\\..\\made")->mkdir());
    EXPECT_TRUE(tesk_test::existsNoFollow(inDrive("made")));
    EXPECT_EQ(fence_.besideSnapshot(), before_);
}

TEST_F(TeskFileDriveEdgesTest, ALinkWithATrailingSeparatorIsRemoved) {
    ASSERT_EQ(::mkdir(inDrive("empty").c_str(), 0755), 0);
    // The link points at the empty folder by a relative name.
    ASSERT_EQ(::symlink("empty", inDrive("elnk").c_str()), 0);
    EXPECT_TRUE(fileOf(L"C:\\elnk\\")->isDirectory(false));
    // With the trailing separator, remove must delete the link itself and keep the folder it
    // points to.
    EXPECT_TRUE(fileOf(L"C:\\elnk\\")->remove());
    EXPECT_FALSE(tesk_test::existsNoFollow(inDrive("elnk")));
    EXPECT_TRUE(tesk_test::existsNoFollow(inDrive("empty")));
    EXPECT_FALSE(fileOf(L"C:\\elnk\\")->exists(true));
}

}  // namespace
