#include "platform/Stream.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Descriptors.h"
#include "platform/DriveMap.h"
#include "platform/WideFormat.h"

namespace platform {

namespace {

// What a stdio mode string asks of open(2).
struct OpenMode {
    int flags = 0;
    bool truncate = false;
    bool readOnly = false;
    bool text = true;
};

// False for a null mode, an empty one, or one that begins with no r, w or a: the first
// character is looked at before anything after it is read.
bool parseMode(const char* mode, OpenMode& result) {
    if (!mode || (mode[0] != 'r' && mode[0] != 'w' && mode[0] != 'a')) {
        return false;
    }
    bool update = false;
    for (const char* p = mode + 1; *p; ++p) {
        update = update || *p == '+';
        result.text = result.text && *p != 'b';
    }
    const int access = update ? O_RDWR : O_WRONLY;
    switch (mode[0]) {
        case 'r':
            result.flags = update ? O_RDWR : O_RDONLY;
            result.readOnly = !update;
            return true;
        case 'w':
            result.flags = access | O_CREAT;
            result.truncate = true;
            return true;
        case 'a':
            result.flags = access | O_CREAT | O_APPEND;
            return true;
        default:
            return false;
    }
}

// Text-mode bytes of UTF-16 units, or their little-endian bytes in binary mode, written in
// pieces through a buffer on the stack.
class StreamSink : public FormatSink {
  public:
    StreamSink(FILE* file, bool text) : file_(file), text_(text) {}
    void put(const wchar_t* units, std::size_t count) override {
        for (std::size_t i = 0; i < count; ++i) {
            if (used_ + 2 > sizeof bytes_) {
                drain();
            }
            const auto unit = static_cast<unsigned>(units[i]);
            if (!text_) {
                bytes_[used_++] = static_cast<char>(unit & 0xFF);
                bytes_[used_++] = static_cast<char>(unit >> 8);
            } else if (unit == L'\n') {
                bytes_[used_++] = '\r';
                bytes_[used_++] = '\n';
            } else {
                bytes_[used_++] = unit < 256 ? static_cast<char>(unit) : '?';
            }
        }
        units_ += count;
    }
    // Writes what is left; false when any write fell short.
    bool finish() {
        drain();
        return ok_;
    }
    std::size_t units() const { return units_; }

  private:
    void drain() {
        if (used_ > 0 && std::fwrite(bytes_, 1, used_, file_) != used_) {
            ok_ = false;
        }
        used_ = 0;
    }

    FILE* file_;
    bool text_;
    char bytes_[256];
    std::size_t used_ = 0;
    std::size_t units_ = 0;
    bool ok_ = true;
};

}  // namespace

Stream::Stream(FILE* file, bool text, bool standard)
    : file_(file), text_(text), standard_(standard) {}

Stream* Stream::standardOutput() {
    static Stream stream(stdout, true, true);
    return &stream;
}

Stream* Stream::standardError() {
    static Stream stream(stderr, true, true);
    return &stream;
}

// One open sequence for both factories: open without truncating, refuse a directory, lock,
// only then truncate, so a refused open leaves the file as it was.
static FILE* openLocked(const std::wstring& path, const char* mode, int extraFlags,
                        unsigned permissions, bool& text) {
    OpenMode parsed;
    if (!parseMode(mode, parsed)) {
        errno = EINVAL;
        return nullptr;
    }
    std::string native;
    if (toNativePath(WinPath(path), native) != 0) {
        errno = ENOENT;
        return nullptr;
    }
    // Non-blocking only while opening: a FIFO must not hold the open until a peer appears.
    const int fd =
        ::open(native.c_str(), parsed.flags | extraFlags | O_CLOEXEC | O_NONBLOCK, permissions);
    if (fd < 0) {
        return nullptr;
    }
    struct stat info;
    const int statusFlags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &info) != 0 || statusFlags < 0 ||
        ::fcntl(fd, F_SETFL, statusFlags & ~O_NONBLOCK) != 0) {
        closeKeepingErrno(fd);
        return nullptr;
    }
    if (S_ISDIR(info.st_mode)) {
        ::close(fd);
        errno = EISDIR;
        return nullptr;
    }
    // The runtime ignores truncation of a device or FIFO.
    const bool truncate = parsed.truncate && S_ISREG(info.st_mode);
    if (::flock(fd, (parsed.readOnly ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0 ||
        (truncate && ::ftruncate(fd, 0) != 0)) {
        closeKeepingErrno(fd);
        return nullptr;
    }
    FILE* file = ::fdopen(fd, mode);
    if (!file) {
        closeKeepingErrno(fd);
        return nullptr;
    }
    text = parsed.text;
    return file;
}

Stream* Stream::adopt(FILE* file, bool text) {
    if (!file) {
        return nullptr;
    }
    Stream* stream = new (std::nothrow) Stream(file, text, false);
    if (!stream) {
        std::fclose(file);
        errno = ENOMEM;
    }
    return stream;
}

Stream* Stream::openDenyWrite(const std::wstring& path, const char* mode, LinkAtName links) {
    bool text = true;
    FILE* file = openLocked(path, mode, links == LinkAtName::refuse ? O_NOFOLLOW : 0, 0666, text);
    return adopt(file, text);
}

Stream* Stream::createNew(const std::wstring& path, const char* mode, unsigned permissions) {
    bool text = true;
    FILE* file = openLocked(path, mode, O_CREAT | O_EXCL | O_NOFOLLOW, permissions & 07777, text);
    return adopt(file, text);
}

Stream* Stream::fromDescriptor(int fd, const char* mode) {
    OpenMode parsed;
    FILE* file = nullptr;
    if (!parseMode(mode, parsed)) {
        errno = EINVAL;
    } else {
        file = ::fdopen(fd, mode);
    }
    if (!file) {
        closeKeepingErrno(fd);
        return nullptr;
    }
    return adopt(file, parsed.text);
}

int Stream::print(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    const int result = vprint(format, args);
    va_end(args);
    return result;
}

int Stream::vprint(const wchar_t* format, va_list args) {
    StreamSink sink(file_, text_);
    // One print stays whole when threads share the stream.
    ::flockfile(file_);
    const bool formatted = formatTo(sink, format, args);
    bool written = sink.finish();
    if (standard_) {
        written = std::fflush(file_) == 0 && written;
    }
    ::funlockfile(file_);
    if (!formatted || !written || sink.units() > INT_MAX) {
        return -1;
    }
    return static_cast<int>(sink.units());
}

int Stream::vprintWhole(const wchar_t* format, va_list args) {
    ::flockfile(file_);
    int result = -1;
    // Earlier texts go out first: the cut must not reach back into them. A file that could
    // not be cut back takes nothing more, so the part left there stays its last text.
    const std::int64_t before = !cutFailed_ && std::fflush(file_) == 0 ? length() : -1;
    if (before >= 0) {
        result = vprint(format, args);
        if (result >= 0 && std::fflush(file_) != 0) {
            result = -1;
        }
        if (result < 0) {
            // Neither the bytes still buffered nor those that reached the file may stay.
            ::__fpurge(file_);
            cutFailed_ = ::ftruncate(::fileno(file_), before) != 0;
        }
    }
    ::funlockfile(file_);
    return result;
}

std::size_t Stream::read(void* buffer, std::size_t size) {
    return std::fread(buffer, 1, size, file_);
}

std::size_t Stream::write(const void* buffer, std::size_t size) {
    if (!text_) {
        return std::fwrite(buffer, 1, size, file_);
    }
    const char* const bytes = static_cast<const char*>(buffer);
    std::size_t taken = 0;
    while (taken < size) {
        const void* lineFeed = std::memchr(bytes + taken, '\n', size - taken);
        const std::size_t run =
            lineFeed ? static_cast<const char*>(lineFeed) - (bytes + taken) : size - taken;
        const std::size_t written = std::fwrite(bytes + taken, 1, run, file_);
        taken += written;
        if (written < run || !lineFeed) {
            break;
        }
        if (std::fwrite("\r\n", 1, 2, file_) != 2) {
            break;
        }
        ++taken;
    }
    return taken;
}

bool Stream::atEnd() const {
    return std::feof(file_) != 0;
}

int Stream::flush() {
    return std::fflush(file_);
}

int Stream::seekEnd() {
    return ::fseeko(file_, 0, SEEK_END) == 0 ? 0 : -1;
}

int Stream::sync() {
    if (std::fflush(file_) != 0 || ::fsync(::fileno(file_)) != 0) {
        return -1;
    }
    // An earlier write that failed may have dropped bytes that a later flush cannot bring back.
    if (std::ferror(file_)) {
        errno = EIO;
        return -1;
    }
    return 0;
}

unsigned Stream::permissions() const {
    struct stat info;
    if (::fstat(::fileno(file_), &info) != 0) {
        return 0;
    }
    return info.st_mode & 07777;
}

bool Stream::isRegularFile() const {
    struct stat info;
    return ::fstat(::fileno(file_), &info) == 0 && S_ISREG(info.st_mode);
}

std::int64_t Stream::linkCount() const {
    struct stat info;
    return ::fstat(::fileno(file_), &info) == 0 ? static_cast<std::int64_t>(info.st_nlink) : -1;
}

std::int64_t Stream::length() const {
    struct stat info;
    return ::fstat(::fileno(file_), &info) == 0 ? info.st_size : -1;
}

bool Stream::isNamedBy(const std::wstring& path) const {
    std::string native;
    struct stat held;
    struct stat named;
    return toNativePath(WinPath(path), native) == 0 && ::fstat(::fileno(file_), &held) == 0 &&
           ::lstat(native.c_str(), &named) == 0 && sameFile(held, named);
}

int Stream::close() {
    if (standard_) {
        return std::fflush(file_);
    }
    const int result = std::fclose(file_);
    delete this;
    return result;
}

int wprintf(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    const int result = Stream::standardOutput()->vprint(format, args);
    va_end(args);
    return result;
}

}  // namespace platform
