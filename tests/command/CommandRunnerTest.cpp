/*
 * Checks that a run without privileges reaches the built command and the drive's folders. The
 * second test spawns this same test binary through /proc/self/exe, filtered to the first test,
 * with TESK_BIN_DIR and TMPDIR moved below a folder only this user can pass, and a copy of the
 * command placed there. environmentWith builds that child's environment; the child's output is
 * merged into one file that the parent reads for its exit status and gtest's pass line.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

#include "tests/command/BackupFixture.h"
#include "tests/support/PlainCopy.h"
#include "tests/support/ProcessWatch.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace zft_test {
namespace {

class CommandRunnerTest : public BackupFixture {};

// The unprivileged user reaches the command and the drive's folders. The test below runs
// this one again with the build and TMPDIR below a folder that user cannot pass.
TEST_F(CommandRunnerTest, UnprivilegedRunReachesTheCommandAndTheDrive) {
    const std::string bytes = patternBytes(5000, 3);
    makePreviousDir();
    // Opened to everyone so that the unprivileged user can create the copy in it, whatever mode
    // makePreviousDir gave.
    ASSERT_EQ(::chmod(previousDir().c_str(), 0777), 0);
    writeFile(config("zft.conf"), bytes, 0644);
    const std::vector<std::string> args = {"c", ".old"};

    const RunResult result = run(args, /*unprivileged=*/true);

    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(result.out, echo(args) + loggerEnabled());
    EXPECT_EQ(readFile(previous("zft.conf.old")), bytes);
}

// This process's environment with the given entries ("NAME=value") in place of their own.
std::vector<std::string> environmentWith(const std::vector<std::string>& entries) {
    // The given entries come first; an inherited variable is kept only when no entry has its name.
    std::vector<std::string> result = entries;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const auto sameName = [&text](const std::string& own) {
            // The length includes '=', so "TMPDIR=" matches "TMPDIR=/a" but not "TMPDIRS=/a". Each
            // entry needs its '=': without it the length is 0 and every inherited variable is
            // dropped.
            const std::size_t length = own.find('=') + 1;
            return text.compare(0, length, own, 0, length) == 0;
        };
        if (std::none_of(entries.begin(), entries.end(), sameName)) {
            result.push_back(text);
        }
    }
    return result;
}

TEST(CommandRunnerPlacesTest, UnprivilegedRunsPassWithTheBuildAndTmpdirInAClosedFolder) {
    const tesk_test::TempDir closed;  // 0700, as a home or a mktemp -d folder
    const std::string bin = closed.path() + "/build/bin";
    const std::string tmp = closed.path() + "/tmp";
    boost::filesystem::create_directories(bin);
    boost::filesystem::create_directories(tmp);
    // The child's CommandRunner::executable() reads TESK_BIN_DIR, so its copy starts from this
    // file inside the closed folder.
    tesk_test::copyFileWithMode(CommandRunner::executable(), bin + "/zft-config-backup");
    const std::string log = closed.path() + "/output";

    std::vector<std::string> environment =
        environmentWith({"TESK_BIN_DIR=" + bin, "TMPDIR=" + tmp});
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    pid_t child = -1;
    {
        posix_spawn_file_actions_t actions;
        ASSERT_EQ(::posix_spawn_file_actions_init(&actions), 0);
        ::posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT, 0644);
        ::posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::string self = "/proc/self/exe";
        std::string filter =
            "--gtest_filter=CommandRunnerTest.UnprivilegedRunReachesTheCommandAndTheDrive";
        char* argv[] = {self.data(), filter.data(), nullptr};
        const int spawned =
            ::posix_spawn(&child, self.c_str(), &actions, nullptr, argv, envp.data());
        ::posix_spawn_file_actions_destroy(&actions);
        ASSERT_EQ(spawned, 0);
    }
    int status = 0;
    ASSERT_TRUE(tesk_test::collectWithin(child, std::chrono::minutes(2), status))
        << "the test process ran on";

    const std::string output = readFile(log);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    // Exit 0 alone would also follow if the filter matched no test; the summary line proves that
    // exactly one test ran and passed.
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
}

}  // namespace
}  // namespace zft_test
