/*
 * Translates Linux errno values into Windows system error numbers through one fixed table, and
 * gives those numbers a boost.system error category whose texts come from a second table.
 * windowsErrorFromErrno is a linear search with kUnmappedError as the fallback;
 * windowsErrorForPath refines ENOENT by looking at the parent folder. windowsCategory hands out
 * one function-local static, so every error_code built by windowsError carries the same category
 * object.
 */
#include "platform/ErrorNumbers.h"

#include <sys/stat.h>

#include <cerrno>

namespace platform {
namespace {

// One row of the errno table; several errno values may share one Windows number, as EMFILE and
// ENFILE both give 4.
struct ErrnoEntry {
    int errnoValue;
    int windows;
};

// What Windows reports in the same situation.
constexpr ErrnoEntry kErrnoTable[] = {
    {0, 0},        // success stays success
    {ENOENT, 2},   // ERROR_FILE_NOT_FOUND (3 when a folder on the way is missing)
    {ENOTDIR, 3},  // ERROR_PATH_NOT_FOUND
    {EMFILE, 4},   // ERROR_TOO_MANY_OPEN_FILES
    {ENFILE, 4},
    {EACCES, 5},  // ERROR_ACCESS_DENIED
    {EPERM, 5},
    {EISDIR, 5},
    {EBADF, 6},   // ERROR_INVALID_HANDLE
    {ENOMEM, 8},  // ERROR_NOT_ENOUGH_MEMORY
    {EXDEV, 17},  // ERROR_NOT_SAME_DEVICE
    {EROFS, 19},  // ERROR_WRITE_PROTECT
    {EBUSY, 32},  // ERROR_SHARING_VIOLATION
    {ETXTBSY, 32},
    {EOPNOTSUPP, 50},  // ERROR_NOT_SUPPORTED
    {EINVAL, 87},      // ERROR_INVALID_PARAMETER
    {ENOSPC, 112},     // ERROR_DISK_FULL
    {EDQUOT, 112},
    {ENOTEMPTY, 145},     // ERROR_DIR_NOT_EMPTY
    {EEXIST, 183},        // ERROR_ALREADY_EXISTS
    {ENAMETOOLONG, 206},  // ERROR_FILENAME_EXCED_RANGE
    {EFBIG, 223},         // ERROR_FILE_TOO_LARGE
    {EIO, 1117},          // ERROR_IO_DEVICE
    {ELOOP, 1921},        // ERROR_CANT_RESOLVE_FILENAME
};

struct MessageEntry {
    int windows;
    const char* text;
};

// Looked up by number in message(); 53 and 123 come from no errno row, since the drive mapping
// returns them directly, yet they still get text here.
constexpr MessageEntry kMessages[] = {
    {2, "The file was not found."},
    {3, "The path was not found."},
    {4, "Too many files are open."},
    {5, "Access is denied."},
    {6, "The handle is not valid."},
    {8, "There is not enough memory."},
    {17, "The file cannot be moved to another drive."},
    {19, "The medium is write-protected."},
    {kUnmappedError, "The operation failed for a reason without a number of its own."},
    {32, "The file is in use by another process."},
    {50, "The operation is not supported."},
    {53, "The network path was not found."},
    {87, "A parameter is not valid."},
    {112, "There is not enough space on the disk."},
    {123, "The name is not valid."},
    {145, "The folder is not empty."},
    {183, "The name already exists."},
    {206, "The name is too long."},
    {223, "The file is too large."},
    {1117, "An input or output error occurred on the device."},
    {1921, "The name cannot be resolved: too many levels of links."},
    {4390, "The file is not a symbolic link."},
};

class WindowsCategory : public boost::system::error_category {
  public:
    const char* name() const noexcept override { return "windows"; }

    std::string message(int number) const override {
        for (const MessageEntry& entry : kMessages) {
            if (entry.windows == number) {
                return entry.text;
            }
        }
        // A number with no row gets a generated text: 0, for instance, gives "Unknown error 0".
        return "Unknown error " + std::to_string(number);
    }
};

// The native path's folder: everything before its last name ("." for a bare name).
std::string parentOf(const std::string& nativePath) {
    // Trailing slashes are skipped first, so "a/b/" is read as "a/b"; an empty or all-slash path
    // gives "/".
    std::string::size_type end = nativePath.find_last_not_of('/');
    if (end == std::string::npos) {
        return "/";
    }
    // No slash before the last name means a bare name such as "b", whose folder is the current
    // one.
    const std::string::size_type slash = nativePath.rfind('/', end);
    if (slash == std::string::npos) {
        return ".";
    }
    // Slashes before the name are dropped: "/a//b" gives "/a", and "/b" gives "/" since only
    // slashes precede it.
    end = nativePath.find_last_not_of('/', slash);
    return end == std::string::npos ? "/" : nativePath.substr(0, end + 1);
}

}  // namespace

int windowsErrorFromErrno(int errnoValue) {
    // A linear scan with the first match winning; an errno absent from the table, such as EAGAIN,
    // falls through to 31.
    for (const ErrnoEntry& entry : kErrnoTable) {
        if (entry.errnoValue == errnoValue) {
            return entry.windows;
        }
    }
    return kUnmappedError;
}

int windowsErrorForPath(int errnoValue, const std::string& nativePath) {
    // Example: a failed open of "/x/missing/f" whose parent "/x/missing" cannot be stat'ed answers
    // 3, while "/x/f" inside an existing folder /x stays 2.
    if (errnoValue == ENOENT) {
        // Followed like the path itself: a link to a folder is a folder on the way.
        struct stat parent;
        if (::stat(parentOf(nativePath).c_str(), &parent) != 0 || !S_ISDIR(parent.st_mode)) {
            return 3;
        }
    }
    return windowsErrorFromErrno(errnoValue);
}

const boost::system::error_category& windowsCategory() {
    // Initialised once, even with several threads calling at the same time, and then shared by
    // every error_code that windowsError builds.
    static const WindowsCategory category;
    return category;
}

boost::system::error_code windowsError(int number) {
    return boost::system::error_code(number, windowsCategory());
}

}  // namespace platform
