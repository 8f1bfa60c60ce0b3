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
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool faulty(const char* call) {
    const char* list = std::getenv("TESK_FAULTS");
    const std::size_t length = std::strlen(call);
    for (const char* p = list; p && *p;) {
        const char* end = std::strchr(p, ',');
        const std::size_t size = end ? static_cast<std::size_t>(end - p) : std::strlen(p);
        if (size == length && std::strncmp(p, call, length) == 0) {
            return true;
        }
        p = end ? end + 1 : nullptr;
    }
    return false;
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
    return faulty("rename") ? fail(EIO)
                            : next<int (*)(const char*, const char*)>("rename")(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
    return faulty("rename") ? fail(EIO)
                            : next<int (*)(int, const char*, int, const char*)>("renameat")(
                                  fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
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
    return refused(flags) ? fail(EOPNOTSUPP) : next<OpenAt>("openat")(dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...) {
    TESK_READ_MODE(flags)
    return refused(flags) ? fail(EOPNOTSUPP) : next<OpenAt>("openat64")(dir, path, flags, mode);
}

}  // extern "C"
