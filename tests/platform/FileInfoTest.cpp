/*
 * Checks the Windows-style file queries made through a mapped drive: findFirstFile's result
 * numbers, getFileAttributes's bits, readBasicInfo's attributes, creation time and refusals, and
 * wstat64's POSIX-style results. The fixture maps C: to a fresh tree with a file, a folder, a
 * dangling link, a link to the folder and a folder whose permissions are all cleared, and it
 * leaves Q: unmapped. Cases that depend on those permissions run through runUnprivileged, so that
 * the cleared mode is actually enforced on the calling process.
 */
#include "platform/FileInfo.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

#include "tests/support/DriveMapping.h"
#include "tests/support/EnvironmentGuard.h"
#include "tests/support/LockHolder.h"
#include "tests/support/Unprivileged.h"

namespace {

namespace fs = boost::filesystem;
using platform::kInvalidFileAttributes;

class FileInfoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Clearing the variable keeps Q: unmapped, whatever the surrounding environment holds.
        environment.set("TESK_DRIVE_Q", nullptr);
        drive.makeFile(L"C:\\file", "12345");
        drive.makeDirectory(L"C:\\dir");
        // The link targets are relative, so they resolve inside the drive's folder: "gone" never
        // exists, and "dir" is the folder made just above.
        fs::create_symlink("gone", drive.nativePath(L"C:\\dangling"));
        fs::create_symlink("dir", drive.nativePath(L"C:\\toDir"));
        // The file is made before its folder loses all permissions. After that, an unprivileged
        // process can neither list the folder nor reach the file inside it.
        drive.makeFile(L"C:\\closed\\file");
        ::chmod(drive.nativePath(L"C:\\closed").c_str(), 0);
    }

    // Stores DOS attributes the way a file server does; false where the file system has no
    // user attributes.
    bool setDosAttribute(const std::wstring& path, const std::string& value) {
        // The value is written with exactly value.size() bytes and no NUL appended, so cases can
        // store embedded NULs or binary records. On failure the call leaves errno set for the skip
        // message.
        return ::setxattr(drive.nativePath(path).c_str(), "user.DOSATTRIB", value.data(),
                          value.size(), 0) == 0;
    }

    tesk_test::DriveMapping drive;
    tesk_test::EnvironmentGuard environment;
};

// findFirstFile returns 0 when the path's own entry exists, without following a final link, so a
// dangling link counts as found. A missing last name gives 2. A missing or non-folder earlier name
// gives 3, and so does an unmapped drive.
TEST_F(FileInfoTest, FindFirstFileLooksAtThePathItself) {
    const struct {
        const wchar_t* path;
        int result;
    } cases[] = {
        {L"C:\\file", 0},
        {L"C:\\dir", 0},
        {L"C:\\dangling", 0},  // the link is there even if its target is not
        {L"C:\\missing", 2},
        {L"C:\\missing\\x", 3},
        {L"C:\\file\\x", 3},
        {L"Q:\\file", 3},
        {L"\\\\server\\share\\file", 53},
        {L"C:\\\xDBFFx", 123},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::findFirstFile(c.path), c.result) << c.path;
    }
    // Under the closed folder, an existing child and a missing one both give 5, because without
    // search permission the two cannot be told apart.
    EXPECT_EQ(
        tesk_test::runUnprivileged([] { return platform::findFirstFile(L"C:\\closed\\file"); }), 5);
    EXPECT_EQ(tesk_test::runUnprivileged([] { return platform::findFirstFile(L"C:\\closed\\no"); }),
              5);
}

// A regular file gets 0x20 and a folder 0x10. A leading dot in the path's last real name adds 0x2,
// where a trailing separator or "." stands for the folder itself. Links are followed, so a link to
// a folder reads as a folder. Anything that cannot be reached, including a dangling link, gives
// kInvalidFileAttributes.
TEST_F(FileInfoTest, AttributesFromTheKindAndTheName) {
    drive.makeFile(L"C:\\.hidden");
    drive.makeDirectory(L"C:\\.hiddenDir");
    const struct {
        const wchar_t* path;
        std::uint32_t attributes;
    } cases[] = {
        {L"C:\\file", 0x20},
        {L"C:\\dir", 0x10},
        {L"C:\\dir\\", 0x10},  // "." is the folder's own name, not a hidden one
        {L"C:\\dir\\.", 0x10},
        {L"C:\\.hidden", 0x22},
        {L"C:\\.hiddenDir", 0x12},
        // The folder's name, however the path ends.
        {L"C:\\.hiddenDir\\", 0x12},
        {L"C:\\.hiddenDir\\.\\", 0x12},
        {L"C:\\.", 0x10},
        {L"C:\\toDir", 0x10},  // followed to its target
        {L"C:\\missing", kInvalidFileAttributes},
        {L"C:\\dangling", kInvalidFileAttributes},
        {L"Q:\\file", kInvalidFileAttributes},
        {L"\\\\server\\share\\file", kInvalidFileAttributes},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::getFileAttributes(c.path), c.attributes) << c.path;
    }
}

TEST_F(FileInfoTest, OnlyARegularFileHasTheArchiveBit) {
    // Whether readBasicInfo opens it: a FIFO without waiting for a writer, a device unless its
    // file system refuses devices, a socket never.
    enum class Opens { Yes, No, Maybe };
    struct Case {
        const wchar_t* path;
        std::uint32_t attributes;
        Opens opens;
    };
    // FIFOs, devices and sockets never get 0x20. Only the 0x2 from a leading dot can appear.
    // Whenever readBasicInfo manages to open one of them, its attributes must match
    // getFileAttributes.
    std::vector<Case> cases = {{L"C:\\fifo", 0, Opens::Yes},
                               {L"C:\\.fifo", 0x2, Opens::Yes},
                               {L"C:\\null", 0, Opens::Yes}};
    ASSERT_EQ(::mkfifo(drive.nativePath(L"C:\\fifo").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo(drive.nativePath(L"C:\\.fifo").c_str(), 0644), 0);
    fs::create_symlink("/dev/null", drive.nativePath(L"C:\\null"));  // followed to the device
    // mknod of a character device can fail without privilege, so the device case joins the table
    // only when the node was made.
    if (::mknod(drive.nativePath(L"C:\\device").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0) {
        cases.push_back({L"C:\\device", 0, Opens::Maybe});
    } else {
        std::printf("[  NOTE    ] no device of our own: %s\n", std::strerror(errno));
    }
    const std::string socketPath = drive.nativePath(L"C:\\socket");
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const int socketFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(socketFd, 0);
    // sun_path has a fixed size and needs a terminating NUL, which the zeroed address supplies.
    // The path must therefore be strictly shorter than the array.
    if (socketPath.size() < sizeof address.sun_path) {
        socketPath.copy(address.sun_path, socketPath.size());
        // Binding creates the socket's entry in the folder. Closing the descriptor afterwards
        // leaves that entry in place for the queries below.
        ASSERT_EQ(::bind(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
            << std::strerror(errno);
        cases.push_back({L"C:\\socket", 0, Opens::No});
    } else {
        std::printf("[  NOTE    ] the temporary folder's path is too long for a socket\n");
    }
    ::close(socketFd);

    for (const Case& c : cases) {
        EXPECT_EQ(platform::getFileAttributes(c.path), c.attributes) << c.path;
        platform::BasicInfo info;
        const bool opened = platform::readBasicInfo(c.path, info);
        // For a device, whether the open succeeds depends on the mount, so only the attributes are
        // checked when it does.
        if (c.opens != Opens::Maybe) {
            EXPECT_EQ(opened, c.opens == Opens::Yes) << c.path;
        }
        if (opened) {
            EXPECT_EQ(info.fileAttributes, c.attributes) << c.path;
        }
    }
}

// A stored value overrides the kind's attributes when it is 0x or 0X followed by hex digits that
// fit in 32 bits, with reading stopping at a NUL. Anything else falls back to the file's own 0x20.
// That includes no digits, more than eight digits, a non-hex digit, a missing prefix or a leading
// NUL.
TEST_F(FileInfoTest, StoredDosAttributesWin) {
    const struct {
        std::string value;
        std::uint32_t attributes;
    } cases[] = {
        {"0x21", 0x21},
        {"0X1", 0x1},
        {std::string("0x2\0", 4), 0x2},
        {"0x80000000", 0x80000000},
        // The binary record opens with the same NUL-terminated text.
        {std::string("0x26\0\x04\0\x04\0\0\0\x07\0\0\0", 16), 0x26},
        // Nothing we can read: the kind's own attributes.
        {"0x", 0x20},
        {"0x123456789", 0x20},
        {"0xZ1", 0x20},
        {"21", 0x20},
        {std::string("\0\0\x04\0\x04\0", 6), 0x20},
    };
    for (const auto& c : cases) {
        // Every case overwrites the same attribute on the same file. The skip fires on the first
        // case when the file system has no user extended attributes.
        if (!setDosAttribute(L"C:\\file", c.value)) {
            GTEST_SKIP() << "no user extended attributes here: " << std::strerror(errno);
        }
        EXPECT_EQ(platform::getFileAttributes(L"C:\\file"), c.attributes) << c.value;
        platform::BasicInfo info;
        ASSERT_TRUE(platform::readBasicInfo(L"C:\\file", info));
        // readBasicInfo must read the stored value the same way getFileAttributes does.
        EXPECT_EQ(info.fileAttributes, c.attributes) << c.value;
    }
}

TEST_F(FileInfoTest, BasicInfoOfAFileThatOpensForReading) {
    // The time is taken before the file exists. The creation time, turned back into seconds, must
    // then lie between this moment and now, with one second of slack on each side.
    const std::time_t before = std::time(nullptr);
    drive.makeFile(L"C:\\new.txt", "x");
    drive.makeFile(L"C:\\.new");
    platform::BasicInfo info;
    ASSERT_TRUE(platform::readBasicInfo(L"C:\\new.txt", info));
    EXPECT_EQ(info.fileAttributes, 0x20u);

    struct statx stx;
    ASSERT_EQ(::statx(AT_FDCWD, drive.nativePath(L"C:\\new.txt").c_str(), 0, STATX_BTIME, &stx), 0);
    // readBasicInfo reports a creation time only where statx reports a birth time. Otherwise it
    // must give 0 and not some other timestamp.
    if (stx.stx_mask & STATX_BTIME) {
        // 100 ns units since 1601: seconds since 1970 plus 11644473600.
        const std::int64_t seconds = info.creationTime / 10000000 - 11644473600LL;
        EXPECT_GE(seconds, before - 1);
        EXPECT_LE(seconds, std::time(nullptr) + 1);
        // The remainder keeps the 100 ns units within the second. For example, a tv_nsec of
        // 123456789 must give 1234567.
        EXPECT_EQ(info.creationTime % 10000000, stx.stx_btime.tv_nsec / 100);
    } else {
        EXPECT_EQ(info.creationTime, 0);
    }

    ASSERT_TRUE(platform::readBasicInfo(L"C:\\.new", info));
    EXPECT_EQ(info.fileAttributes, 0x22u);
}

TEST_F(FileInfoTest, BasicInfoRefusals) {
    const struct {
        const wchar_t* path;
    } cases[] = {
        {L"C:\\dir"}, {L"C:\\toDir"}, {L"C:\\missing"}, {L"C:\\dangling"}, {L"Q:\\file"},
    };
    for (const auto& c : cases) {
        platform::BasicInfo info;
        // Sentinel values show that a refused call leaves its output untouched instead of
        // half-filled.
        info.creationTime = 7;
        info.fileAttributes = 9;
        EXPECT_FALSE(platform::readBasicInfo(c.path, info)) << c.path;
        EXPECT_EQ(info.creationTime, 7) << c.path;
        EXPECT_EQ(info.fileAttributes, 9u) << c.path;
    }
    // A file inside the closed folder is refused too, because it cannot be opened.
    EXPECT_EQ(tesk_test::runUnprivileged([] {
                  platform::BasicInfo info;
                  return platform::readBasicInfo(L"C:\\closed\\file", info) ? 1 : 0;
              }),
              0);
}

// readBasicInfo must fail while another process holds the file for writing, and succeed beside one
// that only reads it.
TEST_F(FileInfoTest, BasicInfoRefusesAFileAnotherProcessWrites) {
    const std::string native = drive.nativePath(L"C:\\file");
    platform::BasicInfo info;
    {
        tesk_test::LockHolder writer(native, true);
        ASSERT_TRUE(writer.holding());
        EXPECT_FALSE(platform::readBasicInfo(L"C:\\file", info));
    }
    {
        tesk_test::LockHolder reader(native, false);
        ASSERT_TRUE(reader.holding());
        EXPECT_TRUE(platform::readBasicInfo(L"C:\\file", info));
    }
    // Our shared lock went with the handle: a writer can lock the file again.
    tesk_test::LockHolder writer(native, true);
    EXPECT_TRUE(writer.holding());
}

TEST_F(FileInfoTest, Stat64) {
    const std::string native = drive.nativePath(L"C:\\file");
    // The exact access and modification seconds set here let wstat64's times be compared directly.
    const struct timespec times[2] = {{1600000000, 0}, {1700000000, 0}};  // access, modified
    ASSERT_EQ(::utimensat(AT_FDCWD, native.c_str(), times, 0), 0);
    platform::Stat64 result;
    ASSERT_EQ(platform::wstat64(L"C:\\file", result), 0);
    EXPECT_EQ(result.size, 5);
    EXPECT_EQ(result.modifiedTime, 1700000000);
    EXPECT_EQ(result.accessTime, 1600000000);
    EXPECT_TRUE(S_ISREG(result.mode));

    // wstat64 follows links, so the link to the folder reports a folder.
    ASSERT_EQ(platform::wstat64(L"C:\\toDir", result), 0);
    EXPECT_TRUE(S_ISDIR(result.mode));

    const struct {
        const wchar_t* path;
        int errnoValue;
    } failures[] = {
        {L"C:\\missing", ENOENT},
        {L"C:\\dangling", ENOENT},
        {L"Q:\\file", ENOENT},  // no native file: not found
        {L"\\\\server\\share\\file", ENOENT},
        {L"C:\\file\\x", ENOTDIR},
    };
    for (const auto& c : failures) {
        // errno is cleared first, so that a value left over from earlier cannot pass for the
        // expected one.
        errno = 0;
        EXPECT_EQ(platform::wstat64(c.path, result), -1) << c.path;
        EXPECT_EQ(errno, c.errnoValue) << c.path;
    }
    // errno is read inside the unprivileged run, because that is where the failing call set it.
    EXPECT_EQ(tesk_test::runUnprivileged([] {
                  platform::Stat64 denied;
                  return platform::wstat64(L"C:\\closed\\file", denied) == -1 ? errno : 0;
              }),
              EACCES);
}

}  // namespace
