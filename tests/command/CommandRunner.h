#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace zft_test {

// What a run finds around it beyond its arguments. By default, as from a shell: standard
// output and error in files of the scratch folder, standard input /dev/null, every signal at
// its default and unblocked, no file size limit of its own.
struct RunConditions {
    // Standard output a pipe whose reader has gone, as in "command | true".
    bool outputToClosedPipe = false;
    // Standard descriptors (0, 1, 2) closed when the command starts, as with ">&-".
    std::vector<int> closedDescriptors;
    // The soft RLIMIT_FSIZE in bytes, as "ulimit -f" sets it.
    rlim_t fileSizeLimit = RLIM_INFINITY;
    // Called with the run's number while the child waits, before it becomes the command: a
    // tracer seized there sees the run from its first step.
    std::function<void(pid_t)> beforeWork;
    // Called in the child just before it becomes the command, its descriptors set: only
    // system calls, as after any fork. 0, or the errno of a refusal by the machine, which
    // ends the child with kRefusedInChild.
    std::function<int()> inChild;
};

// The exit code of a run whose inChild was refused.
constexpr int kRefusedInChild = 126;

// The folder where the build put the command and the fault shim, as ctest gives it
// (TESK_BIN_DIR).
std::string builtFolder();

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

    RunResult run(const std::vector<std::string>& args,
                  const RunConditions& conditions = RunConditions()) const;
    // Without privileges (see tesk_test::runUnprivileged): as nobody when the tests run as
    // root, as the user itself otherwise.
    RunResult runUnprivileged(const std::vector<std::string>& args) const;

    // The same as run(), without waiting: finish() collects the result. A run still going
    // after kRunLimit is killed, and the test fails.
    pid_t start(const std::vector<std::string>& args,
                const RunConditions& conditions = RunConditions()) const;
    RunResult finish(pid_t pid) const;
    // finish(), bounded: a run still going after limit is killed, and its result has no exit
    // code, the signal SIGKILL and overran set. The run is signalled only before it is reaped.
    RunResult finishWithin(pid_t pid, std::chrono::milliseconds limit) const;

    // The program path as the command sees it in argv[0]: one copy of the built command, for
    // the whole test process, in a temporary folder every user can pass.
    static std::string executable();

    // Far beyond what any run takes, even under the sanitizers: a run this long hangs.
    static constexpr std::chrono::minutes kRunLimit{2};

  private:
    class Invocation;
    RunResult collect(int exitCode, int signal) const;

    std::string driveC_;
    std::string outPath_;
    std::string errPath_;
};

}  // namespace zft_test
