// On Linux the access probe (a search without following links) can never be refused where
// the status call before it was not, so this test binary brings its own definitions of the
// file information calls: the search answers what a test plans and records what it was given.
// Everything else reaches the real file system.

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "library/io/TeskFile.h"
#include "platform/FileInfo.h"
#include "tests/library/io/TeskFileOutcome.h"
#include "tests/support/DriveMapping.h"

namespace {

int plannedSearchAnswer = 0;
std::vector<std::wstring> searchedPaths;

}  // namespace

namespace platform {

int findFirstFile(const std::wstring& path) {
    searchedPaths.push_back(path);
    return plannedSearchAnswer;
}

std::uint32_t getFileAttributes(const std::wstring&) {
    return kInvalidFileAttributes;
}

bool readBasicInfo(const std::wstring&, BasicInfo&) {
    return false;
}

int wstat64(const std::wstring&, Stat64&) {
    errno = ENOENT;
    return -1;
}

}  // namespace platform

namespace {

using tesk::io::TeskFile;
using tesk_test::outcomeOf;
using tesk_test::thrown;

class TeskFileProbeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        drive_.makeFile(L"C:\\file.txt", "abc");
        drive_.makeFile(L"C:\\empty.txt");
        drive_.makeFile(L"C:\\dir\\inner.txt", "x");
        drive_.makeDirectory(L"C:\\emptydir");
        searchedPaths.clear();
    }

    tesk_test::DriveMapping drive_;
};

TEST_F(TeskFileProbeTest, RefusedSearchTurnsANegativeAnswerIntoAccessDenied) {
    struct Case {
        const char* label;
        std::wstring path;
        tesk_test::FileOperation operation;
        int searchAnswer;
        std::string expected;
        const wchar_t* searched;  // null: no search expected
    };
    const auto exists = [](const TeskFile& f) { return f.exists(false); };
    const auto isFile = [](const TeskFile& f) { return f.isFile(false); };
    const auto isDirectory = [](const TeskFile& f) { return f.isDirectory(false); };
    const auto isSymbolicLink = [](const TeskFile& f) { return f.isSymbolicLink(); };
    const auto isEmpty = [](const TeskFile& f) { return f.isEmpty(); };
    const auto length = [](const TeskFile& f) { return f.length() == 3; };
    const Case cases[] = {
        // Not found before the probe, and 5 after it.
        {"exists, missing", L"C:\\missing.txt", exists, 5,
         thrown("TeskSecurityException", 1483,
                "A security error occurred in reading existence of a file.", "C:\\missing.txt", 5),
         L"C:\\missing.txt"},
        {"exists, missing, search not refused", L"C:\\missing.txt", exists, 2, "false",
         L"C:\\missing.txt"},
        {"exists, there", L"C:\\file.txt", exists, 5, "true", nullptr},
        {"isFile, a folder", L"C:\\dir", isFile, 5,
         thrown("TeskSecurityException", 1919,
                "A security error occurred in reading if the path is a file.", "C:\\dir", 5),
         L"C:\\dir"},
        {"isDirectory, a file", L"C:\\file.txt", isDirectory, 5,
         thrown("TeskSecurityException", 1971,
                "A security error occurred in reading if the path is a directory.", "C:\\file.txt",
                5),
         L"C:\\file.txt"},
        {"isSymbolicLink, a file", L"C:\\file.txt", isSymbolicLink, 5,
         thrown("TeskSecurityException", 2023,
                "A security error occurred in reading if the path is a symbolic link.",
                "C:\\file.txt", 5),
         L"C:\\file.txt"},
        {"isEmpty, a full folder", L"C:\\dir", isEmpty, 5,
         thrown("TeskSecurityException", 967,
                "A security error occurred in reading if the path is empty.", "C:\\dir", 5),
         L"C:\\dir"},
        {"isEmpty, an empty folder", L"C:\\emptydir", isEmpty, 5, "true", nullptr},
        // A size of 0 from a regular file: the probe's 5 goes past checkIsFile to length's line.
        {"length, an empty file", L"C:\\empty.txt", length, 5,
         thrown("TeskSecurityException", 823,
                "A security error occurred in reading a length of a file.", "C:\\empty.txt", 5),
         L"C:\\empty.txt"},
        {"length, an empty file, search not refused", L"C:\\empty.txt", length, 0, "false",
         L"C:\\empty.txt"},
        {"length, a file", L"C:\\file.txt", length, 5, "true", nullptr},
        // The search is given the stored path as a null-terminated string.
        {"exists, NUL inside", std::wstring(L"C:\\missing.txt") + L'\0' + L"tail", exists, 5,
         thrown("TeskSecurityException", 1483,
                "A security error occurred in reading existence of a file.", "C:\\missing.txt", 5),
         L"C:\\missing.txt"},
    };
    for (const Case& c : cases) {
        searchedPaths.clear();
        plannedSearchAnswer = c.searchAnswer;
        EXPECT_EQ(outcomeOf(c.path, c.operation), c.expected) << c.label;
        if (c.searched == nullptr) {
            EXPECT_TRUE(searchedPaths.empty()) << c.label;
        } else {
            EXPECT_EQ(searchedPaths, std::vector<std::wstring>{c.searched}) << c.label;
        }
    }
}

}  // namespace
