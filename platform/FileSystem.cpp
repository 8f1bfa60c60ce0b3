#include "platform/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <boost/filesystem/operations.hpp>

#include "platform/DriveMap.h"
#include "platform/ErrorNumbers.h"
#include "platform/WideText.h"

namespace platform {
namespace fs = boost::filesystem;
using boost::system::error_code;

namespace {

constexpr int kNotSupported = 50;        // ERROR_NOT_SUPPORTED
constexpr int kNotAReparsePoint = 4390;  // ERROR_NOT_A_REPARSE_POINT
constexpr int kAccessDenied = 5;
constexpr int kPathNotFound = 3;

bool exists(const std::string& nativePath) {
    struct stat ignored;
    return ::lstat(nativePath.c_str(), &ignored) == 0;
}

// The native file path names, or false with error holding why there is none.
bool mapPath(const WinPath& path, NativeFile& file, error_code& error) {
    const int number = toNativeFile(path, file);
    if (number != 0) {
        error = windowsError(number);
    }
    return number == 0;
}

// Gives a failure that the operating system reported its Windows number; a number that boost
// makes itself (its generic category) is no errno and stays as it is.
template <typename Translate>
void translateFailure(error_code& error, Translate translate, const std::string& native) {
    if (error && error.category() == boost::system::system_category()) {
        error = windowsError(translate(error.value(), native));
    }
}

// The frame of every wrapper: map the path, run the call on the native path, and give a
// failure its Windows number. failed(number) is the answer when the path does not map;
// translate(errno, native) turns the call's failure into a Windows number.
template <typename Call, typename Failed, typename Translate = int (*)(int, const std::string&)>
auto onNativeFile(const WinPath& path, error_code& error, Failed failed, Call call,
                  Translate translate = windowsErrorForPath) {
    NativeFile file;
    if (!mapPath(path, file, error)) {
        return failed(error.value());
    }
    auto result = call(file);
    translateFailure(error, translate, file.path);
    return result;
}

// onNativeFile for a call that needs only the native path.
template <typename Call, typename Failed, typename Translate = int (*)(int, const std::string&)>
auto onNativePath(const WinPath& path, error_code& error, Failed failed, Call call,
                  Translate translate = windowsErrorForPath) {
    return onNativeFile(
        path, error, failed, [&call](const NativeFile& file) { return call(file.path); },
        translate);
}

// A search inside a missing folder finds no path, as FindFirstFileW reports it.
int directoryError(int errnoValue, const std::string&) {
    return errnoValue == ENOENT ? kPathNotFound : windowsErrorFromErrno(errnoValue);
}

template <typename T>
auto answer(T value) {
    return [value](int) { return value; };
}

// The numbers the file-system library reads as "nothing is there" rather than a failure.
bool namesNothing(int number) {
    return number == 2 || number == 3 || number == 53 || number == 123;
}

fs::file_status statusOfUnmapped(int number) {
    return fs::file_status(namesNothing(number) ? fs::file_not_found : fs::status_error);
}

// rename(2), except that an existing folder at `to` is never replaced (EEXIST): Windows
// refuses it, Linux replaces an empty one. Linux never lets a non-folder replace a folder
// (EISDIR), so only a folder source needs the no-replace rename, which checks and renames in
// one step. Answers 0 or the errno.
int renameRefusingFolders(const std::string& from, const std::string& to) {
    struct stat source;
    if (::lstat(from.c_str(), &source) != 0 || !S_ISDIR(source.st_mode)) {
        return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    }
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL) {
        return errno;
    }
    // A file system without the no-replace rename: look, then rename (not atomic).
    return exists(to) ? EEXIST : ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// boost's create_directories on a path on a drive, except that nothing in the first `floor`
// bytes of native (the drive's folder, and what is above it) is ever made: when that folder
// goes away meanwhile, the call fails instead. native has no "." or ".." names.
bool createDirectoriesBelow(const std::string& native, std::size_t floor, error_code& error) {
    const std::string path = withoutTrailingSlashes(native, floor);
    if (path.size() <= floor) {
        error.clear();
        return false;  // the drive's root
    }
    error_code look;
    const fs::file_status own = fs::status(path, look);
    if (own.type() == fs::directory_file) {
        error.clear();
        return false;
    }
    if (own.type() == fs::status_error) {
        error = look;
        return false;
    }
    const std::string parent = path.substr(0, path.rfind('/'));
    if (parent.size() > floor) {
        const fs::file_status above = fs::status(parent, look);
        if (above.type() == fs::status_error) {
            error = look;
            return false;
        }
        if (above.type() == fs::file_not_found) {
            error_code made;
            createDirectoriesBelow(parent, floor, made);
            if (made) {
                error = made;
                return false;
            }
        }
    }
    return fs::create_directory(path, error);
}

// A link written with a trailing separator ("C:\link\") stands for the link itself, as
// Windows removes it: Linux would follow it to what it leads to.
std::string linkBeforeSeparator(const std::string& native) {
    const std::string name = withoutTrailingSlashes(native, 1);
    struct stat info;
    if (name.size() == native.size() || ::lstat(name.c_str(), &info) != 0 ||
        !S_ISLNK(info.st_mode)) {
        return native;
    }
    return name;
}

}  // namespace

fs::file_status status(const WinPath& path, error_code& error) {
    return onNativePath(path, error, statusOfUnmapped,
                        [&](const std::string& native) { return fs::status(native, error); });
}

fs::file_status symlink_status(const WinPath& path, error_code& error) {
    return onNativePath(path, error, statusOfUnmapped, [&](const std::string& native) {
        return fs::symlink_status(native, error);
    });
}

std::uintmax_t file_size(const WinPath& path, error_code& error) {
    return onNativePath(
        path, error, answer(static_cast<std::uintmax_t>(-1)),
        [&](const std::string& native) { return fs::file_size(native, error); },
        // boost answers EPERM for what is not a regular file; Windows refuses a folder so.
        [](int errnoValue, const std::string& native) {
            return errnoValue == EPERM ? kNotSupported : windowsErrorForPath(errnoValue, native);
        });
}

bool is_empty(const WinPath& path, error_code& error) {
    return onNativePath(
        path, error, answer(false),
        [&](const std::string& native) { return fs::is_empty(native, error); },
        // boost 1.74 reports a failed stat as EPERM whatever the cause; ask stat again.
        [](int errnoValue, const std::string& native) {
            struct stat ignored;
            if (::stat(native.c_str(), &ignored) != 0) {
                errnoValue = errno;
            }
            return windowsErrorForPath(errnoValue, native);
        });
}

bool create_directory(const WinPath& path, error_code& error) {
    return onNativeFile(path, error, answer(false), [&](const NativeFile& file) {
        if (file.driveRoot) {
            error.clear();
            return false;  // there, as the mapping saw; never made again if it goes meanwhile
        }
        return fs::create_directory(file.path, error);
    });
}

bool create_directories(const WinPath& path, error_code& error) {
    return onNativeFile(path, error, answer(false), [&](const NativeFile& file) {
        if (file.driveRoot) {
            error.clear();
            return false;
        }
        return file.onDrive ? createDirectoriesBelow(file.path, file.folderLength, error)
                            : fs::create_directories(file.path, error);
    });
}

void rename(const WinPath& from, const WinPath& to, error_code& error) {
    // Windows neither moves a drive's or a share's root nor puts anything in its place.
    if (isShareRoot(from) || isShareRoot(to)) {
        error = windowsError(kAccessDenied);
        return;
    }
    NativeFile target;
    if (!mapPath(to, target, error)) {
        return;
    }
    const std::string& nativeTo = target.path;
    onNativeFile(
        from, error, answer(0),
        [&](const NativeFile& source) {
            if (source.driveRoot || target.driveRoot) {
                error = windowsError(kAccessDenied);
                return 0;
            }
            error.assign(renameRefusingFolders(source.path, nativeTo),
                         boost::system::system_category());
            return 0;
        },
        [&nativeTo](int errnoValue, const std::string& nativeFrom) {
            if (errnoValue == ENOENT) {
                // The source is there, so the destination's folder is missing.
                return exists(nativeFrom) ? kPathNotFound
                                          : windowsErrorForPath(errnoValue, nativeFrom);
            }
            // Windows never replaces a folder, nor a file by a folder.
            const bool replacing = errnoValue == EISDIR || errnoValue == ENOTDIR ||
                                   errnoValue == ENOTEMPTY || errnoValue == EEXIST;
            if (replacing && exists(nativeFrom) && exists(nativeTo)) {
                return kAccessDenied;
            }
            return windowsErrorForPath(errnoValue, nativeFrom);
        });
}

bool remove(const WinPath& path, error_code& error) {
    if (isShareRoot(path)) {
        error = windowsError(kAccessDenied);  // as Windows refuses it, the share untouched
        return false;
    }
    // As on Windows, removing what is not there (on any drive) is no failure.
    const auto unmapped = [&error](int number) {
        if (namesNothing(number)) {
            error.clear();
        }
        return false;
    };
    return onNativeFile(path, error, unmapped, [&](const NativeFile& file) {
        if (file.driveRoot) {
            error = windowsError(kAccessDenied);  // the drive's folder untouched
            return false;
        }
        return fs::remove(linkBeforeSeparator(file.path), error);
    });
}

WinPath read_symlink(const WinPath& path, error_code& error) {
    return onNativePath(
        path, error, answer(WinPath()),
        [&](const std::string& native) {
            const fs::path target = fs::read_symlink(native, error);
            if (error) {
                return WinPath();
            }
            if (target.is_absolute()) {
                return fromNativePath(target.native());
            }
            std::wstring text = widenNative(target.native());
            std::replace(text.begin(), text.end(), L'/', L'\\');
            return WinPath(std::move(text));
        },
        // readlink refuses what is not a link with EINVAL; Windows finds no reparse point.
        [](int errnoValue, const std::string& native) {
            return errnoValue == EINVAL ? kNotAReparsePoint
                                        : windowsErrorForPath(errnoValue, native);
        });
}

WinPath canonical(const WinPath& path, const WinPath& base, error_code& error) {
    // Made absolute against base first, as the library does, so that the mapping's full-path
    // step keeps the ".." of a relative path on base's drive too.
    WinPath full;
    try {
        full = absolute(path, base);
    } catch (const fs::filesystem_error& failure) {  // a relative base, and no current directory
        error = windowsError(windowsErrorFromErrno(failure.code().value()));
        return WinPath();
    }
    return onNativePath(full, error, answer(WinPath()), [&](const std::string& native) {
        const fs::path result = fs::canonical(native, error);
        return error ? WinPath() : fromNativePath(result.native());
    });
}

fs::directory_iterator open_directory(const WinPath& directory, error_code& error) {
    return onNativePath(
        directory, error, answer(fs::directory_iterator()),
        [&](const std::string& native) { return fs::directory_iterator(native, error); },
        directoryError);
}

void increment_directory(fs::directory_iterator& iterator, error_code& error) {
    iterator.increment(error);
    translateFailure(error, directoryError, std::string());
}

WinPath current_path() {
    return currentDirectory();
}

}  // namespace platform
