/*
 * Checks that the command writes each log line whole or not at all. In the first test the log
 * cannot grow, either because of a file size limit or because a tmpfs is full. The log must then
 * keep exactly its earlier bytes, each refused line must reach standard output, and the next run
 * must append normally. In the second test a run is signalled partway through a copy, and its log
 * must hold one success line for each file saved before that point. Expected text is built from
 * the fixture's header, success and notFoundExcept helpers and compared after withCheckedHeaders.
 */
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

#include "tests/command/BackupFixture.h"
#include "tests/support/TmpfsMount.h"

namespace zft_test {
namespace {

class LogLinesTest : public BackupFixture {
  protected:
    void SetUp() override { makeConfigDir(); }

    // The log of a run that saved the first count files of the client set.
    static std::string linesOfFirst(std::size_t count) {
        std::string lines = header("client", ".old");
        for (std::size_t i = 0; i < count; ++i) {
            // Each saved file yields one success line naming its copy with the ".old" suffix, in
            // kClientFiles order.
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
            // Filling the rest of the mount leaves no room for any write after the earlier log.
            ASSERT_TRUE(tesk_test::fillUp(previous("filler")));
        } else {
            makePreviousDir();
            writeFile(logPath(), earlier);
            // The limit here is 4096, so any line longer than five bytes cannot fit whole.
            conditions.fileSizeLimit = earlier.size() + 5;
        }

        const RunResult cut = run(kArgs, conditions);

        EXPECT_EQ(cut.exitCode, 0);
        EXPECT_TRUE(readFile(logPath()) == earlier) << "part of a line stayed in the log";
        // Every line the log refused reaches standard output whole, as without a log.
        const std::string zftConf =
            stop == Stop::fullDisk ? "Unexpected result of write : " + winCopy("zft.conf.old") +
                                         " (written=0, read=1000).\r\n" + failed("zft.conf", 8)
                                   : success("zft.conf", "zft.conf.old");
        // Under the size limit the 1000-byte copy still fits, so only the log refuses and the copy
        // succeeds. On a full disk the copy's write also fails, with written=0 and code 8.
        EXPECT_EQ(withCheckedHeaders(cut.out), echo(kArgs) + loggerEnabled() +
                                                   header("client", ".old") + zftConf +
                                                   notFoundExcept(kClientFiles, "zft.conf"));

        ::unlink(previous("filler").c_str());
        // This run gets no size limit, and the filler is gone, so it appends its lines normally
        // after the untouched earlier bytes.
        const RunResult next = run(kArgs);

        EXPECT_EQ(next.exitCode, 0);
        EXPECT_EQ(withCheckedHeaders(readFile(logPath())),
                  earlier + linesOfFirst(1) + notFoundExcept(kClientFiles, "zft.conf"));
    }
}

TEST_F(LogLinesTest, KilledRunsLogHoldsAWholeLineForEveryResultItReached) {
    const std::size_t size = 64 * 1024;
    for (std::size_t i = 0; i < kClientFiles.size(); ++i) {
        // Each file gets a distinct pattern seed, so a copy can be told from another.
        writeFile(config(kClientFiles[i]), patternBytes(size, 20 + i));
    }
    struct Case {
        int signal;
        std::size_t saved;  // files saved before the run is stopped in the middle of the next
    };
    // A saved count of zero covers a kill inside the very first copy, which must leave only the
    // header.
    const Case cases[] = {{SIGTERM, 1}, {SIGINT, 3}, {SIGKILL, 5}, {SIGTERM, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("signal " + std::to_string(c.signal) + " after " + std::to_string(c.saved) +
                     " files");
        boost::filesystem::remove_all(previousDir());
        makePreviousDir();
        writeFile(logPath(), "");
        for (const std::string& name : kClientFiles) {
            writeFile(previous(name + ".old"), kEarlier);
        }

        const pid_t pid =
            startStoppedAt(kArgs, "stop-at=" + std::to_string(c.saved * size + size / 2));
        ASSERT_GT(pid, 0);
        ::kill(pid, c.signal);
        ::kill(pid, SIGCONT);
        // The signal is queued while the run is stopped; SIGCONT resumes it so the signal lands
        // mid-copy.
        const RunResult result = finishWithin(pid, std::chrono::seconds(30));

        EXPECT_EQ(result.signal, c.signal);
        EXPECT_EQ(withCheckedHeaders(readFile(logPath())), linesOfFirst(c.saved));
        for (std::size_t i = 0; i < kClientFiles.size(); ++i) {
            const std::string copy = readFile(previous(kClientFiles[i] + ".old"));
            // Logged files must be full 64 KiB copies; the cut file and later ones keep the
            // 21-byte earlier text.
            EXPECT_EQ(copy.size(), i < c.saved ? size : kEarlier.size())
                << kClientFiles[i] << (i < c.saved ? " is logged, not saved" : " was saved");
        }
    }
}

}  // namespace
}  // namespace zft_test
