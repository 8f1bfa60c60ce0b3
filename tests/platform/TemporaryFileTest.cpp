/*
 * Tests platform::TemporaryFile, which makes an unnamed file in a folder and returns a Stream for
 * writing it. The file gets a name of the form .backup-<pid>-<attempt>.tmp only when link() is
 * called, and the object keeps the file locked until it ends. When the object ends it removes that
 * name, unless release() handed it over or another file has taken the name since. A second
 * create() drops the first file with its descriptors and name. The static isTemporaryName and
 * removeAbandoned serve a later run: they match the exact name pattern and delete only unlocked
 * regular files that carry it.
 */
#include "platform/TemporaryFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

#include "tests/support/DriveMapping.h"
#include "tests/support/ExistsNoFollow.h"
#include "tests/support/LockHolder.h"

namespace {

using platform::TemporaryFile;
using tesk_test::DriveMapping;

// True when another open of path can take its exclusive lock.
bool lockIsFree(const std::string& path) {
    // Opens read-only and tries a non-blocking exclusive flock; closing the descriptor drops any
    // lock taken. A failed open counts as not free.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool free = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

class TemporaryFileTest : public testing::Test {
  protected:
    // Each test starts with C:\dir in its own mapping.
    TemporaryFileTest() { drive.makeDirectory(L"C:\\dir"); }

    // The name of attempt 0 of this process.
    std::string firstName() const {
        // The native path that link() is expected to choose first; attempt 0 is free in a fresh
        // folder.
        return drive.root() + "/dir/.backup-" + std::to_string(::getpid()) + "-0.tmp";
    }

    DriveMapping drive;
};

TEST_F(TemporaryFileTest, FileIsNamedOnlyWhenLinkedAndLockedUntilTheObjectEnds) {
    // 0664 under umask 022 should give 0644; the umask is restored right after create so that a
    // failing ASSERT cannot leave it changed.
    const mode_t previous = ::umask(022);
    auto file = std::make_unique<TemporaryFile>();
    platform::Stream* stream = file->create(L"C:\\dir", 0664);
    ::umask(previous);
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(stream->write("bytes", 5), 5u);
    ASSERT_EQ(stream->close(), 0);
    // Closing the stream leaves the file unnamed: path() stays empty and no file appears under the
    // first name.
    EXPECT_TRUE(file->path().empty());
    EXPECT_FALSE(tesk_test::existsNoFollow(firstName()));

    ASSERT_TRUE(file->link());

    const std::wstring expected = L"C:\\dir\\.backup-" + std::to_wstring(::getpid()) + L"-0.tmp";
    EXPECT_EQ(file->path(), expected);
    EXPECT_EQ(DriveMapping::readFile(firstName()), "bytes");
    struct stat info;
    ASSERT_EQ(::stat(firstName().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    // The lock outlives the stream's close, so the TemporaryFile object itself holds it until
    // reset.
    EXPECT_FALSE(lockIsFree(firstName())) << "the lock went with the stream";
    file.reset();
    EXPECT_FALSE(tesk_test::existsNoFollow(firstName()));
}

// After the linked file is renamed away, release() makes the object forget its name, so its end
// leaves "kept" in place.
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
    EXPECT_TRUE(tesk_test::existsNoFollow(kept));
    {
        // Another file at the name when the object ends: it is not this object's to remove.
        TemporaryFile file;
        ASSERT_EQ(file.create(L"C:\\dir", 0600)->close(), 0);
        ASSERT_TRUE(file.link());
        // Renaming "kept" onto the linked name replaces this object's file there, and the object's
        // end leaves the other file untouched.
        ASSERT_EQ(::rename(kept.c_str(), firstName().c_str()), 0);
    }
    EXPECT_TRUE(tesk_test::existsNoFollow(firstName()));
}

// A missing folder fails with ENOENT and a regular file used as the folder with ENOTDIR. After a
// failed create, link() returns false.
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

// The names a later run may take for a killed run's file, and names that only look alike,
// which may be a user's own files.
TEST(TemporaryNameTest, OnlyTheExactPatternIsTaken) {
    struct Case {
        const char* name;
        bool taken;
    };
    // Only ".backup-", one or more digits, "-", one or more digits and ".tmp" match. Leading zeros
    // are accepted, letter case must match exactly, and any text before or after the pattern
    // rejects the name.
    const Case cases[] = {
        {".backup-123-0.tmp", true},
        {".backup-1-0.tmp", true},
        {".backup-4194304-99.tmp", true},
        {".backup-007-00.tmp", true},
        {".backup-123-0.tmp.bak", false},
        {".backup-123-0.tmpx", false},
        {".backup-123-0.tm", false},
        {".backup-123-0", false},
        {".backup-123-0.", false},
        {".backup--0.tmp", false},
        {".backup-123-.tmp", false},
        {".backup-12a-0.tmp", false},
        {".backup-123-0a.tmp", false},
        {".backup-123.tmp", false},
        {".backup-123-0-1.tmp", false},
        {".backup--.tmp", false},
        {".backup-.tmp", false},
        {".backup-", false},
        {"backup-1-0.tmp", false},
        {"x.backup-1-0.tmp", false},
        {".Backup-1-0.tmp", false},
        {".backup-1-0.TMP", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TemporaryFile::isTemporaryName(c.name), c.taken) << '"' << c.name << '"';
    }
}

// What a later run finds at temporary names: only a regular file that nobody holds locked
// goes; a name that merely looks alike stays too.
TEST_F(TemporaryFileTest, RemoveAbandonedTakesOnlyUnlockedRegularFilesOfThePattern) {
    // Of the six pattern names, only .backup-1 (regular, unlocked) should go. The others are
    // locked (2), a link (3), a FIFO (4) or a directory with a file inside (5); 6 and 7 do not
    // match the pattern.
    const std::string dir = drive.root() + "/dir";
    const std::string outside = drive.root() + "/outside";
    DriveMapping::writeFile(outside, "outside");
    DriveMapping::writeFile(dir + "/.backup-1-0.tmp", "abandoned");
    DriveMapping::writeFile(dir + "/.backup-2-0.tmp", "being written");
    // Held exclusively for the whole test, as a writer still at work would hold it.
    const tesk_test::LockHolder writer(dir + "/.backup-2-0.tmp", /*exclusive=*/true);
    ASSERT_TRUE(writer.holding());
    ASSERT_EQ(::symlink(outside.c_str(), (dir + "/.backup-3-0.tmp").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir + "/.backup-4-0.tmp").c_str(), 0644), 0);
    ASSERT_EQ(::mkdir((dir + "/.backup-5-0.tmp").c_str(), 0755), 0);
    DriveMapping::writeFile(dir + "/.backup-5-0.tmp/inside", "inside");
    DriveMapping::writeFile(dir + "/.backup-6-0.tmp.bak", "a user's file");
    DriveMapping::writeFile(dir + "/backup-7-0.tmp", "a user's file");

    TemporaryFile::removeAbandoned(L"C:\\dir");

    std::vector<std::string> names;
    for (const auto& entry : boost::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    // Sorted because directory order is unspecified.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".backup-2-0.tmp", ".backup-3-0.tmp",
                                               ".backup-4-0.tmp", ".backup-5-0.tmp",
                                               ".backup-6-0.tmp.bak", "backup-7-0.tmp"}));
    EXPECT_EQ(DriveMapping::readFile(dir + "/.backup-2-0.tmp"), "being written");
    EXPECT_EQ(DriveMapping::readFile(dir + "/.backup-5-0.tmp/inside"), "inside");
    EXPECT_EQ(DriveMapping::readFile(outside), "outside");
}

// Counts the entries of /proc/self/fd. Any descriptor the listing itself opens is counted on every
// call, so only the differences between counts matter.
std::size_t openDescriptors() {
    std::size_t count = 0;
    for (auto it = boost::filesystem::directory_iterator("/proc/self/fd");
         it != boost::filesystem::directory_iterator(); ++it) {
        ++count;
    }
    return count;
}

// A second create() starts over: the first file goes, with everything it held open.
TEST_F(TemporaryFileTest, SecondCreateLetsGoOfTheFirstFile) {
    // Runs once with the first file unnamed and once with it linked. Either way, the second create
    // must leave the descriptor count unchanged, remove the first name and clear path(). link()
    // can then reuse attempt 0's name, and the object's end restores the starting count.
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "the first file has a name" : "the first file has none");
        const std::size_t before = openDescriptors();
        {
            TemporaryFile file;
            ASSERT_EQ(file.create(L"C:\\dir", 0600)->close(), 0);
            if (named) {
                ASSERT_TRUE(file.link());
            }
            const std::size_t withOne = openDescriptors();
            ASSERT_EQ(file.create(L"C:\\dir", 0600)->close(), 0);
            EXPECT_EQ(openDescriptors(), withOne);
            EXPECT_FALSE(tesk_test::existsNoFollow(firstName())) << "the first file's name stayed";
            EXPECT_TRUE(file.path().empty());
            ASSERT_TRUE(file.link());
            EXPECT_TRUE(tesk_test::existsNoFollow(firstName()));
        }
        EXPECT_EQ(openDescriptors(), before);
        EXPECT_FALSE(tesk_test::existsNoFollow(firstName()));
    }
}

}  // namespace
