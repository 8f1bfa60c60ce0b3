// Preloaded into the command by tests only: makes the calls named in TESK_FAULTS (a comma
// separated list) fail the way a failing disk makes them fail.
//   rename   rename, renameat and renameat2 fail with EIO, changing nothing
//   fsync    fsync and fdatasync of a regular file fail with EIO
//   dirsync  fsync and fdatasync of a folder fail with EIO
//   close    fclose of a regular file open for writing closes it, then reports EIO
//   link     linkat fails with EIO
//   tmpfile  an open with O_TMPFILE fails with EOPNOTSUPP, as on a file system without it
//   lock     flock of a file without a name fails with EWOULDBLOCK, as when another process
//            has reached it through /proc and locked it first
// and the points where the run stops itself (SIGSTOP), for a test to kill it exactly there:
//   stop-at=N       once fwrite has been handed N bytes of the copy (the file without a name
//                   or a ".backup-" one), right after that call
//   stop-at=rename  just before the complete copy, under its temporary name, is renamed
//   stop-at=previous-N  right after the Nth open of a name "Previous" with O_PATH: the run
//                   looking up the folder it is to hold (the log's first, then each copy's)
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The entry of TESK_FAULTS that is name, or that starts with "name=": its value after the
// "=", "" for a bare name; null when there is none.
const char* entry(const char* name) {
    const char* list = std::getenv("TESK_FAULTS");
    const std::size_t length = std::strlen(name);
    for (const char* p = list; p && *p;) {
        const char* end = std::strchr(p, ',');
        const std::size_t size = end ? static_cast<std::size_t>(end - p) : std::strlen(p);
        if (size >= length && std::strncmp(p, name, length) == 0) {
            if (size == length) {
                return "";
            }
            if (p[length] == '=') {
                static thread_local std::string value;
                value.assign(p + length + 1, size - length - 1);
                return value.c_str();
            }
        }
        p = end ? end + 1 : nullptr;
    }
    return nullptr;
}

bool faulty(const char* call) {
    const char* value = entry(call);
    return value && !*value;
}

// Whether the stop point named is the one asked for.
bool stopsAt(const char* point) {
    const char* value = entry("stop-at");
    return value && std::strcmp(value, point) == 0;
}

// The byte count to stop at, or -1.
long long stopAtBytes() {
    const char* value = entry("stop-at");
    if (!value || !*value || std::strspn(value, "0123456789") != std::strlen(value)) {
        return -1;
    }
    return std::atoll(value);
}

// Whether fd is the copy being written: a file without a name, or one of the temporary names.
bool isCopy(int fd) {
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    if (info.st_nlink == 0) {
        return true;
    }
    char target[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    if (length <= 0) {
        return false;
    }
    target[length] = '\0';
    const char* slash = std::strrchr(target, '/');
    return slash && std::strncmp(slash + 1, ".backup-", 8) == 0;
}

// Stops before the complete copy under its temporary name is renamed.
void beforeRename(const char* from) {
    const char* slash = std::strrchr(from, '/');
    if (stopsAt("rename") && std::strncmp(slash ? slash + 1 : from, ".backup-", 8) == 0) {
        ::raise(SIGSTOP);
    }
}

// Stops after the open asked for by "stop-at=previous-N".
void afterOpenAt(const char* path, int flags) {
    static int opened = 0;
    const int saved = errno;
    const char* value = entry("stop-at");
    if (value && std::strncmp(value, "previous-", 9) == 0 && (flags & O_PATH) &&
        std::strcmp(path, "Previous") == 0 && ++opened == std::atoi(value + 9)) {
        ::raise(SIGSTOP);
    }
    errno = saved;
}

template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

int fail(int error) {
    errno = error;
    return -1;
}

bool syncFails(int fd) {
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        return false;
    }
    return faulty(S_ISDIR(info.st_mode) ? "dirsync" : "fsync");
}

bool writtenRegularFile(int fd) {
    struct stat info;
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY && ::fstat(fd, &info) == 0 &&
           S_ISREG(info.st_mode);
}

bool needsMode(int flags) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE;
}

bool refused(int flags) {
    return (flags & O_TMPFILE) == O_TMPFILE && faulty("tmpfile");
}

using OpenPath = int (*)(const char*, int, ...);
using OpenAt = int (*)(int, const char*, int, ...);

}  // namespace

extern "C" {

int rename(const char* from, const char* to) {
    beforeRename(from);
    return faulty("rename") ? fail(EIO)
                            : next<int (*)(const char*, const char*)>("rename")(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
    beforeRename(from);
    return faulty("rename") ? fail(EIO)
                            : next<int (*)(int, const char*, int, const char*)>("renameat")(
                                  fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    beforeRename(from);
    return faulty("rename") ? fail(EIO)
                            : next<int (*)(int, const char*, int, const char*, unsigned)>(
                                  "renameat2")(fromDir, from, toDir, to, flags);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
    return faulty("link") ? fail(EIO)
                          : next<int (*)(int, const char*, int, const char*, int)>("linkat")(
                                fromDir, from, toDir, to, flags);
}

int flock(int fd, int operation) {
    struct stat info;
    const bool unnamed = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 0;
    return unnamed && faulty("lock") ? fail(EWOULDBLOCK)
                                     : next<int (*)(int, int)>("flock")(fd, operation);
}

int fsync(int fd) {
    return syncFails(fd) ? fail(EIO) : next<int (*)(int)>("fsync")(fd);
}

int fdatasync(int fd) {
    return syncFails(fd) ? fail(EIO) : next<int (*)(int)>("fdatasync")(fd);
}

std::size_t fwrite(const void* data, std::size_t size, std::size_t count, FILE* file) {
    static long long copied = 0;
    const std::size_t written = next<std::size_t (*)(const void*, std::size_t, std::size_t, FILE*)>(
        "fwrite")(data, size, count, file);
    const long long target = stopAtBytes();
    if (target >= 0 && copied <= target && isCopy(::fileno(file))) {
        copied += static_cast<long long>(written * size);
        if (copied >= target) {
            copied = target + 1;  // once
            ::raise(SIGSTOP);
        }
    }
    return written;
}

int fclose(FILE* file) {
    const bool fails = faulty("close") && writtenRegularFile(::fileno(file));
    const int result = next<int (*)(FILE*)>("fclose")(file);
    if (fails) {
        errno = EIO;
        return EOF;
    }
    return result;
}

// The mode argument of an open that may create a file, 0 otherwise, as mode.
#define TESK_READ_MODE(flags)        \
    mode_t mode = 0;                 \
    if (needsMode(flags)) {          \
        va_list args;                \
        va_start(args, flags);       \
        mode = va_arg(args, mode_t); \
        va_end(args);                \
    }

int open(const char* path, int flags, ...) {
    TESK_READ_MODE(flags)
    return refused(flags) ? fail(EOPNOTSUPP) : next<OpenPath>("open")(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    TESK_READ_MODE(flags)
    return refused(flags) ? fail(EOPNOTSUPP) : next<OpenPath>("open64")(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
    TESK_READ_MODE(flags)
    const int fd =
        refused(flags) ? fail(EOPNOTSUPP) : next<OpenAt>("openat")(dir, path, flags, mode);
    afterOpenAt(path, flags);
    return fd;
}

int openat64(int dir, const char* path, int flags, ...) {
    TESK_READ_MODE(flags)
    const int fd =
        refused(flags) ? fail(EOPNOTSUPP) : next<OpenAt>("openat64")(dir, path, flags, mode);
    afterOpenAt(path, flags);
    return fd;
}

}  // extern "C"
