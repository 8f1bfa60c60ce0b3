#include "tests/support/TempDir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include <boost/filesystem/operations.hpp>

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
    boost::system::error_code ignored;
    boost::filesystem::remove_all(path_, ignored);
}

}  // namespace tesk_test
