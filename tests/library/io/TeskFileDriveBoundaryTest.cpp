#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "library/io/TeskFile.h"
#include "tests/library/io/TeskFileOutcome.h"
#include "tests/support/DriveMapping.h"
#include "tests/support/ExistsNoFollow.h"
#include "tests/support/FencedDrive.h"

namespace {

using tesk::io::TeskFile;
using tesk_test::DriveMapping;

std::unique_ptr<TeskFile> fileOf(const std::wstring& path) {
    return std::unique_ptr<TeskFile>(TeskFile::create(path));
}

// Paths on C: (or relative to C:\work, the current directory) that would climb out of the
// drive's folder to the file beside it, if ".." were left to Linux.
const wchar_t* const kClimbing[] = {
    L"C:\\..\\outside.txt",
    L"c:/../outside.txt",
    L"C:\\work\\..\\..\\outside.txt",
    L"C:\\.\\..\\.\\..\\..\\outside.txt",
    L"C:\\\\..\\\\outside.txt",
    L"C:\\nothing\\..\\..\\.\\outside.txt",
    L"\\..\\outside.txt",  // on the current drive
    L"/../../outside.txt",
    L"C:..\\..\\outside.txt",  // from C:\work
    L"C:..\\..\\..\\outside.txt",
    L"..\\..\\outside.txt",  // relative, from C:\work
    L"a\\..\\..\\..\\.\\outside.txt",
};

class TeskFileDriveBoundaryTest : public ::testing::Test {
  protected:
    // Runs a change with standard output captured.
    template <typename Change>
    static bool capture(Change change, std::string& printed) {
        ::testing::internal::CaptureStdout();
        const bool answer = change();
        printed = ::testing::internal::GetCapturedStdout();
        return answer;
    }

    tesk_test::FencedDrive fence_;
    const std::string before_ = fence_.besideSnapshot();
};

TEST_F(TeskFileDriveBoundaryTest, QueriesSeeNothingBesideTheDrive) {
    for (const wchar_t* path : kClimbing) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(path)));
        std::unique_ptr<TeskFile> file = fileOf(path);
        EXPECT_FALSE(file->exists(false));
        EXPECT_FALSE(file->exists(true));
        EXPECT_FALSE(file->isFile(false));
        EXPECT_FALSE(file->isSymbolicLink());
        EXPECT_EQ(file->length(), 0);
        EXPECT_TRUE(file->isHidden());  // attributes that cannot be read have every bit set
        // Nothing there to resolve: the lexical form, as for any missing path.
        EXPECT_EQ(file->getCanonicalPath(), file->getNormalPath());
    }
    EXPECT_FALSE(fileOf(L"C:\\..\\outdir")->isDirectory(false));
    EXPECT_FALSE(fileOf(L"C:\\..\\outdir\\kept.txt")->exists(false));
}

TEST_F(TeskFileDriveBoundaryTest, ClimbingStopsAtTheDrivesRoot) {
    DriveMapping::writeFile(fence_.drive() + "/outside.txt", "in the drive");
    for (const wchar_t* path : kClimbing) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(path)));
        std::unique_ptr<TeskFile> file = fileOf(path);
        EXPECT_TRUE(file->isFile(false));
        EXPECT_EQ(file->length(), 12);
        EXPECT_EQ(file->getCanonicalPath(), L"C:\\outside.txt");
    }
    for (const wchar_t* path : {L"C:\\..", L"C:/../..", L"\\..\\", L"C:..\\..\\.."}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(path)));
        EXPECT_TRUE(fileOf(path)->isDirectory(false));
        EXPECT_EQ(fileOf(path)->getCanonicalPath(), L"C:\\");
    }
}

TEST_F(TeskFileDriveBoundaryTest, IterationOfTheRootsParentListsTheRoot) {
    std::unique_ptr<TeskFile> parent = fileOf(L"C:\\..");
    parent->resetIterator();
    std::set<std::wstring> names;
    while (parent->hasNext()) {
        std::unique_ptr<TeskFile> entry(parent->next());
        names.insert(entry->getName());
    }
    EXPECT_EQ(names, std::set<std::wstring>{L"work"});
}

TEST_F(TeskFileDriveBoundaryTest, ChangesStayInsideTheDrive) {
    for (const wchar_t* path : kClimbing) {
        std::string printed;
        EXPECT_TRUE(capture([&] { return fileOf(path)->remove(); }, printed)) << path;
        EXPECT_EQ(printed, "") << path;
    }
    std::string printed;
    EXPECT_TRUE(capture([] { return fileOf(L"C:\\..\\outdir\\kept.txt")->remove(); }, printed));

    EXPECT_TRUE(fileOf(L"C:\\..\\..\\made\\deeper")->mkdirs());
    EXPECT_TRUE(fileOf(L"\\..\\made2")->mkdir());
    EXPECT_TRUE(tesk_test::existsNoFollow(fence_.drive() + "/made/deeper"));
    EXPECT_TRUE(tesk_test::existsNoFollow(fence_.drive() + "/made2"));

    DriveMapping::writeFile(fence_.drive() + "/inside.txt", "inside");
    EXPECT_TRUE(fileOf(L"C:\\inside.txt")->renameTo(*fileOf(L"C:\\..\\outside.txt")));
    EXPECT_EQ(DriveMapping::readFile(fence_.drive() + "/outside.txt"), "inside");

    // The source is looked for in the drive, where there is none: a logged failure.
    EXPECT_FALSE(capture(
        [] { return fileOf(L"C:\\..\\outdir\\kept.txt")->renameTo(*fileOf(L"C:\\taken.txt")); },
        printed));
    EXPECT_EQ(printed,
              "An error occurred in renaming a file. (C:\\..\\outdir\\kept.txt, error=3, " +
                  tesk_test::systemText(3) + ").\r\n");
    EXPECT_FALSE(tesk_test::existsNoFollow(fence_.drive() + "/taken.txt"));

    EXPECT_EQ(fence_.besideSnapshot(), before_);
    EXPECT_FALSE(tesk_test::existsNoFollow(fence_.beside("made")));
    EXPECT_FALSE(tesk_test::existsNoFollow(fence_.beside("made2")));
}

// ".." after a link takes the link's name away, as Windows reads a path, rather than
// stepping out of the folder the link points to. The link itself is followed wherever it
// points: that is the file system's business, not the path's.
TEST_F(TeskFileDriveBoundaryTest, DotDotAfterALinkIsLexical) {
    ASSERT_EQ(::symlink(fence_.beside("outdir").c_str(), (fence_.drive() + "/link").c_str()), 0);
    DriveMapping::writeFile(fence_.drive() + "/probe.txt", "near");
    std::unique_ptr<TeskFile> probe = fileOf(L"C:\\link\\..\\probe.txt");
    EXPECT_EQ(probe->length(), 4);
    EXPECT_EQ(probe->getCanonicalPath(), L"C:\\probe.txt");
    std::string printed;
    EXPECT_TRUE(capture([&] { return probe->remove(); }, printed));
    EXPECT_FALSE(tesk_test::existsNoFollow(fence_.drive() + "/probe.txt"));
    EXPECT_FALSE(probe->exists(false));

    EXPECT_TRUE(fileOf(L"C:\\link\\kept.txt")->isFile(false));
    EXPECT_EQ(fence_.besideSnapshot(), before_);
}

}  // namespace
