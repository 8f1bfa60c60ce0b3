#pragma once

#include <cstddef>
#include <string>

#include "platform/WinPath.h"

// Where Windows drives live on this machine: drive X: is the directory named by the
// environment variable TESK_DRIVE_X; unset, C: and Z: are "/" and every other drive is
// unmapped; set to the empty string, the drive is unmapped too. This is the one place that
// knows a drive's folder, by its name and by its real path, and a drive's root.
namespace platform {

// Windows path to native path, read up to its first NUL as Windows reads it. A path on a
// drive is first made a full path as Windows does ("." names dropped, each ".." takes the
// name before it but never climbs above the drive's root), so it never names anything
// outside the drive's folder; separators become '/', nothing else changes. A relative path
// stays relative after the same step, its ".." climbing from the current directory no
// higher than the folder of that directory's drive, counted on the Linux folders between
// the two; "\x" and "C:x" are first made absolute against currentDirectory().
// Answers 0, or the Windows error number that says why the path names no native file:
// 3 (drive not mapped), 53 (UNC path), 123 (a unit that cannot be named). Whether the
// drive's folder is there is not looked at: toNativeFile does that.
int toNativePath(const WinPath& path, std::string& native);

// While a folder is held (Folder.h), a native path at or below nativeFolder, as
// toNativePath gives it, reaches the folder open as fd (through /proc/self/fd) rather than by
// its name: whatever is done there acts on the folder that was opened. Held folders apply in
// the order they were held; release takes one back. Not locked: folders are held and let go
// by the thread that does the work in them.
void holdFolder(const std::string& nativeFolder, int fd);
void releaseFolder(int fd);

// What a Windows path names, for a call that looks at the file or changes it.
struct NativeFile {
    std::string path;              // as toNativePath gives it
    bool onDrive = false;          // path begins with its drive's folder (it is not relative)
    std::size_t folderLength = 0;  // on a drive: how much of path is the drive's folder
    bool driveRoot = false;        // the path names its drive's root, however spelled
};

// toNativePath, and also 3 for a path on a drive whose folder is not there (missing, or no
// folder): such a drive is not there, and nothing may create its folder or what is above it.
int toNativeFile(const WinPath& path, NativeFile& file);

// Whether the path names the root of a UNC share, "\\server\share" however spelled
// ("\\server\share\x\..", "//server/share/"). Nothing maps such a path (53), but Windows
// refuses to remove or rename a share's root rather than not finding it.
bool isShareRoot(const WinPath& path);

// Absolute native path to Windows path: the drive whose folder holds it gives the letter,
// judged after its "." and ".." names are resolved lexically. Drive folders are compared by
// their real paths (each resolved once, where it exists) and as the variables spell them;
// the longest folder wins, ties go to the earlier letter. A path under no drive's folder
// keeps its text, with '\' separators.
WinPath fromNativePath(const std::string& native);

// The current directory as a Windows path (getcwd through fromNativePath): where Linux says
// it is, so a directory entered through a link is the one the link leads to. Throws
// boost::filesystem::filesystem_error when it cannot be read.
WinPath currentDirectory();

}  // namespace platform
