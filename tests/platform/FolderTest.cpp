#include "platform/Folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cwchar>
#include <string>

#include <gtest/gtest.h>

#include "platform/Stream.h"
#include "tests/support/DriveMapping.h"
#include "tests/support/ExistsNoFollow.h"
#include "tests/support/Unprivileged.h"

namespace {

using platform::Folder;
using tesk_test::DriveMapping;

bool createThroughPath(const std::wstring& path) {
    platform::Stream* stream = platform::Stream::openDenyWrite(path, "w");
    return stream && stream->close() == 0;
}

// While the folder is held, its paths reach it even after another folder has taken its name.
TEST(FolderTest, PathsInsideReachTheHeldFolderWhateverTakesItsName) {
    const DriveMapping drive;
    const std::string dir = drive.makeDirectory(L"C:\\dir");
    const std::string beside = drive.makeDirectory(L"C:\\dirx");
    {
        const Folder held(L"C:\\dir");
        ASSERT_TRUE(held.isOpen());
        ASSERT_EQ(::rename(dir.c_str(), (dir + ".moved").c_str()), 0);
        ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);

        ASSERT_TRUE(createThroughPath(L"C:\\dir\\held"));
        EXPECT_TRUE(tesk_test::existsNoFollow(dir + ".moved/held"));
        EXPECT_FALSE(tesk_test::existsNoFollow(dir + "/held"));
        ASSERT_TRUE(createThroughPath(L"C:\\dirx\\beside"));
        EXPECT_TRUE(tesk_test::existsNoFollow(beside + "/beside"));
    }
    ASSERT_TRUE(createThroughPath(L"C:\\dir\\named"));
    EXPECT_TRUE(tesk_test::existsNoFollow(dir + "/named"));
}

// A link at the folder's name is followed only when it belongs to the runner or to the owner
// of the folder that holds it; a file there is no folder.
TEST(FolderTest, LinkAtTheNameIsFollowedOnlyForTheRunnerOrTheFoldersOwner) {
    if (!tesk_test::isRoot()) {
        GTEST_SKIP() << "needs root: a link and a folder of another account";
    }
    const DriveMapping drive;
    const std::string shared = drive.makeDirectory(L"C:\\shared");
    const std::string target = drive.makeDirectory(L"C:\\target");
    drive.makeFile(L"C:\\shared\\file");
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string byOther = shared + "/other";
    ASSERT_EQ(tesk_test::runUnprivileged(
                  [&] { return ::symlink(target.c_str(), byOther.c_str()) == 0 ? 0 : 1; }),
              0);
    ASSERT_EQ(::symlink(target.c_str(), (shared + "/mine").c_str()), 0);
    struct Case {
        const wchar_t* path;
        bool open;
        bool refusedLink;
        int error;
    };
    const Case cases[] = {
        {L"C:\\shared\\other", false, true, EACCES},
        {L"C:\\shared\\mine", true, false, 0},
        {L"C:\\shared\\file", false, false, ENOTDIR},
        {L"C:\\shared\\missing", false, false, ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path, c.path + std::wcslen(c.path)));
        errno = 0;
        const Folder folder(c.path);
        const int error = errno;
        EXPECT_EQ(folder.isOpen(), c.open);
        EXPECT_EQ(folder.refusedLink(), c.refusedLink);
        if (!c.open) {
            EXPECT_EQ(error, c.error);
        }
    }
    // The folder that holds the link belongs to the link's owner: followed.
    ASSERT_EQ(::chown(shared.c_str(), 65534, 65534), 0);
    EXPECT_TRUE(Folder(L"C:\\shared\\other").isOpen());
}

}  // namespace
