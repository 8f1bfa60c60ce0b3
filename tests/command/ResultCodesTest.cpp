#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <iostream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/command/BackupFixture.h"
#include "tests/command/FaultInjection.h"
#include "tests/support/BindMount.h"
#include "tests/support/FileFlag.h"
#include "tests/support/IsFolder.h"
#include "tests/support/LockHolder.h"
#include "tests/support/TmpfsMount.h"
#include "tests/support/Unprivileged.h"

namespace zft_test {
namespace {

using tesk_test::isFolder;

// Replaces the first match of pattern in text by token; a test fails when there is none.
std::string withPattern(const std::string& text, const std::string& pattern,
                        const std::string& token) {
    std::smatch match;
    if (!std::regex_search(text, match, std::regex(pattern))) {
        ADD_FAILURE() << "no match for " << pattern << " in:\n" << text;
        return text;
    }
    return match.prefix().str() + token + match.suffix().str();
}

// A Windows path of the command as a regular expression.
std::string quoted(const std::string& text) {
    return std::regex_replace(text, std::regex(R"([\\.()\[\]{}*+?^$|])"), R"(\$&)");
}

// Every failure of a file's backup, provoked for real on a machine that holds an earlier
// copy zft.conf.old: whatever failed, that copy is left as it was and nothing else is left
// in "Previous".
class ResultCodesTest : public BackupFixture {
  protected:
    void SetUp() override {
        makePreviousDir();
        writeFile(config("zft.conf"), kSource);
        writeFile(previous("zft.conf.old"), kEarlier);
        writeFile(logPath(), "");
    }

    // The routed lines of a run in which zft.conf failed with code after messageLines.
    std::string failureLines(const std::string& messageLines, int code) const {
        return header("client", ".old") + messageLines + failed("zft.conf", code) +
               notFoundExcept(kClientFiles, "zft.conf");
    }

    void expectEarlierCopyKept(const std::vector<std::string>& names = {"backup.log",
                                                                        "zft.conf.old"}) const {
        EXPECT_EQ(readFile(previous("zft.conf.old")), kEarlier);
        EXPECT_EQ(listDir(previousDir()), names);
    }

    // A run that logged zft.conf's failure with code after messageLines, and left the earlier
    // copy as it was.
    void expectLoggedAndKept(const RunResult& result, const std::string& messageLines,
                             int code) const {
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.out, echo(kArgs) + loggerEnabled());
        EXPECT_EQ(withCheckedHeaders(readFile(logPath())), failureLines(messageLines, code));
        expectEarlierCopyKept();
    }

    // The file object's line for the failed removal on standard output, the routed message
    // and result 4 in the log.
    void expectRemovalFailedWithFour(const RunResult& result, int error) const {
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(withPattern(result.out,
                              quoted("An error occurred in deleting a file. (" +
                                     winCopy("zft.conf.old") + ", error=") +
                                  std::to_string(error) + ", [^\r\n]*\\)\\.\r\n",
                              "<remove>\r\n"),
                  echo(kArgs) + loggerEnabled() + "<remove>\r\n");
        EXPECT_EQ(
            withCheckedHeaders(readFile(logPath())),
            failureLines(
                "Removing the old backup was failed : " + winCopy("zft.conf.old") + ".\r\n", 4));
    }

    // Neither a bind mount nor the immutable attribute lets a rename replace the earlier
    // copy. It is no folder, so it is not removed either: 4, without the file object's line.
    // False when the case could not be set up here (printed).
    bool runAndExpectFourKeepingTheEarlierCopy(bool set) const {
        if (!set) {
            std::cout << "not tried: the machine cannot make this case\n";
            return false;
        }
        writeFile(logPath(), "");

        const RunResult result = run(kArgs);

        expectLoggedAndKept(
            result, "Removing the old backup was failed : " + winCopy("zft.conf.old") + ".\r\n", 4);
        return true;
    }

    // What make puts at the configuration file's name is no regular file: the run neither
    // waits on it nor takes it. 5, and the earlier copy stays.
    void expectNoRegularFileGivesFive(const std::function<bool(const std::string&)>& make) const {
        ASSERT_EQ(::unlink(config("zft.conf").c_str()), 0);
        ASSERT_TRUE(make(config("zft.conf")));
        writeFile(logPath(), "");

        const pid_t pid = start(kArgs);
        const RunResult result = finishWithin(pid, std::chrono::seconds(10));

        ASSERT_FALSE(result.overran) << "the run waited on the configuration file";
        expectLoggedAndKept(
            result, "Opening a source of backup was failed : " + winConfig("zft.conf") + ".\r\n",
            5);
    }

    const std::vector<std::string> kArgs = {"c", ".old"};
    const std::string kSource = patternBytes(70000, 5);
    const std::string kEarlier = "the earlier good copy";
};

TEST_F(ResultCodesTest, LibraryExceptionGivesOneForEveryFile) {
    ASSERT_EQ(::chmod(configDir().c_str(), 0), 0);  // the unprivileged user cannot look in

    const RunResult result = run(kArgs, /*unprivileged=*/true);

    ASSERT_EQ(::chmod(configDir().c_str(), 0755), 0);
    EXPECT_EQ(result.exitCode, 0);
    std::string lines = header("client", ".old");
    for (const std::string& name : kClientFiles) {
        lines += failed(name, 1);
    }
    EXPECT_EQ(withCheckedHeaders(result.out), echo(kArgs) + lines);
    expectEarlierCopyKept();
}

TEST_F(ResultCodesTest, PreviousThatCannotBeCreatedGivesThree) {
    // A link to nowhere: "Previous" does not exist, and no folder can be made at its name.
    ::unlink(previous("zft.conf.old").c_str());
    ::unlink(logPath().c_str());
    ASSERT_EQ(::rmdir(previousDir().c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", previousDir().c_str()), 0);

    const RunResult result = run(kArgs);

    EXPECT_EQ(result.exitCode, 0);
    const std::string out = withPattern(withCheckedHeaders(result.out),
                                        quoted("An error occurred in making a directories. (" +
                                               winConfig("Previous") + ", error=") +
                                            "183, [^\r\n]*\\)\\.\r\n",
                                        "<mkdirs>\r\n");
    EXPECT_EQ(
        out, echo(kArgs) + failureLines("<mkdirs>\r\nCreating a backup directory for configuration "
                                        "files was failed : " +
                                            winConfig("Previous") + ".\r\n",
                                        3));
    EXPECT_FALSE(existsNoFollow(configDir() + "/nowhere"));
}

TEST_F(ResultCodesTest, NonEmptyFolderAtTheCopysNameGivesFour) {
    ::unlink(previous("zft.conf.old").c_str());
    ASSERT_EQ(::mkdir(previous("zft.conf.old").c_str(), 0755), 0);
    writeFile(previous("zft.conf.old/entry"), kEarlier);

    const RunResult result = run(kArgs);

    expectRemovalFailedWithFour(result, 145);
    EXPECT_EQ(readFile(previous("zft.conf.old/entry")), kEarlier);
    EXPECT_EQ(listDir(previousDir()), (std::vector<std::string>{"backup.log", "zft.conf.old"}));
}

// Neither a bind mount nor the immutable attribute lets a rename replace the earlier copy.
// It is no folder, so it is not removed either: 4, without the file object's line.
TEST_F(ResultCodesTest, EarlierCopyThatNoRenameCanReplaceIsKeptWithFour) {
    const std::string mounted = drive_.root() + "/mounted";
    writeFile(mounted, kEarlier);
    int tried = 0;
    {
        const tesk_test::BindMount mount(mounted, previous("zft.conf.old"));
        SCOPED_TRACE("a file mounted over it");
        tried += runAndExpectFourKeepingTheEarlierCopy(mount.mounted()) ? 1 : 0;
    }
    {
        const tesk_test::FileFlag immutable(previous("zft.conf.old"));
        SCOPED_TRACE("an immutable file");
        tried += runAndExpectFourKeepingTheEarlierCopy(immutable.set()) ? 1 : 0;
    }
    if (tried == 0) {
        GTEST_SKIP() << "neither a bind mount nor an immutable file can be made here";
    }
}

TEST_F(ResultCodesTest, FolderWhoseRemovalIsDeniedGivesOne) {
    if (!tesk_test::isRoot()) {
        GTEST_SKIP() << "needs root to make a folder immutable (chattr +i)";
    }
    ASSERT_EQ(::unlink(previous("zft.conf.old").c_str()), 0);
    ASSERT_EQ(::mkdir(previous("zft.conf.old").c_str(), 0755), 0);
    const tesk_test::FileFlag immutable(previous("zft.conf.old"));
    if (!immutable.set()) {
        GTEST_SKIP() << "the file system here has no immutable attribute";
    }

    const RunResult result = run(kArgs);

    // The removal is denied: the file object raises, which is a 1 without a message.
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, echo(kArgs) + loggerEnabled());
    EXPECT_EQ(withCheckedHeaders(readFile(logPath())), failureLines("", 1));
    EXPECT_TRUE(isFolder(previous("zft.conf.old")));
    EXPECT_EQ(listDir(previousDir()), (std::vector<std::string>{"backup.log", "zft.conf.old"}));
}

// A folder that only lets names be added: no copy can replace the earlier one, and a
// temporary name given there could never be removed again. 4, and no file is named, whether
// or not the file system has files without a name.
TEST_F(ResultCodesTest, AppendOnlyPreviousGivesFourAndNamesNoTemporaryFile) {
    if (!tesk_test::isRoot()) {
        GTEST_SKIP() << "needs root to make a folder append-only (chattr +a)";
    }
    const tesk_test::FileFlag appendOnly(previousDir(), FS_APPEND_FL);
    if (!appendOnly.set()) {
        GTEST_SKIP() << "the file system here cannot make a folder append-only";
    }
    for (const char* faults : {"", "tmpfile"}) {
        SCOPED_TRACE(*faults ? "named temporary file" : "anonymous file");
        const FaultInjection fault(faults);
        const std::size_t logged = readFile(logPath()).size();

        const RunResult result = run(kArgs);

        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.out, echo(kArgs) + loggerEnabled());
        EXPECT_EQ(
            withCheckedHeaders(readFile(logPath()).substr(logged)),
            failureLines(
                "Removing the old backup was failed : " + winCopy("zft.conf.old") + ".\r\n", 4));
        expectEarlierCopyKept();
    }
}

TEST_F(ResultCodesTest, EarlierCopyOfAnyKindOutlivesACopyThatFails) {
    struct Case {
        const char* what;
        void (*make)(const std::string& copy);
        bool (*kept)(const std::string& copy);
    };
    const Case cases[] = {
        {"an empty folder",
         [](const std::string& copy) { ASSERT_EQ(::mkdir(copy.c_str(), 0755), 0); }, isFolder},
        {"a pipe", [](const std::string& copy) { ASSERT_EQ(::mkfifo(copy.c_str(), 0644), 0); },
         [](const std::string& copy) {
             struct stat info;
             return ::lstat(copy.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
         }},
    };
    const tesk_test::LockHolder writer(config("zft.conf"), /*exclusive=*/true);
    ASSERT_TRUE(writer.holding());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(previous("zft.conf.old").c_str());
        ::rmdir(previous("zft.conf.old").c_str());
        c.make(previous("zft.conf.old"));
        writeFile(logPath(), "");

        const RunResult result = run(kArgs);

        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(
            withCheckedHeaders(readFile(logPath())),
            failureLines(
                "Opening a source of backup was failed : " + winConfig("zft.conf") + ".\r\n", 5));
        EXPECT_TRUE(c.kept(previous("zft.conf.old")));
        EXPECT_EQ(listDir(previousDir()), (std::vector<std::string>{"backup.log", "zft.conf.old"}));
    }
}

// Nothing at the configuration file's name can make a run wait: a pipe, with a writer or
// without, a socket, and a device (the test after this one) are each refused with 5.
TEST_F(ResultCodesTest, ConfigurationFileThatIsNoRegularFileGivesFive) {
    const std::string pipe = drive_.root() + "/pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    int writer = -1;
    struct Case {
        const char* what;
        std::function<bool(const std::string& source)> make;
    };
    const Case cases[] = {
        {"a pipe", [](const std::string& source) { return ::mkfifo(source.c_str(), 0644) == 0; }},
        // A read of it would wait for bytes that never come.
        {"a pipe that a writer holds open",
         [&writer](const std::string& source) {
             writer = ::mkfifo(source.c_str(), 0644) == 0
                          ? ::open(source.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC)
                          : -1;
             return writer >= 0;
         }},
        {"a link to a pipe",
         [&pipe](const std::string& source) {
             return ::symlink(pipe.c_str(), source.c_str()) == 0;
         }},
        {"a socket",
         [](const std::string& source) {
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             if (source.size() >= sizeof address.sun_path) {
                 return false;
             }
             std::copy(source.begin(), source.end(), address.sun_path);
             const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
             const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address),
                                                  sizeof address) == 0;
             ::close(fd);
             return bound;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectNoRegularFileGivesFive(c.make);
        if (writer >= 0) {
            ::close(writer);
            writer = -1;
        }
    }
}

TEST_F(ResultCodesTest, DeviceAsConfigurationFileGivesFive) {
    if (!tesk_test::isRoot()) {
        GTEST_SKIP() << "needs root to make a device node (mknod)";
    }
    // One that reads as empty, as /dev/null.
    expectNoRegularFileGivesFive([](const std::string& source) {
        return ::mknod(source.c_str(), S_IFCHR | 0644, ::makedev(1, 3)) == 0;
    });
}

TEST_F(ResultCodesTest, UnreadableSourceGivesFive) {
    ASSERT_EQ(::chmod(config("zft.conf").c_str(), 0), 0);
    // Nor may the unprivileged run write the log: it reports to the console.
    ASSERT_EQ(::chmod(logPath().c_str(), 0), 0);

    const RunResult result = run(kArgs, /*unprivileged=*/true);

    ASSERT_EQ(::chmod(logPath().c_str(), 0644), 0);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(
        withCheckedHeaders(result.out),
        echo(kArgs) +
            failureLines(
                "Opening a source of backup was failed : " + winConfig("zft.conf") + ".\r\n", 5));
    EXPECT_EQ(readFile(logPath()), "");
    expectEarlierCopyKept();
}

TEST_F(ResultCodesTest, SourceHeldForWritingGivesFive) {
    const tesk_test::LockHolder writer(config("zft.conf"), /*exclusive=*/true);
    ASSERT_TRUE(writer.holding());

    const RunResult result = run(kArgs);

    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, echo(kArgs) + loggerEnabled());
    EXPECT_EQ(withCheckedHeaders(readFile(logPath())),
              failureLines(
                  "Opening a source of backup was failed : " + winConfig("zft.conf") + ".\r\n", 5));
    expectEarlierCopyKept();
}

TEST_F(ResultCodesTest, PreviousAsPlainFileGivesSix) {
    ::unlink(previous("zft.conf.old").c_str());
    ::unlink(logPath().c_str());
    ASSERT_EQ(::rmdir(previousDir().c_str()), 0);
    writeFile(previousDir(), kEarlier);

    const RunResult result = run(kArgs);

    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(withCheckedHeaders(result.out),
              echo(kArgs) + failureLines("Opening a destination of backup was failed : " +
                                             winCopy("zft.conf.old") + ".\r\n",
                                         6));
    EXPECT_EQ(readFile(previousDir()), kEarlier);
}

TEST_F(ResultCodesTest, ReadOnlyPreviousGivesSix) {
    tesk_test::TmpfsMount tmpfs(previousDir(), 1024);
    if (!tmpfs.mounted()) {
        GTEST_SKIP() << tmpfs.failure();
    }
    writeFile(previous("zft.conf.old"), kEarlier);
    writeFile(logPath(), "");
    ASSERT_TRUE(tmpfs.remountReadOnly());

    const RunResult result = run(kArgs);

    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(withCheckedHeaders(result.out),
              echo(kArgs) + failureLines("Opening a destination of backup was failed : " +
                                             winCopy("zft.conf.old") + ".\r\n",
                                         6));
    expectEarlierCopyKept();
}

TEST_F(ResultCodesTest, ReadErrorBeforeTheEndGivesSeven) {
    // Reading a process's own memory at offset 0 fails with EIO: a read that stops short
    // of the end without reaching it.
    ASSERT_EQ(::unlink(config("zft.conf").c_str()), 0);
    ASSERT_EQ(::symlink("/proc/self/mem", config("zft.conf").c_str()), 0);

    const RunResult result = run(kArgs);

    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, echo(kArgs) + loggerEnabled());
    EXPECT_EQ(
        withCheckedHeaders(readFile(logPath())),
        failureLines("Unexpected EOF detection : " + winConfig("zft.conf") + " (_read=0).\r\n", 7));
    expectEarlierCopyKept();
}

TEST_F(ResultCodesTest, FullDiskGivesEight) {
    struct Case {
        std::size_t size;
        const char* read;
    };
    const Case cases[] = {
        {100000, "8192"},  // a whole block is refused by the write itself
        {100, "100"},      // the bytes are taken into the buffer, and refused when synced
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("source of " + std::to_string(c.size) + " bytes");
        writeFile(config("zft.conf"), patternBytes(c.size, 9));
        tesk_test::TmpfsMount tmpfs(previousDir(), 256);
        if (!tmpfs.mounted()) {
            GTEST_SKIP() << tmpfs.failure();
        }
        writeFile(previous("zft.conf.old"), kEarlier);
        writeFile(logPath(), "");
        // The log would sit on the full disk too: keep it closed.
        const tesk_test::LockHolder logWriter(logPath(), /*exclusive=*/true);
        ASSERT_TRUE(logWriter.holding());
        ASSERT_TRUE(tesk_test::fillUp(previous("filler")));

        const RunResult result = run(kArgs);

        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(
            withCheckedHeaders(result.out),
            echo(kArgs) + failureLines("Unexpected result of write : " + winCopy("zft.conf.old") +
                                           " (written=0, read=" + c.read + ").\r\n",
                                       8));
        expectEarlierCopyKept({"backup.log", "filler", "zft.conf.old"});
    }
}

TEST_F(ResultCodesTest, CountOfTwoGibibytesAndMoreIsPrintedWhole) {
    // On a tmpfs the holes of a sparse source read as fast as memory, and the copy's bytes
    // reach no disk. The failed sync makes result 8 report every byte read.
    tesk_test::TmpfsMount tmpfs(configDir(), 2200 * 1024);
    if (!tmpfs.mounted()) {
        GTEST_SKIP() << tmpfs.failure();
    }
    makePreviousDir();
    writeFile(previous("zft.conf.old"), kEarlier);
    writeFile(logPath(), "");
    writeFile(config("zft.conf"), "");
    ASSERT_EQ(::truncate(config("zft.conf").c_str(), (off_t{1} << 31) + 1), 0);
    const FaultInjection faults("fsync");

    const RunResult result = run(kArgs);

    EXPECT_EQ(result.exitCode, 0);
    // The run may outlast the header check's few seconds: the lines after the header.
    const std::string log = readFile(logPath());
    ASSERT_NE(log.find("\r\n"), std::string::npos) << "no line in the log";
    const std::string expected =
        failureLines("Unexpected result of write : " + winCopy("zft.conf.old") +
                         " (written=0, read=2147483649).\r\n",
                     8);
    EXPECT_EQ(log.substr(log.find("\r\n")), expected.substr(expected.find("\r\n")));
    expectEarlierCopyKept();
}

}  // namespace
}  // namespace zft_test
