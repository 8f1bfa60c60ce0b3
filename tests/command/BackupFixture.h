#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/command/CommandRunner.h"
#include "tests/support/DriveMapping.h"
#include "tests/support/ExistsNoFollow.h"
#include "tests/support/TempDir.h"

namespace zft_test {

// A drive C: of its own for each test, with the suite's configuration folder, and the
// texts the command is expected to write about it.
class BackupFixture : public ::testing::Test {
  protected:
    BackupFixture();

    // Native paths.
    std::string configDir() const;    // .../ProgramData/Varnholt/ZFT Tools
    std::string previousDir() const;  // .../Previous
    std::string logPath() const;      // .../Previous/backup.log
    std::string config(const std::string& name) const { return configDir() + "/" + name; }
    std::string previous(const std::string& name) const { return previousDir() + "/" + name; }

    void makeConfigDir() const;
    void makePreviousDir() const;

    RunResult run(const std::vector<std::string>& args, bool unprivileged = false) const;
    RunResult run(const std::vector<std::string>& args, const RunConditions& conditions) const;
    pid_t start(const std::vector<std::string>& args,
                const RunConditions& conditions = RunConditions()) const;
    RunResult finish(pid_t pid) const;
    RunResult finishWithin(pid_t pid, std::chrono::milliseconds limit) const;
    // Starts a run with the faults given (see FaultInjection), among them the point where it
    // stops itself ("stop-at=..."), and waits for it to stop there: its number, for the test
    // to signal and then finish(). -1, with a failure added, when it ended or ran on instead.
    pid_t startStoppedAt(const std::vector<std::string>& args, const std::string& faults,
                         const RunConditions& conditions = RunConditions()) const;

    // Texts of standard output and the log (CR LF line ends).
    static std::string echo(const std::vector<std::string>& args);
    static std::string loggerEnabled();
    // The set header with its time replaced by "<time>" (see withCheckedHeaders).
    static std::string header(const std::string& role, const char* suffix);
    static std::string winConfig(const std::string& name);
    static std::string winCopy(const std::string& name);
    static std::string notFound(const std::string& name);
    static std::string success(const std::string& name, const std::string& copyName);
    static std::string failed(const std::string& name, int code);
    static std::string notFoundExcept(const std::vector<std::string>& names,
                                      const std::string& present);

    // Checks every set header of text: its shape, no leading zeros, and that it names the
    // current UTC time within a few seconds. Answers text with each header's time replaced
    // by "<time>".
    static std::string withCheckedHeaders(const std::string& text);

    static const std::vector<std::string> kClientFiles;
    static const std::vector<std::string> kServerFiles;

    tesk_test::DriveMapping drive_;  // C:, open to every user

  private:
    tesk_test::TempDir scratch_;
    CommandRunner runner_;
};

// File helpers on native paths; they throw when the file system refuses.
void writeFile(const std::string& path, const std::string& bytes, unsigned mode = 0644);
inline std::string readFile(const std::string& path) {
    return tesk_test::DriveMapping::readFile(path);
}
using tesk_test::existsNoFollow;
unsigned fileMode(const std::string& path);
std::vector<std::string> listDir(const std::string& path);  // sorted names
std::string patternBytes(std::size_t size, unsigned seed);

}  // namespace zft_test
