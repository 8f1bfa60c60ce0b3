#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

#include "tests/command/BackupFixture.h"
#include "tests/command/FaultInjection.h"
#include "tests/support/MountNamespace.h"
#include "tests/support/ProcessWatch.h"

namespace zft_test {
namespace {

// Where a descriptor of the process pid leads; empty when it is closed.
std::string descriptorTarget(pid_t pid, int fd) {
    const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
    char target[4096];
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
    return length < 0 ? std::string() : std::string(target, static_cast<std::size_t>(length));
}

// A run whose surroundings would end it or turn its output elsewhere on Linux, though not on
// Windows: every file of the client set is present, and each is saved however it goes.
class OutsideConditionsTest : public BackupFixture {
  protected:
    void SetUp() override {
        makeConfigDir();
        for (std::size_t i = 0; i < kClientFiles.size(); ++i) {
            writeFile(config(kClientFiles[i]), bytesOf(i));
        }
    }

    std::string bytesOf(std::size_t i) const { return patternBytes(1000 + i, 10 + i); }

    std::string copyOf(std::size_t i) const { return kClientFiles[i] + ".old"; }

    // The log of a run that saved the files from first on.
    std::string savedLines(std::size_t first = 0) const {
        std::string lines;
        for (std::size_t i = first; i < kClientFiles.size(); ++i) {
            lines += success(kClientFiles[i], copyOf(i));
        }
        return lines;
    }

    void expectSaved(std::size_t first = 0) const {
        for (std::size_t i = first; i < kClientFiles.size(); ++i) {
            EXPECT_TRUE(existsNoFollow(previous(copyOf(i))) &&
                        readFile(previous(copyOf(i))) == readFile(config(kClientFiles[i])))
                << copyOf(i) << " is not a copy of its file";
        }
    }

    const std::vector<std::string> kArgs = {"c", ".old"};
};

TEST_F(OutsideConditionsTest, ReaderThatHasGoneCostsTheConsoleLinesOnly) {
    // With a log only the echo and "Logger enabled" are lost; on the first run, without a log,
    // every message is, and still every file is saved.
    for (const bool withLog : {true, false}) {
        SCOPED_TRACE(withLog ? "with a log" : "without a log");
        boost::filesystem::remove_all(previousDir());
        if (withLog) {
            makePreviousDir();
            writeFile(logPath(), "");
        }
        RunConditions conditions;
        conditions.outputToClosedPipe = true;

        const RunResult result = run(kArgs, conditions);

        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.signal, 0);
        expectSaved();
        if (withLog) {
            EXPECT_EQ(withCheckedHeaders(readFile(logPath())),
                      header("client", ".old") + savedLines());
        } else {
            EXPECT_FALSE(existsNoFollow(logPath()));
        }
    }
}

TEST_F(OutsideConditionsTest, FileSizeLimitGivesEightKeepsTheEarlierCopyAndTheSetGoesOn) {
    writeFile(config("zft.conf"), patternBytes(300000, 9));
    std::vector<std::string> names = {"backup.log"};
    for (std::size_t i = 0; i < kClientFiles.size(); ++i) {
        names.push_back(copyOf(i));
    }
    std::sort(names.begin(), names.end());
    // The new copy without a name, and, as on a file system without such files, with one.
    for (const char* faults : {"", "tmpfile"}) {
        SCOPED_TRACE(std::string("faults: ") + faults);
        boost::filesystem::remove_all(previousDir());
        makePreviousDir();
        writeFile(logPath(), "");
        writeFile(previous("zft.conf.old"), "the earlier good copy");
        RunConditions conditions;
        conditions.fileSizeLimit = 100 * 1024;  // ulimit -f 100
        const FaultInjection injection(faults);

        const RunResult result = run(kArgs, conditions);

        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.signal, 0);
        EXPECT_EQ(result.out, echo(kArgs) + loggerEnabled());
        // How much of the block that met the limit was taken depends on the stream's buffering.
        const std::string log = withCheckedHeaders(readFile(logPath()));
        std::smatch match;
        ASSERT_TRUE(std::regex_search(log, match, std::regex(R"(\(written=0, read=([0-9]+)\))")))
            << log;
        const long asked = std::stol(match[1].str());
        EXPECT_TRUE(asked > 0 && asked <= 8192) << "read=" << asked << " is no part of one block";
        EXPECT_EQ(log, header("client", ".old") +
                           "Unexpected result of write : " + winCopy("zft.conf.old") + " " +
                           match[0].str() + ".\r\n" + failed("zft.conf", 8) + savedLines(1));
        EXPECT_EQ(readFile(previous("zft.conf.old")), "the earlier good copy");
        expectSaved(1);
        EXPECT_EQ(listDir(previousDir()), names) << "a temporary file was left";
    }
}

TEST_F(OutsideConditionsTest, ClosedStandardDescriptorsGoToDevNullNotToTheRunsFiles) {
    // A copy long enough that the run can be looked at while it holds its log.
    writeFile(config("zft.conf"), patternBytes(4 * 1024 * 1024, 7));
    makePreviousDir();
    const std::vector<std::vector<int>> cases = {{1}, {0}, {2}, {0, 1, 2}};
    for (const std::vector<int>& closed : cases) {
        std::string what = "closed:";
        for (const int fd : closed) {
            what += " " + std::to_string(fd);
        }
        SCOPED_TRACE(what);
        writeFile(logPath(), "");
        struct stat log;
        ASSERT_EQ(::stat(logPath().c_str(), &log), 0);
        RunConditions conditions;
        conditions.closedDescriptors = closed;

        // Stopped at its first byte of a copy, the run holds its log.
        const pid_t pid = startStoppedAt(kArgs, "stop-at=0", conditions);
        ASSERT_GT(pid, 0);
        const bool holdsLog = tesk_test::holdsFile(pid, log);
        std::vector<std::string> targets;
        for (const int fd : closed) {
            targets.push_back(descriptorTarget(pid, fd));
        }
        ::kill(pid, SIGCONT);
        const RunResult result = finishWithin(pid, std::chrono::seconds(30));

        ASSERT_TRUE(holdsLog) << "the run does not hold its log";
        for (std::size_t i = 0; i < closed.size(); ++i) {
            EXPECT_EQ(targets[i], "/dev/null") << "descriptor " << closed[i];
        }
        EXPECT_EQ(result.exitCode, 0);
        const bool outputClosed = std::find(closed.begin(), closed.end(), 1) != closed.end();
        EXPECT_EQ(result.out, outputClosed ? "" : echo(kArgs) + loggerEnabled());
        // Only the routed lines: no console line landed in the log.
        EXPECT_EQ(withCheckedHeaders(readFile(logPath())), header("client", ".old") + savedLines());
        expectSaved();
    }
}

// A closed standard descriptor that cannot be opened on /dev/null (a socket bound over it, in
// a mount namespace of the run's own) would be taken by the next file the run opens: the run
// stops before it does anything.
TEST_F(OutsideConditionsTest, ClosedDescriptorThatDevNullCannotFillStopsTheRunAtOnce) {
    makePreviousDir();
    writeFile(logPath(), "");
    const std::string socketPath = previous("socket");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(socket, 0);
    const int bound = ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int error = errno;
    ::close(socket);
    ASSERT_EQ(bound, 0) << std::strerror(error);
    RunConditions conditions;
    conditions.closedDescriptors = {0};
    conditions.inChild = [&socketPath] {
        if (const int refusal = tesk_test::enterOwnMountNamespace()) {
            return refusal;
        }
        return ::mount(socketPath.c_str(), "/dev/null", nullptr, MS_BIND, nullptr) == 0 ? 0 : errno;
    };

    const RunResult result = run(kArgs, conditions);

    if (result.exitCode == kRefusedInChild) {
        GTEST_SKIP() << "needs a mount namespace of its own, which this machine refuses";
    }
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(readFile(logPath()), "");
    EXPECT_EQ(listDir(previousDir()), (std::vector<std::string>{"backup.log", "socket"}));
}

}  // namespace
}  // namespace zft_test
