/*
 * Exercises the platform file-system wrappers at the limits of a mapped drive. DriveEdgesTest
 * fences C: with FencedDrive, leaves Z: at its default by unsetting its variable through an
 * EnvironmentGuard, and snapshots the files beside C:'s folder so most tests can check them at the
 * end. MissingDriveTest derives from it and points C:, D: and E: at scratch paths that are absent
 * or a plain file. The helpers turn native text into backslash-separated Windows text and check
 * that an error_code carries the expected number and, when that number is non-zero, the Windows
 * category.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/DirectoryIterator.h"
#include "platform/DirectorySync.h"
#include "platform/DriveMap.h"
#include "platform/ErrorNumbers.h"
#include "platform/FileInfo.h"
#include "platform/FileSystem.h"
#include "platform/Stream.h"
#include "platform/WideText.h"
#include "tests/support/DriveMapping.h"
#include "tests/support/EnvironmentGuard.h"
#include "tests/support/ExistsNoFollow.h"
#include "tests/support/FencedDrive.h"
#include "tests/support/IsFolder.h"
#include "tests/support/RealPath.h"
#include "tests/support/TempDir.h"
#include "tests/support/TreeSnapshot.h"

// The edges of a drive: its root, which nothing removes, renames or replaces; a drive whose
// folder is not there; and the current directory, placed on its drive by real paths.
namespace {

namespace fs = boost::filesystem;
using boost::system::error_code;
using platform::WinPath;
using tesk_test::DriveMapping;

using tesk_test::EnvironmentGuard;
using tesk_test::isFolder;
using tesk_test::realPath;

// Widens the native bytes and turns each '/' into '\'. For example, /tmp/x becomes \tmp\x, ready
// to follow a drive letter.
std::wstring windowsText(const std::string& native) {
    std::wstring text = platform::widenNative(native);
    for (wchar_t& unit : text) {
        if (unit == L'/') {
            unit = L'\\';
        }
    }
    return text;
}

// Prints a wide path through googletest so that failure messages show it in readable form.
std::string describe(const std::wstring& path) {
    return testing::PrintToString(path);
}

// The category is checked only for non-zero numbers, so a call that succeeds may leave any
// category behind.
void expectWindowsError(const error_code& error, int number, const std::wstring& path) {
    EXPECT_EQ(error.value(), number) << describe(path) << ": " << error.message();
    if (number != 0) {
        EXPECT_EQ(&error.category(), &platform::windowsCategory()) << describe(path);
    }
}

// Drive C: fenced (its folder "drive" with files beside it, the current directory C:\work),
// and Z: at its default, "/".
class DriveEdgesTest : public ::testing::Test {
  protected:
    // Unsetting TESK_DRIVE_Z gives Z: its default folder whatever the calling environment holds,
    // and the guard restores the old value afterwards.
    DriveEdgesTest() { variables_.set("TESK_DRIVE_Z", nullptr); }

    std::string inDrive(const std::string& name) const { return fence_.drive() + "/" + name; }

    tesk_test::FencedDrive fence_;
    const std::string before_ = fence_.besideSnapshot();
    EnvironmentGuard variables_;  // after the fence: its values go before the fence's own
};

// --- A drive's root ---

TEST_F(DriveEdgesTest, NoSpellingOfADrivesRootIsRemoved) {
    DriveMapping empty('D');  // a drive whose folder is empty: rmdir would take it
    const std::wstring roots[] = {
        L"D:\\",
        L"D:/",
        L"d:\\..",
        L"D:\\a\\..\\..",
        L"D:\\.\\",
        L"D:/../../.",
        L"D:\\\\",
        L"C:\\",
        L"c:/",
        L"C:\\..",
        L"C:\\work\\..",
        L"C:\\a\\..\\..\\..",
        L"\\",
        L"/..",
        L"\\??\\C:\\..\\..",  // on the current drive
        L"\\??\\C:\\..\\..\\..",
        L"C:..",
        L"C:..\\..\\..",  // from C:\work
        L"..",
        L"..\\..",
        L"a\\..\\..\\.",  // relative, from C:\work
    };
    for (const std::wstring& root : roots) {
        // The code is seeded with a non-zero number, so the check proves remove itself wrote 5 and
        // did not just leave the code alone.
        error_code error = platform::windowsError(99);
        EXPECT_FALSE(platform::remove(root, error)) << describe(root);
        expectWindowsError(error, 5, root);
    }
    // D:'s empty folder is still there, although rmdir would have taken it. C:\work, the start of
    // the relative climbs, is still there too.
    EXPECT_TRUE(isFolder(empty.root()));
    EXPECT_TRUE(isFolder(inDrive("work")));
    EXPECT_EQ(fence_.besideSnapshot(), before_);
}

TEST_F(DriveEdgesTest, TheCurrentDirectoryAtTheRootIsTheRoot) {
    // Removing work leaves the drive's folder empty, so a remove that got as far as rmdir would
    // succeed. The refusal must therefore come from the check for a root.
    ASSERT_EQ(::rmdir(inDrive("work").c_str()), 0);
    ASSERT_EQ(::chdir(fence_.drive().c_str()), 0);
    // With the current directory at the drive's folder itself, each of these names the root of C:.
    for (const std::wstring root : {L".", L".\\", L"..", L"C:", L"C:."}) {
        error_code error;
        EXPECT_FALSE(platform::remove(root, error)) << describe(root);
        expectWindowsError(error, 5, root);
    }
    EXPECT_TRUE(isFolder(fence_.drive()));
    EXPECT_EQ(fence_.besideSnapshot(), before_);
}

TEST_F(DriveEdgesTest, NoShareRootIsRemoved) {
    for (const std::wstring root :
         {L"\\\\server\\share", L"\\\\server\\share\\", L"//server/share/x/..",
          L"\\\\server\\share\\..\\..", L"\\/server\\.\\share", L"\\\\?\\C:\\", L"\\\\.\\D:"}) {
        error_code error;
        EXPECT_FALSE(platform::remove(root, error)) << describe(root);
        expectWindowsError(error, 5, root);
    }
    // Below a share, or without one, nothing is there to remove, as before.
    for (const std::wstring path : {L"\\\\server\\share\\x", L"\\\\server", L"\\\\server\\"}) {
        error_code error;
        EXPECT_FALSE(platform::remove(path, error)) << describe(path);
        // These are reported as 0 and not as the 5 that roots get.
        expectWindowsError(error, 0, path);
    }
}

TEST_F(DriveEdgesTest, NoRootIsRenamedNorRenamedOnto) {
    DriveMapping empty('D');
    DriveMapping::writeFile(inDrive("work/file.txt"), "file");
    ASSERT_EQ(::mkdir(inDrive("work/folder").c_str(), 0755), 0);
    // Drive roots, the current drive's root reached by relative climbs, and share roots are each
    // tried both as the source and as the destination.
    const std::wstring roots[] = {L"D:\\",
                                  L"D:\\..",
                                  L"C:\\",
                                  L"C:\\work\\..",
                                  L"\\",
                                  L"..",
                                  L"C:..",
                                  L"\\\\server\\share",
                                  L"//server/share/.",
                                  L"\\??\\C:\\..\\..\\.."};
    for (const std::wstring& root : roots) {
        // As a source, a root cannot be moved to any destination, whether that is on its own
        // drive, on another drive, or relative.
        for (const std::wstring other : {L"C:\\work\\moved", L"D:\\moved", L"moved"}) {
            error_code error;
            platform::rename(root, other, error);
            expectWindowsError(error, 5, root + L" -> " + other);
        }
        // As a destination, a root is refused with the same 5 whether the source is an existing
        // file, a folder relative to C:\work, or a missing name. The root check therefore decides
        // before any lookup of the source.
        for (const std::wstring source : {L"C:\\work\\file.txt", L"folder", L"D:\\missing"}) {
            error_code error;
            platform::rename(source, root, error);
            expectWindowsError(error, 5, source + L" -> " + root);
        }
    }
    // No "moved" entry appeared, and every source keeps its content and place.
    EXPECT_FALSE(tesk_test::existsNoFollow(inDrive("work/moved")));
    EXPECT_FALSE(tesk_test::existsNoFollow(empty.root() + "/moved"));
    EXPECT_EQ(DriveMapping::readFile(inDrive("work/file.txt")), "file");
    EXPECT_TRUE(isFolder(inDrive("work/folder")));
    EXPECT_TRUE(isFolder(empty.root()));
    EXPECT_EQ(tesk_test::treeSnapshot(empty.root()), "");
    EXPECT_EQ(fence_.besideSnapshot(), before_);
}

TEST_F(DriveEdgesTest, MakingTheRootIsNoFailureAndMakesNothing) {
    for (const std::wstring root : {L"C:\\", L"C:\\..", L"\\", L".."}) {
        // The code is reseeded before each call, so each call is checked for clearing it to 0
        // itself. That 0 means success even though false says nothing was made.
        error_code error = platform::windowsError(99);
        EXPECT_FALSE(platform::create_directory(root, error)) << describe(root);
        expectWindowsError(error, 0, root);
        error = platform::windowsError(99);
        EXPECT_FALSE(platform::create_directories(root, error)) << describe(root);
        expectWindowsError(error, 0, root);
    }
    EXPECT_EQ(fence_.besideSnapshot(), before_);
}

// --- A drive whose folder is not there ---

class MissingDriveTest : public DriveEdgesTest {
  protected:
    void SetUp() override {
        // Writes the file that E: will name, then maps the three drives and snapshots the scratch
        // tree, so the test can show that no folder was made along the way.
        DriveMapping::writeFile(scratch_.path() + "/file.txt", "a file, no folder");
        // C: below a missing folder, D: the missing folder itself, E: a file.
        variables_.set("TESK_DRIVE_C", scratch_.path() + "/nodrive/deeper");
        variables_.set("TESK_DRIVE_D", scratch_.path() + "/nodrive");
        variables_.set("TESK_DRIVE_E", scratch_.path() + "/file.txt");
        // Taken after the variables are set, so it records the scratch tree exactly as the test
        // begins.
        snapshot_ = tesk_test::treeSnapshot(scratch_.path());
    }

    tesk_test::TempDir scratch_;
    std::string snapshot_;
};

TEST_F(MissingDriveTest, EveryQueryAndChangeFindsNoPath) {
    for (const wchar_t letter : {L'C', L'D', L'E'}) {
        // Each letter is tested at its root and at a name x directly below it.
        const std::wstring root = std::wstring(1, letter) + L":\\";
        const std::wstring name = root + L"x";
        SCOPED_TRACE(describe(root));
        const struct {
            const char* label;
            std::function<void(error_code&)> call;
        } calls[] = {
            {"status", [&](error_code& e) { platform::status(root, e); }},
            {"symlink_status", [&](error_code& e) { platform::symlink_status(name, e); }},
            {"file_size", [&](error_code& e) { platform::file_size(name, e); }},
            {"is_empty", [&](error_code& e) { platform::is_empty(root, e); }},
            {"read_symlink", [&](error_code& e) { platform::read_symlink(name, e); }},
            {"canonical", [&](error_code& e) { platform::canonical(name, root, e); }},
            {"open folder", [&](error_code& e) { platform::DirectoryIterator(root, e); }},
            {"create_directory root", [&](error_code& e) { platform::create_directory(root, e); }},
            {"create_directory", [&](error_code& e) { platform::create_directory(name, e); }},
            {"create_directories",
             [&](error_code& e) { platform::create_directories(root + L"x\\y", e); }},
            {"create_directories up",
             [&](error_code& e) { platform::create_directories(root + L"..\\x", e); }},
            {"rename", [&](error_code& e) { platform::rename(name, root + L"y", e); }},
            {"rename onto", [&](error_code& e) { platform::rename(L"Z:\\nothing", name, e); }},
        };
        for (const auto& c : calls) {
            // Seeded with a non-zero number, so 3 must come from the call itself.
            error_code error = platform::windowsError(99);
            c.call(error);
            // The label is widened only so it can join the wide path in the failure message.
            expectWindowsError(error, 3, root + L" " + platform::widenNative(c.label));
        }
        error_code error;
        // status still reports a file_not_found type for a name on the missing drive.
        EXPECT_EQ(platform::status(name, error).type(), fs::file_not_found);
        // Removing what is not there is no failure, on a drive that is not there too.
        error = platform::windowsError(99);
        EXPECT_FALSE(platform::remove(name, error));
        expectWindowsError(error, 0, name);
        // Even the root, which remove refuses with 5 on a present drive, gives 0 here, since
        // nothing is there to remove.
        EXPECT_FALSE(platform::remove(root, error));
        expectWindowsError(error, 0, root);

        // The file-information calls, directory sync and streams agree: they return 3, an invalid
        // attribute value, false, -1 with ENOENT, or null, and none of them creates the drive's
        // folder.
        EXPECT_EQ(platform::findFirstFile(root), 3);
        EXPECT_EQ(platform::getFileAttributes(root), platform::kInvalidFileAttributes);
        platform::BasicInfo info;
        EXPECT_FALSE(platform::readBasicInfo(name, info));
        platform::Stat64 stat;
        errno = 0;
        EXPECT_EQ(platform::wstat64(root, stat), -1);
        EXPECT_EQ(errno, ENOENT);
        EXPECT_EQ(platform::syncDirectory(root), 3);
        EXPECT_EQ(platform::Stream::openDenyWrite(name, "w"), nullptr);
        EXPECT_EQ(platform::Stream::createNew(name, "wb", 0644), nullptr);
    }
    // Nothing was made: not the drives' folders, nor anything above or below them.
    EXPECT_EQ(tesk_test::treeSnapshot(scratch_.path()), snapshot_);
}

TEST_F(MissingDriveTest, ADriveIsThereOnceItsFolderIs) {
    error_code error;
    EXPECT_EQ(platform::status(L"D:\\", error).type(), fs::file_not_found);
    ASSERT_EQ(::mkdir((scratch_.path() + "/nodrive").c_str(), 0755), 0);
    EXPECT_EQ(platform::status(L"D:\\", error).type(), fs::directory_file);
    // Once the drive's folder exists, create_directories builds below it.
    EXPECT_TRUE(platform::create_directories(L"D:\\x\\y", error));
    expectWindowsError(error, 0, L"D:\\x\\y");
    EXPECT_TRUE(isFolder(scratch_.path() + "/nodrive/x/y"));
    // C: lies in D:\deeper, which is still missing.
    EXPECT_FALSE(platform::create_directories(L"C:\\x", error));
    // C: maps to nodrive/deeper, which is still absent. create_directories makes nothing at or
    // above a drive's folder, so it fails with 3 and deeper stays missing.
    expectWindowsError(error, 3, L"C:\\x");
    EXPECT_FALSE(tesk_test::existsNoFollow(scratch_.path() + "/nodrive/deeper"));
}

// A variable set to the empty string maps no folder, where an unset one keeps its default.
TEST_F(DriveEdgesTest, AnEmptyVariableMapsNoFolder) {
    variables_.set("TESK_DRIVE_C", "");
    variables_.set("TESK_DRIVE_Z", "");
    for (const std::wstring path : {L"C:\\", L"C:\\tmp", L"z:\\", L"Z:\\etc"}) {
        // Seeded so the check shows that toNativePath leaves its output unchanged when it fails.
        std::string native = "untouched";
        EXPECT_EQ(platform::toNativePath(path, native), 3) << describe(path);
        EXPECT_EQ(native, "untouched");
        error_code error;
        EXPECT_EQ(platform::status(path, error).type(), fs::file_not_found) << describe(path);
        expectWindowsError(error, 3, path);
        EXPECT_EQ(platform::findFirstFile(path), 3) << describe(path);
    }
    // Unsetting the variable, as opposed to setting it empty, brings back C:'s default.
    variables_.set("TESK_DRIVE_C", nullptr);
    error_code error;
    EXPECT_EQ(platform::status(L"C:\\", error).type(), fs::directory_file);  // "/" again
}

// --- The current directory ---

// Linux names may hold a '\': the folder "a\b" is one level below the drive's folder, though
// its Windows name reads as two.
TEST_F(DriveEdgesTest, RelativeClimbsCountLinuxFolders) {
    const std::string folder = inDrive("a\\b");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(::chdir(folder.c_str()), 0);
    // The single Linux level a\b shows up in the Windows text as the two names a and b.
    EXPECT_EQ(platform::currentDirectory().native(), L"C:\\a\\b");

    std::string native;
    // Climbs are counted in Linux levels. The first ".." leaves a\b for the drive's folder, and
    // the second stops there. The result ../outside.txt is therefore the drive's own outside.txt
    // and not the file beside the drive.
    ASSERT_EQ(platform::toNativePath(L"..\\..\\outside.txt", native), 0);
    EXPECT_EQ(native, "../outside.txt");
    error_code error;
    // The drive holds neither outside.txt nor outdir, so both report file_not_found.
    EXPECT_EQ(platform::status(L"..\\..\\outside.txt", error).type(), fs::file_not_found);
    EXPECT_EQ(platform::status(L"..\\..\\outdir\\kept.txt", error).type(), fs::file_not_found);
    // outdir does not exist inside the drive, so a single create_directory below it fails with 3.
    EXPECT_FALSE(platform::create_directory(L"..\\..\\outdir\\new", error));
    EXPECT_EQ(error.value(), 3);
    // create_directories builds the whole chain at the drive's root, because both climbs are used
    // up there.
    EXPECT_TRUE(platform::create_directories(L"..\\..\\made\\deeper", error));
    EXPECT_TRUE(isFolder(inDrive("made/deeper")));

    // ".." from here is the drive's root.
    for (const std::wstring root : {L"..", L"..\\..", L"..\\.\\..\\"}) {
        EXPECT_FALSE(platform::remove(root, error)) << describe(root);
        expectWindowsError(error, 5, root);
    }
    EXPECT_EQ(fence_.besideSnapshot(), before_);
}

// However the variable spells the drive's folder, the current directory inside it is on the
// drive, and paths from it stay there.
TEST_F(DriveEdgesTest, TheCurrentDirectoryIsPlacedByRealPaths) {
    tesk_test::TempDir links;
    const std::string link = links.path() + "/drive-link";
    ASSERT_EQ(::symlink(fence_.drive().c_str(), link.c_str()), 0);
    ASSERT_EQ(::mkdir(inDrive("sub").c_str(), 0755), 0);
    DriveMapping::writeFile(inDrive("marker.txt"), "marker");
    const std::string drive = fence_.drive();
    const std::size_t slash = drive.rfind('/');
    // Each spelling names the same folder: through a symlink, with a doubled slash, with "./",
    // with a trailing "/.", through "sub/..", or with an extra leading slash.
    const std::string spellings[] = {
        link,
        link + "/",
        drive.substr(0, slash) + "//" + drive.substr(slash + 1),
        drive.substr(0, slash) + "/./" + drive.substr(slash + 1),
        drive + "/.",
        drive + "/sub/..",
        "/" + drive,
    };
    for (const std::string& spelling : spellings) {
        SCOPED_TRACE(spelling);
        variables_.set("TESK_DRIVE_C", spelling);
        // The directory is entered again each round by its own path, so only the variable's
        // spelling changes between rounds.
        ASSERT_EQ(::chdir(inDrive("sub").c_str()), 0);
        // getcwd gives a real path that matches none of these spellings as text, yet it still
        // reads as C:\sub, so placement compares real paths.
        EXPECT_EQ(platform::currentDirectory().native(), L"C:\\sub");
        error_code error;
        EXPECT_EQ(platform::status(L"\\marker.txt", error).type(), fs::regular_file);
        EXPECT_EQ(platform::status(L"..\\marker.txt", error).type(), fs::regular_file);
        // A climb from sub, or from the root, stops at the drive's root, where outside.txt does
        // not exist.
        EXPECT_EQ(platform::status(L"..\\..\\outside.txt", error).type(), fs::file_not_found);
        EXPECT_EQ(platform::status(L"\\..\\outside.txt", error).type(), fs::file_not_found);
        EXPECT_EQ(platform::canonical(L"..\\marker.txt", L"C:\\sub", error).native(),
                  L"C:\\marker.txt");
        EXPECT_FALSE(platform::remove(L"..", error));
        expectWindowsError(error, 5, L"..");
        // fromNativePath also places the real path of sub on C:, whatever the variable's spelling.
        EXPECT_EQ(platform::fromNativePath(realPath(inDrive("sub"))).native(), L"C:\\sub");
    }

    // A directory entered through a link is where the link leads, as Linux says: here beside
    // the drive's folder, on Z:, and relative paths go from there.
    ASSERT_EQ(::symlink(fence_.beside("outdir").c_str(), inDrive("out").c_str()), 0);
    ASSERT_EQ(::chdir(inDrive("out").c_str()), 0);
    // Z: defaults to "/", so the real path of outdir, for example /tmp/f/outdir, reads as
    // Z:\tmp\f\outdir.
    EXPECT_EQ(platform::currentDirectory().native(),
              L"Z:" + windowsText(realPath(fence_.beside("outdir"))));
    error_code error;
    EXPECT_EQ(platform::status(L"kept.txt", error).type(), fs::regular_file);
    // Already outside the drive, one ".." from outdir reaches the outside.txt that lies beside the
    // drive.
    EXPECT_EQ(platform::status(L"..\\outside.txt", error).type(), fs::regular_file);
    EXPECT_EQ(fence_.besideSnapshot(), before_);
}

// --- A link written with a trailing separator ---

TEST_F(DriveEdgesTest, ALinkWithATrailingSeparatorIsRemovedItself) {
    // The links point to an empty folder, a full folder, a file and a missing name. Each link is
    // removed through a path that ends in a separator, and each relative spelling is taken from
    // C:\work.
    ASSERT_EQ(::mkdir(inDrive("empty").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(inDrive("full").c_str(), 0755), 0);
    DriveMapping::writeFile(inDrive("full/kept.txt"), "kept");
    DriveMapping::writeFile(inDrive("file.txt"), "file");
    const struct {
        const char* link;
        const char* target;
        const wchar_t* path;
    } cases[] = {
        {"elnk", "empty", L"C:\\elnk\\"},   {"elnk2", "empty", L"C:/elnk2//"},
        {"elnk3", "empty", L"..\\elnk3\\"},  // from C:\work
        {"flnk", "full", L"C:\\flnk\\"},    {"tlnk", "file.txt", L"C:\\tlnk\\"},
        {"dlnk", "missing", L"C:\\dlnk\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        // Each target is relative, so it is resolved from the drive's folder where the link sits.
        ASSERT_EQ(::symlink(c.target, inDrive(c.link).c_str()), 0);
        error_code error = platform::windowsError(99);
        EXPECT_TRUE(platform::remove(c.path, error));
        expectWindowsError(error, 0, c.path);
        // remove takes away the link itself, not the folder it points to and not that folder's
        // contents.
        EXPECT_FALSE(tesk_test::existsNoFollow(inDrive(c.link)));
    }
    // Every target outlives its link: empty is still a folder, and both files keep their text.
    EXPECT_TRUE(isFolder(inDrive("empty")));
    EXPECT_EQ(DriveMapping::readFile(inDrive("full/kept.txt")), "kept");
    EXPECT_EQ(DriveMapping::readFile(inDrive("file.txt")), "file");

    // A folder with a trailing separator is removed as before.
    error_code error;
    EXPECT_TRUE(platform::remove(L"C:\\empty\\", error));
    EXPECT_FALSE(tesk_test::existsNoFollow(inDrive("empty")));
    // Nothing was reached beside the drive, even through the links.
    EXPECT_EQ(fence_.besideSnapshot(), before_);
}

}  // namespace
