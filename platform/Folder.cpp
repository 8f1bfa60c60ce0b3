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

// Whether the rule lets the link (open with O_PATH) at a name in parent be followed: its
// owner is the user running the process, or the owner of parent. False with errno set;
// refused set when the rule is what refused it.
bool mayFollow(int link, int parent, bool& refused) {
    struct stat linkInfo;
    struct stat parentInfo;
    if (::fstat(link, &linkInfo) != 0 || ::fstat(parent, &parentInfo) != 0) {
        return false;
    }
    if (!S_ISLNK(linkInfo.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    if (linkInfo.st_uid != ::geteuid() && linkInfo.st_uid != parentInfo.st_uid) {
        refused = true;
        errno = EACCES;
        return false;
    }
    return true;
}

// Where the link at name in parent leads, when the rule lets it be followed; -1 with errno
// set. The target is read from the link that was checked, so a link swapped in meanwhile is
// not followed.
int openThroughLink(int parent, const std::string& name, bool& refused) {
    const int link = ::openat(parent, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (link < 0) {
        return -1;
    }
    int fd = -1;
    if (mayFollow(link, parent, refused)) {
        char target[PATH_MAX];
        const ssize_t length = ::readlinkat(link, "", target, sizeof target - 1);
        if (length >= 0) {
            target[length] = '\0';
            fd = ::openat(parent, target, kFolderFlags);
        }
    }
    closeKeepingErrno(link);
    return fd;
}

// The folder at native: its parent is opened as the path says, then the final name is looked
// up once in it.
int openFolderByRule(std::string native, bool& refused) {
    while (native.size() > 1 && native.back() == '/') {
        native.pop_back();
    }
    const std::size_t slash = native.find_last_of('/');
    const std::string name = slash == std::string::npos ? native : native.substr(slash + 1);
    if (name.empty()) {
        return ::open(native.c_str(), kFolderFlags);  // "/": no name to hold a link
    }
    const std::string parentPath = slash == std::string::npos ? "."
                                   : slash == 0               ? "/"
                                                              : native.substr(0, slash);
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
