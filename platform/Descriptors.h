#pragma once

#include <sys/stat.h>

#include <string>

namespace platform {

// close(2) that leaves errno as the failure before it set it.
void closeKeepingErrno(int fd);

// Whether two stat results are of one file (device and inode).
bool sameFile(const struct stat& a, const struct stat& b);

// The folder at path (a Windows path), open for the *at calls. -1 with errno set; ENOENT for
// a path that maps to no native one.
int openFolder(const std::wstring& path);

// Whether the folder at path (a Windows path) only lets names be added (chattr +a): no name
// in it can be removed or replaced. False where the file system does not say.
bool onlyAddsNames(const std::wstring& path);

}  // namespace platform
