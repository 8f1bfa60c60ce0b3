#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/command/BackupFixture.h"
#include "tests/command/OpenPause.h"
#include "tests/support/TempDir.h"
#include "tests/support/TreeSnapshot.h"
#include "tests/support/Unprivileged.h"

namespace zft_test {
namespace {

constexpr uid_t kNobody = 65534;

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

    // The link at "Previous", made by the unprivileged user or by the runner.
    void makeLink(bool unprivileged) const {
        const std::string link = previousDir();
        const std::string to = target_.path();
        if (unprivileged) {
            ASSERT_EQ(tesk_test::runUnprivileged(
                          [&] { return ::symlink(to.c_str(), link.c_str()) == 0 ? 0 : 1; }),
                      0);
        } else {
            ASSERT_EQ(::symlink(to.c_str(), link.c_str()), 0);
        }
        struct stat info;
        ASSERT_EQ(::lstat(link.c_str(), &info), 0);
        ASSERT_EQ(info.st_uid, unprivileged ? kNobody : ::geteuid());
    }

    const std::vector<std::string> kArgs = {"s"};
    tesk_test::TempDir target_;
};

// Another account that may write in the configuration folder plants the link: the run
// neither logs nor copies through it, and nothing in the folder it leads to changes.
TEST_F(PreviousFolderTest, LinkPlantedByAnotherUserIsNotFollowed) {
    if (!tesk_test::isRoot()) {
        GTEST_SKIP() << "needs root: a link of another account";
    }
    for (const mode_t mode : {0777, 01777}) {
        SCOPED_TRACE(mode == 0777 ? "a folder anyone may write" : "a sticky folder");
        ::unlink(previousDir().c_str());
        ASSERT_EQ(::chmod(configDir().c_str(), mode), 0);
        makeLink(/*unprivileged=*/true);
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

// A link that the runner made, or the owner of the folder that holds it, is followed.
TEST_F(PreviousFolderTest, LinkOfTheRunnerOrOfTheFoldersOwnerIsFollowed) {
    for (const bool byFolderOwner : {false, true}) {
        SCOPED_TRACE(byFolderOwner ? "the folder's owner" : "the runner");
        if (byFolderOwner && !tesk_test::isRoot()) {
            GTEST_SKIP() << "needs root: a link and a folder of another account (the runner's "
                            "own link was checked)";
        }
        ::unlink(previousDir().c_str());
        writeFile(target("backup.log"), "");
        ASSERT_EQ(::chown(configDir().c_str(), byFolderOwner ? kNobody : ::geteuid(), ::getegid()),
                  0);
        makeLink(/*unprivileged=*/byFolderOwner);

        const RunResult result = run(kArgs);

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

}  // namespace
}  // namespace zft_test
