/*
 * Checks the boost-style filesystem wrappers that take Windows paths on a mapped drive and report
 * failures as Windows error numbers in the Windows category. Each call starts from an error code
 * that is already set, so a wrapper that succeeds without clearing it fails the check.
 * expectWindowsError compares the number and, for a failure, the category. The fixture tree holds
 * a file, an empty file, an empty folder, a full folder, a link loop and a dangling link. Other
 * tests add their own trees for renames, a closed folder and a read-only tmpfs mount.
 */
#include "platform/FileSystem.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/ErrorNumbers.h"
#include "tests/support/CurrentDirectoryGuard.h"
#include "tests/support/DriveMapping.h"
#include "tests/support/EnvironmentGuard.h"
#include "tests/support/TmpfsMount.h"
#include "tests/support/TreeSnapshot.h"
#include "tests/support/Unprivileged.h"

namespace {

namespace fs = boost::filesystem;
using boost::system::error_code;
using platform::WinPath;

// A drive C: with a small tree; Q: is unmapped and Z: keeps its default, "/".
class FileSystemTest : public ::testing::Test {
  protected:
    void SetUp() override {
        environment.set("TESK_DRIVE_Q", nullptr);
        environment.set("TESK_DRIVE_Z", nullptr);
        drive.makeFile(L"C:\\file", "12345");
        drive.makeFile(L"C:\\empty.txt");
        drive.makeDirectory(L"C:\\dir");
        drive.makeFile(L"C:\\full\\inside");
        // loop1 and loop2 point at each other, so following either one never ends and yields the
        // number ELOOP maps to, 1921.
        fs::create_symlink("loop2", native(L"C:\\loop1"));
        fs::create_symlink("loop1", native(L"C:\\loop2"));
        fs::create_symlink("gone", native(L"C:\\dangling"));
    }

    std::string native(const std::wstring& path) const { return drive.nativePath(path); }

    // A set error code, so that a wrapper that forgets to clear it shows.
    static error_code stale() { return platform::windowsError(99); }

    tesk_test::DriveMapping drive;
    tesk_test::EnvironmentGuard environment;
};

// Success is checked by value alone, since a cleared code may carry any category. A failure must
// also carry the Windows category, not boost's or the system's.
void expectWindowsError(const error_code& error, int number) {
    EXPECT_EQ(error.value(), number) << error.message();
    if (number != 0) {
        EXPECT_EQ(&error.category(), &platform::windowsCategory());
    }
}

TEST_F(FileSystemTest, StatusKindsAndFailures) {
    const struct {
        const wchar_t* path;
        bool followLinks;
        fs::file_type type;
        int error;
    } cases[] = {
        {L"C:\\file", true, fs::regular_file, 0},
        {L"C:\\dir", true, fs::directory_file, 0},
        {L"C:/dir/", true, fs::directory_file, 0},
        {L"C:\\missing", true, fs::file_not_found, 2},
        {L"C:\\missing\\x", true, fs::file_not_found, 3},
        {L"C:\\file\\x", true, fs::file_not_found, 3},
        {L"C:\\dangling", true, fs::file_not_found, 2},
        {L"C:\\dangling", false, fs::symlink_file, 0},
        {L"C:\\loop1", true, fs::status_error, 1921},
        {L"C:\\loop1", false, fs::symlink_file, 0},
        {L"Q:\\x", true, fs::file_not_found, 3},
        {L"Q:\\x", false, fs::file_not_found, 3},
        {L"\\\\server\\share\\x", true, fs::file_not_found, 53},
        {L"\\\\server\\share\\x", false, fs::file_not_found, 53},
        {L"C:\\\xD800x", true, fs::file_not_found, 123},
    };
    // status follows links and symlink_status does not. A dangling link or a loop is a
    // symlink_file to symlink_status, but to status it is not-found or a status_error. An unmapped
    // drive or share gives file_not_found to both, with the same number.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.followLinks ? "status of " : "symlink_status of ") << c.path);
        error_code error = stale();
        const fs::file_status status = c.followLinks ? platform::status(c.path, error)
                                                     : platform::symlink_status(c.path, error);
        EXPECT_EQ(status.type(), c.type);
        expectWindowsError(error, c.error);
    }
}

TEST_F(FileSystemTest, FileSizeAndEmptiness) {
    error_code error = stale();
    EXPECT_EQ(platform::file_size(L"C:\\file", error), 5u);
    expectWindowsError(error, 0);

    // file_size signals failure with an all-ones value, so a failed call cannot be mistaken for a
    // real size.
    const std::uintmax_t failed = static_cast<std::uintmax_t>(-1);
    const struct {
        const wchar_t* path;
        int error;
    } sizeFailures[] = {
        {L"C:\\dir", 50},  // Windows does not give a folder a size
        {L"C:\\missing", 2},
        {L"C:\\missing\\x", 3},
        {L"Q:\\x", 3},
    };
    // A folder has no size, so asking for one fails with 50 rather than returning 0.
    for (const auto& c : sizeFailures) {
        error = stale();
        EXPECT_EQ(platform::file_size(c.path, error), failed) << c.path;
        expectWindowsError(error, c.error);
    }

    const struct {
        const wchar_t* path;
        bool empty;
        int error;
    } emptiness[] = {
        {L"C:\\dir", true, 0},
        {L"C:\\empty.txt", true, 0},
        {L"C:\\full", false, 0},
        {L"C:\\file", false, 0},
        // boost 1.74 reports these as EPERM; the numbers must say what happened.
        {L"C:\\missing", false, 2},
        {L"C:\\missing\\x", false, 3},
        {L"C:\\loop1", false, 1921},
        {L"\\\\server\\share", false, 53},
    };
    // is_empty is true for a folder without entries and for a zero-length file. A failure returns
    // false with the error set, so false on its own cannot tell a non-empty path from a failed
    // call.
    for (const auto& c : emptiness) {
        error = stale();
        EXPECT_EQ(platform::is_empty(c.path, error), c.empty) << c.path;
        expectWindowsError(error, c.error);
    }
}

TEST_F(FileSystemTest, CreatingDirectories) {
    using Create = bool (*)(const WinPath&, error_code&);
    // Both creators share one signature, so a single table covers them and the trace tells them
    // apart by comparing function pointers.
    const Create one = platform::create_directory;
    const Create all = platform::create_directories;
    const struct {
        Create create;
        const wchar_t* path;
        bool created;
        int error;
    } cases[] = {
        {one, L"C:\\new", true, 0},          {one, L"C:\\dir", false, 0},
        {one, L"C:\\file", false, 183},      {one, L"C:\\missing\\new", false, 3},
        {one, L"C:\\file\\new", false, 3},   {one, L"Q:\\new", false, 3},
        {all, L"C:\\a\\b\\c", true, 0},      {all, L"C:\\dir", false, 0},
        {all, L"C:\\file", false, 183},      {all, L"C:\\file\\a\\b", false, 3},
        {all, L"C:\\loop1\\a", false, 1921}, {all, L"\\\\server\\share\\a", false, 53},
    };
    // An existing folder returns false with no error. An existing file in the way gives 183, and a
    // missing parent gives 3 to create_directory.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.create == one ? "create_directory " : "create_directories ") << c.path);
        error_code error = stale();
        EXPECT_EQ(c.create(c.path, error), c.created);
        expectWindowsError(error, c.error);
        // A created folder is confirmed on the native file system, not only through the wrapper's
        // return value.
        if (c.created) {
            struct stat st;
            ASSERT_EQ(::stat(native(c.path).c_str(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
        }
    }
}

TEST_F(FileSystemTest, Removing) {
    const struct {
        const wchar_t* path;
        bool removed;
        int error;
        bool gone;
    } cases[] = {
        {L"C:\\file", true, 0, true},
        {L"C:\\dir", true, 0, true},
        {L"C:\\dangling", true, 0, true},  // the link itself
        {L"C:\\full", false, 145, false},
        {L"C:\\missing", false, 0, true},  // nothing to do is no failure
        {L"C:\\missing\\x", false, 0, true},
        // Nothing can be there on an unmapped drive or share: as a missing path, no failure.
        {L"Q:\\x", false, 0, true},
        {L"\\\\server\\share\\x", false, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "remove " << c.path);
        error_code error = stale();
        // A dangling link is removed itself. A non-empty folder is refused with 145 and stays. A
        // missing path, even one under a missing folder, is no failure.
        EXPECT_EQ(platform::remove(c.path, error), c.removed);
        expectWindowsError(error, c.error);
        // Only paths on C: have a native location to check. The unmapped drive and the share are
        // skipped.
        if (WinPath(c.path).root_name() == WinPath(L"C:")) {
            struct stat st;
            EXPECT_EQ(::lstat(native(c.path).c_str(), &st) != 0, c.gone);
        }
    }
}

TEST_F(FileSystemTest, Renaming) {
    const struct {
        const wchar_t* from;
        const wchar_t* to;
        int error;
        const char* kindAfter;  // what the target is after a rename that worked
    } cases[] = {
        {L"file", L"renamed", 0, "file"},
        {L"dir", L"renamedDir", 0, "folder"},
        // A file or a link at the target is replaced in one step, whatever the link points to.
        {L"file", L"empty.txt", 0, "file"},
        {L"file", L"link", 0, "file"},
        {L"file", L"dirLink", 0, "file"},
        {L"file", L"dangling", 0, "file"},
        {L"link", L"empty.txt", 0, "link"},
        {L"missing", L"renamed", 2, ""},
        {L"missing\\x", L"renamed", 3, ""},
        {L"file", L"missing\\x", 3, ""},
        // Windows refuses every rename onto a folder, and one of a folder onto anything.
        {L"dir", L"emptyDir", 5, ""},
        {L"dir", L"full", 5, ""},
        {L"file", L"emptyDir", 5, ""},
        {L"file", L"full", 5, ""},
        {L"link", L"emptyDir", 5, ""},
        {L"dirLink", L"emptyDir", 5, ""},
        {L"emptyDir", L"dir\\", 5, ""},
        {L"dir", L"empty.txt", 5, ""},
        {L"dir", L"dirLink", 5, ""},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "rename " << c.from << " to " << c.to);
        // Each case in a fresh copy of the tree.
        const std::wstring base = L"C:\\case" + std::to_wstring(index++);
        const std::string folder = drive.makeDirectory(base);
        drive.makeFile(base + L"\\file", "12345");
        drive.makeFile(base + L"\\empty.txt");
        drive.makeFile(base + L"\\dir\\inner", "inner");
        drive.makeDirectory(base + L"\\emptyDir");
        drive.makeFile(base + L"\\full\\inside");
        fs::create_symlink("file", folder + "/link");
        fs::create_symlink("full", folder + "/dirLink");
        fs::create_symlink("gone", folder + "/dangling");
        // The snapshot of the whole folder lets a failed rename be checked for having changed
        // nothing at all.
        const std::string before = tesk_test::treeSnapshot(folder);

        error_code error = stale();
        platform::rename(base + L"\\" + c.from, base + L"\\" + c.to, error);
        expectWindowsError(error, c.error);
        const std::string from = native(base + L"\\" + c.from);
        const std::string to = native(base + L"\\" + c.to);
        struct stat st;
        if (c.error != 0) {
            EXPECT_EQ(tesk_test::treeSnapshot(folder), before);
            continue;
        }
        // After a rename that worked, the source is gone. lstat, which does not follow links,
        // shows what now sits at the target, so a renamed link must still be a link.
        EXPECT_NE(::lstat(from.c_str(), &st), 0);
        ASSERT_EQ(::lstat(to.c_str(), &st), 0);
        const std::string kind = S_ISLNK(st.st_mode)   ? "link"
                                 : S_ISDIR(st.st_mode) ? "folder"
                                                       : "file";
        EXPECT_EQ(kind, c.kindAfter);
        // When the file was moved, its contents must have moved with it.
        if (std::wstring(c.from) == L"file") {
            EXPECT_EQ(tesk_test::DriveMapping::readFile(to), "12345");
        }
    }

    error_code error = stale();
    // Renaming into or out of an unmapped drive fails with 3 in both directions, as a missing
    // folder on that side would.
    platform::rename(L"C:\\file", L"Q:\\file", error);
    expectWindowsError(error, 3);
    error = stale();
    platform::rename(L"Q:\\file", L"C:\\file2", error);
    expectWindowsError(error, 3);
}

TEST_F(FileSystemTest, ReadingLinks) {
    fs::create_symlink(native(L"C:\\dir\\target"), native(L"C:\\absolute"));
    fs::create_symlink("dir/target", native(L"C:\\relative"));
    fs::create_symlink("/etc/nothing", native(L"C:\\outside"));
    const struct {
        const wchar_t* path;
        const wchar_t* target;
        int error;
    } cases[] = {
        {L"C:\\absolute", L"C:\\dir\\target", 0},
        {L"C:\\relative", L"dir\\target", 0},
        {L"C:\\outside", L"Z:\\etc\\nothing", 0},  // under Z:, which maps "/"
        {L"C:\\file", L"", 4390},                  // not a link
        {L"C:\\missing", L"", 2},
        {L"C:\\missing\\x", L"", 3},
        {L"Q:\\x", L"", 3},
    };
    for (const auto& c : cases) {
        error_code error = stale();
        // An absolute native target comes back as a drive path. A relative one stays relative with
        // its separators turned into backslashes. Targets outside C:'s folder land under Z:.
        EXPECT_EQ(platform::read_symlink(c.path, error).native(), c.target) << c.path;
        expectWindowsError(error, c.error);
    }
}

TEST_F(FileSystemTest, CanonicalResolvesLinksAgainstTheBase) {
    drive.makeFile(L"C:\\dir\\target");
    fs::create_symlink("dir", native(L"C:\\toDir"));
    const struct {
        const wchar_t* path;
        const wchar_t* base;
        const wchar_t* result;
        int error;
    } cases[] = {
        {L"C:\\toDir\\.\\target", L"C:\\", L"C:\\dir\\target", 0},
        {L"C:\\toDir\\..\\file", L"C:\\", L"C:\\file", 0},
        {L"target", L"C:\\dir", L"C:\\dir\\target", 0},
        {L"..\\file", L"C:\\toDir", L"C:\\file", 0},
        {L"C:\\loop1", L"C:\\", L"", 1921},
        {L"Q:\\x", L"C:\\", L"", 3},
        {L"x", L"Q:\\", L"", 3},
        {L"x", L"\\\\server\\share", L"", 53},
    };
    for (const auto& c : cases) {
        error_code error = stale();
        // A relative path is joined to the base first, and links on the way, including a base that
        // is itself a link, are resolved before the result is returned. A failure gives an empty
        // path.
        EXPECT_EQ(platform::canonical(c.path, c.base, error).native(), c.result)
            << c.path << " against " << c.base;
        expectWindowsError(error, c.error);
    }
}

// boost's own findings are not the operating system's errors: they keep boost's number and
// category, whatever errno the same number would stand for.
TEST_F(FileSystemTest, NumbersBoostMakesItselfPassUnchanged) {
    const struct {
        const char* what;
        std::function<void(error_code&)> call;
        int error;
    } cases[] = {
        {"create_directories of an empty path",
         [](error_code& e) { platform::create_directories(L"", e); }, EINVAL},
        // canonical finds the path missing by a status call and says so itself.
        {"canonical of a missing path",
         [](error_code& e) { platform::canonical(L"C:\\dir\\missing", L"C:\\", e); }, ENOENT},
        {"canonical of a path missing from the base",
         [](error_code& e) { platform::canonical(L"missing", L"C:\\dir", e); }, ENOENT},
        {"canonical under a missing folder",
         [](error_code& e) { platform::canonical(L"missing\\x", L"C:\\dir", e); }, ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        error_code error = stale();
        c.call(error);
        // The value is compared as it stands, and the category must be generic_category. A wrapper
        // that translated these into Windows numbers would fail here even though the values look
        // like errno values.
        EXPECT_EQ(error.value(), c.error) << error.message();
        EXPECT_EQ(&error.category(), &boost::system::generic_category());
    }
}

TEST_F(FileSystemTest, CanonicalAgainstARelativeBaseNeedsTheCurrentDirectory) {
    const tesk_test::CurrentDirectoryGuard currentDirectory;
    const std::string gone = drive.makeDirectory(L"C:\\gone");
    // The current directory is removed right after entering it, so a relative base can no longer
    // be resolved against it.
    ASSERT_EQ(::chdir(gone.c_str()), 0);
    ASSERT_EQ(::rmdir(gone.c_str()), 0);
    error_code error = stale();
    WinPath result(L"untouched");
    // canonical must report the failure as 2 through the error code and return an empty path,
    // without throwing.
    EXPECT_NO_THROW(result = platform::canonical(L"x", L"relative", error));
    EXPECT_EQ(result.native(), L"");
    expectWindowsError(error, 2);
}

TEST_F(FileSystemTest, CurrentPathIsOnTheMappedDrive) {
    const tesk_test::CurrentDirectoryGuard currentDirectory;
    ASSERT_EQ(::chdir(native(L"C:\\dir").c_str()), 0);
    // The native current directory, which lies inside C:'s folder, must come back as a drive path
    // with backslashes.
    const WinPath current = platform::current_path();
    EXPECT_EQ(current.native(), L"C:\\dir");
}

TEST_F(FileSystemTest, AccessDeniedIsFive) {
    drive.makeFile(L"C:\\closed\\file");
    fs::create_symlink("file", native(L"C:\\closed\\link"));
    ASSERT_EQ(::chmod(native(L"C:\\closed").c_str(), 0), 0);

    const struct {
        const char* what;
        std::function<void(error_code&)> call;
    } cases[] = {
        {"status", [](error_code& e) { platform::status(L"C:\\closed\\file", e); }},
        {"symlink_status", [](error_code& e) { platform::symlink_status(L"C:\\closed\\file", e); }},
        {"file_size", [](error_code& e) { platform::file_size(L"C:\\closed\\file", e); }},
        {"is_empty of the folder", [](error_code& e) { platform::is_empty(L"C:\\closed", e); }},
        {"create_directory",
         [](error_code& e) { platform::create_directory(L"C:\\closed\\new", e); }},
        {"create_directories",
         [](error_code& e) { platform::create_directories(L"C:\\closed\\a\\b", e); }},
        {"remove", [](error_code& e) { platform::remove(L"C:\\closed\\file", e); }},
        {"rename out", [](error_code& e) { platform::rename(L"C:\\closed\\file", L"C:\\x", e); }},
        {"rename in", [](error_code& e) { platform::rename(L"C:\\file", L"C:\\closed\\x", e); }},
        {"read_symlink", [](error_code& e) { platform::read_symlink(L"C:\\closed\\link", e); }},
        {"canonical", [](error_code& e) { platform::canonical(L"closed\\file", L"C:\\", e); }},
        {"open_directory", [](error_code& e) { platform::open_directory(L"C:\\closed", e); }},
    };
    for (const auto& c : cases) {
        // Each call runs unprivileged so that the cleared folder mode applies. A category other
        // than Windows is returned as 100, so it cannot match 5 by accident.
        const int result = tesk_test::runUnprivileged([&c] {
            error_code error;
            c.call(error);
            return &error.category() == &platform::windowsCategory() ? error.value() : 100;
        });
        EXPECT_EQ(result, 5) << c.what;
    }
    // Opened again, the folder lets the same child in: the refusal came from its permissions.
    ASSERT_EQ(::chmod(native(L"C:\\closed").c_str(), 0755), 0);
    EXPECT_EQ(tesk_test::runUnprivileged([] {
                  error_code error;
                  platform::file_size(L"C:\\closed\\file", error);
                  return error.value();
              }),
              0);
}

TEST_F(FileSystemTest, ReadOnlyMediumIsWriteProtected) {
    const std::string mountPoint = native(L"C:\\ro");
    // Mounting needs privilege, so the test is skipped when the mount fails, and again when the
    // remount fails.
    tesk_test::TmpfsMount tmpfs(mountPoint, 64);
    if (!tmpfs.mounted()) {
        GTEST_SKIP() << tmpfs.failure();
    }
    // The contents are written before the remount, since nothing can be created afterwards.
    drive.makeFile(L"C:\\ro\\file", "x");
    drive.makeFile(L"C:\\ro\\dir\\inside");
    if (!tmpfs.remountReadOnly()) {
        GTEST_SKIP() << tmpfs.failure();
    }
    const struct {
        const char* what;
        std::function<void(error_code&)> call;
        int error;
    } cases[] = {
        {"create_directory", [](error_code& e) { platform::create_directory(L"C:\\ro\\new", e); },
         19},
        {"create_directories",
         [](error_code& e) { platform::create_directories(L"C:\\ro\\a\\b", e); }, 19},
        {"remove", [](error_code& e) { platform::remove(L"C:\\ro\\file", e); }, 19},
        {"remove inside a folder",
         [](error_code& e) { platform::remove(L"C:\\ro\\dir\\inside", e); }, 19},
        {"rename", [](error_code& e) { platform::rename(L"C:\\ro\\file", L"C:\\ro\\x", e); }, 19},
        // Leaving the medium is a move to another device, which Windows refuses so.
        {"rename out", [](error_code& e) { platform::rename(L"C:\\ro\\file", L"C:\\x", e); }, 17},
    };
    // Every write on the medium gives 19. Moving the file off the medium gives 17 instead.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        error_code error = stale();
        c.call(error);
        expectWindowsError(error, c.error);
    }
    // The file must still be there, unchanged, after every refused call.
    EXPECT_EQ(tesk_test::DriveMapping::readFile(native(L"C:\\ro\\file")), "x");
}

TEST_F(FileSystemTest, OpenDirectory) {
    const struct {
        const wchar_t* path;
        bool atEnd;
        int error;
    } cases[] = {
        {L"C:\\full", false, 0},      {L"C:\\dir", true, 0},
        {L"C:\\missing", true, 3},  // a search inside a missing folder
        {L"C:\\missing\\x", true, 3}, {L"C:\\file", true, 3},
        {L"Q:\\", true, 3},           {L"\\\\server\\share", true, 53},
    };
    for (const auto& c : cases) {
        error_code error = stale();
        // A folder with entries gives an iterator short of the end. An empty folder gives the end
        // iterator with no error, and so does every failure. A missing folder or a file gives 3
        // rather than 2, because the search looks inside the given path.
        const fs::directory_iterator it = platform::open_directory(c.path, error);
        EXPECT_EQ(it == fs::directory_iterator(), c.atEnd) << c.path;
        expectWindowsError(error, c.error);
    }
}

}  // namespace
