#include "tests/support/TempDir.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include <boost/filesystem/operations.hpp>

#include "tests/support/Unprivileged.h"

namespace tesk_test {
namespace {

// Whether a user who owns none of the folders on the way, nor is in their groups, can pass
// through every one of them down to path.
bool passableByOthers(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) {
        return false;
    }
    std::string folder = resolved;
    std::free(resolved);
    for (;;) {
        struct stat info;
        if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            !(info.st_mode & S_IXOTH)) {
            return false;
        }
        if (folder == "/") {
            return true;
        }
        const std::string::size_type slash = folder.rfind('/');
        folder.erase(slash == 0 ? 1 : slash);
    }
}

std::string parentFolder() {
    // A private TMPDIR (pam_tmpdir's /tmp/user/0, a folder below a closed home) would hide
    // every fixture from the unprivileged user.
    const char* base = std::getenv("TMPDIR");
    return base && *base && passableByOthers(base) ? base : "/tmp";
}

// Gives the owner back the folders that a test closed to its unprivileged child (mode 0),
// so that a user who is not root can remove them.
void reopenFolders(const std::string& path) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return;
    }
    if ((info.st_mode & S_IRWXU) != S_IRWXU) {
        ::chmod(path.c_str(), info.st_mode | S_IRWXU);
    }
    DIR* folder = ::opendir(path.c_str());
    if (!folder) {
        return;
    }
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." &&
            (entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN)) {
            reopenFolders(path + "/" + name);
        }
    }
    ::closedir(folder);
}

}  // namespace

TempDir::TempDir() : owner_(::getpid()) {
    std::string pattern = parentFolder() + "/tesk-test-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    if (::getpid() != owner_) {
        return;
    }
    if (!isRoot()) {
        reopenFolders(path_);
    }
    boost::system::error_code ignored;
    boost::filesystem::remove_all(path_, ignored);
}

}  // namespace tesk_test
