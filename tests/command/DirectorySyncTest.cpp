/*
 * Checks the codes platform::syncDirectory answers: 0 for a folder of a mapped drive, written with
 * back or forward slashes and a trailing separator, 2 when nothing is at the name, and 3 for a
 * file, a missing folder on the way or an unmapped drive.
 */
#include <cwchar>
#include <string>

#include <gtest/gtest.h>

#include "platform/DirectorySync.h"
#include "tests/support/DriveMapping.h"
#include "tests/support/EnvironmentGuard.h"

namespace {

TEST(DirectorySyncTest, SyncsFoldersAndNamesWhatIsNot) {
    const tesk_test::DriveMapping drive('C');
    drive.makeDirectory(L"C:\\sub");
    drive.makeFile(L"C:\\file", "x");
    tesk_test::EnvironmentGuard environment;
    // With TESK_DRIVE_Q cleared, Q: stands for a drive that is not mapped.
    environment.set("TESK_DRIVE_Q", nullptr);
    struct Case {
        const wchar_t* path;
        int expected;
    };
    const Case cases[] = {
        {L"C:\\", 0},
        {L"C:/sub/", 0},
        {L"C:\\file", 3},             // not a folder
        {L"C:\\missing", 2},          // nothing at the name
        {L"C:\\missing\\deeper", 3},  // a folder on the way is missing
        {L"Q:\\", 3},                 // drive not mapped
    };
    for (const Case& c : cases) {
        // Each wide character is narrowed on its own for the failure message, which reads right
        // for these ASCII paths.
        EXPECT_EQ(platform::syncDirectory(c.path), c.expected)
            << std::string(c.path, c.path + std::wcslen(c.path));
    }
}

}  // namespace
