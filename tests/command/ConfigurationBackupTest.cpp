#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "command/ConfigurationBackup.h"
#include "tests/command/BackupFixture.h"
#include "tests/support/CurrentDirectoryGuard.h"

namespace zft_test {
namespace {

// A relative name has the empty path as its folder, which no file system holds: the one
// real way to reach a file whose folder is not found.
TEST(ConfigurationBackupTest, FileWhoseFolderIsNotFoundGivesTwo) {
    tesk_test::TempDir temp;
    writeFile(temp.path() + "/zft.conf", "content");
    const tesk_test::CurrentDirectoryGuard currentDirectory;
    ASSERT_EQ(::chdir(temp.path().c_str()), 0);

    testing::internal::CaptureStdout();
    const int result = zft::backupConfigurationFile(L"zft.conf", L".old");
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_EQ(result, 2);
    EXPECT_EQ(out, "Configuration directory is not found : .\r\n");
    EXPECT_EQ(listDir(temp.path()), std::vector<std::string>{"zft.conf"});
}

}  // namespace
}  // namespace zft_test
