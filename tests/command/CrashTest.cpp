#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/command/BackupFixture.h"
#include "tests/command/FaultInjection.h"
#include "tests/support/ProcessWatch.h"

namespace zft_test {
namespace {

constexpr std::size_t kSize = 32 * 1024 * 1024;

// The seed of the kill points: TESK_CRASH_SEED when set, so that a failing run can be
// repeated with the seed it printed, otherwise a fresh one. Printed, and recorded in the
// test's report (--gtest_output=xml).
unsigned crashSeed() {
    unsigned seed = std::random_device()();
    if (const char* given = std::getenv("TESK_CRASH_SEED")) {
        char* end = nullptr;
        errno = 0;
        const unsigned long value = std::strtoul(given, &end, 10);
        if (*given == '\0' || *end != '\0' || errno != 0 ||
            value > std::numeric_limits<unsigned>::max()) {
            ADD_FAILURE() << "TESK_CRASH_SEED is no seed: " << given;
        } else {
            seed = static_cast<unsigned>(value);
        }
    }
    std::cout << "random seed: TESK_CRASH_SEED=" << seed << "\n";
    ::testing::Test::RecordProperty("TESK_CRASH_SEED", std::to_string(seed));
    return seed;
}

class CrashTest : public BackupFixture {
  protected:
    void SetUp() override {
        makePreviousDir();
        writeFile(previous("zft.conf.old"), kEarlier);
    }

    // A run killed where the faults given stop it. True when it stopped there.
    bool runKilledAt(const std::string& faults) const {
        const pid_t pid = startStoppedAt(kArgs, faults);
        if (pid < 0) {
            return false;
        }
        ::kill(pid, SIGKILL);
        return finish(pid).signal == SIGKILL;
    }

    // A run after the killed ones puts the source in place and leaves nothing of theirs.
    void expectNextRunSaves(const std::string& source) const {
        const RunResult next = run(kArgs);

        EXPECT_EQ(next.exitCode, 0);
        EXPECT_TRUE(readFile(previous("zft.conf.old")) == source)
            << "the copy is not the expected version";
        EXPECT_EQ(listDir(previousDir()), (std::vector<std::string>{"backup.log", "zft.conf.old"}));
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

    // Random kill points, seeded by crashSeed(); the seed stays in the trace of every failure
    // until the test ends.
    std::mt19937 randomPoints() {
        const unsigned seed = crashSeed();
        seedTrace_.emplace(__FILE__, __LINE__,
                           "random seed: TESK_CRASH_SEED=" + std::to_string(seed));
        return std::mt19937(seed);
    }

    const std::vector<std::string> kArgs = {"c", ".old"};
    const std::string kEarlier = "the earlier good copy";

  private:
    std::optional<::testing::ScopedTrace> seedTrace_;
};

TEST_F(CrashTest, KillsAtRandomPointsOfACopyLeaveOneWholeVersionAndNothingElse) {
    const int probe = ::open(previousDir().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (probe < 0) {
        GTEST_SKIP() << "no anonymous files on this file system: " << std::strerror(errno);
    }
    ::close(probe);
    const std::string versions[] = {patternBytes(kSize, 1), patternBytes(kSize, 2)};
    std::mt19937 random = randomPoints();
    std::uniform_int_distribution<long long> point(0, kSize - 1);
    for (int round = 0; round < 20; ++round) {
        const long long stop = point(random);
        SCOPED_TRACE("round " + std::to_string(round) + ", killed at byte " + std::to_string(stop));
        writeFile(config("zft.conf"), versions[round % 2]);

        ASSERT_TRUE(runKilledAt("stop-at=" + std::to_string(stop)));

        EXPECT_TRUE(readFile(previous("zft.conf.old")) == kEarlier)
            << "the earlier copy did not stay whole";
        EXPECT_EQ(listDir(previousDir()), (std::vector<std::string>{"backup.log", "zft.conf.old"}));
    }
}

// Killed between naming its complete file and the rename, a run leaves that one file under
// its temporary name; the next run removes it and puts its own copy in place.
TEST_F(CrashTest, RunKilledBeforeItsRenameLeavesOneCompleteTemporaryFileForTheNextRun) {
    const std::string source = patternBytes(1 << 20, 5);
    writeFile(config("zft.conf"), source);
    for (const char* faults : {"stop-at=rename", "tmpfile,stop-at=rename"}) {
        SCOPED_TRACE(faults);
        writeFile(previous("zft.conf.old"), kEarlier);

        ASSERT_TRUE(runKilledAt(faults));

        const std::vector<std::string> left = temporaryFiles();
        ASSERT_EQ(left.size(), 1u);
        EXPECT_TRUE(std::regex_match(left.front(), std::regex("\\.backup-[0-9]+-[0-9]+\\.tmp")))
            << left.front();
        EXPECT_TRUE(readFile(previous(left.front())) == source) << "the file left is not complete";
        EXPECT_TRUE(readFile(previous("zft.conf.old")) == kEarlier)
            << "the earlier copy did not stay whole";

        expectNextRunSaves(source);
    }
}

// Where the file system has no anonymous files (the shim refuses them), a killed run leaves
// its temporary file; the next run removes it.
TEST_F(CrashTest, TemporaryFilesOfKilledRunsAreRemovedByTheNextRun) {
    const std::string source = patternBytes(kSize, 3);
    writeFile(config("zft.conf"), source);
    std::mt19937 random = randomPoints();
    std::uniform_int_distribution<long long> point(0, kSize - 1);
    for (int round = 0; round < 3; ++round) {
        const long long stop = point(random);
        SCOPED_TRACE("round " + std::to_string(round) + ", killed at byte " + std::to_string(stop));

        ASSERT_TRUE(runKilledAt("tmpfile,stop-at=" + std::to_string(stop)));

        EXPECT_TRUE(readFile(previous("zft.conf.old")) == kEarlier)
            << "the earlier copy did not stay whole";
        // Each run removes what the one before it left.
        EXPECT_EQ(temporaryFiles().size(), 1u) << "the killed run left no file to remove";
    }

    expectNextRunSaves(source);
}

// A run that is stopped in the middle of its copy is alive: another run leaves its temporary
// file alone, and the stopped run then finishes its copy.
TEST_F(CrashTest, TemporaryFileOfALiveRunOutlivesAnotherRun) {
    const std::string source = patternBytes(kSize, 4);
    writeFile(config("zft.conf"), source);
    writeFile(logPath(), "");
    const pid_t stopped = startStoppedAt(kArgs, "tmpfile,stop-at=" + std::to_string(1 << 20));
    ASSERT_GT(stopped, 0);
    const std::vector<std::string> names = temporaryFiles();
    struct stat before {};
    const bool named = names.size() == 1 && ::stat(previous(names[0]).c_str(), &before) == 0;
    pid_t other = -1;
    if (named) {
        const FaultInjection faults("tmpfile");
        other = start(kArgs);
    } else {
        ::kill(stopped, SIGKILL);
        finish(stopped);
        FAIL() << "the run in the middle of its copy has no one temporary file";
    }

    const RunResult otherResult = finishWithin(other, std::chrono::seconds(20));
    struct stat after {};
    const bool kept =
        ::stat(previous(names[0]).c_str(), &after) == 0 && after.st_ino == before.st_ino;
    ::kill(stopped, SIGCONT);
    const RunResult stoppedResult = finishWithin(stopped, std::chrono::seconds(30));

    EXPECT_TRUE(kept) << "the live run's temporary file was removed";
    ASSERT_FALSE(otherResult.overran || stoppedResult.overran);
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
