#include "platform/TemporaryFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/DriveMapping.h"

namespace {

using platform::TemporaryFile;
using tesk_test::DriveMapping;

bool exists(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

// True when another open of path can take its exclusive lock.
bool lockIsFree(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool free = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

class TemporaryFileTest : public testing::Test {
  protected:
    TemporaryFileTest() { drive.makeDirectory(L"C:\\dir"); }

    // The name of attempt 0 of this process.
    std::string firstName() const {
        return drive.root() + "/dir/.backup-" + std::to_string(::getpid()) + "-0.tmp";
    }

    DriveMapping drive;
};

TEST_F(TemporaryFileTest, FileIsNamedOnlyWhenLinkedAndLockedUntilTheObjectEnds) {
    const mode_t previous = ::umask(022);
    auto file = std::make_unique<TemporaryFile>();
    platform::Stream* stream = file->create(L"C:\\dir", 0664);
    ::umask(previous);
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(stream->write("bytes", 5), 5u);
    ASSERT_EQ(stream->close(), 0);
    EXPECT_TRUE(file->path().empty());
    EXPECT_FALSE(exists(firstName()));

    ASSERT_TRUE(file->link());

    const std::wstring expected = L"C:\\dir\\.backup-" + std::to_wstring(::getpid()) + L"-0.tmp";
    EXPECT_EQ(file->path(), expected);
    EXPECT_EQ(DriveMapping::readFile(firstName()), "bytes");
    struct stat info;
    ASSERT_EQ(::stat(firstName().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    EXPECT_FALSE(lockIsFree(firstName())) << "the lock went with the stream";
    file.reset();
    EXPECT_FALSE(exists(firstName()));
}

TEST_F(TemporaryFileTest, NameLeftToWhatTookIt) {
    const std::string kept = drive.root() + "/dir/kept";
    {
        TemporaryFile file;
        ASSERT_EQ(file.create(L"C:\\dir", 0600)->close(), 0);
        ASSERT_TRUE(file.link());
        ASSERT_EQ(::rename(firstName().c_str(), kept.c_str()), 0);
        file.release();
        EXPECT_TRUE(file.path().empty());
    }
    EXPECT_TRUE(exists(kept));
    {
        // Another file at the name when the object ends: it is not this object's to remove.
        TemporaryFile file;
        ASSERT_EQ(file.create(L"C:\\dir", 0600)->close(), 0);
        ASSERT_TRUE(file.link());
        ASSERT_EQ(::rename(kept.c_str(), firstName().c_str()), 0);
    }
    EXPECT_TRUE(exists(firstName()));
}

TEST_F(TemporaryFileTest, FolderThatCannotHoldItFails) {
    drive.makeFile(L"C:\\file");
    struct Case {
        const wchar_t* folder;
        int error;
    };
    for (const Case& c : {Case{L"C:\\missing", ENOENT}, Case{L"C:\\file", ENOTDIR}}) {
        TemporaryFile file;
        errno = 0;
        EXPECT_EQ(file.create(c.folder, 0600), nullptr);
        EXPECT_EQ(errno, c.error);
        EXPECT_FALSE(file.link());
    }
}

}  // namespace
