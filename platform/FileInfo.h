#pragma once

#include <cstdint>
#include <string>

// Stand-ins for the Windows and runtime calls that look at one file by its Windows path.
namespace platform {

// FindFirstFileW + GetLastError + FindClose: 0 when the search finds the path, else the
// Windows number of the failure (5 when the search was refused). Looks at the path itself
// (lstat), not at a link's target.
int findFirstFile(const std::wstring& path);

// GetFileAttributesW: the DOS attributes from the user.DOSATTRIB extended attribute when it
// is there; otherwise 0x10 for a directory, 0x20 for a regular file (nothing for a FIFO,
// socket or device), plus 0x2 for a name that begins with '.'. kInvalidFileAttributes (every
// bit set) on failure.
constexpr std::uint32_t kInvalidFileAttributes = 0xFFFFFFFFu;
std::uint32_t getFileAttributes(const std::wstring& path);

// CreateFileW(GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING) + GetFileInformationByHandleEx
// (FileBasicInfo) + CloseHandle. False when the path does not open that way: a directory,
// or a file another process holds open for writing (it holds an exclusive flock).
// creationTime is in 100 ns units since 1601 from the birth time, 0 when the file system
// does not give one.
struct BasicInfo {
    std::int64_t creationTime = 0;
    std::uint32_t fileAttributes = 0;
};
bool readBasicInfo(const std::wstring& path, BasicInfo& info);

// _wstat64: 0, or -1 with errno set (13 when access is denied).
struct Stat64 {
    std::int64_t size = 0;
    std::int64_t modifiedTime = 0;  // seconds since 1970
    std::int64_t accessTime = 0;
    std::int64_t changeTime = 0;
    std::uint32_t mode = 0;
};
int wstat64(const std::wstring& path, Stat64& result);

}  // namespace platform
