#include "platform/FileInfo.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

#include "platform/DriveMap.h"
#include "platform/ErrorNumbers.h"

namespace platform {
namespace {

constexpr std::uint32_t kHidden = 0x2;
constexpr std::uint32_t kDirectory = 0x10;
constexpr std::uint32_t kArchive = 0x20;
constexpr char kDosAttributeName[] = "user.DOSATTRIB";

// 100 ns units from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kUnixEpochAsFileTime = 116444736000000000;

// The native path, for a call that looks at the file: a drive whose folder is not there has
// nothing on it (3).
int nativeOf(const std::wstring& path, std::string& native) {
    NativeFile file;
    const int number = toNativeFile(WinPath(path), file);
    native = std::move(file.path);
    return number;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
        return (c | 0x20) - 'a' + 10;
    }
    return -1;
}

// What we accept of user.DOSATTRIB: the text "0x" and one to eight hex digits, ending at a
// NUL or at the end of the value. Samba's binary form (an NDR record) begins with that same
// NUL-terminated text, so it is read by its text alone; a value without it counts as absent.
bool parseDosAttribute(const char* value, std::size_t size, std::uint32_t& attributes) {
    std::size_t i = 2;
    if (size < 3 || value[0] != '0' || (value[1] | 0x20) != 'x') {
        return false;
    }
    std::uint32_t parsed = 0;
    for (; i < size && value[i] != '\0'; ++i) {
        const int digit = hexDigit(value[i]);
        if (digit < 0 || i >= 10) {
            return false;
        }
        parsed = parsed << 4 | static_cast<std::uint32_t>(digit);
    }
    if (i == 2) {
        return false;
    }
    attributes = parsed;
    return true;
}

// The name of what the path names, as the caller spelled it: a trailing separator or "."
// element stands for the folder before it ("C:\.cfg\" is ".cfg"), and ".." takes the name
// before it away, as the path is read ("C:\.cfg\x\.." is ".cfg").
std::wstring nameOf(const std::wstring& path) {
    WinPath named = WinPath(path).lexically_normal();
    std::wstring name = named.filename().native();
    while (name == L"." && !named.empty()) {
        named = named.parent_path();
        name = named.filename().native();
    }
    return name;
}

// The attributes of what path names: the stored DOS attributes when readAttribute (a
// getxattr call) gives them, else the kind's own bit (mode is the file's st_mode) and hidden
// for a name beginning with '.'.
template <typename ReadAttribute>
std::uint32_t attributesOf(mode_t mode, const std::wstring& path, ReadAttribute readAttribute) {
    char value[256];  // Samba's records are far shorter
    const ssize_t size = readAttribute(kDosAttributeName, value, sizeof value);
    std::uint32_t attributes = 0;
    if (size > 0 && parseDosAttribute(value, static_cast<std::size_t>(size), attributes)) {
        return attributes;
    }
    // Only a regular file has content to back up: a FIFO, socket or device has no archive bit.
    attributes = S_ISDIR(mode) ? kDirectory : S_ISREG(mode) ? kArchive : 0;
    const std::wstring name = nameOf(path);
    if (!name.empty() && name[0] == L'.' && name != L"..") {
        attributes |= kHidden;
    }
    return attributes;
}

}  // namespace

int findFirstFile(const std::wstring& path) {
    std::string native;
    if (const int number = nativeOf(path, native)) {
        return number;
    }
    struct stat ignored;
    return ::lstat(native.c_str(), &ignored) == 0 ? 0 : windowsErrorForPath(errno, native);
}

std::uint32_t getFileAttributes(const std::wstring& path) {
    std::string native;
    struct stat st;
    if (nativeOf(path, native) != 0 || ::stat(native.c_str(), &st) != 0) {
        return kInvalidFileAttributes;
    }
    return attributesOf(st.st_mode, path,
                        [&native](const char* name, char* value, std::size_t size) {
                            return ::getxattr(native.c_str(), name, value, size);
                        });
}

bool readBasicInfo(const std::wstring& path, BasicInfo& info) {
    std::string native;
    if (nativeOf(path, native) != 0) {
        return false;
    }
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    struct statx stx;
    const bool opened = ::statx(fd, "", AT_EMPTY_PATH, STATX_TYPE | STATX_BTIME, &stx) == 0 &&
                        !S_ISDIR(stx.stx_mode) && ::flock(fd, LOCK_SH | LOCK_NB) == 0;
    if (opened) {
        info.creationTime = (stx.stx_mask & STATX_BTIME)
                                ? kUnixEpochAsFileTime + stx.stx_btime.tv_sec * 10000000 +
                                      stx.stx_btime.tv_nsec / 100
                                : 0;
        info.fileAttributes =
            attributesOf(stx.stx_mode, path, [fd](const char* name, char* value, std::size_t size) {
                return ::fgetxattr(fd, name, value, size);
            });
    }
    ::close(fd);  // also lets go of the shared lock
    return opened;
}

int wstat64(const std::wstring& path, Stat64& result) {
    std::string native;
    struct stat st;
    if (nativeOf(path, native) != 0) {
        errno = ENOENT;
        return -1;
    }
    if (::stat(native.c_str(), &st) != 0) {
        return -1;
    }
    result.size = st.st_size;
    result.modifiedTime = st.st_mtim.tv_sec;
    result.accessTime = st.st_atim.tv_sec;
    result.changeTime = st.st_ctim.tv_sec;
    result.mode = st.st_mode;
    return 0;
}

}  // namespace platform
