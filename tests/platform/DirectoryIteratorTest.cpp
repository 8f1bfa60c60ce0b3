/*
 * Checks platform::DirectoryIterator, which lists folders named by Windows-style paths that
 * DriveMapping maps onto native folders. The tests check how entry names are joined to the
 * directory's text, and that a failure to open a directory gives the end iterator with an error
 * number in windowsCategory. They also check a denied folder in an unprivileged child, and a
 * failure while advancing, which throws boost::filesystem::filesystem_error carrying a Windows
 * number and the directory path. Before each case the error is set to windowsError(99), so a later
 * value of 0 shows the iterator really wrote it.
 */
#include "platform/DirectoryIterator.h"

#include <sys/stat.h>

#include <cstdlib>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/ErrorNumbers.h"
#include "tests/support/DriveMapping.h"
#include "tests/support/EnvironmentGuard.h"
#include "tests/support/HidingProcess.h"
#include "tests/support/Unprivileged.h"

namespace {

using boost::system::error_code;
using platform::DirectoryIterator;

std::set<std::wstring> entriesOf(const platform::WinPath& directory, error_code& error) {
    std::set<std::wstring> entries;
    // When opening fails the iterator starts equal to end, and the set stays empty.
    for (DirectoryIterator it(directory, error), end; it != end; it.increment()) {
        entries.insert(it.path().native());
    }
    return entries;
}

TEST(DirectoryIteratorTest, EntriesAreJoinedToTheDirectoryByTheWindowsRule) {
    tesk_test::DriveMapping drive;
    drive.makeFile(L"C:\\dir\\plain");
    drive.makeFile(L"C:\\dir\\caf\x00e9");
    drive.makeDirectory(L"C:\\dir\\sub");
    // A name that is not UTF-8 comes back as the escaped unit of its byte.
    tesk_test::DriveMapping::writeFile(drive.nativePath(L"C:\\dir") + "/raw\xff", "");

    const struct {
        const wchar_t* directory;
        const wchar_t* prefix;
    } cases[] = {
        {L"C:\\dir", L"C:\\dir\\"},
        {L"C:\\dir\\", L"C:\\dir\\"},  // no second separator
        {L"C:/dir", L"C:/dir\\"},      // the directory's text is kept as given
    };
    for (const auto& c : cases) {
        // Set to 99 beforehand, so an iterator that left it untouched would fail the check for 0.
        error_code error = platform::windowsError(99);
        const std::wstring p = c.prefix;
        const std::set<std::wstring> expected = {p + L"plain", p + L"caf\x00e9", p + L"sub",
                                                 p + L"raw\xdcff"};
        EXPECT_EQ(entriesOf(c.directory, error), expected) << c.directory;
        // A complete listing leaves the error cleared.
        EXPECT_EQ(error.value(), 0);
    }
}

TEST(DirectoryIteratorTest, FailuresGiveTheEndIteratorAndAWindowsNumber) {
    tesk_test::DriveMapping drive;
    drive.makeDirectory(L"C:\\empty");
    drive.makeFile(L"C:\\file");
    tesk_test::EnvironmentGuard environment;
    environment.set("TESK_DRIVE_Q", nullptr);
    const struct {
        const wchar_t* directory;
        int error;
    } cases[] = {
        {L"C:\\empty", 0}, {L"C:\\missing", 3}, {L"C:\\missing\\deeper", 3},
        {L"C:\\file", 3},  {L"Q:\\", 3},        {L"\\\\server\\share", 53},
    };
    for (const auto& c : cases) {
        error_code error = platform::windowsError(99);
        const DirectoryIterator it(c.directory, error);
        EXPECT_TRUE(it == DirectoryIterator()) << c.directory;
        EXPECT_EQ(error.value(), c.error) << c.directory;
        // The category is checked only on failure; success leaves value 0.
        if (error) {
            EXPECT_EQ(&error.category(), &platform::windowsCategory());
        }
    }
}

TEST(DirectoryIteratorTest, DeniedFolderIsAccessDenied) {
    tesk_test::DriveMapping drive;
    drive.makeFile(L"C:\\closed\\file");
    // Mode 0 removes every permission; the listing runs unprivileged because a privileged process
    // can read past permission bits.
    ASSERT_EQ(::chmod(drive.nativePath(L"C:\\closed").c_str(), 0), 0);
    const int result = tesk_test::runUnprivileged([] {
        error_code error;
        const DirectoryIterator it(L"C:\\closed", error);
        // 100 marks an iterator that unexpectedly started listing, apart from every expected error
        // number.
        return it == DirectoryIterator() ? error.value() : 100;
    });
    EXPECT_EQ(result, 5);
}

// Lists P:\map_files of a process that hides itself once the listing has begun; what
// advancing then threw, as "<category> <number> <path>". 77: the folder cannot be listed here.
int advancePastHiding(std::string& out) {
    tesk_test::HidingProcess process;
    tesk_test::EnvironmentGuard environment;
    // P: is mapped onto the child process's proc folder.
    environment.set("TESK_DRIVE_P", process.procFolder());
    error_code error;
    DirectoryIterator it(L"P:\\map_files", error);
    if (error || it == DirectoryIterator()) {
        out = "cannot list " + process.procFolder() + "/map_files: " + error.message();
        return 77;
    }
    // The process hides only after the iterator has been built, so the failure falls on increment
    // and not on construction.
    if (!process.hide()) {
        out = "the process did not hide";
        return 1;
    }
    try {
        for (const DirectoryIterator end; it != end;) {
            it.increment();
        }
        out = "reached the end";
    } catch (const boost::filesystem::filesystem_error& e) {
        // Categories are compared by address, since each category is a single object.
        const bool windows = &e.code().category() == &platform::windowsCategory();
        out = std::string(windows ? "windows" : e.code().category().name()) + " " +
              std::to_string(e.code().value()) + " " + e.path1().native();
    }
    return 0;
}

TEST(DirectoryIteratorTest, FailedAdvanceThrowsTheWindowsNumber) {
    std::string outcome;
    // The body runs in an unprivileged process and sends back its outcome text with the status.
    const int status = tesk_test::runUnprivileged(advancePastHiding, outcome);
    if (status == 77) {
        // 77 means the folder could not be listed in this environment, so the test is skipped
        // instead of failed.
        GTEST_SKIP() << outcome;
    }
    ASSERT_EQ(status, 0) << outcome;
    EXPECT_EQ(outcome, "windows 5 P:\\map_files");
}

}  // namespace
