/*
 * Tests how a run keeps its log "Previous/backup.log". With no log, the run reports on the
 * console. With a log, it prints only "Logger enabled" and appends, first rotating a log longer
 * than one mebibyte to "backup.log.1". Other tests hold the log with a lock, rename it while a
 * traced run is paused at its open, or plant links, FIFOs, hard links and a device at the log's
 * names. In each case they check that the run neither writes through these, nor blocks on them,
 * nor fails to make its copy. snapshot() and inodeOf() compare folders and files before and after
 * the run.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

#include "tests/command/BackupFixture.h"
#include "tests/command/ConcurrentRuns.h"
#include "tests/command/OpenPause.h"
#include "tests/support/LockHolder.h"
#include "tests/support/TempDir.h"

namespace zft_test {
namespace {

// lstat() gives a link's own inode, not its target's.
ino_t inodeOf(const std::string& path) {
    struct stat info;
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_ino;
}

// What stands in a folder, by name: its kind, and the bytes of a file or the target of a link.
std::map<std::string, std::string> snapshot(const std::string& dir) {
    std::map<std::string, std::string> entries;
    for (const std::string& name : listDir(dir)) {
        const std::string path = dir + "/" + name;
        struct stat info;
        EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
        if (S_ISREG(info.st_mode)) {
            entries[name] = "file " + readFile(path);
        } else if (S_ISLNK(info.st_mode)) {
            entries[name] = "link " + boost::filesystem::read_symlink(path).string();
        } else {
            entries[name] = "mode " + std::to_string(info.st_mode & S_IFMT);
        }
    }
    return entries;
}

// What stands at one of the logs' names in "Previous" instead of a file of the log's own.
enum class Plant { link, fifo, fifoWithReader, nullDevice };
struct Planted {
    const char* what;
    const char* name;  // in "Previous"
    Plant plant;
    // target is null for every plant other than a link.
    const char* target;  // of a link, in the folder outside
};

class BackupLogTest : public BackupFixture {
  protected:
    // Every test starts from a source zft.conf holding kBytes. "Previous" is not made here, so the
    // first-run test sees no log.
    void SetUp() override {
        makeConfigDir();
        writeFile(config("zft.conf"), kBytes);
    }

    std::string clientLines(const std::string& suffix = ".old") const {
        return header("client", suffix.c_str()) + success("zft.conf", "zft.conf" + suffix) +
               notFoundExcept(kClientFiles, "zft.conf");
    }

    // Puts what c says at its name, runs the command, and checks that the run neither
    // followed, wrote, nor waited for it.
    void expectNeitherFollowedNorWaitedFor(const Planted& c) const {
        // Emptying and remaking "Previous" gives each planted case a folder with no log and no
        // earlier copy.
        boost::filesystem::remove_all(previousDir());
        makePreviousDir();
        const tesk_test::TempDir outside;
        // This is one byte over the rotation threshold, so a real log at "backup.log" is rotated
        // onto whatever is planted at "backup.log.1".
        const std::string longLog = patternBytes(1048577, 8);
        writeFile(outside.path() + "/file", "outside\r\n");
        writeFile(outside.path() + "/long", longLog);
        ASSERT_EQ(::mkfifo((outside.path() + "/fifo").c_str(), 0644), 0);
        // When the plant is not at the log's name, a real log of longLog bytes stands there
        // instead.
        const bool atLog = std::string(c.name) == "backup.log";
        if (!atLog) {
            writeFile(logPath(), longLog);
        }
        const std::string planted = previous(c.name);
        int reader = -1;
        switch (c.plant) {
            case Plant::link:
                ASSERT_EQ(::symlink((outside.path() + "/" + c.target).c_str(), planted.c_str()), 0);
                break;
            case Plant::fifo:
            case Plant::fifoWithReader:
                ASSERT_EQ(::mkfifo(planted.c_str(), 0644), 0);
                if (c.plant == Plant::fifoWithReader) {
                    // O_NONBLOCK lets the test open the read end with no writer present. Holding
                    // that end lets a writer's open succeed, so a run that writes into the FIFO
                    // shows up in the check after the run.
                    reader = ::open(planted.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                    ASSERT_GE(reader, 0);
                }
                break;
            case Plant::nullDevice:
                // Making a device node can be refused without privilege. Only refusals of
                // permission skip the case; any other error fails it.
                if (::mknod(planted.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0) {
                    const int error = errno;
                    if (error == EPERM || error == EACCES) {
                        GTEST_SKIP() << "needs the right to make a device node (mknod), which "
                                        "this machine refuses: "
                                     << std::strerror(error);
                    }
                    FAIL() << "mknod " << planted << ": " << std::strerror(error);
                }
                break;
        }
        const auto outsideBefore = snapshot(outside.path());
        // This keeps the planted entry as it stood, so that the run's effect on it can be compared
        // afterwards.
        const std::string plantedBefore = snapshot(previousDir())[c.name];

        // runWithin() kills the run after 10 seconds, so SIGKILL as its signal means the run
        // blocked.
        const RunResult result = runWithin(drive_.root(), kArgs, std::chrono::seconds(10));

        if (result.signal == SIGKILL) {
            ::close(reader);
            FAIL() << "the run blocked";
        }
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_TRUE(snapshot(outside.path()) == outsideBefore) << "the folder outside changed";
        EXPECT_EQ(readFile(previous("zft.conf.old")), kBytes);
        const auto previousAfter = snapshot(previousDir());
        if (atLog) {
            // Not a file of its own at the log's name: no log, and nothing is moved.
            EXPECT_EQ(withCheckedHeaders(result.out), echo(kArgs) + clientLines());
            // A planted entry that is gone afterwards compares as "" and fails unless it was also
            // absent before.
            EXPECT_EQ(previousAfter.count(c.name) ? previousAfter.at(c.name) : "", plantedBefore);
            EXPECT_EQ(previousAfter.count("backup.log.1"), 0u);
        } else {
            // The rotation replaces what stood at the rotated name, and the run logs afresh.
            EXPECT_EQ(result.out, echo(kArgs) + loggerEnabled());
            EXPECT_TRUE(previousAfter.count(c.name) &&
                        previousAfter.at(c.name) == "file " + longLog)
                << "the rotated generation is not the earlier log";
            EXPECT_EQ(withCheckedHeaders(readFile(logPath())), clientLines());
        }
        if (reader >= 0) {
            char byte;
            // A read of 0 (no writer left) or -1 (nothing to read without blocking) passes. A byte
            // read means the run wrote into the FIFO.
            EXPECT_LE(::read(reader, &byte, 1), 0) << "lines were written into the FIFO";
            ::close(reader);
        }
    }

    const std::vector<std::string> kArgs = {"c", ".old"};
    const std::string kBytes = patternBytes(20000, 3);
};

TEST_F(BackupLogTest, FirstRunReportsToTheConsoleAndTheNextOneLogs) {
    const RunResult first = run(kArgs);

    EXPECT_EQ(first.exitCode, 0);
    EXPECT_EQ(withCheckedHeaders(first.out), echo(kArgs) + clientLines());
    // The first run makes its copy but creates no log.
    EXPECT_FALSE(existsNoFollow(logPath()));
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
    // 1048576 bytes, exactly one mebibyte, is kept and appended to. 1048577 is rotated, replacing
    // the existing "backup.log.1".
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
            // Without rotation, the old bytes stay as a prefix and the run's lines follow them.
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
    // A non-empty folder at the rotated name cannot be removed as a file, so the rotation fails.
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
    // The log is left whole and unrotated, and the run writes only to the console.
    EXPECT_EQ(readFile(logPath()), oldLog);
    EXPECT_EQ(readFile(logPath() + ".1/entry"), "keeps the folder non-empty");
}

TEST_F(BackupLogTest, RunsWhileAnotherHoldsTheLogNeitherRotateNorWriteIt) {
    // Another run holds the log: whatever its length, runs started meanwhile leave it and the
    // rotated generation alone, since the holder's later lines still go where it holds.
    for (const std::size_t size : {std::size_t{6}, std::size_t{1048577}}) {
        SCOPED_TRACE("held log of " + std::to_string(size) + " bytes");
        makePreviousDir();
        const std::string held = patternBytes(size, 5);
        writeFile(logPath(), held);
        writeFile(logPath() + ".1", "older generation");
        const ino_t heldInode = inodeOf(logPath());
        // The test process holds an exclusive lock on the log for this whole iteration, so both
        // runs find it held.
        const tesk_test::LockHolder writer(logPath(), /*exclusive=*/true);
        ASSERT_TRUE(writer.holding());
        const std::vector<std::vector<std::string>> args = {{"c", ".a"}, {"c", ".b"}};

        // The two runs start together and use different suffixes, so each copy is checked
        // separately.
        const std::vector<RunResult> results =
            ConcurrentRuns(drive_.root(), 2).run(args, std::chrono::seconds(10));

        for (std::size_t i = 0; i < args.size(); ++i) {
            EXPECT_EQ(results[i].exitCode, 0);
            EXPECT_EQ(withCheckedHeaders(results[i].out), echo(args[i]) + clientLines(args[i][1]));
        }
        // The inode is unchanged, so the log was neither renamed nor replaced by a new file.
        EXPECT_EQ(inodeOf(logPath()), heldInode);
        EXPECT_TRUE(readFile(logPath()) == held) << "the held log changed";
        EXPECT_EQ(readFile(logPath() + ".1"), "older generation");
        EXPECT_EQ(readFile(previous("zft.conf.a")), kBytes);
        EXPECT_EQ(readFile(previous("zft.conf.b")), kBytes);
    }
}

TEST_F(BackupLogTest, RunThatLocksALogAnotherRunHasJustRotatedDoesNotWriteIt) {
    // The run opens the log; before it can lock it, another run rotates that file to the
    // rotated name, starts a new log and lets go of the old one. The run's lock then succeeds
    // on the rotated generation, which must stay whole; the new log is the other run's.
    makePreviousDir();
    const std::string earlier = "earlier generation\r\n";
    const std::string fresh = "the other run's new log\r\n";
    writeFile(logPath(), earlier);
    writeFile(logPath() + ".1", "older generation");
    std::unique_ptr<OpenPause> pause;
    // tracedFromTheStart() fills pause, through which the test can stop the run when it opens a
    // path.
    const pid_t pid = start(kArgs, tracedFromTheStart(pause));
    // While the run is paused at its open of the log, the test renames that file to ".1" and
    // writes a fresh log in its place.
    const PauseOutcome outcome = whilePausedAtOpen(*pause, logPath(), [&] {
        ASSERT_EQ(::rename(logPath().c_str(), (logPath() + ".1").c_str()), 0);
        writeFile(logPath(), fresh);
    });
    const RunResult result = finish(pid);
    // The skip check comes after finish(), so the child is reaped in every case.
    if (!outcome.refusal.empty()) {
        GTEST_SKIP() << "this machine does not let a test trace its child: " << outcome.refusal;
    }

    ASSERT_TRUE(outcome.paused) << "the run ended before it opened its log";
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(withCheckedHeaders(result.out), echo(kArgs) + clientLines());
    // The renamed earlier generation stays whole, even though the run locked that file.
    EXPECT_EQ(readFile(logPath() + ".1"), earlier);
    EXPECT_EQ(readFile(logPath()), fresh);
}

TEST_F(BackupLogTest, LinksAndSpecialFilesAtTheLogsNamesAreNeverFollowedNorWaitedFor) {
    const Planted cases[] = {
        {"link to a file", "backup.log", Plant::link, "file"},
        {"link to a long file", "backup.log", Plant::link, "long"},
        {"link to nothing", "backup.log", Plant::link, "missing"},
        {"link to a FIFO", "backup.log", Plant::link, "fifo"},
        {"FIFO", "backup.log", Plant::fifo, nullptr},
        {"FIFO with a reader", "backup.log", Plant::fifoWithReader, nullptr},
        {"rotated: link to a file", "backup.log.1", Plant::link, "file"},
        {"rotated: link to nothing", "backup.log.1", Plant::link, "missing"},
        {"rotated: link to a FIFO", "backup.log.1", Plant::link, "fifo"},
        {"rotated: FIFO", "backup.log.1", Plant::fifo, nullptr},
    };
    for (const Planted& c : cases) {
        SCOPED_TRACE(c.what);
        expectNeitherFollowedNorWaitedFor(c);
    }
}

TEST_F(BackupLogTest, DeviceAtTheLogsNameIsNeitherWrittenNorWaitedFor) {
    // This is a separate test, so a machine that refuses mknod() skips only this case.
    expectNeitherFollowedNorWaitedFor({"device", "backup.log", Plant::nullDevice, nullptr});
}

// A log with another name elsewhere would send the run's lines there too: it is not taken,
// whatever its length. A rotated generation with other names is replaced as a name only.
TEST_F(BackupLogTest, HardLinkAtTheLogMeansNoLogAndAtTheRotatedNameIsReplaced) {
    struct Case {
        const char* name;
        std::size_t logSize;
    };
    const Case cases[] = {
        {"backup.log", 6},
        {"backup.log", 1048577},
        {"backup.log.1", 1048577},
    };
    const std::string elsewhere = drive_.root() + "/elsewhere";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " beside a log of " + std::to_string(c.logSize) +
                     " bytes");
        boost::filesystem::remove_all(previousDir());
        makePreviousDir();
        const std::string oldLog = patternBytes(c.logSize, 6);
        const bool atLog = std::string(c.name) == "backup.log";
        // At the log's name, the linked file is the old log itself. At the rotated name, it is a
        // short file and a real log stands beside it.
        writeFile(elsewhere, atLog ? oldLog : "elsewhere\r\n");
        if (!atLog) {
            writeFile(logPath(), oldLog);
        }
        // link() gives the file elsewhere a second name in "Previous".
        ASSERT_EQ(::link(elsewhere.c_str(), previous(c.name).c_str()), 0);
        const std::string elsewhereBefore = readFile(elsewhere);

        const RunResult result = run(kArgs);

        EXPECT_EQ(result.exitCode, 0);
        EXPECT_TRUE(readFile(elsewhere) == elsewhereBefore) << "the file elsewhere changed";
        if (atLog) {
            EXPECT_EQ(withCheckedHeaders(result.out), echo(kArgs) + clientLines());
            // The log's name still shares its inode with the file elsewhere, so it was neither
            // rotated nor replaced.
            EXPECT_EQ(inodeOf(logPath()), inodeOf(elsewhere));
            EXPECT_FALSE(existsNoFollow(logPath() + ".1"));
        } else {
            EXPECT_EQ(result.out, echo(kArgs) + loggerEnabled());
            // The rotated name now holds the old log, while the file elsewhere was left as it was.
            EXPECT_TRUE(readFile(logPath() + ".1") == oldLog) << "the log was not rotated";
            EXPECT_EQ(withCheckedHeaders(readFile(logPath())), clientLines());
        }
    }
}

TEST_F(BackupLogTest, InvalidModeStillRotatesAndOpensTheLog) {
    makePreviousDir();
    const std::string oldLog(1048577, 'y');
    writeFile(logPath(), oldLog);
    // "z" is not a mode the command accepts, so the run ends with exit code 1 after the log is set
    // up.
    const std::vector<std::string> args = {"z"};

    const RunResult result = run(args);

    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, echo(args) + loggerEnabled());
    EXPECT_EQ(readFile(logPath() + ".1"), oldLog);
    // The new log is opened after rotation but nothing is written into it.
    EXPECT_EQ(readFile(logPath()), "");
}

}  // namespace
}  // namespace zft_test
