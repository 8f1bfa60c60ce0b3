#pragma once

#include <string>

#include "platform/WinPath.h"

// Where Windows drives live on this machine: drive X: is the directory named by the
// environment variable TESK_DRIVE_X; unset, C: and Z: are "/" and every other drive is
// unmapped.
namespace platform {

// Windows path to native path, read up to its first NUL as Windows reads it. A path on a
// drive is first made a full path as Windows does ("." names dropped, each ".." takes the
// name before it but never climbs above the drive's root), so it never names anything
// outside the drive's folder; separators become '/', nothing else changes. A relative path
// stays relative after the same step, its ".." climbing from the current directory no
// higher than the root of that directory's drive; "\x" and "C:x" are first made absolute
// against currentDirectory().
// Answers 0, or the Windows error number that says why the path names no native file:
// 3 (drive not mapped), 53 (UNC path), 123 (a unit that cannot be named).
int toNativePath(const WinPath& path, std::string& native);

// While a folder is held (Folder.h), a native path at or below nativeFolder, as
// toNativePath gives it, reaches the folder open as fd (through /proc/self/fd) rather than by
// its name: whatever is done there acts on the folder that was opened. Held folders apply in
// the order they were held; release takes one back. Not locked: folders are held and let go
// by the thread that does the work in them.
void holdFolder(const std::string& nativeFolder, int fd);
void releaseFolder(int fd);

// Absolute native path to Windows path: the longest mapped drive root that holds it gives
// the letter (ties: the earlier letter), judged after its "." and ".." names are resolved
// lexically. A path under no mapped root keeps its text, with '\' separators.
WinPath fromNativePath(const std::string& native);

// The current directory as a Windows path (getcwd through fromNativePath). Throws
// boost::filesystem::filesystem_error when it cannot be read.
WinPath currentDirectory();

}  // namespace platform
