#include "platform/TemporaryFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/Descriptors.h"

namespace platform {

namespace {

constexpr char kPrefix[] = ".backup-";
constexpr char kSuffix[] = ".tmp";

// Names of a stale file of a dead run with a recycled process number, or anything else
// planted there, are skipped.
constexpr int kNameAttempts = 100;

// How long a named creation waits for another run's cleaning of the folder: 2 s.
constexpr int kFolderLockAttempts = 2000;
constexpr useconds_t kFolderLockPause = 1000;

std::string temporaryName(int attempt) {
    char name[64];
    std::snprintf(name, sizeof name, "%s%ld-%d%s", kPrefix, static_cast<long>(::getpid()), attempt,
                  kSuffix);
    return name;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

// kPrefix, digits, '-', digits, kSuffix.
bool TemporaryFile::isTemporaryName(const char* name) {
    const std::size_t prefix = sizeof kPrefix - 1;
    if (std::strncmp(name, kPrefix, prefix) != 0) {
        return false;
    }
    const char* p = name + prefix;
    for (int part = 0; part < 2; ++part) {
        const char* digits = p;
        while (isDigit(*p)) {
            ++p;
        }
        if (p == digits || *p != (part == 0 ? '-' : '.')) {
            return false;
        }
        p += part == 0 ? 1 : 0;
    }
    return std::strcmp(p, kSuffix) == 0;
}

namespace {

// True when name in folder is the file open as fd.
bool namesFile(int folder, const char* name, int fd) {
    struct stat opened;
    struct stat named;
    return ::fstat(fd, &opened) == 0 && ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           sameFile(opened, named);
}

// A regular file whose lock can be taken has no live writer. The kind is asked without
// following a link, and asked again of what was opened, so that nothing else is opened
// for long or removed.
void removeIfAbandoned(int folder, const char* name) {
    struct stat seen;
    if (::fstatat(folder, name, &seen, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(seen.st_mode)) {
        return;
    }
    const int fd =
        ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    struct stat opened;
    if (::fstat(fd, &opened) == 0 && sameFile(seen, opened) &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && namesFile(folder, name, fd)) {
        ::unlinkat(folder, name, 0);
    }
    ::close(fd);
}

// Shares the folder's lock with other writers, against a cleaning run that holds it
// exclusively for a moment. True when held; false with errno EWOULDBLOCK when a cleaning
// went on for too long, or with the errno of a file system that cannot lock a folder (no
// run can clean there either).
bool shareFolderLock(int folder) {
    for (int attempt = 0; attempt < kFolderLockAttempts; ++attempt) {
        if (::flock(folder, LOCK_SH | LOCK_NB) == 0) {
            return true;
        }
        if (errno != EWOULDBLOCK) {
            return false;
        }
        ::usleep(kFolderLockPause);
    }
    return false;
}

}  // namespace

TemporaryFile::~TemporaryFile() {
    discard();
}

void TemporaryFile::discard() {
    // Only while the name still names this file: nothing that took its place is removed.
    if (!name_.empty() && namesFile(folder_, name_.c_str(), file_)) {
        ::unlinkat(folder_, name_.c_str(), 0);
    }
    if (file_ >= 0) {
        ::close(file_);
    }
    if (folder_ >= 0) {
        ::close(folder_);
    }
    file_ = -1;
    folder_ = -1;
    release();
}

Stream* TemporaryFile::create(const std::wstring& folder, unsigned permissions) {
    discard();
    folder_ = openFolder(folder);
    if (folder_ < 0) {
        return nullptr;
    }
    folderPath_ = folder;
    file_ = ::openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, permissions & 07777);
    // Without its lock, the file would be taken for an abandoned one once it has a name.
    if (file_ >= 0 && ::flock(file_, LOCK_EX | LOCK_NB) != 0) {
        closeKeepingErrno(file_);
        file_ = -1;
        return nullptr;
    }
    // Only a process that may link any descriptor, or one whose /proc reaches the file, can
    // name it later; without such a /proc, a named file from the start is the sure way.
    if (file_ >= 0 && checkedProcPath(file_).empty()) {
        ::close(file_);
        file_ = -1;
    }
    if (file_ < 0 && !createNamed(permissions)) {
        return nullptr;
    }
    const int writer = ::fcntl(file_, F_DUPFD_CLOEXEC, 0);
    return writer < 0 ? nullptr : Stream::fromDescriptor(writer, "wb");
}

bool TemporaryFile::createNamed(unsigned permissions) {
    const bool shared = shareFolderLock(folder_);
    if (!shared && errno == EWOULDBLOCK) {
        return false;
    }
    for (int attempt = 0; attempt < kNameAttempts && file_ < 0; ++attempt) {
        const std::string name = temporaryName(attempt);
        const int fd =
            ::openat(folder_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                     permissions & 07777);
        if (fd < 0 && errno == EEXIST) {
            continue;
        }
        if (fd < 0) {
            break;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::unlinkat(folder_, name.c_str(), 0);
            closeKeepingErrno(fd);
            break;
        }
        file_ = fd;
        setName(name);
    }
    if (shared) {
        const int saved = errno;
        ::flock(folder_, LOCK_UN);
        errno = saved;
    }
    return file_ >= 0;
}

bool TemporaryFile::link() {
    if (!name_.empty()) {
        return true;
    }
    if (file_ < 0) {
        errno = EBADF;
        return false;
    }
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string name = temporaryName(attempt);
        int linked = ::linkat(file_, "", folder_, name.c_str(), AT_EMPTY_PATH);
        if (linked != 0 && (errno == ENOENT || errno == EPERM)) {
            // Without the capability that AT_EMPTY_PATH asks for: through /proc, only where
            // it was checked to reach this very file.
            const std::string self = checkedProcPath(file_);
            if (self.empty()) {
                errno = ENOENT;
                return false;
            }
            linked = ::linkat(AT_FDCWD, self.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW);
        }
        if (linked == 0) {
            setName(name);
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

void TemporaryFile::setName(const std::string& name) {
    name_ = name;
    const bool separated =
        !folderPath_.empty() && (folderPath_.back() == L'\\' || folderPath_.back() == L'/');
    path_ = folderPath_ + (separated ? L"" : L"\\") + std::wstring(name.begin(), name.end());
}

void TemporaryFile::removeAbandoned(const std::wstring& folder) {
    const int fd = openFolder(folder);
    if (fd < 0) {
        return;
    }
    // Exclusive: no named creation is between its create and its lock meanwhile.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        const int listing = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        DIR* entries = listing >= 0 ? ::fdopendir(listing) : nullptr;
        if (entries) {
            while (const dirent* entry = ::readdir(entries)) {
                if (isTemporaryName(entry->d_name)) {
                    removeIfAbandoned(fd, entry->d_name);
                }
            }
            ::closedir(entries);
        } else if (listing >= 0) {
            ::close(listing);
        }
    }
    ::close(fd);  // lets go of the lock
}

}  // namespace platform
