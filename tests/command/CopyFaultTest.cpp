#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/command/BackupFixture.h"
#include "tests/command/FaultInjection.h"
#include "tests/support/LockHolder.h"

namespace zft_test {
namespace {

// The two ways the new copy is written: without a name until it is complete, and, as on a
// file system without anonymous files, under a temporary name of its own.
struct Way {
    const char* what;
    const char* faults;  // what the shim adds for it
};
const Way kWays[] = {{"anonymous file", ""}, {"named temporary file", "tmpfile"}};

std::string withFault(const Way& way, const std::string& fault) {
    const std::string base = way.faults;
    return base.empty() || fault.empty() ? base + fault : base + "," + fault;
}

class CopyFaultTest : public BackupFixture {
  protected:
    void SetUp() override {
        makePreviousDir();
        writeFile(config("zft.conf"), kSource);
        writeFile(previous("zft.conf.old"), kEarlier);
    }

    // A run with the faults given, that must end within a few seconds whatever stands in
    // the folders.
    RunResult runWith(const std::string& faultList, const std::vector<std::string>& args) const {
        const FaultInjection faults(faultList);
        const pid_t pid = start(args);
        const RunResult result = finishWithin(pid, std::chrono::seconds(20));
        EXPECT_FALSE(result.overran) << "the run did not end";
        return result;
    }

    std::string logLines(const std::string& messageLines, int code) const {
        return header("client", ".old") + messageLines + (code ? failed("zft.conf", code) : "") +
               notFoundExcept(kClientFiles, "zft.conf");
    }

    const std::vector<std::string> kArgs = {"c", ".old"};
    const std::string kSource = patternBytes(70000, 5);
    const std::string kEarlier = "the earlier good copy";
};

// A disk that fails the rename, the sync or the close of the new file, or the sync of the
// folder: whatever the README gives as the result, no temporary file stays, and the earlier
// copy stays byte for byte unless the new one had already taken its place.
TEST_F(CopyFaultTest, FailuresOfTheDiskKeepTheEarlierCopyAndLeaveNoTemporaryFile) {
    const std::string copy = winCopy("zft.conf.old");
    const std::string notWritten = "Unexpected result of write : " + copy +
                                   " (written=0, read=" + std::to_string(kSource.size()) + ").\r\n";
    struct Case {
        const char* fault;
        int code;
        std::string message;
        bool placed;  // the new copy took the earlier one's place
    };
    const Case cases[] = {
        {"", 0, success("zft.conf", "zft.conf.old"), true},
        {"rename", 4, "Removing the old backup was failed : " + copy + ".\r\n", false},
        // A file without a name cannot take one (only a file of the first way is linked).
        {"link", 4, "Removing the old backup was failed : " + copy + ".\r\n", false},
        // Nor be locked: once named, a later run would take it for an abandoned one.
        {"lock", 6, "Opening a destination of backup was failed : " + copy + ".\r\n", false},
        {"fsync", 8, notWritten, false},
        {"close", 8, notWritten, false},
        // The rename is done when the folder cannot be synced: the README's one 8 that
        // leaves the new copy in place.
        {"dirsync", 8, notWritten, true},
    };
    for (const Way& way : kWays) {
        for (const Case& c : cases) {
            const std::string fault = c.fault;
            if ((fault == "link" || fault == "lock") && way.faults[0] != '\0') {
                continue;
            }
            SCOPED_TRACE(std::string(way.what) + ", fault: " + c.fault);
            writeFile(previous("zft.conf.old"), kEarlier);
            writeFile(logPath(), "");
            const RunResult result = runWith(withFault(way, c.fault), kArgs);

            EXPECT_EQ(result.exitCode, 0);
            // No line of the file object: nothing was removed.
            EXPECT_EQ(result.out, echo(kArgs) + loggerEnabled());
            EXPECT_EQ(withCheckedHeaders(readFile(logPath())), logLines(c.message, c.code));
            EXPECT_TRUE(readFile(previous("zft.conf.old")) == (c.placed ? kSource : kEarlier))
                << (c.placed ? "the new copy is not in place" : "the earlier copy changed");
            EXPECT_EQ(listDir(previousDir()),
                      (std::vector<std::string>{"backup.log", "zft.conf.old"}));
        }
    }
}

// Linux names a file with up to 255 bytes: a suffix that takes the copy's name there works,
// as the name of the temporary file does not grow with it. One byte more and the copy cannot
// be created, as before.
TEST_F(CopyFaultTest, CopyNamesUpToTheLongestTheFileSystemTakesAreCopied) {
    for (const std::size_t length : {255, 256}) {
        const std::string suffix(length - std::string("zft.conf").size(), 'x');
        const std::string copy = "zft.conf" + suffix;
        const bool fits = length <= 255;
        for (const Way& way : kWays) {
            SCOPED_TRACE(std::string(way.what) + ", " + std::to_string(length) + " bytes");
            writeFile(logPath(), "");

            const RunResult result = runWith(way.faults, {"c", suffix});

            EXPECT_EQ(result.exitCode, 0);
            const std::string lines =
                fits ? success("zft.conf", copy)
                     : "Opening a destination of backup was failed : " + winCopy(copy) + ".\r\n" +
                           failed("zft.conf", 6);
            EXPECT_EQ(withCheckedHeaders(readFile(logPath())),
                      header("client", suffix.c_str()) + lines +
                          notFoundExcept(kClientFiles, "zft.conf"));
            std::vector<std::string> names = {"backup.log", "zft.conf.old"};
            if (fits) {
                EXPECT_EQ(readFile(previous(copy)), kSource);
                names.push_back(copy);
            }
            EXPECT_EQ(listDir(previousDir()), names);
            ::unlink(previous(copy).c_str());
        }
    }
}

// What a later run finds at the names of temporary files: a regular file that no live run
// holds locked is what a killed run left, and goes; a locked one is being written and stays;
// anything else is left alone, never opened for long, never written through.
TEST_F(CopyFaultTest, LaterRunRemovesOnlyTheTemporaryFilesOfDeadRuns) {
    const std::string outside = drive_.root() + "/outside";
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.what);
        writeFile(outside, "outside");
        writeFile(previous(".backup-1-0.tmp"), "left by a killed run");
        writeFile(previous(".backup-2-0.tmp"), "being written");
        const tesk_test::LockHolder writer(previous(".backup-2-0.tmp"), /*exclusive=*/true);
        ASSERT_TRUE(writer.holding());
        ASSERT_EQ(::mkfifo(previous(".backup-3-0.tmp").c_str(), 0644), 0);
        ASSERT_EQ(::symlink(outside.c_str(), previous(".backup-4-0.tmp").c_str()), 0);
        ASSERT_EQ(::mkdir(previous(".backup-5-0.tmp").c_str(), 0755), 0);
        writeFile(previous(".backup-x-0.tmp"), "not a name of ours");
        writeFile(previous("zft.conf.old.tmp1-0"), "not a name of ours either");
        writeFile(logPath(), "");
        const RunResult result = runWith(way.faults, kArgs);

        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(withCheckedHeaders(readFile(logPath())),
                  logLines(success("zft.conf", "zft.conf.old"), 0));
        EXPECT_EQ(readFile(previous("zft.conf.old")), kSource);
        EXPECT_EQ(readFile(previous(".backup-2-0.tmp")), "being written");
        EXPECT_EQ(readFile(outside), "outside");
        EXPECT_EQ(listDir(previousDir()),
                  (std::vector<std::string>{".backup-2-0.tmp", ".backup-3-0.tmp", ".backup-4-0.tmp",
                                            ".backup-5-0.tmp", ".backup-x-0.tmp", "backup.log",
                                            "zft.conf.old", "zft.conf.old.tmp1-0"}));
        for (const char* name : {".backup-2-0.tmp", ".backup-3-0.tmp", ".backup-4-0.tmp",
                                 ".backup-x-0.tmp", "zft.conf.old.tmp1-0"}) {
            ::unlink(previous(name).c_str());
        }
        ::rmdir(previous(".backup-5-0.tmp").c_str());
    }
}

// The next process numbers, read just before a run: a run whose number falls among them
// finds links, pipes and folders at the first names of its temporary file.
std::vector<pid_t> nextProcessNumbers(int count) {
    std::ifstream last("/proc/sys/kernel/ns_last_pid");
    long number = 0;
    std::vector<pid_t> numbers;
    if (last >> number) {
        for (int i = 1; i <= count; ++i) {
            numbers.push_back(static_cast<pid_t>(number + i));
        }
    }
    return numbers;
}

TEST_F(CopyFaultTest, LinksPipesAndFoldersAtTheTemporaryNamesAreLeftAlone) {
    const std::string outside = drive_.root() + "/outside";
    writeFile(outside, "outside");
    constexpr int kAhead = 200;
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.what);
        bool planted = false;
        for (int attempt = 0; attempt < 5 && !planted; ++attempt) {
            const std::vector<pid_t> numbers = nextProcessNumbers(kAhead);
            if (numbers.empty()) {
                GTEST_SKIP() << "the next process number cannot be read here";
            }
            std::vector<std::string> names;
            for (pid_t number : numbers) {
                for (int n = 0; n < 3; ++n) {
                    names.push_back(".backup-" + std::to_string(number) + "-" + std::to_string(n) +
                                    ".tmp");
                    const std::string path = previous(names.back());
                    const bool made = n == 0   ? ::symlink(outside.c_str(), path.c_str()) == 0
                                      : n == 1 ? ::mkfifo(path.c_str(), 0644) == 0
                                               : ::mkdir(path.c_str(), 0755) == 0;
                    ASSERT_TRUE(made) << path;
                }
            }
            writeFile(previous("zft.conf.old"), kEarlier);
            writeFile(logPath(), "");
            const FaultInjection faults(way.faults);
            const pid_t pid = start(kArgs);
            const RunResult result = finishWithin(pid, std::chrono::seconds(20));
            planted = pid > numbers.front() - 1 && pid <= numbers.back();

            ASSERT_FALSE(result.overran) << "the run waited on what stood at a temporary name";
            EXPECT_EQ(result.exitCode, 0);
            EXPECT_EQ(withCheckedHeaders(readFile(logPath())),
                      logLines(success("zft.conf", "zft.conf.old"), 0));
            EXPECT_EQ(readFile(previous("zft.conf.old")), kSource);
            EXPECT_EQ(readFile(outside), "outside");
            std::vector<std::string> expected = names;
            expected.push_back("backup.log");
            expected.push_back("zft.conf.old");
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(listDir(previousDir()), expected);
            for (const std::string& name : names) {
                ::unlink(previous(name).c_str());
                ::rmdir(previous(name).c_str());
            }
        }
        if (!planted) {
            std::cout << "the runs' process numbers never fell among the planted names\n";
        }
        EXPECT_TRUE(planted);
    }
}

}  // namespace
}  // namespace zft_test
