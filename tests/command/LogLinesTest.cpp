#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

#include "tests/command/BackupFixture.h"
#include "tests/command/ProcessWatch.h"
#include "tests/support/TmpfsMount.h"

namespace zft_test {
namespace {

std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

class LogLinesTest : public BackupFixture {
  protected:
    void SetUp() override { makeConfigDir(); }

    // The log of a run that saved the first count files of the client set.
    static std::string linesOfFirst(std::size_t count) {
        std::string lines = header("client", ".old");
        for (std::size_t i = 0; i < count; ++i) {
            lines += success(kClientFiles[i], kClientFiles[i] + ".old");
        }
        return lines;
    }

    const std::vector<std::string> kArgs = {"c", ".old"};
    const std::string kEarlier = "the earlier good copy";
};

TEST_F(LogLinesTest, LineThatCannotBeWrittenWholeLeavesNoPartAndTheNextRunStartsAfresh) {
    writeFile(config("zft.conf"), patternBytes(1000, 1));
    // The log ends five bytes before the point where writes stop: each line gets five bytes
    // into the file, and no more.
    const std::string earlier = std::string(4096 - 5 - 2, 'x') + "\r\n";
    enum class Stop { sizeLimit, fullDisk };
    for (const Stop stop : {Stop::sizeLimit, Stop::fullDisk}) {
        SCOPED_TRACE(stop == Stop::fullDisk ? "full disk" : "file size limit");
        boost::filesystem::remove_all(previousDir());
        std::unique_ptr<tesk_test::TmpfsMount> tmpfs;
        RunConditions conditions;
        if (stop == Stop::fullDisk) {
            // A page of its own holds the log's last bytes, and no page is left for more.
            tmpfs = std::make_unique<tesk_test::TmpfsMount>(previousDir(), 256);
            if (!tmpfs->mounted()) {
                GTEST_SKIP() << tmpfs->failure();
            }
            writeFile(logPath(), earlier);
            ASSERT_TRUE(tesk_test::fillUp(previous("filler")));
        } else {
            makePreviousDir();
            writeFile(logPath(), earlier);
            conditions.fileSizeLimit = earlier.size() + 5;
        }

        const RunResult cut = run(kArgs, conditions);

        EXPECT_EQ(cut.exitCode, 0);
        EXPECT_TRUE(readFile(logPath()) == earlier) << "part of a line stayed in the log";

        ::unlink(previous("filler").c_str());
        const RunResult next = run(kArgs);

        EXPECT_EQ(next.exitCode, 0);
        EXPECT_EQ(withCheckedHeaders(readFile(logPath())),
                  earlier + linesOfFirst(1) + notFoundExcept(kClientFiles, "zft.conf"));
    }
}

TEST_F(LogLinesTest, KilledRunsLogHoldsAWholeLineForEveryResultItReached) {
    // Files large enough that the run is still copying when the test sees a result logged.
    const std::size_t size = 8 * 1024 * 1024;
    for (std::size_t i = 0; i < kClientFiles.size(); ++i) {
        writeFile(config(kClientFiles[i]), patternBytes(size, 20 + i));
    }
    struct Case {
        int signal;
        std::size_t results;  // logged before the signal is sent
    };
    const Case cases[] = {{SIGTERM, 1}, {SIGINT, 3}, {SIGKILL, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE("signal " + std::to_string(c.signal) + " after " + std::to_string(c.results) +
                     " results");
        boost::filesystem::remove_all(previousDir());
        makePreviousDir();
        writeFile(logPath(), "");
        for (const std::string& name : kClientFiles) {
            writeFile(previous(name + ".old"), kEarlier);
        }

        const pid_t pid = start(kArgs);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!endsWithin(pid, std::chrono::milliseconds(0)) &&
               std::chrono::steady_clock::now() < deadline) {
            // The header's line, then one whole line per result.
            if (countOf(readFile(logPath()), "\r\n") >= c.results + 1) {
                ::kill(pid, c.signal);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        endsOrIsKilled(pid, std::chrono::seconds(30));
        const RunResult result = finish(pid);

        ASSERT_EQ(result.signal, c.signal)
            << "the run's log did not show " << c.results << " results while it ran";
        const std::string log = withCheckedHeaders(readFile(logPath()));
        std::size_t logged = 0;
        while (logged <= kClientFiles.size() && log != linesOfFirst(logged)) {
            ++logged;
        }
        ASSERT_LE(logged, kClientFiles.size()) << "not the whole lines of a run:\n" << log;
        EXPECT_GE(logged, c.results);
        // A copy is the earlier one or the whole new one (other tests see to that): its size
        // tells which. The copy after the last logged result may have been replaced just
        // before the signal.
        for (std::size_t i = 0; i < kClientFiles.size(); ++i) {
            struct stat copy;
            ASSERT_EQ(::stat(previous(kClientFiles[i] + ".old").c_str(), &copy), 0);
            if (i < logged) {
                EXPECT_EQ(copy.st_size, off_t(size)) << kClientFiles[i] << " is logged, not saved";
            } else if (i > logged) {
                EXPECT_EQ(copy.st_size, off_t(kEarlier.size()))
                    << kClientFiles[i] << " was saved after the signal";
            }
        }
    }
}

}  // namespace
}  // namespace zft_test
