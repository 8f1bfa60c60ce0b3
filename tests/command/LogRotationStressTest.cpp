#include <signal.h>

#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/command/BackupFixture.h"
#include "tests/command/ConcurrentRuns.h"

namespace zft_test {
namespace {

class LogRotationStressTest : public BackupFixture {};

// Rounds of runs started together on a log just over the threshold. In each round exactly
// one rotation is due: the rotated name must then hold that round's whole earlier log, and the
// log must hold the lines of every run that reported "Logger enabled", each run's lines once and
// whole, and nothing else. A run without a log must have written its lines to its console. The
// generation that the round's rotation replaces is the only thing legitimately dropped.
TEST_F(LogRotationStressTest, ConcurrentRunsLoseNoGenerationAndNoLine) {
    constexpr std::size_t kRuns = 20;
    // Up to twenty rounds, as many as a few seconds allow, but never fewer than five.
    constexpr int kMaxRounds = 20;
    constexpr int kMinRounds = 5;
    const auto budgetEnd = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    // No configuration file: a run is quick and writes its header and seven short lines.
    makePreviousDir();
    const ConcurrentRuns runs(drive_.root(), kRuns);
    std::size_t lostBytes = 0;
    std::size_t loggingRuns = 0;
    int round = 0;
    for (;
         round < kMaxRounds && (round < kMinRounds || std::chrono::steady_clock::now() < budgetEnd);
         ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string earlier = patternBytes(1048577, 100 + round);
        writeFile(logPath(), earlier);
        writeFile(logPath() + ".1", "generation before round " + std::to_string(round));
        std::vector<std::vector<std::string>> args;
        for (std::size_t i = 0; i < kRuns; ++i) {
            args.push_back({"c", ".r" + std::to_string(round) + "-" + std::to_string(i)});
        }

        const std::vector<RunResult> results = runs.run(args, std::chrono::seconds(20));

        const std::string rotated = readFile(logPath() + ".1");
        if (rotated != earlier) {
            ADD_FAILURE() << "the rotated name does not hold the earlier log (" << rotated.size()
                          << " bytes)";
            lostBytes += earlier.size();
        }
        const std::string log = withCheckedHeaders(readFile(logPath()));
        std::size_t loggedBytes = 0;
        std::size_t loggingThisRound = 0;
        for (std::size_t i = 0; i < kRuns; ++i) {
            const std::string suffix = args[i][1];
            SCOPED_TRACE("run with suffix " + suffix);
            ASSERT_NE(results[i].signal, SIGKILL) << "the run blocked";
            EXPECT_EQ(results[i].exitCode, 0);
            const std::string lines =
                header("client", suffix.c_str()) + notFoundExcept(kClientFiles, "");
            const std::string out = withCheckedHeaders(results[i].out);
            if (out == echo(args[i]) + loggerEnabled()) {
                ++loggingThisRound;
                loggedBytes += lines.size();
                const std::size_t at = log.find(lines);
                if (at == std::string::npos) {
                    ADD_FAILURE() << "the lines of a run that had a log are not in the log";
                    lostBytes += lines.size();
                } else {
                    EXPECT_EQ(log.find(lines, at + 1), std::string::npos) << "logged twice";
                }
            } else {
                EXPECT_EQ(out, echo(args[i]) + lines);
            }
        }
        // Each run's lines found once and whole, so equal sizes leave room for nothing else.
        EXPECT_EQ(log.size(), loggedBytes) << "the log holds more than the runs' lines";
        EXPECT_GE(loggingThisRound, 1u);
        loggingRuns += loggingThisRound;
    }
    EXPECT_EQ(lostBytes, 0u);
    std::cout << "[          ] " << round << " rounds; " << loggingRuns << " of " << kRuns * round
              << " runs had the log\n";
}

}  // namespace
}  // namespace zft_test
