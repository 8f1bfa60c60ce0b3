#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/command/BackupFixture.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace zft_test {
namespace {

// The child's exit code when the machine cannot give it a file system of its own.
constexpr int kNoPrivateRoot = 77;

// A run of the command with TESK_DRIVE_C set to the empty string, inside a mount namespace
// whose root shows what "/" shows plus a configuration folder of its own at
// /ProgramData/Varnholt/ZFT Tools: if drive C: were "/", the run would find zft.conf there
// and save it. Nothing of this reaches the machine's real root.
class EmptyDriveVariableTest : public BackupFixture {
  protected:
    struct Outcome {
        int status = -1;  // the child's exit code; kNoPrivateRoot when it could not run
        RunResult run;    // the command's output
        std::vector<std::string> configFolder;  // what the folder held after the run
    };

    Outcome runWithEmptyDrive(const std::vector<std::string>& args) const {
        const std::string program = CommandRunner::executable();
        const std::string root = scratch_.path() + "/root";
        const std::string out = scratch_.path() + "/stdout";
        const std::string err = scratch_.path() + "/stderr";
        const std::string listing = scratch_.path() + "/listing";
        if (::mkdir(root.c_str(), 0755) != 0) {
            ADD_FAILURE() << "cannot make " << root;
            return {};
        }
        std::vector<std::string> strings{program};
        strings.insert(strings.end(), args.begin(), args.end());
        std::vector<std::string> environment;
        for (char** entry = environ; *entry; ++entry) {
            if (std::strncmp(*entry, "TESK_DRIVE_", 11) != 0) {
                environment.emplace_back(*entry);
            }
        }
        environment.emplace_back("TESK_DRIVE_C=");
        std::vector<char*> argv;
        for (std::string& s : strings) {
            argv.push_back(s.data());
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& s : environment) {
            envp.push_back(s.data());
        }
        envp.push_back(nullptr);

        const pid_t pid = ::fork();
        if (pid == 0) {
            ::_exit(inPrivateRoot(root, program, argv.data(), envp.data(), out, err, listing));
        }
        Outcome outcome;
        int status = 0;
        while (pid > 0 && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        outcome.status = pid > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (outcome.status != kNoPrivateRoot && outcome.status != -1) {
            outcome.run.exitCode = outcome.status;
            outcome.run.out = readFile(out);
            outcome.run.err = readFile(err);
            const std::string names = readFile(listing);
            for (std::size_t start = 0; start < names.size();) {
                const std::size_t end = names.find('\n', start);
                outcome.configFolder.push_back(names.substr(start, end - start));
                start = end + 1;
            }
        }
        return outcome;
    }

  private:
    // In the child: a private mount namespace whose new root holds a bind of each folder of
    // "/", the links of "/" as they are, and the configuration folder. Runs the command there
    // and writes what the configuration folder holds afterwards, one name a line. Answers
    // the command's exit code, or kNoPrivateRoot.
    static int inPrivateRoot(const std::string& root, const std::string& program, char** argv,
                             char** envp, const std::string& out, const std::string& err,
                             const std::string& listing) {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", root.c_str(), "tmpfs", 0, "mode=0755") != 0) {
            return kNoPrivateRoot;
        }
        DIR* top = ::opendir("/");
        if (!top) {
            return kNoPrivateRoot;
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
                    return kNoPrivateRoot;
                }
                link[length] = '\0';
                if (::symlink(link, target.c_str()) != 0) {
                    return kNoPrivateRoot;
                }
            } else if (S_ISDIR(info.st_mode)) {
                if (::mkdir(target.c_str(), 0755) != 0 ||
                    ::mount(source.c_str(), target.c_str(), nullptr, MS_BIND | MS_REC, nullptr) !=
                        0) {
                    return kNoPrivateRoot;
                }
            }
        }
        ::closedir(top);
        const std::string folder = root + "/ProgramData/Varnholt/ZFT Tools";
        for (const std::string& path :
             {root + "/ProgramData", root + "/ProgramData/Varnholt", folder}) {
            if (::mkdir(path.c_str(), 0755) != 0) {
                return kNoPrivateRoot;
            }
        }
        try {
            writeFile(folder + "/zft.conf", "a configuration under the root");
        } catch (const std::exception&) {
            return kNoPrivateRoot;
        }

        const pid_t pid = ::fork();
        if (pid == 0) {
            const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int inFd = ::open("/dev/null", O_RDONLY);
            if (outFd < 0 || errFd < 0 || inFd < 0 || ::dup2(outFd, 1) < 0 ||
                ::dup2(errFd, 2) < 0 || ::dup2(inFd, 0) < 0 || ::chroot(root.c_str()) != 0 ||
                ::chdir("/") != 0) {
                ::_exit(kNoPrivateRoot);
            }
            ::umask(022);
            ::execve(program.c_str(), argv, envp);
            ::_exit(kNoPrivateRoot);
        }
        int status = 0;
        while (pid > 0 && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        std::string names;
        for (const std::string& name : listDir(folder)) {
            names += name + "\n";
        }
        try {
            writeFile(listing, names);
        } catch (const std::exception&) {
            return 126;
        }
        return pid > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : 126;
    }

    tesk_test::TempDir scratch_;
};

// Set, but empty (as a misspelt variable in a script leaves it), TESK_DRIVE_C maps no folder:
// drive C: is not there, so no file of the set is found, and nothing is read or written
// under the real root.
TEST_F(EmptyDriveVariableTest, AnEmptyVariableMapsNoFolderNotTheRoot) {
    const std::vector<std::string> args{"c", ".old"};
    const Outcome outcome = runWithEmptyDrive(args);
    if (outcome.status == kNoPrivateRoot) {
        GTEST_SKIP() << "this machine gives no private mount namespace and root to a test";
    }
    ASSERT_EQ(outcome.status, 0) << outcome.run.out << outcome.run.err;
    EXPECT_EQ(withCheckedHeaders(outcome.run.out),
              echo(args) + header("client", ".old") + notFoundExcept(kClientFiles, ""));
    EXPECT_EQ(outcome.run.err, "");
    EXPECT_EQ(outcome.configFolder, std::vector<std::string>{"zft.conf"});
}

}  // namespace
}  // namespace zft_test
