/*
 * Checks that TeskFile's changing operations (mkdir, mkdirs, remove, renameTo) answer true and
 * print nothing on a mapped drive, that three operations throw a bare TeskRuntimeException, and
 * that four operations answer false and leave files alone. The fixture's DriveMapping backs each
 * C: path with a native folder, and nativePath lets a test check the real file system after a
 * change. capture brackets a single call with gtest's stdout capture, so a test can require that
 * the call printed nothing.
 */
#include <sys/stat.h>

#include <memory>
#include <string>
#include <typeinfo>

#include <gtest/gtest.h>

#include "library/io/TeskFile.h"
#include "library/rt/TeskException.h"
#include "library/rt/TeskRuntimeException.h"
#include "tests/support/DriveMapping.h"
#include "tests/support/ExistsNoFollow.h"
#include "tests/support/IsFolder.h"

namespace {

using tesk::io::TeskFile;

// Wraps the raw pointer from create so each object is deleted at the end of its scope.
std::unique_ptr<TeskFile> fileOf(const std::wstring& path) {
    return std::unique_ptr<TeskFile>(TeskFile::create(path));
}

class TeskFileChangeTest : public ::testing::Test {
  protected:
    // Runs a change with standard output captured; answers its bool and the bytes printed.
    template <typename Change>
    bool capture(Change change, std::string& printed) {
        ::testing::internal::CaptureStdout();
        // The change runs between the start and the end of the capture, so only its own output
        // lands in printed.
        const bool answer = change();
        printed = ::testing::internal::GetCapturedStdout();
        return answer;
    }

    tesk_test::DriveMapping drive_;
};

TEST_F(TeskFileChangeTest, MakeDirectoriesQuietlyWhetherNewOrThere) {
    // The folder exists before the loop, so the cases naming C:\there check that an existing
    // folder still answers true.
    drive_.makeDirectory(L"C:\\there");
    struct Case {
        const wchar_t* path;
        bool withParents;
        const wchar_t* created;
    };
    // Each case gives the path passed, whether mkdirs is used, and the folder expected afterwards;
    // a trailing backslash, as in C:\there\, must still end at C:\there.
    const Case cases[] = {
        {L"C:\\new", false, L"C:\\new"},       {L"C:\\there", false, L"C:\\there"},
        {L"C:\\there\\", false, L"C:\\there"}, {L"C:\\a\\b\\c", true, L"C:\\a\\b\\c"},
        {L"C:\\there", true, L"C:\\there"},    {L"C:\\d\\e\\", true, L"C:\\d\\e"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TeskFile> file = fileOf(c.path);
        std::string printed;
        EXPECT_TRUE(
            capture([&] { return c.withParents ? file->mkdirs() : file->mkdir(); }, printed))
            << c.path;
        // Making a folder that is already there must not log anything either.
        EXPECT_EQ(printed, "") << c.path;
        EXPECT_TRUE(tesk_test::isFolder(drive_.nativePath(c.created))) << c.path;
    }
}

TEST_F(TeskFileChangeTest, RemoveAnswersTrueAlsoWhenNothingIsThere) {
    drive_.makeFile(L"C:\\file.txt", "x");
    drive_.makeDirectory(L"C:\\emptydir");
    drive_.makeFile(L"C:\\target.txt", "x");
    // The relative target makes the link point at target.txt in the same drive folder.
    ASSERT_EQ(::symlink("target.txt", drive_.nativePath(L"C:\\link").c_str()), 0);
    // A missing path is included: remove must answer true there too.
    for (const wchar_t* path : {L"C:\\file.txt", L"C:\\emptydir", L"C:\\link", L"C:\\missing"}) {
        std::string printed;
        EXPECT_TRUE(capture([&] { return fileOf(path)->remove(); }, printed)) << path;
        EXPECT_EQ(printed, "") << path;
        EXPECT_FALSE(tesk_test::existsNoFollow(drive_.nativePath(path))) << path;
    }
    // The link went, not what it points to.
    EXPECT_TRUE(tesk_test::existsNoFollow(drive_.nativePath(L"C:\\target.txt")));
}

TEST_F(TeskFileChangeTest, RenameLeavesBothObjectsNamingTheirOwnPaths) {
    drive_.makeFile(L"C:\\old.txt", "content");
    std::unique_ptr<TeskFile> source = fileOf(L"C:\\old.txt");
    std::unique_ptr<TeskFile> destination = fileOf(L"C:\\new.txt");
    std::string printed;
    EXPECT_TRUE(capture([&] { return source->renameTo(*destination); }, printed));
    EXPECT_EQ(printed, "");
    // After the rename, the source object still holds its old path rather than taking the new one.
    EXPECT_EQ(source->getPath(), L"C:\\old.txt");
    EXPECT_FALSE(source->exists(false));
    EXPECT_TRUE(destination->exists(false));
    EXPECT_EQ(tesk_test::DriveMapping::readFile(drive_.nativePath(L"C:\\new.txt")), "content");
}

TEST_F(TeskFileChangeTest, UnsupportedOperationsThrowWithoutMessage) {
    struct Case {
        // A pointer to a const member with no arguments, paired with the line the exception is
        // expected to report.
        void (TeskFile::*operation)() const;
        int line;
    };
    const Case cases[] = {
        {&TeskFile::unsupportedOperationA, 1022},
        {&TeskFile::unsupportedOperationB, 1030},
        {&TeskFile::unsupportedOperationC, 1038},
    };
    std::unique_ptr<TeskFile> file = fileOf(L"C:\\x");
    for (const Case& c : cases) {
        try {
            (file.get()->*c.operation)();
            // Reached only when the call returned instead of throwing.
            ADD_FAILURE() << "no exception, line " << c.line;
        } catch (const tesk::_rt::TeskException& e) {
            // typeid on the caught reference gives the dynamic type, so any other subclass of
            // TeskException fails this check.
            EXPECT_EQ(typeid(e), typeid(tesk::_rt::TeskRuntimeException)) << c.line;
            EXPECT_EQ(e.getWhere(), L"tesk::io::TeskFile");
            EXPECT_EQ(e.getLine(), c.line);
            EXPECT_EQ(e.getMessage(), L"");
        }
    }
}

TEST_F(TeskFileChangeTest, NoOperationsAnswerFalseAndTouchNothing) {
    drive_.makeFile(L"C:\\file.txt", "x");
    // Covers an existing file, a missing path and an empty path.
    for (const wchar_t* path : {L"C:\\file.txt", L"C:\\missing", L""}) {
        std::unique_ptr<TeskFile> file = fileOf(path);
        for (auto operation : {&TeskFile::noOperationA, &TeskFile::noOperationB,
                               &TeskFile::noOperationC, &TeskFile::noOperationD}) {
            // Every operation is also called on the existing file, whose contents are checked
            // after the loop.
            EXPECT_FALSE((file.get()->*operation)()) << path;
        }
    }
    EXPECT_EQ(tesk_test::DriveMapping::readFile(drive_.nativePath(L"C:\\file.txt")), "x");
}

}  // namespace
