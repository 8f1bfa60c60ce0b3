#include "platform/HeldFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/Descriptors.h"
#include "platform/DriveMap.h"

namespace platform {

namespace {

// As many links as the kernel follows in one lookup.
constexpr int kMostLinks = 40;

using State = HeldFolder::State;

// A link the rule lets be followed: the runner's own, or root's.
bool mayFollow(const struct stat& link) {
    return link.st_uid == ::geteuid() || link.st_uid == 0;
}

// The names of a path, the first one last, to be walked by popping from the back.
void pushNames(const std::string& path, std::vector<std::string>& names) {
    std::size_t end = path.size();
    while (end > 0) {
        const std::size_t slash = path.rfind('/', end - 1);
        const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
        if (end > start) {
            names.push_back(path.substr(start, end - start));
        }
        end = slash == std::string::npos ? 0 : slash;
    }
}

// The link's whole target; false when it cannot be read, or does not fit and would be cut.
bool readTarget(int link, std::string& target) {
    char text[PATH_MAX];
    const ssize_t length = ::readlinkat(link, "", text, sizeof text);
    if (length <= 0 || static_cast<std::size_t>(length) == sizeof text) {
        return false;
    }
    target.assign(text, static_cast<std::size_t>(length));
    return true;
}

// One step from the folder open as current to what name there is: a folder, answered in
// current's place, or a link that the rule follows, whose target's names go in front of those
// left (the walk then goes on from current, or from "/" for an absolute target). The target
// is read from the link that was checked, so a link swapped in meanwhile is not followed.
// Closes current when it answers anything else; -1 with state set when the walk must stop.
int step(int current, const std::string& name, std::vector<std::string>& names, int& links,
         State& state) {
    const int next = ::openat(current, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat info;
    if (next < 0 || ::fstat(next, &info) != 0) {
        if (next >= 0) {
            ::close(next);
        }
        ::close(current);
        return -1;
    }
    if (S_ISDIR(info.st_mode)) {
        ::close(current);
        return next;
    }
    const bool link = S_ISLNK(info.st_mode);
    std::string target;
    const bool followed =
        link && mayFollow(info) && ++links <= kMostLinks && readTarget(next, target);
    ::close(next);
    if (!followed) {
        state = link ? State::refusedLink : State::notHeld;
        ::close(current);
        return -1;
    }
    if (target[0] == '/') {
        ::close(current);
        current = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    pushNames(target, names);
    return current;
}

// Walks from the folder open as current (the walk owns it) along names, never letting the
// kernel follow a link by itself. The folder reached, open with O_PATH; -1 with state set.
int walk(int current, std::vector<std::string> names, State& state) {
    int links = 0;
    while (current >= 0 && !names.empty()) {
        const std::string name = std::move(names.back());
        names.pop_back();
        if (name != ".") {
            current = step(current, name, names, links, state);
        }
    }
    return current;
}

// The folder at native: its parent is opened as the path says, then the walk starts at the
// final name. The root has no name that could hold a link.
int openByRule(const std::string& native, State& state) {
    const std::string path = withoutTrailingSlashes(native, 1);
    const std::size_t slash = path.find_last_of('/');
    if (path == "/") {
        return ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    const std::string parentPath = slash == std::string::npos ? "."
                                   : slash == 0               ? "/"
                                                              : path.substr(0, slash);
    const int parent = ::open(parentPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return parent < 0 ? -1 : walk(parent, {path.substr(slash + 1)}, state);
}

}  // namespace

HeldFolder::HeldFolder(const std::wstring& path) {
    std::string native;
    if (toNativePath(WinPath(path), native) != 0) {
        return;
    }
    fd_ = openByRule(native, state_);
    if (fd_ < 0) {
        return;
    }
    if (!holdFolder(WinPath(path), fd_)) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    state_ = State::held;
}

HeldFolder::~HeldFolder() {
    if (fd_ >= 0) {
        releaseFolder(fd_);
        ::close(fd_);
    }
}

}  // namespace platform
