#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace zft_test {

// What one run of the command left behind.
struct RunResult {
    int exitCode = -1;     // -1 when the process did not exit by itself
    int signal = 0;        // the signal that ended it, when known
    bool overran = false;  // killed for running past its time limit (finishWithin)
    std::string out;       // standard output, bytes as written
    std::string err;
};

// Runs the built command with drive C: mapped to a folder of the test, its output captured
// in files of a scratch folder and the umask 022. args are the command's own arguments,
// without the program path, as bytes.
class CommandRunner {
  public:
    CommandRunner(std::string driveC, const std::string& scratch);

    RunResult run(const std::vector<std::string>& args) const;
    // As the user nobody, without supplementary groups.
    RunResult runUnprivileged(const std::vector<std::string>& args) const;

    // The same as run(), without waiting: finish() collects the result.
    pid_t start(const std::vector<std::string>& args) const;
    // start(), with beforeWork(pid) called while the child waits, before it becomes the
    // command: a tracer seized there sees the run from its first step.
    pid_t start(const std::vector<std::string>& args,
                const std::function<void(pid_t)>& beforeWork) const;
    RunResult finish(pid_t pid) const;
    // finish(), bounded: a run still going after limit is killed, and its result has no exit
    // code, the signal SIGKILL and overran set. The run is signalled only before it is reaped.
    RunResult finishWithin(pid_t pid, std::chrono::milliseconds limit) const;

    // The program path as the command sees it in argv[0]: one copy of the built command, for
    // the whole test process, in a temporary folder every user can pass.
    static std::string executable();

  private:
    class Invocation;
    RunResult collect(int exitCode, int signal) const;

    std::string driveC_;
    std::string outPath_;
    std::string errPath_;
};

}  // namespace zft_test
