#include "platform/Folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "platform/Descriptors.h"
#include "platform/DriveMap.h"

namespace platform {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// Where the link at name in parent leads, when the rule lets it be followed: its owner is
// the user running the process, or the owner of parent. -1 with errno set; refused set when
// the rule is what refused it. The target is read from the link that was checked, so a link
// swapped in meanwhile is not followed.
int openThroughLink(int parent, const std::string& name, bool& refused) {
    const int link = ::openat(parent, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (link < 0) {
        return -1;
    }
    struct stat linkInfo;
    struct stat parentInfo;
    char target[PATH_MAX];
    ssize_t length = -1;
    int fd = -1;
    if (::fstat(link, &linkInfo) != 0 || ::fstat(parent, &parentInfo) != 0) {
        // errno set
    } else if (!S_ISLNK(linkInfo.st_mode)) {
        errno = ENOTDIR;
    } else if (linkInfo.st_uid != ::geteuid() && linkInfo.st_uid != parentInfo.st_uid) {
        refused = true;
        errno = EACCES;
    } else if ((length = ::readlinkat(link, "", target, sizeof target - 1)) >= 0) {
        target[length] = '\0';
        fd = ::openat(parent, target, kFolderFlags);
    }
    closeKeepingErrno(link);
    return fd;
}

// The folder at native: its parent is opened as the path says, then the name is looked up
// once in it.
int openFolderByRule(const std::string& native, bool& refused) {
    const std::size_t slash = native.find_last_of('/');
    if (slash == std::string::npos || slash + 1 == native.size()) {
        // No final name to hold a link ("/", or a name relative to the current directory).
        return ::open(native.c_str(), kFolderFlags);
    }
    const std::string parentPath = slash == 0 ? "/" : native.substr(0, slash);
    const std::string name = native.substr(slash + 1);
    const int parent = ::open(parentPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) {
        return -1;
    }
    int fd = ::openat(parent, name.c_str(), kFolderFlags | O_NOFOLLOW);
    // A link at the name fails with ELOOP, or ENOTDIR as O_DIRECTORY is checked first.
    if (fd < 0 && (errno == ELOOP || errno == ENOTDIR)) {
        fd = openThroughLink(parent, name, refused);
    }
    closeKeepingErrno(parent);
    return fd;
}

}  // namespace

Folder::Folder(const std::wstring& path) {
    std::string native;
    if (toNativePath(WinPath(path), native) != 0) {
        errno = ENOENT;
        return;
    }
    fd_ = openFolderByRule(native, refusedLink_);
    if (fd_ >= 0) {
        holdFolder(native, fd_);
    }
}

Folder::~Folder() {
    if (fd_ >= 0) {
        releaseFolder(fd_);
        ::close(fd_);
    }
}

}  // namespace platform
