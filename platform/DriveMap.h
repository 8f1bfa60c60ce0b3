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
// 3 (drive not mapped, or a held folder that its name no longer leads to), 53 (UNC path),
// 123 (a unit that cannot be named). Whether the
// drive's folder is there is not looked at: toNativeFile does that.
int toNativePath(const WinPath& path, std::string& native);

// Holds of folders (HeldFolder.h). While a folder is held, a path on a drive at or below it,
// as toNativePath gives it, reaches the folder that is open as fd instead of its name: through
// /proc/self/fd/N where that path was checked to reach the folder itself, otherwise by its name
// only while the name still leads to that folder (device and inode), and the mapping fails
// with 3 when it does not. The innermost hold wins. A hold belongs to the thread that made it:
// the paths of other threads are untouched.
// holdFolder answers false, holding nothing, for a path that is not on a drive (a relative
// one), which no later path could be matched with, or one that does not map.
bool holdFolder(const WinPath& folder, int fd);
void releaseFolder(int fd);

// The native path without the '/' at its end, but never shorter than keep bytes: "a//" is
// "a"; "/" stays "/" with keep 1 and is "" with keep 0. The one rule for trailing separators.
std::string withoutTrailingSlashes(std::string native, std::size_t keep = 0);

// What a Windows path names, for a call that looks at the file or changes it.
struct NativeFile {
    std::string path;      // as toNativePath gives it, through a held folder where one holds it
    bool onDrive = false;  // the path lies on a drive (it is not relative)
    // On a drive: how much of path must not be made or removed: the drive's folder, or the
    // /proc/self/fd/N of the held folder that path goes through.
    std::size_t folderLength = 0;
    bool driveRoot = false;  // the path names its drive's root, however spelled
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
