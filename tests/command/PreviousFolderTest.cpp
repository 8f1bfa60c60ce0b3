#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/command/BackupFixture.h"
#include "tests/command/OpenPause.h"
#include "tests/support/AddressSanitizer.h"
#include "tests/support/MountNamespace.h"
#include "tests/support/NobodysLink.h"
#include "tests/support/TempDir.h"
#include "tests/support/TreeSnapshot.h"
#include "tests/support/Unprivileged.h"

namespace zft_test {
namespace {

// "Previous" as a link to another folder, which holds what a root run could damage there:
// a file of the server set, a log long enough to be rotated, a rotated generation and a
// file that looks like an abandoned temporary file.
class PreviousFolderTest : public BackupFixture {
  protected:
    void SetUp() override {
        makeConfigDir();
        writeFile(config("users"), "the users");
        writeFile(config("passwd"), "the passwd");
        ASSERT_EQ(::chmod(target_.path().c_str(), 0755), 0);
        writeFile(target("passwd"), "their passwd");
        writeFile(target("backup.log"), patternBytes(1048577, 2));
        writeFile(target("backup.log.1"), "their older log");
        writeFile(target(".backup-1-0.tmp"), "their file");
    }

    std::string target(const std::string& name) const { return target_.path() + "/" + name; }

    // A link to the target folder at the native path, made by the unprivileged user or by
    // the runner.
    void plantLink(const std::string& at, bool unprivileged) const {
        const std::string to = target_.path();
        ASSERT_TRUE(unprivileged ? tesk_test::makeNobodysLink(to, at)
                                 : ::symlink(to.c_str(), at.c_str()) == 0);
        struct stat info;
        ASSERT_EQ(::lstat(at.c_str(), &info), 0);
        ASSERT_EQ(info.st_uid, unprivileged ? tesk_test::kNobody : ::geteuid());
    }

    const std::vector<std::string> kArgs = {"s"};
    tesk_test::TempDir target_;
};

// Another account plants a link, at "Previous" or behind the runner's own link there, or owns
// the configuration folder and links "Previous" wherever it likes: the run neither logs nor
// copies through it, and nothing in the folder it leads to changes.
TEST_F(PreviousFolderTest, LinkOfAnotherAccountOnTheWayIsNotFollowed) {
    if (!tesk_test::isRoot()) {
        GTEST_SKIP() << "needs root: links that another account owns";
    }
    struct Case {
        const char* what;
        mode_t mode;            // of the configuration folder
        uid_t owner;            // of the configuration folder
        const char* runnersTo;  // the runner's link at "Previous" leads here; null: none
        std::string theirs;     // the other account's link: its name in the configuration folder
    };
    const std::string other = configDir() + "/Previous.d";
    const Case cases[] = {
        {"at Previous, in a folder anyone may write", 0777, 0, nullptr, "Previous"},
        {"at Previous, in a sticky folder", 01777, 0, nullptr, "Previous"},
        {"at Previous, in a folder the other account owns", 0755, tesk_test::kNobody, nullptr,
         "Previous"},
        {"behind the runner's link", 0777, 0, "Previous.d", "Previous.d"},
        {"inside the runner's absolute target", 0777, 0, "/./", "Previous.d"},
        {"at the end of the runner's absolute target", 0777, 0, "/", "Previous.d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(previousDir().c_str());
        ::unlink(other.c_str());
        ASSERT_EQ(::chown(configDir().c_str(), c.owner, c.owner), 0);
        ASSERT_EQ(::chmod(configDir().c_str(), c.mode), 0);
        plantLink(configDir() + "/" + c.theirs, /*unprivileged=*/true);
        if (c.runnersTo) {
            const std::string to = c.runnersTo[0] == '/' ? other + c.runnersTo : c.runnersTo;
            ASSERT_EQ(::symlink(to.c_str(), previousDir().c_str()), 0);
        }
        const std::string before = tesk_test::treeSnapshot(target_.path());

        const RunResult result = run(kArgs);

        EXPECT_EQ(result.exitCode, 0);
        const std::string refused =
            "Creating a backup directory for configuration files was "
            "failed : " +
            winConfig("Previous") + ".\r\n";
        EXPECT_EQ(withCheckedHeaders(result.out),
                  echo(kArgs) + header("server", nullptr) + notFound("zftd.conf") + refused +
                      failed("users", 3) + refused + failed("passwd", 3));
        EXPECT_EQ(tesk_test::treeSnapshot(target_.path()), before);
        EXPECT_EQ(readFile(config("passwd")), "the passwd");
    }
}

// A link of the runner's own, or of root, is followed, whoever runs the command.
TEST_F(PreviousFolderTest, LinkOfTheRunnerOrOfRootIsFollowed) {
    struct Case {
        const char* what;
        bool unprivilegedRun;
        bool unprivilegedLink;
    };
    const Case cases[] = {
        {"the runner's", false, false},
        {"root's, for another runner", true, false},
        {"the runner's, not root", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.unprivilegedRun && !tesk_test::isRoot()) {
            continue;  // the first row is this runner's own link already
        }
        ::unlink(previousDir().c_str());
        writeFile(target("backup.log"), "");
        ::unlink(target("users").c_str());
        ASSERT_EQ(::chmod(configDir().c_str(), 01777), 0);
        if (c.unprivilegedRun) {
            ASSERT_EQ(::chmod(target_.path().c_str(), 0777), 0);
            ASSERT_EQ(::chmod(target("passwd").c_str(), 0666), 0);
            ASSERT_EQ(::chmod(target("backup.log").c_str(), 0666), 0);
        }
        plantLink(previousDir(), c.unprivilegedLink);

        const RunResult result = run(kArgs, c.unprivilegedRun);

        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.out, echo(kArgs) + loggerEnabled());
        EXPECT_EQ(withCheckedHeaders(readFile(target("backup.log"))),
                  header("server", nullptr) + notFound("zftd.conf") + success("users", "users") +
                      success("passwd", "passwd"));
        EXPECT_EQ(readFile(target("passwd")), "the passwd");
        EXPECT_EQ(readFile(target("users")), "the users");
    }
}

// A copy's name that leads to its own source: "Previous" a link back to the configuration
// folder and no suffix, or a hard link of the file at the copy's name. The file must stay the
// very file it was.
TEST_F(PreviousFolderTest, CopyOntoItsOwnSourceIsRefusedWithSix) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string copy;
        std::vector<std::string> inCopysFolder;  // nothing else is left there
    };
    const Case cases[] = {
        {"Previous -> .",
         {"c"},
         "zft.conf",
         {"Previous", "backup.log", "passwd", "users", "zft.conf"}},
        {"a hard link at the copy's name",
         {"c", ".old"},
         "zft.conf.old",
         {"backup.log", "zft.conf.old"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(previousDir().c_str());
        ::unlink(config("backup.log").c_str());
        ::rmdir(previousDir().c_str());
        writeFile(config("zft.conf"), "the configuration", 0644);
        ASSERT_EQ(::chmod(config("zft.conf").c_str(), 04755), 0);
        std::string log = logPath();
        if (c.args.size() == 1) {
            ASSERT_EQ(::symlink(".", previousDir().c_str()), 0);
            log = config("backup.log");
        } else {
            makePreviousDir();
            ASSERT_EQ(::link(config("zft.conf").c_str(), previous(c.copy).c_str()), 0);
        }
        writeFile(log, "");
        struct stat before;
        ASSERT_EQ(::lstat(config("zft.conf").c_str(), &before), 0);

        const RunResult result = run(c.args);

        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.out, echo(c.args) + loggerEnabled());
        EXPECT_EQ(withCheckedHeaders(readFile(log)),
                  header("client", c.args.size() == 1 ? nullptr : ".old") +
                      "Opening a destination of backup was failed : " + winCopy(c.copy) + ".\r\n" +
                      failed("zft.conf", 6) + notFoundExcept(kClientFiles, "zft.conf"));
        struct stat after;
        ASSERT_EQ(::lstat(config("zft.conf").c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_nlink, before.st_nlink);
        EXPECT_EQ(readFile(config("zft.conf")), "the configuration");
        EXPECT_EQ(listDir(c.args.size() == 1 ? configDir() : previousDir()), c.inCopysFolder);
        ::unlink(previous(c.copy).c_str());
        ::unlink(logPath().c_str());
    }
}

// The run has checked "Previous" and opened the file to save when a link to another folder
// takes the name: the copy, the clean-up and the log still act in the folder that was checked.
TEST_F(PreviousFolderTest, LinkSwappedInDuringACopyTurnsNothingElsewhere) {
    const std::string source = patternBytes(70000, 4);
    writeFile(config("zft.conf"), source);
    const std::string moved = configDir() + "/Previous.moved";
    const std::vector<std::string> args = {"c", ".old"};
    makePreviousDir();
    writeFile(previous("zft.conf.old"), "the earlier copy");
    writeFile(logPath(), "");
    const std::string before = tesk_test::treeSnapshot(target_.path());
    std::unique_ptr<OpenPause> pause;
    const pid_t pid = start(args, tracedFromTheStart(pause));
    const PauseOutcome outcome = whilePausedAtOpen(*pause, config("zft.conf"), [&] {
        ASSERT_EQ(::rename(previousDir().c_str(), moved.c_str()), 0);
        ASSERT_EQ(::symlink(target_.path().c_str(), previousDir().c_str()), 0);
    });
    const RunResult result = finish(pid);
    if (!outcome.refusal.empty()) {
        GTEST_SKIP() << "this machine does not let a test trace its child: " << outcome.refusal;
    }

    ASSERT_TRUE(outcome.paused) << "the run ended before it opened the file to save";
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(tesk_test::treeSnapshot(target_.path()), before);
    EXPECT_TRUE(readFile(moved + "/zft.conf.old") == source) << "the copy is not in place";
    EXPECT_EQ(withCheckedHeaders(readFile(moved + "/backup.log")),
              header("client", ".old") + success("zft.conf", "zft.conf.old") +
                  notFoundExcept(kClientFiles, "zft.conf"));
    EXPECT_EQ(listDir(moved), (std::vector<std::string>{"backup.log", "zft.conf.old"}));
}

// A file stands at "Previous" when the run looks the folder up for a copy, and a link to
// another folder takes the name right after: the copy that could not hold its folder is not
// made at all, and nothing is done by the name.
TEST_F(PreviousFolderTest, FolderThatCouldNotBeHeldIsNeverLookedUpAgainByName) {
    writeFile(config("zft.conf"), "the configuration");
    writeFile(previousDir(), "a file");
    const std::vector<std::string> args = {"c", ".old"};
    const std::string before = tesk_test::treeSnapshot(target_.path());
    // The first look is for the log, the second for the copy of zft.conf.
    const pid_t pid = startStoppedAt(args, "stop-at=previous-2");
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::unlink(previousDir().c_str()), 0);
    ASSERT_EQ(::symlink(target_.path().c_str(), previousDir().c_str()), 0);
    ::kill(pid, SIGCONT);
    const RunResult result = finishWithin(pid, std::chrono::seconds(30));

    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(withCheckedHeaders(result.out),
              echo(args) + header("client", ".old") +
                  "Opening a destination of backup was failed : " + winCopy("zft.conf.old") +
                  ".\r\n" + failed("zft.conf", 6) + notFoundExcept(kClientFiles, "zft.conf"));
    EXPECT_EQ(tesk_test::treeSnapshot(target_.path()), before);
}

// A "Previous" that its runner may write and pass but not read (0300) still gets the log, as
// the folder is held without reading it; copies there fail as they always did (6), since a
// new copy needs the folder read for its clean-up and lock.
TEST_F(PreviousFolderTest, PreviousWithoutReadRightStillGetsTheLog) {
    writeFile(config("zft.conf"), "the configuration");
    makePreviousDir();
    writeFile(logPath(), "", 0666);
    if (tesk_test::isRoot()) {
        ASSERT_EQ(::chown(previousDir().c_str(), tesk_test::kNobody, tesk_test::kNobody), 0);
        ASSERT_EQ(::chown(logPath().c_str(), tesk_test::kNobody, tesk_test::kNobody), 0);
    }
    ASSERT_EQ(::chmod(previousDir().c_str(), 0300), 0);
    const std::vector<std::string> args = {"c", ".old"};

    const RunResult result = run(args, /*unprivileged=*/true);

    ASSERT_EQ(::chmod(previousDir().c_str(), 0755), 0);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, echo(args) + loggerEnabled());
    EXPECT_EQ(withCheckedHeaders(readFile(logPath())),
              header("client", ".old") +
                  "Opening a destination of backup was failed : " + winCopy("zft.conf.old") +
                  ".\r\n" + failed("zft.conf", 6) + notFoundExcept(kClientFiles, "zft.conf"));
}

// Without this process's /proc (an empty folder there, or one whose /proc/self/fd/N all lead
// to another folder) the run still saves and logs in "Previous" itself.
TEST_F(PreviousFolderTest, RunWithoutItsProcSavesAndLogsInPrevious) {
    if (TESK_ADDRESS_SANITIZER) {
        GTEST_SKIP() << "the address sanitizer's runtime needs /proc to start the command";
    }
    const std::vector<std::string> args = {"s", ".old"};
    makePreviousDir();
    for (const bool planted : {false, true}) {
        SCOPED_TRACE(planted ? "links planted in /proc/self/fd" : "an empty /proc");
        writeFile(logPath(), "");
        ::unlink(previous("users.old").c_str());
        writeFile(previous("passwd.old"), "the earlier copy");
        const std::string before = tesk_test::treeSnapshot(target_.path());
        const std::string elsewhere = target_.path();
        RunConditions conditions;
        conditions.inChild = [planted, &elsewhere] {
            if (const int refusal = tesk_test::enterOwnMountNamespace()) {
                return refusal;
            }
            return tesk_test::coverProc(planted ? elsewhere.c_str() : nullptr);
        };

        const RunResult result = run(args, conditions);

        if (result.exitCode == kRefusedInChild) {
            GTEST_SKIP() << "needs a mount namespace of its own, which this machine refuses";
        }
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, echo(args) + loggerEnabled());
        EXPECT_EQ(withCheckedHeaders(readFile(logPath())),
                  header("server", ".old") + notFound("zftd.conf") + success("users", "users.old") +
                      success("passwd", "passwd.old"));
        EXPECT_EQ(readFile(previous("users.old")), "the users");
        EXPECT_EQ(readFile(previous("passwd.old")), "the passwd");
        EXPECT_EQ(tesk_test::treeSnapshot(target_.path()), before);
        EXPECT_EQ(listDir(previousDir()),
                  (std::vector<std::string>{"backup.log", "passwd.old", "users.old"}));
    }
}

}  // namespace
}  // namespace zft_test
