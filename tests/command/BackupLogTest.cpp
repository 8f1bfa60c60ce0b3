#include <sys/stat.h>

#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/command/BackupFixture.h"
#include "tests/support/LockHolder.h"

namespace zft_test {
namespace {

class BackupLogTest : public BackupFixture {
  protected:
    void SetUp() override {
        makeConfigDir();
        writeFile(config("zft.conf"), kBytes);
    }

    std::string clientLines() const {
        return header("client", ".old") + success("zft.conf", "zft.conf.old") +
               notFoundExcept(kClientFiles, "zft.conf");
    }

    const std::vector<std::string> kArgs = {"c", ".old"};
    const std::string kBytes = patternBytes(20000, 3);
};

TEST_F(BackupLogTest, FirstRunReportsToTheConsoleAndTheNextOneLogs) {
    const RunResult first = run(kArgs);

    EXPECT_EQ(first.exitCode, 0);
    EXPECT_EQ(withCheckedHeaders(first.out), echo(kArgs) + clientLines());
    EXPECT_FALSE(pathExists(logPath()));
    EXPECT_EQ(readFile(previous("zft.conf.old")), kBytes);

    const RunResult second = run(kArgs);

    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(second.out, echo(kArgs) + loggerEnabled());
    EXPECT_EQ(withCheckedHeaders(readFile(logPath())), clientLines());
}

TEST_F(BackupLogTest, LogIsRotatedOnlyWhenLongerThanOneMebibyte) {
    struct Case {
        std::size_t size;
        bool rotated;
    };
    for (const Case c : {Case{1048576, false}, Case{1048577, true}}) {
        SCOPED_TRACE("log of " + std::to_string(c.size) + " bytes");
        makePreviousDir();
        const std::string oldLog = patternBytes(c.size, 4);
        writeFile(logPath(), oldLog);
        writeFile(logPath() + ".1", "older generation");

        const RunResult result = run(kArgs);

        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.out, echo(kArgs) + loggerEnabled());
        const std::string log = readFile(logPath());
        if (c.rotated) {
            EXPECT_EQ(readFile(logPath() + ".1"), oldLog);
            EXPECT_EQ(withCheckedHeaders(log), clientLines());
        } else {
            EXPECT_EQ(readFile(logPath() + ".1"), "older generation");
            ASSERT_GT(log.size(), oldLog.size());
            EXPECT_EQ(log.compare(0, oldLog.size(), oldLog), 0);
            EXPECT_EQ(withCheckedHeaders(log.substr(oldLog.size())), clientLines());
        }
        EXPECT_EQ(listDir(previousDir()),
                  (std::vector<std::string>{"backup.log", "backup.log.1", "zft.conf.old"}));
    }
}

TEST_F(BackupLogTest, RotatedFileThatCannotBeRemovedLeavesTheRunWithoutLog) {
    makePreviousDir();
    const std::string oldLog(1048577, 'x');
    writeFile(logPath(), oldLog);
    ASSERT_EQ(::mkdir((logPath() + ".1").c_str(), 0755), 0);
    writeFile(logPath() + ".1/entry", "keeps the folder non-empty");

    const RunResult result = run(kArgs);

    EXPECT_EQ(result.exitCode, 0);
    // The file object's own line comes first, then the whole run on the console.
    const std::string out = withCheckedHeaders(result.out);
    const std::regex removal(
        "An error occurred in deleting a file\\. \\(C:\\\\ProgramData\\\\Varnholt\\\\ZFT "
        "Tools\\\\Previous\\\\backup\\.log\\.1, error=145, [^\r\n]*\\)\\.\r\n");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(out, match, removal)) << out;
    EXPECT_EQ(match.prefix().str(), echo(kArgs));
    EXPECT_EQ(match.suffix().str(), clientLines());
    EXPECT_EQ(readFile(logPath()), oldLog);
    EXPECT_EQ(readFile(logPath() + ".1/entry"), "keeps the folder non-empty");
}

TEST_F(BackupLogTest, SecondRunWhileTheLogIsHeldReportsToTheConsole) {
    makePreviousDir();
    writeFile(logPath(), "held\r\n");
    const tesk_test::LockHolder writer(logPath(), /*exclusive=*/true);
    ASSERT_TRUE(writer.holding());

    const RunResult result = run(kArgs);

    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(withCheckedHeaders(result.out), echo(kArgs) + clientLines());
    EXPECT_EQ(readFile(logPath()), "held\r\n");
    EXPECT_EQ(readFile(previous("zft.conf.old")), kBytes);
}

TEST_F(BackupLogTest, InvalidModeStillRotatesAndOpensTheLog) {
    makePreviousDir();
    const std::string oldLog(1048577, 'y');
    writeFile(logPath(), oldLog);
    const std::vector<std::string> args = {"z"};

    const RunResult result = run(args);

    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, echo(args) + loggerEnabled());
    EXPECT_EQ(readFile(logPath() + ".1"), oldLog);
    EXPECT_EQ(readFile(logPath()), "");
}

}  // namespace
}  // namespace zft_test
