#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/command/BackupFixture.h"
#include "tests/support/LockHolder.h"
#include "tests/support/TmpfsMount.h"

namespace zft_test {
namespace {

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

    const std::vector<std::string> kArgs = {"c", ".old"};
    const std::string kSource = patternBytes(70000, 5);
    const std::string kEarlier = "the earlier good copy";
};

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

// Writes one file until the file system has no byte left.
bool fillUp(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    static const char kChunk[4096] = {};
    for (std::size_t size = sizeof kChunk; size > 0;) {
        if (::write(fd, kChunk, size) < 0) {
            size = errno == ENOSPC ? size / 2 : 0;  // down to the last bytes of a page
        }
    }
    const bool full = errno == ENOSPC;
    ::close(fd);
    return full;
}

// A Windows path of the command as a regular expression.
std::string quoted(const std::string& text) {
    return std::regex_replace(text, std::regex(R"([\\.()\[\]{}*+?^$|])"), R"(\$&)");
}

// Clears the immutable attribute again, so that the temporary folder can go.
class ImmutableFile {
  public:
    explicit ImmutableFile(const std::string& path) : path_(path) { set_ = setFlag(true); }
    ~ImmutableFile() {
        if (set_) {
            setFlag(false);
        }
    }
    bool set() const { return set_; }

  private:
    bool setFlag(bool on) const {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return ok;
    }

    std::string path_;
    bool set_ = false;
};

TEST_F(ResultCodesTest, LibraryExceptionGivesOneForEveryFile) {
    ASSERT_EQ(::chmod(configDir().c_str(), 0700), 0);  // the unprivileged user cannot look in

    const RunResult result = run(kArgs, /*unprivileged=*/true);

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
    EXPECT_FALSE(pathExists(configDir() + "/nowhere"));
}

TEST_F(ResultCodesTest, NonEmptyFolderAtTheCopysNameGivesFour) {
    ::unlink(previous("zft.conf.old").c_str());
    ASSERT_EQ(::mkdir(previous("zft.conf.old").c_str(), 0755), 0);
    writeFile(previous("zft.conf.old/entry"), kEarlier);

    const RunResult result = run(kArgs);

    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(withPattern(result.out,
                          quoted("An error occurred in deleting a file. (" +
                                 winCopy("zft.conf.old") + ", error=") +
                              "145, [^\r\n]*\\)\\.\r\n",
                          "<remove>\r\n"),
              echo(kArgs) + loggerEnabled() + "<remove>\r\n");
    EXPECT_EQ(withCheckedHeaders(readFile(logPath())),
              failureLines(
                  "Removing the old backup was failed : " + winCopy("zft.conf.old") + ".\r\n", 4));
    EXPECT_EQ(readFile(previous("zft.conf.old/entry")), kEarlier);
    EXPECT_EQ(listDir(previousDir()), (std::vector<std::string>{"backup.log", "zft.conf.old"}));
}

TEST_F(ResultCodesTest, EarlierCopyThatCannotBeReplacedGivesFour) {
    ImmutableFile immutable(previous("zft.conf.old"));
    if (!immutable.set()) {
        GTEST_SKIP() << "the file system here has no immutable attribute";
    }

    const RunResult result = run(kArgs);

    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, echo(kArgs) + loggerEnabled());
    EXPECT_EQ(withCheckedHeaders(readFile(logPath())),
              failureLines(
                  "Removing the old backup was failed : " + winCopy("zft.conf.old") + ".\r\n", 4));
    expectEarlierCopyKept();
}

TEST_F(ResultCodesTest, UnreadableSourceGivesFive) {
    ASSERT_EQ(::chmod(config("zft.conf").c_str(), 0600), 0);

    const RunResult result = run(kArgs, /*unprivileged=*/true);

    EXPECT_EQ(result.exitCode, 0);
    // The log is root's: the unprivileged run reports to the console.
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
        ASSERT_TRUE(fillUp(previous("filler")));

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

}  // namespace
}  // namespace zft_test
