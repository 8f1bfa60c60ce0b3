/*
 * Checks that Windows paths which climb above a drive's root with "..", whether spelled
 * drive-absolute, root-relative, drive-relative or relative, stop at that root in the path queries
 * and changes, the directory listing, the file-information calls and the streams. Each test gets a
 * FencedDrive, whose folder is C: and which has files beside it, and snapshots those beside files
 * before its body runs. At its end each test compares a fresh snapshot with that one, so any call
 * that reached outside and made, changed or removed something shows up there.
 */
#include <sys/stat.h>

#include <cerrno>
#include <functional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/DirectoryIterator.h"
#include "platform/DirectorySync.h"
#include "platform/FileInfo.h"
#include "platform/FileSystem.h"
#include "platform/Stream.h"
#include "tests/support/DriveMapping.h"
#include "tests/support/ExistsNoFollow.h"
#include "tests/support/FencedDrive.h"

// Every way into the file system by a Windows path stops at the drive's root: the files
// beside the drive's folder (FencedDrive) are neither seen nor changed.
namespace {

using boost::system::error_code;
using platform::WinPath;
using tesk_test::DriveMapping;

class DriveBoundaryTest : public ::testing::Test {
  protected:
    tesk_test::FencedDrive fence_;
    // Members are built in declaration order, so this snapshot is taken once fence_ is fully set
    // up and before the test body runs.
    const std::string before_ = fence_.besideSnapshot();
};

// Each name below exists only beside the drive. Clamped at the root, it is looked up inside the
// drive, where it is absent, so queries report a non-zero number and removals report 0.
TEST_F(DriveBoundaryTest, FileSystemWrappersSeeOnlyTheDrive) {
    const struct {
        const char* label;
        std::function<void(error_code&)> call;
        int error;
    } cases[] = {
        {"status", [](error_code& e) { platform::status(L"C:\\..\\outside.txt", e); }, 2},
        {"symlink_status", [](error_code& e) { platform::symlink_status(L"\\..\\outside.txt", e); },
         2},
        {"file_size", [](error_code& e) { platform::file_size(L"C:..\\..\\probe.txt", e); }, 2},
        {"is_empty", [](error_code& e) { platform::is_empty(L"C:/../outdir", e); }, 2},
        {"read_symlink", [](error_code& e) { platform::read_symlink(L"C:\\..\\outside.txt", e); },
         2},
        {"remove", [](error_code& e) { platform::remove(L"C:\\..\\outdir\\kept.txt", e); }, 0},
        {"remove folder", [](error_code& e) { platform::remove(L"C:\\..\\..\\outdir", e); }, 0},
        {"rename from",
         [](error_code& e) { platform::rename(L"C:\\..\\probe.txt", L"C:\\probe.txt", e); }, 2},
        {"open folder", [](error_code& e) { platform::DirectoryIterator(L"C:\\..\\outdir", e); },
         3},
        {"canonical",
         [](error_code& e) { platform::canonical(L"..\\..\\outside.txt", L"C:\\work", e); }, 2},
    };
    // Each call gets a fresh error_code, so a call that never touches it reads as 0, which passes
    // only where 0 is expected.
    for (const auto& c : cases) {
        error_code error;
        c.call(error);
        EXPECT_EQ(error.value(), c.error) << c.label;
    }

    error_code error;
    // The climb is dropped, so C:\..\new\sub is made as C:\new\sub inside the drive, as the checks
    // below confirm.
    EXPECT_TRUE(platform::create_directories(L"C:\\..\\new\\sub", error));
    EXPECT_TRUE(platform::create_directory(L"\\..\\new2", error));
    DriveMapping::writeFile(fence_.drive() + "/mine.txt", "mine");
    // C:\..\probe.txt clamps to C:\probe.txt, so the file moves within the drive and
    // drive/probe.txt then reads "mine".
    platform::rename(L"C:\\mine.txt", L"C:\\..\\probe.txt", error);
    EXPECT_EQ(error.value(), 0);
    EXPECT_EQ(DriveMapping::readFile(fence_.drive() + "/probe.txt"), "mine");
    EXPECT_TRUE(tesk_test::existsNoFollow(fence_.drive() + "/new/sub"));
    EXPECT_TRUE(tesk_test::existsNoFollow(fence_.drive() + "/new2"));
    // However many ".." follow the root, canonical ends at C:\.
    EXPECT_EQ(platform::canonical(L"C:\\..\\..", L"C:\\", error).native(), L"C:\\");

    std::set<std::wstring> entries;
    // Listing C:\.. lists the drive's root. Entries keep the spelling they were asked by, and they
    // are exactly what this test made plus work, with nothing from beside the drive.
    platform::DirectoryIterator it(L"C:\\..", error);
    for (; it != platform::DirectoryIterator(); it.increment()) {
        entries.insert(it.path().native());
    }
    EXPECT_EQ(entries, (std::set<std::wstring>{L"C:\\..\\new", L"C:\\..\\new2",
                                               L"C:\\..\\probe.txt", L"C:\\..\\work"}));
    EXPECT_EQ(fence_.besideSnapshot(), before_);
}

TEST_F(DriveBoundaryTest, FileInformationSeesOnlyTheDrive) {
    EXPECT_EQ(platform::findFirstFile(L"C:\\..\\outside.txt"), 2);
    EXPECT_EQ(platform::getFileAttributes(L"C:\\..\\outside.txt"),
              platform::kInvalidFileAttributes);
    platform::BasicInfo info;
    EXPECT_FALSE(platform::readBasicInfo(L"C:\\..\\outside.txt", info));
    platform::Stat64 stat;
    // errno is cleared first, so the ENOENT check shows that wstat64 itself set it.
    errno = 0;
    EXPECT_EQ(platform::wstat64(L"C:\\..\\outside.txt", stat), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(platform::syncDirectory(L"C:\\..\\outdir"), 2);

    // The hidden bit goes by the name of the folder that the path comes to.
    ASSERT_EQ(::mkdir((fence_.drive() + "/.d").c_str(), 0755), 0);
    // Through missing\.. the path ends at .d, so .d's hidden bit is added. Through .d\.. it ends
    // at the drive's root, which has only the folder bit.
    EXPECT_EQ(platform::getFileAttributes(L"C:\\.d\\missing\\.."), 0x10u | 0x2u);
    EXPECT_EQ(platform::getFileAttributes(L"C:\\.d\\.."), 0x10u);
}

TEST_F(DriveBoundaryTest, StreamsOpenOnlyInsideTheDrive) {
    // Reading finds no outside.txt at the drive's root, so the open fails and returns null.
    EXPECT_EQ(platform::Stream::openDenyWrite(L"C:\\..\\outside.txt", "r"), nullptr);

    // Writing creates outside.txt at the drive's root instead of overwriting the beside file of
    // that name.
    platform::Stream* written = platform::Stream::openDenyWrite(L"C:\\..\\outside.txt", "w");
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(written->write("new", 3), 3u);
    EXPECT_EQ(written->close(), 0);
    EXPECT_EQ(DriveMapping::readFile(fence_.drive() + "/outside.txt"), "new");

    // A root-relative climb lands at the root too, so made.txt appears inside the drive and not
    // beside it.
    platform::Stream* created = platform::Stream::createNew(L"\\..\\..\\made.txt", "wb", 0644);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->close(), 0);
    EXPECT_TRUE(tesk_test::existsNoFollow(fence_.drive() + "/made.txt"));

    EXPECT_EQ(fence_.besideSnapshot(), before_);
    EXPECT_FALSE(tesk_test::existsNoFollow(fence_.beside("made.txt")));
}

}  // namespace
