/*
 * Checks TeskFile's read-only queries against a C: drive filled in SetUp with files, an empty
 * file, directories, dot-named entries and four symbolic links: to a file, to a folder, dangling,
 * and an absolute native target. The tests cover the kind queries with and without following
 * links, length, isEmpty, the hidden and archive attributes, and readSymbolicLink. Each is a table
 * of paths and expected answers.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "library/io/TeskFile.h"
#include "tests/support/DriveMapping.h"

namespace {

using tesk::io::TeskFile;

// Takes ownership of the pointer returned by create.
std::unique_ptr<TeskFile> fileOf(const std::wstring& path) {
    return std::unique_ptr<TeskFile>(TeskFile::create(path));
}

// A drive C: with one entry of every kind the queries tell apart.
class TeskFileQueryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        drive_.makeFile(L"C:\\file.txt", "abc");
        drive_.makeFile(L"C:\\empty.txt");
        drive_.makeFile(L"C:\\dir\\inner.txt", "x");
        drive_.makeDirectory(L"C:\\emptydir");
        drive_.makeDirectory(L"C:\\.hidden");
        drive_.makeFile(L"C:\\.hidden.txt", "x");
        link("file.txt", L"C:\\linkToFile");
        link("dir", L"C:\\linkToDir");
        link("missing.txt", L"C:\\dangling");
        // The target is the native path of C:\dir, which readSymbolicLink must report back in
        // drive form.
        link(drive_.root() + "/dir", L"C:\\absoluteLink");
    }

    // A failed ASSERT here only leaves this helper, so SetUp goes on after it.
    void link(const std::string& target, const std::wstring& at) {
        ASSERT_EQ(::symlink(target.c_str(), drive_.nativePath(at).c_str()), 0);
    }

    tesk_test::DriveMapping drive_;
};

// A true flag means links are not followed: a link to a file is a file only when followed, and a
// dangling link exists only when not followed. Missing parents, paths under a file, an unmapped
// drive and the empty path all answer false without throwing, and neither other-kind query reports
// any of these entries.
TEST_F(TeskFileQueryTest, KindsWithAndWithoutFollowingLinks) {
    struct Case {
        const wchar_t* path;
        bool exists;
        bool existsNoFollow;
        bool isFile;
        bool isFileNoFollow;
        bool isDirectory;
        bool isDirectoryNoFollow;
        bool isSymbolicLink;
    };
    const Case cases[] = {
        {L"C:\\file.txt", true, true, true, true, false, false, false},
        {L"C:\\dir", true, true, false, false, true, true, false},
        {L"C:\\linkToFile", true, true, true, false, false, false, true},
        {L"C:\\linkToDir", true, true, false, false, true, false, true},
        {L"C:\\dangling", false, true, false, false, false, false, true},
        {L"C:\\missing.txt", false, false, false, false, false, false, false},
        {L"C:\\missing\\x.txt", false, false, false, false, false, false, false},
        {L"C:\\file.txt\\x", false, false, false, false, false, false, false},
        {L"Q:\\unmapped.txt", false, false, false, false, false, false, false},
        {L"", false, false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TeskFile> file = fileOf(c.path);
        EXPECT_EQ(file->exists(false), c.exists) << c.path;
        EXPECT_EQ(file->exists(true), c.existsNoFollow) << c.path;
        EXPECT_EQ(file->isFile(false), c.isFile) << c.path;
        EXPECT_EQ(file->isFile(true), c.isFileNoFollow) << c.path;
        EXPECT_EQ(file->isDirectory(false), c.isDirectory) << c.path;
        EXPECT_EQ(file->isDirectory(true), c.isDirectoryNoFollow) << c.path;
        EXPECT_EQ(file->isSymbolicLink(), c.isSymbolicLink) << c.path;
        for (bool noFollowLinks : {false, true}) {
            EXPECT_FALSE(file->isOtherKindA(noFollowLinks)) << c.path;
            EXPECT_FALSE(file->isOtherKindB(noFollowLinks)) << c.path;
        }
    }
}

// A length is reported only for a regular file reached through links. Folders, missing entries,
// dangling links and the empty path give 0 without throwing.
TEST_F(TeskFileQueryTest, LengthOfFilesOnly) {
    struct Case {
        const wchar_t* path;
        std::int64_t length;
    };
    const Case cases[] = {
        {L"C:\\file.txt", 3}, {L"C:\\linkToFile", 3}, {L"C:\\empty.txt", 0},
        {L"C:\\dir", 0},      {L"C:\\linkToDir", 0},  {L"C:\\missing.txt", 0},
        {L"C:\\dangling", 0}, {L"C:\\missing\\x", 0}, {L"", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fileOf(c.path)->length(), c.length) << c.path;
    }
}

TEST_F(TeskFileQueryTest, LengthBeyondOneMebibyte) {
    // 1048577 is one mebibyte plus one byte.
    drive_.makeFile(L"C:\\big.bin", std::string(1048577, 'z'));
    EXPECT_EQ(fileOf(L"C:\\big.bin")->length(), 1048577);
}

// An empty folder and a zero-length file count as empty. Missing and dangling entries answer
// false.
TEST_F(TeskFileQueryTest, IsEmpty) {
    struct Case {
        const wchar_t* path;
        bool empty;
    };
    const Case cases[] = {
        {L"C:\\emptydir", true},   {L"C:\\empty.txt", true},    {L"C:\\dir", false},
        {L"C:\\file.txt", false},  {L"C:\\missing.txt", false}, {L"C:\\missing\\x", false},
        {L"C:\\linkToDir", false}, {L"C:\\dangling", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fileOf(c.path)->isEmpty(), c.empty) << c.path;
    }
}

TEST_F(TeskFileQueryTest, HiddenAndArchiveAttributes) {
    // The FIFO and the link to /dev/null supply entries that exist but are neither regular files
    // nor folders.
    ASSERT_EQ(::mkfifo(drive_.nativePath(L"C:\\fifo").c_str(), 0644), 0);
    link("/dev/null", L"C:\\linkToDevice");
    struct Case {
        const wchar_t* path;
        bool hidden;
        bool archive;
    };
    const Case cases[] = {
        {L"C:\\file.txt", false, true},
        {L"C:\\dir", false, false},
        {L"C:\\.hidden", true, false},
        {L"C:\\.hidden.txt", true, true},
        // Only a regular file is archived: not a FIFO, nor a device.
        {L"C:\\fifo", false, false},
        {L"C:\\linkToDevice", false, false},
        // Attributes that cannot be read come back with every bit set.
        {L"C:\\missing.txt", true, true},
        {L"C:\\dangling", true, true},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TeskFile> file = fileOf(c.path);
        EXPECT_EQ(file->isHidden(), c.hidden) << c.path;
        EXPECT_EQ(file->isArchive(), c.archive) << c.path;
    }
}

// Relative targets come back as stored, while the absolute native target is mapped back to
// "C:\dir".
TEST_F(TeskFileQueryTest, ReadSymbolicLinkGivesTheTargetAsWritten) {
    struct Case {
        const wchar_t* path;
        const wchar_t* target;
    };
    const Case cases[] = {
        {L"C:\\linkToFile", L"file.txt"},
        {L"C:\\dangling", L"missing.txt"},
        {L"C:\\absoluteLink", L"C:\\dir"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fileOf(c.path)->readSymbolicLink(), c.target) << c.path;
    }
}

}  // namespace
