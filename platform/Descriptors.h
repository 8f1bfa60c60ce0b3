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

// The path /proc/self/fd/N by which the kernel reaches what fd has open, when it is checked to
// do so: /proc/self/fd lies on a proc file system, and the path leads to fd's own device and
// inode. Empty otherwise: without /proc, or with another process's or a plain folder there,
// the path could lead anywhere.
std::string checkedProcPath(int fd);

// Whether the folder at path (a Windows path) only lets names be added (chattr +a): no name
// in it can be removed or replaced. True with the answer in appendOnly; a file system that
// keeps no such flags answers "no". False, with errno set, when the folder cannot be opened
// or its flags cannot be read.
bool onlyAddsNames(const std::wstring& path, bool& appendOnly);

}  // namespace platform
