#include <dirent.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/command/BackupFixture.h"
#include "tests/support/MountNamespace.h"
#include "tests/support/ProcessWatch.h"
#include "tests/support/TempDir.h"

namespace zft_test {
namespace {

// The child's exit codes when it did not run the command: the machine refused it a mount
// namespace of its own, or a step of its set-up failed otherwise.
constexpr int kRefused = 77;
constexpr int kSetUpFailed = 78;

// A run of the command with TESK_DRIVE_C set to the empty string, inside a mount namespace
// whose root shows what "/" shows plus a configuration folder of its own at
// /ProgramData/Varnholt/ZFT Tools: if drive C: were "/", the run would find zft.conf there
// and save it. Nothing of this reaches the machine's real root.
class EmptyDriveVariableTest : public BackupFixture {
  protected:
    struct Outcome {
        int status = -1;    // the child's exit code: the command's, kRefused or kSetUpFailed
        std::string setUp;  // the step that was refused or failed, and why
        RunResult run;      // the command's output
        std::vector<std::string> configFolder;  // what the folder held after the run
    };

    Outcome runWithEmptyDrive(const std::vector<std::string>& args) const {
        Outcome outcome;
        const std::string root = scratch_.path() + "/root";
        if (::mkdir(root.c_str(), 0755) != 0) {
            outcome.status = kSetUpFailed;
            outcome.setUp = "mkdir " + root + ": " + std::strerror(errno);
            return outcome;
        }
        // The copy of the command is made here, where the whole test process sees it.
        CommandRunner::executable();
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::_exit(inPrivateRoot(root, args));
        }
        int status = 0;
        if (pid < 0 || !tesk_test::collectWithin(pid, CommandRunner::kRunLimit, status)) {
            outcome.status = kSetUpFailed;
            outcome.setUp = pid < 0 ? "fork failed" : "the child did not end in time";
            return outcome;
        }
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (outcome.status == kRefused || outcome.status == kSetUpFailed) {
            outcome.setUp = readFile(report());
            return outcome;
        }
        outcome.run.exitCode = outcome.status;
        outcome.run.out = readFile(scratch_.path() + "/stdout");
        outcome.run.err = readFile(scratch_.path() + "/stderr");
        const std::string names = readFile(listing());
        for (std::size_t start = 0; start < names.size();) {
            const std::size_t end = names.find('\n', start);
            outcome.configFolder.push_back(names.substr(start, end - start));
            start = end + 1;
        }
        return outcome;
    }

  private:
    std::string report() const { return scratch_.path() + "/set-up"; }
    std::string listing() const { return scratch_.path() + "/listing"; }

    // In the child: a step of the set-up that did not go through, written for the parent.
    // Only a refusal of the right to do it is the machine's; anything else is a fault.
    int stopped(const std::string& step, int error) const {
        try {
            writeFile(report(), step + ": " + std::strerror(error));
        } catch (const std::exception&) {
        }
        return error == EPERM || error == EACCES ? kRefused : kSetUpFailed;
    }

    // In the child: a private mount namespace whose new root holds a bind of each folder of
    // "/", the links of "/" as they are, and the configuration folder. Runs the command there
    // and writes what the configuration folder holds afterwards, one name a line. Answers
    // the command's exit code (126 when it did not end by itself), or kRefused or
    // kSetUpFailed.
    int inPrivateRoot(const std::string& root, const std::vector<std::string>& args) const {
        // Whatever the errno, a namespace that cannot be had is the machine's refusal.
        if (const int error = tesk_test::enterOwnMountNamespace()) {
            stopped("a mount namespace of its own", error);
            return kRefused;
        }
        if (::mount("tmpfs", root.c_str(), "tmpfs", 0, "mode=0755") != 0) {
            return stopped("mount -t tmpfs " + root, errno);
        }
        DIR* top = ::opendir("/");
        if (!top) {
            return stopped("opendir /", errno);
        }
        while (const dirent* entry = ::readdir(top)) {
            const std::string name = entry->d_name;
            if (name == "." || name == ".." || name == "ProgramData") {
                continue;
            }
            const std::string source = "/" + name;
            const std::string target = root + "/" + name;
            struct stat info;
            if (::lstat(source.c_str(), &info) != 0) {
                continue;
            }
            if (S_ISLNK(info.st_mode)) {
                char link[4096];
                const ssize_t length = ::readlink(source.c_str(), link, sizeof link - 1);
                if (length < 0) {
                    return stopped("readlink " + source, errno);
                }
                link[length] = '\0';
                if (::symlink(link, target.c_str()) != 0) {
                    return stopped("symlink " + target, errno);
                }
            } else if (S_ISDIR(info.st_mode)) {
                if (::mkdir(target.c_str(), 0755) != 0) {
                    return stopped("mkdir " + target, errno);
                }
                if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND | MS_REC, nullptr) !=
                    0) {
                    return stopped("mount --rbind " + source, errno);
                }
            }
        }
        ::closedir(top);
        const std::string folder = "/ProgramData/Varnholt/ZFT Tools";
        for (const std::string& path :
             {std::string("/ProgramData"), std::string("/ProgramData/Varnholt"), folder}) {
            if (::mkdir((root + path).c_str(), 0755) != 0) {
                return stopped("mkdir " + root + path, errno);
            }
        }
        // The binds show the scratch folder at its own path under the new root too.
        if (::chroot(root.c_str()) != 0 || ::chdir("/") != 0) {
            return stopped("chroot " + root, errno);
        }
        try {
            writeFile(folder + "/zft.conf", "a configuration under the root");
            const CommandRunner runner("", scratch_.path());
            const RunResult run =
                runner.finishWithin(runner.start(args), CommandRunner::kRunLimit / 2);
            std::string names;
            for (const std::string& name : listDir(folder)) {
                names += name + "\n";
            }
            writeFile(listing(), names);
            return run.overran || run.exitCode < 0 ? 126 : run.exitCode;
        } catch (const std::exception& e) {
            try {
                writeFile(report(), e.what());
            } catch (const std::exception&) {
            }
            return kSetUpFailed;
        }
    }

    tesk_test::TempDir scratch_;
};

// Set, but empty (as a misspelt variable in a script leaves it), TESK_DRIVE_C maps no folder:
// drive C: is not there, so no file of the set is found, and nothing is read or written
// under the real root.
TEST_F(EmptyDriveVariableTest, AnEmptyVariableMapsNoFolderNotTheRoot) {
    const std::vector<std::string> args{"c", ".old"};
    const Outcome outcome = runWithEmptyDrive(args);
    if (outcome.status == kRefused) {
        GTEST_SKIP() << "needs a mount namespace of its own, which this machine refuses: "
                     << outcome.setUp;
    }
    ASSERT_NE(outcome.status, kSetUpFailed) << "the set-up failed: " << outcome.setUp;
    ASSERT_EQ(outcome.status, 0) << outcome.run.out << outcome.run.err;
    EXPECT_EQ(withCheckedHeaders(outcome.run.out),
              echo(args) + header("client", ".old") + notFoundExcept(kClientFiles, ""));
    EXPECT_EQ(outcome.run.err, "");
    EXPECT_EQ(outcome.configFolder, std::vector<std::string>{"zft.conf"});
}

}  // namespace
}  // namespace zft_test
