#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/command/BackupFixture.h"
#include "tests/command/FaultInjection.h"
#include "tests/command/ProcessWatch.h"

namespace zft_test {
namespace {

constexpr std::size_t kSize = 32 * 1024 * 1024;

class CrashTest : public BackupFixture {
  protected:
    void SetUp() override {
        makePreviousDir();
        writeFile(previous("zft.conf.old"), kEarlier);
    }

    // Starts a run and kills it once it has handed target bytes to its write calls, unless
    // it ends first. True when the kill ended it.
    bool runKilledAfter(long long target) const {
        const pid_t pid = start(kArgs);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!endsWithin(pid, std::chrono::milliseconds(0))) {
            if (bytesWritten(pid) >= target) {
                ::kill(pid, SIGKILL);
                break;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid, SIGKILL);
                ADD_FAILURE() << "the run did not end";
                break;
            }
        }
        return finish(pid).signal == SIGKILL;
    }

    // Names in "Previous" of temporary files.
    std::vector<std::string> temporaryFiles() const {
        std::vector<std::string> names;
        for (const std::string& name : listDir(previousDir())) {
            if (name.compare(0, 8, ".backup-") == 0) {
                names.push_back(name);
            }
        }
        return names;
    }

    const std::vector<std::string> kArgs = {"c", ".old"};
    const std::string kEarlier = "the earlier good copy";
};

// Seeded at random, and printed, so that a failing run can be repeated.
std::mt19937 randomPoints() {
    const unsigned seed = std::random_device()();
    std::cout << "random seed: " << seed << "\n";
    return std::mt19937(seed);
}

TEST_F(CrashTest, KillsAtRandomPointsOfACopyLeaveOneWholeVersionAndNothingElse) {
    const int probe = ::open(previousDir().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (probe < 0) {
        GTEST_SKIP() << "no anonymous files on this file system: " << std::strerror(errno);
    }
    ::close(probe);
    const std::string versions[] = {patternBytes(kSize, 1), patternBytes(kSize, 2)};
    std::mt19937 random = randomPoints();
    std::uniform_int_distribution<long long> point(0, kSize - 1);
    std::string earlier = kEarlier;
    int killed = 0;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string& source = versions[round % 2];
        writeFile(config("zft.conf"), source);

        killed += runKilledAfter(point(random)) ? 1 : 0;

        const std::string copy = readFile(previous("zft.conf.old"));
        EXPECT_TRUE(copy == earlier || copy == source)
            << "a copy of " << copy.size() << " bytes is neither version";
        EXPECT_EQ(listDir(previousDir()), (std::vector<std::string>{"backup.log", "zft.conf.old"}));
        earlier = copy;
    }
    EXPECT_GE(killed, 10) << "too few runs were killed in the middle of their copy";
}

// Where the file system has no anonymous files (the shim refuses them), a killed run leaves
// its temporary file; the next run removes it.
TEST_F(CrashTest, TemporaryFilesOfKilledRunsAreRemovedByTheNextRun) {
    const std::string source = patternBytes(kSize, 3);
    writeFile(config("zft.conf"), source);
    std::mt19937 random = randomPoints();
    // Past the first megabyte: the temporary file is there by then.
    std::uniform_int_distribution<long long> point(1 << 20, kSize - (1 << 20));
    {
        const FaultInjection faults("tmpfile");
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            if (!runKilledAfter(point(random))) {
                continue;
            }
            EXPECT_TRUE(readFile(previous("zft.conf.old")) == kEarlier)
                << "the copy is not the expected version";
            EXPECT_FALSE(temporaryFiles().empty()) << "the killed run left no file to remove";
        }
    }

    const RunResult result = run(kArgs);

    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(readFile(previous("zft.conf.old")) == source)
        << "the copy is not the expected version";
    EXPECT_EQ(listDir(previousDir()), (std::vector<std::string>{"backup.log", "zft.conf.old"}));
}

// A run that is stopped in the middle of its copy is alive: another run leaves its temporary
// file alone, and the stopped run then finishes its copy.
TEST_F(CrashTest, TemporaryFileOfALiveRunOutlivesAnotherRun) {
    const std::string source = patternBytes(kSize, 4);
    writeFile(config("zft.conf"), source);
    writeFile(logPath(), "");
    const FaultInjection faults("tmpfile");
    const pid_t stopped = start(kArgs);
    std::string name;
    struct stat before {};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (name.empty() && std::chrono::steady_clock::now() < deadline &&
           !endsWithin(stopped, std::chrono::milliseconds(0))) {
        for (const std::string& candidate : temporaryFiles()) {
            if (::stat(previous(candidate).c_str(), &before) == 0 && before.st_size >= (1 << 20)) {
                name = candidate;
            }
        }
    }
    ::kill(stopped, SIGSTOP);
    ASSERT_FALSE(name.empty()) << "the run never got to the middle of its copy";

    const pid_t other = start(kArgs);
    const bool otherEnded = endsOrIsKilled(other, std::chrono::seconds(20));
    const RunResult otherResult = finish(other);
    struct stat after {};
    const bool kept = ::stat(previous(name).c_str(), &after) == 0 && after.st_ino == before.st_ino;
    ::kill(stopped, SIGCONT);
    const bool stoppedEnded = endsOrIsKilled(stopped, std::chrono::seconds(30));
    const RunResult stoppedResult = finish(stopped);

    EXPECT_TRUE(kept) << "the live run's temporary file was removed";
    ASSERT_TRUE(otherEnded && stoppedEnded);
    // The stopped run holds the log: the other one reports to its console.
    EXPECT_EQ(otherResult.exitCode, 0);
    EXPECT_EQ(withCheckedHeaders(otherResult.out), echo(kArgs) + header("client", ".old") +
                                                       success("zft.conf", "zft.conf.old") +
                                                       notFoundExcept(kClientFiles, "zft.conf"));
    EXPECT_EQ(stoppedResult.exitCode, 0);
    EXPECT_EQ(withCheckedHeaders(readFile(logPath())),
              header("client", ".old") + success("zft.conf", "zft.conf.old") +
                  notFoundExcept(kClientFiles, "zft.conf"));
    EXPECT_TRUE(readFile(previous("zft.conf.old")) == source)
        << "the copy is not the expected version";
    EXPECT_EQ(listDir(previousDir()), (std::vector<std::string>{"backup.log", "zft.conf.old"}));
}

}  // namespace
}  // namespace zft_test
