#include "platform/DriveMap.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include <boost/filesystem/exception.hpp>
#include <boost/system/error_code.hpp>

#include "platform/Descriptors.h"
#include "platform/ErrorNumbers.h"
#include "platform/WideText.h"

namespace platform {
namespace {

constexpr int kPathNotFound = 3;
constexpr int kBadNetworkPath = 53;
constexpr int kInvalidName = 123;

// The directory drive `letter` (A-Z) lives in, as the variable spells it. Set to the empty
// string, the variable maps no folder; unset, C: and Z: are "/".
bool driveFolder(char letter, std::string& folder) {
    const std::string name = std::string("TESK_DRIVE_") + letter;
    if (const char* value = std::getenv(name.c_str())) {
        folder = value;
        return !folder.empty();
    }
    if (letter == 'C' || letter == 'Z') {
        folder = "/";
        return true;
    }
    return false;
}

bool isDriveName(const std::wstring& name) {
    if (name.size() != 2 || name[1] != L':') {
        return false;
    }
    const wchar_t letter = name[0];
    return (letter >= L'A' && letter <= L'Z') || (letter >= L'a' && letter <= L'z');
}

// Windows text to native bytes with '/' separators; false for a unit no name can hold.
bool encode(const std::wstring& text, std::string& native) {
    std::string bytes;
    if (!narrowNative(text, bytes)) {
        return false;
    }
    // UTF-8 and the escaped bytes 0x80..0xFF never produce a '\' byte except for '\' itself.
    std::replace(bytes.begin(), bytes.end(), '\\', '/');
    native = std::move(bytes);
    return true;
}

// Component-wise: root "/srv/c" holds "/srv/c" and "/srv/c/x", not "/srv/cc". The root
// comes without trailing '/', so "/" is the empty root and holds every absolute path.
bool holds(const std::string& root, const std::string& path) {
    return path.compare(0, root.size(), root) == 0 &&
           (path.size() == root.size() || path[root.size()] == '/');
}

bool isSeparator(char unit) {
    return unit == '/';
}

bool isSeparator(wchar_t unit) {
    return unit == L'\\' || unit == L'/';
}

// The Windows full-path step on a path's names: "." names go, and each ".." takes the name
// before it. A ".." with no name before it is kept only while fewer than `climbs` are (a path
// with a root cannot climb above it); `climbed` counts every one that tried.
template <typename Char>
std::vector<std::basic_string<Char>> fullNames(const std::basic_string<Char>& text,
                                               std::size_t climbs, std::size_t& climbed) {
    using Text = std::basic_string<Char>;
    const Text dot(1, Char('.'));
    const Text dotDot(2, Char('.'));
    std::vector<Text> names;
    std::size_t kept = 0;  // the leading ".." in names
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = start;
        while (end < text.size() && !isSeparator(text[end])) {
            ++end;
        }
        Text name = text.substr(start, end - start);
        if (name == dotDot) {
            if (names.size() > kept) {
                names.pop_back();
            } else {
                ++climbed;
                if (kept < climbs) {
                    names.push_back(std::move(name));
                    ++kept;
                }
            }
        } else if (!name.empty() && name != dot) {
            names.push_back(std::move(name));
        }
        start = end + 1;
    }
    return names;
}

// The names joined by '/', after a '/' when the text has a root; a trailing separator of the
// text is kept. No name left: the root, or "." (the empty text stays empty).
template <typename Char>
std::basic_string<Char> joined(const std::vector<std::basic_string<Char>>& names,
                               const std::basic_string<Char>& text) {
    using Text = std::basic_string<Char>;
    const bool rooted = !text.empty() && isSeparator(text.front());
    Text full;
    for (const Text& name : names) {
        if (rooted || !full.empty()) {
            full += Char('/');
        }
        full += name;
    }
    if (full.empty()) {
        return rooted ? Text(1, Char('/')) : text.empty() ? Text() : Text(1, Char('.'));
    }
    if (isSeparator(text.back())) {
        full += Char('/');
    }
    return full;
}

// What a text that begins with a separator names below that root: "/a/b".
template <typename Char>
std::basic_string<Char> belowRoot(const std::basic_string<Char>& text) {
    std::size_t climbed = 0;
    return joined(fullNames(text, 0, climbed), text);
}

// Real paths of the drives' folders, resolved once for each spelling of a variable; a folder
// that does not exist (yet) is tried again the next time.
class RealFolders {
  public:
    // The real path of the folder spelled `folder`, without trailing '/' ("/" is ""); false
    // when it cannot be resolved.
    bool find(char letter, const std::string& folder, std::string& real) {
        const bool absolute = folder[0] == '/';
        std::lock_guard<std::mutex> lock(mutex_);
        Entry& entry = entries_[letter - 'A'];
        if (absolute && entry.resolved && entry.folder == folder) {
            real = entry.real;
            return true;
        }
        char buffer[PATH_MAX];
        if (!::realpath(folder.c_str(), buffer)) {
            return false;
        }
        real = withoutTrailingSlashes(buffer);
        // A relative spelling names another folder after every change of directory.
        if (absolute) {
            entry = Entry{folder, real, true};
        }
        return true;
    }

  private:
    struct Entry {
        std::string folder;
        std::string real;
        bool resolved = false;
    };
    std::mutex mutex_;
    Entry entries_['Z' - 'A' + 1];
};

RealFolders& realFolders() {
    static RealFolders folders;
    return folders;
}

// The drive whose folder holds the absolute native path (which has no "." or ".." names):
// its letter and the length of the folder's text at the start of `native`. Each folder is
// compared by its real path and by its spelling made lexically normal; the longest wins,
// ties go to the earlier letter.
bool placeOnDrive(const std::string& native, char& letter, std::size_t& folderLength) {
    letter = 0;
    folderLength = 0;
    for (char candidate = 'A'; candidate <= 'Z'; ++candidate) {
        std::string folder;
        if (!driveFolder(candidate, folder)) {
            continue;
        }
        std::string forms[2];
        std::size_t count = 0;
        if (folder[0] == '/') {
            forms[count++] = withoutTrailingSlashes(belowRoot(folder));
        }
        std::string real;
        if (realFolders().find(candidate, folder, real)) {
            forms[count++] = real;
        }
        for (std::size_t i = 0; i < count; ++i) {
            if (holds(forms[i], native) && (!letter || forms[i].size() > folderLength)) {
                letter = candidate;
                folderLength = forms[i].size();
            }
        }
    }
    return letter != 0;
}

// getcwd: 0, or its errno.
int workingDirectory(std::string& directory) {
    std::vector<char> buffer(256);
    while (!::getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE) {
            return errno;
        }
        buffer.resize(buffer.size() * 2);
    }
    directory = buffer.data();
    return 0;
}

// How many Linux folders the current directory lies below the folder of its drive: the
// names of its real path after that folder, whatever they hold ('\' included). onDrive is
// false for a directory on no drive. 0, or the errno of reading the current directory.
int depthOnDrive(bool& onDrive, std::size_t& depth) {
    std::string directory;
    if (const int error = workingDirectory(directory)) {
        return error;
    }
    char letter = 0;
    std::size_t folderLength = 0;
    onDrive =
        !directory.empty() && directory[0] == '/' && placeOnDrive(directory, letter, folderLength);
    depth = 0;
    if (onDrive) {
        std::size_t ignored = 0;
        depth = fullNames(directory.substr(folderLength), 0, ignored).size();
    }
    return 0;
}

// full = absolute(path, current directory): 0, or the Windows number for why the current
// directory cannot be read.
int againstCurrentDirectory(const WinPath& path, WinPath& full) {
    try {
        full = absolute(path, currentDirectory());
        return 0;
    } catch (const boost::filesystem::filesystem_error& error) {
        return windowsErrorFromErrno(error.code().value());
    }
}

bool onlyClimbs(const std::vector<std::wstring>& names) {
    return std::all_of(names.begin(), names.end(),
                       [](const std::wstring& name) { return name == L".."; });
}

// A relative path stays relative, after the full-path step: its ".." climb from the current
// directory up to the folder of that directory's drive, no further. Only a path that climbs,
// or names the current directory itself, needs to read the current directory.
int relativeNativePath(const std::wstring& text, NativeFile& file) {
    std::size_t climbed = 0;
    std::vector<std::wstring> names = fullNames(text, SIZE_MAX, climbed);
    if (climbed > 0 || names.empty()) {
        bool onDrive = false;
        std::size_t depth = 0;
        if (const int error = depthOnDrive(onDrive, depth)) {
            if (climbed > 0) {
                return windowsErrorFromErrno(error);
            }
        } else if (onDrive) {
            if (depth < climbed) {
                std::size_t ignored = 0;
                names = fullNames(text, depth, ignored);
            }
            file.driveRoot = !text.empty() && onlyClimbs(names) && names.size() == depth;
        }
    }
    return encode(joined(names, text), file.path) ? 0 : kInvalidName;
}

struct Hold {
    std::string native;   // the folder's path as mapped without holds, no trailing '/'
    int fd;               // open with O_PATH
    std::string reached;  // /proc/self/fd/N when checked to reach the folder; else empty
    struct stat identity;
};

// Each thread's own: one thread's hold must not turn another's paths.
std::vector<Hold>& heldFolders() {
    static thread_local std::vector<Hold> folders;
    return folders;
}

// A path inside a held folder reaches that folder, not whatever stands at its name now: 0, or
// 3 when the folder can be reached only by its name and the name leads elsewhere.
int throughHeldFolders(NativeFile& file) {
    if (!file.onDrive) {
        return 0;
    }
    const Hold* innermost = nullptr;
    for (const Hold& held : heldFolders()) {
        if (holds(held.native, file.path) &&
            (!innermost || held.native.size() > innermost->native.size())) {
            innermost = &held;
        }
    }
    if (!innermost) {
        return 0;
    }
    if (innermost->reached.empty()) {
        struct stat named;
        const std::string folder = innermost->native.empty() ? "/" : innermost->native;
        return ::stat(folder.c_str(), &named) == 0 && sameFile(named, innermost->identity)
                   ? 0
                   : kPathNotFound;
    }
    file.path = innermost->reached + file.path.substr(innermost->native.size());
    file.folderLength = innermost->reached.size();
    return 0;
}

// The path's text up to its first NUL, as Windows reads it. Cut it here, before the full-path
// step, or Linux would cut "C:\..<NUL>x" after it.
WinPath upToNul(const WinPath& path) {
    const std::size_t nul = path.native().find(L'\0');
    return nul == std::wstring::npos ? path : WinPath(path.native().substr(0, nul));
}

// toNativePath, with what else the mapping learns on the way.
int mapPath(const WinPath& given, NativeFile& file) {
    file = NativeFile();
    const WinPath path = upToNul(given);
    const std::wstring rootName = path.root_name().native();
    if (rootName.empty() && !path.has_root_directory()) {
        return relativeNativePath(path.native(), file);
    }
    if (WinPath(rootName).generic_wstring().compare(0, 2, L"//") == 0) {
        return kBadNetworkPath;  // "\\server", "\\?", "\\."
    }
    if (!rootName.empty() && !isDriveName(rootName)) {
        return kInvalidName;
    }
    if (!path.is_absolute()) {
        WinPath full;
        if (const int error = againstCurrentDirectory(path, full)) {
            return error;
        }
        // Not absolute when the current directory lies under no drive.
        return full.is_absolute() ? mapPath(full, file) : kPathNotFound;
    }
    std::string folder;
    const char upperLetter = static_cast<char>(rootName[0] & ~0x20);  // ASCII letter, checked above
    if (!driveFolder(upperLetter, folder)) {
        return kPathNotFound;
    }
    std::string rest;
    // The Windows full-path step, before Linux sees the path: no ".." leaves the drive's
    // folder. Lexical, as on Windows: a ".." after a link takes the link's name away.
    if (!encode(belowRoot(path.native().substr(rootName.size())), rest)) {
        return kInvalidName;
    }
    // rest begins with '/'.
    folder = withoutTrailingSlashes(folder);
    file.path = folder + rest;
    file.onDrive = true;
    file.folderLength = folder.size();
    file.driveRoot = rest == "/";
    return 0;
}

bool isFolder(const std::string& native) {
    struct stat info;
    return ::stat(native.empty() ? "/" : native.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::wstring withBackslashes(std::wstring text) {
    std::replace(text.begin(), text.end(), L'/', L'\\');
    return text;
}

}  // namespace

int toNativePath(const WinPath& path, std::string& native) {
    NativeFile file;
    int error = mapPath(path, file);
    if (error == 0) {
        error = throughHeldFolders(file);
    }
    if (error == 0) {
        native = std::move(file.path);
    }
    return error;
}

int toNativeFile(const WinPath& path, NativeFile& file) {
    const int error = mapPath(path, file);
    if (error != 0) {
        return error;
    }
    // A drive whose folder is not there is not there: nothing on it is found.
    if (file.onDrive && !isFolder(file.path.substr(0, file.folderLength))) {
        return kPathNotFound;
    }
    return throughHeldFolders(file);
}

bool holdFolder(const WinPath& folder, int fd) {
    NativeFile file;
    Hold held{};
    if (mapPath(folder, file) != 0 || !file.onDrive || ::fstat(fd, &held.identity) != 0) {
        return false;
    }
    held.native = withoutTrailingSlashes(file.path);
    held.fd = fd;
    held.reached = checkedProcPath(fd);
    heldFolders().push_back(std::move(held));
    return true;
}

void releaseFolder(int fd) {
    std::vector<Hold>& folders = heldFolders();
    folders.erase(std::remove_if(folders.begin(), folders.end(),
                                 [fd](const Hold& held) { return held.fd == fd; }),
                  folders.end());
}

std::string withoutTrailingSlashes(std::string native, std::size_t keep) {
    while (native.size() > keep && native.back() == '/') {
        native.pop_back();
    }
    return native;
}

bool isShareRoot(const WinPath& given) {
    const WinPath path = upToNul(given);
    const std::wstring rootName = path.root_name().native();
    if (WinPath(rootName).generic_wstring().compare(0, 2, L"//") != 0) {
        return false;
    }
    // The share is the first name after the server; no ".." climbs above it.
    const std::wstring rest = path.native().substr(rootName.size());
    std::size_t start = 0;
    for (;;) {
        while (start < rest.size() && isSeparator(rest[start])) {
            ++start;
        }
        std::size_t end = start;
        while (end < rest.size() && !isSeparator(rest[end])) {
            ++end;
        }
        if (start == end) {
            return false;  // "\\server" alone: no share
        }
        if (rest.compare(start, end - start, L".") != 0) {
            std::size_t climbed = 0;
            return fullNames(rest.substr(end), 0, climbed).empty();
        }
        start = end;
    }
}

WinPath fromNativePath(const std::string& given) {
    if (given.empty()) {
        return {};
    }
    // A link's target may hold "." and ".."; the drive is the one that holds where it leads.
    const std::string native = given[0] == '/' ? belowRoot(given) : given;
    char letter = 0;
    std::size_t folderLength = 0;
    if (native[0] != '/' || !placeOnDrive(native, letter, folderLength)) {
        return withBackslashes(widenNative(native));
    }
    const std::size_t restStart =
        std::min(native.find_first_not_of('/', folderLength), native.size());
    return std::wstring{static_cast<wchar_t>(letter), L':', L'\\'} +
           withBackslashes(widenNative(native.substr(restStart)));
}

WinPath currentDirectory() {
    std::string directory;
    if (const int error = workingDirectory(directory)) {
        throw boost::filesystem::filesystem_error(
            "current_path", boost::system::error_code(error, boost::system::system_category()));
    }
    return fromNativePath(directory);
}

}  // namespace platform
