/*
 * Runs the built command as a child process and captures what it leaves behind. An Invocation
 * gathers the program path, argv, environment, output descriptors and file size limit before the
 * fork, so the child only applies them and execs. start forks and, when beforeWork is set, holds
 * the child on a gate pipe until that callback has run; finish and finishWithin wait for it, and
 * collect reads the captured standard output and error files into a RunResult. runUnprivileged
 * reuses the same Invocation through tesk_test::runUnprivileged. The two output files are fixed
 * per runner and emptied by each Invocation, so a runner should have one run going at a time.
 */
#include "tests/command/CommandRunner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <gtest/gtest.h>

#include "tests/support/DriveMapping.h"
#include "tests/support/ProcessWatch.h"
#include "tests/support/ReachableCopy.h"
#include "tests/support/Unprivileged.h"

extern char** environ;

namespace zft_test {

namespace {

int openOutput(const std::string& path) {
    // O_TRUNC empties what an earlier run of this runner wrote; O_CLOEXEC keeps the descriptor out
    // of the command, which sees it only through dup2 onto 1 or 2.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        throw std::runtime_error("cannot create " + path);
    }
    return fd;
}

}  // namespace

std::string builtFolder() {
    const char* dir = std::getenv("TESK_BIN_DIR");
    // An empty value counts as unset.
    if (!dir || !*dir) {
        throw std::runtime_error("TESK_BIN_DIR is not set");
    }
    return dir;
}

// Everything the child needs, built before the fork: between fork and exec only
// async-signal-safe calls are made.
class CommandRunner::Invocation {
  public:
    Invocation(const std::vector<std::string>& args, const std::string& driveC,
               const std::string& outPath, const std::string& errPath,
               const RunConditions& conditions)
        : program_(executable()),
          outFd_(openOutput(outPath)),
          errFd_(openOutput(errPath)),
          closed_(conditions.closedDescriptors),
          inChild_(conditions.inChild) {
        if (conditions.outputToClosedPipe) {
            // The read end is closed at once, so no reader ever exists: the command's writes to
            // standard output fail with EPIPE or raise SIGPIPE.
            int ends[2];
            if (::pipe2(ends, O_CLOEXEC) != 0) {
                throw std::runtime_error("pipe failed");
            }
            ::close(ends[0]);
            pipeFd_ = ends[1];
        }
        if (::getrlimit(RLIMIT_FSIZE, &fileSize_) != 0) {
            throw std::runtime_error("getrlimit failed");
        }
        // Only the soft limit changes; it cannot exceed the hard one, hence the min. With the
        // default RLIM_INFINITY and an unlimited hard limit it stays unlimited.
        fileSize_.rlim_cur = std::min(conditions.fileSizeLimit, fileSize_.rlim_max);
        strings_.push_back(program_);
        strings_.insert(strings_.end(), args.begin(), args.end());
        for (char** entry = environ; *entry; ++entry) {
            // Drops every inherited drive mapping, so the command sees drive C: alone and only as
            // this runner maps it; 11 is the length of "TESK_DRIVE_".
            if (std::strncmp(*entry, "TESK_DRIVE_", 11) != 0) {
                env_.emplace_back(*entry);
            }
        }
        env_.push_back("TESK_DRIVE_C=" + driveC);
        for (std::string& s : strings_) {
            // argv_ and envp_ point into strings_ and env_, which must not change afterwards; this
            // is also why copying is deleted.
            argv_.push_back(s.data());
        }
        argv_.push_back(nullptr);
        for (std::string& s : env_) {
            envp_.push_back(s.data());
        }
        envp_.push_back(nullptr);
    }

    ~Invocation() {
        ::close(outFd_);
        ::close(errFd_);
        if (pipeFd_ >= 0) {
            ::close(pipeFd_);
        }
    }

    // In the child: becomes the command, or ends with 127. With a gate, first waits until
    // the parent closes its end.
    [[noreturn]] void exec(int gate) const {
        char byte;
        // read returns 0 once every write end is closed, which releases the child; the loop
        // retries only on EINTR, and gate -1 means no wait.
        while (gate >= 0 && ::read(gate, &byte, 1) < 0 && errno == EINTR) {
        }
        const int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        // Any failure ends with 127, the same code as a failed execve. The file size limit is set
        // here so it binds only the child.
        if (::dup2(pipeFd_ >= 0 ? pipeFd_ : outFd_, 1) < 0 || ::dup2(errFd_, 2) < 0 ||
            devNull < 0 || ::dup2(devNull, 0) < 0 || ::setrlimit(RLIMIT_FSIZE, &fileSize_) != 0) {
            ::_exit(127);
        }
        // Closed after the dup2 calls, so closedDescriptors {1} leaves the command without
        // standard output even though 1 was just redirected.
        for (const int fd : closed_) {
            ::close(fd);
        }
        // The test process may ignore or block signals that a shell would hand on at default.
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        // signal fails for SIGKILL and SIGSTOP; those failures are ignored.
        for (int number = 1; number < NSIG; ++number) {
            ::signal(number, SIG_DFL);
        }
        ::umask(022);
        // Runs after descriptors, signals and umask are set, so a refusal is reported as
        // kRefusedInChild rather than as a failed exec.
        if (inChild_ && inChild_() != 0) {
            ::_exit(kRefusedInChild);
        }
        ::execve(program_.c_str(), argv_.data(), envp_.data());
        ::_exit(127);
    }

    Invocation(const Invocation&) = delete;
    Invocation& operator=(const Invocation&) = delete;

  private:
    std::string program_;
    std::vector<std::string> strings_;
    std::vector<std::string> env_;
    std::vector<char*> argv_;
    std::vector<char*> envp_;
    int outFd_;
    int errFd_;
    int pipeFd_ = -1;
    std::vector<int> closed_;
    std::function<int()> inChild_;
    struct rlimit fileSize_ {};
};

CommandRunner::CommandRunner(std::string driveC, const std::string& scratch)
    : driveC_(std::move(driveC)), outPath_(scratch + "/stdout"), errPath_(scratch + "/stderr") {}

std::string CommandRunner::executable() {
    // The build tree may lie where the unprivileged user cannot pass (a closed home): every
    // run of this process, privileged or not, uses one copy that all users can reach, so
    // that argv[0] is the same for both.
    static const tesk_test::ReachableCopy copy(builtFolder() + "/zft-config-backup");
    return copy.path();
}

pid_t CommandRunner::start(const std::vector<std::string>& args,
                           const RunConditions& conditions) const {
    const Invocation invocation(args, driveC_, outPath_, errPath_, conditions);
    int gate[2] = {-1, -1};
    // Without beforeWork no pipe is made and gate[0] stays -1, so the child does not wait.
    if (conditions.beforeWork && ::pipe2(gate, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(gate[1]);
        invocation.exec(gate[0]);
    }
    ::close(gate[0]);
    // The child goes on once the write end is closed, whatever beforeWork did.
    struct Release {
        int fd;
        ~Release() { ::close(fd); }
    } release{gate[1]};
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (conditions.beforeWork) {
        conditions.beforeWork(pid);
    }
    return pid;
}

RunResult CommandRunner::collect(int exitCode, int signal) const {
    RunResult result;
    result.exitCode = exitCode;
    result.signal = signal;
    result.out = tesk_test::DriveMapping::readFile(outPath_);
    result.err = tesk_test::DriveMapping::readFile(errPath_);
    return result;
}

RunResult CommandRunner::finish(pid_t pid) const {
    RunResult result = finishWithin(pid, kRunLimit);
    if (result.overran) {
        ADD_FAILURE() << "the run did not end within " << kRunLimit.count()
                      << " minutes and was killed";
    }
    return result;
}

RunResult CommandRunner::finishWithin(pid_t pid, std::chrono::milliseconds limit) const {
    int status = 0;
    const bool ended = tesk_test::collectWithin(pid, limit, status);
    if (status == -1) {
        throw std::runtime_error("no run " + std::to_string(pid) + " to wait for");
    }
    RunResult result =
        WIFEXITED(status) ? collect(WEXITSTATUS(status), 0) : collect(-1, WTERMSIG(status));
    result.overran = !ended;
    return result;
}

RunResult CommandRunner::run(const std::vector<std::string>& args,
                             const RunConditions& conditions) const {
    return finish(start(args, conditions));
}

RunResult CommandRunner::runUnprivileged(const std::vector<std::string>& args) const {
    const Invocation invocation(args, driveC_, outPath_, errPath_, RunConditions());
    // exec never returns, so the lambda needs no return statement; -1 means the child does not
    // wait on a gate.
    const int status = tesk_test::runUnprivileged([&invocation]() -> int { invocation.exec(-1); });
    // A crash reported by runUnprivileged has no known signal, so it becomes exit code -1 with
    // signal 0.
    return status == tesk_test::kChildCrashed ? collect(-1, 0) : collect(status, 0);
}

}  // namespace zft_test
