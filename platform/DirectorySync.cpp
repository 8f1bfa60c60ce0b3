/*
 * Maps a Windows folder path to its native path, opens it read-only as a directory and fsyncs it,
 * answering each failure as a Windows error number.
 */
#include "platform/DirectorySync.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/DriveMap.h"
#include "platform/ErrorNumbers.h"

namespace platform {

int syncDirectory(const std::wstring& path) {
    NativeFile file;
    if (int error = toNativeFile(WinPath(path), file)) {
        return error;
    }
    const std::string& native = file.path;
    const int fd = ::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        // O_DIRECTORY on a non-folder fails with ENOTDIR, which maps to 3.
        return windowsErrorForPath(errno, native);
    }
    int error = 0;
    if (::fsync(fd) != 0) {
        error = windowsErrorFromErrno(errno);
    }
    ::close(fd);
    return error;
}

}  // namespace platform
